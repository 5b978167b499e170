/*
 * Checks manual reference counting, the autorelease pool of each thread and the owning pointer
 * built on them. Objects from make() belong to the test with a count of 1, while those from
 * create() belong to the pool. A counter local to each test shows when objects are really deleted,
 * which lets a test check an object's end without touching the dead object. The threaded cases use
 * promises or join() to fix the order of events between the two pools.
 */
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>

#include "engine/base/AutoreleasePool.h"
#include "engine/base/Ref.h"
#include "engine/base/RefPtr.h"
#include "engine/base/TrackedRef.h"

namespace {

using enginetest::TrackedRef;

// Gives the calling thread's pool, so the same call inside a thread's lambda reaches a different
// pool than it does in the test body.
engine::AutoreleasePool& threadPool() { return *engine::PoolManager::getInstance()->getCurrentPool(); }

// Autoreleases another object from its destructor, as a node releasing its children may.
class ReleasesChildOnDestruction : public engine::Ref {
 public:
  // make() leaves the child out of any pool with a count of 1, and that reference belongs to this
  // object until the destructor passes it to the pool.
  explicit ReleasesChildOnDestruction(std::atomic<int>& alive) : child_(TrackedRef::make(alive)) {}
  ~ReleasesChildOnDestruction() override { child_->autorelease(); }

 private:
  TrackedRef* child_;
};

// One lifetime scenario: steps applied to a new object (count 1, not in any pool).
// 'r' retain, 'R' release, 'a' autorelease, 'c' clear this thread's pool.
struct LifetimeCase {
  const char* name;
  const char* steps;
  unsigned expectedCount;  // 0: the object was deleted
};

class RefLifetime : public ::testing::TestWithParam<LifetimeCase> {
 protected:
  void TearDown() override { threadPool().clear(); }
};

TEST_P(RefLifetime, EndsWithExpectedCount) {
  std::atomic<int> alive{0};
  TrackedRef* object = TrackedRef::make(alive);
  for (const char* step = GetParam().steps; *step != '\0'; ++step) {
    switch (*step) {
      case 'r':
        object->retain();
        break;
      case 'R':
        object->release();
        break;
      case 'a':
        object->autorelease();
        break;
      case 'c':
        threadPool().clear();
        break;
    }
  }
  unsigned expected = GetParam().expectedCount;
  // This must be a fatal check: if the object was deleted too early, the reference count below
  // would be read from freed memory.
  ASSERT_EQ(alive.load(), expected > 0 ? 1 : 0);
  if (expected == 0) return;
  EXPECT_EQ(object->getReferenceCount(), expected);
  // Drop what is left, including references still waiting in the pool.
  unsigned pending = 0;
  // Replays the steps to find the autoreleases since the last clear, since the pool will release
  // those itself. For "a" pending is 1 and the loop below releases nothing; for "rac" it is 0 and
  // the loop releases once.
  for (const char* step = GetParam().steps; *step != '\0'; ++step) {
    if (*step == 'a') ++pending;
    if (*step == 'c') pending = 0;
  }
  for (unsigned i = pending; i < expected; ++i) object->release();
  threadPool().clear();
  EXPECT_EQ(alive.load(), 0);
}

// The expected count is 1, plus the retains, minus the releases, minus the autoreleases that a
// later clear has carried out. "rraac" goes 1, 2, 3, stays 3 through both autoreleases, and the
// clear takes it to 1.
const LifetimeCase kLifetimeCases[] = {
    {"NewObjectHoldsOneReference", "", 1},
    {"RetainThenReleaseKeepsIt", "rR", 1},
    {"LastReleaseDeletes", "R", 0},
    {"AutoreleaseKeepsUntilClear", "a", 1},
    {"ClearReleasesAutoreleased", "ac", 0},
    {"RetainedObjectSurvivesClear", "rac", 1},
    {"AutoreleasedTwiceIsReleasedTwice", "rraac", 1},
    {"SecondClearReleasesNothingMore", "racc", 1},
    {"AutoreleaseAfterClearWaitsForNextClear", "rcac", 1},
    {"ClearWithoutAutoreleaseKeepsIt", "c", 1},
};

INSTANTIATE_TEST_SUITE_P(Ref, RefLifetime, ::testing::ValuesIn(kLifetimeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AutoreleasePool, ObjectAutoreleasedDuringClearWaitsForNextClear) {
  std::atomic<int> alive{0};
  (new ReleasesChildOnDestruction(alive))->autorelease();
  // This clear deletes the parent, whose destructor adds the child to the pool while the clear is
  // still running. The child must land in the next round instead of being released now or lost.
  threadPool().clear();
  EXPECT_EQ(alive.load(), 1);
  EXPECT_EQ(threadPool().size(), 1u);
  threadPool().clear();
  EXPECT_EQ(alive.load(), 0);
}

TEST(AutoreleasePool, EachThreadHasItsOwnPool) {
  std::atomic<int> alive{0};
  std::size_t mainPoolBefore = threadPool().size();
  std::promise<void> autoreleased, mainCleared;
  std::thread loader([&] {
    TrackedRef::create(alive);
    EXPECT_EQ(threadPool().size(), 1u);
    autoreleased.set_value();
    // Holds the loader until the main thread has cleared its own pool; without the wait the check
    // below could run before that clear and prove nothing.
    mainCleared.get_future().wait();
    // The main thread's clear did not touch this thread's object.
    EXPECT_EQ(alive.load(), 1);
    threadPool().clear();
    EXPECT_EQ(alive.load(), 0);
  });
  autoreleased.get_future().wait();
  EXPECT_EQ(threadPool().size(), mainPoolBefore);
  threadPool().clear();
  mainCleared.set_value();
  loader.join();
  EXPECT_EQ(alive.load(), 0);
}

// The third object's destructor autoreleases a child while the pool is being emptied at thread
// exit, so the emptying has to cover late arrivals too. join() returns only after the thread has
// ended, so the count is final.
TEST(AutoreleasePool, ThreadExitReleasesWhatItsPoolHolds) {
  std::atomic<int> alive{0};
  std::thread([&] {
    TrackedRef::create(alive);
    TrackedRef::create(alive);
    (new ReleasesChildOnDestruction(alive))->autorelease();
  }).join();
  EXPECT_EQ(alive.load(), 0);
}

TEST(AutoreleasePool, ObjectHandedFromLoadingThreadOutlivesItsPool) {
  std::atomic<int> alive{0};
  engine::RefPtr<TrackedRef> kept;
  std::thread([&] {
    // The pointer takes its own reference before the pool gives up the first one: the count goes
    // 1, 2, then 1. Clearing first would delete the object.
    kept = TrackedRef::create(alive);
    threadPool().clear();
  }).join();
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->getReferenceCount(), 1u);
  kept.reset();
  EXPECT_EQ(alive.load(), 0);
}

TEST(RefPtr, HoldsOneReferenceThroughCopiesMovesAndResets) {
  std::atomic<int> alive{0};
  TrackedRef* object = TrackedRef::make(alive);
  {
    engine::RefPtr<TrackedRef> first(object);
    object->release();  // the pointer is now the only owner
    EXPECT_EQ(object->getReferenceCount(), 1u);
    engine::RefPtr<TrackedRef> copy = first;
    EXPECT_EQ(object->getReferenceCount(), 2u);
    engine::RefPtr<TrackedRef> moved = std::move(copy);
    EXPECT_FALSE(copy);
    EXPECT_EQ(object->getReferenceCount(), 2u);
    moved.reset(object);  // the same object again
    EXPECT_EQ(object->getReferenceCount(), 2u);
    // Both pointers already hold this object, so the assignment must leave the count at 2.
    first = moved;
    EXPECT_EQ(object->getReferenceCount(), 2u);
    // The target drops the reference it held and takes over the source's, so two owners become
    // one.
    moved = std::move(first);
    EXPECT_EQ(object->getReferenceCount(), 1u);
    EXPECT_EQ(alive.load(), 1);
  }
  EXPECT_EQ(alive.load(), 0);
}

TEST(RefPtr, ReassigningReleasesTheOldObject) {
  std::atomic<int> alive{0};
  engine::RefPtr<TrackedRef> pointer = TrackedRef::create(alive);
  // The old object loses the pointer's reference here but lives on through the pool's until the
  // clear below.
  pointer = TrackedRef::create(alive);
  threadPool().clear();
  EXPECT_EQ(alive.load(), 1);
  pointer = nullptr;
  EXPECT_EQ(alive.load(), 0);
}

#ifndef NDEBUG
TEST(RefDeathTest, ReleasingAnUnretainedCreatedObjectAsserts) {
  // The only reference belongs to the pool, so the caller has none to release. The statement runs
  // in a child process, which keeps the abort away from the other tests; asserts are compiled out
  // under NDEBUG, hence the guard around the test.
  EXPECT_DEATH(
      {
        std::atomic<int> alive{0};
        TrackedRef::create(alive)->release();
      },
      "over-release");
}
#endif

}  // namespace
