// 3D physics and movement components.
#pragma once

#include <string>

#include "engine/math/Vec3.h"
#include "model/QKAttributeFundamental.h"
#include "model/QKAttributeLevel.h"
#include "model/QKAttributeString.h"
#include "model/QKAttributeVector3D.h"
#include "model/QKModelComponent.h"
#include "model/QKModelKind.h"
#include "models/components/QKModelAnimationComponents.h"

// The body on top of the shape. "Physics" stands right after "Name", ahead of the shape's
// attributes; false: the body is disabled. "Object Type" is "kDynamic", "kKinematic" or
// "kStatic"; "Affected Asset" is "kNone" or a decimal code (0 every asset, -1 enemies,
// -2 platforms, -3 coins, -4 characters, -5 the path, else an asset model's id). The three
// may be overridden per entity.
inline constexpr auto kComponentPhysics3DAttributes = qkAttributeTable(
    qkRow<QKAttributeBool>("Created").output(), qkRow<QKAttributeBool>("Physics").overridable().after("Name"),
    qkRow<QKAttributeStringList>("Object Type").overridable(),
    qkRow<QKAttributeStringList>("Affected Asset").overridable(), qkRow<QKAttributeFloat>("Friction").value(0.5f),
    qkRow<QKAttributeFloat>("Restitution").value(0.1f), qkRow<QKAttributeFloat>("Mass").min(0.0f).value(1.0f),
    qkRow<QKAttributeVector3D>("Position Factor").value(engine::Vec3(1.0f, 1.0f, 1.0f)),
    qkRow<QKAttributeVector3D>("Rotation Factor").value(engine::Vec3(1.0f, 1.0f, 1.0f)),
    qkRow<QKAttributeBool>("Always Active"), qkRow<QKAttributeBool>("Collide").output());

// A 3D physics body.
class QKModelComponentPhysics3D
    : public QKModelKind<QKModelComponentPhysics3D,
                         QKAttributeLevel<QKModelComponentShape, kComponentPhysics3DAttributes>> {
 public:
  static constexpr char kClassName[] = "QKModelComponentPhysics3D";
  static constexpr char kDefaultName[] = "Physics";
  using QKModelKind::QKModelKind;

  bool alwaysActive() const { return attr<"Always Active">()->value(); }
  float mass() const { return attr<"Mass">()->value(); }
};

// "Affected Direction": the velocities turn with the entity.
inline constexpr auto kComponentPhysics3DMoveAttributes =
    qkAttributeTable(qkRow<QKAttributeBool>("Enabled").input(), qkRow<QKAttributeBool>("Affected Direction"),
                     qkRow<QKAttributeVector3D>("Linear Velocity").input(),
                     qkRow<QKAttributeVector3D>("Angular Velocity").input(), qkRow<QKAttributeFloat>("Duration"));

// Moves a 3D physics body.
class QKModelComponentPhysics3DMove
    : public QKModelKind<QKModelComponentPhysics3DMove,
                         QKAttributeLevel<QKModelComponent, kComponentPhysics3DMoveAttributes>> {
 public:
  static constexpr char kClassName[] = "QKModelComponentPhysics3DMove";
  static constexpr char kDefaultName[] = "Move";
  using QKModelKind::QKModelKind;
};

// "Force": the strength of the move of a dynamic body; "Affected Direction": the received
// position is in the entity's own frame.
inline constexpr auto kComponentMove3DAttributes =
    qkAttributeTable(qkRow<QKAttributeFloat>("Force").value(10.0f), qkRow<QKAttributeVector3D>("Position").input(),
                     qkRow<QKAttributeVector3D>("Rotation").input(), qkRow<QKAttributeBool>("Affected Direction"));

// Moves a 3D entity without physics.
class QKModelComponentMove3D
    : public QKModelKind<QKModelComponentMove3D, QKAttributeLevel<QKModelComponent, kComponentMove3DAttributes>> {
 public:
  static constexpr char kClassName[] = "QKModelComponentMove3D";
  static constexpr char kDefaultName[] = "Move";
  using QKModelKind::QKModelKind;
};
