// The asset objects of characters, units and power-ups as the world's core needs them: their
// kind bits, their collision and destruction sides, their bodies and their look (the asset's
// sprite). Their own behaviour (the character's movement, jumps and power-ups, the unit's
// spawning and wake-up, the power-up's effects) builds on these.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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
  // Remembers the objects that pass one way through the unit, and hurts as the asset rule says.
  void onBeginContact(QKPObject* other, b2Contact* contact, int realContact) override;
  // The end of a contact: the object no longer passes through.
  void onContactHook(QKPObject* other, b2Contact* contact) override;
  // Lets the objects that pass through do so, and never collides with the object it rides on.
  void onPreSolve(QKPObject* other, b2Contact* contact, const b2Manifold* oldManifold) override;
  bool isGround() const override { return groundFlag_; }

  // Whether the object with the normal (from the unit to it, in the unit's body frame) meets
  // the unit solid; a unit with a one-way vector lets objects from the far side pass.
  bool meetsSolid(const QKPObject& other, engine::Vec2 normal) const;
  const std::vector<std::uint32_t>& passThroughIds() const { return passThroughIds_; }

 protected:
  explicit QKPObjectAssetUnit(const std::shared_ptr<QKModelObjectAssetUnit>& model);

 private:
  std::shared_ptr<QKModelObjectAssetUnit> unitModel_;
  bool groundFlag_ = true;
  std::vector<std::uint32_t> passThroughIds_;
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
