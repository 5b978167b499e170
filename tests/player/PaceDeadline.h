// The deadline of a wait on the game's own pace: a screen coming, a body falling, the hero
// walking, a line in the log. The player of the check build draws a few frames a second on a
// busy machine, so these deadlines are long; a wait whose condition holds still ends at once, and
// only a failing one waits its deadline out.
//
// With QK_E2E_WAIT_LOG naming a file, every wait appends one line to it when it ends:
// "FILE:LINE ELAPSED-MS DEADLINE-MS", so the time each wait takes can be held against its
// deadline on a slow machine.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

class PaceDeadline {
 public:
  using Clock = std::chrono::steady_clock;

  explicit PaceDeadline(std::chrono::milliseconds limit, const char* file = __builtin_FILE(),
                        int line = __builtin_LINE())
      : start_(Clock::now()), end_(start_ + limit), limit_(limit), file_(file), line_(line) {}
  ~PaceDeadline() { record(); }
  PaceDeadline(const PaceDeadline&) = delete;
  PaceDeadline& operator=(const PaceDeadline&) = delete;

  // Whether the deadline is still ahead.
  bool pending() const { return Clock::now() < end_; }
  Clock::time_point end() const { return end_; }

 private:
  void record() const {
    const char* log = std::getenv("QK_E2E_WAIT_LOG");
    if (log == nullptr || *log == '\0') return;
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_);
    const char* name = file_;
    for (const char* c = file_; *c != '\0'; ++c) {
      if (*c == '/') name = c + 1;
    }
    char text[512];
    const int length = std::snprintf(text, sizeof text, "%s:%d %lld %lld\n", name, line_,
                                     static_cast<long long>(elapsed.count()), static_cast<long long>(limit_.count()));
    if (length <= 0 || length >= static_cast<int>(sizeof text)) return;
    // One write of a short line to a file opened for appending: shards side by side may share the log.
    const int fd = ::open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    [[maybe_unused]] const ssize_t written = ::write(fd, text, static_cast<std::size_t>(length));
    ::close(fd);
  }

  Clock::time_point start_;
  Clock::time_point end_;
  std::chrono::milliseconds limit_;
  const char* file_;
  int line_;
};
