#include "model/QKModelMemory.h"

#include <sys/mman.h>

#include <array>
#include <cstdint>
#include <mutex>

#if defined(__SANITIZE_ADDRESS__)
#define QK_MODEL_MEMORY_POOL 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QK_MODEL_MEMORY_POOL 0
#endif
#endif
#ifndef QK_MODEL_MEMORY_POOL
#define QK_MODEL_MEMORY_POOL 1
#endif

namespace qk::memory {
namespace {

constexpr std::size_t kGrain = 16;  // every piece is a multiple of it, aligned to it
constexpr std::size_t kLargestPiece = 1024;
constexpr std::size_t kBlockBytes = std::size_t{2} << 20;  // one huge page

struct FreePiece {
  FreePiece* next;
};

class Pool {
 public:
  void* allocate(std::size_t bytes) {
    const std::size_t slot = slotOf(bytes);
    std::lock_guard<std::mutex> lock(mutex_);
    if (FreePiece* piece = free_[slot]) {
      free_[slot] = piece->next;
      return piece;
    }
    const std::size_t size = (slot + 1) * kGrain;
    if (static_cast<std::size_t>(end_ - next_) < size) newBlock();
    void* piece = next_;
    next_ += size;
    return piece;
  }

  void release(void* block, std::size_t bytes) noexcept {
    const std::size_t slot = slotOf(bytes);
    std::lock_guard<std::mutex> lock(mutex_);
    auto* piece = static_cast<FreePiece*>(block);
    piece->next = free_[slot];
    free_[slot] = piece;
  }

 private:
  static std::size_t slotOf(std::size_t bytes) { return bytes == 0 ? 0 : (bytes - 1) / kGrain; }

  // A new block aligned to its size, so that it can be one huge page; what was left of the
  // last block goes to the free lists.
  void newBlock() {
    while (next_ != end_) {
      const std::size_t left = static_cast<std::size_t>(end_ - next_);
      const std::size_t size = left > kLargestPiece ? kLargestPiece : left;
      auto* piece = reinterpret_cast<FreePiece*>(next_);
      piece->next = free_[size / kGrain - 1];
      free_[size / kGrain - 1] = piece;
      next_ += size;
    }
    void* mapped = mmap(nullptr, 2 * kBlockBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    auto* start = static_cast<unsigned char*>(mapped);
    const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(start);
    auto* aligned = reinterpret_cast<unsigned char*>((address + kBlockBytes - 1) & ~(kBlockBytes - 1));
    if (aligned != start) munmap(start, static_cast<std::size_t>(aligned - start));
    unsigned char* tail = aligned + kBlockBytes;
    if (tail != start + 2 * kBlockBytes) munmap(tail, static_cast<std::size_t>(start + 2 * kBlockBytes - tail));
    // Both are requests: without huge pages, or on an older system, the block is filled page by page.
    madvise(aligned, kBlockBytes, MADV_HUGEPAGE);
#ifdef MADV_POPULATE_WRITE
    madvise(aligned, kBlockBytes, MADV_POPULATE_WRITE);
#endif
    next_ = aligned;
    end_ = tail;
  }

  std::mutex mutex_;
  std::array<FreePiece*, kLargestPiece / kGrain> free_{};
  unsigned char* next_ = nullptr;
  unsigned char* end_ = nullptr;
};

#if QK_MODEL_MEMORY_POOL
// Never destroyed: objects may still be freed by other static objects' destructors at exit.
Pool& pool() {
  static Pool* const instance = new Pool();
  return *instance;
}
#endif

}  // namespace

void* allocate(std::size_t bytes) {
#if QK_MODEL_MEMORY_POOL
  if (bytes <= kLargestPiece) return pool().allocate(bytes);
#endif
  return ::operator new(bytes);
}

void release(void* block, std::size_t bytes) noexcept {
  if (block == nullptr) return;
#if QK_MODEL_MEMORY_POOL
  if (bytes <= kLargestPiece) {
    pool().release(block, bytes);
    return;
  }
#endif
  ::operator delete(block, bytes);
}

}  // namespace qk::memory
