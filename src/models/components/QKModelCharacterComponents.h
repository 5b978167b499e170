// Character gameplay components: read directly by the screens and the 2D world, except the
// health, which has a runtime component of its own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/math/Vec2.h"
#include "model/QKAttributeFundamental.h"
#include "model/QKAttributePoint.h"
#include "model/QKAttributeReferences.h"
#include "model/QKAttributeString.h"
#include "model/QKModelComponent.h"
#include "model/QKModelKind.h"
#include "models/QKAttributeAnimation.h"
#include "models/QKTruncatedValue.h"

class QKModelAnimation;
class QKModelSound;

// The 2D gameplay values of one character: its movement, jump and lean forces, drags and
// frictions, and how the world steers it. The 2D world copies them into its gameplay settings
// when it builds the character.
class QKBaseModelComponentCharacterGameplaySettings : public QKModelComponent {
 public:
  explicit QKBaseModelComponentCharacterGameplaySettings(const std::string& name);
  QKBaseModelComponentCharacterGameplaySettings(const QKBaseModelComponentCharacterGameplaySettings& source)
      : QKModelComponent(source) {}

  const engine::Vec2& maxSpeed() const { return maxSpeedValue->value(); }
  const engine::Vec2& bounceForce() const { return bounceForceValue->value(); }
  const engine::Vec2& jumpForce() const { return jumpForceValue->value(); }
  float jumpTimeout() const { return jumpTimeoutValue->value(); }
  float jumpCounter() const { return jumpCounterValue->value(); }
  float groundThreshold() const { return groundThresholdValue->value(); }
  bool jumpFromGround() const { return jumpFromGroundValue->value(); }
  float leftLeanForce() const { return leftLeanForceValue->value(); }
  float rightLeanForce() const { return rightLeanForceValue->value(); }
  float platformFriction() const { return platformFrictionValue->value(); }
  float rotationDrag() const { return rotationDragValue->value(); }
  const engine::Vec2& airDrag() const { return airDragValue->value(); }
  bool directMovement() const { return directMovementValue->value(); }
  bool forcedMovement() const { return forcedMovementValue->value(); }
  bool fixedRotation() const { return fixedRotationValue->value(); }
  bool imageDirection() const { return imageDirectionValue->value(); }

 protected:
  QKAttributeSlot<QKAttributePoint> maxSpeedValue = declareAttribute<QKAttributePoint>("Max Speed");
  QKAttributeSlot<QKAttributePoint> bounceForceValue = declareAttribute<QKAttributePoint>("Bounce Force");
  QKAttributeSlot<QKAttributePoint> jumpForceValue = declareAttribute<QKAttributePoint>("Jump Force");
  QKAttributeSlot<QKAttributeFloat> jumpTimeoutValue = declareAttribute<QKAttributeFloat>("Jump Timeout");
  QKAttributeSlot<QKAttributeFloat> jumpCounterValue = declareAttribute<QKAttributeFloat>("Jump Counter");
  QKAttributeSlot<QKAttributeFloat> groundThresholdValue = declareAttribute<QKAttributeFloat>("Ground Threshold");
  QKAttributeSlot<QKAttributeBool> jumpFromGroundValue = declareAttribute<QKAttributeBool>("Jump From Ground");
  QKAttributeSlot<QKAttributeFloat> leftLeanForceValue = declareAttribute<QKAttributeFloat>("Left Lean Force");
  QKAttributeSlot<QKAttributeFloat> rightLeanForceValue = declareAttribute<QKAttributeFloat>("Right Lean Force");
  QKAttributeSlot<QKAttributeFloat> platformFrictionValue = declareAttribute<QKAttributeFloat>("Platform Friction");
  QKAttributeSlot<QKAttributeFloat> rotationDragValue = declareAttribute<QKAttributeFloat>("Rotation Drag");
  QKAttributeSlot<QKAttributePoint> airDragValue = declareAttribute<QKAttributePoint>("Air Drag");
  QKAttributeSlot<QKAttributeBool> directMovementValue = declareAttribute<QKAttributeBool>("Direct Movement");
  QKAttributeSlot<QKAttributeBool> forcedMovementValue = declareAttribute<QKAttributeBool>("Forced Movement");
  QKAttributeSlot<QKAttributeBool> fixedRotationValue = declareAttribute<QKAttributeBool>("Fixed Rotation");
  QKAttributeSlot<QKAttributeBool> imageDirectionValue = declareAttribute<QKAttributeBool>("Image Direction");
};

class QKModelComponentCharacterGameplaySettings
    : public QKModelKind<QKModelComponentCharacterGameplaySettings, QKBaseModelComponentCharacterGameplaySettings> {
 public:
  static constexpr char kClassName[] = "QKModelComponentCharacterGameplaySettings";
  static constexpr char kDefaultName[] = "Character Gameplay Settings";
  using QKModelKind::QKModelKind;
};

// The icons that stand for a character in the character selector and on unlock buttons.
class QKModelComponentCharacterIcon : public QKModelKind<QKModelComponentCharacterIcon, QKModelComponent> {
 public:
  static constexpr char kClassName[] = "QKModelComponentCharacterIcon";
  static constexpr char kDefaultName[] = "Character Icon";
  using QKModelKind::QKModelKind;
  QKModelComponentCharacterIcon(const QKModelComponentCharacterIcon& source) : QKModelKind(source) {}

  std::shared_ptr<QKModelAnimation> regularIcon() const;
  std::shared_ptr<QKModelAnimation> lockedIcon() const;
  std::shared_ptr<QKModelAnimation> selectedIcon() const;

 protected:
  QKAttributeSlot<QKAttributeAnimation> regularIconValue = declareAttribute<QKAttributeAnimation>("Regular Icon");
  QKAttributeSlot<QKAttributeAnimation> lockedIconValue = declareAttribute<QKAttributeAnimation>("Locked Icon");
  QKAttributeSlot<QKAttributeAnimation> selectedIconValue = declareAttribute<QKAttributeAnimation>("Selected Icon");
};

// The damage an asset deals, and how long it waits before dealing it again.
class QKModelComponentDamage : public QKModelKind<QKModelComponentDamage, QKModelComponent> {
 public:
  static constexpr char kClassName[] = "QKModelComponentDamage";
  static constexpr char kDefaultName[] = "Damage";
  explicit QKModelComponentDamage(const std::string& name) : QKModelKind(name) { damageValue->setValue(1.0f, true); }
  QKModelComponentDamage(const QKModelComponentDamage& source) : QKModelKind(source) {}

  // Edited as a float, read as a whole number.
  std::int32_t damage() const { return truncateToInt(damageValue->value()); }
  float damageDelay() const { return damageDelayValue->value(); }
  // Held to the limits; notify only when the value changes.
  void setDamage(std::int32_t damage) { damageValue->setValue(static_cast<float>(damage), false); }
  void setDamageDelay(float delay) { damageDelayValue->setValue(delay, false); }

 protected:
  QKAttributeSlot<QKAttributeFloat> damageValue = declareAttribute<QKAttributeFloat>("Damage");
  QKAttributeSlot<QKAttributeFloat> damageDelayValue = declareAttribute<QKAttributeFloat>("Damage delay");
};

// Replaces the 2D world screen's deletion thresholds: how far behind and beside the play area
// objects are deleted.
class QKModelComponentDeletionThreshold : public QKModelKind<QKModelComponentDeletionThreshold, QKModelComponent> {
 public:
  static constexpr char kClassName[] = "QKModelComponentDeletionThreshold";
  static constexpr char kDefaultName[] = "Object Deletion Threshold";
  explicit QKModelComponentDeletionThreshold(const std::string& name) : QKModelKind(name) {
    backDeletionThresholdValue->setValue(300.0f, true);
    sidesDeletionThresholdValue->setValue(550.0f, true);
  }
  QKModelComponentDeletionThreshold(const QKModelComponentDeletionThreshold& source) : QKModelKind(source) {}

  float backDeletionThreshold() const { return backDeletionThresholdValue->value(); }
  float sidesDeletionThreshold() const { return sidesDeletionThresholdValue->value(); }

 protected:
  QKAttributeSlot<QKAttributeFloat> backDeletionThresholdValue =
      declareAttribute<QKAttributeFloat>("Back Deletion Threshold");
  QKAttributeSlot<QKAttributeFloat> sidesDeletionThresholdValue =
      declareAttribute<QKAttributeFloat>("Sides Deletion Threshold");
};

// Replaces the 2D world screen's game speed range and increase.
class QKModelComponentForcedMovement : public QKModelKind<QKModelComponentForcedMovement, QKModelComponent> {
 public:
  static constexpr char kClassName[] = "QKModelComponentForcedMovement";
  static constexpr char kDefaultName[] = "Forced Movement";
  explicit QKModelComponentForcedMovement(const std::string& name) : QKModelKind(name) {
    forceMinValue->setValue(3.0f, true);
    forceMaxValue->setValue(10.0f, true);
    forceIncreaseValue->setValue(0.1f, true);
  }
  QKModelComponentForcedMovement(const QKModelComponentForcedMovement& source) : QKModelKind(source) {}

  float forceMin() const { return forceMinValue->value(); }
  float forceMax() const { return forceMaxValue->value(); }
  float forceIncrease() const { return forceIncreaseValue->value(); }

 protected:
  // "Froce Min" is the name existing games store the minimum under.
  QKAttributeSlot<QKAttributeFloat> forceMinValue = declareAttribute<QKAttributeFloat>("Froce Min");
  QKAttributeSlot<QKAttributeFloat> forceMaxValue = declareAttribute<QKAttributeFloat>("Force Max");
  QKAttributeSlot<QKAttributeFloat> forceIncreaseValue = declareAttribute<QKAttributeFloat>("Force Increase");
};

// Health and lives of a character.
class QKModelComponentHealth : public QKModelKind<QKModelComponentHealth, QKModelComponent> {
 public:
  static constexpr char kClassName[] = "QKModelComponentHealth";
  static constexpr char kDefaultName[] = "Health";
  explicit QKModelComponentHealth(const std::string& name) : QKModelKind(name) {
    healthValue->setValue(1.0f, true);
    livesValue->setValue(1.0f, true);
  }
  // The copy starts with one life left, whatever the source's game has used up.
  QKModelComponentHealth(const QKModelComponentHealth& source) : QKModelKind(source) {}

  std::shared_ptr<QKModelAnimation> takingDamageAnimation() const;
  std::shared_ptr<QKModelSound> takingDamageSound() const;
  float deathDelay() const { return deathDelayValue->value(); }
  // "Health" and "Lives" are edited as floats and read as whole numbers.
  std::int32_t health() const { return truncateToInt(healthValue->value()); }
  std::int32_t lives() const { return truncateToInt(livesValue->value()); }

  // The lives the player still has in the running game: set from lives() when loading ends
  // and when a game field starts, lowered at each game over. Never stored.
  std::int32_t livesLeft() const { return livesLeft_; }
  void setLivesLeft(std::int32_t lives) { livesLeft_ = lives; }

 protected:
  QKAttributeSlot<QKAttributeAnimation> takingDamageAnimationValue =
      declareAttribute<QKAttributeAnimation>("Taking Damage Anim.");
  QKAttributeSlot<QKAttributeSound> takingDamageSoundValue = declareAttribute<QKAttributeSound>("Taking Damage Sound");
  QKAttributeSlot<QKAttributeFloat> deathDelayValue = declareAttribute<QKAttributeFloat>("Death Delay");
  QKAttributeSlot<QKAttributeFloat> healthValue = declareAttribute<QKAttributeFloat>("Health");
  QKAttributeSlot<QKAttributeFloat> livesValue = declareAttribute<QKAttributeFloat>("Lives");

 private:
  std::int32_t livesLeft_ = 1;
};

// When a unit wakes up and falls asleep: the rule keywords and distances its unit reads.
class QKModelComponentWakeup : public QKModelKind<QKModelComponentWakeup, QKModelComponent> {
 public:
  static constexpr char kClassName[] = "QKModelComponentWakeup";
  static constexpr char kDefaultName[] = "Wake Up";
  using QKModelKind::QKModelKind;
  QKModelComponentWakeup(const QKModelComponentWakeup& source) : QKModelKind(source) {}

  const std::string& wakeUp() const { return wakeUpValue->value(); }
  float wakeupDistance() const { return wakeupDistanceValue->value(); }
  const std::string& sleep() const { return sleepValue->value(); }
  float sleepDistance() const { return sleepDistanceValue->value(); }

 protected:
  QKAttributeSlot<QKAttributeStringList> wakeUpValue = declareAttribute<QKAttributeStringList>("Wake Up");
  QKAttributeSlot<QKAttributeFloat> wakeupDistanceValue = declareAttribute<QKAttributeFloat>("Wakeup Distance");
  QKAttributeSlot<QKAttributeStringList> sleepValue = declareAttribute<QKAttributeStringList>("Sleep");
  QKAttributeSlot<QKAttributeFloat> sleepDistanceValue = declareAttribute<QKAttributeFloat>("Sleep Distance");
};

// Which score counters a 2D game field resets when it is built and before it restarts.
class QKModelComponentScore : public QKModelKind<QKModelComponentScore, QKModelComponent> {
 public:
  static constexpr char kClassName[] = "QKModelComponentScore";
  static constexpr char kDefaultName[] = "Score";
  using QKModelKind::QKModelKind;
  QKModelComponentScore(const QKModelComponentScore& source) : QKModelKind(source) {}

  bool resetCoins() const { return resetCoinsValue->value(); }
  bool resetPoints() const { return resetPointsValue->value(); }
  bool resetDistance() const { return resetDistanceValue->value(); }

 protected:
  QKAttributeSlot<QKAttributeBool> resetCoinsValue = declareAttribute<QKAttributeBool>("Reset Coins");
  QKAttributeSlot<QKAttributeBool> resetPointsValue = declareAttribute<QKAttributeBool>("Reset Points");
  QKAttributeSlot<QKAttributeBool> resetDistanceValue = declareAttribute<QKAttributeBool>("Reset Distance");
};
