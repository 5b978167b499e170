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

// Once a quit is requested, the program has `grace` of wall time from the request to finish (its
// loop ends, the running scene is taken down with its removal hooks); then a thread of its own
// ends the process with the exit code set last (0 unless said otherwise), whatever the other
// threads are doing: a script's call into the engine that has no point to stop at, a long native
// call. Every save replaces its file whole (written beside it, synced, renamed over it), so a cut
// leaves the last whole save. Started once, by a program that ends its process at its quit.
void startQuitDeadline(std::chrono::milliseconds grace);
void setQuitExitCode(int code);
// Called on the deadline's thread just before it ends the process (the log's last lines), while
// the other threads may be anywhere: it must be safe to call from any thread, and short.
void setQuitLastWords(void (*write)());
// Said by the program once its loop has ended within the deadline: its last steps (the removal
// hooks, the saves they make; a busy machine stretches them) may run until `grace` after the
// quit instead.
void allowLastSteps(std::chrono::milliseconds grace);

}  // namespace engine
