// The asset objects of characters, units and power-ups as the world's core needs them: their
// kind bits, their collision and destruction sides, their bodies and their look (the asset's
// sprite). Their own behaviour (the character's movement, jumps and power-ups, the unit's
// spawning and wake-up, the power-up's effects) builds on these.
#pragma once

#include <memory>
#include <string>

#include "world2d/QKPObjectAsset.h"
#include "world2d/QKPObjectAssetCharacter.h"

class QKModelObjectAssetPowerup;
class QKModelObjectAssetUnit;

// Shows the asset's sprite as a plain child.
void addAssetSprite(QKPObjectAsset& object);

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
