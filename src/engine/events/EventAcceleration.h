// The device's acceleration. Desktop machines have no accelerometer, so the window never
// produces this event; listeners for it can still be registered.
#pragma once

#include "engine/events/Event.h"

namespace engine {

struct Acceleration {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
  double timestamp = 0.0;
};

class EventAcceleration final : public Event {
 public:
  explicit EventAcceleration(const Acceleration& acceleration)
      : Event(Type::ACCELERATION), acceleration_(acceleration) {}

  const Acceleration& getAcceleration() const { return acceleration_; }

 private:
  Acceleration acceleration_;
};

}  // namespace engine
