// Character gameplay components: read directly by the screens and the 2D world.
#pragma once

#include <cstdint>
#include <string>

#include "model/QKAttributeFundamental.h"
#include "model/QKAttributeString.h"
#include "model/QKModelKind.h"
#include "models/QKTruncatedValue.h"
#include "models/components/QKModelComponent.h"

// The 2D gameplay values of one character.
class QKBaseModelComponentCharacterGameplaySettings : public QKModelComponent {
 public:
  explicit QKBaseModelComponentCharacterGameplaySettings(const std::string& name) : QKModelComponent(name) {}
  QKBaseModelComponentCharacterGameplaySettings(const QKBaseModelComponentCharacterGameplaySettings& source)
      : QKModelComponent(source) {}
};

class QKModelComponentCharacterGameplaySettings
    : public QKModelKind<QKModelComponentCharacterGameplaySettings, QKBaseModelComponentCharacterGameplaySettings> {
 public:
  static constexpr char kClassName[] = "QKModelComponentCharacterGameplaySettings";
  static constexpr char kDefaultName[] = "Character Gameplay Settings";
  using QKModelKind::QKModelKind;
};

// The icon that stands for a character.
class QKModelComponentCharacterIcon : public QKModelKind<QKModelComponentCharacterIcon, QKModelComponent> {
 public:
  static constexpr char kClassName[] = "QKModelComponentCharacterIcon";
  static constexpr char kDefaultName[] = "Character Icon";
  using QKModelKind::QKModelKind;
  QKModelComponentCharacterIcon(const QKModelComponentCharacterIcon& source) : QKModelKind(source) {}
};

// The damage an object does.
class QKModelComponentDamage : public QKModelKind<QKModelComponentDamage, QKModelComponent> {
 public:
  static constexpr char kClassName[] = "QKModelComponentDamage";
  static constexpr char kDefaultName[] = "Damage";
  using QKModelKind::QKModelKind;
  QKModelComponentDamage(const QKModelComponentDamage& source) : QKModelKind(source) {}
};

// Replaces the 2D world's deletion thresholds.
class QKModelComponentDeletionThreshold : public QKModelKind<QKModelComponentDeletionThreshold, QKModelComponent> {
 public:
  static constexpr char kClassName[] = "QKModelComponentDeletionThreshold";
  static constexpr char kDefaultName[] = "Object Deletion Threshold";
  using QKModelKind::QKModelKind;
  QKModelComponentDeletionThreshold(const QKModelComponentDeletionThreshold& source) : QKModelKind(source) {}
};

// Replaces the 2D world's game speed.
class QKModelComponentForcedMovement : public QKModelKind<QKModelComponentForcedMovement, QKModelComponent> {
 public:
  static constexpr char kClassName[] = "QKModelComponentForcedMovement";
  static constexpr char kDefaultName[] = "Forced Movement";
  using QKModelKind::QKModelKind;
  QKModelComponentForcedMovement(const QKModelComponentForcedMovement& source) : QKModelKind(source) {}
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

  float deathDelay() const { return deathDelayValue->value(); }
  // "Health" and "Lives" are edited as floats and read as whole numbers.
  std::int32_t health() const { return truncateToInt(healthValue->value()); }
  std::int32_t lives() const { return truncateToInt(livesValue->value()); }

  // The lives the player still has in the running game: set from lives() when loading ends
  // and when a game field starts, lowered at each game over. Never stored.
  std::int32_t livesLeft() const { return livesLeft_; }
  void setLivesLeft(std::int32_t lives) { livesLeft_ = lives; }

 protected:
  // TODO: "Taking Damage Anim." and "Taking Damage Sound" stand before these three,
  // with the animation and sound reference kinds.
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

// What an object is worth.
class QKModelComponentScore : public QKModelKind<QKModelComponentScore, QKModelComponent> {
 public:
  static constexpr char kClassName[] = "QKModelComponentScore";
  static constexpr char kDefaultName[] = "Score";
  using QKModelKind::QKModelKind;
  QKModelComponentScore(const QKModelComponentScore& source) : QKModelKind(source) {}
};
