// The character the player steers in a 2D world: a dynamic body driven every frame by the
// gameplay values and by the input controller's commands. It runs, jumps a limited number of
// times, leans, stands on ground found by two short ray casts, bounces on landing, carries the
// power-ups that protect it and dies with a sound, a flash, a shake and an optional fall through
// the floor.
#pragma once

#include <array>
#include <memory>
#include <unordered_set>

#include "app/input/QKPControlledObject.h"
#include "engine/base/RefPtr.h"
#include "world2d/QKPObjectAsset.h"

class QKModelAnimation;
class QKPAnimationObject;
class QKModelObjectAssetCharacter;

class QKPObjectAssetCharacter : public QKPObjectAsset, public QKPControlledCharacter {
 public:
  // States of a character besides those every object has.
  static constexpr int kStateMoving = 1;
  static constexpr int kStateShooting = 2;
  static constexpr int kStateJumping = 3;
  // Control bits.
  static constexpr unsigned kControlJumpBoost = 0x01;
  static constexpr unsigned kControlMoving = 0x02;
  static constexpr unsigned kControlPositiveLean = 0x04;
  static constexpr unsigned kControlNegativeLean = 0x08;
  static constexpr unsigned kControlGrounded = 0x10;
  static constexpr unsigned kControlAction = 0x20;
  static constexpr unsigned kControlBouncePending = 0x40;
  // The looks a character switches between.
  enum Look : int { kLookDefault = 0, kLookShooting, kLookJump, kLookMove, kLookDefeated, kLookCount };
  // The pull of the mouse joint in direct movement.
  static constexpr float kMouseJointForce = 10000.0f;

  static QKPObjectAssetCharacter* create(const std::shared_ptr<QKModelObjectAssetCharacter>& model);
  ~QKPObjectAssetCharacter() override;

  // A dynamic body that collides with the world's objects (category 2, mask 1); in direct
  // movement also the mouse joint that pulls it to the move target.
  void createBody(b2World* world, bool allowSkip) override;
  bool castsShadow() const override;
  void setActive(bool active) override;
  void setVisible(bool visible) override;
  void update(float dt) override;
  void setState(int state) override;
  b2AABB bodyAABB() const override;
  void onBeginContact(QKPObject* other, b2Contact* contact, int realContact) override;
  void onPreSolve(QKPObject* other, b2Contact* contact, const b2Manifold* oldManifold) override;
  void setMoveDirection(const engine::Vec2& direction) override;
  int activePowerupCount() const override { return static_cast<int>(activePowerups_.size()); }
  QKPControlledCharacter* controlledCharacter() override { return this; }

  // QKPControlledCharacter.
  void jump() override;
  void releaseJump() override { controlFlags_ &= ~kControlJumpBoost; }
  void startPositiveLean() override { controlFlags_ |= kControlPositiveLean; }
  void stopPositiveLean() override { controlFlags_ &= ~kControlPositiveLean; }
  void startNegativeLean() override { controlFlags_ |= kControlNegativeLean; }
  void stopNegativeLean() override { controlFlags_ &= ~kControlNegativeLean; }
  void setActionPressed(bool pressed) override;
  float leanFactor() const override { return leanFactor_; }
  void setLeanFactor(float factor) override { leanFactor_ = factor; }
  void joystickMove(const engine::Vec2& delta) override;
  engine::Vec2 moveTarget() const override { return moveTarget_; }
  void setMoveTarget(const engine::Vec2& target) override { moveTarget_ = target; }
  void setPhysicsPosition(const engine::Vec2& position) override;
  engine::Vec2 characterPosition() const override { return getPosition(); }
  bool isDirectMovement() const override;
  void clearPowerups() override { activePowerups_.clear(); }

  // Lands (true) or leaves the ground (false); landing resets the jump count, plays the ground
  // sound and arms the bounce.
  void setGrounded(bool grounded);
  bool isGrounded() const { return (controlFlags_ & kControlGrounded) != 0; }
  // The power-ups that protect the character.
  void addPowerup(QKPObject* powerup) { activePowerups_.insert(powerup); }
  void removePowerup(QKPObject* powerup) { activePowerups_.erase(powerup); }
  bool hasActivePowerups() const { return !activePowerups_.empty(); }
  // 100 while a power-up protects the character, else 0.
  virtual float powerupWeight() const { return activePowerups_.empty() ? 0.0f : 100.0f; }
  // With direct movement the joystick's move, else the body's velocity.
  void setBodyVelocity(const engine::Vec2& velocity);
  // The end of the defeated animation: the character is removed.
  void deathAnimationDidEnd();
  // The end of a jump animation that does not loop: back to the default look.
  void jumpAnimationDidEnd();

  // The ground test the update runs without direct movement.
  void testGround();

  unsigned controlFlags() const { return controlFlags_; }
  int jumpCount() const { return jumpCount_; }
  float jumpTime() const { return jumpTime_; }
  const engine::Vec2& moveInput() const { return moveInput_; }
  const engine::Vec2& frameVelocity() const { return frameVelocity_; }
  bool isFallPending() const { return fallPending_; }
  b2MouseJoint* mouseJoint() const { return mouseJoint_; }
  engine::Node* look(Look look) const { return looks_[look].get(); }

 protected:
  explicit QKPObjectAssetCharacter(const std::shared_ptr<QKModelObjectAssetCharacter>& model);

 private:
  // A look of the animation as a child at the object's depth and opacity; shown only for the
  // default look. Null without an animation.
  QKPAnimationObject* buildLook(Look which, const std::shared_ptr<QKModelAnimation>& animation);
  bool isDeadOrRemoved() const { return state() == kStateDestroyed || state() == QKPObject::kStateRemoved; }
  // A look node when it exists and shows something.
  bool hasContent(Look look) const;
  void applyLeanAndMovement(float dt);
  void startFall();
  void mirrorFirstFixture();
  // Reaches the game field's flash and shake.
  void flashAndShake(float flash, float shake);
  // Direct movement: the static anchor and the mouse joint that pulls the body to the move target.
  void createMouseJoint(b2World* world);
  // With a bullet animation: an invisible unit under the character that shoots copies of the
  // bullet while the action is held.
  void createBulletSpawner(b2World* world);
  // Recomputes the mouse joint's stiffness from the body's mass (after a fixture swap).
  void tuneMouseJoint();

  std::shared_ptr<QKModelObjectAssetCharacter> characterModel_;
  float leanFactor_ = 1.0f;
  std::array<engine::RefPtr<engine::Node>, kLookCount> looks_;
  engine::Vec2 moveTarget_;
  b2MouseJoint* mouseJoint_ = nullptr;
  b2Body* groundBody_ = nullptr;
  engine::Vec2 moveInput_;
  engine::Vec2 frameVelocity_;
  unsigned controlFlags_ = 0;
  float jumpTime_ = 0.0f;
  int jumpCount_ = 0;
  engine::Vec2 lastBounceForce_;
  float tiltAngle_ = 0.0f;
  bool fallPending_ = false;
  float mouseJointMass_ = 0.0f;
  std::unordered_set<QKPObject*> activePowerups_;
  std::unique_ptr<QKSound> shootSound_;
};
