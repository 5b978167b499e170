// Captures debugLog lines for the lifetime of the object.
#pragma once

#include <mutex>
#include <string>
#include <vector>

class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> lines() const;
  // True when some captured line equals `line` exactly.
  bool contains(const std::string& line) const;
  // True when some captured line contains `fragment`.
  bool containsFragment(const std::string& fragment) const;
  void clear();

 private:
  static void receive(const char* line, void* context);
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};
