// Mouse and interface-button components.
#pragma once

#include <string>

#include "model/QKModelComponent.h"
#include "model/QKModelKind.h"

// A touch on a named interface object.
class QKBaseModelComponentUIButton : public QKModelComponent {
 public:
  explicit QKBaseModelComponentUIButton(const std::string& name) : QKModelComponent(name) {}
};

class QKModelComponentUIButton : public QKModelKind<QKModelComponentUIButton, QKBaseModelComponentUIButton> {
 public:
  static constexpr char kClassName[] = "QKModelComponentUIButton";
  static constexpr char kDefaultName[] = "UI Button";
  using QKModelKind::QKModelKind;
};

// A mouse button.
class QKModelComponentMouseButton : public QKModelKind<QKModelComponentMouseButton, QKModelComponent> {
 public:
  static constexpr char kClassName[] = "QKModelComponentMouseButton";
  static constexpr char kDefaultName[] = "Mouse Button";
  using QKModelKind::QKModelKind;
};

// The pointer position.
class QKModelComponentMouseMove : public QKModelKind<QKModelComponentMouseMove, QKModelComponent> {
 public:
  static constexpr char kClassName[] = "QKModelComponentMouseMove";
  static constexpr char kDefaultName[] = "Mouse Move";
  using QKModelKind::QKModelKind;
};

// The scroll wheel.
class QKModelComponentMouseScroll : public QKModelKind<QKModelComponentMouseScroll, QKModelComponent> {
 public:
  static constexpr char kClassName[] = "QKModelComponentMouseScroll";
  static constexpr char kDefaultName[] = "Mouse Scroll";
  using QKModelKind::QKModelKind;
};
