#include "engine/base/Ref.h"

#include <cassert>

#include "engine/base/AutoreleasePool.h"

namespace engine {

Ref::~Ref() = default;

void Ref::retain() {
  [[maybe_unused]] unsigned before = referenceCount_.fetch_add(1, std::memory_order_relaxed);
  assert(before > 0 && "retain of an object that was already freed");
}

void Ref::release() {
  unsigned before = referenceCount_.fetch_sub(1, std::memory_order_acq_rel);
  assert(before > 0 && "over-release: release of an object that was already freed");
  if (before != 1) return;
  // The classic over-release: releasing a create()d object that was never retained,
  // which leaves the pool holding a dangling pointer.
  assert(!PoolManager::isInCurrentPool(this) && "over-release: the last reference belongs to the autorelease pool");
  delete this;
}

Ref* Ref::autorelease() {
  assert(getReferenceCount() > 0 && "autorelease of an object that was already freed");
  PoolManager::getInstance()->getCurrentPool()->addObject(this);
  return this;
}

unsigned Ref::getReferenceCount() const { return referenceCount_.load(std::memory_order_relaxed); }

}  // namespace engine
