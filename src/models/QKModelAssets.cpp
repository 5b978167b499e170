/*
 * Implements the behaviour of game assets: collision shapes and groups, the idle look of
 * obstacles, the wait after a character's game over, and the gameplay changes a power-up brings.
 * Setting an obstacle's sprite updates its animation first and then refits the collision box from
 * the sprite container. A power-up converts its editor values to the scales of the running 2D
 * world and writes them through the current gameplay target, when there is one.
 */
#include "models/QKModelAssets.h"

#include <vector>

#include "model/QKFarValues.h"
#include "models/QKModelHostServices.h"
#include "models/QKTruncatedValue.h"
#include "package/QKModelController.h"

// --- asset ------------------------------------------------------------------------------------

QKModelAsset::QKModelAsset(const QKModelAsset& source) : QKModelKind(source), collisionGroup_(source.collisionGroup_) {}

// The base class must read the attributes first, because the cached group number is taken from the
// freshly read text.
void QKModelAsset::unpackAttributes(const QKPackedMap& map) {
  QKModelKind::unpackAttributes(map);
  readCollisionGroup();
}

// Keeps collisionGroup_ in step with later edits of the attribute; changes to other attributes
// leave the cache alone.
void QKModelAsset::attributeChanged(QKBaseAttribute* attribute, QKAttributeChange changeKind) {
  QKModelKind::attributeChanged(attribute, changeKind);
  if (attribute && attribute == attr<"Collision Group">()) readCollisionGroup();
}

// The choice is stored as text, so "3" becomes 3. The text has to begin with a number, since
// std::stoi throws otherwise.
void QKModelAsset::readCollisionGroup() {
  if (const QKAttributeStringList* group = attr<"Collision Group">()) collisionGroup_ = std::stoi(group->value());
}

// The tests run from cheap to specific: a shape must exist, have points and lie within the world
// at this scale before canMakeShape is asked. A shape that is too far out is also reported through
// refuseFarModel.
bool QKModelAsset::hasUsableCollisionShape(float scaleX, float scaleY) const {
  std::shared_ptr<QKModelPolygon> shape = collisionShape();
  if (!shape || shape->hasNoPoints()) return false;
  if (!shape->withinWorld(scaleX, scaleY)) {
    refuseFarModel(*this, "collision shape");
    return false;
  }
  return shape->canMakeShape(scaleX, scaleY);
}

// An existing polygon is refitted in place; a new one is created and attached to the attribute
// only when there is none.
void QKModelAsset::setCollisionBox(const engine::Size& size, const engine::Vec2& offset) {
  std::shared_ptr<QKModelPolygon> shape = collisionShape();
  if (!shape) {
    shape = QKModelController::getInstance()->createModel<QKModelPolygon>();
    attr<"Collision Shape">()->setReferencedModel(shape, false);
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

float selectedCharacterGameOverDelay() {
  // The selected character is an index into this list, so its meaning depends on the order
  // getModels returns. With two characters, index 2 or -1 gives 1; a camera flash of 0.5 and a
  // delay of 2 give 2, the longer of the two.
  const std::vector<std::shared_ptr<QKModelAssetCharacter>> characters =
      QKModelController::getInstance()->getModels<QKModelAssetCharacter>();
  const int selected = QKSaveDataReader::current().selectedCharacter();
  if (selected < 0 || static_cast<std::size_t>(selected) >= characters.size()) return 1.0f;
  const QKModelAssetCharacter& character = *characters[static_cast<std::size_t>(selected)];
  return character.cameraFlash() > character.gameOverDelay() ? character.cameraFlash() : character.gameOverDelay();
}

// --- obstacle ---------------------------------------------------------------------------------

void QKBaseModelAssetObstacle::setIdleAnimation(const std::shared_ptr<QKModelAnimation>& animation) {
  attr<"Idle Animation">()->setReferencedModel(animation, false);
}

// Without a container the box becomes 10 by 10 around no offset, and the idle animation stays as
// it was.
void QKBaseModelAssetObstacle::setIdleSprite(const std::shared_ptr<QKModelSpriteContainer>& container) {
  if (!container) {
    setCollisionBox(engine::Size(10.0f, 10.0f), engine::Vec2(0.0f, 0.0f));
    return;
  }
  // Must come before the refit, which reads the container back from the attribute.
  attr<"Idle Animation">()->setSpriteContainer(container);
  fitCollisionBox(attr<"Idle Animation">()->spriteContainer());
}

// --- power-up ---------------------------------------------------------------------------------

std::int32_t QKBaseModelAssetPowerup::rewardCoins() const { return truncateToInt(attr<"Reward Coins">()->value()); }

std::int32_t QKBaseModelAssetPowerup::rewardPoints() const { return truncateToInt(attr<"Reward Points">()->value()); }

std::int32_t QKBaseModelAssetPowerup::appearanceChance() const {
  return truncateToInt(attr<"Appearance Chance">()->value());
}

// Nothing here undoes the change: each call leaves one more snapshot on the target.
void QKBaseModelAssetPowerup::applyGameplaySettings() const {
  QKGameplaySettingsTarget* gameplay = QKGameplaySettingsTarget::current();
  if (gameplay == nullptr) return;  // no 2D world in this program
  // Taken before the first setter, so that the snapshot does not include values written below.
  gameplay->pushSnapshot();

  const engine::Vec2& maxSpeed = attr<"Max Speed">()->value();
  // The divisors turn editor units into world units: a maximum speed of (9, 3) becomes a move
  // speed of (3, 1).
  gameplay->setMoveSpeed(maxSpeed.x / 3.0f, maxSpeed.y / 3.0f);
  // Box2D's world takes the gravity: one beyond what it holds keeps the gravity there is.
  const engine::Vec2& gravity = attr<"Gravity">()->value();
  if (modelWithinWorld(*this, "gravity", gravity.x, gravity.y)) gameplay->setGravity(gravity);
  const engine::Vec2& jumpForce = attr<"Jump Force">()->value();
  gameplay->setUpForce(engine::Vec2(jumpForce.x / 4.0f, jumpForce.y / 4.0f));
  gameplay->setUpForceCounter(attr<"Jump Counter">()->value());
  gameplay->setUpForceDuration(attr<"Jump Timeout">()->value());
  // An empty threshold means the power-up has no opinion, so the world keeps its current one.
  if (!attr<"Ground Threshold">()->isEmpty()) gameplay->setGroundThreshold(attr<"Ground Threshold">()->value());
  gameplay->setUpForceFromGround(attr<"Jump From Ground">()->value());
  gameplay->setRightLeanForce(attr<"Right Lean Force">()->value() / 100.0f);
  gameplay->setLeftLeanForce(attr<"Left Lean Force">()->value() / 100.0f);
  // The three game speed values share the divisor 25 and must keep doing so to stay comparable: 75
  // becomes 3.
  gameplay->setGameSpeedMin(attr<"Game Speed Min">()->value() / 25.0f);
  gameplay->setGameSpeedMax(attr<"Game Speed Max">()->value() / 25.0f);
  gameplay->setGameSpeedIncrease(attr<"Speed Increase">()->value() / 25.0f);
  gameplay->setFriction(attr<"Friction">()->value() / 100.0f);
  // A time warp of 50 is normal speed, scale 1; 25 halves it.
  gameplay->setSimulationTimeScale(attr<"Time Warp">()->value() / 50.0f);
  gameplay->setVelocityScale(attr<"Velocity Drag">()->value());
  gameplay->setRotationScale(attr<"Rotation Drag">()->value());
  const engine::Vec2& bounceForce = attr<"Bounce Force">()->value();
  gameplay->setBounceForce(engine::Vec2(bounceForce.x / 2.0f, bounceForce.y / 2.0f));
  gameplay->setRestitution(attr<"Bounce">()->value() / 100.0f);
  gameplay->setScoreMultiplier(attr<"Score Multiplier">()->value());
  const engine::Vec2& airDrag = attr<"Air Drag">()->value();
  // Drag is a percentage lost, friction the share kept: an air drag of (20, 0) gives (0.8, 1).
  gameplay->setCharacterFriction(engine::Vec2(1.0f - airDrag.x / 100.0f, 1.0f - airDrag.y / 100.0f));
  gameplay->setPlatformFriction(attr<"Platform Friction">()->value() / 40.0f);
  gameplay->setGameplayAngleDirection(attr<"Game Direction">()->value());
  gameplay->setFixedRotation(attr<"Fixed Rotation">()->value());
}
