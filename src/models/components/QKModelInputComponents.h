// Touch and keyboard components.
#pragma once

#include <string>

#include "model/QKModelKind.h"
#include "models/components/QKModelComponent.h"

// A touch-drag control.
class QKModelComponentJoystick : public QKModelKind<QKModelComponentJoystick, QKModelComponent> {
 public:
  static constexpr char kClassName[] = "QKModelComponentJoystick";
  static constexpr char kDefaultName[] = "Touch Move";
  using QKModelKind::QKModelKind;
  QKModelComponentJoystick(const QKModelComponentJoystick& source) : QKModelKind(source) {}
};

// A touch button.
class QKModelComponentTouch : public QKModelKind<QKModelComponentTouch, QKModelComponent> {
 public:
  static constexpr char kClassName[] = "QKModelComponentTouch";
  static constexpr char kDefaultName[] = "Touch";
  using QKModelKind::QKModelKind;
  QKModelComponentTouch(const QKModelComponentTouch& source) : QKModelKind(source) {}
};

// A keyboard button.
class QKModelComponentKeyButton : public QKModelKind<QKModelComponentKeyButton, QKModelComponent> {
 public:
  static constexpr char kClassName[] = "QKModelComponentKeyButton";
  static constexpr char kDefaultName[] = "Keyboard Button";
  using QKModelKind::QKModelKind;
  QKModelComponentKeyButton(const QKModelComponentKeyButton& source) : QKModelKind(source) {}
};

// A keyboard direction pad.
class QKModelComponentKeyMove : public QKModelKind<QKModelComponentKeyMove, QKModelComponent> {
 public:
  static constexpr char kClassName[] = "QKModelComponentKeyMove";
  static constexpr char kDefaultName[] = "Keyboard Move";
  using QKModelKind::QKModelKind;
  QKModelComponentKeyMove(const QKModelComponentKeyMove& source) : QKModelKind(source) {}
};
