// The engine's ordered list of reference-counted objects.
#pragma once

#include <cstddef>
#include <vector>

#include "engine/base/Ref.h"

namespace engine {

// An ordered list that holds one reference of every object in it.
class __Array final : public Ref {
 public:
  using const_iterator = std::vector<Ref*>::const_iterator;

  // A new, empty, autoreleased array.
  static __Array* create();

  // Appends `object`, retained.
  void addObject(Ref* object);
  std::size_t count() const { return objects_.size(); }
  // The object at `index`, or null past the end. Borrowed: retain it to keep it.
  Ref* getObjectAtIndex(std::size_t index) const;
  // Releases and removes the object at `index`. An index past the end is a programming
  // error (asserted; ignored in release builds).
  void removeObjectAtIndex(std::size_t index);

  // Walks the objects in order; adding or removing while walking is not allowed.
  const_iterator begin() const { return objects_.begin(); }
  const_iterator end() const { return objects_.end(); }

 private:
  __Array() = default;
  ~__Array() override;

  std::vector<Ref*> objects_;
};

}  // namespace engine
