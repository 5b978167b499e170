// The pool behind qk::memory (QKModelMemory.h): pieces of up to kLargestPiece bytes, in steps
// of kGrain, carved from blocks of kBlockBytes aligned to their size (so that each can be one
// huge page) and asked to be filled at once. A freed piece is kept for the next request of the
// same step; what is left of a block when the next one is needed is kept the same way. Blocks
// go back to the system only when the pool is destroyed. Thread-safe.
//
// Under AddressSanitizer the pool is the same, and it tells the sanitizer what it holds: a block
// is poisoned when it is made, a piece is opened for exactly the bytes asked for while it is
// handed out (so a read past them, or into a neighbour, is reported) and poisoned again, and
// cleared, when it comes back (so a use after release is reported). Its blocks are roots for
// LeakSanitizer, which does not see into them otherwise; the pieces handed out and not given
// back are counted instead (livePieces), so that a leak of pooled objects shows there.
#pragma once

#include <array>
#include <cstddef>
#include <mutex>
#include <vector>

class QKMemoryPool {
 public:
  static constexpr std::size_t kGrain = 16;  // every piece is a multiple of it, aligned to it
  static constexpr std::size_t kLargestPiece = 1024;
  static constexpr std::size_t kBlockBytes = std::size_t{2} << 20;

  QKMemoryPool() = default;
  QKMemoryPool(const QKMemoryPool&) = delete;
  QKMemoryPool& operator=(const QKMemoryPool&) = delete;
  ~QKMemoryPool();

  // 1 to kLargestPiece bytes (0 counts as 1); throws std::bad_alloc when the system has no
  // block to give.
  void* allocate(std::size_t bytes);
  // What allocate(bytes) returned, with the same byte count.
  void release(void* piece, std::size_t bytes) noexcept;
  std::size_t blockCount() const;
  // Pieces handed out and not released.
  std::size_t livePieces() const;
  // The bytes of those pieces (each a whole number of grains).
  std::size_t liveBytes() const;

 private:
  struct FreePiece {
    FreePiece* next;
  };
  static std::size_t stepOf(std::size_t bytes) { return bytes == 0 ? 0 : (bytes - 1) / kGrain; }
  void keep(unsigned char* piece, std::size_t size);
  void newBlock();

  mutable std::mutex mutex_;
  std::array<FreePiece*, kLargestPiece / kGrain> free_{};
  std::vector<unsigned char*> blocks_;
  unsigned char* next_ = nullptr;
  unsigned char* end_ = nullptr;
  std::size_t live_ = 0;
  std::size_t liveBytes_ = 0;
};
