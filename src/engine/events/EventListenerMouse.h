// Receives mouse buttons, cursor moves and wheel turns.
#pragma once

#include <functional>

#include "engine/events/EventListener.h"

namespace engine {

class EventMouse;

// Mouse events are never consumed: every mouse listener sees every mouse event.
class EventListenerMouse final : public EventListener {
 public:
  using MouseCallback = std::function<void(EventMouse*)>;

  // Autoreleased.
  static EventListenerMouse* create();

  MouseCallback onMouseDown;
  MouseCallback onMouseUp;
  MouseCallback onMouseMove;
  MouseCallback onMouseScroll;

 private:
  EventListenerMouse() : EventListener(Type::MOUSE) {}
  ~EventListenerMouse() override = default;
};

}  // namespace engine
