#include "model/QKModelMemory.h"

#include <sys/mman.h>

#include <cstdint>

#include "model/QKMemoryPool.h"

#if defined(__SANITIZE_ADDRESS__)
#define QK_POOL_POISONING 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QK_POOL_POISONING 1
#endif
#endif

#ifdef QK_POOL_POISONING
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>

#include <cstring>
#define QK_POOL_POISON(at, bytes) ASAN_POISON_MEMORY_REGION(at, bytes)
#define QK_POOL_UNPOISON(at, bytes) ASAN_UNPOISON_MEMORY_REGION(at, bytes)
#else
#define QK_POOL_POISON(at, bytes) ((void)(at), (void)(bytes))
#define QK_POOL_UNPOISON(at, bytes) ((void)(at), (void)(bytes))
#endif

QKMemoryPool::~QKMemoryPool() {
  for (unsigned char* block : blocks_) {
#ifdef QK_POOL_POISONING
    __lsan_unregister_root_region(block, kBlockBytes);
    QK_POOL_UNPOISON(block, kBlockBytes);
#endif
    munmap(block, kBlockBytes);
  }
}

void* QKMemoryPool::allocate(std::size_t bytes) {
  const std::size_t step = stepOf(bytes);
  std::lock_guard<std::mutex> lock(mutex_);
  const std::size_t size = (step + 1) * kGrain;
  unsigned char* piece = nullptr;
  if (FreePiece* free = free_[step]) {
    QK_POOL_UNPOISON(free, sizeof(FreePiece));
    free_[step] = free->next;
    QK_POOL_POISON(free, size);
    piece = reinterpret_cast<unsigned char*>(free);
  } else {
    if (static_cast<std::size_t>(end_ - next_) < size) newBlock();
    piece = next_;
    next_ += size;
  }
  QK_POOL_UNPOISON(piece, bytes);
  ++live_;
  liveBytes_ += size;
  return piece;
}

void QKMemoryPool::release(void* piece, std::size_t bytes) noexcept {
  const std::size_t size = (stepOf(bytes) + 1) * kGrain;
#ifdef QK_POOL_POISONING
  // Cleared, so that what a released piece pointed at is not kept alive for the leak check.
  QK_POOL_UNPOISON(piece, size);
  std::memset(piece, 0, size);
#endif
  std::lock_guard<std::mutex> lock(mutex_);
  keep(static_cast<unsigned char*>(piece), size);
  --live_;
  liveBytes_ -= size;
}

std::size_t QKMemoryPool::blockCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return blocks_.size();
}

std::size_t QKMemoryPool::livePieces() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return live_;
}

std::size_t QKMemoryPool::liveBytes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return liveBytes_;
}

void QKMemoryPool::keep(unsigned char* piece, std::size_t size) {
  QK_POOL_UNPOISON(piece, sizeof(FreePiece));
  auto* free = reinterpret_cast<FreePiece*>(piece);
  free->next = free_[size / kGrain - 1];
  free_[size / kGrain - 1] = free;
  QK_POOL_POISON(piece, size);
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
#ifdef QK_POOL_POISONING
  __lsan_register_root_region(block, kBlockBytes);
  QK_POOL_POISON(block, kBlockBytes);
#endif
  // What is left of the last block is smaller than the piece asked for, so at most one piece.
  if (next_ != end_) keep(next_, static_cast<std::size_t>(end_ - next_));
  blocks_.push_back(block);
  next_ = block;
  end_ = block + kBlockBytes;
}

namespace qk::memory {

namespace {
// Never destroyed: other static objects may still free models at exit.
QKMemoryPool& pool() {
  static QKMemoryPool* const instance = new QKMemoryPool();
  return *instance;
}
}  // namespace

void* allocate(std::size_t bytes) {
  if (bytes <= QKMemoryPool::kLargestPiece) return pool().allocate(bytes);
  return ::operator new(bytes);
}

void release(void* block, std::size_t bytes) noexcept {
  if (block == nullptr) return;
  if (bytes <= QKMemoryPool::kLargestPiece) {
    pool().release(block, bytes);
    return;
  }
  ::operator delete(block);
}

std::size_t livePieces() { return pool().livePieces(); }

namespace {
// Every piece of this pool is a whole number of lines, so every one starts on a line: blocks
// start on one, pieces are carved one after another, and a freed piece serves only its size.
QKMemoryPool& linePool() {
  static QKMemoryPool* const instance = new QKMemoryPool();
  return *instance;
}

std::size_t wholeLines(std::size_t bytes) { return (bytes + kLineBytes - 1) & ~(kLineBytes - 1); }
}  // namespace

void* allocateLines(std::size_t bytes, std::size_t alignment) {
  const std::size_t size = wholeLines(bytes == 0 ? 1 : bytes);
  if (alignment <= kLineBytes && size <= QKMemoryPool::kLargestPiece) {
    auto* piece = static_cast<unsigned char*>(linePool().allocate(size));
    // The pool opened the whole lines; a read past the bytes asked for is still reported.
    QK_POOL_POISON(piece + bytes, size - bytes);
    return piece;
  }
  return ::operator new (size, std::align_val_t{alignment < kLineBytes ? kLineBytes : alignment});
}

void releaseLines(void* block, std::size_t bytes, std::size_t alignment) noexcept {
  if (block == nullptr) return;
  const std::size_t size = wholeLines(bytes == 0 ? 1 : bytes);
  if (alignment <= kLineBytes && size <= QKMemoryPool::kLargestPiece) {
    linePool().release(block, size);
    return;
  }
  ::operator delete (block, std::align_val_t{alignment < kLineBytes ? kLineBytes : alignment});
}

std::size_t liveLinePieces() { return linePool().livePieces(); }

std::size_t pooledBytes() { return pool().liveBytes() + linePool().liveBytes(); }

}  // namespace qk::memory
