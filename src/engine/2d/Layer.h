// A full-window node that groups a screen's content.
#pragma once

#include "engine/2d/Node.h"

namespace engine {

// Sized to the window; its position places its bottom-left corner, so a layer at (0, 0)
// covers the window.
class Layer : public Node {
 public:
  // How a layer's own touch handlers would receive touches.
  enum class TouchMode { ALL_AT_ONCE, ONE_BY_ONE };

  static Layer* create();
  bool init() override;

  // Kept, not acted on: layers have no touch or key handlers of their own here (the
  // game's layers define none), so there is nothing to register. Touch and key input
  // reaches the game through listeners of the event dispatcher.
  void setTouchEnabled(bool enabled) { touchEnabled_ = enabled; }
  bool isTouchEnabled() const { return touchEnabled_; }
  void setTouchMode(TouchMode mode) { touchMode_ = mode; }
  TouchMode getTouchMode() const { return touchMode_; }
  void setKeypadEnabled(bool enabled) { keypadEnabled_ = enabled; }
  bool isKeypadEnabled() const { return keypadEnabled_; }

 protected:
  Layer() = default;
  ~Layer() override = default;

 private:
  bool touchEnabled_ = false;
  TouchMode touchMode_ = TouchMode::ALL_AT_ONCE;
  bool keypadEnabled_ = false;
};

}  // namespace engine
