// Which natives that scripts hold weak handles to are still alive. A weak handle keeps the
// native's address and the generation the native had when the handle was made; every call
// checks both against this table, so a handle to a destroyed native (or to a new native that
// happens to reuse its address) is told apart from a live one without touching freed memory.
#pragma once

#include <cstdint>

// The process-wide table, used on the main thread only.
class QKScriptLiveTable {
 public:
  // Enters a native (by the address its handles will hold) with a new generation and returns it.
  // Entering an address that is already live gives it a new generation: older handles die.
  static std::uint64_t enter(const void* native);
  // Removes a native; its handles answer as dead from now on.
  static void leave(const void* native);
  // The native's current generation, or 0 when it is not live (0 is never a live generation).
  static std::uint64_t generationOf(const void* native);
  // True when the native is live with exactly that generation.
  static bool isLive(const void* native, std::uint64_t generation) {
    return generation != 0 && generationOf(native) == generation;
  }
};

// A native's membership of the live table for the member's lifetime: a class whose objects
// scripts hold weak handles to keeps one, made with the address its handles are made with
// (the same pointer type the class's natives read back).
class QKScriptLiveToken {
 public:
  explicit QKScriptLiveToken(const void* native) : native_(native) { QKScriptLiveTable::enter(native_); }
  ~QKScriptLiveToken() { QKScriptLiveTable::leave(native_); }
  QKScriptLiveToken(const QKScriptLiveToken&) = delete;
  QKScriptLiveToken& operator=(const QKScriptLiveToken&) = delete;

 private:
  const void* native_;
};
