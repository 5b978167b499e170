#include "base/QKDebugLog.h"

#include <unistd.h>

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

void writeToStandardError(const char* text, std::size_t length) {
  // One write per line (or per batch of whole lines) keeps lines from two threads from
  // interleaving.
  while (length > 0) {
    ssize_t written = ::write(STDERR_FILENO, text, length);
    if (written <= 0) return;
    text += written;
    length -= static_cast<std::size_t>(written);
  }
}

// The lines a QKDebugLogBatch holds back on this thread.
constexpr std::size_t kBatchBytes = 4096;
struct Batch {
  int depth = 0;
  std::size_t length = 0;
  char text[kBatchBytes + kDebugLogMaxChars + 2];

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
  std::memcpy(batch.text + batch.length, line, length + 1);
  batch.length += length + 1;
  if (batch.length >= kBatchBytes) batch.flush();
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
  std::vprintf(format, args);
  va_end(args);
}

bool stringEquals(const std::string& text, const char* other) {
  std::size_t otherLength = std::strlen(other);
  return text.size() == otherLength && std::memcmp(text.data(), other, otherLength) == 0;
}
