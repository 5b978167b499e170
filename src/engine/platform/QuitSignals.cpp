#include "engine/platform/QuitSignals.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>

namespace engine {
namespace {

// Lock-free, so that the handler may use them and any thread read them.
std::atomic<bool> gQuitRequested{false};
std::atomic<bool> gQuitAtOnce{true};
static_assert(std::atomic<bool>::is_always_lock_free);

void onQuitSignal(int) {
  if (gQuitAtOnce.load()) _exit(0);
  gQuitRequested.store(true);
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

void requestQuit() { gQuitRequested.store(true); }

}  // namespace engine
