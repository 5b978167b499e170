// Receives the device's acceleration (never, on the desktop: see EventAcceleration).
#pragma once

#include <functional>

#include "engine/events/EventListener.h"

namespace engine {

class Event;
struct Acceleration;

// Game classes may derive from it, initialising it with init.
class EventListenerAcceleration : public EventListener {
 public:
  using AccelerationCallback = std::function<void(Acceleration*, Event*)>;

  // Autoreleased.
  static EventListenerAcceleration* create(AccelerationCallback callback);

  AccelerationCallback onAccelerationEvent;

 protected:
  EventListenerAcceleration() : EventListener(Type::ACCELERATION) {}
  ~EventListenerAcceleration() override = default;

  bool init(AccelerationCallback callback);
};

}  // namespace engine
