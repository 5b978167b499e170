// One finger on the screen; on the desktop, the left mouse button.
#pragma once

#include "engine/math/Vec2.h"

namespace engine {

class Node;

// Locations come in two frames: "in view" is design points from the top-left corner of
// the window area (y down), the plain location is design points from the bottom-left
// corner (y up, GL's orientation), which is world space under the default camera.
// The dispatcher owns its touches; a listener may keep the pointer from its began
// callback until the touch's end or cancel.
class Touch {
 public:
  Touch() = default;
  Touch(const Touch&) = delete;
  Touch& operator=(const Touch&) = delete;

  int getID() const { return id_; }

  Vec2 getLocation() const { return location_; }
  Vec2 getPreviousLocation() const { return previousLocation_; }
  Vec2 getStartLocation() const { return startLocation_; }
  // Location minus previous location.
  Vec2 getDelta() const { return location_ - previousLocation_; }

  // Where the touch lands on the node, in the node's space: the point of the node's plane that
  // the touch's window point shows through the camera drawn last of those that draw the node,
  // as it lands on what is drawn there. A node outside a scene (or one no camera draws) takes
  // the location as world space.
  Vec2 getLocationInNode(const Node& node) const;

  Vec2 getLocationInView() const { return locationInView_; }
  Vec2 getPreviousLocationInView() const { return previousLocationInView_; }
  Vec2 getStartLocationInView() const { return startLocationInView_; }

  // A new touch: start, previous and current locations are all this point.
  void begin(int id, const Vec2& locationInView, const Vec2& location);
  // The touch moved: the current location becomes the previous one.
  void moveTo(const Vec2& locationInView, const Vec2& location);

 private:
  int id_ = 0;
  Vec2 location_;
  Vec2 previousLocation_;
  Vec2 startLocation_;
  Vec2 locationInView_;
  Vec2 previousLocationInView_;
  Vec2 startLocationInView_;
};

}  // namespace engine
