#include "model/QKModelMemory.h"

#include <sys/mman.h>

#include <cstdint>

#include "model/QKMemoryPool.h"

// Sanitizer builds hand these objects to the general heap, where overflows, use after free
// and leaks are seen.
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

QKMemoryPool::~QKMemoryPool() {
  for (unsigned char* block : blocks_) munmap(block, kBlockBytes);
}

void* QKMemoryPool::allocate(std::size_t bytes) {
  const std::size_t step = stepOf(bytes);
  std::lock_guard<std::mutex> lock(mutex_);
  if (FreePiece* piece = free_[step]) {
    free_[step] = piece->next;
    return piece;
  }
  const std::size_t size = (step + 1) * kGrain;
  if (static_cast<std::size_t>(end_ - next_) < size) newBlock();
  void* piece = next_;
  next_ += size;
  return piece;
}

void QKMemoryPool::release(void* piece, std::size_t bytes) noexcept {
  std::lock_guard<std::mutex> lock(mutex_);
  keep(static_cast<unsigned char*>(piece), (stepOf(bytes) + 1) * kGrain);
}

std::size_t QKMemoryPool::blockCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return blocks_.size();
}

void QKMemoryPool::keep(unsigned char* piece, std::size_t size) {
  auto* free = reinterpret_cast<FreePiece*>(piece);
  free->next = free_[size / kGrain - 1];
  free_[size / kGrain - 1] = free;
}

void QKMemoryPool::newBlock() {
  blocks_.reserve(blocks_.size() + 1);  // before the mapping, so that nothing is lost if it throws
  // Twice the size, so that an aligned block lies inside; the rest goes back at once.
  void* mapped = mmap(nullptr, 2 * kBlockBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  auto* start = static_cast<unsigned char*>(mapped);
  unsigned char* stop = start + 2 * kBlockBytes;
  const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(start);
  auto* block = reinterpret_cast<unsigned char*>((address + kBlockBytes - 1) & ~(kBlockBytes - 1));
  if (block != start) munmap(start, static_cast<std::size_t>(block - start));
  if (block + kBlockBytes != stop) munmap(block + kBlockBytes, static_cast<std::size_t>(stop - block - kBlockBytes));
  // Requests only: without huge pages, or on an older system, the block fills page by page.
  madvise(block, kBlockBytes, MADV_HUGEPAGE);
#ifdef MADV_POPULATE_WRITE
  madvise(block, kBlockBytes, MADV_POPULATE_WRITE);
#endif
  // What is left of the last block is smaller than the piece asked for, so at most one piece.
  if (next_ != end_) keep(next_, static_cast<std::size_t>(end_ - next_));
  blocks_.push_back(block);
  next_ = block;
  end_ = block + kBlockBytes;
}

namespace qk::memory {

#if QK_MODEL_MEMORY_POOL
namespace {
// Never destroyed: other static objects may still free models at exit.
QKMemoryPool& pool() {
  static QKMemoryPool* const instance = new QKMemoryPool();
  return *instance;
}
}  // namespace
#endif

void* allocate(std::size_t bytes) {
#if QK_MODEL_MEMORY_POOL
  if (bytes <= QKMemoryPool::kLargestPiece) return pool().allocate(bytes);
#endif
  return ::operator new(bytes);
}

void release(void* block, [[maybe_unused]] std::size_t bytes) noexcept {
  if (block == nullptr) return;
#if QK_MODEL_MEMORY_POOL
  if (bytes <= QKMemoryPool::kLargestPiece) {
    pool().release(block, bytes);
    return;
  }
#endif
  ::operator delete(block);
}

}  // namespace qk::memory
