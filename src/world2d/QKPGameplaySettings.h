// The physical and gameplay values the 2D world reads every frame: gravity, the character's
// movement, jump and lean forces, friction and restitution, the game speed, the game
// direction and the deletion margins. They start from the general settings' gameplay
// defaults, are overwritten from the 2D world screen when a world starts and from the
// character's gameplay component when a character is built; power-ups change some for a
// while and put them back through a snapshot. Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "engine/base/RefPtr.h"
#include "engine/math/Vec2.h"
#include "models/QKModelHostServices.h"

namespace engine {
class __Dictionary;
}  // namespace engine

class QKModelComponentCharacterGameplaySettings;
class QKModelScreenScene;

class QKPGameplaySettings final : public QKGameplaySettingsTarget {
 public:
  // The settings, made on first use from the general settings; they live until the process ends.
  static QKPGameplaySettings* getInstance();
  // Drops the settings; the next getInstance builds them afresh (tests).
  static void destroyInstance();
  QKPGameplaySettings(const QKPGameplaySettings&) = delete;
  QKPGameplaySettings& operator=(const QKPGameplaySettings&) = delete;

  // Saves the snapshot values as texts on the first of nested pushes; later pushes only count.
  void pushSnapshot() override;
  // Puts the snapshot values back on the last of nested pops; a pop without a push does nothing.
  void popSnapshot();
  // Forgets open pushes (a new game field starts without any).
  void resetSnapshotDepth() { snapshotDepth_ = 0; }
  int snapshotDepth() const { return snapshotDepth_; }

  // The unit vector of the game direction: the angle −gameplayAngleDirection degrees.
  engine::Vec2 directionVector() const;

  const engine::Vec2& gravity() const { return gravity_; }
  const engine::Vec2& moveSpeed() const { return moveSpeed_; }
  const engine::Vec2& bounceForce() const { return bounceForce_; }
  const engine::Vec2& upForce() const { return upForce_; }
  float upForceDuration() const { return upForceDuration_; }
  float upForceCounter() const { return upForceCounter_; }
  float groundThreshold() const { return groundThreshold_; }
  float leftLeanForce() const { return leftLeanForce_; }
  float rightLeanForce() const { return rightLeanForce_; }
  float simulationTimeScale() const { return simulationTimeScale_; }
  float friction() const { return friction_; }
  const engine::Vec2& characterFriction() const { return characterFriction_; }
  float velocityScale() const { return velocityScale_; }
  float rotationScale() const { return rotationScale_; }
  float restitution() const { return restitution_; }
  float platformFriction() const { return platformFriction_; }
  float scoreMultiplier() const { return scoreMultiplier_; }
  bool upForceFromGround() const { return upForceFromGround_; }
  bool directMovement() const { return directMovement_; }
  bool forcedMovement() const { return forcedMovement_; }
  bool fixedRotation() const { return fixedRotation_; }
  bool imageDirection() const { return imageDirection_; }
  float gameSpeedMin() const { return gameSpeedMin_; }
  float gameSpeedMax() const { return gameSpeedMax_; }
  float currentSpeed() const { return currentSpeed_; }
  float gameSpeedIncrease() const { return gameSpeedIncrease_; }
  float gameplayAngleDirection() const { return gameplayAngleDirection_; }
  float sidesMargin() const { return sidesMargin_; }
  float backMargin() const { return backMargin_; }

  // Each stores its argument as it is: no limits, no notification.
  void setGravity(const engine::Vec2& value) override { gravity_ = value; }
  void setMoveSpeed(float x, float y) override { moveSpeed_ = engine::Vec2(x, y); }
  void setBounceForce(const engine::Vec2& value) override { bounceForce_ = value; }
  void setUpForce(const engine::Vec2& value) override { upForce_ = value; }
  void setUpForceDuration(float value) override { upForceDuration_ = value; }
  void setUpForceCounter(float value) override { upForceCounter_ = value; }
  void setGroundThreshold(float value) override { groundThreshold_ = value; }
  void setLeftLeanForce(float value) override { leftLeanForce_ = value; }
  void setRightLeanForce(float value) override { rightLeanForce_ = value; }
  void setSimulationTimeScale(float value) override { simulationTimeScale_ = value; }
  void setFriction(float value) override { friction_ = value; }
  void setCharacterFriction(const engine::Vec2& value) override { characterFriction_ = value; }
  void setVelocityScale(float value) override { velocityScale_ = value; }
  void setRotationScale(float value) override { rotationScale_ = value; }
  void setRestitution(float value) override { restitution_ = value; }
  void setPlatformFriction(float value) override { platformFriction_ = value; }
  void setScoreMultiplier(float value) override { scoreMultiplier_ = value; }
  void setUpForceFromGround(bool value) override { upForceFromGround_ = value; }
  void setFixedRotation(bool value) override { fixedRotation_ = value; }
  void setGameSpeedMin(float value) override { gameSpeedMin_ = value; }
  void setGameSpeedMax(float value) override { gameSpeedMax_ = value; }
  void setCurrentSpeed(float value) { currentSpeed_ = value; }
  void setGameSpeedIncrease(float value) override { gameSpeedIncrease_ = value; }
  void setGameplayAngleDirection(float value) override { gameplayAngleDirection_ = value; }

  // Takes the 2D world screen's gravity, time warp, game speeds, friction, velocity drag,
  // bounce, score multiplier, game direction and deletion margins, the game speeds and margins
  // through its effective getters. The game field calls it when it starts a world. A null
  // screen changes nothing.
  void applySceneSettings(const std::shared_ptr<QKModelScreenScene>& screen);
  // Takes all sixteen values of a character's gameplay-settings component as they are stored.
  // The character calls it when it is built; a null component changes nothing.
  void applyCharacterSettings(const std::shared_ptr<QKModelComponentCharacterGameplaySettings>& character);

 private:
  friend std::default_delete<QKPGameplaySettings>;
  // One value a snapshot keeps: its key and its field.
  struct SnapshotEntry;

  QKPGameplaySettings();
  ~QKPGameplaySettings();

  // The snapshot values in the order a push writes them.
  static const std::vector<SnapshotEntry>& snapshotEntries();

  engine::Vec2 gravity_;
  engine::Vec2 moveSpeed_;
  engine::Vec2 bounceForce_;
  engine::Vec2 upForce_;
  float upForceDuration_;
  float upForceCounter_;
  float groundThreshold_;
  float leftLeanForce_;
  float rightLeanForce_;
  float simulationTimeScale_;
  float friction_;
  engine::Vec2 characterFriction_;
  float velocityScale_;
  float rotationScale_;
  float restitution_;
  float platformFriction_;
  float scoreMultiplier_;
  bool upForceFromGround_;
  bool directMovement_;
  bool forcedMovement_;
  bool fixedRotation_;
  bool imageDirection_;
  float gameSpeedMin_;
  float gameSpeedMax_;
  float currentSpeed_;
  float gameSpeedIncrease_;
  float gameplayAngleDirection_;  // degrees
  float sidesMargin_;
  float backMargin_;
  int snapshotDepth_ = 0;
  engine::RefPtr<engine::__Dictionary> snapshot_;
};
