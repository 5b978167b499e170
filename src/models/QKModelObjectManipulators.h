// Objects that turn the player's input into movement of the controlled characters.
#pragma once

#include <string>

#include "engine/math/Size.h"
#include "model/QKAttributeFundamental.h"
#include "model/QKAttributeString.h"
#include "model/QKModelKind.h"
#include "models/QKModelObject.h"

// The base of the input-driven manipulators (the joystick controls read it).
class QKModelObjectManipulator : public QKModelKind<QKModelObjectManipulator, QKModelObject> {
 public:
  static constexpr char kClassName[] = "QKModelObjectManipulator";
  static constexpr char kDefaultName[] = "";
  using QKModelKind::QKModelKind;
  QKModelObjectManipulator(const QKModelObjectManipulator& source) : QKModelKind(source) {}

  float sensitivity() const { return sensitivityAttribute->value(); }
  // "kControlStyleAbsolute" or another style.
  const std::string& controlStyle() const { return controlStyleAttribute->value(); }

 protected:
  QKAttributeSlot<QKAttributeFloat> sensitivityAttribute = declareAttribute<QKAttributeFloat>("Sensitivity");
  QKAttributeSlot<QKAttributeStringList> controlStyleAttribute =
      declareAttribute<QKAttributeStringList>("Control Style");
};

// Moves the characters by the device's tilt.
class QKModelObjectAccelerometer : public QKModelKind<QKModelObjectAccelerometer, QKModelObjectManipulator> {
 public:
  static constexpr char kClassName[] = "QKModelObjectAccelerometer";
  static constexpr char kDefaultName[] = "";
  using QKModelKind::QKModelKind;
  QKModelObjectAccelerometer(const QKModelObjectAccelerometer& source) : QKModelKind(source) {}

  // "kControlTypeMove" moves; any other value steers.
  const std::string& controlType() const { return controlTypeAttribute->value(); }
  // "kActiveAxeX" or "kActiveAxeY".
  const std::string& activeAxes() const { return activeAxesAttribute->value(); }

  // Always 60 × 60, whatever the time.
  engine::Size contentSize(float /*time*/) const override { return engine::Size(60.0f, 60.0f); }

 protected:
  QKAttributeSlot<QKAttributeStringList> controlTypeAttribute = declareAttribute<QKAttributeStringList>("Control Type");
  QKAttributeSlot<QKAttributeStringList> activeAxesAttribute = declareAttribute<QKAttributeStringList>("Active Axes");
};
