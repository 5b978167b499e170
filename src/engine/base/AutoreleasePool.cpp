#include "engine/base/AutoreleasePool.h"

#include <algorithm>
#include <cassert>

#include "engine/base/Ref.h"

namespace engine {

AutoreleasePool::~AutoreleasePool() {
  // Releasing may autorelease further objects; keep going until nothing is left.
  while (!objects_.empty()) clear();
}

void AutoreleasePool::addObject(Ref* object) { objects_.push_back(object); }

void AutoreleasePool::clear() {
  std::vector<Ref*> draining;
  draining.swap(objects_);
  for (Ref* object : draining) object->release();
  // Hand the storage back, so a steady frame loop does not allocate.
  if (objects_.empty()) {
    draining.clear();
    objects_.swap(draining);
  }
}

bool AutoreleasePool::contains(const Ref* object) const {
  return std::find(objects_.begin(), objects_.end(), object) != objects_.end();
}

namespace {
// Set when the thread's manager goes away at thread exit. Trivially destructible, so it
// can still be read by objects released later in the thread's (or the process's) end.
thread_local bool managerGone = false;
}  // namespace

PoolManager::~PoolManager() {
  // Drained here, while the manager still answers: destructors that run now may
  // autorelease further objects.
  while (pool_.size() > 0) pool_.clear();
  managerGone = true;
}

PoolManager* PoolManager::getInstance() {
  assert(!managerGone && "autorelease pool used after its thread's teardown");
  thread_local PoolManager manager;
  return &manager;
}

bool PoolManager::isInCurrentPool(const Ref* object) {
  return !managerGone && getInstance()->getCurrentPool()->contains(object);
}

}  // namespace engine
