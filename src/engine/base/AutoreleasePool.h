// Deferred release of engine objects, one pool per thread.
#pragma once

#include <cstddef>
#include <vector>

namespace engine {

class Ref;

// Objects whose release is put off until the owner of the pool drains it. The director
// clears the main thread's pool once per frame; any other thread that creates engine
// objects (the loading thread) clears its own pool itself. Not shared between threads.
class AutoreleasePool {
 public:
  AutoreleasePool() = default;
  AutoreleasePool(const AutoreleasePool&) = delete;
  AutoreleasePool& operator=(const AutoreleasePool&) = delete;
  // Releases what is still pending (thread exit).
  ~AutoreleasePool();

  // Takes over one reference of `object`. An object added twice is released twice.
  void addObject(Ref* object);
  // Releases every object added since the last clear. Objects autoreleased by the
  // destructors that run during the clear wait for the next one.
  void clear();

  bool contains(const Ref* object) const;
  std::size_t size() const { return objects_.size(); }

 private:
  std::vector<Ref*> objects_;
};

// Access to the calling thread's pool, made on first use and drained at thread exit.
class PoolManager {
 public:
  // The calling thread's manager.
  static PoolManager* getInstance();
  AutoreleasePool* getCurrentPool() { return &pool_; }

  // True when `object` waits in the calling thread's pool. Always false once the
  // thread's pool is being torn down. For debug checks.
  static bool isInCurrentPool(const Ref* object);

 private:
  PoolManager() = default;
  ~PoolManager();
  AutoreleasePool pool_;
};

}  // namespace engine
