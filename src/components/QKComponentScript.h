// The component of a script model: a component whose behaviour is a script object. The script
// classes make it while the model's script runs (its `new ComponentScript()`), with that object
// as its wrapper; from then on every life-cycle step, every signal it receives and every touch
// it takes becomes a call of a named function of that object.
#pragma once

#include <jsapi.h>

#include "components/QKComponent.h"
#include "engine/base/RefPtr.h"
#include "engine/math/Size.h"

namespace engine {
class Event;
class EventListenerTouchOneByOne;
class Touch;
}  // namespace engine

class QKComponentScript : public QKComponent {
 public:
  // Keeps `object` (whose private pointer its maker sets) as the wrapper.
  explicit QKComponentScript(JSObject* object);
  // Drops the touch listener; calls "onRemove" unless the container had it called.
  ~QKComponentScript() override;

  void init() override;
  // Records the window's frame size (and has its container compare the size at its next
  // update), then calls "start".
  void start() override;
  // "screenResize" first when the frame size changed since the last report, then "update".
  void update(float dt) override;
  void onBool(QKBaseAttribute* input, bool value) override;
  void onFloat(QKBaseAttribute* input, float value) override;
  void onVec2(QKBaseAttribute* input, const engine::Vec2& value) override;
  void onVec3(QKBaseAttribute* input, const engine::Vec3& value) override;
  void onString(QKBaseAttribute* input, const std::string& value) override;
  // The value goes to the script exactly as it was sent.
  void onSignalValue(QKBaseAttribute* input, JS::HandleValue value) override;
  void onEntity(QKBaseAttribute* input, QKEntityCc* value) override;

  // Sends the value along the model's attribute of that name (no override lookup); nothing
  // for a name the model lacks or a component outside a container.
  void emitSignal(const std::string& name, JS::HandleValue value);
  // Listens to touches at the fixed priority, swallowing the claimed ones when asked.
  void enableTouch(bool swallowTouches, int priority);
  // The touch listener; null until the script enables touches.
  const engine::EventListenerTouchOneByOne* touchListener() const { return touchListener_.get(); }
  const engine::Size& lastFrameSize() const { return lastFrameSize_; }

  // The touch handlers: the location with y turned over (origin top left) and the touch id.
  bool onTouchBegan(engine::Touch* touch, engine::Event* event);
  void onTouchMoved(engine::Touch* touch, engine::Event* event);
  void onTouchEnded(engine::Touch* touch, engine::Event* event);

 protected:
  // Calls "onRemove".
  void onRemove() override;

 private:
  // Calls the script's "signal"(input name, value), warning when it has none.
  void signal(QKBaseAttribute* input, JS::HandleValue value);
  void disableTouch();

  engine::RefPtr<engine::EventListenerTouchOneByOne> touchListener_;
  engine::Size lastFrameSize_;
};
