#include "engine/platform/QuitSignals.h"

#include <errno.h>
#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "base/QKDebugLog.h"

namespace engine {
namespace {

// Lock-free, so that the handler may use them and any thread read them.
std::atomic<bool> gQuitRequested{false};
std::atomic<bool> gQuitAtOnce{true};
static_assert(std::atomic<bool>::is_always_lock_free);

// The deadline's thread waits on the semaphore, which the handler may post (sem_post is safe in
// a signal handler).
sem_t gQuitPosted;
std::atomic<bool> gDeadlineStarted{false};
std::atomic<int> gQuitExitCode{0};
// The loop has ended: its last steps run until the deadline's end.
std::atomic<bool> gLastStepsBegun{false};
// When the first quit was asked, on the monotonic clock (0: not yet): the deadline counts from
// it, not from the moment its thread wakes, which a busy machine delays.
std::atomic<long long> gQuitAskedNs{0};
// What the program writes before the cut, and how it tells that its main thread is held.
std::atomic<void (*)()> gLastWords{nullptr};
std::atomic<bool (*)()> gHeldCheck{nullptr};
static_assert(std::atomic<long long>::is_always_lock_free);

// How often the deadline asks whether the main thread is held.
constexpr long long kHeldLookIntervalNs = 25'000'000;

long long monotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// Safe in a signal handler: clock_gettime and sem_post are, and the atomics are lock-free.
void postQuit() {
  long long none = 0;
  gQuitAskedNs.compare_exchange_strong(none, monotonicNs());
  gQuitRequested.store(true);
  if (gDeadlineStarted.load()) sem_post(&gQuitPosted);
}

void onQuitSignal(int) {
  if (gQuitAtOnce.load()) _exit(0);
  const int savedErrno = errno;
  postQuit();
  errno = savedErrno;
}

void sleepUntilNs(long long at) {
  timespec until{};
  until.tv_sec = static_cast<time_t>(at / 1000000000);
  until.tv_nsec = static_cast<long>(at % 1000000000);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
}

void runQuitDeadline(QuitDeadline deadline) {
  while (!gQuitRequested.load()) {
    // EINTR: a signal came to this thread; the loop looks at the request again.
    sem_wait(&gQuitPosted);
  }
  const long long asked = gQuitAskedNs.load();
  // The last words end by the deadline's end.
  const long long lastWordsAt =
      asked + std::chrono::nanoseconds(deadline.end).count() - std::chrono::nanoseconds(deadline.lastWords).count();
  bool (*const held)() = gHeldCheck.load();
  // The first look: what the main thread is doing as the quit comes.
  if (held != nullptr) held();
  sleepUntilNs(std::min(asked + std::chrono::nanoseconds(deadline.held).count(), lastWordsAt));
  // The loop, and a frame that runs long for work that ends, are waited for; a main thread held
  // where the quit cannot stop it is not.
  for (long long now = monotonicNs(); now < lastWordsAt; now = monotonicNs()) {
    if (gLastStepsBegun.load()) {
      sleepUntilNs(lastWordsAt);
      break;
    }
    if (held != nullptr && held()) break;
    sleepUntilNs(std::min(now + kHeldLookIntervalNs, lastWordsAt));
  }
  if (void (*lastWords)() = gLastWords.load()) lastWords();
  printStderr("qkplayer: the game did not end within %lld ms of the quit: it ends without what was left to do\n",
              (monotonicNs() - asked) / 1000000);
  _exit(gQuitExitCode.load());
}

// SIGHUP is what a terminal that closes sends: the player in it quits as on SIGINT.
constexpr int kQuitSignals[] = {SIGINT, SIGTERM, SIGHUP};

}  // namespace

void installQuitSignalHandlers() {
  // A write to a pipe without a reader fails with EPIPE instead of ending the program.
  signal(SIGPIPE, SIG_IGN);
  struct sigaction action {};
  action.sa_handler = onQuitSignal;
  sigemptyset(&action.sa_mask);
  // Interrupted calls go on: every wait of the program is short and looks at the request.
  action.sa_flags = SA_RESTART;
  sigset_t quits;
  sigemptyset(&quits);
  for (const int quit : kQuitSignals) {
    sigaction(quit, &action, nullptr);
    sigaddset(&quits, quit);
  }
  // The launcher holds them back until now; one that came while the libraries were mapped is
  // handled here.
  pthread_sigmask(SIG_UNBLOCK, &quits, nullptr);
}

void setQuitAtOnce(bool atOnce) { gQuitAtOnce.store(atOnce); }

bool quitRequested() { return gQuitRequested.load(); }

void requestQuit() { postQuit(); }

void startQuitDeadline(const QuitDeadline& deadline) {
  if (gDeadlineStarted.load()) return;
  sem_init(&gQuitPosted, 0, 0);
  gDeadlineStarted.store(true);
  std::thread(runQuitDeadline, deadline).detach();
}

void setQuitExitCode(int code) {
  int now = gQuitExitCode.load();
  while (now < code && !gQuitExitCode.compare_exchange_weak(now, code)) {
  }
}

std::chrono::steady_clock::time_point quitAskedAt() {
  const long long asked = gQuitAskedNs.load();
  if (asked == 0) return std::chrono::steady_clock::time_point::max();
  return std::chrono::steady_clock::time_point(
      std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::nanoseconds(asked)));
}

void setQuitLastWords(void (*write)()) { gLastWords.store(write); }

void setQuitHeldCheck(bool (*held)()) { gHeldCheck.store(held); }

void beginLastSteps() { gLastStepsBegun.store(true); }

}  // namespace engine
