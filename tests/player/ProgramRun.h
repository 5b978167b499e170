// Runs programs for the end-to-end tests: the real player and xdotool, with an environment of
// their own, their output in files; and an Xvfb display with screenshots of its screen.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// How a started program's standard descriptor is set up: by default standard input reads
// /dev/null and output and error go to files of the output folder; or it is closed; or it is
// the writing end of a pipe whose reader closes at once, or stays open and never reads.
enum class Stream { kDefault, kClosed, kPipeWithoutReader, kPipeNobodyReads };
struct StandardStreams {
  Stream input = Stream::kDefault;
  Stream output = Stream::kDefault;
  Stream error = Stream::kDefault;
};

// A started program. Its standard output and error go to files of the given folder (with no
// folder, nowhere), unless the streams say otherwise.
class Program {
 public:
  Program(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
          const std::vector<std::string>& environment, const std::filesystem::path& outputFolder,
          const StandardStreams& streams = {});
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // The exit code once the program ended within the time (a signal counts as 128 + signal);
  // empty when it still runs.
  std::optional<int> wait(std::chrono::milliseconds timeout);
  // Asks the program to end (SIGTERM).
  void terminate() { signal(SIGTERM); }
  // Sends the signal while the program runs.
  void signal(int number);
  // Ends it at once, as a crash or a power cut would (SIGKILL).
  void kill();
  // Stops every thread of it (SIGSTOP) and returns once all are stopped, wherever they were: what
  // the program has done by then is what it did before the stop. False when it ended first.
  bool stop();
  // Lets a stopped program run on (SIGCONT).
  void resume() { signal(SIGCONT); }
  // Holds the program's main thread for `time`, as a machine too busy to run it does, wherever it
  // is (drawing, loading, in a call into scripts), while its other threads run on; `meanwhile` is
  // called once it is held. Its processor time stands still meanwhile. The thread is traced by
  // the test for the time, which the system may not allow (a container's seccomp profile, Yama).
  enum class Hold { kHeld, kNotAllowed, kFailed };
  Hold holdMainThread(std::chrono::milliseconds time, const std::function<void()>& meanwhile);
  // Traces the program's main thread from `meanwhile` on until it has made a file whose path holds
  // `part` (the open that creates it returned) and then entered `further` more system calls; it is
  // left stopped there, traced, for kill() (which ends it where it stands). kFailed when that did
  // not come within the time or the program ended; kNotAllowed as for holdMainThread.
  Hold traceUntilFileMade(const std::string& part, int further, std::chrono::milliseconds timeout,
                          const std::function<void()>& meanwhile);
  // The running program's largest resident set so far (its peak memory), in KiB; 0 once it
  // ended. Read from the kernel's account of its own memory (VmHWM): the rusage of a reaped child
  // started by posix_spawn holds its parent's resident set, which the child shared until exec.
  long peakMemoryKib() const;
  // The processor time the program has used so far, all its threads, in user and system mode;
  // once it ended, the whole of it.
  std::chrono::duration<double> processorTime() const;
  // How long the program's main thread has waited so far for a processor while it could run (the
  // scheduler's statistics): what a busy machine adds to its time on the wall. Zero where the
  // kernel keeps no such statistics, or once the program ended.
  std::chrono::nanoseconds waitedForProcessor() const;
  std::string standardOutput() const;
  std::string standardError() const;

 private:
  pid_t pid_ = -1;
  std::optional<int> exitCode_;
  std::chrono::duration<double> endedProcessorTime_{0};
  int idleReader_ = -1;  // the reading end of a pipe nobody reads, kept open
  std::filesystem::path out_;
  std::filesystem::path err_;
};

// Runs a program to its end, its output dropped; its exit code (-1 when it could not start or
// ran over the time).
int runToEnd(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
             const std::vector<std::string>& environment, std::chrono::milliseconds timeout);

// The variables every program of the tests gets: the path, the sanitizers' options, a home
// and data folder of its own, and llvmpipe without worker threads.
std::vector<std::string> baseEnvironment(const std::filesystem::path& home);
// Those, no sound, and the window on the X display named.
std::vector<std::string> screenEnvironment(const std::filesystem::path& home, const std::string& display);

struct Rgb {
  int r = 0;
  int g = 0;
  int b = 0;
};

// An Xvfb server on a free display, with a screen of the given size. Its output goes to a
// folder of its own in the given one, removed with the server once it ran.
class XvfbServer {
 public:
  // `arguments` are added to the server's own ("-extension", "GLX" leaves GLX out).
  XvfbServer(int width, int height, const std::filesystem::path& outputFolder,
             const std::vector<std::string>& arguments = {});
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  bool running() const { return display_ != nullptr; }
  // ":N"
  const std::string& name() const { return name_; }
  // The mean colour of a rectangle of the screen, read back from the server.
  std::optional<Rgb> meanColor(int x, int y, int width, int height) const;
  // The screen's pixels, top row first, RGB.
  std::vector<std::uint8_t> screenshot(int x, int y, int width, int height) const;
  // Sends the window of that title what a desktop's close button sends it (the window manager's
  // WM_DELETE_WINDOW message; the server runs none). False when no window has the title.
  bool closeWindow(const std::string& title) const;

 private:
  std::filesystem::path logFolder_;
  std::optional<Program> server_;
  std::string name_;
  void* display_ = nullptr;  // Display*
};
