// Character gameplay components: read directly by the screens and the 2D world, except the
// health, which has a runtime component of its own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/math/Vec2.h"
#include "model/QKAttributeFundamental.h"
#include "model/QKAttributeLevel.h"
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
inline constexpr auto kCharacterGameplaySettingsAttributes = qkAttributeTable(
    qkRow<QKAttributePoint>("Max Speed").value(engine::Vec2(27.0f, 0.0f)),
    qkRow<QKAttributePoint>("Bounce Force").value(engine::Vec2(0.0f, 50.0f)), qkRow<QKAttributePoint>("Jump Force"),
    qkRow<QKAttributeFloat>("Jump Timeout").value(0.25f), qkRow<QKAttributeFloat>("Jump Counter"),
    qkRow<QKAttributeFloat>("Ground Threshold").value(0.01f), qkRow<QKAttributeBool>("Jump From Ground"),
    qkRow<QKAttributeFloat>("Left Lean Force"), qkRow<QKAttributeFloat>("Right Lean Force"),
    qkRow<QKAttributeFloat>("Platform Friction"), qkRow<QKAttributeFloat>("Rotation Drag").value(1.0f),
    qkRow<QKAttributePoint>("Air Drag").value(engine::Vec2(1.0f, 1.0f)), qkRow<QKAttributeBool>("Direct Movement"),
    qkRow<QKAttributeBool>("Forced Movement").value(true), qkRow<QKAttributeBool>("Fixed Rotation"),
    qkRow<QKAttributeBool>("Image Direction"));

class QKBaseModelComponentCharacterGameplaySettings
    : public QKAttributeLevel<QKModelComponent, kCharacterGameplaySettingsAttributes> {
 public:
  using QKAttributeLevel::QKAttributeLevel;

  const engine::Vec2& maxSpeed() const { return attr<"Max Speed">()->value(); }
  const engine::Vec2& bounceForce() const { return attr<"Bounce Force">()->value(); }
  const engine::Vec2& jumpForce() const { return attr<"Jump Force">()->value(); }
  float jumpTimeout() const { return attr<"Jump Timeout">()->value(); }
  float jumpCounter() const { return attr<"Jump Counter">()->value(); }
  float groundThreshold() const { return attr<"Ground Threshold">()->value(); }
  bool jumpFromGround() const { return attr<"Jump From Ground">()->value(); }
  float leftLeanForce() const { return attr<"Left Lean Force">()->value(); }
  float rightLeanForce() const { return attr<"Right Lean Force">()->value(); }
  float platformFriction() const { return attr<"Platform Friction">()->value(); }
  float rotationDrag() const { return attr<"Rotation Drag">()->value(); }
  const engine::Vec2& airDrag() const { return attr<"Air Drag">()->value(); }
  bool directMovement() const { return attr<"Direct Movement">()->value(); }
  bool forcedMovement() const { return attr<"Forced Movement">()->value(); }
  bool fixedRotation() const { return attr<"Fixed Rotation">()->value(); }
  bool imageDirection() const { return attr<"Image Direction">()->value(); }
};

class QKModelComponentCharacterGameplaySettings
    : public QKModelKind<QKModelComponentCharacterGameplaySettings, QKBaseModelComponentCharacterGameplaySettings> {
 public:
  static constexpr char kClassName[] = "QKModelComponentCharacterGameplaySettings";
  static constexpr char kDefaultName[] = "Character Gameplay Settings";
  using QKModelKind::QKModelKind;
};

// The icons that stand for a character in the character selector and on unlock buttons.
inline constexpr auto kCharacterIconAttributes =
    qkAttributeTable(qkRow<QKAttributeAnimation>("Regular Icon"), qkRow<QKAttributeAnimation>("Locked Icon"),
                     qkRow<QKAttributeAnimation>("Selected Icon"));

class QKModelComponentCharacterIcon
    : public QKModelKind<QKModelComponentCharacterIcon, QKAttributeLevel<QKModelComponent, kCharacterIconAttributes>> {
 public:
  static constexpr char kClassName[] = "QKModelComponentCharacterIcon";
  static constexpr char kDefaultName[] = "Character Icon";
  using QKModelKind::QKModelKind;

  std::shared_ptr<QKModelAnimation> regularIcon() const;
  std::shared_ptr<QKModelAnimation> lockedIcon() const;
  std::shared_ptr<QKModelAnimation> selectedIcon() const;
};

// The damage an asset deals, and how long it waits before dealing it again.
inline constexpr auto kDamageAttributes =
    qkAttributeTable(qkRow<QKAttributeFloat>("Damage").value(1.0f), qkRow<QKAttributeFloat>("Damage delay"));

class QKModelComponentDamage
    : public QKModelKind<QKModelComponentDamage, QKAttributeLevel<QKModelComponent, kDamageAttributes>> {
 public:
  static constexpr char kClassName[] = "QKModelComponentDamage";
  static constexpr char kDefaultName[] = "Damage";
  using QKModelKind::QKModelKind;

  // Edited as a float, read as a whole number.
  std::int32_t damage() const { return truncateToInt(attr<"Damage">()->value()); }
  float damageDelay() const { return attr<"Damage delay">()->value(); }
  // Held to the limits; notify only when the value changes.
  void setDamage(std::int32_t damage) { attr<"Damage">()->setValue(static_cast<float>(damage), false); }
  void setDamageDelay(float delay) { attr<"Damage delay">()->setValue(delay, false); }
};

// Replaces the 2D world screen's deletion thresholds: how far behind and beside the play area
// objects are deleted.
inline constexpr auto kDeletionThresholdAttributes =
    qkAttributeTable(qkRow<QKAttributeFloat>("Back Deletion Threshold").value(300.0f),
                     qkRow<QKAttributeFloat>("Sides Deletion Threshold").value(550.0f));

class QKModelComponentDeletionThreshold
    : public QKModelKind<QKModelComponentDeletionThreshold,
                         QKAttributeLevel<QKModelComponent, kDeletionThresholdAttributes>> {
 public:
  static constexpr char kClassName[] = "QKModelComponentDeletionThreshold";
  static constexpr char kDefaultName[] = "Object Deletion Threshold";
  using QKModelKind::QKModelKind;

  float backDeletionThreshold() const { return attr<"Back Deletion Threshold">()->value(); }
  float sidesDeletionThreshold() const { return attr<"Sides Deletion Threshold">()->value(); }
};

// Replaces the 2D world screen's game speed range and increase. "Froce Min" is the name
// existing games store the minimum under.
inline constexpr auto kForcedMovementAttributes = qkAttributeTable(
    qkRow<QKAttributeFloat>("Froce Min").value(3.0f), qkRow<QKAttributeFloat>("Force Max").value(10.0f),
    qkRow<QKAttributeFloat>("Force Increase").value(0.1f));

class QKModelComponentForcedMovement
    : public QKModelKind<QKModelComponentForcedMovement,
                         QKAttributeLevel<QKModelComponent, kForcedMovementAttributes>> {
 public:
  static constexpr char kClassName[] = "QKModelComponentForcedMovement";
  static constexpr char kDefaultName[] = "Forced Movement";
  using QKModelKind::QKModelKind;

  float forceMin() const { return attr<"Froce Min">()->value(); }
  float forceMax() const { return attr<"Force Max">()->value(); }
  float forceIncrease() const { return attr<"Force Increase">()->value(); }
};

// Health and lives of a character.
inline constexpr auto kHealthAttributes =
    qkAttributeTable(qkRow<QKAttributeAnimation>("Taking Damage Anim."), qkRow<QKAttributeSound>("Taking Damage Sound"),
                     qkRow<QKAttributeFloat>("Death Delay"), qkRow<QKAttributeFloat>("Health").value(1.0f),
                     qkRow<QKAttributeFloat>("Lives").value(1.0f));

class QKModelComponentHealth
    : public QKModelKind<QKModelComponentHealth, QKAttributeLevel<QKModelComponent, kHealthAttributes>> {
 public:
  static constexpr char kClassName[] = "QKModelComponentHealth";
  static constexpr char kDefaultName[] = "Health";
  using QKModelKind::QKModelKind;
  // The copy starts with one life left, whatever the source's game has used up.
  QKModelComponentHealth(const QKModelComponentHealth& source) : QKModelKind(source) {}

  std::shared_ptr<QKModelAnimation> takingDamageAnimation() const;
  std::shared_ptr<QKModelSound> takingDamageSound() const;
  float deathDelay() const { return attr<"Death Delay">()->value(); }
  // "Health" and "Lives" are edited as floats and read as whole numbers.
  std::int32_t health() const { return truncateToInt(attr<"Health">()->value()); }
  std::int32_t lives() const { return truncateToInt(attr<"Lives">()->value()); }

  // The lives the player still has in the running game: set from lives() when loading ends
  // and when a game field starts, lowered at each game over. Never stored.
  std::int32_t livesLeft() const { return livesLeft_; }
  void setLivesLeft(std::int32_t lives) { livesLeft_ = lives; }

 private:
  std::int32_t livesLeft_ = 1;
};

// When a unit wakes up and falls asleep: the rule keywords and distances its unit reads.
inline constexpr auto kWakeupAttributes =
    qkAttributeTable(qkRow<QKAttributeStringList>("Wake Up"), qkRow<QKAttributeFloat>("Wakeup Distance"),
                     qkRow<QKAttributeStringList>("Sleep"), qkRow<QKAttributeFloat>("Sleep Distance"));

class QKModelComponentWakeup
    : public QKModelKind<QKModelComponentWakeup, QKAttributeLevel<QKModelComponent, kWakeupAttributes>> {
 public:
  static constexpr char kClassName[] = "QKModelComponentWakeup";
  static constexpr char kDefaultName[] = "Wake Up";
  using QKModelKind::QKModelKind;

  const std::string& wakeUp() const { return attr<"Wake Up">()->value(); }
  float wakeupDistance() const { return attr<"Wakeup Distance">()->value(); }
  const std::string& sleep() const { return attr<"Sleep">()->value(); }
  float sleepDistance() const { return attr<"Sleep Distance">()->value(); }
};

// Which score counters a 2D game field resets when it is built and before it restarts.
inline constexpr auto kScoreAttributes =
    qkAttributeTable(qkRow<QKAttributeBool>("Reset Coins"), qkRow<QKAttributeBool>("Reset Points"),
                     qkRow<QKAttributeBool>("Reset Distance"));

class QKModelComponentScore
    : public QKModelKind<QKModelComponentScore, QKAttributeLevel<QKModelComponent, kScoreAttributes>> {
 public:
  static constexpr char kClassName[] = "QKModelComponentScore";
  static constexpr char kDefaultName[] = "Score";
  using QKModelKind::QKModelKind;

  bool resetCoins() const { return attr<"Reset Coins">()->value(); }
  bool resetPoints() const { return attr<"Reset Points">()->value(); }
  bool resetDistance() const { return attr<"Reset Distance">()->value(); }
};
