// 2D movement components and the spawner.
#pragma once

#include <cstdint>
#include <string>

#include "model/QKAttribute.h"
#include "model/QKAttributeFundamental.h"
#include "model/QKAttributeLevel.h"
#include "model/QKAttributeString.h"
#include "model/QKModelComponent.h"
#include "model/QKModelKind.h"

// Jumping of a 2D unit.
class QKBaseModelComponentIsoJump : public QKModelComponent {
 public:
  explicit QKBaseModelComponentIsoJump(const std::string& name) : QKModelComponent(name) {}
};

class QKModelComponentIsoJump : public QKModelKind<QKModelComponentIsoJump, QKBaseModelComponentIsoJump> {
 public:
  static constexpr char kClassName[] = "QKModelComponentIsoJump";
  static constexpr char kDefaultName[] = "Ghost Jump";
  using QKModelKind::QKModelKind;
};

// Constant linear and angular velocity.
class QKBaseModelComponentMotor : public QKModelComponent {
 public:
  explicit QKBaseModelComponentMotor(const std::string& name) : QKModelComponent(name) {}
};

class QKModelComponentMotor : public QKModelKind<QKModelComponentMotor, QKBaseModelComponentMotor> {
 public:
  static constexpr char kClassName[] = "QKModelComponentMotor";
  static constexpr char kDefaultName[] = "Motor";
  using QKModelKind::QKModelKind;
};

// Movement driven by buttons and a mathematical operation.
class QKBaseModelComponentMove : public QKModelComponent {
 public:
  explicit QKBaseModelComponentMove(const std::string& name) : QKModelComponent(name) {}
};

class QKModelComponentMove : public QKModelKind<QKModelComponentMove, QKBaseModelComponentMove> {
 public:
  static constexpr char kClassName[] = "QKModelComponentMove";
  static constexpr char kDefaultName[] = "Advanced Move";
  using QKModelKind::QKModelKind;
};

// Maps a rotation onto another.
class QKModelComponentRotationMapper : public QKModelKind<QKModelComponentRotationMapper, QKModelComponent> {
 public:
  static constexpr char kClassName[] = "QKModelComponentRotationMapper";
  static constexpr char kDefaultName[] = "Rotation Mapper";
  using QKModelKind::QKModelKind;
};

// Sliding of a 2D unit.
class QKModelComponentSlide : public QKModelKind<QKModelComponentSlide, QKModelComponent> {
 public:
  static constexpr char kClassName[] = "QKModelComponentSlide";
  static constexpr char kDefaultName[] = "Slide";
  using QKModelKind::QKModelKind;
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
