/*
 * Holds one reference per entry, taken on append and given back on removal or destruction, so an
 * object added twice is held twice.
 */
#include "engine/base/Array.h"

#include <cassert>

namespace engine {

__Array* __Array::create() {
  auto* array = new __Array();
  array->autorelease();
  return array;
}

__Array::~__Array() {
  for (Ref* object : objects_) object->release();
}

void __Array::addObject(Ref* object) {
  assert(object != nullptr && "an array holds no null objects");
  if (object == nullptr) return;
  objects_.push_back(object);
  object->retain();
}

Ref* __Array::getObjectAtIndex(std::size_t index) const { return index < objects_.size() ? objects_[index] : nullptr; }

void __Array::removeObjectAtIndex(std::size_t index) {
  assert(index < objects_.size() && "index past the end of the array");
  if (index >= objects_.size()) return;
  Ref* object = objects_[index];
  objects_.erase(objects_.begin() + static_cast<std::ptrdiff_t>(index));
  // Released last, when the list no longer holds it, because this may run the object's destructor.
  object->release();
}

}  // namespace engine
