// The power-ups' test fixture: power-up models of a type, and a running world where they are laid in
// sections, touched, drawn and laid again after a lost life.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "models/QKAttributeAnimation.h"
#include "world2d/QKPAnimationObject.h"
#include "world2d/QKPObjectAssetKinds.h"
#include "world2d/World2dTestSupport.h"

namespace world2dtest {

using engine::Vec2;

// The asset (a new one without it) made a power-up of the type, with an idle animation without
// frames and a 30 × 30 box.
inline std::shared_ptr<QKModelAssetPowerup> powerupAssetOf(const std::string& type, float duration,
                                                           std::shared_ptr<QKModelAssetPowerup> asset = nullptr) {
  if (!asset) asset = QKModelAssetPowerup::create();
  asset->setCollisionBox(engine::Size(30, 30), Vec2::ZERO);
  asset->findAttributeOfType<QKAttributeAnimation>("Idle Animation")
      ->setReferencedModel(QKModelAnimation::create(), true);
  set<QKAttributeStringList>(*asset, "Powerup Type", type);
  set<QKAttributeFloat>(*asset, "Duration", duration);
  set<QKAttributeFloat>(*asset, "Appearance Chance", 100.0f);
  return asset;
}
// A power-up model placing the asset at the position.
inline std::shared_ptr<QKModelObjectAssetPowerup> placedPowerup(const std::shared_ptr<QKModelAssetPowerup>& asset,
                                                                Vec2 position) {
  std::shared_ptr<QKModelObjectAssetPowerup> model = QKModelObjectAssetPowerup::create();
  model->setAsset(asset);
  model->setPosition(position);
  return model;
}
// A power-up of a new asset of the type (or of the asset made that type) at the position.
inline QKPObjectAssetPowerup* powerupOf(const std::string& type, float duration, Vec2 position = Vec2(300, 40),
                                        std::shared_ptr<QKModelAssetPowerup> asset = nullptr) {
  return QKPObjectAssetPowerup::create(placedPowerup(powerupAssetOf(type, duration, std::move(asset)), position));
}

class Powerups : public world2dtest::World2dRunTest {
 protected:
  using Laid = std::shared_ptr<QKModelObjectAssetPowerup>;

  // Puts the power-up into the running world where it stands.
  static QKPObjectAssetPowerup* placed(QKPScreenScene* field, QKPObjectAssetPowerup* powerup) {
    field->adoptIntoWorld(powerup, nullptr);
    return powerup;
  }
  // A coin (a coin and two points) of its own asset, laid in the section at the place.
  static Laid layCoin(const std::shared_ptr<QKModelLevelSection>& section, float x) {
    std::shared_ptr<QKModelAssetPowerup> asset = powerupAssetOf("kPowerupCoin", 0.0f);
    set<QKAttributeFloat>(*asset, "Reward Coins", 1.0f);
    set<QKAttributeFloat>(*asset, "Reward Points", 2.0f);
    return layPowerup(section, asset, x);
  }
  static Laid layCheckpoint(const std::shared_ptr<QKModelLevelSection>& section, float x) {
    return layPowerup(section, powerupAssetOf("kPowerupCheckpoint", 0.0f), x);
  }
  static Laid layPowerup(const std::shared_ptr<QKModelLevelSection>& section,
                         const std::shared_ptr<QKModelAssetPowerup>& asset, float x) {
    Laid model = placedPowerup(asset, Vec2(x, 40));
    section->addChild(model, true);
    return model;
  }
  // The power-up of the model that the world draws: its idle look shows as its child.
  static QKPObjectAssetPowerup* drawnOf(QKPScreenScene* field, const Laid& model) {
    QKPObjectAssetPowerup* drawn = nullptr;
    for (engine::Node* child : field->camera()->getChildren()) {
      auto* powerup = dynamic_cast<QKPObjectAssetPowerup*>(child);
      if (powerup == nullptr || powerup->getTag() != static_cast<int>(model->id())) continue;
      QKPAnimationObject* look = powerup->idleAnimation();
      if (powerup->isVisible() && look != nullptr && look->getParent() == powerup && look->isVisible()) {
        EXPECT_EQ(drawn, nullptr) << "drawn twice";
        drawn = powerup;
      }
    }
    return drawn;
  }
  // The character runs into the place (through the bodies' contact, as a run does).
  static void touchAt(QKPScreenScene* field, const Vec2& place) {
    ASSERT_NE(firstCharacter(field), nullptr);
    field->inputController()->placeCharacters(place);
    frames(3);
  }
  // Whether the world holds a power-up of the model, shown or not (one out of the view is not).
  static bool laid(QKPScreenScene* field, const Laid& model) {
    for (engine::Node* child : field->camera()->getChildren()) {
      auto* powerup = dynamic_cast<QKPObjectAssetPowerup*>(child);
      if (powerup != nullptr && powerup->getTag() == static_cast<int>(model->id()) &&
          powerup->state() != QKPObject::kStateRemoved && powerup->state() != QKPObject::kStateDestroyed) {
        return true;
      }
    }
    return false;
  }
  static void touch(QKPScreenScene* field, const Laid& model) { touchAt(field, model->position(0.0f, 0)); }
  // The life is lost: the world is rebuilt at the checkpoint, or at the start without one.
  static void loseLife(QKPScreenScene* field) {
    firstCharacter(field)->setState(QKPObject::kStateDestroyed);
    field->endGame(true);
    frames(1);
  }
  // A new start: what the store keeps of the checkpoint is all it has of it; the world is made anew.
  QKPScreenScene* startAgainFromTheStore() {
    const std::string kept = checkpointStoreFormat();
    checkpointRecords.clear();
    checkpointStoreParse(kept);
    return run();
  }
};

}  // namespace world2dtest
