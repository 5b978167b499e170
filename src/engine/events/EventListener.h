// The base of the objects that receive events from the event dispatcher.
#pragma once

#include "engine/base/Ref.h"

namespace engine {

// A listener is registered with the dispatcher at most once at a time; the dispatcher
// holds a reference while it is registered. Its callbacks are public members, set
// before or after registration.
class EventListener : public Ref {
 public:
  enum class Type { TOUCH_ONE_BY_ONE, MOUSE, KEYBOARD, ACCELERATION };

  Type getType() const { return type_; }
  bool isRegistered() const { return registered_; }

 protected:
  explicit EventListener(Type type) : type_(type) {}
  ~EventListener() override = default;

 private:
  friend class EventDispatcher;

  Type type_;
  bool registered_ = false;
};

}  // namespace engine
