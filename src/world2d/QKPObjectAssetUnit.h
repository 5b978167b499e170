// The general obstacle of a 2D world: platforms, enemies, decorations, moving blocks, bullets
// and the spawners that shoot copies of them. A unit wears its idle animation, sleeps until it
// comes near the characters (or until a character touches it when it wakes by collision), then
// starts to move, can let objects pass one way through it, spawns copies while its action is
// held, and dies with its defeated animation and a death sound. The unit actor beside it is a
// thin asset object that its behaviour components drive.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/RefPtr.h"
#include "world2d/QKPObjectAsset.h"

class QKModelObjectAssetUnit;
class QKModelObjectEntityProxy;
class QKPAnimationObject;
class QKSound;

class QKPObjectAssetUnit : public QKPObjectAsset {
 public:
  // Wake-up modes.
  static constexpr int kWakeupNone = 0;
  static constexpr int kWakeupTime = 1;
  static constexpr int kWakeupCollision = 2;
  // The activity range of a unit that waits for nothing (and of a removed one).
  static constexpr float kUnitWakeRange = 3000.0f;
  // The input actions a spawner listens for.
  static constexpr int kSpawnOnAction = 8;
  static constexpr int kSpawnOnJump = 5;
  // A pending change of the position or rotation, as a logic object hands it over.
  enum class Operation { kNone, kAdd, kMultiply, kReplace };

  static QKPObjectAssetUnit* create(const std::shared_ptr<QKModelObjectAssetUnit>& model);
  ~QKPObjectAssetUnit() override;

  void setVisible(bool visible) override;
  void update(float dt) override;
  void setState(int state) override;
  engine::Rect activationRect() const override;
  void prepare() override;
  void setSpawnFlag(bool flag) override;
  void setObjectKind(int kind) override;
  void setOpacityValue(float factor) override;
  bool castsShadow() const override { return collidesFlag() == 1; }
  // None without an idle animation; a spawner's fixture is a sensor.
  void createBody(b2World* world, bool allowSkip) override;
  // Damage, the collision wake-up, the one-way rule and the grounding of jointed characters.
  void onBeginContact(QKPObject* other, b2Contact* contact, int realContact) override;
  // The end of a contact: the object no longer passes through.
  void onContactHook(QKPObject* other, b2Contact* contact) override;
  // Lets the objects that pass through do so, and never collides with the object it rides on.
  void onPreSolve(QKPObject* other, b2Contact* contact, const b2Manifold* oldManifold) override;
  // A copy of the unit, placed where the unit stands, every "Spawn Rate" seconds at most.
  void spawn() override;
  float activityRange() const override;
  float sleepDistance() const override;
  void onInstancePlaced() override;
  bool isGround() const override { return groundFlag_; }
  bool isSpawner() const override { return isSpawnFlagSet(); }

  // Pending changes, applied once at the next update. Operations: "kAdd", "kMultiply",
  // "kReplace"; any other text changes nothing.
  void setPositionXModifier(float value, const std::string& operation);
  void setPositionYModifier(float value, const std::string& operation);
  void setRotationModifier(float value, const std::string& operation);
  // The defeated animation completed a loop: the unit is removed.
  void defeatedAnimationDidEnd();

  // Whether the object with the normal (from the unit to it, in the unit's body frame) meets
  // the unit solid; a unit with a one-way vector lets objects from the far side pass.
  bool meetsSolid(const QKPObject& other, engine::Vec2 normal) const;
  const std::vector<std::uint32_t>& passThroughIds() const { return passThroughIds_; }
  QKPAnimationObject* idleAnimation() const { return idleAnimation_.get(); }
  QKPAnimationObject* defeatedAnimation() const { return defeatedAnimation_.get(); }
  bool isStartPending() const { return startPending_; }
  const std::shared_ptr<QKModelObjectAssetUnit>& unitModel() const { return unitModel_; }

 protected:
  explicit QKPObjectAssetUnit(const std::shared_ptr<QKModelObjectAssetUnit>& model);

 private:
  struct Modifier {
    float value = 0.0f;
    Operation operation = Operation::kNone;
    float applyTo(float current) const;
  };

  void readModel();
  void leaveActionListeners();
  // Starts the body moving as the movement type says (the update after the wake-up).
  void startMoving();
  // Every jointed object that is a character lands (true) or leaves the ground (false).
  void groundJointedCharacters(bool grounded);
  engine::Vec2 sampledVelocity() const;
  float sampledAngularSpeed() const;

  std::shared_ptr<QKModelObjectAssetUnit> unitModel_;
  engine::RefPtr<QKPAnimationObject> idleAnimation_;
  engine::RefPtr<QKPAnimationObject> defeatedAnimation_;
  engine::Rect unitActivationRect_;
  bool startPending_ = false;
  bool groundFlag_ = true;
  std::vector<std::uint32_t> passThroughIds_;
  Modifier positionX_;
  Modifier positionY_;
  Modifier rotation_;
  std::unique_ptr<QKSound> wakeUpSound_;
  bool moves_ = false;  // the movement type is one that starts moving
  std::string spawnAction_;
};

// An asset object its behaviour components drive: harmless on the units' side.
class QKPObjectAssetUnitActor : public QKPObjectAsset {
 public:
  static QKPObjectAssetUnitActor* create(const std::shared_ptr<QKModelObjectEntityProxy>& model);

  void update(float dt) override;

 protected:
  explicit QKPObjectAssetUnitActor(const std::shared_ptr<QKModelObjectEntityProxy>& model);
};
