#include "engine/events/Touch.h"

namespace engine {

void Touch::begin(int id, const Vec2& locationInView, const Vec2& location) {
  id_ = id;
  location_ = previousLocation_ = startLocation_ = location;
  locationInView_ = previousLocationInView_ = startLocationInView_ = locationInView;
}

void Touch::moveTo(const Vec2& locationInView, const Vec2& location) {
  previousLocation_ = location_;
  previousLocationInView_ = locationInView_;
  location_ = location;
  locationInView_ = locationInView;
}

}  // namespace engine
