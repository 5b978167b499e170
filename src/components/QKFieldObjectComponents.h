// The components that act on a 2D object of the game field: the timed move started by a control,
// a contact or the level start, and the hit points with their invulnerability and delayed death.
// A 2D object holds its components through QKPComponentBridge, which the components layer
// installs as the 2D world's component factory.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/sound/QKSound.h"
#include "components/QKTypedComponent.h"
#include "engine/base/RefPtr.h"
#include "models/components/QKModelCharacterComponents.h"
#include "models/components/QKModelMovementComponents.h"
#include "world2d/QKPAnimationObject.h"
#include "world2d/QKPObjectComponent.h"

class QKPObject;
class QKPObjectAsset;

// Holds one behaviour component for a 2D object and hands the object's calls on to it.
class QKPComponentBridge : public QKPObjectComponent {
 public:
  // Takes over the caller's reference.
  explicit QKPComponentBridge(QKComponent* component);
  ~QKPComponentBridge() override;

  void setNode(QKPObject* object) override;
  void update(float dt) override { component_->update(dt); }
  void onStateChanged() override { component_->objectStateChanged(); }
  void onReset() override { component_->reset(); }
  void setEnabled(bool enabled) override { component_->setEnabled(enabled); }
  bool isEnabled() const override { return component_->isEnabled(); }
  bool isMoveComponent() const override;
  void setMoveEnabled(bool enabled, bool switchAnimation) override;
  bool isHealthComponent() const override;
  void objectHook(int damage, float delay) override;

  QKComponent* component() const { return component_; }

 private:
  QKComponent* component_;
};

// Makes the 2D world build its objects' components through the bridge.
void installFieldObjectComponents();

// The control a component's "Event" names, bound to the component's press and release handlers
// until this goes: a control button or switch ("kButton-NAME-0"/"kSwitch-NAME-0", index "0"
// pressing on 11 and releasing on 12, any other index the other way round) or a swipe direction
// ("kSwipe-NAME-0" to 3, press only).
class QKFieldControl {
 public:
  QKFieldControl() = default;
  QKFieldControl(const QKFieldControl&) = delete;
  QKFieldControl& operator=(const QKFieldControl&) = delete;
  ~QKFieldControl();

  void bind(const std::string& event, const void* owner, const std::function<void(engine::Ref*)>& pressed,
            const std::function<void(engine::Ref*)>& released);
  // True for a control button, switch or swipe control of the bound control's name.
  bool matches(engine::Ref* source) const;

 private:
  const void* owner_ = nullptr;  // while bound
  std::string name_;
};

// A new hidden animation node of the model for the object, at the object's z order; null
// without a model or object, and, when `needsItems`, for a model without items.
QKPAnimationObject* makeFieldAnimationNode(const std::shared_ptr<QKModelAnimation>& animation, QKPObjectAsset* object,
                                           bool needsItems);

// The runtime component of the bridge, or null for another kind of 2D component.
template <class Component>
Component* fieldComponentOf(QKPObjectComponent* held) {
  auto* bridge = dynamic_cast<QKPComponentBridge*>(held);
  return bridge != nullptr ? dynamic_cast<Component*>(bridge->component()) : nullptr;
}

class QKComponentMove : public QKTypedComponent<QKModelComponentMove> {
 public:
  enum class Operation { kSet, kAdd, kMultiply };

  ~QKComponentMove() override;
  void setModel(const std::shared_ptr<QKModel>& model) override;
  void setNode(engine::Node* node) override;
  void objectStateChanged() override;
  void update(float dt) override;
  void setEnabled(bool enabled) override { moveStep(enabled, false); }

  // Starts or ends the move; keepVelocity takes the body's velocities as they are.
  void moveStep(bool on, bool keepVelocity);
  void applyVelocity(bool keepVelocity);
  void onControlPressed(engine::Ref* source);
  void onControlReleased(engine::Ref* source);
  void onContact(QKPObject* self, QKPObject* other);

  bool isMoving() const { return isEnabled(); }
  Operation operation() const { return operation_; }
  float velocityX() const { return velocityX_; }
  float velocityY() const { return velocityY_; }
  float angularVelocityValue() const { return angularVelocity_; }
  bool isStartRequested() const { return startRequested_; }
  float timeLeft() const { return timeLeft_; }

 private:
  QKPObjectAsset* fieldAsset() const { return object_; }
  void removeMoveAnimation();

  Operation operation_ = Operation::kSet;
  QKPObjectAsset* object_ = nullptr;
  engine::RefPtr<QKPAnimationObject> animationNode_;
  std::unique_ptr<QKSound> sound_;
  QKFieldControl control_;
  float timeLeft_ = 0.0f;
  bool startRequested_ = false;
  bool stopOthersRequested_ = false;
  bool stopRequested_ = false;
  float velocityX_ = 0.0f;
  float velocityY_ = 0.0f;
  float angularVelocity_ = 0.0f;
};

class QKComponentHealth : public QKTypedComponent<QKModelComponentHealth> {
 public:
  ~QKComponentHealth() override;
  void setModel(const std::shared_ptr<QKModel>& model) override;
  void setNode(engine::Node* node) override;
  void objectStateChanged() override;
  void update(float dt) override;

  // Lowers the hit points unless they are gone or the last hit's invulnerability still runs;
  // true when the damage counted.
  bool takeDamage(int amount, float invulnerability);

  int health() const { return health_; }
  int lives() const { return lives_; }
  bool isDying() const { return dying_; }

 private:
  QKPObjectAsset* fieldAsset() const { return object_; }
  void onDamageAnimationFinished();

  QKPObjectAsset* object_ = nullptr;
  engine::RefPtr<QKPAnimationObject> animationNode_;
  int health_ = 0;
  int lives_ = 0;
  bool dying_ = false;
  bool damaged_ = false;
  float deathTimer_ = 0.0f;
  std::int64_t invulnerableUntil_ = 0;
};
