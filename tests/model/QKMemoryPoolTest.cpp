#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "model/QKMemoryPool.h"
#include "model/QKModelMemory.h"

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

TEST(QKMemoryPool, CountsThePiecesHandedOutAndNotReleased) {
  QKMemoryPool pool;
  void* small = pool.allocate(8);
  void* large = pool.allocate(QKMemoryPool::kLargestPiece);
  EXPECT_EQ(pool.livePieces(), 2u);
  pool.release(small, 8);
  EXPECT_EQ(pool.livePieces(), 1u);
  pool.release(pool.allocate(8), 8);  // the released piece again
  EXPECT_EQ(pool.livePieces(), 1u);
  pool.release(large, QKMemoryPool::kLargestPiece);
  EXPECT_EQ(pool.livePieces(), 0u);
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QK_TEST_POOL_POISONING 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define QK_TEST_POOL_POISONING 1
#endif

// The faults the sanitizer must see in the pool's memory: each reads a byte the pool does not
// hand out at that moment.
struct PoolFault {
  const char* name;
  void (*read)(QKMemoryPool& pool);
};

volatile unsigned char gSink = 0;

const PoolFault kPoolFaults[] = {
    {"PastTheBytesAskedForInsideThePiece",
     [](QKMemoryPool& pool) { gSink = static_cast<unsigned char*>(pool.allocate(20))[20]; }},
    {"IntoAReleasedNeighbour",
     [](QKMemoryPool& pool) {
       auto* first = static_cast<unsigned char*>(pool.allocate(16));
       void* second = pool.allocate(16);  // carved right after the first
       pool.release(second, 16);
       gSink = first[16];
     }},
    {"AfterRelease",
     [](QKMemoryPool& pool) {
       auto* piece = static_cast<unsigned char*>(pool.allocate(40));
       piece[0] = 1;
       pool.release(piece, 40);
       gSink = piece[0];
     }},
    {"AfterReleaseBeyondTheFreeListLink",
     [](QKMemoryPool& pool) {
       auto* piece = static_cast<unsigned char*>(pool.allocate(100));
       pool.release(piece, 100);
       gSink = piece[50];
     }},
    {"OfTheBlockNotYetCarved", [](QKMemoryPool& pool) { gSink = static_cast<unsigned char*>(pool.allocate(16))[64]; }},
    {"OfAPieceReusedForFewerBytes",
     [](QKMemoryPool& pool) {
       pool.release(pool.allocate(48), 48);
       gSink = static_cast<unsigned char*>(pool.allocate(33))[40];  // the same piece, 33 bytes now
     }},
};

class QKMemoryPoolPoisoning : public ::testing::TestWithParam<PoolFault> {};

TEST_P(QKMemoryPoolPoisoning, TheSanitizerReportsTheRead) {
#ifdef QK_TEST_POOL_POISONING
  EXPECT_DEATH(
      {
        QKMemoryPool pool;
        GetParam().read(pool);
      },
      "use-after-poison");
#else
  GTEST_SKIP() << "only a build with AddressSanitizer poisons the pool";
#endif
}

INSTANTIATE_TEST_SUITE_P(Faults, QKMemoryPoolPoisoning, ::testing::ValuesIn(kPoolFaults),
                         [](const ::testing::TestParamInfo<PoolFault>& info) { return std::string(info.param.name); });

// What the pool hands out stays usable whole, however it was poisoned before.
TEST(QKMemoryPool, EveryByteAskedForIsUsableAfterReuse) {
  QKMemoryPool pool;
  for (std::size_t bytes : {std::size_t{1}, std::size_t{7}, std::size_t{9}, std::size_t{31}, std::size_t{1024}}) {
    auto* piece = static_cast<unsigned char*>(pool.allocate(bytes));
    std::memset(piece, 0xAB, bytes);
    pool.release(piece, bytes);
    piece = static_cast<unsigned char*>(pool.allocate(bytes));
    std::memset(piece, 0xCD, bytes);
    EXPECT_EQ(piece[bytes - 1], 0xCD);
    pool.release(piece, bytes);
  }
}

// Objects of the line pool: a base with a virtual destructor, and derived classes of other
// sizes and alignments (a node's 64, more than a line, more than the pool's largest piece).
struct LineObject {
  QK_LINE_POOLED_OBJECT
  virtual ~LineObject() = default;
  unsigned char bytes[24] = {};
};
struct alignas(64) LineNode : LineObject {
  unsigned char more[200] = {};
};
struct alignas(128) WideLineObject : LineObject {
  unsigned char more[72] = {};
};
struct LargeLineObject : LineObject {
  unsigned char more[QKMemoryPool::kLargestPiece + 8] = {};
};

struct LineKind {
  const char* name;
  LineObject* (*make)();
  std::size_t size;
  std::size_t alignment;  // that of the address, at least a line
};

const LineKind kLineKinds[] = {
    {"plain", [] { return new LineObject(); }, sizeof(LineObject), 64},
    {"node", []() -> LineObject* { return new LineNode(); }, sizeof(LineNode), 64},
    {"wide", []() -> LineObject* { return new WideLineObject(); }, sizeof(WideLineObject), 128},
    {"large", []() -> LineObject* { return new LargeLineObject(); }, sizeof(LargeLineObject), 64},
};

// Made in turns and let go through the base (each with its own class's size), every object
// starts on a line or its own larger alignment, none overlaps another, and every piece comes
// back; a piece let go serves the next object of its size.
TEST(QKLinePool, ObjectsOfEveryKindStartOnALineApartAndComeBack) {
  const std::size_t livesBefore = qk::memory::liveLinePieces();
  std::vector<std::pair<LineObject*, const LineKind*>> made;
  for (std::size_t round = 0; round < 300; ++round) {
    for (const LineKind& kind : kLineKinds) {
      LineObject* object = kind.make();
      ASSERT_EQ(reinterpret_cast<std::uintptr_t>(object) % kind.alignment, 0u) << kind.name;
      std::memset(object->bytes, patternOf(made.size()), sizeof(object->bytes));
      made.emplace_back(object, &kind);
    }
  }
  for (std::size_t index = 0; index < made.size(); ++index) {
    const auto* at = reinterpret_cast<const unsigned char*>(made[index].first);
    for (std::size_t other = index + 1; other < made.size() && other < index + 8; ++other) {
      const auto* next = reinterpret_cast<const unsigned char*>(made[other].first);
      ASSERT_TRUE(next >= at + made[index].second->size || at >= next + made[other].second->size)
          << made[index].second->name << " and " << made[other].second->name;
    }
    ASSERT_EQ(made[index].first->bytes[23], patternOf(index)) << made[index].second->name;
  }
  EXPECT_EQ(qk::memory::liveLinePieces(), livesBefore + made.size() * 2 / 4);  // plain and node
  LineObject* lastNode = made[made.size() - 3].first;
  for (auto& [object, kind] : made) delete object;
  EXPECT_EQ(qk::memory::liveLinePieces(), livesBefore);
  LineObject* again = new LineNode();
  EXPECT_EQ(again, lastNode);  // the last node's piece, let go last
  delete again;
}

// The line pool opens a piece for the object's bytes only: the rest of its last line stays
// closed to the sanitizer, as after the object's release.
TEST(QKLinePool, AReadPastAnObjectOrAfterItsReleaseIsReported) {
#ifdef QK_TEST_POOL_POISONING
  static_assert(sizeof(LineObject) < qk::memory::kLineBytes);
  EXPECT_DEATH(
      {
        auto* object = new LineObject();
        gSink = reinterpret_cast<volatile unsigned char*>(object)[sizeof(LineObject)];
      },
      "use-after-poison");
  EXPECT_DEATH(
      {
        auto* object = new LineObject();
        auto* bytes = reinterpret_cast<volatile unsigned char*>(object->bytes);
        delete object;
        gSink = bytes[0];
      },
      "use-after-poison");
#else
  GTEST_SKIP() << "only a build with AddressSanitizer poisons the pool";
#endif
}

}  // namespace
