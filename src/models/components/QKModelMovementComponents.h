// 2D movement components: jump, motor, move, rotation mapper, slide, and the spawner.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/math/Vec2.h"
#include "model/QKAttribute.h"
#include "model/QKAttributeFundamental.h"
#include "model/QKAttributeLevel.h"
#include "model/QKAttributePoint.h"
#include "model/QKAttributeReferences.h"
#include "model/QKAttributeString.h"
#include "model/QKModelComponent.h"
#include "model/QKModelKind.h"
#include "models/QKAttributeAnimation.h"
#include "models/QKDecimalId.h"

class QKModelAnimation;
class QKModelPolygon;
class QKModelSound;

// Keeps a placeholder collision polygon until the package names one: a new model refers to a
// polygon of its own (registered with the model, as everything it refers to), and a
// connections pass that points "Collision Shape" elsewhere unregisters the placeholder it held.
template <class Parent>
class QKPlaceholderShapeLevel : public Parent {
 public:
  // Refers "Collision Shape" to a new empty polygon.
  explicit QKPlaceholderShapeLevel(const std::string& name);
  QKPlaceholderShapeLevel(const QKPlaceholderShapeLevel& source) : Parent(source) {}

  void unpackConnections(const QKPackedMap& map) override;
  void initConnectionsWithDictionary(const engine::__Dictionary* dictionary) override;
};

// A jump of a 2D unit with its own velocity, gravity, count, animations and sounds.
inline constexpr auto kIsoJumpAttributes = qkAttributeTable(
    qkRow<QKAttributePoint>("Jump Velocity").value(engine::Vec2(0.0f, 50.0f)),
    qkRow<QKAttributePoint>("Jump Gravity").value(engine::Vec2(0.0f, 100.0f)),
    qkRow<QKAttributeFloat>("Jump Speed").value(1.0f), qkRow<QKAttributeFloat>("Jump Duration").value(0.75f),
    qkRow<QKAttributeFloat>("Jump Timeout").value(0.25f), qkRow<QKAttributeFloat>("Jump Count").value(1.0f),
    qkRow<QKAttributeBool>("Continuous Jump"), qkRow<QKAttributeBool>("Activate On Release"),
    qkRow<QKAttributeStringList>("Event"), qkRow<QKAttributeBool>("Syncronize Animation"),
    qkRow<QKAttributeShape>("Collision Shape"), qkRow<QKAttributeAnimation>("Animation"),
    qkRow<QKAttributeAnimation>("Ground"), qkRow<QKAttributeSound>("Jump Sound"),
    qkRow<QKAttributeSound>("Double Jump Sound"));

class QKBaseModelComponentIsoJump
    : public QKPlaceholderShapeLevel<QKAttributeLevel<QKModelComponent, kIsoJumpAttributes>> {
 public:
  using QKPlaceholderShapeLevel::QKPlaceholderShapeLevel;

  const engine::Vec2& jumpVelocity() const { return attr<"Jump Velocity">()->value(); }
  const engine::Vec2& jumpGravity() const { return attr<"Jump Gravity">()->value(); }
  float jumpSpeed() const { return attr<"Jump Speed">()->value(); }
  float jumpDuration() const { return attr<"Jump Duration">()->value(); }
  float jumpTimeout() const { return attr<"Jump Timeout">()->value(); }
  float jumpCount() const { return attr<"Jump Count">()->value(); }
  bool continuousJump() const { return attr<"Continuous Jump">()->value(); }
  bool activateOnRelease() const { return attr<"Activate On Release">()->value(); }
  const std::string& event() const { return attr<"Event">()->value(); }
  bool syncronizeAnimation() const { return attr<"Syncronize Animation">()->value(); }
  std::shared_ptr<QKModelPolygon> collisionShape() const;
  std::shared_ptr<QKModelAnimation> animation() const;
  std::shared_ptr<QKModelAnimation> ground() const;
  std::shared_ptr<QKModelSound> jumpSound() const;
  std::shared_ptr<QKModelSound> doubleJumpSound() const;
};

class QKModelComponentIsoJump : public QKModelKind<QKModelComponentIsoJump, QKBaseModelComponentIsoJump> {
 public:
  static constexpr char kClassName[] = "QKModelComponentIsoJump";
  static constexpr char kDefaultName[] = "Ghost Jump";
  using QKModelKind::QKModelKind;
};

// Constant linear and angular velocities with multipliers, for the objects of one asset.
inline constexpr auto kMotorAttributes = qkAttributeTable(
    qkRow<QKAttributePoint>("Linear Velocity"), qkRow<QKAttributeFloat>("Angular Velocity"),
    qkRow<QKAttributeStringList>("Event"), qkRow<QKAttributePoint>("Linear Multiplier").value(engine::Vec2(1.0f, 1.0f)),
    qkRow<QKAttributeFloat>("Angular Multiplier").value(1.0f), qkRow<QKAttributeStringList>("Affected asset"));

class QKBaseModelComponentMotor : public QKAttributeLevel<QKModelComponent, kMotorAttributes> {
 public:
  using QKAttributeLevel::QKAttributeLevel;

  const engine::Vec2& linearVelocity() const { return attr<"Linear Velocity">()->value(); }
  float angularVelocity() const { return attr<"Angular Velocity">()->value(); }
  const std::string& event() const { return attr<"Event">()->value(); }
  const engine::Vec2& linearMultiplier() const { return attr<"Linear Multiplier">()->value(); }
  float angularMultiplier() const { return attr<"Angular Multiplier">()->value(); }
  // The asset id "Affected asset" holds as decimal text; 0 when the text holds no number.
  std::uint32_t affectedAssetId() const { return decimalIdFromText(attr<"Affected asset">()->value()); }
};

class QKModelComponentMotor : public QKModelKind<QKModelComponentMotor, QKBaseModelComponentMotor> {
 public:
  static constexpr char kClassName[] = "QKModelComponentMotor";
  static constexpr char kDefaultName[] = "Motor";
  using QKModelKind::QKModelKind;
};

// A move driven by an event: velocities that may be left empty (an empty one leaves the
// object's own), a mathematical operation, a timeout, an animation and a sound.
inline constexpr auto kMoveAttributes = qkAttributeTable(
    qkRow<QKAttributeShape>("Collision Shape"), qkRow<QKAttributeAnimation>("Animation"),
    qkRow<QKAttributeSound>("Sound"), qkRow<QKAttributeBool>("Activate On Release"),
    qkRow<QKAttributeBool>("Forced Switch Button"), qkRow<QKAttributePoint>("Linear Velocity").emptyAtStart(),
    qkRow<QKAttributeFloat>("Angular Velocity").emptyAtStart(), qkRow<QKAttributeStringList>("Mathematical Operation"),
    qkRow<QKAttributeStringList>("Event"), qkRow<QKAttributeStringList>("Affected asset"),
    qkRow<QKAttributeFloat>("Timeout"));

class QKBaseModelComponentMove : public QKPlaceholderShapeLevel<QKAttributeLevel<QKModelComponent, kMoveAttributes>> {
 public:
  using QKPlaceholderShapeLevel::QKPlaceholderShapeLevel;

  std::shared_ptr<QKModelPolygon> collisionShape() const;
  std::shared_ptr<QKModelAnimation> animation() const;
  std::shared_ptr<QKModelSound> sound() const;
  bool activateOnRelease() const { return attr<"Activate On Release">()->value(); }
  bool forcedSwitchButton() const { return attr<"Forced Switch Button">()->value(); }
  const engine::Vec2& linearVelocity() const { return attr<"Linear Velocity">()->value(); }
  float angularVelocity() const { return attr<"Angular Velocity">()->value(); }
  const std::string& mathematicalOperation() const { return attr<"Mathematical Operation">()->value(); }
  const std::string& event() const { return attr<"Event">()->value(); }
  float timeout() const { return attr<"Timeout">()->value(); }
  // The asset id "Affected asset" holds as decimal text; 0 when the text holds no number.
  std::uint32_t affectedAssetId() const { return decimalIdFromText(attr<"Affected asset">()->value()); }
  // False exactly when the velocity may be empty and that axis (or the angle) is empty.
  bool hasLinearVelocityX() const { return hasAxis(0); }
  bool hasLinearVelocityY() const { return hasAxis(1); }
  bool hasAngularVelocity() const { return !attr<"Angular Velocity">()->isEmpty(); }

 private:
  bool hasAxis(std::size_t axis) const {
    const QKAttributePoint& velocity = *attr<"Linear Velocity">();
    return !(velocity.canBeEmpty() && velocity.isAxisEmpty(axis));
  }
};

class QKModelComponentMove : public QKModelKind<QKModelComponentMove, QKBaseModelComponentMove> {
 public:
  static constexpr char kClassName[] = "QKModelComponentMove";
  static constexpr char kDefaultName[] = "Advanced Move";
  using QKModelKind::QKModelKind;
};

// Shows the frame of its animation that matches the object's rotation.
inline constexpr auto kRotationMapperAttributes = qkAttributeTable(qkRow<QKAttributeAnimation>("Animation"));

class QKModelComponentRotationMapper
    : public QKModelKind<QKModelComponentRotationMapper,
                         QKAttributeLevel<QKModelComponent, kRotationMapperAttributes>> {
 public:
  static constexpr char kClassName[] = "QKModelComponentRotationMapper";
  static constexpr char kDefaultName[] = "Rotation Mapper";
  using QKModelKind::QKModelKind;

  std::shared_ptr<QKModelAnimation> animation() const;
};

// Sliding of a 2D unit, with a collision shape of its own while it slides (none by default).
inline constexpr auto kSlideAttributes =
    qkAttributeTable(qkRow<QKAttributeShape>("Collision Shape"), qkRow<QKAttributeAnimation>("Animation"),
                     qkRow<QKAttributeStringList>("Event"), qkRow<QKAttributeSound>("Slide Sound"));

class QKModelComponentSlide
    : public QKModelKind<QKModelComponentSlide, QKAttributeLevel<QKModelComponent, kSlideAttributes>> {
 public:
  static constexpr char kClassName[] = "QKModelComponentSlide";
  static constexpr char kDefaultName[] = "Slide";
  using QKModelKind::QKModelKind;

  std::shared_ptr<QKModelPolygon> collisionShape() const;
  std::shared_ptr<QKModelAnimation> animation() const;
  const std::string& event() const { return attr<"Event">()->value(); }
  std::shared_ptr<QKModelSound> slideSound() const;
};

// Spawns objects of an asset at a rate while enabled; each new object leaves through "Object".
inline constexpr auto kSpawnerAttributes =
    qkAttributeTable(qkRow<QKAttributeBool>("Enabled").input(), qkRow<QKAttribute>("Object").output(),
                     qkRow<QKAttributeFloat>("Spawn Rate").variance().value(1.0f),
                     qkRow<QKAttributeStringList>("Spawn Action"), qkRow<QKAttributeStringList>("Spawn Asset"));

class QKModelComponentSpawner
    : public QKModelKind<QKModelComponentSpawner, QKAttributeLevel<QKModelComponent, kSpawnerAttributes>> {
 public:
  static constexpr char kClassName[] = "QKModelComponentSpawner";
  static constexpr char kDefaultName[] = "Spawner";
  using QKModelKind::QKModelKind;

  // One sample of the rate with its variable part; not held to the rate's limits.
  float randomSpawnRate() const { return attr<"Spawn Rate">()->randomizedValue(); }
  // Held to the limits; notifies when the rate changes.
  void setSpawnRate(float rate) { attr<"Spawn Rate">()->setValue(rate, false); }
  const std::string& spawnAction() const { return attr<"Spawn Action">()->value(); }
  void setSpawnAction(const std::string& action) { attr<"Spawn Action">()->setValue(action, false); }
  // The runtime id of the asset to spawn, as decimal text.
  std::string spawnAsset() const { return attr<"Spawn Asset">()->value(); }
};
