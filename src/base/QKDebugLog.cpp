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
// but has stopped reading, a terminal held with Ctrl-S) before the output counts as stalled. A
// blocking write would wait for good, and with it the loading thread or the frame loop, and so
// the quit or the exit. While stalled, what finds no room is dropped at once; once there is room
// again the output goes on. A reader that has gone makes the write fail at once (the program
// ignores SIGPIPE).
constexpr int kStallMilliseconds = 100;

struct Output {
  int descriptor;
  std::atomic<bool> stalled{false};
};
Output gStandardOutput{STDOUT_FILENO};
Output gStandardError{STDERR_FILENO};
// Between one thread's look for room and its write, no other thread of ours takes the room.
std::mutex gWriteMutex;

bool hasRoom(Output& output) {
  pollfd target{output.descriptor, POLLOUT, 0};
  int ready = poll(&target, 1, output.stalled.load(std::memory_order_relaxed) ? 0 : kStallMilliseconds);
  if (ready < 0 && errno == EINTR) ready = poll(&target, 1, 0);
  output.stalled.store(ready == 0, std::memory_order_relaxed);
  // An error or a hang-up is room too: the write then fails at once.
  return ready > 0;
}

// The log writes at most PIPE_BUF bytes of whole lines at a time: a pipe with room for them
// takes them whole, at once, and never between the lines of another writer.
void writeWhereThereIsRoom(Output& output, const char* text, std::size_t length) {
  std::lock_guard lock(gWriteMutex);
  while (length > 0) {
    if (!hasRoom(output)) return;
    ssize_t written = ::write(output.descriptor, text, length);
    if (written <= 0) return;
    text += written;
    length -= static_cast<std::size_t>(written);
  }
}

void writeToStandardError(const char* text, std::size_t length) { writeWhereThereIsRoom(gStandardError, text, length); }

// printf to the output, on the stack when the text is short.
void printWhereThereIsRoom(Output& output, const char* format, va_list args) {
  char text[256];
  va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(text, sizeof text, format, args);
  if (length >= 0 && static_cast<std::size_t>(length) < sizeof text) {
    writeWhereThereIsRoom(output, text, static_cast<std::size_t>(length));
  } else if (length > 0) {
    std::string longer(static_cast<std::size_t>(length) + 1, '\0');
    std::vsnprintf(longer.data(), longer.size(), format, again);
    writeWhereThereIsRoom(output, longer.data(), static_cast<std::size_t>(length));
  }
  va_end(again);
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

namespace {

// Writes a line of `length` characters, terminated at line[length], to the sink or standard
// error; for standard error line[length] is made the line break.
void writeLine(char* line, std::size_t length) {
  {
    std::lock_guard lock(gSinkMutex);
    if (gSink) {
      gSink(line, gSinkContext);
      return;
    }
  }
  line[length] = '\n';
  Batch& batch = gBatch;
  if (batch.depth == 0 || length > kDebugLogMaxChars) {
    // A line longer than the batch keeps room for follows the lines held back.
    if (batch.length > 0) batch.flush();
    writeToStandardError(line, length + 1);
    return;
  }
  if (batch.length + length + 1 > kBatchBytes) batch.flush();
  std::memcpy(batch.text + batch.length, line, length + 1);
  batch.length += length + 1;
}

}  // namespace

void debugLog(const char* format, ...) {
  // 254 characters, a line break and the terminator.
  char line[kDebugLogMaxChars + 2];
  va_list args;
  va_start(args, format);
  int formatted = std::vsnprintf(line, kDebugLogMaxChars + 1, format, args);
  va_end(args);
  if (formatted < 0) line[0] = '\0';
  writeLine(line, std::strlen(line));
}

void debugLogWhole(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int formatted = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  // The text and a byte for the terminator, which becomes the line break.
  std::string line(formatted > 0 ? static_cast<std::size_t>(formatted) + 1 : 1, '\0');
  if (formatted > 0) std::vsnprintf(line.data(), line.size(), format, again);
  va_end(again);
  writeLine(line.data(), line.size() - 1);
}

QKDebugLogBatch::QKDebugLogBatch() { ++gBatch.depth; }

QKDebugLogBatch::~QKDebugLogBatch() {
  Batch& batch = gBatch;
  if (--batch.depth == 0 && batch.length > 0) batch.flush();
}

std::string printableText(std::string_view text, std::size_t maxBytes) {
  std::size_t length = text.size();
  const bool cut = length > maxBytes;
  if (cut) {
    length = maxBytes;
    // Back to the start of the character the cut falls in.
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
  }
  std::string printable(text.substr(0, length));
  for (char& c : printable) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) c = '?';
  }
  if (cut) printable += "...";
  return printable;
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
  printWhereThereIsRoom(gStandardOutput, format, args);
  va_end(args);
}

void printStderr(const char* format, ...) {
  va_list args;
  va_start(args, format);
  printWhereThereIsRoom(gStandardError, format, args);
  va_end(args);
}

bool stringEquals(const std::string& text, const char* other) {
  std::size_t otherLength = std::strlen(other);
  return text.size() == otherLength && std::memcmp(text.data(), other, otherLength) == 0;
}
