// Pointer input: the two mix-ins through which objects receive touches and mouse events, and
// the one program-wide pointer state that scripts read.
#pragma once

#include <set>

#include "engine/base/RefPtr.h"
#include "engine/math/Vec2.h"

namespace engine {
class Event;
class EventListenerMouse;
class EventListenerTouchOneByOne;
class EventMouse;
class Touch;
}  // namespace engine

// Receives touches one by one. Never swallows them, so every receiver is offered every touch.
class QKPObjectTouchHandler {
 public:
  virtual ~QKPObjectTouchHandler();
  // Registers a touch listener with the director's dispatcher at a fixed priority.
  void enableTouch(int priority);
  void disableTouch();
  bool hasTouchListener() const { return static_cast<bool>(touchListener_); }

  virtual bool onTouchBegan(engine::Touch* touch, engine::Event* event) = 0;
  virtual void onTouchMoved(engine::Touch* touch, engine::Event* event) = 0;
  virtual void onTouchEnded(engine::Touch* touch, engine::Event* event) = 0;

 private:
  engine::RefPtr<engine::EventListenerTouchOneByOne> touchListener_;
};

// Receives mouse buttons, moves and wheel turns.
class QKMouseHandler {
 public:
  virtual ~QKMouseHandler();
  void enableMouse(int priority);
  void disableMouse();

  virtual void onMouseDown(engine::EventMouse* /*event*/) {}
  virtual void onMouseUp(engine::EventMouse* /*event*/) {}
  virtual void onMouseMove(engine::EventMouse* /*event*/) {}
  virtual void onMouseScroll(engine::EventMouse* /*event*/) {}

 private:
  engine::RefPtr<engine::EventListenerMouse> mouseListener_;
};

// The latest touch and mouse state. Positions are window points with the origin at the
// top-left corner. Main thread only.
class QKInputHandler final : public QKPObjectTouchHandler, public QKMouseHandler {
 public:
  // Made on first use, with touch and mouse listeners of fixed priority 1.
  static QKInputHandler* getInstance();
  // Deletes the handler and its listeners; the next getInstance makes a fresh one.
  static void destroyInstance();

  bool isTouching() const { return touching_; }
  const engine::Vec2& touchStartPosition() const { return touchStart_; }
  const engine::Vec2& touchPosition() const { return touchPosition_; }
  const engine::Vec2& mousePosition() const { return mousePosition_; }
  std::set<int> pressedMouseButtons() const { return pressedButtons_; }

  bool onTouchBegan(engine::Touch* touch, engine::Event* event) override;
  void onTouchMoved(engine::Touch* touch, engine::Event* event) override;
  void onTouchEnded(engine::Touch* touch, engine::Event* event) override;
  void onMouseDown(engine::EventMouse* event) override;
  void onMouseUp(engine::EventMouse* event) override;
  void onMouseMove(engine::EventMouse* event) override;

 private:
  QKInputHandler() = default;

  bool touching_ = false;
  engine::Vec2 touchStart_;
  engine::Vec2 touchPosition_;
  std::set<int> pressedButtons_;
  engine::Vec2 mousePosition_;
};
