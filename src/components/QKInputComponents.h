// The input components: keyboard keys, the interface's control buttons (or a touch anywhere),
// mouse buttons, the pointer and the wheel, turned into signals on their outputs. They listen
// for as long as they live and have no per-frame work.
#pragma once

#include <memory>
#include <string>

#include "app/input/QKInputHandler.h"
#include "app/input/QKPObjectKeyHandler.h"
#include "components/QKTypedComponent.h"
#include "engine/events/EventListenerMouse.h"
#include "engine/events/EventListenerTouchOneByOne.h"
#include "models/components/QKModelInputComponents.h"
#include "models/components/QKModelPointerComponents.h"

namespace engine {
class Ref;
}  // namespace engine

// "Pressed" true when the key of "Button" (an editor key code) goes down; "Pressed" false, then
// "Released" true, when it comes up. A code with no engine key never matches.
class QKComponentKeyButton : public QKTypedComponent<QKModelComponentKeyButton>, public QKPObjectKeyHandler {
 public:
  QKComponentKeyButton() { enableKeyboard(); }

  void keyPressed(engine::KeyCode keyCode, engine::Event* event) override;
  void keyReleased(engine::KeyCode keyCode, engine::Event* event) override;

 private:
  bool matches(engine::KeyCode keyCode) const;
};

// The arrow and WASD keys held, summed into a direction (up is negative y); after every key
// press or release, whatever the key, "X" then "Y".
class QKComponentKeyMove : public QKTypedComponent<QKModelComponentKeyMove>, public QKPObjectKeyHandler {
 public:
  QKComponentKeyMove() { enableKeyboard(); }

  void keyPressed(engine::KeyCode keyCode, engine::Event* event) override;
  void keyReleased(engine::KeyCode keyCode, engine::Event* event) override;
  const engine::Vec2& direction() const { return direction_; }

 private:
  void step(engine::KeyCode keyCode, float sign);

  engine::Vec2 direction_;
};

// "UI Buttons" "kScreen": a touch anywhere; "kNone": nothing; any other text names a control
// button after its first hyphen, reached through the input controller's actions 11 (pressed)
// and 12 (released). "Pressed" true on a press; "Pressed" false, then "Released" true, on a
// release. Only while its own flag is on: "Enabled" (its value, or its signals when connected).
class QKComponentUIButton : public QKTypedComponent<QKModelComponentUIButton>, public QKPObjectTouchHandler {
 public:
  ~QKComponentUIButton() override;

  void setModel(const std::shared_ptr<QKModel>& model) override;
  void onBool(QKBaseAttribute* input, bool value) override;
  bool buttonEnabled() const { return buttonEnabled_; }

  bool onTouchBegan(engine::Touch* touch, engine::Event* event) override;
  void onTouchMoved(engine::Touch* /*touch*/, engine::Event* /*event*/) override {}
  void onTouchEnded(engine::Touch* touch, engine::Event* event) override;

  // An action of the input controller from a button node.
  void onControlButton(int action, engine::Ref* button);

 private:
  void sendPress(bool pressed);

  bool buttonEnabled_ = false;
  bool bound_ = false;
};

// The mouse button numbered by "Mouse Buttons" (a text that is no number selects 0): "Pressed"
// true when it goes down; "Released" true, then "Pressed" false, when it comes up.
class QKComponentMouseButton : public QKTypedComponent<QKModelComponentMouseButton>, public QKMouseHandler {
 public:
  void setModel(const std::shared_ptr<QKModel>& model) override;
  void onMouseDown(engine::EventMouse* event) override;
  void onMouseUp(engine::EventMouse* event) override;

 private:
  int button_ = 0;
};

// "Position": the pointer with the origin at the window's top-left corner, on every move.
class QKComponentMouseMove : public QKTypedComponent<QKModelComponentMouseMove>, public QKMouseHandler {
 public:
  void setModel(const std::shared_ptr<QKModel>& model) override;
  void onMouseMove(engine::EventMouse* event) override;
};

// "Scroll": the wheel's two amounts as they come.
class QKComponentMouseScroll : public QKTypedComponent<QKModelComponentMouseScroll>, public QKMouseHandler {
 public:
  void setModel(const std::shared_ptr<QKModel>& model) override;
  void onMouseScroll(engine::EventMouse* event) override;
};
