// Per-frame updates and timers, driven once per frame by the director.
#pragma once

#include <climits>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/base/Ref.h"

namespace engine {

// Targets are identified by address and are not retained: whoever schedules for an object
// unschedules it before the object goes (nodes do so in their clean-up and destructor).
//
// Changes during a tick are safe: an update or timer added during a tick first runs in
// the next one, one removed during a tick is not called again, even later in the same
// tick. The order among targets is by update priority (lower first; equal priorities in
// the order they were scheduled); timers run after all updates.
class Scheduler : public Ref {
 public:
  using Callback = std::function<void(float dt)>;

  // A timer's repeat count for "until unscheduled".
  static constexpr unsigned REPEAT_FOREVER = UINT_MAX - 1;
  // The action manager's update priority: before every game update.
  static constexpr int PRIORITY_SYSTEM = INT_MIN;

  Scheduler() = default;
  ~Scheduler() override;

  // One frame: the functions posted for the main thread, then the updates, then the timers.
  void update(float dt);

  // Calls target->update(dt) every frame.
  template <typename T>
  void scheduleUpdate(T* target, int priority, bool paused) {
    schedulePerFrame([target](float dt) { target->update(dt); }, target, priority, paused);
  }
  // One per-frame callback per target. Scheduling a target again with the same priority
  // replaces its callback in place; with another priority it moves.
  void schedulePerFrame(Callback callback, void* target, int priority, bool paused);
  void unscheduleUpdate(void* target);

  // A timer: first call after `delay` seconds (after `interval` when delay is 0), then
  // every `interval` seconds, repeat + 1 calls in all (REPEAT_FOREVER: until
  // unscheduled). At most one call per frame; the callback gets the time since its last
  // call. Scheduling a key the target already has replaces that timer.
  void schedule(Callback callback, void* target, float interval, unsigned repeat, float delay, bool paused,
                const std::string& key);
  // Every `interval` seconds until unscheduled.
  void schedule(Callback callback, void* target, float interval, bool paused, const std::string& key) {
    schedule(std::move(callback), target, interval, REPEAT_FOREVER, 0.0f, paused, key);
  }
  void unschedule(const std::string& key, void* target);
  bool isScheduled(const std::string& key, void* target) const;
  bool isUpdateScheduled(void* target) const;

  // The target's update and all its timers.
  void unscheduleAllForTarget(void* target);
  void unscheduleAll();

  // Pausing holds the target's update and timers; time does not run for them meanwhile.
  void pauseTarget(void* target);
  void resumeTarget(void* target);
  bool isTargetPaused(void* target) const;

  // Runs `function` on the main thread at the start of the next update. Safe to call
  // from any thread; functions run in the order they were posted.
  void performFunctionInMainThread(std::function<void()> function);

 private:
  struct UpdateEntry {
    Callback callback;
    void* target;
    int priority;
    bool paused;
    bool removed = false;
  };
  struct Timer {
    std::string key;
    Callback callback;
    float interval;
    float delay;
    unsigned repeat;
    unsigned timesFired = 0;
    float elapsed = 0.0f;
    // Ticks before this one do not advance it (it was added during the previous tick).
    unsigned long firstTick;
    bool removed = false;
  };
  struct TimerTarget {
    void* target;
    bool paused;
    std::vector<std::unique_ptr<Timer>> timers;
    // Out of timersByTarget_ and without timers; dropped from timerTargets_ in batches.
    bool retired = false;
  };

  void runMainThreadFunctions();
  void insertSorted(std::unique_ptr<UpdateEntry> entry);
  void removeUpdateEntry(UpdateEntry* entry);
  void advanceTimer(Timer& timer, float dt);
  Timer* findTimer(const std::string& key, void* target) const;
  // Drops entries and timers marked removed; after a tick that removed any.
  void purgeRemoved();
  // Outside a tick: drops the target's removed timers (and the target when none is left).
  void purgeTarget(TimerTarget& target);
  // Drops removed update entries and retired timer targets once they are half of their
  // lists, so that unscheduling many targets one by one stays linear.
  void dropRemovedInBatches();
  // Updates scheduled during a tick join the sorted list once it ends.
  void insertPendingUpdates();

  std::vector<std::unique_ptr<UpdateEntry>> updates_;         // sorted by priority
  std::vector<std::unique_ptr<UpdateEntry>> pendingUpdates_;  // added during a tick
  std::unordered_map<void*, UpdateEntry*> updateByTarget_;    // live entries, pending included
  std::vector<std::unique_ptr<TimerTarget>> timerTargets_;    // in the order of their first timer
  std::unordered_map<void*, TimerTarget*> timersByTarget_;

  std::size_t removedUpdates_ = 0;       // entries of updates_ marked removed
  std::size_t retiredTimerTargets_ = 0;  // entries of timerTargets_ retired

  bool ticking_ = false;
  bool removedDuringTick_ = false;
  unsigned long tick_ = 0;

  std::mutex functionsMutex_;
  std::vector<std::function<void()>> functions_;  // guarded by functionsMutex_
  std::vector<std::function<void()>> runningFunctions_;
};

}  // namespace engine
