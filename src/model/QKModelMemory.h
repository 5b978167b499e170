// Where models, their attributes and their owners' control blocks live. A game of ten thousand
// models makes hundreds of thousands of these small objects while it loads; the general heap
// hands each one out on its own and the system maps their memory a page at a time, which is
// most of a load's cost. This pool carves them from large blocks (asked for as huge pages where
// the system has them and filled in one go) and keeps freed pieces for the next object of the
// same size. Blocks are kept for the life of the process.
//
// Sanitizer builds use the same pool, which poisons what it holds free (QKMemoryPool.h), so that
// the tests and fuzzers check the path that ships; livePieces() counts what is handed out.
#pragma once

#include <cstddef>
#include <new>

namespace qk::memory {

// At least `bytes` of memory aligned for any object; throws std::bad_alloc.
void* allocate(std::size_t bytes);
// Gives back what allocate(bytes) returned, with the same byte count.
void release(void* block, std::size_t bytes) noexcept;
// Pieces of the pool handed out and not released: after the last owner of every model is gone,
// what is left is leaked.
std::size_t livePieces();

// The objects a scene's frame walks one after another (its entities, their component containers
// and components) come from a pool of their own, each starting on a cache line: made one after
// another, they lie one after another, and letting them go hands their pieces back for the next
// ones instead of leaving the general heap to merge them with their neighbours.
constexpr std::size_t kLineBytes = 64;
// At least `bytes` aligned to `alignment` (at least to a line); throws std::bad_alloc.
void* allocateLines(std::size_t bytes, std::size_t alignment = kLineBytes);
// Gives back what allocateLines(bytes, alignment) returned, with the same two counts.
void releaseLines(void* block, std::size_t bytes, std::size_t alignment = kLineBytes) noexcept;
// Pieces of that pool handed out and not released.
std::size_t liveLinePieces();

// The bytes of the pieces both pools hand out now (what is larger comes from the general heap).
std::size_t pooledBytes();

// The standard allocator form, for the control blocks of the shared pointers that own models.
template <class T>
struct Allocator {
  using value_type = T;
  Allocator() = default;
  template <class U>
  Allocator(const Allocator<U>&) noexcept {}  // NOLINT: rebinding is implicit by design
  T* allocate(std::size_t count) { return static_cast<T*>(memory::allocate(count * sizeof(T))); }
  void deallocate(T* block, std::size_t count) noexcept { memory::release(block, count * sizeof(T)); }
  template <class U>
  bool operator==(const Allocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace qk::memory

// The class-level operators of a class whose objects (and those of every class derived from it)
// live in the pool. The class needs a virtual destructor, so that delete passes the size of the
// object's own class.
#define QK_POOLED_OBJECT                                                               \
  static void* operator new(std::size_t bytes) { return qk::memory::allocate(bytes); } \
  static void operator delete(void* block, std::size_t bytes) noexcept { qk::memory::release(block, bytes); }

// The same for the objects of the line pool (allocateLines); any alignment up to a line is kept,
// a larger one is served by the general heap.
#define QK_LINE_POOLED_OBJECT                                                                                      \
  static void* operator new(std::size_t bytes) { return qk::memory::allocateLines(bytes); }                        \
  static void* operator new(std::size_t bytes, std::align_val_t alignment) {                                       \
    return qk::memory::allocateLines(bytes, static_cast<std::size_t>(alignment));                                  \
  }                                                                                                                \
  static void operator delete(void* block, std::size_t bytes) noexcept { qk::memory::releaseLines(block, bytes); } \
  static void operator delete(void* block, std::size_t bytes, std::align_val_t alignment) noexcept {               \
    qk::memory::releaseLines(block, bytes, static_cast<std::size_t>(alignment));                                   \
  }
