// Assets: the reusable descriptions that 2D objects place (characters, obstacles, power-ups),
// with their collision shape and collision group.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/math/Size.h"
#include "engine/math/Vec2.h"
#include "model/QKAttributeFundamental.h"
#include "model/QKAttributePoint.h"
#include "model/QKAttributeReferences.h"
#include "model/QKAttributeString.h"
#include "model/QKModelCompound.h"
#include "model/QKModelKind.h"
#include "models/QKAttributeAnimation.h"
#include "models/QKModelResources.h"
#include "models/QKModelShapes.h"
#include "models/QKModelSpriteContainers.h"

// The base of every asset: the collision shape its bodies are built from and the collision
// group the 3D physics sorts it by.
class QKModelAsset : public QKModelKind<QKModelAsset, QKModelCompound> {
 public:
  static constexpr char kClassName[] = "QKModelAsset";
  static constexpr char kDefaultName[] = "";
  using QKModelKind::QKModelKind;
  // Copies the collision group number.
  QKModelAsset(const QKModelAsset& source);

  // Reads the collision group from "Collision Group" afterwards (see collisionGroup).
  void unpackAttributes(const QKPackedMap& map) override;
  // After the base's notification, a change of "Collision Group" is read again.
  void attributeChanged(QKBaseAttribute* attribute, QKAttributeChange changeKind) override;

  // The sprite container that shows the asset; none for a plain asset.
  virtual std::shared_ptr<QKModelSpriteContainer> spriteContainer() const { return {}; }

  std::shared_ptr<QKModelPolygon> collisionShape() const { return collisionShapeAttribute->referencedModel(); }
  // The number "Collision Group" holds, read like std::stoi (white space, a sign, digits;
  // whatever follows is ignored). A text without a number at its start, an empty one
  // included, throws std::invalid_argument, and one beyond the int range std::out_of_range;
  // the number then keeps its previous value. -1 to -4 are the enemy, platform, coin and
  // character groups of the 3D physics.
  std::int32_t collisionGroup() const { return collisionGroup_; }
  // Whether the shape exists, has points, and makes a Box2D shape at that scale.
  bool hasUsableCollisionShape(float scaleX, float scaleY) const;
  // Adds a box of that size around minus the offset to the collision shape, making (and
  // registering) a polygon first when there is none.
  void setCollisionBox(const engine::Size& size, const engine::Vec2& offset);
  // setCollisionBox with the container's frame size at time 0 and its shape offset.
  void fitCollisionBox(const std::shared_ptr<QKModelSpriteContainer>& container);

 protected:
  QKAttributeSlot<QKAttributeShape> collisionShapeAttribute = declareAttribute<QKAttributeShape>("Collision Shape");
  QKAttributeSlot<QKAttributeStringList> collisionGroupAttribute =
      declareAttribute<QKAttributeStringList>("Collision Group");

 private:
  void readCollisionGroup();

  std::int32_t collisionGroup_ = 0;
};

// A playable character: its animations and sounds, the camera effects of its defeat, and how
// the player gets it.
class QKBaseModelAssetCharacter : public QKModelAsset {
 public:
  explicit QKBaseModelAssetCharacter(const std::string& name);
  QKBaseModelAssetCharacter(const QKBaseModelAssetCharacter& source) : QKModelAsset(source) {}

  // The container of "Default Animation".
  std::shared_ptr<QKModelSpriteContainer> spriteContainer() const override {
    return defaultAnimationAttribute->spriteContainer();
  }

  std::shared_ptr<QKModelAnimation> defaultAnimation() const { return defaultAnimationAttribute->referencedModel(); }
  std::shared_ptr<QKModelAnimation> shootingAnimation() const { return shootingAnimationAttribute->referencedModel(); }
  std::shared_ptr<QKModelAnimation> bulletAnimation() const { return bulletAnimationAttribute->referencedModel(); }
  std::shared_ptr<QKModelAnimation> jumpAnimation() const { return jumpAnimationAttribute->referencedModel(); }
  std::shared_ptr<QKModelAnimation> moveAnimation() const { return moveAnimationAttribute->referencedModel(); }
  std::shared_ptr<QKModelAnimation> defeatedAnimation() const { return defeatedAnimationAttribute->referencedModel(); }
  std::shared_ptr<QKModelSound> jumpSound() const { return jumpSoundAttribute->referencedModel(); }
  std::shared_ptr<QKModelSound> shootSound() const { return shootSoundAttribute->referencedModel(); }
  std::shared_ptr<QKModelSound> defeatedSound() const { return defeatedSoundAttribute->referencedModel(); }
  std::shared_ptr<QKModelSound> groundCollision() const { return groundCollisionAttribute->referencedModel(); }
  bool castShadow() const { return castShadowAttribute->value(); }
  bool autoTilt() const { return autoTiltAttribute->value(); }
  float gameOverDelay() const { return gameOverDelayAttribute->value(); }
  float cameraShake() const { return cameraShakeAttribute->value(); }
  float cameraFlash() const { return cameraFlashAttribute->value(); }
  float fallAttribute() const { return fallAttributeAttribute->value(); }
  // "kFree", "kInGameCurrency", "kInAppPurchase", "kRewardedVideos" or "kWebLink".
  const std::string& purchaseMethod() const { return purchaseMethodAttribute->value(); }
  const std::string& adNetwork() const { return adNetworkAttribute->value(); }
  const std::string& storeIdentifier() const { return storeIdentifierAttribute->value(); }
  const std::string& webLink() const { return webLinkAttribute->value(); }
  float price() const { return priceAttribute->value(); }

 protected:
  QKAttributeSlot<QKAttributeAnimation> defaultAnimationAttribute =
      declareAttribute<QKAttributeAnimation>("Default Animation");
  QKAttributeSlot<QKAttributeAnimation> shootingAnimationAttribute =
      declareAttribute<QKAttributeAnimation>("Shooting Animation");
  QKAttributeSlot<QKAttributeAnimation> bulletAnimationAttribute =
      declareAttribute<QKAttributeAnimation>("Bullet Animation");
  QKAttributeSlot<QKAttributeAnimation> jumpAnimationAttribute =
      declareAttribute<QKAttributeAnimation>("Jump Animation");
  QKAttributeSlot<QKAttributeAnimation> moveAnimationAttribute =
      declareAttribute<QKAttributeAnimation>("Move Animation");
  QKAttributeSlot<QKAttributeAnimation> defeatedAnimationAttribute =
      declareAttribute<QKAttributeAnimation>("Defeated Animation");
  QKAttributeSlot<QKAttributeSound> jumpSoundAttribute = declareAttribute<QKAttributeSound>("Jump Sound");
  QKAttributeSlot<QKAttributeSound> shootSoundAttribute = declareAttribute<QKAttributeSound>("Shoot Sound");
  QKAttributeSlot<QKAttributeSound> defeatedSoundAttribute = declareAttribute<QKAttributeSound>("Defeated Sound");
  QKAttributeSlot<QKAttributeSound> groundCollisionAttribute = declareAttribute<QKAttributeSound>("Ground Collision");
  QKAttributeSlot<QKAttributeBool> castShadowAttribute = declareAttribute<QKAttributeBool>("Cast Shadow");
  QKAttributeSlot<QKAttributeBool> autoTiltAttribute = declareAttribute<QKAttributeBool>("Auto Tilt");
  QKAttributeSlot<QKAttributeFloat> gameOverDelayAttribute = declareAttribute<QKAttributeFloat>("Game Over Delay");
  QKAttributeSlot<QKAttributeFloat> cameraShakeAttribute = declareAttribute<QKAttributeFloat>("Camera Shake");
  QKAttributeSlot<QKAttributeFloat> cameraFlashAttribute = declareAttribute<QKAttributeFloat>("Camera Flash");
  QKAttributeSlot<QKAttributeFloat> fallAttributeAttribute = declareAttribute<QKAttributeFloat>("Fall Attribute");
  QKAttributeSlot<QKAttributeStringList> purchaseMethodAttribute =
      declareAttribute<QKAttributeStringList>("Purchase Method");
  QKAttributeSlot<QKAttributeStringList> adNetworkAttribute = declareAttribute<QKAttributeStringList>("Ad Network");
  QKAttributeSlot<QKAttributeString> storeIdentifierAttribute = declareAttribute<QKAttributeString>("Store Identifier");
  QKAttributeSlot<QKAttributeString> webLinkAttribute = declareAttribute<QKAttributeString>("Web Link");
  QKAttributeSlot<QKAttributeFloat> priceAttribute = declareAttribute<QKAttributeFloat>("Price");
};

class QKModelAssetCharacter : public QKModelKind<QKModelAssetCharacter, QKBaseModelAssetCharacter> {
 public:
  static constexpr char kClassName[] = "QKModelAssetCharacter";
  static constexpr char kDefaultName[] = "";
  using QKModelKind::QKModelKind;
};

// The larger of "Camera Flash" and "Game Over Delay" of the character the save data has
// selected (its index among the registered characters); 1.0 when the index names none.
float selectedCharacterGameOverDelay();

// Enemies, platforms, decorations, bullets and wheels: whatever the placing object makes of it.
class QKBaseModelAssetObstacle : public QKModelAsset {
 public:
  explicit QKBaseModelAssetObstacle(const std::string& name) : QKModelAsset(name) {}
  QKBaseModelAssetObstacle(const QKBaseModelAssetObstacle& source) : QKModelAsset(source) {}

  // The container of "Idle Animation".
  std::shared_ptr<QKModelSpriteContainer> spriteContainer() const override {
    return idleAnimationAttribute->spriteContainer();
  }

  std::shared_ptr<QKModelAnimation> idleAnimation() const { return idleAnimationAttribute->referencedModel(); }
  std::shared_ptr<QKModelAnimation> defeatedAnimation() const { return defeatedAnimationAttribute->referencedModel(); }
  std::shared_ptr<QKModelSound> idleSound() const { return idleSoundAttribute->referencedModel(); }
  std::shared_ptr<QKModelSound> deathSound() const { return deathSoundAttribute->referencedModel(); }
  std::shared_ptr<QKModelSound> wakeUpSound() const { return wakeUpSoundAttribute->referencedModel(); }

  // Points "Idle Animation" at the animation; another animation than the current one notifies.
  void setIdleAnimation(const std::shared_ptr<QKModelAnimation>& animation);
  // Makes "Idle Animation" show the container and fits the collision box to its first frame;
  // without a container, adds a 10 × 10 box around the origin instead.
  void setIdleSprite(const std::shared_ptr<QKModelSpriteContainer>& container);

 protected:
  QKAttributeSlot<QKAttributeAnimation> idleAnimationAttribute =
      declareAttribute<QKAttributeAnimation>("Idle Animation");
  QKAttributeSlot<QKAttributeAnimation> defeatedAnimationAttribute =
      declareAttribute<QKAttributeAnimation>("Defeated Animation");
  QKAttributeSlot<QKAttributeSound> idleSoundAttribute = declareAttribute<QKAttributeSound>("Idle Sound");
  QKAttributeSlot<QKAttributeSound> deathSoundAttribute = declareAttribute<QKAttributeSound>("Death Sound");
  QKAttributeSlot<QKAttributeSound> wakeUpSoundAttribute = declareAttribute<QKAttributeSound>("WakeUp Sound");
};

class QKModelAssetObstacle : public QKModelKind<QKModelAssetObstacle, QKBaseModelAssetObstacle> {
 public:
  static constexpr char kClassName[] = "QKModelAssetObstacle";
  static constexpr char kDefaultName[] = "Obstacle";
  using QKModelKind::create;
  using QKModelKind::QKModelKind;
  // A new model under a name of the caller's, not registered.
  static std::shared_ptr<QKModelAssetObstacle> create(const std::string& name) {
    return own(new QKModelAssetObstacle(name));
  }
};

// A power-up: its animations and sounds, its rewards, and the gameplay values it puts in
// force for its duration.
class QKBaseModelAssetPowerup : public QKModelAsset {
 public:
  explicit QKBaseModelAssetPowerup(const std::string& name);
  QKBaseModelAssetPowerup(const QKBaseModelAssetPowerup& source) : QKModelAsset(source) {}

  // The container of "Idle Animation".
  std::shared_ptr<QKModelSpriteContainer> spriteContainer() const override {
    return idleAnimationAttribute->spriteContainer();
  }

  std::shared_ptr<QKModelAnimation> idleAnimation() const { return idleAnimationAttribute->referencedModel(); }
  std::shared_ptr<QKModelAnimation> startAnimation() const { return startAnimationAttribute->referencedModel(); }
  std::shared_ptr<QKModelSound> idleSound() const { return idleSoundAttribute->referencedModel(); }
  std::shared_ptr<QKModelSound> startSound() const { return startSoundAttribute->referencedModel(); }
  std::shared_ptr<QKModelSound> endSound() const { return endSoundAttribute->referencedModel(); }
  // "kPowerupCoin", "kPowerupMagnet", "kPowerupGameplay" and the other kinds.
  const std::string& powerupType() const { return powerupTypeAttribute->value(); }
  const std::string& animationPlacement() const { return animationPlacementAttribute->value(); }
  const std::string& animationBehaviour() const { return animationBehaviourAttribute->value(); }
  // The three counts truncated toward zero.
  std::int32_t rewardCoins() const;
  std::int32_t rewardPoints() const;
  std::int32_t appearanceChance() const;
  bool showCoinReward() const { return showCoinRewardAttribute->value(); }
  bool showPointsReward() const { return showPointsRewardAttribute->value(); }
  float duration() const { return durationAttribute->value(); }
  float cameraShake() const { return cameraShakeAttribute->value(); }
  float cameraFlash() const { return cameraFlashAttribute->value(); }

  // Opens a snapshot of the 2D gameplay settings and puts this power-up's gameplay values in
  // force, converted to the world's units; an empty "Ground Threshold" keeps the current one.
  void applyGameplaySettings() const;

 protected:
  QKAttributeSlot<QKAttributeAnimation> idleAnimationAttribute =
      declareAttribute<QKAttributeAnimation>("Idle Animation");
  QKAttributeSlot<QKAttributeStringList> powerupTypeAttribute = declareAttribute<QKAttributeStringList>("Powerup Type");
  QKAttributeSlot<QKAttributeAnimation> startAnimationAttribute =
      declareAttribute<QKAttributeAnimation>("Start Animation");
  QKAttributeSlot<QKAttributeStringList> animationPlacementAttribute =
      declareAttribute<QKAttributeStringList>("Animation Placement");
  QKAttributeSlot<QKAttributeStringList> animationBehaviourAttribute =
      declareAttribute<QKAttributeStringList>("Animation Behaviour");
  QKAttributeSlot<QKAttributeSound> idleSoundAttribute = declareAttribute<QKAttributeSound>("Idle Sound");
  QKAttributeSlot<QKAttributeSound> startSoundAttribute = declareAttribute<QKAttributeSound>("Start Sound");
  QKAttributeSlot<QKAttributeSound> endSoundAttribute = declareAttribute<QKAttributeSound>("End Sound");
  QKAttributeSlot<QKAttributeFloat> rewardCoinsAttribute = declareAttribute<QKAttributeFloat>("Reward Coins");
  QKAttributeSlot<QKAttributeBool> showCoinRewardAttribute = declareAttribute<QKAttributeBool>("Show coin reward");
  QKAttributeSlot<QKAttributeFloat> rewardPointsAttribute = declareAttribute<QKAttributeFloat>("Reward Points");
  QKAttributeSlot<QKAttributeBool> showPointsRewardAttribute = declareAttribute<QKAttributeBool>("Show points reward");
  QKAttributeSlot<QKAttributeFloat> durationAttribute = declareAttribute<QKAttributeFloat>("Duration");
  QKAttributeSlot<QKAttributeFloat> appearanceChanceAttribute = declareAttribute<QKAttributeFloat>("Appearance Chance");
  QKAttributeSlot<QKAttributeFloat> cameraShakeAttribute = declareAttribute<QKAttributeFloat>("Camera Shake");
  QKAttributeSlot<QKAttributeFloat> cameraFlashAttribute = declareAttribute<QKAttributeFloat>("Camera Flash");
  // The gameplay values, in the order they are handed to the gameplay settings.
  QKAttributeSlot<QKAttributePoint> maxSpeedAttribute = declareAttribute<QKAttributePoint>("Max Speed");
  QKAttributeSlot<QKAttributePoint> gravityAttribute = declareAttribute<QKAttributePoint>("Gravity");
  QKAttributeSlot<QKAttributePoint> jumpForceAttribute = declareAttribute<QKAttributePoint>("Jump Force");
  QKAttributeSlot<QKAttributeFloat> jumpCounterAttribute = declareAttribute<QKAttributeFloat>("Jump Counter");
  QKAttributeSlot<QKAttributeFloat> jumpTimeoutAttribute = declareAttribute<QKAttributeFloat>("Jump Timeout");
  QKAttributeSlot<QKAttributeFloat> groundThresholdAttribute = declareAttribute<QKAttributeFloat>("Ground Threshold");
  QKAttributeSlot<QKAttributeBool> jumpFromGroundAttribute = declareAttribute<QKAttributeBool>("Jump From Ground");
  QKAttributeSlot<QKAttributeFloat> rightLeanForceAttribute = declareAttribute<QKAttributeFloat>("Right Lean Force");
  QKAttributeSlot<QKAttributeFloat> leftLeanForceAttribute = declareAttribute<QKAttributeFloat>("Left Lean Force");
  QKAttributeSlot<QKAttributeFloat> gameSpeedMinAttribute = declareAttribute<QKAttributeFloat>("Game Speed Min");
  QKAttributeSlot<QKAttributeFloat> gameSpeedMaxAttribute = declareAttribute<QKAttributeFloat>("Game Speed Max");
  QKAttributeSlot<QKAttributeFloat> speedIncreaseAttribute = declareAttribute<QKAttributeFloat>("Speed Increase");
  QKAttributeSlot<QKAttributeFloat> frictionAttribute = declareAttribute<QKAttributeFloat>("Friction");
  QKAttributeSlot<QKAttributeFloat> timeWarpAttribute = declareAttribute<QKAttributeFloat>("Time Warp");
  QKAttributeSlot<QKAttributeFloat> velocityDragAttribute = declareAttribute<QKAttributeFloat>("Velocity Drag");
  QKAttributeSlot<QKAttributeFloat> rotationDragAttribute = declareAttribute<QKAttributeFloat>("Rotation Drag");
  QKAttributeSlot<QKAttributePoint> bounceForceAttribute = declareAttribute<QKAttributePoint>("Bounce Force");
  QKAttributeSlot<QKAttributeFloat> bounceAttribute = declareAttribute<QKAttributeFloat>("Bounce");
  QKAttributeSlot<QKAttributeFloat> scoreMultiplierAttribute = declareAttribute<QKAttributeFloat>("Score Multiplier");
  QKAttributeSlot<QKAttributePoint> airDragAttribute = declareAttribute<QKAttributePoint>("Air Drag");
  QKAttributeSlot<QKAttributeFloat> platformFrictionAttribute = declareAttribute<QKAttributeFloat>("Platform Friction");
  QKAttributeSlot<QKAttributeFloat> gameDirectionAttribute = declareAttribute<QKAttributeFloat>("Game Direction");
  QKAttributeSlot<QKAttributeBool> fixedRotationAttribute = declareAttribute<QKAttributeBool>("Fixed Rotation");
};

class QKModelAssetPowerup : public QKModelKind<QKModelAssetPowerup, QKBaseModelAssetPowerup> {
 public:
  static constexpr char kClassName[] = "QKModelAssetPowerup";
  static constexpr char kDefaultName[] = "Powerup";
  using QKModelKind::QKModelKind;
};
