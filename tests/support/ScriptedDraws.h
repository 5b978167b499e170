// Feeds engine::rand15() a fixed list of draws while it lives, so random variance can be
// checked at exact draws. Header-only; one instance at a time.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <utility>
#include <vector>

#include "engine/base/Random.h"

class ScriptedDraws {
 public:
  explicit ScriptedDraws(std::vector<int> draws) {
    draws_ = std::move(draws);
    used_ = 0;
    engine::setRand15SourceForTesting(&next);
  }
  ~ScriptedDraws() { engine::setRand15SourceForTesting(nullptr); }
  ScriptedDraws(const ScriptedDraws&) = delete;
  ScriptedDraws& operator=(const ScriptedDraws&) = delete;

  // How many draws were taken so far.
  std::size_t used() const { return used_; }

 private:
  static int next() {
    if (used_ >= draws_.size()) throw std::logic_error("more draws taken than scripted");
    return draws_[used_++];
  }

  static inline std::vector<int> draws_;
  static inline std::size_t used_ = 0;
};
