// Character gameplay components: read directly by the screens and the 2D world.
#pragma once

#include <string>

#include "model/QKModelKind.h"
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
  using QKModelKind::QKModelKind;
  QKModelComponentHealth(const QKModelComponentHealth& source) : QKModelKind(source) {}
};

// When a unit wakes up and falls asleep.
class QKModelComponentWakeup : public QKModelKind<QKModelComponentWakeup, QKModelComponent> {
 public:
  static constexpr char kClassName[] = "QKModelComponentWakeup";
  static constexpr char kDefaultName[] = "Wake Up";
  using QKModelKind::QKModelKind;
  QKModelComponentWakeup(const QKModelComponentWakeup& source) : QKModelKind(source) {}
};

// What an object is worth.
class QKModelComponentScore : public QKModelKind<QKModelComponentScore, QKModelComponent> {
 public:
  static constexpr char kClassName[] = "QKModelComponentScore";
  static constexpr char kDefaultName[] = "Score";
  using QKModelKind::QKModelKind;
  QKModelComponentScore(const QKModelComponentScore& source) : QKModelKind(source) {}
};
