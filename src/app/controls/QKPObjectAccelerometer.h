// The accelerometer control: the device's tilt leans the characters (steering) or moves them.
// One instance for the program; every interface screen gives it the accelerometer model it
// shows, or an empty one. A desktop has no accelerometer, so only an event dispatched by hand
// (a test) reaches it. Main thread only.
#pragma once

#include <memory>

#include "app/controls/QKPObjectManipulator.h"
#include "engine/base/RefPtr.h"

namespace engine {
struct Acceleration;
class EventListenerAcceleration;
}  // namespace engine

class QKModelObjectAccelerometer;

class QKPObjectAccelerometer final : public QKPObjectManipulator {
 public:
  // Made on first use, registering its acceleration listener (fixed priority 1).
  static QKPObjectAccelerometer* getInstance();
  // Deletes the instance and its listener, if there is one.
  static void destroyInstance();

  // Takes the model when it is an accelerometer model; any other clears it.
  void setModel(const std::shared_ptr<QKModelObjectManipulator>& model) override;
  // 0 without a model.
  float sensitivity() const override;

  // Steers with the x tilt (landscape games only), or, with "kControlTypeMove", moves the
  // characters by the tilt on the active axes: relative, as a move direction; absolute, as a
  // point of the design area around its centre.
  void onAcceleration(const engine::Acceleration& acceleration);

 private:
  QKPObjectAccelerometer();
  ~QKPObjectAccelerometer() override;

  std::shared_ptr<QKModelObjectAccelerometer> accelerometer_;
  engine::RefPtr<engine::EventListenerAcceleration> listener_;
};
