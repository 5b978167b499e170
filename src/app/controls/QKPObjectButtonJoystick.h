// The on-screen joystick: an invisible touch area of 100 × 100 design points times the model's
// "Scale" that steers the controlled characters by dragging. Relative style: the offset from
// where the touch began is the move direction; absolute style: every drag step is a joystick
// step of the characters. The model's "Rotation" turns the drag. Main thread only.
#pragma once

#include <memory>

#include "app/controls/QKPObjectManipulator.h"
#include "app/input/QKInputHandler.h"
#include "engine/math/Vec2.h"

class QKPObjectButtonJoystick final : public QKPObjectManipulator, public QKPObjectTouchHandler {
 public:
  // Listening for touches (fixed priority 1), placed at the model's position. Autoreleased.
  static QKPObjectButtonJoystick* create(const std::shared_ptr<QKModelObjectManipulator>& model);

  // Also places the node at the model's position.
  void setModel(const std::shared_ptr<QKModelObjectManipulator>& model) override;

  bool onTouchBegan(engine::Touch* touch, engine::Event* event) override;
  void onTouchMoved(engine::Touch* touch, engine::Event* event) override;
  void onTouchEnded(engine::Touch* touch, engine::Event* event) override;

 private:
  QKPObjectButtonJoystick() = default;
  ~QKPObjectButtonJoystick() override = default;

  // Where the claimed touch began, in view coordinates (origin top-left).
  engine::Vec2 touchStart_;
};
