// A step of one or more touches: began, moved, ended or cancelled.
#pragma once

#include <span>

#include "engine/events/Event.h"
#include "engine/events/Touch.h"

namespace engine {

class EventTouch final : public Event {
 public:
  enum class EventCode { BEGAN, MOVED, ENDED, CANCELLED };

  // `touches` must outlive the event.
  EventTouch(EventCode code, std::span<Touch* const> touches) : Event(Type::TOUCH), code_(code), touches_(touches) {}

  EventCode getEventCode() const { return code_; }
  std::span<Touch* const> getTouches() const { return touches_; }

 private:
  EventCode code_;
  std::span<Touch* const> touches_;
};

}  // namespace engine
