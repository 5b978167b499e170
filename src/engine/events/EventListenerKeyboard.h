// Receives key presses and releases.
#pragma once

#include <functional>

#include "engine/events/EventListener.h"
#include "engine/platform/KeyCode.h"

namespace engine {

class Event;

// Key events are never consumed: every keyboard listener sees every key.
class EventListenerKeyboard final : public EventListener {
 public:
  using KeyCallback = std::function<void(KeyCode, Event*)>;

  // Autoreleased.
  static EventListenerKeyboard* create();

  KeyCallback onKeyPressed;
  KeyCallback onKeyReleased;

 private:
  EventListenerKeyboard() : EventListener(Type::KEYBOARD) {}
  ~EventListenerKeyboard() override = default;
};

}  // namespace engine
