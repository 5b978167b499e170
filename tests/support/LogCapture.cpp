/*
 * Gathers the lines passed to the debug log sink in a vector, with one mutex guarding both the
 * writes and the queries.
 */
#include "support/LogCapture.h"

#include "base/QKDebugLog.h"

LogCapture::LogCapture() { setDebugLogSink(&LogCapture::receive, this); }

// Passes null rather than an earlier sink, so captures should not be nested.
LogCapture::~LogCapture() { setDebugLogSink(nullptr, nullptr); }

void LogCapture::receive(const char* line, void* context) {
  auto* self = static_cast<LogCapture*>(context);
  std::lock_guard lock(self->mutex_);
  self->lines_.emplace_back(line);
}

std::vector<std::string> LogCapture::lines() const {
  std::lock_guard lock(mutex_);
  // The copy is made before the lock is released.
  return lines_;
}

bool LogCapture::contains(const std::string& line) const {
  std::lock_guard lock(mutex_);
  for (const auto& l : lines_)
    if (l == line) return true;
  return false;
}

bool LogCapture::containsFragment(const std::string& fragment) const {
  std::lock_guard lock(mutex_);
  // An empty fragment matches once any line is held.
  for (const auto& l : lines_)
    if (l.find(fragment) != std::string::npos) return true;
  return false;
}

void LogCapture::clear() {
  std::lock_guard lock(mutex_);
  lines_.clear();
}
