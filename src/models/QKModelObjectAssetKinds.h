// The objects that place a character, a power-up or a unit (obstacle, enemy, platform...) in a
// 2D world. The 2D world asks these objects, not their assets, for the asset's values.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/math/Vec2.h"
#include "model/QKAttributeFundamental.h"
#include "model/QKAttributeLevel.h"
#include "model/QKAttributePoint.h"
#include "model/QKAttributeString.h"
#include "model/QKModelKind.h"
#include "models/QKModelAssets.h"
#include "models/QKModelObjectAsset.h"

class QKModelComponentSpawner;
class QKModelComponentWakeup;

// One value of an object's asset, read with the asset's getter; the value type's empty value
// (no model, 0, false, an empty text) when the object has no asset of the class it expects.
template <class Asset, class Owner, class Result>
Result readAssetValue(const std::shared_ptr<Asset>& asset, Result (Owner::*getter)() const) {
  if (asset) return ((*asset).*getter)();
  if constexpr (std::is_reference_v<Result>) {
    static const std::remove_cvref_t<Result> empty{};
    return empty;
  } else {
    return Result{};
  }
}

// Places a character asset.
class QKModelObjectAssetCharacter : public QKModelKind<QKModelObjectAssetCharacter, QKModelObjectAsset> {
 public:
  static constexpr char kClassName[] = "QKModelObjectAssetCharacter";
  static constexpr char kDefaultName[] = "";
  using QKModelKind::QKModelKind;

  // "Asset" when it is exactly a character asset; empty otherwise.
  std::shared_ptr<QKModelAssetCharacter> characterAsset() const {
    return modelCastExact<QKModelAssetCharacter>(asset());
  }

  std::shared_ptr<QKModelAnimation> assetDefaultAnimation() const {
    return read(&QKBaseModelAssetCharacter::defaultAnimation);
  }
  std::shared_ptr<QKModelAnimation> assetShootingAnimation() const {
    return read(&QKBaseModelAssetCharacter::shootingAnimation);
  }
  std::shared_ptr<QKModelAnimation> assetBulletAnimation() const {
    return read(&QKBaseModelAssetCharacter::bulletAnimation);
  }
  std::shared_ptr<QKModelAnimation> assetJumpAnimation() const {
    return read(&QKBaseModelAssetCharacter::jumpAnimation);
  }
  std::shared_ptr<QKModelAnimation> assetMoveAnimation() const {
    return read(&QKBaseModelAssetCharacter::moveAnimation);
  }
  std::shared_ptr<QKModelAnimation> assetDefeatedAnimation() const {
    return read(&QKBaseModelAssetCharacter::defeatedAnimation);
  }
  std::shared_ptr<QKModelSound> assetGroundCollision() const {
    return read(&QKBaseModelAssetCharacter::groundCollision);
  }
  std::shared_ptr<QKModelSound> assetJumpSound() const { return read(&QKBaseModelAssetCharacter::jumpSound); }
  std::shared_ptr<QKModelSound> assetShootSound() const { return read(&QKBaseModelAssetCharacter::shootSound); }
  std::shared_ptr<QKModelSound> assetDefeatedSound() const { return read(&QKBaseModelAssetCharacter::defeatedSound); }
  float assetCameraShake() const { return read(&QKBaseModelAssetCharacter::cameraShake); }
  float assetCameraFlash() const { return read(&QKBaseModelAssetCharacter::cameraFlash); }
  float assetFallAttribute() const { return read(&QKBaseModelAssetCharacter::fallAttribute); }
  bool assetCastShadow() const { return read(&QKBaseModelAssetCharacter::castShadow); }
  bool assetAutoTilt() const { return read(&QKBaseModelAssetCharacter::autoTilt); }

 private:
  template <class Result>
  Result read(Result (QKBaseModelAssetCharacter::*getter)() const) const {
    return readAssetValue(characterAsset(), getter);
  }
};

// Places a power-up asset.
class QKModelObjectAssetPowerup : public QKModelKind<QKModelObjectAssetPowerup, QKModelObjectAsset> {
 public:
  static constexpr char kClassName[] = "QKModelObjectAssetPowerup";
  static constexpr char kDefaultName[] = "";
  using QKModelKind::QKModelKind;

  // "Asset" when it is exactly a power-up asset; empty otherwise.
  std::shared_ptr<QKModelAssetPowerup> powerupAsset() const { return modelCastExact<QKModelAssetPowerup>(asset()); }

  // The asset's "Idle Sound".
  std::shared_ptr<QKModelSound> idleSound() const override { return read(&QKBaseModelAssetPowerup::idleSound); }
  std::shared_ptr<QKModelAnimation> assetIdleAnimation() const { return read(&QKBaseModelAssetPowerup::idleAnimation); }
  std::shared_ptr<QKModelAnimation> assetStartAnimation() const {
    return read(&QKBaseModelAssetPowerup::startAnimation);
  }
  std::shared_ptr<QKModelSound> assetStartSound() const { return read(&QKBaseModelAssetPowerup::startSound); }
  std::shared_ptr<QKModelSound> assetEndSound() const { return read(&QKBaseModelAssetPowerup::endSound); }
  // The three counts truncated toward zero.
  std::int32_t assetRewardCoins() const { return read(&QKBaseModelAssetPowerup::rewardCoins); }
  std::int32_t assetRewardPoints() const { return read(&QKBaseModelAssetPowerup::rewardPoints); }
  std::int32_t assetAppearanceChance() const { return read(&QKBaseModelAssetPowerup::appearanceChance); }
  bool assetShowCoinReward() const { return read(&QKBaseModelAssetPowerup::showCoinReward); }
  bool assetShowPointsReward() const { return read(&QKBaseModelAssetPowerup::showPointsReward); }
  float assetCameraShake() const { return read(&QKBaseModelAssetPowerup::cameraShake); }
  float assetCameraFlash() const { return read(&QKBaseModelAssetPowerup::cameraFlash); }
  float assetDuration() const { return read(&QKBaseModelAssetPowerup::duration); }
  const std::string& assetPowerupType() const { return read(&QKBaseModelAssetPowerup::powerupType); }
  const std::string& assetAnimationPlacement() const { return read(&QKBaseModelAssetPowerup::animationPlacement); }
  const std::string& assetAnimationBehaviour() const { return read(&QKBaseModelAssetPowerup::animationBehaviour); }

 private:
  template <class Result>
  Result read(Result (QKBaseModelAssetPowerup::*getter)() const) const {
    return readAssetValue(powerupAsset(), getter);
  }
};

// Places an obstacle asset as an enemy, platform, decoration, bullet or wheel: how it moves,
// collides and is destroyed, preset from its "Object Type" whenever that changes. A wake-up
// and a spawner component child, when it has them, tell when it wakes and what it spawns.
// "Object Type" and "Movement Type" are kept at the head of the attribute list, ahead of "Name".
inline constexpr auto kObjectAssetUnitAttributes = qkAttributeTable(
    qkRow<QKAttributeStringList>("Object Type").before("Name"),
    qkRow<QKAttributeStringList>("Movement Type").after("Object Type"),
    qkRow<QKAttributePoint>("Linear Velocity").variance(), qkRow<QKAttributeFloat>("Angular Velocity").variance(),
    qkRow<QKAttributeStringList>("Collision Type"), qkRow<QKAttributeStringList>("Destroy Type"));

class QKBaseModelObjectAssetUnit : public QKAttributeLevel<QKModelObjectAsset, kObjectAssetUnitAttributes> {
 public:
  using QKAttributeLevel::QKAttributeLevel;
  // The components are found again as the clone gives the copy its children.
  QKBaseModelObjectAssetUnit(const QKBaseModelObjectAssetUnit& source) : QKAttributeLevel(source) {}

  // After the base's notification, a change of "Object Type" presets the movement, collision
  // and destruction of the type (and a bullet's velocities); a type of another text presets
  // nothing. Loading notifies nothing, so stored values stay as they are.
  void attributeChanged(QKBaseAttribute* attribute, QKAttributeChange changeKind) override;
  // A wake-up or spawner component child (exact class) becomes the unit's one; a later one
  // replaces it.
  void childAdded(const std::shared_ptr<QKModel>& child) override;
  void childRemoved(const std::shared_ptr<QKModel>& child) override;
  void childrenRemoved(const std::vector<std::shared_ptr<QKModel>>& children) override;
  void collectHeldModels(std::vector<const QKModel*>& held) const override;

  // "Asset" when it is exactly an obstacle asset; empty otherwise.
  std::shared_ptr<QKModelAssetObstacle> obstacleAsset() const { return modelCastExact<QKModelAssetObstacle>(asset()); }
  // The obstacle's "Idle Sound".
  std::shared_ptr<QKModelSound> idleSound() const override { return read(&QKBaseModelAssetObstacle::idleSound); }
  std::shared_ptr<QKModelAnimation> assetIdleAnimation() const {
    return read(&QKBaseModelAssetObstacle::idleAnimation);
  }
  std::shared_ptr<QKModelAnimation> assetDefeatedAnimation() const {
    return read(&QKBaseModelAssetObstacle::defeatedAnimation);
  }
  std::shared_ptr<QKModelSound> assetDeathSound() const { return read(&QKBaseModelAssetObstacle::deathSound); }
  std::shared_ptr<QKModelSound> assetWakeUpSound() const { return read(&QKBaseModelAssetObstacle::wakeUpSound); }

  // "kDecorationObjectType", "kPlatformObjectType", "kPhysicsObjectType", "kEnemyObjectType",
  // "kBulletObjectType", "kBulletCharacterObjectType" or "kWheelObjectType".
  const std::string& objectType() const { return attr<"Object Type">()->value(); }
  // "kMovementLinear" or "kMovementPhysics".
  const std::string& movementType() const { return attr<"Movement Type">()->value(); }
  // "kNoCollision" or "kCharacterCollision".
  const std::string& collisionType() const { return attr<"Collision Type">()->value(); }
  // "kDestroyNo", "kDestroyCollision", "kDestroyEnemyCollision" or "kDestroyAllCollision".
  const std::string& destroyType() const { return attr<"Destroy Type">()->value(); }
  const engine::Vec2& linearVelocity() const { return attr<"Linear Velocity">()->value(); }
  const engine::Vec2& linearVelocityVariable() const { return attr<"Linear Velocity">()->variableValue(); }
  float angularVelocity() const { return attr<"Angular Velocity">()->value(); }
  float angularVelocityVariable() const { return attr<"Angular Velocity">()->variableValue(); }

  // Each stores the value and notifies when it changes (the velocity held to its limits).
  void setMovementType(const std::string& type) { attr<"Movement Type">()->setValue(type, false); }
  void setCollisionType(const std::string& type) { attr<"Collision Type">()->setValue(type, false); }
  void setDestroyType(const std::string& type) { attr<"Destroy Type">()->setValue(type, false); }
  void setLinearVelocity(const engine::Vec2& velocity) { attr<"Linear Velocity">()->setValue(velocity, false); }

  // The wake-up component's rules and distances. Without one both rules are "kNoWakeup" and
  // both distances 0.
  std::string wakeUpType() const;
  std::string sleepType() const;
  float wakeupDistance() const;
  float sleepDistance() const;

  bool hasSpawner() const override { return spawnerModel_ != nullptr; }
  // One sample of the spawner's "Spawn Rate" with its variable part; 1 without a spawner.
  float spawnRate() const override;
  // The spawner's "Spawn Action"; empty without a spawner.
  std::string spawnAction() const;
  // With a spawner, set its action (notifying a change) or its rate (held to the rate's
  // limits, notifying a change); without one they do nothing.
  void setSpawnAction(const std::string& action);
  void setSpawnRate(float rate);
  // On: gives the unit a new registered spawner unless it has one. Off: removes its spawner.
  void setSpawnerEnabled(bool enabled);

 private:
  // What one "Object Type" presets.
  struct ObjectTypePreset;
  static const std::vector<ObjectTypePreset>& objectTypePresets();

  void applyObjectTypePreset();
  template <class Result>
  Result read(Result (QKBaseModelAssetObstacle::*getter)() const) const {
    return readAssetValue(obstacleAsset(), getter);
  }

  std::shared_ptr<QKModelComponentWakeup> wakeupModel_;
  std::shared_ptr<QKModelComponentSpawner> spawnerModel_;
};

class QKModelObjectAssetUnit : public QKModelKind<QKModelObjectAssetUnit, QKBaseModelObjectAssetUnit> {
 public:
  static constexpr char kClassName[] = "QKModelObjectAssetUnit";
  static constexpr char kDefaultName[] = "";
  using QKModelKind::QKModelKind;
};
