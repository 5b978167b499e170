// The watchdog of calls from the program into scripts. The main thread marks where the outermost
// call begins and ends (a counter it alone writes: two plain stores a call, no system call); a
// timer thread looks at the counter every tick and, when one call has run for more than a tick,
// asks the engine to interrupt it, so that the host's interrupt callback can check on it on the
// main thread: past the budget, while the player quits, or when its memory check is due.
// The budget counts the processor time of the thread that runs scripts, not the time on the
// wall: a call is stopped for what it computes, never because a busy machine ran other work
// meanwhile. The player's own natives that wait off the processor (a save synced to disk) hold the
// frame all the same: the wall time they take counts too, beside the processor time they use.
#pragma once

#include <jsapi.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

class QKScriptWatchdog {
 public:
  // What the timer asked an interrupt for.
  enum Request : unsigned {
    kCheck = 1u,       // the call has run for more than a tick: check on it
    kOverBudget = 2u,  // the call has run for more than the budget: stop it
  };

  // Starts the timer thread, which asks `cx` for interrupts. Made on the thread that runs scripts,
  // whose processor time the budget counts.
  QKScriptWatchdog(JSContext* cx, std::chrono::milliseconds budget);
  // Stops and joins the timer thread.
  ~QKScriptWatchdog();
  QKScriptWatchdog(const QKScriptWatchdog&) = delete;
  QKScriptWatchdog& operator=(const QKScriptWatchdog&) = delete;

  std::chrono::milliseconds budget() const {
    return std::chrono::milliseconds(budgetMs_.load(std::memory_order_relaxed));
  }
  // Main thread: the budget of the calls from now on.
  void setBudget(std::chrono::milliseconds budget) { budgetMs_.store(budget.count(), std::memory_order_relaxed); }
  std::chrono::milliseconds tick() const { return tick_; }

  // Main thread: the outermost call into scripts begins or ends (the counter is odd meanwhile).
  void callBegins() { generation_.store(generation_.load(std::memory_order_relaxed) + 1, std::memory_order_release); }
  void callEnds() { callBegins(); }
  // Any thread: the number of the outermost call running now, odd; even while none runs.
  std::uint64_t runningCall() const { return generation_.load(std::memory_order_acquire); }
  // Any thread: the processor time the script thread has used (the monotonic clock where the
  // system cannot say).
  std::chrono::nanoseconds scriptThreadTime() const;

  // Main thread: a native of the player that waits off the processor begins or ends (nested ones
  // count once).
  void blockingBegins();
  void blockingEnds();
  // Whether the waits of those natives count to the budget (they do unless told otherwise).
  void setWaitsCount(bool count) { waitsCount_.store(count, std::memory_order_relaxed); }

  // Main thread, in the interrupt callback: the requests the timer made for the call running now,
  // taken (none for a call that ended since, or when the engine interrupted for its own reasons).
  unsigned takeRequests();
  // Main thread: asks for a check of the running call at its next interrupt point.
  void requestCheckNow();

  // Once quitting, a running call is checked at every tick (so that it can be stopped).
  void setQuitting() { quitting_.store(true, std::memory_order_relaxed); }
  // Main thread: calls are no longer stopped for the quit (the removal hooks at the end run on).
  void clearQuitting() { quitting_.store(false, std::memory_order_relaxed); }
  bool quitting() const { return quitting_.load(std::memory_order_relaxed); }

  // Set at every tick and by requestMemoryCheck; the main thread clears it when it checks.
  bool memoryCheckDue() const { return memoryCheckDue_.load(std::memory_order_relaxed); }
  void requestMemoryCheck() { memoryCheckDue_.store(true, std::memory_order_relaxed); }
  void clearMemoryCheck() { memoryCheckDue_.store(false, std::memory_order_relaxed); }

 private:
  void run();
  void request(std::uint64_t generation, unsigned requests);
  // What the budget counts: the script thread's processor time, and the time its blocking natives
  // waited off the processor.
  std::chrono::nanoseconds budgetTime();

  JSContext* cx_;
  std::atomic<std::chrono::milliseconds::rep> budgetMs_;
  std::chrono::milliseconds tick_;
  clockid_t scriptClock_;
  std::atomic<std::uint64_t> generation_{0};  // odd while a call runs
  std::atomic<std::uint64_t> requestedGeneration_{0};
  std::atomic<unsigned> requests_{0};
  std::atomic<bool> quitting_{false};
  std::atomic<bool> memoryCheckDue_{false};
  std::atomic<bool> waitsCount_{true};
  // The blocking natives: guarded by blockMutex_ (the main thread writes, the timer reads).
  std::mutex blockMutex_;
  int blockDepth_ = 0;
  std::chrono::nanoseconds blockWallStart_{0};
  std::chrono::nanoseconds blockCpuStart_{0};
  std::chrono::nanoseconds blockedOffProcessor_{0};
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;  // guarded by mutex_
  std::thread thread_;
};
