#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "model/QKMemoryPool.h"

namespace {

struct Piece {
  unsigned char* at;
  std::size_t bytes;
};

unsigned char patternOf(std::size_t index) { return static_cast<unsigned char>(index * 37 + 11); }

// Pieces of every size up to the largest, more than one block's worth: each aligned, none
// overlapping another (every piece keeps the pattern written into it), over block boundaries.
TEST(QKMemoryPool, PiecesOfEverySizeAreAlignedAndApartAcrossBlocks) {
  QKMemoryPool pool;
  std::vector<Piece> pieces;
  std::size_t total = 0;
  for (std::size_t index = 0; total < 3 * QKMemoryPool::kBlockBytes; ++index) {
    const std::size_t bytes = 1 + (index * 97) % QKMemoryPool::kLargestPiece;
    auto* at = static_cast<unsigned char*>(pool.allocate(bytes));
    ASSERT_EQ(reinterpret_cast<std::uintptr_t>(at) % QKMemoryPool::kGrain, 0u) << bytes;
    std::memset(at, patternOf(index), bytes);
    pieces.push_back({at, bytes});
    total += bytes;
  }
  EXPECT_GE(pool.blockCount(), 3u);
  for (std::size_t index = 0; index < pieces.size(); ++index) {
    for (std::size_t byte = 0; byte < pieces[index].bytes; ++byte) {
      ASSERT_EQ(pieces[index].at[byte], patternOf(index)) << "piece " << index << " byte " << byte;
    }
  }
}

TEST(QKMemoryPool, AReleasedPieceServesTheNextRequestOfItsSizeStepOnly) {
  QKMemoryPool pool;
  void* first = pool.allocate(40);
  void* kept = pool.allocate(40);
  pool.release(first, 40);
  void* other = pool.allocate(64);  // another step: a new piece
  EXPECT_NE(other, first);
  EXPECT_EQ(pool.allocate(33), first);  // 33..48 bytes share the step
  EXPECT_NE(pool.allocate(40), first);
  pool.release(kept, 40);
  pool.release(other, 64);
  EXPECT_EQ(pool.blockCount(), 1u);
}

}  // namespace
