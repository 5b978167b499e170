#include "engine/core/Scheduler.h"

#include <algorithm>
#include <utility>

namespace engine {
namespace {
constexpr float kTimerTolerance = 1e-4f;
}  // namespace

Scheduler::~Scheduler() = default;

void Scheduler::update(float dt) {
  ticking_ = true;
  ++tick_;
  runMainThreadFunctions();

  // By index, re-reading the size: callbacks may schedule (into pendingUpdates_) and
  // unschedule (marking entries removed) while this runs.
  for (std::size_t i = 0; i < updates_.size(); ++i) {
    UpdateEntry* entry = updates_[i].get();
    if (!entry->removed && !entry->paused) {
      entry->callback(dt);
    }
  }
  for (std::size_t i = 0; i < timerTargets_.size(); ++i) {
    TimerTarget* target = timerTargets_[i].get();
    if (target->paused || target->retired) continue;
    for (std::size_t j = 0; j < target->timers.size(); ++j) {
      Timer& timer = *target->timers[j];
      if (!timer.removed && timer.firstTick <= tick_) {
        advanceTimer(timer, dt);
      }
    }
  }

  ticking_ = false;
  if (removedDuringTick_) purgeRemoved();
  insertPendingUpdates();
}

void Scheduler::runMainThreadFunctions() {
  {
    std::lock_guard lock(functionsMutex_);
    if (functions_.empty()) return;
    std::swap(functions_, runningFunctions_);
  }
  for (auto& function : runningFunctions_) {
    function();
  }
  runningFunctions_.clear();
}

void Scheduler::advanceTimer(Timer& timer, float dt) {
  timer.elapsed += dt;
  float threshold = (timer.timesFired == 0 && timer.delay > 0.0f) ? timer.delay : timer.interval;
  // Frame times summed in floats fall short of the exact sum: sixty steps of 1/60 s add
  // up to just under a second. A relative allowance keeps a 1 s timer on frame 60.
  if (timer.elapsed < threshold * (1.0f - kTimerTolerance)) return;

  float sinceLast = timer.elapsed;
  // Keep the remainder so that the average period is exact, but never let a long stall
  // queue up calls: one per frame at most.
  timer.elapsed -= threshold;
  if (timer.elapsed >= timer.interval) timer.elapsed = 0.0f;
  ++timer.timesFired;
  if (timer.repeat != REPEAT_FOREVER && timer.timesFired > timer.repeat) {
    // Marked before the call, so that the callback may schedule the same key again.
    timer.removed = true;
    removedDuringTick_ = true;
  }
  // The callback may remove this timer or its whole target; both stay allocated until
  // the tick ends, so the call is safe.
  timer.callback(sinceLast);
}

void Scheduler::schedulePerFrame(Callback callback, void* target, int priority, bool paused) {
  auto found = updateByTarget_.find(target);
  if (found != updateByTarget_.end()) {
    UpdateEntry* existing = found->second;
    if (existing->priority == priority) {
      existing->callback = std::move(callback);
      existing->paused = paused;
      return;
    }
    removeUpdateEntry(existing);
  }
  auto entry = std::make_unique<UpdateEntry>(UpdateEntry{std::move(callback), target, priority, paused});
  updateByTarget_[target] = entry.get();
  if (ticking_) {
    pendingUpdates_.push_back(std::move(entry));
  } else {
    insertSorted(std::move(entry));
  }
}

void Scheduler::insertSorted(std::unique_ptr<UpdateEntry> entry) {
  // After every entry of the same priority: equal priorities run in scheduling order.
  auto position = std::upper_bound(updates_.begin(), updates_.end(), entry->priority,
                                   [](int priority, const auto& other) { return priority < other->priority; });
  updates_.insert(position, std::move(entry));
}

void Scheduler::removeUpdateEntry(UpdateEntry* entry) {
  updateByTarget_.erase(entry->target);
  entry->removed = true;
  if (ticking_) {
    removedDuringTick_ = true;
    return;
  }
  // Outside a tick every entry is in updates_ (pending ones join it when a tick ends).
  // Marked, not erased: the list is compacted once removed entries are half of it.
  ++removedUpdates_;
  dropRemovedInBatches();
}

void Scheduler::dropRemovedInBatches() {
  if (removedUpdates_ * 2 > updates_.size()) {
    std::erase_if(updates_, [](const auto& e) { return e->removed; });
    removedUpdates_ = 0;
  }
  if (retiredTimerTargets_ * 2 > timerTargets_.size()) {
    std::erase_if(timerTargets_, [](const auto& t) { return t->retired; });
    retiredTimerTargets_ = 0;
  }
}

void Scheduler::purgeTarget(TimerTarget& target) {
  std::erase_if(target.timers, [](const auto& t) { return t->removed; });
  if (target.timers.empty() && !target.retired) {
    timersByTarget_.erase(target.target);
    target.retired = true;
    ++retiredTimerTargets_;
    dropRemovedInBatches();
  }
}

void Scheduler::unscheduleUpdate(void* target) {
  auto found = updateByTarget_.find(target);
  if (found != updateByTarget_.end()) {
    removeUpdateEntry(found->second);
  }
}

bool Scheduler::isUpdateScheduled(void* target) const { return updateByTarget_.count(target) != 0; }

void Scheduler::schedule(Callback callback, void* target, float interval, unsigned repeat, float delay, bool paused,
                         const std::string& key) {
  unschedule(key, target);
  // (unschedule may have retired the target's entry: this makes a fresh one.)
  TimerTarget*& timerTarget = timersByTarget_[target];
  if (timerTarget == nullptr) {
    timerTargets_.push_back(std::make_unique<TimerTarget>(TimerTarget{target, paused, {}}));
    timerTarget = timerTargets_.back().get();
  }
  auto timer = std::make_unique<Timer>();
  timer->key = key;
  timer->callback = std::move(callback);
  timer->interval = std::max(interval, 0.0f);
  timer->delay = std::max(delay, 0.0f);
  timer->repeat = repeat;
  timer->firstTick = tick_ + 1;
  timerTarget->timers.push_back(std::move(timer));
}

Scheduler::Timer* Scheduler::findTimer(const std::string& key, void* target) const {
  auto found = timersByTarget_.find(target);
  if (found == timersByTarget_.end()) return nullptr;
  for (const auto& timer : found->second->timers) {
    if (!timer->removed && timer->key == key) return timer.get();
  }
  return nullptr;
}

void Scheduler::unschedule(const std::string& key, void* target) {
  Timer* timer = findTimer(key, target);
  if (timer == nullptr) return;
  timer->removed = true;
  if (ticking_) {
    removedDuringTick_ = true;
  } else {
    purgeTarget(*timersByTarget_.at(target));
  }
}

bool Scheduler::isScheduled(const std::string& key, void* target) const { return findTimer(key, target) != nullptr; }

void Scheduler::unscheduleAllForTarget(void* target) {
  unscheduleUpdate(target);
  auto found = timersByTarget_.find(target);
  if (found == timersByTarget_.end()) return;
  for (auto& timer : found->second->timers) {
    timer->removed = true;
  }
  if (ticking_) {
    removedDuringTick_ = true;
  } else {
    purgeTarget(*found->second);
  }
}

void Scheduler::unscheduleAll() {
  std::vector<void*> targets;
  for (const auto& [target, entry] : updateByTarget_) targets.push_back(target);
  for (const auto& [target, timers] : timersByTarget_) targets.push_back(target);
  for (void* target : targets) {
    unscheduleAllForTarget(target);
  }
}

void Scheduler::pauseTarget(void* target) {
  if (auto found = updateByTarget_.find(target); found != updateByTarget_.end()) found->second->paused = true;
  if (auto found = timersByTarget_.find(target); found != timersByTarget_.end()) found->second->paused = true;
}

void Scheduler::resumeTarget(void* target) {
  if (auto found = updateByTarget_.find(target); found != updateByTarget_.end()) found->second->paused = false;
  if (auto found = timersByTarget_.find(target); found != timersByTarget_.end()) found->second->paused = false;
}

bool Scheduler::isTargetPaused(void* target) const {
  if (auto found = updateByTarget_.find(target); found != updateByTarget_.end()) return found->second->paused;
  if (auto found = timersByTarget_.find(target); found != timersByTarget_.end()) return found->second->paused;
  return false;
}

void Scheduler::performFunctionInMainThread(std::function<void()> function) {
  std::lock_guard lock(functionsMutex_);
  functions_.push_back(std::move(function));
}

void Scheduler::purgeRemoved() {
  std::erase_if(updates_, [](const auto& e) { return e->removed; });
  removedUpdates_ = 0;
  for (const auto& target : timerTargets_) {
    std::erase_if(target->timers, [](const auto& t) { return t->removed; });
    if (target->timers.empty() && !target->retired) {
      timersByTarget_.erase(target->target);
      target->retired = true;
    }
  }
  std::erase_if(timerTargets_, [](const auto& t) { return t->retired; });
  retiredTimerTargets_ = 0;
  removedDuringTick_ = false;
}

void Scheduler::insertPendingUpdates() {
  for (auto& entry : pendingUpdates_) {
    if (!entry->removed) insertSorted(std::move(entry));
  }
  pendingUpdates_.clear();
}

}  // namespace engine
