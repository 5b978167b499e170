// The interface controls that steer the controlled characters from continuous input: the
// on-screen joystick and the accelerometer control. They read "Sensitivity" and "Control
// Style" from a manipulator model and hand their results to the input controller. Main thread
// only.
#pragma once

#include <memory>

#include "engine/2d/Node.h"

class QKModelObjectManipulator;

class QKPObjectManipulator : public engine::Node {
 public:
  // Keeps the model (empty clears it); the style is absolute when "Control Style" is
  // "kControlStyleAbsolute".
  virtual void setModel(const std::shared_ptr<QKModelObjectManipulator>& model);
  // The model's "Sensitivity"; 0 without a model.
  virtual float sensitivity() const;
  bool isAbsolute() const { return absolute_; }
  std::shared_ptr<QKModelObjectManipulator> model() const { return model_; }

 protected:
  QKPObjectManipulator() = default;
  ~QKPObjectManipulator() override = default;

 private:
  std::shared_ptr<QKModelObjectManipulator> model_;
  bool absolute_ = false;
};
