// Intrusive reference counting for engine objects (nodes, containers, controllers).
#pragma once

#include <atomic>

namespace engine {

// Base of every reference-counted engine object. A new object holds one reference,
// owned by its creator. The convention of the `create()` functions: the object comes
// back autoreleased, and whoever keeps it retains it.
class Ref {
 public:
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;

  // Adds one reference.
  void retain();
  // Drops one reference; the object is deleted when none is left.
  void release();
  // Hands one reference to the calling thread's autorelease pool, which releases it
  // at its next clear. Returns this object.
  Ref* autorelease();
  unsigned getReferenceCount() const;

 protected:
  Ref() = default;
  virtual ~Ref();

 private:
  // Atomic because an object built on the loading thread may be released by that
  // thread's pool after the main thread took its own reference.
  std::atomic<unsigned> referenceCount_{1};
};

}  // namespace engine
