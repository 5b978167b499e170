#include "script/host/QKScriptWatchdog.h"

#include <js/Interrupt.h>

#include <algorithm>

namespace {

// A tick is an eighth of the budget, between 5 and 100 ms: a call is stopped at most a tick
// after its budget ran out, and an idle timer wakes at most 200 times a second.
std::chrono::milliseconds tickOf(std::chrono::milliseconds budget) {
  return std::clamp(budget / 8, std::chrono::milliseconds(5), std::chrono::milliseconds(100));
}

// The processor-time clock of the calling thread.
clockid_t thisThreadsClock() {
  clockid_t clock = CLOCK_MONOTONIC;
  if (pthread_getcpuclockid(pthread_self(), &clock) != 0) return CLOCK_MONOTONIC;
  return clock;
}

std::chrono::nanoseconds wallTime() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

// What a blocking native waited off the processor: the wall time it took less the processor time
// it used.
std::chrono::nanoseconds offProcessor(std::chrono::nanoseconds wall, std::chrono::nanoseconds cpu) {
  return std::max(std::chrono::nanoseconds(0), wall - cpu);
}

}  // namespace

QKScriptWatchdog::QKScriptWatchdog(JSContext* cx, std::chrono::milliseconds budget)
    : cx_(cx), budgetMs_(budget.count()), tick_(tickOf(budget)), scriptClock_(thisThreadsClock()), thread_([this] {
        run();
      }) {}

QKScriptWatchdog::~QKScriptWatchdog() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

unsigned QKScriptWatchdog::takeRequests() {
  unsigned requests = requests_.exchange(0, std::memory_order_acquire);
  if (requestedGeneration_.load(std::memory_order_relaxed) != generation_.load(std::memory_order_relaxed)) return 0;
  return requests;
}

void QKScriptWatchdog::requestCheckNow() { request(generation_.load(std::memory_order_relaxed), kCheck); }

void QKScriptWatchdog::request(std::uint64_t generation, unsigned requests) {
  requestedGeneration_.store(generation, std::memory_order_relaxed);
  requests_.fetch_or(requests, std::memory_order_release);
  JS_RequestInterruptCallback(cx_);
}

std::chrono::nanoseconds QKScriptWatchdog::scriptThreadTime() const {
  timespec now{};
  if (clock_gettime(scriptClock_, &now) != 0) clock_gettime(CLOCK_MONOTONIC, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

void QKScriptWatchdog::blockingBegins() {
  const std::chrono::nanoseconds cpu = scriptThreadTime();
  const std::chrono::nanoseconds wall = wallTime();
  std::lock_guard<std::mutex> lock(blockMutex_);
  if (blockDepth_++ != 0) return;
  blockWallStart_ = wall;
  blockCpuStart_ = cpu;
}

void QKScriptWatchdog::blockingEnds() {
  const std::chrono::nanoseconds cpu = scriptThreadTime();
  const std::chrono::nanoseconds wall = wallTime();
  std::lock_guard<std::mutex> lock(blockMutex_);
  if (blockDepth_ == 0 || --blockDepth_ != 0) return;
  blockedOffProcessor_ += offProcessor(wall - blockWallStart_, cpu - blockCpuStart_);
}

std::chrono::nanoseconds QKScriptWatchdog::budgetTime() {
  const std::chrono::nanoseconds cpu = scriptThreadTime();
  if (!waitsCount_.load(std::memory_order_relaxed)) return cpu;
  const std::chrono::nanoseconds wall = wallTime();
  std::lock_guard<std::mutex> lock(blockMutex_);
  std::chrono::nanoseconds waited = blockedOffProcessor_;
  if (blockDepth_ != 0) waited += offProcessor(wall - blockWallStart_, cpu - blockCpuStart_);
  return cpu + waited;
}

void QKScriptWatchdog::run() {
  std::uint64_t watched = 0;  // the running call first seen when the script thread had used `since`
  std::chrono::nanoseconds since{0};
  std::unique_lock<std::mutex> lock(mutex_);
  while (!wake_.wait_for(lock, tick_, [this] { return stopping_; })) {
    memoryCheckDue_.store(true, std::memory_order_relaxed);
    const std::uint64_t generation = generation_.load(std::memory_order_acquire);
    if ((generation & 1u) == 0) continue;
    const std::chrono::nanoseconds now = budgetTime();
    if (generation != watched) {
      // First seen running: it began less than a tick ago, unless the player is quitting.
      watched = generation;
      since = now;
      if (quitting()) request(generation, kCheck);
      continue;
    }
    request(generation, now - since >= budget() ? kCheck | kOverBudget : kCheck);
  }
}
