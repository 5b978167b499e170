#include "player/ProgramRun.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>
#include <thread>

namespace {

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::chrono::duration<double> secondsOf(const timeval& time) {
  return std::chrono::duration<double>(static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6);
}

int exitCodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace

Program::Program(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                 const std::vector<std::string>& environment, const std::filesystem::path& outputFolder,
                 const StandardStreams& streams) {
  static int serial = 0;
  const std::string stem = executable.filename().string() + "-" + std::to_string(++serial);
  out_ = outputFolder.empty() ? std::filesystem::path("/dev/null") : outputFolder / (stem + ".out");
  err_ = outputFolder.empty() ? std::filesystem::path("/dev/null") : outputFolder / (stem + ".err");
  // Both ends close on exec: the program gets the writing end only as the descriptors below.
  int pipeEnds[2] = {-1, -1};
  for (const Stream stream : {streams.output, streams.error}) {
    if ((stream == Stream::kPipeWithoutReader || stream == Stream::kPipeNobodyReads) && pipeEnds[0] < 0 &&
        pipe2(pipeEnds, O_CLOEXEC) != 0) {
      return;
    }
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const auto arrange = [&](int descriptor, Stream stream, const char* file, int flags) {
    if (stream == Stream::kClosed) {
      posix_spawn_file_actions_addclose(&actions, descriptor);
    } else if (stream == Stream::kDefault) {
      posix_spawn_file_actions_addopen(&actions, descriptor, file, flags, 0644);
    } else {
      posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], descriptor);
    }
  };
  arrange(STDIN_FILENO, streams.input, "/dev/null", O_RDONLY);
  arrange(STDOUT_FILENO, streams.output, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC);
  arrange(STDERR_FILENO, streams.error, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC);
  std::vector<std::string> argv{executable.string()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<char*> args;
  for (std::string& arg : argv) args.push_back(arg.data());
  args.push_back(nullptr);
  std::vector<std::string> envCopy = environment;
  std::vector<char*> env;
  for (std::string& variable : envCopy) env.push_back(variable.data());
  env.push_back(nullptr);
  if (posix_spawn(&pid_, executable.c_str(), &actions, nullptr, args.data(), env.data()) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  if (pipeEnds[0] >= 0) {
    close(pipeEnds[1]);
    const bool keepReader = streams.output == Stream::kPipeNobodyReads || streams.error == Stream::kPipeNobodyReads;
    if (keepReader) {
      idleReader_ = pipeEnds[0];
    } else {
      close(pipeEnds[0]);
    }
  }
}

Program::~Program() {
  if (pid_ > 0 && !exitCode_) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  if (idleReader_ >= 0) close(idleReader_);
}

std::optional<int> Program::wait(std::chrono::milliseconds timeout) {
  if (exitCode_ || pid_ <= 0) return exitCode_;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int status = 0;
    rusage usage{};
    if (wait4(pid_, &status, WNOHANG, &usage) == pid_) {
      exitCode_ = exitCodeOf(status);
      endedProcessorTime_ = secondsOf(usage.ru_utime) + secondsOf(usage.ru_stime);
      return exitCode_;
    }
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

long Program::peakMemoryKib() const {
  if (exitCode_ || pid_ <= 0) return 0;
  std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return 0;
}

std::chrono::duration<double> Program::processorTime() const {
  if (exitCode_) return endedProcessorTime_;
  if (pid_ <= 0) return {};
  // The fields after the command's name, which is in brackets and may hold spaces: utime and
  // stime are the 12th and 13th, in clock ticks.
  std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
  std::string line;
  std::getline(stat, line);
  const std::size_t nameEnd = line.rfind(')');
  if (nameEnd == std::string::npos) return {};
  std::istringstream fields(line.substr(nameEnd + 1));
  std::string field;
  double ticks = 0;
  for (int n = 1; n <= 13 && fields >> field; ++n) {
    if (n >= 12) ticks += std::strtod(field.c_str(), nullptr);
  }
  return std::chrono::duration<double>(ticks / static_cast<double>(sysconf(_SC_CLK_TCK)));
}

std::chrono::nanoseconds Program::waitedForProcessor() const {
  if (exitCode_ || pid_ <= 0) return {};
  // "time on the processor, time waiting on a run queue, time slices", in nanoseconds.
  std::ifstream stat("/proc/" + std::to_string(pid_) + "/task/" + std::to_string(pid_) + "/schedstat");
  unsigned long long running = 0;
  unsigned long long waiting = 0;
  if (!(stat >> running >> waiting)) return {};
  return std::chrono::nanoseconds(static_cast<long long>(waiting));
}

void Program::signal(int number) {
  if (pid_ > 0 && !exitCode_) ::kill(pid_, number);
}

void Program::kill() {
  if (pid_ > 0 && !exitCode_) ::kill(pid_, SIGKILL);
}

bool Program::stop() {
  if (pid_ <= 0 || exitCode_) return false;
  ::kill(pid_, SIGSTOP);
  // The child's stop is reported once the last of its threads has stopped.
  for (;;) {
    int status = 0;
    rusage usage{};
    const pid_t reported = wait4(pid_, &status, WUNTRACED, &usage);
    if (reported < 0 && errno == EINTR) continue;
    if (reported != pid_) return false;
    if (WIFSTOPPED(status)) return true;
    if (WIFEXITED(status) || WIFSIGNALED(status)) {
      exitCode_ = exitCodeOf(status);
      endedProcessorTime_ = secondsOf(usage.ru_utime) + secondsOf(usage.ru_stime);
      return false;
    }
  }
}

Program::Hold Program::holdMainThread(std::chrono::milliseconds time, const std::function<void()>& meanwhile) {
  if (pid_ <= 0 || exitCode_) return Hold::kFailed;
  // Traced, the thread stops at the interrupt; the others are not traced and run on. The main
  // thread's id is the process's.
  if (ptrace(PTRACE_SEIZE, pid_, nullptr, nullptr) != 0) {
    return errno == EPERM || errno == ENOSYS ? Hold::kNotAllowed : Hold::kFailed;
  }
  const auto until = std::chrono::steady_clock::now() + time;
  int status = 0;
  const bool held = ptrace(PTRACE_INTERRUPT, pid_, nullptr, nullptr) == 0 && waitpid(pid_, &status, __WALL) == pid_ &&
                    WIFSTOPPED(status);
  if (held) {
    meanwhile();
    std::this_thread::sleep_until(until);
  } else if (WIFEXITED(status) || WIFSIGNALED(status)) {
    exitCode_ = exitCodeOf(status);
  }
  // Fails once the program has ended meanwhile (its end is then there for wait).
  ptrace(PTRACE_DETACH, pid_, nullptr, nullptr);
  return held ? Hold::kHeld : Hold::kFailed;
}

namespace {

// The text at `address` in the process's memory, up to its NUL or `most` bytes.
std::string textIn(pid_t pid, std::uint64_t address, std::size_t most = 4096) {
  std::string text(most, '\0');
  const iovec local{text.data(), most};
  const iovec remote{reinterpret_cast<void*>(address), most};
  const ssize_t read = process_vm_readv(pid, &local, 1, &remote, 1, 0);
  text.resize(read > 0 ? static_cast<std::size_t>(read) : 0);
  text.resize(std::min(text.size(), text.find('\0')));
  return text;
}

}  // namespace

Program::Hold Program::traceUntilFileMade(const std::string& part, int further, std::chrono::milliseconds timeout,
                                          const std::function<void()>& meanwhile) {
  if (pid_ <= 0 || exitCode_) return Hold::kFailed;
  if (ptrace(PTRACE_SEIZE, pid_, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL) != 0) {
    return errno == EPERM || errno == ENOSYS ? Hold::kNotAllowed : Hold::kFailed;
  }
  int status = 0;
  if (ptrace(PTRACE_INTERRUPT, pid_, nullptr, nullptr) != 0 || waitpid(pid_, &status, __WALL) != pid_ ||
      !WIFSTOPPED(status)) {
    ptrace(PTRACE_DETACH, pid_, nullptr, nullptr);
    return Hold::kFailed;
  }
  meanwhile();
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  bool opening = false;  // in an open of a path that holds the part
  bool made = false;
  int signal = 0;  // a signal to pass on to the thread
  for (;;) {
    if (ptrace(PTRACE_SYSCALL, pid_, nullptr, reinterpret_cast<void*>(static_cast<long>(signal))) != 0) break;
    signal = 0;
    pid_t stopped = 0;
    while ((stopped = waitpid(pid_, &status, __WALL | WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    if (stopped == 0) {
      // The time is up with the thread running: stopped first, for the detach.
      if (ptrace(PTRACE_INTERRUPT, pid_, nullptr, nullptr) == 0) waitpid(pid_, &status, __WALL);
      break;
    }
    if (stopped != pid_) break;
    if (WIFEXITED(status) || WIFSIGNALED(status)) {
      exitCode_ = exitCodeOf(status);
      return Hold::kFailed;
    }
    if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
      // A signal for the thread, or a stop of the group: the signal goes on, the stop is let by.
      if ((status >> 16) == 0) signal = WSTOPSIG(status);
      continue;
    }
    __ptrace_syscall_info info{};
    if (ptrace(PTRACE_GET_SYSCALL_INFO, pid_, sizeof info, &info) <= 0) break;
    if (info.op == PTRACE_SYSCALL_INFO_ENTRY) {
      if (made && --further == 0) return Hold::kHeld;
      const auto number = static_cast<long>(info.entry.nr);
      if (number == SYS_openat) opening = textIn(pid_, info.entry.args[1]).find(part) != std::string::npos;
#ifdef SYS_open
      if (number == SYS_open) opening = textIn(pid_, info.entry.args[0]).find(part) != std::string::npos;
#endif
    } else if (info.op == PTRACE_SYSCALL_INFO_EXIT && opening) {
      opening = false;
      made = info.exit.is_error == 0;
      if (made && further == 0) return Hold::kHeld;
    }
  }
  ptrace(PTRACE_DETACH, pid_, nullptr, nullptr);
  return Hold::kFailed;
}

std::string Program::standardOutput() const { return readFile(out_); }

std::string Program::standardError() const { return readFile(err_); }

int runToEnd(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
             const std::vector<std::string>& environment, std::chrono::milliseconds timeout) {
  // Not in a shared folder: files of the same name that another run, or another user, left
  // there could not be opened, and the program would not start.
  Program program(executable, arguments, environment, {});
  if (!program.started()) return -1;
  std::optional<int> code = program.wait(timeout);
  return code ? *code : -1;
}

std::vector<std::string> baseEnvironment(const std::filesystem::path& home) {
  std::vector<std::string> environment;
  for (const char* name : {"PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char* value = std::getenv(name)) environment.push_back(std::string(name) + "=" + value);
  }
  environment.push_back("HOME=" + home.string());
  environment.push_back("XDG_DATA_HOME=" + (home / "data").string());
  // llvmpipe without worker threads: with them, LeakSanitizer's check at the player's exit
  // crashed in its tracer after scenes with shadows ("Tracer caught signal 11"), as it did in
  // the rendering tests.
  environment.push_back("LP_NUM_THREADS=0");
  return environment;
}

std::vector<std::string> screenEnvironment(const std::filesystem::path& home, const std::string& display) {
  std::vector<std::string> environment = baseEnvironment(home);
  environment.push_back("SDL_AUDIODRIVER=dummy");
  environment.push_back("SDL_VIDEODRIVER=x11");
  environment.push_back("DISPLAY=" + display);
  return environment;
}

XvfbServer::XvfbServer(int width, int height, const std::filesystem::path& outputFolder,
                       const std::vector<std::string>& arguments) {
  // A folder of its own: servers of other processes (shards of the same suites) log beside it.
  std::string pattern = (outputFolder / "Xvfb-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return;
  logFolder_ = pattern;
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return;
  // Xvfb writes the number of the display it took to the descriptor; -displayfd lets it pick
  // a free one.
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  std::vector<std::string> serverArguments{
      "-displayfd", std::to_string(pipeEnds[1]), "-screen", "0", screen, "-nolisten", "tcp", "-noreset"};
  serverArguments.insert(serverArguments.end(), arguments.begin(), arguments.end());
  server_.emplace("/usr/bin/Xvfb", serverArguments, baseEnvironment(logFolder_), logFolder_);
  close(pipeEnds[1]);
  std::string number;
  char c = 0;
  while (read(pipeEnds[0], &c, 1) == 1 && c != '\n') number += c;
  close(pipeEnds[0]);
  if (number.empty()) return;
  name_ = ":" + number;
  display_ = XOpenDisplay(name_.c_str());
}

XvfbServer::~XvfbServer() {
  const bool ran = display_ != nullptr;
  if (ran) XCloseDisplay(static_cast<Display*>(display_));
  if (server_) {
    server_->terminate();
    server_->wait(std::chrono::seconds(5));
  }
  // Kept when the server did not start: its output says why.
  std::error_code ignored;
  if (ran) std::filesystem::remove_all(logFolder_, ignored);
}

namespace {

// The window of the title under `parent` (itself included), or 0.
Window windowTitled(Display* display, Window parent, const std::string& title) {
  char* name = nullptr;
  if (XFetchName(display, parent, &name) != 0 && name != nullptr) {
    const bool same = title == name;
    XFree(name);
    if (same) return parent;
  }
  Window root = 0;
  Window up = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (XQueryTree(display, parent, &root, &up, &children, &count) == 0) return 0;
  Window found = 0;
  for (unsigned i = 0; i < count && found == 0; ++i) found = windowTitled(display, children[i], title);
  if (children != nullptr) XFree(children);
  return found;
}

}  // namespace

bool XvfbServer::closeWindow(const std::string& title) const {
  auto* display = static_cast<Display*>(display_);
  if (display == nullptr) return false;
  const Window window = windowTitled(display, DefaultRootWindow(display), title);
  if (window == 0) return false;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // No event mask: the window's own client receives it, as from a window manager.
  const Status sent = XSendEvent(display, window, False, NoEventMask, &event);
  XSync(display, False);
  return sent != 0;
}

std::vector<std::uint8_t> XvfbServer::screenshot(int x, int y, int width, int height) const {
  std::vector<std::uint8_t> pixels;
  auto* display = static_cast<Display*>(display_);
  if (display == nullptr) return pixels;
  XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (image == nullptr) return pixels;
  pixels.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
  for (int row = 0; row < height; ++row) {
    for (int column = 0; column < width; ++column) {
      const unsigned long pixel = XGetPixel(image, column, row);
      pixels.push_back(static_cast<std::uint8_t>((pixel & image->red_mask) >> 16));
      pixels.push_back(static_cast<std::uint8_t>((pixel & image->green_mask) >> 8));
      pixels.push_back(static_cast<std::uint8_t>(pixel & image->blue_mask));
    }
  }
  XDestroyImage(image);
  return pixels;
}

std::optional<Rgb> XvfbServer::meanColor(int x, int y, int width, int height) const {
  const std::vector<std::uint8_t> pixels = screenshot(x, y, width, height);
  if (pixels.empty()) return std::nullopt;
  long sum[3] = {0, 0, 0};
  for (std::size_t i = 0; i < pixels.size(); ++i) sum[i % 3] += pixels[i];
  const long count = static_cast<long>(pixels.size() / 3);
  return Rgb{static_cast<int>(sum[0] / count), static_cast<int>(sum[1] / count), static_cast<int>(sum[2] / count)};
}
