/*
 * Converts drags that begin inside an invisible rectangle into movement of the controlled
 * characters. onTouchBegan claims the touch and stores its start; onTouchMoved then sends either
 * the whole offset from that start or only the latest step, depending on the style. Both are
 * flipped to y up and turned by the model's rotation before they reach the input controller.
 */
#include "app/controls/QKPObjectButtonJoystick.h"

#include "app/input/QKPInputController.h"
#include "engine/events/EventListenerTouchOneByOne.h"
#include "engine/events/Touch.h"
#include "engine/math/MathHelpers.h"
#include "engine/math/Rect.h"
#include "models/QKModelObjectManipulators.h"

namespace {

// The side of the touch area at scale 1, in design points.
constexpr float kJoystickAreaSide = 100.0f;
using engine::kRadiansPerDegree;
// A relative drag of 100 points at sensitivity 1 is a move of 1.
constexpr float kRelativeScale = 0.01f;
// An absolute drag step of 10 points at sensitivity 1 is a joystick step of 1.
constexpr float kAbsoluteScale = 0.1f;

}  // namespace

QKPObjectButtonJoystick* QKPObjectButtonJoystick::create(const std::shared_ptr<QKModelObjectManipulator>& model) {
  auto* joystick = new QKPObjectButtonJoystick();
  joystick->init();
  joystick->setModel(model);
  joystick->enableTouch(1);
  joystick->autorelease();
  return joystick;
}

void QKPObjectButtonJoystick::setModel(const std::shared_ptr<QKModelObjectManipulator>& model) {
  QKPObjectManipulator::setModel(model);
  // Without a model the node stays where it was, and onTouchBegan refuses touches.
  if (model) setPosition(model->position(0.0f, 0));
}

bool QKPObjectButtonJoystick::onTouchBegan(engine::Touch* touch, engine::Event* /*event*/) {
  const std::shared_ptr<QKModelObjectManipulator> manipulator = model();
  if (!manipulator) return false;
  const engine::Vec2 scale = manipulator->scale(0.0f, 0);
  const engine::Size size(kJoystickAreaSide * scale.x, kJoystickAreaSide * scale.y);
  // The area is centred on the node's origin: a scale of (2, 1) covers x from -100 to 100 and y
  // from -50 to 50.
  const engine::Rect area(-size.width / 2.0f, -size.height / 2.0f, size.width, size.height);
  if (!area.containsPoint(touch->getLocationInNode(*this))) return false;
  // Kept in view coordinates because onTouchMoved subtracts it from a view location.
  touchStart_ = touch->getLocationInView();
  return true;
}

void QKPObjectButtonJoystick::onTouchMoved(engine::Touch* touch, engine::Event* /*event*/) {
  const std::shared_ptr<QKModelObjectManipulator> manipulator = model();
  // The model can be cleared while a touch is under way.
  if (!manipulator) return;
  const float s = sensitivity();
  const float angle = manipulator->rotation(0.0f, 0) * kRadiansPerDegree;
  QKPInputController* controller = QKPInputController::getInstance();
  if (!isAbsolute()) {
    engine::Vec2 offset = touch->getLocationInView() - touchStart_;
    offset.y = -offset.y;  // up is positive
    offset = offset.rotateByAngle(engine::Vec2::ZERO, angle);
    // Dragging 50 points right at sensitivity 2, unrotated, gives 50 * 2 * 0.01 = 1.
    controller->moveCharacters(offset * s * kRelativeScale);
    return;
  }
  engine::Vec2 step = touch->getLocationInView() - touch->getPreviousLocationInView();
  step.y = -step.y;
  step = step.rotateByAngle(engine::Vec2::ZERO, angle);
  // Only the movement since the previous event is sent; 5 points at sensitivity 1 make a step of
  // 0.5.
  controller->joystickInput(s * step.x * kAbsoluteScale, s * step.y * kAbsoluteScale);
}

void QKPObjectButtonJoystick::onTouchEnded(engine::Touch* /*touch*/, engine::Event* /*event*/) {
  // A zero direction is sent in both styles, replacing the last one from a relative drag.
  QKPInputController::getInstance()->moveCharacters(engine::Vec2::ZERO);
}
