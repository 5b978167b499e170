// A reference-counted object that reports its own destruction, for lifetime tests.
#pragma once

#include <atomic>

#include "engine/base/Ref.h"

namespace enginetest {

class TrackedRef : public engine::Ref {
 public:
  // Counts live instances in `alive`, which must outlive the object.
  static TrackedRef* make(std::atomic<int>& alive) { return new TrackedRef(alive); }
  static TrackedRef* create(std::atomic<int>& alive) {
    auto* object = make(alive);
    object->autorelease();
    return object;
  }

 protected:
  explicit TrackedRef(std::atomic<int>& alive) : alive_(alive) { ++alive_; }
  ~TrackedRef() override { --alive_; }

 private:
  std::atomic<int>& alive_;
};

}  // namespace enginetest
