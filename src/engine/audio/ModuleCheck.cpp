#include "engine/audio/ModuleCheck.h"

#include <SDL.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "engine/audio/SoundWork.h"
#include "engine/platform/GLViewImpl.h"

extern char** environ;

namespace engine {
namespace {

using Clock = std::chrono::steady_clock;

// The program's exit code when an allocation of the decoder failed where it cannot go on.
constexpr int kOutOfMemoryExit = 2;
// How long the program may take on the clock (kModuleCheckClockSeconds unless a test set another):
// read by the workers, set on the main thread.
std::atomic<int> mostWaitSeconds{kModuleCheckClockSeconds};
// How often the wait looks for a quit.
constexpr int kQuitLookMs = 50;

// The programs at work, each in a place of its own (0: a free place) from its start until it has
// ended, reaped only once out of here, so that no id here is another process's.
constexpr int kRunningPlaces = 16;
std::atomic<pid_t> gRunning[kRunningPlaces];
static_assert(std::atomic<pid_t>::is_always_lock_free);

// The place taken, or -1 when every place is: the program goes unlisted, bounded by its time.
int noteRunning(pid_t pid) {
  for (int place = 0; place < kRunningPlaces; ++place) {
    pid_t free = 0;
    if (gRunning[place].compare_exchange_strong(free, pid)) return place;
  }
  return -1;
}

std::string& configuredProgram() {
  static std::string path;
  return path;
}

// The program beside the running one.
std::string programBesideThisOne() {
  char self[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return kModuleCheckProgram;
  const std::string_view path(self, static_cast<std::size_t>(length));
  const std::size_t slash = path.rfind('/');
  return std::string(path.substr(0, slash == std::string_view::npos ? 0 : slash + 1)) + kModuleCheckProgram;
}

std::string memoryProblem() {
  return "reading it takes the module decoder more than the " + std::to_string(kModuleMaxBytes) +
         " bytes of memory a module may take";
}

// Closes what it holds.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  void reset(int fd) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

// The program's input: the file's own descriptor when it is a file on disk (the program maps it),
// else a file in memory holding its bytes. -1 when there is none.
int inputOf(SDL_RWops* file, std::uint64_t size, Descriptor& made) {
#ifdef HAVE_STDIO_H  // SDL's files on disk are stdio's
  if (file->type == SDL_RWOPS_STDFILE && file->hidden.stdio.fp != nullptr) return fileno(file->hidden.stdio.fp);
#endif
  made.reset(memfd_create("qk-module", MFD_CLOEXEC));
  if (made.get() < 0 || SDL_RWseek(file, 0, RW_SEEK_SET) != 0) return -1;
  std::vector<char> piece(64 * 1024);
  for (std::uint64_t left = size; left > 0;) {
    const std::size_t got = SDL_RWread(file, piece.data(), 1, left < piece.size() ? left : piece.size());
    if (got == 0) return -1;
    for (std::size_t written = 0; written < got;) {
      const ssize_t wrote = write(made.get(), piece.data() + written, got - written);
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote <= 0) return -1;
      written += static_cast<std::size_t>(wrote);
    }
    left -= got;
  }
  return made.get();
}

// Starts the program on `input`, its answer to `answer`; its process id, or -1 with the reason
// (`again` when it is a lack of resources, not a program that cannot run).
pid_t start(const std::string& program, int input, int answer, std::string& reason, bool& again) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, answer, STDOUT_FILENO);
  // What the decoder says of a file is not the log's business, and the player's other files are
  // not the program's.
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  // Signals as a new program has them (the player ignores SIGPIPE and may hold the quit signals
  // back), in a process group of its own: a Ctrl+C in the terminal is the player's to serve.
  sigset_t none;
  sigset_t every;
  sigemptyset(&none);
  sigfillset(&every);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &every);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  const std::string most = std::to_string(kModuleMaxBytes);
  char* arguments[] = {const_cast<char*>(program.c_str()), const_cast<char*>(most.c_str()), nullptr};
  pid_t pid = -1;
  const int failed = posix_spawn(&pid, program.c_str(), &actions, &attributes, arguments, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (failed != 0) {
    again = failed == EAGAIN || failed == ENOMEM;
    reason = "the module check cannot run: " + program + ": " + std::strerror(failed) +
             ": lay the player out whole again (cmake --install BUILD --prefix FOLDER puts " + kModuleCheckProgram +
             " beside qkplayer)";
    return -1;
  }
  // No core file when its processor time is up (SIGXCPU at the soft limit, SIGKILL at the hard).
  const rlimit core{0, 0};
  const rlimit cpu{static_cast<rlim_t>(kModuleCheckSeconds), static_cast<rlim_t>(kModuleCheckSeconds + 1)};
  prlimit(pid, RLIMIT_CORE, &core, nullptr);
  prlimit(pid, RLIMIT_CPU, &cpu, nullptr);
  return pid;
}

enum class Cut { kNone, kQuit, kClock };

// The program's answer, read until it ends its output; `cut` when the wait was cut short.
std::string readAnswer(int answer, Cut& cut) {
  std::string text;
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(mostWaitSeconds.load());
  for (;;) {
    pollfd ready{answer, POLLIN, 0};
    const int events = poll(&ready, 1, kQuitLookMs);
    if (events > 0) {
      char bytes[128];
      const ssize_t got = read(answer, bytes, sizeof bytes);
      if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) return text;
      if (got > 0 && text.size() < 256) text.append(bytes, static_cast<std::size_t>(got));
    }
    if (GLViewImpl::quitRequested() || soundWorkStopped()) {
      cut = Cut::kQuit;
      return text;
    }
    if (Clock::now() > deadline) {
      cut = Cut::kClock;
      return text;
    }
  }
}

// The answer of one run of the program; `again` when the run says nothing of the file (the clock,
// a quit or a lack of resources cut it short).
std::optional<std::string> askOnce(SDL_RWops* file, std::uint64_t size, bool& again) {
  if (size > kModuleMaxBytes) {
    return "it holds " + std::to_string(size) + " bytes, more than the " + std::to_string(kModuleMaxBytes) +
           " a module may (and it is no WAV, AIFF, Ogg, FLAC or MP3 file)";
  }
  Descriptor made;
  const int input = inputOf(file, size, made);
  if (input < 0) {
    again = true;  // no memory file, or a read that failed: nothing the file itself answered
    return "it cannot be read";
  }
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) {
    again = true;
    return std::string("the module check cannot run: ") + std::strerror(errno);
  }
  Descriptor answer(ends[0]);
  Descriptor answerEnd(ends[1]);
  const std::string program = configuredProgram().empty() ? programBesideThisOne() : configuredProgram();
  std::string reason;
  const pid_t pid = start(program, input, answerEnd.get(), reason, again);
  if (pid < 0) return reason;
  answerEnd.reset(-1);  // the program's end of the pipe is the program's alone: its exit ends the answer

  const int place = noteRunning(pid);
  Cut cut = Cut::kNone;
  const std::string text = readAnswer(answer.get(), cut);
  if (cut != Cut::kNone) kill(pid, SIGKILL);
  // Ended, not yet reaped: its id is still its own until the place is free.
  siginfo_t ended{};
  while (waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
  }
  if (place >= 0) gRunning[place].store(0);
  int status = 0;
  rusage used{};
  while (wait4(pid, &status, 0, &used) < 0 && errno == EINTR) {
  }
  again = cut != Cut::kNone;
  if (cut == Cut::kQuit) return std::string("the player is quitting");
  if (cut == Cut::kClock) {
    return "the module decoder took more than " + std::to_string(mostWaitSeconds.load()) + " s on the clock to read it";
  }
  if (WIFSIGNALED(status)) {
    const int signal = WTERMSIG(status);
    // The processor time is up: SIGXCPU at the soft limit, SIGKILL at the hard one (and not the
    // kernel's for lack of memory).
    const double seconds = static_cast<double>(used.ru_utime.tv_sec + used.ru_stime.tv_sec) +
                           static_cast<double>(used.ru_utime.tv_usec + used.ru_stime.tv_usec) * 1e-6;
    if (signal == SIGXCPU || (signal == SIGKILL && seconds >= kModuleCheckSeconds)) {
      return "reading it takes the module decoder more than the " + std::to_string(kModuleCheckSeconds) +
             " s of processor time a module may take";
    }
    return "the module decoder fails on it (" + std::string(strsignal(signal)) + ")";
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == kOutOfMemoryExit) return memoryProblem();
  int module = 0;
  std::uint64_t taken = 0;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
      std::sscanf(text.c_str(), "%d %" SCNu64, &module, &taken) != 2) {
    return "the module check failed (" +
           (WIFEXITED(status) ? "exit code " + std::to_string(static_cast<std::uint64_t>(WEXITSTATUS(status)))
                              : std::string("no answer")) +
           ")";
  }
  // An allocation refused for lack of room (which the decoder may pass over, reading the file
  // otherwise than the player's own reader would) shows as more than the bound taken.
  if (taken > kModuleMaxBytes) return memoryProblem();
  if (module == 0) return std::nullopt;
  return std::string();
}

}  // namespace

std::optional<std::string> askModuleDecoder(SDL_RWops* file, std::uint64_t size, bool* again) {
  bool cutShort = false;
  std::optional<std::string> answer = askOnce(file, size, cutShort);
  if (again != nullptr) *again = cutShort;
  return answer;
}

void setModuleCheckProgram(const std::string& path) { configuredProgram() = path; }

void setModuleCheckClock(std::chrono::seconds most) { mostWaitSeconds.store(static_cast<int>(most.count())); }

void killModuleChecksForTheExit() {
  for (std::atomic<pid_t>& running : gRunning) {
    if (const pid_t pid = running.load(); pid > 0) kill(pid, SIGKILL);
  }
}

}  // namespace engine
