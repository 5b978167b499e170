// Objects that turn the player's input into movement of the controlled characters.
#pragma once

#include <string>

#include "engine/math/Size.h"
#include "model/QKAttributeFundamental.h"
#include "model/QKAttributeLevel.h"
#include "model/QKAttributeString.h"
#include "model/QKModelKind.h"
#include "models/QKModelObject.h"

inline constexpr auto kManipulatorAttributes =
    qkAttributeTable(qkRow<QKAttributeFloat>("Sensitivity"), qkRow<QKAttributeStringList>("Control Style"));

// The base of the input-driven manipulators (the joystick controls read it).
class QKModelObjectManipulator
    : public QKModelKind<QKModelObjectManipulator, QKAttributeLevel<QKModelObject, kManipulatorAttributes>> {
 public:
  static constexpr char kClassName[] = "QKModelObjectManipulator";
  static constexpr char kDefaultName[] = "";
  using QKModelKind::QKModelKind;

  float sensitivity() const { return attr<"Sensitivity">()->value(); }
  // "kControlStyleAbsolute" or another style.
  const std::string& controlStyle() const { return attr<"Control Style">()->value(); }
};

inline constexpr auto kAccelerometerAttributes =
    qkAttributeTable(qkRow<QKAttributeStringList>("Control Type"), qkRow<QKAttributeStringList>("Active Axes"));

// Moves the characters by the device's tilt.
class QKModelObjectAccelerometer
    : public QKModelKind<QKModelObjectAccelerometer,
                         QKAttributeLevel<QKModelObjectManipulator, kAccelerometerAttributes>> {
 public:
  static constexpr char kClassName[] = "QKModelObjectAccelerometer";
  static constexpr char kDefaultName[] = "";
  using QKModelKind::QKModelKind;

  // "kControlTypeMove" moves; any other value steers.
  const std::string& controlType() const { return attr<"Control Type">()->value(); }
  // "kActiveAxeX" or "kActiveAxeY".
  const std::string& activeAxes() const { return attr<"Active Axes">()->value(); }

  // Always 60 × 60, whatever the time.
  engine::Size contentSize(float /*time*/) const override { return engine::Size(60.0f, 60.0f); }
};
