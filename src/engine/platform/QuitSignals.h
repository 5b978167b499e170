// SIGINT, SIGTERM and SIGHUP (a closed terminal) as a request to quit, with exit code 0 at any
// time of the program's life; SIGPIPE ignored, so that a log whose reader has gone costs the
// lines written to it and nothing else. Until the run loop serves the requests
// (setQuitAtOnce(false)), a quit signal ends the process at once: nothing the start has made
// needs saving, and the start's long steps (opening a large package) do not look at the
// request. From then on the handler only records the request, which the run loop and the
// loading thread read. SDL keeps a handler installed before it starts instead of its own.
#pragma once

#include <chrono>

namespace engine {

// The program installs the handler before anything else runs, and then takes the signals that
// its launcher held back (one that came meanwhile is handled at once).
void installQuitSignalHandlers();
// False once the run loop serves the requests; true at installation.
void setQuitAtOnce(bool atOnce);
// True once a quit signal has come while the run loop served them (or requestQuit was
// called); any thread.
bool quitRequested();
// What the handler does in the run loop (tests), and what the program says as soon as it sees
// another quit (the window's close, the game's own exit), so that the deadline runs from then.
// Any thread, and a signal handler.
void requestQuit();
// When the first quit was asked, on the steady clock (the monotonic clock); the latest time
// point while none was.
std::chrono::steady_clock::time_point quitAskedAt();

// The bounds of a quit, from the moment it is asked. Once a quit is requested, a thread of the
// program's own ends the process, with the exit code set (0 unless said otherwise), whatever
// the other threads are doing, `end` after the quit at the latest: the program's loop ends and its
// last steps run (the removal hooks, the saves they make, which a busy machine stretches) as long
// as there is time, and a frame that runs long for work that ends (drawing, loading, a machine
// too busy to run the main thread) is waited for. It ends the process earlier, from `held` after
// the quit on, as soon as the program's check (setQuitHeldCheck) says its main thread is held in
// work the quit cannot stop (a script's native call with no point to stop at, computing on), while
// the last steps have not begun: waiting for that would only keep the player from ending. Every
// save replaces its file whole (written beside it, synced, renamed over it), so a cut leaves the
// last whole save.
struct QuitDeadline {
  std::chrono::milliseconds held{0};
  std::chrono::milliseconds end{0};
  // What the last words (setQuitLastWords) may take at most: they begin that long before the end.
  std::chrono::milliseconds lastWords{0};
};
// Started once, by a program that ends its process at its quit.
void startQuitDeadline(const QuitDeadline& deadline);
// The deadline's exit code: the largest one set (a failure that one thread met stays whatever the
// others set after it); any thread.
void setQuitExitCode(int code);
// Called on the deadline's thread just before it ends the process (the log's last lines), while
// the other threads may be anywhere: it must be safe to call from any thread, and take at most
// the deadline's lastWords.
void setQuitLastWords(void (*write)());
// Asked on the deadline's thread: once as the quit is seen, then every few tens of milliseconds
// from the deadline's `held` on until the last steps begin; true when the main thread is held in
// work the quit cannot stop. It must be safe to call from that thread.
void setQuitHeldCheck(bool (*held)());
// Said by the program once its loop has ended: its last steps run on under their own stop, and
// only the deadline's end cuts them.
void beginLastSteps();

}  // namespace engine
