#include "world2d/QKPObjectAssetKinds.h"

#include "engine/2d/Sprite.h"
#include "models/QKModelObject.h"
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

// The animation an asset object shows at rest: a character's default one, a unit's or a
// power-up's idle one.
std::shared_ptr<QKModelAnimation> restingAnimation(const std::shared_ptr<QKModelObject>& model) {
  if (auto character = modelCastExact<QKModelObjectAssetCharacter>(model)) return character->assetDefaultAnimation();
  if (auto unit = modelCastExact<QKModelObjectAssetUnit>(model)) return unit->assetIdleAnimation();
  if (auto powerup = modelCastExact<QKModelObjectAssetPowerup>(model)) return powerup->assetIdleAnimation();
  return {};
}

// The sprite container of the animation's first frame that shows one.
std::shared_ptr<QKModelSpriteContainer> firstFrameContainer(const std::shared_ptr<QKModelAnimation>& animation) {
  if (!animation) return {};
  for (const std::shared_ptr<QKModelObject>& frame : animation->objects()) {
    if (std::shared_ptr<QKModelSpriteContainer> container = frame->displaySprite()) return container;
  }
  return {};
}

}  // namespace

void addAssetSprite(QKPObjectAsset& object) {
  std::shared_ptr<QKModelObject> model = object.model();
  std::shared_ptr<QKModelSpriteContainer> container = model ? model->displaySprite() : nullptr;
  // A loaded asset knows its look only through its resting animation's frames.
  if (!container) container = firstFrameContainer(restingAnimation(model));
  if (!container || container->sprites().empty()) return;
  if (engine::Sprite* sprite = container->getSprite(1.0f, true)) {
    object.addChild(sprite);
    sprite->release();  // getSprite's own reference: the object holds the sprite now
  }
}

// --- Character ---

QKPObjectAssetCharacter::QKPObjectAssetCharacter(const std::shared_ptr<QKModelObjectAssetCharacter>& model)
    : QKPObjectAsset(model), characterModel_(model) {
  setObjectKind(kKindCharacter);
  setCollides(1);
  setDestroyMode(kDestroyEnemyCollision);
}

QKPObjectAssetCharacter* QKPObjectAssetCharacter::create(const std::shared_ptr<QKModelObjectAssetCharacter>& model) {
  return made<QKPObjectAssetCharacter, QKModelObjectAssetCharacter>(new QKPObjectAssetCharacter(model));
}

void QKPObjectAssetCharacter::createBody(b2World* world, bool allowSkip) {
  QKPObjectAsset::createBody(world, allowSkip);
  if (body_ == nullptr) return;
  body_->SetType(b2_dynamicBody);
  body_->SetFixedRotation(gameplaySettings_->fixedRotation());
  if (b2Fixture* fixture = body_->GetFixtureList()) {
    b2Filter filter;
    filter.categoryBits = 0x0002;
    filter.maskBits = 0x0001;
    filter.groupIndex = -1;
    fixture->SetFilterData(filter);
    fixture->SetSensor(false);
  }
}

bool QKPObjectAssetCharacter::castsShadow() const { return characterModel_ && characterModel_->assetCastShadow(); }

void QKPObjectAssetCharacter::setActive(bool active) {
  QKPObjectAsset::setActive(active);
  if (body_ != nullptr) QKPWorldChanges::setEnabled(body_, active);
}

void QKPObjectAssetCharacter::setPhysicsPosition(const engine::Vec2& position) {
  setPosition(position);
  if (body_ != nullptr) {
    QKPWorldChanges::setTransform(body_, b2Vec2(position.x * kWorldScale, position.y * kWorldScale), body_->GetAngle());
  }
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
