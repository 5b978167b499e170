#include "world2d/QKPObjectAssetKinds.h"

#include "engine/2d/Sprite.h"
#include "models/QKModelObjectAssetKinds.h"
#include "models/QKModelSpriteContainers.h"
#include "world2d/QKPGameplaySettings.h"
#include "world2d/QKPWorldChanges.h"

namespace {

// The destroy mode of a unit's "Destroy Type".
int destroyModeOf(const std::string& type) {
  if (type == "kDestroyCollision") return QKPObjectAsset::kDestroyCollision;
  if (type == "kDestroyEnemyCollision") return QKPObjectAsset::kDestroyEnemyCollision;
  if (type == "kDestroyAllCollision") return QKPObjectAsset::kDestroyAllCollision;
  return QKPObjectAsset::kDestroyNo;
}

int objectTypeOf(const std::string& type) {
  if (type == "kPlatformObjectType") return 1;
  if (type == "kEnemyObjectType") return 2;
  if (type == "kDecorationObjectType") return 3;
  return 0;
}

template <class T, class Model>
T* made(T* object) {
  object->init();
  object->autorelease();
  addAssetSprite(*object);
  return object;
}

}  // namespace

void addAssetSprite(QKPObjectAsset& object) {
  std::shared_ptr<QKModelObject> model = object.model();
  std::shared_ptr<QKModelSpriteContainer> container = model ? model->displaySprite() : nullptr;
  if (!container || container->sprites().empty()) return;
  if (engine::Sprite* sprite = container->getSprite(1.0f, true)) object.addChild(sprite);
}

// --- Unit ---

QKPObjectAssetUnit::QKPObjectAssetUnit(const std::shared_ptr<QKModelObjectAssetUnit>& model)
    : QKPObjectAsset(model), unitModel_(model) {
  setObjectKind(kKindUnit);
  if (!model) return;
  setCollides(model->collisionType() == "kCharacterCollision" ? 1 : 0);
  setDestroyMode(destroyModeOf(model->destroyType()));
  setObjectType(objectTypeOf(model->objectType()));
  setVelocity(model->linearVelocity());
  setAngularSpeed(model->angularVelocity());
  setVelocityDriven(model->movementType() != "kMovementPhysics");
}

QKPObjectAssetUnit* QKPObjectAssetUnit::create(const std::shared_ptr<QKModelObjectAssetUnit>& model) {
  return made<QKPObjectAssetUnit, QKModelObjectAssetUnit>(new QKPObjectAssetUnit(model));
}

void QKPObjectAssetUnit::createBody(b2World* world, bool allowSkip) {
  QKPObjectAsset::createBody(world, allowSkip);
  if (body_ == nullptr) return;
  if (!isVelocityDriven()) {
    body_->SetType(b2_dynamicBody);
  } else if (velocity().length() > 0.0f || angularSpeed() != 0.0f) {
    body_->SetType(b2_kinematicBody);
  }
}

// --- Power-up ---

QKPObjectAssetPowerup::QKPObjectAssetPowerup(const std::shared_ptr<QKModelObjectAssetPowerup>& model)
    : QKPObjectAsset(model), powerupModel_(model) {
  setObjectKind(kKindPowerup);
}

QKPObjectAssetPowerup* QKPObjectAssetPowerup::create(const std::shared_ptr<QKModelObjectAssetPowerup>& model) {
  return made<QKPObjectAssetPowerup, QKModelObjectAssetPowerup>(new QKPObjectAssetPowerup(model));
}

const std::string& QKPObjectAssetPowerup::powerupType() const {
  static const std::string none;
  return powerupModel_ ? powerupModel_->assetPowerupType() : none;
}
