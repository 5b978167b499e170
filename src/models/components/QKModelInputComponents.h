// Touch and keyboard components.
#pragma once

#include <string>

#include "model/QKModelComponent.h"
#include "model/QKModelKind.h"

// A touch-drag control.
class QKModelComponentJoystick : public QKModelKind<QKModelComponentJoystick, QKModelComponent> {
 public:
  static constexpr char kClassName[] = "QKModelComponentJoystick";
  static constexpr char kDefaultName[] = "Touch Move";
  using QKModelKind::QKModelKind;
};

// A touch button.
class QKModelComponentTouch : public QKModelKind<QKModelComponentTouch, QKModelComponent> {
 public:
  static constexpr char kClassName[] = "QKModelComponentTouch";
  static constexpr char kDefaultName[] = "Touch";
  using QKModelKind::QKModelKind;
};

// A keyboard button.
class QKModelComponentKeyButton : public QKModelKind<QKModelComponentKeyButton, QKModelComponent> {
 public:
  static constexpr char kClassName[] = "QKModelComponentKeyButton";
  static constexpr char kDefaultName[] = "Keyboard Button";
  using QKModelKind::QKModelKind;
};

// A keyboard direction pad.
class QKModelComponentKeyMove : public QKModelKind<QKModelComponentKeyMove, QKModelComponent> {
 public:
  static constexpr char kClassName[] = "QKModelComponentKeyMove";
  static constexpr char kDefaultName[] = "Keyboard Move";
  using QKModelKind::QKModelKind;
};
