// A key going down or up.
#pragma once

#include "engine/events/Event.h"
#include "engine/platform/KeyCode.h"

namespace engine {

// Keys come in the engine's key-code numbering. A held key gives one press, then one
// release: the system's auto-repeat never reaches listeners.
class EventKeyboard final : public Event {
 public:
  using KeyCode = engine::KeyCode;

  EventKeyboard(KeyCode keyCode, bool isPressed) : Event(Type::KEYBOARD), keyCode_(keyCode), isPressed_(isPressed) {}

  KeyCode getKeyCode() const { return keyCode_; }
  bool isPressed() const { return isPressed_; }

 private:
  KeyCode keyCode_;
  bool isPressed_;
};

}  // namespace engine
