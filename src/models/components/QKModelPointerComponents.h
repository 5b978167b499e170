// Mouse and interface-button components.
#pragma once

#include <sstream>
#include <string>

#include "model/QKAttributeFundamental.h"
#include "model/QKAttributeLevel.h"
#include "model/QKAttributePoint.h"
#include "model/QKAttributeString.h"
#include "model/QKModelComponent.h"
#include "model/QKModelKind.h"

// "UI Buttons" names the watched interface object after its first hyphen. While "Enabled":
// "Pressed" true when a touch on it begins; at its end "Pressed" false, then "Released" true.
inline constexpr auto kComponentUIButtonAttributes =
    qkAttributeTable(qkRow<QKAttributeStringList>("UI Buttons"), qkRow<QKAttributeBool>("Enabled").input().value(true),
                     qkRow<QKAttributeBool>("Pressed").output(), qkRow<QKAttributeBool>("Released").output());

// A touch on a named interface object.
class QKBaseModelComponentUIButton : public QKAttributeLevel<QKModelComponent, kComponentUIButtonAttributes> {
 public:
  using QKAttributeLevel::QKAttributeLevel;
};

class QKModelComponentUIButton : public QKModelKind<QKModelComponentUIButton, QKBaseModelComponentUIButton> {
 public:
  static constexpr char kClassName[] = "QKModelComponentUIButton";
  static constexpr char kDefaultName[] = "UI Button";
  using QKModelKind::QKModelKind;
};

// "Mouse Buttons" holds the button as a decimal number in the engine's numbering.
inline constexpr auto kComponentMouseButtonAttributes =
    qkAttributeTable(qkRow<QKAttributeStringList>("Mouse Buttons"), qkRow<QKAttributeBool>("Pressed").output(),
                     qkRow<QKAttributeBool>("Released").output());

// A mouse button.
class QKModelComponentMouseButton
    : public QKModelKind<QKModelComponentMouseButton,
                         QKAttributeLevel<QKModelComponent, kComponentMouseButtonAttributes>> {
 public:
  static constexpr char kClassName[] = "QKModelComponentMouseButton";
  static constexpr char kDefaultName[] = "Mouse Button";
  using QKModelKind::QKModelKind;

  // "Mouse Buttons" read as a formatted stream reads an int: blanks skipped, digits up to the
  // first other character; 0 when the text does not begin with a number.
  int mouseButton() const {
    std::istringstream stream(attr<"Mouse Buttons">()->value());
    int button = 0;
    stream >> button;
    return button;
  }
};

// "Position" sends the pointer position.
inline constexpr auto kComponentMouseMoveAttributes = qkAttributeTable(qkRow<QKAttributePoint>("Position").output());

// The pointer position.
class QKModelComponentMouseMove
    : public QKModelKind<QKModelComponentMouseMove, QKAttributeLevel<QKModelComponent, kComponentMouseMoveAttributes>> {
 public:
  static constexpr char kClassName[] = "QKModelComponentMouseMove";
  static constexpr char kDefaultName[] = "Mouse Move";
  using QKModelKind::QKModelKind;
};

// "Scroll" sends the two scroll amounts.
inline constexpr auto kComponentMouseScrollAttributes = qkAttributeTable(qkRow<QKAttributePoint>("Scroll").output());

// The scroll wheel.
class QKModelComponentMouseScroll
    : public QKModelKind<QKModelComponentMouseScroll,
                         QKAttributeLevel<QKModelComponent, kComponentMouseScrollAttributes>> {
 public:
  static constexpr char kClassName[] = "QKModelComponentMouseScroll";
  static constexpr char kDefaultName[] = "Mouse Scroll";
  using QKModelKind::QKModelKind;
};
