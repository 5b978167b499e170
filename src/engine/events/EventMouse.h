// A mouse button going down or up, the cursor moving, or the wheel turning.
#pragma once

#include "engine/events/Event.h"
#include "engine/math/Vec2.h"
#include "engine/platform/InputHandler.h"

namespace engine {

// The cursor is given in window points with the origin at the bottom-left corner (y up),
// and in view coordinates (origin top-left, y down); see Touch for the two frames.
class EventMouse final : public Event {
 public:
  enum class MouseEventType { MOUSE_DOWN, MOUSE_UP, MOUSE_MOVE, MOUSE_SCROLL };
  using MouseButton = engine::MouseButton;

  EventMouse(MouseEventType mouseEventType, const Vec2& locationInView, const Vec2& location)
      : Event(Type::MOUSE), mouseEventType_(mouseEventType), locationInView_(locationInView), location_(location) {}

  MouseEventType getMouseEventType() const { return mouseEventType_; }

  // The button that went down or up: 0 left, 1 right, 2 middle; UNSET for moves and scrolls.
  MouseButton getMouseButton() const { return button_; }
  void setMouseButton(MouseButton button) { button_ = button; }

  float getCursorX() const { return location_.x; }
  float getCursorY() const { return location_.y; }
  Vec2 getLocation() const { return location_; }
  Vec2 getLocationInView() const { return locationInView_; }

  // Wheel steps as the system reports them: y positive away from the user, x to the right.
  float getScrollX() const { return scrollX_; }
  float getScrollY() const { return scrollY_; }
  void setScrollData(float scrollX, float scrollY) {
    scrollX_ = scrollX;
    scrollY_ = scrollY;
  }

 private:
  MouseEventType mouseEventType_;
  Vec2 locationInView_;
  Vec2 location_;
  MouseButton button_ = MouseButton::UNSET;
  float scrollX_ = 0.0f;
  float scrollY_ = 0.0f;
};

}  // namespace engine
