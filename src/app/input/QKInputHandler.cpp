/*
 * Connects objects to the dispatcher's touch and mouse events and keeps one pointer record for the
 * program. Each mix-in owns a listener whose callbacks forward to its virtual methods; enabling
 * registers the listener, and disabling or destruction removes it. QKInputHandler derives from
 * both and reduces the events to a flag, positions and a set of buttons that can be read at any
 * time between events.
 */
#include "app/input/QKInputHandler.h"

#include "engine/director/Director.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListenerMouse.h"
#include "engine/events/EventListenerTouchOneByOne.h"
#include "engine/events/EventMouse.h"
#include "engine/events/Touch.h"

namespace {

QKInputHandler* gInputHandler = nullptr;

// A location with the engine's bottom-left origin, seen from the top-left corner.
engine::Vec2 fromTopLeft(const engine::Vec2& location) {
  // In a window 640 points high, y = 600 from the bottom becomes 40 from the top.
  return {location.x, engine::Director::getInstance()->getWinSize().height - location.y};
}

// The dispatcher when a director exists (listeners are dropped on the way out too).
engine::EventDispatcher* dispatcher() {
  return engine::servicesIfAny().hasDirector ? engine::Director::getInstance()->getEventDispatcher() : nullptr;
}

}  // namespace

// The callbacks hold a bare this, so the listener must leave the dispatcher before the object is
// gone.
QKPObjectTouchHandler::~QKPObjectTouchHandler() { disableTouch(); }

void QKPObjectTouchHandler::enableTouch(int priority) {
  // Enabling again replaces the old listener, so no touch is delivered twice and the priority can
  // be changed.
  disableTouch();
  touchListener_.reset(engine::EventListenerTouchOneByOne::create());
  touchListener_->onTouchBegan = [this](engine::Touch* touch, engine::Event* event) {
    // The result decides whether the moves and the end of this touch are delivered here too.
    return onTouchBegan(touch, event);
  };
  touchListener_->onTouchMoved = [this](engine::Touch* touch, engine::Event* event) { onTouchMoved(touch, event); };
  touchListener_->onTouchEnded = [this](engine::Touch* touch, engine::Event* event) { onTouchEnded(touch, event); };
  engine::Director::getInstance()->getEventDispatcher()->addEventListenerWithFixedPriority(touchListener_.get(),
                                                                                           priority);
}

void QKPObjectTouchHandler::disableTouch() {
  if (!touchListener_) return;
  // Without a director there is nothing to unregister from, and only the reference is dropped.
  if (engine::EventDispatcher* events = dispatcher()) events->removeEventListener(touchListener_.get());
  touchListener_.reset();
}

QKMouseHandler::~QKMouseHandler() { disableMouse(); }

void QKMouseHandler::enableMouse(int priority) {
  // As with touches, a second call replaces the listener instead of adding another.
  disableMouse();
  mouseListener_.reset(engine::EventListenerMouse::create());
  mouseListener_->onMouseDown = [this](engine::EventMouse* event) { onMouseDown(event); };
  mouseListener_->onMouseUp = [this](engine::EventMouse* event) { onMouseUp(event); };
  mouseListener_->onMouseMove = [this](engine::EventMouse* event) { onMouseMove(event); };
  // QKInputHandler keeps the empty default for the wheel, so it records nothing of it.
  mouseListener_->onMouseScroll = [this](engine::EventMouse* event) { onMouseScroll(event); };
  engine::Director::getInstance()->getEventDispatcher()->addEventListenerWithFixedPriority(mouseListener_.get(),
                                                                                           priority);
}

void QKMouseHandler::disableMouse() {
  if (!mouseListener_) return;
  if (engine::EventDispatcher* events = dispatcher()) events->removeEventListener(mouseListener_.get());
  mouseListener_.reset();
}

QKInputHandler* QKInputHandler::getInstance() {
  if (gInputHandler == nullptr) {
    gInputHandler = new QKInputHandler();
    gInputHandler->enableTouch(1);
    gInputHandler->enableMouse(1);
  }
  return gInputHandler;
}

void QKInputHandler::destroyInstance() {
  // Deleting runs both mix-in destructors, which unregister the listeners; with no handler it does
  // nothing.
  delete gInputHandler;
  gInputHandler = nullptr;
}

// Claims every touch so that its moves and end follow. One state serves all touches, so a second
// finger overwrites the start of the first.
bool QKInputHandler::onTouchBegan(engine::Touch* touch, engine::Event* /*event*/) {
  touching_ = true;
  touchStart_ = fromTopLeft(touch->getLocation());
  touchPosition_ = touchStart_;
  return true;
}

void QKInputHandler::onTouchMoved(engine::Touch* touch, engine::Event* /*event*/) {
  touchPosition_ = fromTopLeft(touch->getLocation());
}

void QKInputHandler::onTouchEnded(engine::Touch* /*touch*/, engine::Event* /*event*/) {
  touching_ = false;
  // Positions fall back to (0, 0), which is also a real corner of the window; touching_ tells the
  // two apart.
  touchStart_ = engine::Vec2::ZERO;
  touchPosition_ = engine::Vec2::ZERO;
}

void QKInputHandler::onMouseDown(engine::EventMouse* event) {
  // A set holds each button once, so a repeated press changes nothing, and releasing a button that
  // was not recorded is harmless.
  pressedButtons_.insert(static_cast<int>(event->getMouseButton()));
}

void QKInputHandler::onMouseUp(engine::EventMouse* event) {
  pressedButtons_.erase(static_cast<int>(event->getMouseButton()));
}

void QKInputHandler::onMouseMove(engine::EventMouse* event) {
  // The cursor is taken as counted from the bottom left, like touches, and is flipped the same way
  // so the two can be compared.
  mousePosition_ = fromTopLeft(engine::Vec2(event->getCursorX(), event->getCursorY()));
}
