#include "engine/platform/QuitSignals.h"

#include <errno.h>
#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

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
// The longer deadline of a program whose loop has ended in time (0: none).
std::atomic<long long> gLastStepsGraceNs{0};
// When the first quit was asked, on the monotonic clock (0: not yet): the deadline counts from
// it, not from the moment its thread wakes, which a busy machine delays.
std::atomic<long long> gQuitAskedNs{0};
// What the program writes before the cut.
std::atomic<void (*)()> gLastWords{nullptr};
static_assert(std::atomic<long long>::is_always_lock_free);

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

void runQuitDeadline(std::chrono::milliseconds grace) {
  while (!gQuitRequested.load()) {
    // EINTR: a signal came to this thread; the loop looks at the request again.
    sem_wait(&gQuitPosted);
  }
  const long long asked = gQuitAskedNs.load();
  const auto sleepUntil = [asked](long long afterNs) {
    const long long at = asked + afterNs;
    timespec until{};
    until.tv_sec = static_cast<time_t>(at / 1000000000);
    until.tv_nsec = static_cast<long>(at % 1000000000);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
  };
  long long waitedNs = std::chrono::nanoseconds(grace).count();
  sleepUntil(waitedNs);
  // The loop ended in time and the last steps run (on a busy machine they may take longer).
  if (const long long lastSteps = gLastStepsGraceNs.load(); lastSteps > waitedNs) {
    sleepUntil(lastSteps);
    waitedNs = lastSteps;
  }
  if (void (*lastWords)() = gLastWords.load()) lastWords();
  printStderr("qkplayer: the game did not end within %lld ms of the quit: it ends without what was left to do\n",
              waitedNs / 1000000);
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

void startQuitDeadline(std::chrono::milliseconds grace) {
  if (gDeadlineStarted.load()) return;
  sem_init(&gQuitPosted, 0, 0);
  gDeadlineStarted.store(true);
  std::thread(runQuitDeadline, grace).detach();
}

void setQuitExitCode(int code) { gQuitExitCode.store(code); }

std::chrono::steady_clock::time_point quitAskedAt() {
  const long long asked = gQuitAskedNs.load();
  if (asked == 0) return std::chrono::steady_clock::time_point::max();
  return std::chrono::steady_clock::time_point(
      std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::nanoseconds(asked)));
}

void setQuitLastWords(void (*write)()) { gLastWords.store(write); }

void allowLastSteps(std::chrono::milliseconds grace) {
  gLastStepsGraceNs.store(std::chrono::nanoseconds(grace).count());
}

}  // namespace engine
