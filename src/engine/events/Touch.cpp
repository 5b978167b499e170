/*
 * Tracks a touch's points in both frames and maps the current one into a node's space.
 */
#include "engine/events/Touch.h"

#include <optional>

#include "engine/2d/Camera.h"

namespace engine {

Vec2 Touch::getLocationInNode(const Node& node) const {
  // The first camera that yields a point wins, so the list's order matters.
  for (const Camera* camera : Camera::camerasDrawing(node)) {
    if (std::optional<Vec2> point = camera->unprojectOntoNode(node, locationInView_)) return *point;
  }
  return node.convertToNodeSpace(location_);
}

void Touch::begin(int id, const Vec2& locationInView, const Vec2& location) {
  id_ = id;
  location_ = previousLocation_ = startLocation_ = location;
  locationInView_ = previousLocationInView_ = startLocationInView_ = locationInView;
}

void Touch::moveTo(const Vec2& locationInView, const Vec2& location) {
  // Save the old points before overwriting them, or getDelta would return zero.
  previousLocation_ = location_;
  previousLocationInView_ = locationInView_;
  location_ = location;
  locationInView_ = locationInView;
}

}  // namespace engine
