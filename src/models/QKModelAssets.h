// Assets: the reusable descriptions that 2D objects place (characters, obstacles, power-ups),
// with their collision shape and collision group.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/math/Size.h"
#include "engine/math/Vec2.h"
#include "model/QKAttributeFundamental.h"
#include "model/QKAttributeLevel.h"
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
inline constexpr auto kAssetAttributes =
    qkAttributeTable(qkRow<QKAttributeShape>("Collision Shape"), qkRow<QKAttributeStringList>("Collision Group"));

class QKModelAsset : public QKModelKind<QKModelAsset, QKAttributeLevel<QKModelCompound, kAssetAttributes>> {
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

  std::shared_ptr<QKModelPolygon> collisionShape() const { return attr<"Collision Shape">()->referencedModel(); }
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

 private:
  void readCollisionGroup();

  std::int32_t collisionGroup_ = 0;
};

// A playable character: its animations and sounds, the camera effects of its defeat, and how
// the player gets it.
inline constexpr auto kAssetCharacterAttributes =
    qkAttributeTable(qkRow<QKAttributeAnimation>("Default Animation"),
                     qkRow<QKAttributeAnimation>("Shooting Animation"), qkRow<QKAttributeAnimation>("Bullet Animation"),
                     qkRow<QKAttributeAnimation>("Jump Animation"), qkRow<QKAttributeAnimation>("Move Animation"),
                     qkRow<QKAttributeAnimation>("Defeated Animation"), qkRow<QKAttributeSound>("Jump Sound"),
                     qkRow<QKAttributeSound>("Shoot Sound"), qkRow<QKAttributeSound>("Defeated Sound"),
                     qkRow<QKAttributeSound>("Ground Collision"), qkRow<QKAttributeBool>("Cast Shadow").value(true),
                     qkRow<QKAttributeBool>("Auto Tilt"), qkRow<QKAttributeFloat>("Game Over Delay"),
                     qkRow<QKAttributeFloat>("Camera Shake"), qkRow<QKAttributeFloat>("Camera Flash"),
                     qkRow<QKAttributeFloat>("Fall Attribute"), qkRow<QKAttributeStringList>("Purchase Method"),
                     qkRow<QKAttributeStringList>("Ad Network"), qkRow<QKAttributeString>("Store Identifier"),
                     qkRow<QKAttributeString>("Web Link"), qkRow<QKAttributeFloat>("Price"));

class QKBaseModelAssetCharacter : public QKAttributeLevel<QKModelAsset, kAssetCharacterAttributes> {
 public:
  using QKAttributeLevel::QKAttributeLevel;

  // The container of "Default Animation".
  std::shared_ptr<QKModelSpriteContainer> spriteContainer() const override {
    return attr<"Default Animation">()->spriteContainer();
  }

  std::shared_ptr<QKModelAnimation> defaultAnimation() const { return attr<"Default Animation">()->referencedModel(); }
  std::shared_ptr<QKModelAnimation> shootingAnimation() const {
    return attr<"Shooting Animation">()->referencedModel();
  }
  std::shared_ptr<QKModelAnimation> bulletAnimation() const { return attr<"Bullet Animation">()->referencedModel(); }
  std::shared_ptr<QKModelAnimation> jumpAnimation() const { return attr<"Jump Animation">()->referencedModel(); }
  std::shared_ptr<QKModelAnimation> moveAnimation() const { return attr<"Move Animation">()->referencedModel(); }
  std::shared_ptr<QKModelAnimation> defeatedAnimation() const {
    return attr<"Defeated Animation">()->referencedModel();
  }
  std::shared_ptr<QKModelSound> jumpSound() const { return attr<"Jump Sound">()->referencedModel(); }
  std::shared_ptr<QKModelSound> shootSound() const { return attr<"Shoot Sound">()->referencedModel(); }
  std::shared_ptr<QKModelSound> defeatedSound() const { return attr<"Defeated Sound">()->referencedModel(); }
  std::shared_ptr<QKModelSound> groundCollision() const { return attr<"Ground Collision">()->referencedModel(); }
  bool castShadow() const { return attr<"Cast Shadow">()->value(); }
  bool autoTilt() const { return attr<"Auto Tilt">()->value(); }
  float gameOverDelay() const { return attr<"Game Over Delay">()->value(); }
  float cameraShake() const { return attr<"Camera Shake">()->value(); }
  float cameraFlash() const { return attr<"Camera Flash">()->value(); }
  float fallAttribute() const { return attr<"Fall Attribute">()->value(); }
  // "kFree", "kInGameCurrency", "kInAppPurchase", "kRewardedVideos" or "kWebLink".
  const std::string& purchaseMethod() const { return attr<"Purchase Method">()->value(); }
  const std::string& adNetwork() const { return attr<"Ad Network">()->value(); }
  const std::string& storeIdentifier() const { return attr<"Store Identifier">()->value(); }
  const std::string& webLink() const { return attr<"Web Link">()->value(); }
  float price() const { return attr<"Price">()->value(); }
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
inline constexpr auto kAssetObstacleAttributes =
    qkAttributeTable(qkRow<QKAttributeAnimation>("Idle Animation"), qkRow<QKAttributeAnimation>("Defeated Animation"),
                     qkRow<QKAttributeSound>("Idle Sound"), qkRow<QKAttributeSound>("Death Sound"),
                     qkRow<QKAttributeSound>("WakeUp Sound"));

class QKBaseModelAssetObstacle : public QKAttributeLevel<QKModelAsset, kAssetObstacleAttributes> {
 public:
  using QKAttributeLevel::QKAttributeLevel;

  // The container of "Idle Animation".
  std::shared_ptr<QKModelSpriteContainer> spriteContainer() const override {
    return attr<"Idle Animation">()->spriteContainer();
  }

  std::shared_ptr<QKModelAnimation> idleAnimation() const { return attr<"Idle Animation">()->referencedModel(); }
  std::shared_ptr<QKModelAnimation> defeatedAnimation() const {
    return attr<"Defeated Animation">()->referencedModel();
  }
  std::shared_ptr<QKModelSound> idleSound() const { return attr<"Idle Sound">()->referencedModel(); }
  std::shared_ptr<QKModelSound> deathSound() const { return attr<"Death Sound">()->referencedModel(); }
  std::shared_ptr<QKModelSound> wakeUpSound() const { return attr<"WakeUp Sound">()->referencedModel(); }

  // Points "Idle Animation" at the animation; another animation than the current one notifies.
  void setIdleAnimation(const std::shared_ptr<QKModelAnimation>& animation);
  // Makes "Idle Animation" show the container and fits the collision box to its first frame;
  // without a container, adds a 10 × 10 box around the origin instead.
  void setIdleSprite(const std::shared_ptr<QKModelSpriteContainer>& container);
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
// force for its duration. The gameplay values, from "Max Speed" on, stand in the order they
// are handed to the gameplay settings.
inline constexpr auto kAssetPowerupAttributes = qkAttributeTable(
    qkRow<QKAttributeAnimation>("Idle Animation"), qkRow<QKAttributeStringList>("Powerup Type"),
    qkRow<QKAttributeAnimation>("Start Animation"), qkRow<QKAttributeStringList>("Animation Placement"),
    qkRow<QKAttributeStringList>("Animation Behaviour"), qkRow<QKAttributeSound>("Idle Sound"),
    qkRow<QKAttributeSound>("Start Sound"), qkRow<QKAttributeSound>("End Sound"),
    qkRow<QKAttributeFloat>("Reward Coins"), qkRow<QKAttributeBool>("Show coin reward"),
    qkRow<QKAttributeFloat>("Reward Points"), qkRow<QKAttributeBool>("Show points reward"),
    qkRow<QKAttributeFloat>("Duration"), qkRow<QKAttributeFloat>("Appearance Chance"),
    qkRow<QKAttributeFloat>("Camera Shake"), qkRow<QKAttributeFloat>("Camera Flash"),
    qkRow<QKAttributePoint>("Max Speed"), qkRow<QKAttributePoint>("Gravity"), qkRow<QKAttributePoint>("Jump Force"),
    qkRow<QKAttributeFloat>("Jump Counter"), qkRow<QKAttributeFloat>("Jump Timeout"),
    qkRow<QKAttributeFloat>("Ground Threshold").emptyAtStart(), qkRow<QKAttributeBool>("Jump From Ground"),
    qkRow<QKAttributeFloat>("Right Lean Force"), qkRow<QKAttributeFloat>("Left Lean Force"),
    qkRow<QKAttributeFloat>("Game Speed Min"), qkRow<QKAttributeFloat>("Game Speed Max"),
    qkRow<QKAttributeFloat>("Speed Increase"), qkRow<QKAttributeFloat>("Friction"),
    qkRow<QKAttributeFloat>("Time Warp"), qkRow<QKAttributeFloat>("Velocity Drag"),
    qkRow<QKAttributeFloat>("Rotation Drag"), qkRow<QKAttributePoint>("Bounce Force"),
    qkRow<QKAttributeFloat>("Bounce"), qkRow<QKAttributeFloat>("Score Multiplier"), qkRow<QKAttributePoint>("Air Drag"),
    qkRow<QKAttributeFloat>("Platform Friction"), qkRow<QKAttributeFloat>("Game Direction"),
    qkRow<QKAttributeBool>("Fixed Rotation"));

class QKBaseModelAssetPowerup : public QKAttributeLevel<QKModelAsset, kAssetPowerupAttributes> {
 public:
  using QKAttributeLevel::QKAttributeLevel;

  // The container of "Idle Animation".
  std::shared_ptr<QKModelSpriteContainer> spriteContainer() const override {
    return attr<"Idle Animation">()->spriteContainer();
  }

  std::shared_ptr<QKModelAnimation> idleAnimation() const { return attr<"Idle Animation">()->referencedModel(); }
  std::shared_ptr<QKModelAnimation> startAnimation() const { return attr<"Start Animation">()->referencedModel(); }
  std::shared_ptr<QKModelSound> idleSound() const { return attr<"Idle Sound">()->referencedModel(); }
  std::shared_ptr<QKModelSound> startSound() const { return attr<"Start Sound">()->referencedModel(); }
  std::shared_ptr<QKModelSound> endSound() const { return attr<"End Sound">()->referencedModel(); }
  // "kPowerupCoin", "kPowerupMagnet", "kPowerupGameplay" and the other kinds.
  const std::string& powerupType() const { return attr<"Powerup Type">()->value(); }
  const std::string& animationPlacement() const { return attr<"Animation Placement">()->value(); }
  const std::string& animationBehaviour() const { return attr<"Animation Behaviour">()->value(); }
  // The three counts truncated toward zero.
  std::int32_t rewardCoins() const;
  std::int32_t rewardPoints() const;
  std::int32_t appearanceChance() const;
  bool showCoinReward() const { return attr<"Show coin reward">()->value(); }
  bool showPointsReward() const { return attr<"Show points reward">()->value(); }
  float duration() const { return attr<"Duration">()->value(); }
  float cameraShake() const { return attr<"Camera Shake">()->value(); }
  float cameraFlash() const { return attr<"Camera Flash">()->value(); }

  // Opens a snapshot of the 2D gameplay settings and puts this power-up's gameplay values in
  // force, converted to the world's units; an empty "Ground Threshold" keeps the current one.
  void applyGameplaySettings() const;
};

class QKModelAssetPowerup : public QKModelKind<QKModelAssetPowerup, QKBaseModelAssetPowerup> {
 public:
  static constexpr char kClassName[] = "QKModelAssetPowerup";
  static constexpr char kDefaultName[] = "Powerup";
  using QKModelKind::QKModelKind;
};
