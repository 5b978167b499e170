// The one place the window hands the player's input to: keys and mouse, already in engine
// terms. The event dispatcher implements it; tests implement it to watch what arrives.
#pragma once

#include "engine/math/Vec2.h"
#include "engine/platform/KeyCode.h"

namespace engine {

// Mouse buttons in the engine's numbering.
enum class MouseButton : int {
  // No button: what mouse moves and wheel turns report.
  UNSET = -1,
  LEFT = 0,
  RIGHT = 1,
  MIDDLE = 2,
};

// Locations are in the view: design points with the origin at the top-left corner of
// the window area (see GLView::convertFrameToView). Everything is called on the main
// thread during the input step of a frame.
class InputHandler {
 public:
  virtual ~InputHandler() = default;

  // Held keys do not repeat: one press, then one release.
  virtual void onKey(KeyCode code, bool pressed) = 0;
  // Buttons other than left, right and middle are not reported.
  virtual void onMouseButton(MouseButton button, bool pressed, const Vec2& location) = 0;
  virtual void onMouseMove(const Vec2& location) = 0;
  // Wheel steps as the system reports them: y positive away from the user, x positive to the right.
  virtual void onMouseScroll(float scrollX, float scrollY, const Vec2& location) = 0;
};

}  // namespace engine
