// The asset objects of characters, units and power-ups as the world's core needs them: their
// kind bits, their collision and destruction sides, their bodies and their look (the asset's
// sprite). Their own behaviour (the character's movement, jumps and power-ups, the unit's
// spawning and wake-up, the power-up's effects) builds on these.
#pragma once

#include <memory>
#include <string>

#include "app/input/QKPControlledObject.h"
#include "world2d/QKPObjectAsset.h"

class QKModelObjectAssetCharacter;
class QKModelObjectAssetPowerup;
class QKModelObjectAssetUnit;

// Shows the asset's sprite as a plain child.
void addAssetSprite(QKPObjectAsset& object);

class QKPObjectAssetCharacter : public QKPObjectAsset, public QKPControlledCharacter {
 public:
  static QKPObjectAssetCharacter* create(const std::shared_ptr<QKModelObjectAssetCharacter>& model);

  // A dynamic body that collides with the world's objects (category 2, mask 1).
  void createBody(b2World* world, bool allowSkip) override;
  bool castsShadow() const override;
  void setActive(bool active) override;
  QKPControlledCharacter* controlledCharacter() override { return this; }

  void jump() override {}
  void releaseJump() override {}
  void startPositiveLean() override {}
  void stopPositiveLean() override {}
  void startNegativeLean() override {}
  void stopNegativeLean() override {}
  void setActionPressed(bool /*pressed*/) override {}
  float leanFactor() const override { return leanFactor_; }
  void setLeanFactor(float factor) override { leanFactor_ = factor; }
  void joystickMove(const engine::Vec2& /*delta*/) override {}
  engine::Vec2 moveTarget() const override { return moveTarget_; }
  void setMoveTarget(const engine::Vec2& target) override { moveTarget_ = target; }
  void setPhysicsPosition(const engine::Vec2& position) override;
  engine::Vec2 characterPosition() const override { return getPosition(); }
  bool isDirectMovement() const override { return false; }
  void clearPowerups() override {}

 protected:
  explicit QKPObjectAssetCharacter(const std::shared_ptr<QKModelObjectAssetCharacter>& model);

 private:
  std::shared_ptr<QKModelObjectAssetCharacter> characterModel_;
  float leanFactor_ = 1.0f;
  engine::Vec2 moveTarget_;
};

class QKPObjectAssetUnit : public QKPObjectAsset {
 public:
  static QKPObjectAssetUnit* create(const std::shared_ptr<QKModelObjectAssetUnit>& model);

  // Moving units get a kinematic body, physics units a dynamic one.
  void createBody(b2World* world, bool allowSkip) override;
  bool castsShadow() const override { return true; }

 protected:
  explicit QKPObjectAssetUnit(const std::shared_ptr<QKModelObjectAssetUnit>& model);

 private:
  std::shared_ptr<QKModelObjectAssetUnit> unitModel_;
};

class QKPObjectAssetPowerup : public QKPObjectAsset {
 public:
  static QKPObjectAssetPowerup* create(const std::shared_ptr<QKModelObjectAssetPowerup>& model);

  const std::string& powerupType() const;
  bool castsShadow() const override { return false; }

 protected:
  explicit QKPObjectAssetPowerup(const std::shared_ptr<QKModelObjectAssetPowerup>& model);

 private:
  std::shared_ptr<QKModelObjectAssetPowerup> powerupModel_;
};
