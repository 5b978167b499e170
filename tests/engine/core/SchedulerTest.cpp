/*
 * Drives a scheduler by hand with chosen frame times and checks which callbacks run, in what order
 * and with what time. Work reaches it in three ways: timers known by target and key, one per-frame
 * update per target ordered by priority, and functions posted from other threads. Nothing runs
 * until update() is called, so each test sets up its callbacks, ticks, and then compares a log or
 * a counter. Many cases change the schedule from inside a callback, where additions must wait for
 * the next tick and removals must count at once.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "engine/base/RefPtr.h"
#include "engine/core/Scheduler.h"
#include "engine/math/MathTestSupport.h"

namespace {

using engine::Scheduler;

constexpr float kSchedulerFrame = 1.0f / 60.0f;

engine::RefPtr<Scheduler> makeScheduler() {
  // The new object starts with a count of 1 and the pointer adds a second. The release below drops
  // the first, leaving the pointer as sole owner; releasing before the pointer took hold would
  // delete the object.
  engine::RefPtr<Scheduler> scheduler(new Scheduler());
  scheduler->release();
  return scheduler;
}

// Distinct addresses to schedule for.
struct Targets {
  int a = 0;
  int b = 0;
  int c = 0;
};

struct TimerCase {
  const char* name;
  float interval;
  // Calls after the first one: 0 gives a single call, 2 gives three.
  unsigned repeat;
  // When set, it takes the place of the first interval and is not added to it: a delay of 0.5 with
  // an interval of 0.25 fires at 0.5, 0.75 and 1.0 seconds.
  float delay;
  std::vector<float> frameTimes;  // one dt per frame
  std::vector<int> firingFrames;  // 1-based
};

std::vector<float> framesOf(int count, float dt = kSchedulerFrame) {
  return std::vector<float>(static_cast<std::size_t>(count), dt);
}

// The first list is taken by value, so appending to it leaves the caller's list unchanged.
std::vector<float> concat(std::vector<float> a, const std::vector<float>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class TimerTiming : public ::testing::TestWithParam<TimerCase> {};

TEST_P(TimerTiming, FiresOnTheExpectedFrames) {
  const TimerCase& c = GetParam();
  auto scheduler = makeScheduler();
  Targets targets;
  int frame = 0;
  std::vector<int> fired;
  scheduler->schedule([&](float) { fired.push_back(frame); }, &targets.a, c.interval, c.repeat, c.delay, false, "t");
  for (float dt : c.frameTimes) {
    // Counted before the tick, so that the callback, which captures the variable by reference,
    // records frame numbers starting at 1.
    ++frame;
    scheduler->update(dt);
  }
  EXPECT_EQ(fired, c.firingFrames);
}

// Time left over after a call normally carries on: with an interval of 0.5 and frames of 0.3, the
// sum is 0.6 at frame 2, 0.1 remains, and 0.7 is reached at frame 4. A frame of 5 seconds against
// an interval of 1 drops the excess instead, so the next call comes 60 normal frames later, at
// frame 61.
const TimerCase kTimerCases[] = {
    {"EverySecondAtSixtyFrames", 1.0f, Scheduler::REPEAT_FOREVER, 0.0f, framesOf(130), {60, 120}},
    {"OneShotAfterItsInterval", 0.5f, 0, 0.0f, framesOf(100), {30}},
    {"OneShotAfterItsDelay", 0.0f, 0, 0.25f, framesOf(100), {15}},
    {"DelayThenIntervalThreeCalls", 0.25f, 2, 0.5f, framesOf(200), {30, 45, 60}},
    {"ZeroIntervalEveryFrame", 0.0f, Scheduler::REPEAT_FOREVER, 0.0f, framesOf(4), {1, 2, 3, 4}},
    // A stalled frame gives one call, not a burst, and the period starts over.
    {"LongFrameFiresOnce", 1.0f, Scheduler::REPEAT_FOREVER, 0.0f, concat({5.0f}, framesOf(61)), {1, 61}},
    {"FrameLongerThanIntervalKeepsAverage", 0.5f, Scheduler::REPEAT_FOREVER, 0.0f, framesOf(4, 0.3f), {2, 4}},
};

INSTANTIATE_TEST_SUITE_P(Timers, TimerTiming, ::testing::ValuesIn(kTimerCases), mathtest::CaseName());

TEST(SchedulerTimers, CallbackGetsTheTimeSinceItsLastCall) {
  auto scheduler = makeScheduler();
  Targets targets;
  std::vector<float> received;
  // This shorter overload takes no repeat count or delay, and the timer keeps firing. The sums run
  // 0.06, 0.12 (a call), then from the remaining 0.02 to 0.05, 0.08 and 0.11 (a call).
  scheduler->schedule([&](float dt) { received.push_back(dt); }, &targets.a, 0.1f, false, "t");
  for (float dt : {0.06f, 0.06f, 0.03f, 0.03f, 0.03f}) scheduler->update(dt);
  ASSERT_EQ(received.size(), 2u);
  EXPECT_NEAR(received[0], 0.12f, 1e-6f);
  EXPECT_NEAR(received[1], 0.11f, 1e-6f);  // 0.02 left over plus three frames of 0.03
}

TEST(SchedulerTimers, SchedulingAKeyAgainReplacesTheTimer) {
  auto scheduler = makeScheduler();
  Targets targets;
  int first = 0;
  int second = 0;
  scheduler->schedule([&](float) { ++first; }, &targets.a, 0.0f, false, "t");
  // The same key and target identify the same timer, so the first callback is dropped before it
  // ever runs.
  scheduler->schedule([&](float) { ++second; }, &targets.a, 0.0f, false, "t");
  scheduler->update(kSchedulerFrame);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
  EXPECT_TRUE(scheduler->isScheduled("t", &targets.a));
  scheduler->unschedule("t", &targets.a);
  EXPECT_FALSE(scheduler->isScheduled("t", &targets.a));
}

// A repeat count of 0 ends the timer after its call; the entry must go by itself, without an
// unschedule.
TEST(SchedulerTimers, FinishedOneShotIsNoLongerScheduled) {
  auto scheduler = makeScheduler();
  Targets targets;
  scheduler->schedule([](float) {}, &targets.a, 0.0f, 0, 0.0f, false, "once");
  scheduler->update(kSchedulerFrame);
  EXPECT_FALSE(scheduler->isScheduled("once", &targets.a));
}

TEST(SchedulerTimers, AOneShotMayScheduleItsKeyAgainFromItsCall) {
  auto scheduler = makeScheduler();
  Targets targets;
  int calls = 0;
  // The lambda captures the function by reference in order to schedule itself again, so the
  // variable has to outlive the ticks below.
  std::function<void(float)> again = [&](float) {
    ++calls;
    // The timer is on its last call here, so the clean-up of the finished one must not take the
    // new timer under the same key with it. Calls fall in ticks 1, 2 and 3, and the last two ticks
    // find nothing.
    if (calls < 3) scheduler->schedule(again, &targets.a, 0.0f, 0, 0.0f, false, "once");
  };
  scheduler->schedule(again, &targets.a, 0.0f, 0, 0.0f, false, "once");
  for (int i = 0; i < 5; ++i) scheduler->update(kSchedulerFrame);
  EXPECT_EQ(calls, 3);
}

// Lower priorities run first, and equal ones run in the order they were scheduled: b at -5, then a
// and c at 0, then d at 3.
TEST(SchedulerUpdates, RunByPriorityThenSchedulingOrder) {
  auto scheduler = makeScheduler();
  Targets targets;
  int d = 0;
  std::string order;
  scheduler->schedulePerFrame([&](float) { order += 'a'; }, &targets.a, 0, false);
  scheduler->schedulePerFrame([&](float) { order += 'b'; }, &targets.b, -5, false);
  scheduler->schedulePerFrame([&](float) { order += 'c'; }, &targets.c, 0, false);
  scheduler->schedulePerFrame([&](float) { order += 'd'; }, &d, 3, false);
  scheduler->update(kSchedulerFrame);
  EXPECT_EQ(order, "bacd");
  // A new priority moves the target; the same priority keeps its place.
  scheduler->schedulePerFrame([&](float) { order += 'A'; }, &targets.a, 10, false);
  scheduler->schedulePerFrame([&](float) { order += 'C'; }, &targets.c, 0, false);
  order.clear();
  scheduler->update(kSchedulerFrame);
  EXPECT_EQ(order, "bCdA");
}

// Unscheduling outside a tick only marks entries: the ones left, and the ones scheduled
// afterwards, keep their order, and a target unscheduled and scheduled again runs once.
TEST(SchedulerUpdates, UnschedulingManyKeepsTheRestInOrder) {
  auto scheduler = makeScheduler();
  char targets[8] = {};
  std::string order;
  for (int i = 0; i < 8; ++i) {
    // Even indexes get priority 0 and odd ones priority 1, so the full order would be a, c, e, g,
    // b, d, f, h.
    scheduler->schedulePerFrame([&order, i](float) { order += static_cast<char>('a' + i); }, &targets[i], i % 2, false);
  }
  for (int i : {0, 3, 4, 6, 7}) scheduler->unscheduleUpdate(&targets[i]);
  // Target 0 joins again behind c, the only entry left at priority 0, and ahead of b and f at
  // priority 1, which gives "cAbf".
  scheduler->schedulePerFrame([&order](float) { order += 'A'; }, &targets[0], 0, false);
  scheduler->update(kSchedulerFrame);
  EXPECT_EQ(order, "cAbf");
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(scheduler->isUpdateScheduled(&targets[i]), i == 0 || i == 1 || i == 2 || i == 5);
}

TEST(SchedulerTimers, ATargetWhoseLastTimerWentTakesNewOnes) {
  auto scheduler = makeScheduler();
  Targets targets;
  std::string order;
  scheduler->schedule([&](float) { order += 'a'; }, &targets.a, 0.0f, false, "t");
  scheduler->schedule([&](float) { order += 'b'; }, &targets.b, 0.0f, false, "t");
  scheduler->unschedule("t", &targets.a);
  scheduler->unscheduleAllForTarget(&targets.b);
  EXPECT_FALSE(scheduler->isScheduled("t", &targets.a));
  scheduler->schedule([&](float) { order += 'A'; }, &targets.a, 0.0f, false, "u");
  // Nothing is scheduled for b at this moment, so the pause has nothing to hold and must not be
  // remembered for the timer added next.
  scheduler->pauseTarget(&targets.b);
  scheduler->schedule([&](float) { order += 'B'; }, &targets.b, 0.0f, false, "t");
  scheduler->update(kSchedulerFrame);
  EXPECT_EQ(order, "AB") << "a fresh target is not paused by the pause of a gone one";
  EXPECT_TRUE(scheduler->isScheduled("u", &targets.a));
}

TEST(SchedulerUpdates, GetTheFrameTime) {
  auto scheduler = makeScheduler();
  Targets targets;
  float received = 0.0f;
  scheduler->schedulePerFrame([&](float dt) { received = dt; }, &targets.a, 0, false);
  scheduler->update(0.02f);
  EXPECT_FLOAT_EQ(received, 0.02f);
}

TEST(SchedulerChangesDuringATick, AddedUpdateStartsNextTick) {
  auto scheduler = makeScheduler();
  Targets targets;
  std::string order;
  scheduler->schedulePerFrame(
      [&](float) {
        order += 'a';
        // Lower priority than a: it would run before a if it joined at once.
        scheduler->schedulePerFrame([&](float) { order += 'b'; }, &targets.b, -1, false);
      },
      &targets.a, 0, false);
  scheduler->update(kSchedulerFrame);
  EXPECT_EQ(order, "a");
  order.clear();
  // Now b runs first because of its lower priority. Then a schedules it once more, which replaces
  // the entry and adds no second call.
  scheduler->update(kSchedulerFrame);
  EXPECT_EQ(order, "ba");
}

TEST(SchedulerChangesDuringATick, RemovedUpdateIsNotCalledLaterInTheTick) {
  auto scheduler = makeScheduler();
  Targets targets;
  std::string order;
  // In the second tick b is already gone, so this also checks that unscheduling an absent target
  // does no harm.
  scheduler->schedulePerFrame([&](float) { order += 'a', scheduler->unscheduleUpdate(&targets.b); }, &targets.a, 0,
                              false);
  scheduler->schedulePerFrame([&](float) { order += 'b'; }, &targets.b, 1, false);
  scheduler->schedulePerFrame([&](float) { order += 'c'; }, &targets.c, 2, false);
  scheduler->update(kSchedulerFrame);
  scheduler->update(kSchedulerFrame);
  EXPECT_EQ(order, "acac");
  EXPECT_FALSE(scheduler->isUpdateScheduled(&targets.b));
}

TEST(SchedulerChangesDuringATick, TargetRemovingItselfAndRescheduling) {
  auto scheduler = makeScheduler();
  Targets targets;
  std::string order;
  scheduler->schedulePerFrame(
      [&](float) {
        order += 'a';
        // Removes the entry whose callback is running right now. The callback goes on to use its
        // captures on the next line, so the function object must stay alive until it returns.
        scheduler->unscheduleAllForTarget(&targets.a);
        scheduler->schedulePerFrame([&](float) { order += 'A'; }, &targets.a, 0, false);
      },
      &targets.a, 0, false);
  scheduler->update(kSchedulerFrame);
  scheduler->update(kSchedulerFrame);
  EXPECT_EQ(order, "aA");
}

TEST(SchedulerChangesDuringATick, UnschedulingATargetStopsItsOtherTimersThisTick) {
  auto scheduler = makeScheduler();
  Targets targets;
  std::string order;
  // Both timers of the target are due in this tick. Removing them from the first must stop the
  // second before its turn, while the other target's timer goes on in both ticks.
  scheduler->schedule([&](float) { order += '1', scheduler->unscheduleAllForTarget(&targets.a); }, &targets.a, 0.0f,
                      false, "first");
  scheduler->schedule([&](float) { order += '2'; }, &targets.a, 0.0f, false, "second");
  scheduler->schedule([&](float) { order += 'b'; }, &targets.b, 0.0f, false, "other");
  scheduler->update(kSchedulerFrame);
  scheduler->update(kSchedulerFrame);
  EXPECT_EQ(order, "1bb");
}

TEST(SchedulerChangesDuringATick, TimerAddedDuringATickCountsFromTheNext) {
  auto scheduler = makeScheduler();
  Targets targets;
  int fired = 0;
  scheduler->schedulePerFrame(
      [&](float) {
        // Without this test the second tick would replace the waiting timer with a new one, which
        // could put its call off again.
        if (!scheduler->isScheduled("t", &targets.b)) {
          scheduler->schedule([&](float) { ++fired; }, &targets.b, 0.0f, 0, 0.0f, false, "t");
        }
      },
      &targets.a, 0, false);
  scheduler->update(kSchedulerFrame);
  EXPECT_EQ(fired, 0);
  scheduler->update(kSchedulerFrame);
  EXPECT_EQ(fired, 1);
}

TEST(SchedulerPause, HoldsUpdatesAndTimeOfTimers) {
  auto scheduler = makeScheduler();
  Targets targets;
  int updates = 0;
  int timer = 0;
  scheduler->schedulePerFrame([&](float) { ++updates; }, &targets.a, 0, false);
  scheduler->schedule([&](float) { ++timer; }, &targets.a, 0.5f, false, "t");
  for (int i = 0; i < 20; ++i) scheduler->update(kSchedulerFrame);
  scheduler->pauseTarget(&targets.a);
  EXPECT_TRUE(scheduler->isTargetPaused(&targets.a));
  // 100 frames are more than three times the interval, so a timer that still gathered time while
  // paused would fire here or right after the resume. The 20 frames before the pause must be kept,
  // as 10 more then complete the 30 that half a second takes.
  for (int i = 0; i < 100; ++i) scheduler->update(kSchedulerFrame);
  EXPECT_EQ(updates, 20);
  EXPECT_EQ(timer, 0);
  scheduler->resumeTarget(&targets.a);
  for (int i = 0; i < 10; ++i) scheduler->update(kSchedulerFrame);
  EXPECT_EQ(timer, 1) << "20 + 10 frames of running time reach the half second";
}

TEST(SchedulerPause, ScheduledPausedWaitsForResume) {
  auto scheduler = makeScheduler();
  Targets targets;
  int updates = 0;
  // The last argument starts the target paused, so its update is registered but skipped until
  // resumeTarget.
  scheduler->schedulePerFrame([&](float) { ++updates; }, &targets.a, 0, true);
  scheduler->update(kSchedulerFrame);
  EXPECT_EQ(updates, 0);
  scheduler->resumeTarget(&targets.a);
  scheduler->update(kSchedulerFrame);
  EXPECT_EQ(updates, 1);
}

TEST(SchedulerMainThreadQueue, RunsPostedFunctionsInOrderAtTheNextUpdate) {
  auto scheduler = makeScheduler();
  std::vector<int> seen;
  std::thread::id ranOn;
  // Joining before the first update puts all 100 functions in the queue beforehand and lets the
  // test read `seen` without a lock.
  std::thread poster([&] {
    for (int i = 0; i < 100; ++i) {
      scheduler->performFunctionInMainThread([&, i] {
        seen.push_back(i);
        ranOn = std::this_thread::get_id();
      });
    }
  });
  poster.join();
  EXPECT_TRUE(seen.empty());
  scheduler->update(kSchedulerFrame);
  ASSERT_EQ(seen.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(seen[static_cast<std::size_t>(i)], i);
  // The functions must run on the thread that calls update(), not on the one that posted them.
  EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(SchedulerMainThreadQueue, FunctionPostedByAFunctionWaitsAFrame) {
  auto scheduler = makeScheduler();
  int inner = 0;
  // A function posted while the queue is being run belongs to the next update. One that keeps
  // posting itself would otherwise hold up a single frame forever.
  scheduler->performFunctionInMainThread([&] { scheduler->performFunctionInMainThread([&] { ++inner; }); });
  scheduler->update(kSchedulerFrame);
  EXPECT_EQ(inner, 0);
  scheduler->update(kSchedulerFrame);
  EXPECT_EQ(inner, 1);
}

TEST(SchedulerMainThreadQueue, ManyThreadsPostingAtOnceLoseNothing) {
  auto scheduler = makeScheduler();
  // A plain int is enough: the posting threads only queue the increments, and the thread calling
  // update() carries them out.
  int count = 0;
  std::vector<std::thread> posters;
  for (int t = 0; t < 4; ++t) {
    posters.emplace_back([&] {
      for (int i = 0; i < 250; ++i) scheduler->performFunctionInMainThread([&] { ++count; });
    });
  }
  // The main thread keeps ticking while the others post.
  for (int frame = 0; frame < 50; ++frame) scheduler->update(kSchedulerFrame);
  for (auto& poster : posters) poster.join();
  // Picks up whatever was posted after the last of the 50 ticks; with the threads joined nothing
  // more can arrive, so the total is 4 times 250.
  scheduler->update(kSchedulerFrame);
  EXPECT_EQ(count, 1000);
}

}  // namespace
