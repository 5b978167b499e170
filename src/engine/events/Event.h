// What the event dispatcher hands to listeners.
#pragma once

namespace engine {

// Events are made by the dispatcher (or a test) for one dispatch and are not kept:
// listeners read them during their callback only.
class Event {
 public:
  enum class Type { TOUCH, MOUSE, KEYBOARD, ACCELERATION };

  virtual ~Event() = default;
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  Type getType() const { return type_; }

 protected:
  explicit Event(Type type) : type_(type) {}

 private:
  Type type_;
};

}  // namespace engine
