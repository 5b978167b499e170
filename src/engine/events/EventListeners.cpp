// The create functions of the listeners that have nothing else to define.
#include "engine/events/EventListenerAcceleration.h"
#include "engine/events/EventListenerKeyboard.h"
#include "engine/events/EventListenerMouse.h"

namespace engine {

EventListenerMouse* EventListenerMouse::create() {
  auto* listener = new EventListenerMouse();
  listener->autorelease();
  return listener;
}

EventListenerKeyboard* EventListenerKeyboard::create() {
  auto* listener = new EventListenerKeyboard();
  listener->autorelease();
  return listener;
}

// The callback is taken by value and moved through init into the listener, so it isn't copied
// again on the way. init's result can be ignored here because it is always true.
EventListenerAcceleration* EventListenerAcceleration::create(AccelerationCallback callback) {
  auto* listener = new EventListenerAcceleration();
  listener->init(std::move(callback));
  listener->autorelease();
  return listener;
}

// Replaces whatever onAccelerationEvent held; the constructor alone leaves it empty.
bool EventListenerAcceleration::init(AccelerationCallback callback) {
  onAccelerationEvent = std::move(callback);
  return true;
}

}  // namespace engine
