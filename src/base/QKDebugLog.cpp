#include "base/QKDebugLog.h"

#include <limits.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

// The installed sink, if any. The mutex only guards the pair; the default path
// (standard error) takes it just long enough to see that no sink is set.
std::mutex gSinkMutex;
DebugLogSink gSink = nullptr;
void* gSinkContext = nullptr;

// How long a write waits for a reader that does not keep up (a pipe whose reader keeps it open
// but has stopped reading, a terminal held with Ctrl-S) before the log counts as stalled. A
// blocking write would wait for good, and with it the loading thread or the frame loop and so
// the quit. While stalled, what finds no room is dropped at once; once there is room again the
// log goes on. A reader that has gone makes the write fail at once (SIGPIPE is ignored).
constexpr int kStallMilliseconds = 100;
std::atomic<bool> gStalled{false};
// Between one thread's look for room and its write, no other thread of ours takes the room.
std::mutex gWriteMutex;

bool standardErrorHasRoom() {
  pollfd target{STDERR_FILENO, POLLOUT, 0};
  int ready = poll(&target, 1, gStalled.load(std::memory_order_relaxed) ? 0 : kStallMilliseconds);
  if (ready < 0 && errno == EINTR) ready = poll(&target, 1, 0);
  gStalled.store(ready == 0, std::memory_order_relaxed);
  // An error or a hang-up is room too: the write then fails at once.
  return ready > 0;
}

// Writes of at most PIPE_BUF bytes, whole lines: a pipe with room for one takes it whole, at
// once, and never between the lines of another writer.
void writeToStandardError(const char* text, std::size_t length) {
  std::lock_guard lock(gWriteMutex);
  while (length > 0) {
    if (!standardErrorHasRoom()) return;
    ssize_t written = ::write(STDERR_FILENO, text, length);
    if (written <= 0) return;
    text += written;
    length -= static_cast<std::size_t>(written);
  }
}

// The lines a QKDebugLogBatch holds back on this thread: at most one write's worth.
constexpr std::size_t kBatchBytes = PIPE_BUF;
static_assert(kBatchBytes >= kDebugLogMaxChars + 1);
struct Batch {
  int depth = 0;
  std::size_t length = 0;
  char text[kBatchBytes];

  void flush() {
    writeToStandardError(text, length);
    length = 0;
  }
};
thread_local Batch gBatch;

}  // namespace

void setDebugLogSink(DebugLogSink sink, void* context) {
  std::lock_guard lock(gSinkMutex);
  gSink = sink;
  gSinkContext = context;
}

void debugLog(const char* format, ...) {
  // 254 characters, a line break and the terminator.
  char line[kDebugLogMaxChars + 2];
  va_list args;
  va_start(args, format);
  int formatted = std::vsnprintf(line, kDebugLogMaxChars + 1, format, args);
  va_end(args);
  if (formatted < 0) line[0] = '\0';
  std::size_t length = std::strlen(line);

  {
    std::lock_guard lock(gSinkMutex);
    if (gSink) {
      gSink(line, gSinkContext);
      return;
    }
  }
  line[length] = '\n';
  Batch& batch = gBatch;
  if (batch.depth == 0) {
    writeToStandardError(line, length + 1);
    return;
  }
  if (batch.length + length + 1 > kBatchBytes) batch.flush();
  std::memcpy(batch.text + batch.length, line, length + 1);
  batch.length += length + 1;
}

QKDebugLogBatch::QKDebugLogBatch() { ++gBatch.depth; }

QKDebugLogBatch::~QKDebugLogBatch() {
  Batch& batch = gBatch;
  if (--batch.depth == 0 && batch.length > 0) batch.flush();
}

int formatString(char* buffer, std::size_t size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int result = std::vsnprintf(buffer, size, format, args);
  va_end(args);
  return result < 0 ? -1 : result;
}

void printStdout(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
}

bool stringEquals(const std::string& text, const char* other) {
  std::size_t otherLength = std::strlen(other);
  return text.size() == otherLength && std::memcmp(text.data(), other, otherLength) == 0;
}
