// What the model classes read of layers above them: the save data (the selected character,
// the removed ads), the 2D world's gameplay settings, which a gameplay power-up hands its
// values to, and the navigation of the screens, which a random node hands its choice to. Those
// layers register themselves here; the models include none of them.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/math/Vec2.h"

class QKModel;

// The save data as the models read it. The application shell's save-data controller installs
// itself; without one no character is chosen beyond the first and ads are not removed.
class QKSaveDataReader {
 public:
  virtual ~QKSaveDataReader() = default;
  // Index of the selected character in the list of character asset models.
  virtual int selectedCharacter() const = 0;
  // True once the player has removed the ads.
  virtual bool isAdsRemoved() const = 0;

  // The installed reader, or one that answers character 0 and ads not removed.
  static const QKSaveDataReader& current();
  static void install(const QKSaveDataReader* reader);
};

// The 2D world's gameplay settings as a gameplay power-up writes them. Each setter stores its
// argument as it is; pushSnapshot keeps the values for the power-up's end.
class QKGameplaySettingsTarget {
 public:
  virtual ~QKGameplaySettingsTarget() = default;
  virtual void pushSnapshot() = 0;
  virtual void setGravity(const engine::Vec2& value) = 0;
  virtual void setMoveSpeed(float x, float y) = 0;
  virtual void setBounceForce(const engine::Vec2& value) = 0;
  virtual void setUpForce(const engine::Vec2& value) = 0;
  virtual void setUpForceDuration(float value) = 0;
  virtual void setUpForceCounter(float value) = 0;
  virtual void setGroundThreshold(float value) = 0;
  virtual void setLeftLeanForce(float value) = 0;
  virtual void setRightLeanForce(float value) = 0;
  virtual void setSimulationTimeScale(float value) = 0;
  virtual void setFriction(float value) = 0;
  virtual void setCharacterFriction(const engine::Vec2& value) = 0;
  virtual void setVelocityScale(float value) = 0;
  virtual void setRotationScale(float value) = 0;
  virtual void setRestitution(float value) = 0;
  virtual void setPlatformFriction(float value) = 0;
  virtual void setScoreMultiplier(float value) = 0;
  virtual void setUpForceFromGround(bool value) = 0;
  virtual void setFixedRotation(bool value) = 0;
  virtual void setGameSpeedMin(float value) = 0;
  virtual void setGameSpeedMax(float value) = 0;
  virtual void setGameSpeedIncrease(float value) = 0;
  virtual void setGameplayAngleDirection(float value) = 0;

  // The 2D world installs how its settings are reached (made on first use); null until then.
  using Accessor = QKGameplaySettingsTarget* (*)();
  static void install(Accessor accessor);
  static QKGameplaySettingsTarget* current();
};

// The screens' navigation as the models use it. The screens install the scene-transition
// controller's navigation; without it a navigation ends at its target, passing on through the
// navigation nodes it meets (what a model-only program can do). Main thread only.
class QKNavigationHost {
 public:
  virtual ~QKNavigationHost() = default;
  // Goes to the model (opens its screen or scene, or lets a navigation node choose); answers
  // the model navigated to, or empty when nothing was opened.
  virtual std::shared_ptr<QKModel> navigate(const std::shared_ptr<QKModel>& target) = 0;
  // The runtime id of the level section the 2D game starts from; 0 for none.
  virtual std::uint32_t currentSection() const = 0;

  // The installed host, or the model-only one.
  static QKNavigationHost& current();
  // Not owned; null restores the model-only host.
  static void install(QKNavigationHost* host);
};
