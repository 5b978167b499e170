// Objects that move other objects from the player's input.
#pragma once

#include <string>

#include "model/QKModelKind.h"
#include "models/QKModelObject.h"

// The base of the input-driven manipulators.
class QKModelObjectManipulator : public QKModelKind<QKModelObjectManipulator, QKModelObject> {
 public:
  static constexpr char kClassName[] = "QKModelObjectManipulator";
  static constexpr char kDefaultName[] = "";
  using QKModelKind::QKModelKind;
  QKModelObjectManipulator(const QKModelObjectManipulator& source) : QKModelKind(source) {}
};

// Moves objects by the device's tilt.
class QKModelObjectAccelerometer : public QKModelKind<QKModelObjectAccelerometer, QKModelObjectManipulator> {
 public:
  static constexpr char kClassName[] = "QKModelObjectAccelerometer";
  static constexpr char kDefaultName[] = "";
  using QKModelKind::QKModelKind;
  QKModelObjectAccelerometer(const QKModelObjectAccelerometer& source) : QKModelKind(source) {}
};
