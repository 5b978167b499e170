// Touch and keyboard components.
#pragma once

#include <string>

#include "engine/math/Vec2.h"
#include "model/QKAttributeFundamental.h"
#include "model/QKAttributeLevel.h"
#include "model/QKAttributePoint.h"
#include "model/QKAttributeString.h"
#include "model/QKModelComponent.h"
#include "model/QKModelKind.h"

// "X" and "Y" send (coordinate + "Offest") x "Scale" per axis; with "Control Style"
// "kControlStyleAbsolute" the coordinate is the touch position, with any other style the
// distance dragged (and the end of the touch sends 0). "Offest" is the pack key as it stands.
inline constexpr auto kComponentJoystickAttributes =
    qkAttributeTable(qkRow<QKAttributeFloat>("X").output(), qkRow<QKAttributeFloat>("Y").output(),
                     qkRow<QKAttributePoint>("Scale").value(engine::Vec2(1.0f, 1.0f)),
                     qkRow<QKAttributePoint>("Offest"), qkRow<QKAttributeStringList>("Control Style"));

// A touch-drag control.
class QKModelComponentJoystick
    : public QKModelKind<QKModelComponentJoystick, QKAttributeLevel<QKModelComponent, kComponentJoystickAttributes>> {
 public:
  static constexpr char kClassName[] = "QKModelComponentJoystick";
  static constexpr char kDefaultName[] = "Touch Move";
  using QKModelKind::QKModelKind;

  engine::Vec2 scale() const { return attr<"Scale">()->value(); }
  engine::Vec2 offest() const { return attr<"Offest">()->value(); }
  const std::string& controlStyle() const { return attr<"Control Style">()->value(); }
};

// While "Enabled": "Pressed" true when a touch begins; at its end "Released" true, then
// "Pressed" false.
inline constexpr auto kComponentTouchAttributes =
    qkAttributeTable(qkRow<QKAttributeBool>("Enabled").input(), qkRow<QKAttributeBool>("Pressed").output(),
                     qkRow<QKAttributeBool>("Released").output());

// A touch button.
class QKModelComponentTouch
    : public QKModelKind<QKModelComponentTouch, QKAttributeLevel<QKModelComponent, kComponentTouchAttributes>> {
 public:
  static constexpr char kClassName[] = "QKModelComponentTouch";
  static constexpr char kDefaultName[] = "Touch";
  using QKModelKind::QKModelKind;
};

// "Button" holds the editor's key code (0: no key chosen); the runtime translates it.
inline constexpr auto kComponentKeyButtonAttributes =
    qkAttributeTable(qkRow<QKAttributeBool>("Pressed").output(), qkRow<QKAttributeBool>("Released").output(),
                     qkRow<QKAttributeKey>("Button"));

// A keyboard button.
class QKModelComponentKeyButton
    : public QKModelKind<QKModelComponentKeyButton, QKAttributeLevel<QKModelComponent, kComponentKeyButtonAttributes>> {
 public:
  static constexpr char kClassName[] = "QKModelComponentKeyButton";
  static constexpr char kDefaultName[] = "Keyboard Button";
  using QKModelKind::QKModelKind;
};

// The directions of the arrow and WASD keys held; the keys are fixed in the runtime.
inline constexpr auto kComponentKeyMoveAttributes =
    qkAttributeTable(qkRow<QKAttributeFloat>("X").output(), qkRow<QKAttributeFloat>("Y").output());

// A keyboard direction pad.
class QKModelComponentKeyMove
    : public QKModelKind<QKModelComponentKeyMove, QKAttributeLevel<QKModelComponent, kComponentKeyMoveAttributes>> {
 public:
  static constexpr char kClassName[] = "QKModelComponentKeyMove";
  static constexpr char kDefaultName[] = "Keyboard Move";
  using QKModelKind::QKModelKind;
};
