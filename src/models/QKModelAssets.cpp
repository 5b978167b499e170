#include "models/QKModelAssets.h"

#include <vector>

#include "models/QKModelHostServices.h"
#include "models/QKTruncatedValue.h"
#include "package/QKModelController.h"

// --- asset ------------------------------------------------------------------------------------

QKModelAsset::QKModelAsset(const QKModelAsset& source) : QKModelKind(source), collisionGroup_(source.collisionGroup_) {}

void QKModelAsset::unpackAttributes(const QKPackedMap& map) {
  QKModelKind::unpackAttributes(map);
  readCollisionGroup();
}

void QKModelAsset::attributeChanged(QKBaseAttribute* attribute, QKAttributeChange changeKind) {
  QKModelKind::attributeChanged(attribute, changeKind);
  if (attribute && attribute == collisionGroupAttribute.get()) readCollisionGroup();
}

void QKModelAsset::readCollisionGroup() {
  if (collisionGroupAttribute) collisionGroup_ = std::stoi(collisionGroupAttribute->value());
}

bool QKModelAsset::hasUsableCollisionShape(float scaleX, float scaleY) const {
  std::shared_ptr<QKModelPolygon> shape = collisionShape();
  return shape && !shape->hasNoPoints() && shape->canMakeShape(scaleX, scaleY);
}

void QKModelAsset::setCollisionBox(const engine::Size& size, const engine::Vec2& offset) {
  std::shared_ptr<QKModelPolygon> shape = collisionShape();
  if (!shape) {
    shape = QKModelController::getInstance()->createModel<QKModelPolygon>();
    collisionShapeAttribute->setReferencedModel(shape, false);
  }
  shape->fitToSize(size, offset, false);
}

void QKModelAsset::fitCollisionBox(const std::shared_ptr<QKModelSpriteContainer>& container) {
  // An empty container is a container without sprites: no frame size, no offset.
  if (!container) {
    setCollisionBox(engine::Size(0.0f, 0.0f), engine::Vec2(0.0f, 0.0f));
    return;
  }
  setCollisionBox(container->sizeAt(0.0f), container->shapeOffset());
}

// --- character --------------------------------------------------------------------------------

QKBaseModelAssetCharacter::QKBaseModelAssetCharacter(const std::string& name) : QKModelAsset(name) {
  castShadowAttribute->setValue(true, true);
}

float selectedCharacterGameOverDelay() {
  const std::vector<std::shared_ptr<QKModelAssetCharacter>> characters =
      QKModelController::getInstance()->getModels<QKModelAssetCharacter>();
  const int selected = QKSaveDataReader::current().selectedCharacter();
  if (selected < 0 || static_cast<std::size_t>(selected) >= characters.size()) return 1.0f;
  const QKModelAssetCharacter& character = *characters[static_cast<std::size_t>(selected)];
  return character.cameraFlash() > character.gameOverDelay() ? character.cameraFlash() : character.gameOverDelay();
}

// --- obstacle ---------------------------------------------------------------------------------

void QKBaseModelAssetObstacle::setIdleAnimation(const std::shared_ptr<QKModelAnimation>& animation) {
  idleAnimationAttribute->setReferencedModel(animation, false);
}

void QKBaseModelAssetObstacle::setIdleSprite(const std::shared_ptr<QKModelSpriteContainer>& container) {
  if (!container) {
    setCollisionBox(engine::Size(10.0f, 10.0f), engine::Vec2(0.0f, 0.0f));
    return;
  }
  idleAnimationAttribute->setSpriteContainer(container);
  fitCollisionBox(idleAnimationAttribute->spriteContainer());
}

// --- power-up ---------------------------------------------------------------------------------

QKBaseModelAssetPowerup::QKBaseModelAssetPowerup(const std::string& name) : QKModelAsset(name) {
  groundThresholdAttribute->setCanBeEmpty(true);
  groundThresholdAttribute->setEmpty(true);
}

std::int32_t QKBaseModelAssetPowerup::rewardCoins() const { return truncateToInt(rewardCoinsAttribute->value()); }

std::int32_t QKBaseModelAssetPowerup::rewardPoints() const { return truncateToInt(rewardPointsAttribute->value()); }

std::int32_t QKBaseModelAssetPowerup::appearanceChance() const {
  return truncateToInt(appearanceChanceAttribute->value());
}

void QKBaseModelAssetPowerup::applyGameplaySettings() const {
  QKGameplaySettingsTarget* gameplay = QKGameplaySettingsTarget::current();
  if (gameplay == nullptr) return;  // no 2D world in this program
  gameplay->pushSnapshot();

  const engine::Vec2& maxSpeed = maxSpeedAttribute->value();
  gameplay->setMoveSpeed(maxSpeed.x / 3.0f, maxSpeed.y / 3.0f);
  gameplay->setGravity(gravityAttribute->value());
  const engine::Vec2& jumpForce = jumpForceAttribute->value();
  gameplay->setUpForce(engine::Vec2(jumpForce.x / 4.0f, jumpForce.y / 4.0f));
  gameplay->setUpForceCounter(jumpCounterAttribute->value());
  gameplay->setUpForceDuration(jumpTimeoutAttribute->value());
  if (!groundThresholdAttribute->isEmpty()) gameplay->setGroundThreshold(groundThresholdAttribute->value());
  gameplay->setUpForceFromGround(jumpFromGroundAttribute->value());
  gameplay->setRightLeanForce(rightLeanForceAttribute->value() / 100.0f);
  gameplay->setLeftLeanForce(leftLeanForceAttribute->value() / 100.0f);
  gameplay->setGameSpeedMin(gameSpeedMinAttribute->value() / 25.0f);
  gameplay->setGameSpeedMax(gameSpeedMaxAttribute->value() / 25.0f);
  gameplay->setGameSpeedIncrease(speedIncreaseAttribute->value() / 25.0f);
  gameplay->setFriction(frictionAttribute->value() / 100.0f);
  gameplay->setSimulationTimeScale(timeWarpAttribute->value() / 50.0f);
  gameplay->setVelocityScale(velocityDragAttribute->value());
  gameplay->setRotationScale(rotationDragAttribute->value());
  const engine::Vec2& bounceForce = bounceForceAttribute->value();
  gameplay->setBounceForce(engine::Vec2(bounceForce.x / 2.0f, bounceForce.y / 2.0f));
  gameplay->setRestitution(bounceAttribute->value() / 100.0f);
  gameplay->setScoreMultiplier(scoreMultiplierAttribute->value());
  const engine::Vec2& airDrag = airDragAttribute->value();
  gameplay->setCharacterFriction(engine::Vec2(1.0f - airDrag.x / 100.0f, 1.0f - airDrag.y / 100.0f));
  gameplay->setPlatformFriction(platformFrictionAttribute->value() / 40.0f);
  gameplay->setGameplayAngleDirection(gameDirectionAttribute->value());
  gameplay->setFixedRotation(fixedRotationAttribute->value());
}
