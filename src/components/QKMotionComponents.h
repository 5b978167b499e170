// Components that drive a 2D object's body or follow it: the jump drawn by the object's
// animation nodes while the body stays put, the motor keeps the body's velocities
// (with multipliers raised by a button or a contact), the rotation mapper shows the frame of an
// animation that matches the body's angle, the slide swaps the body's fixture while a button is
// held.
#pragma once

#include <memory>
#include <string>

#include "app/sound/QKSound.h"
#include "components/QKFieldObjectComponents.h"
#include "components/QKTypedComponent.h"
#include "engine/base/RefPtr.h"
#include "engine/math/Vec2.h"
#include "models/components/QKModelMovementComponents.h"
#include "world2d/QKPAnimationObject.h"

class QKPObject;
class QKPObjectAsset;

class QKComponentMotor : public QKTypedComponent<QKModelComponentMotor> {
 public:
  ~QKComponentMotor() override;
  void setModel(const std::shared_ptr<QKModel>& model) override;
  void setNode(engine::Node* node) override;
  void update(float dt) override;

  // Multiplies the velocities by the model's multipliers; they compound.
  void applyMultipliers();
  void onContact(QKPObject* other);

  const engine::Vec2& linearVelocity() const { return linear_; }
  float angularVelocityValue() const { return angular_; }

 private:
  QKPObjectAsset* object_ = nullptr;
  engine::Vec2 linear_;
  float angular_ = 0.0f;
  bool bound_ = false;
};

class QKComponentRotationMapper : public QKTypedComponent<QKModelComponentRotationMapper> {
 public:
  void setNode(engine::Node* node) override;
  void setEnabled(bool enabled) override;
  void update(float dt) override;
  void reset() override;
  void objectStateChanged() override;

  // The frame the animation shows for the angle in degrees, over n frames.
  static int frameForAngle(float degrees, int frames);
  // The frame shown last; -1 before any.
  int shownFrame() const { return shownFrame_; }

 private:
  QKPObjectAsset* object_ = nullptr;
  engine::RefPtr<QKPAnimationObject> animationNode_;
  bool firstUpdate_ = true;
  int shownFrame_ = -1;
};

class QKComponentSlide : public QKTypedComponent<QKModelComponentSlide> {
 public:
  ~QKComponentSlide() override;
  void setModel(const std::shared_ptr<QKModel>& model) override;
  void setNode(engine::Node* node) override;
  void update(float dt) override;
  void objectStateChanged() override;

  // A press holds the slide (it starts once the object is active); a release ends it.
  void startSlide();
  void endSlide();
  bool isSliding() const { return isEnabled(); }
  bool isHeld() const { return held_; }
  QKSound* sound() const { return sound_.get(); }
  QKPAnimationObject* slideNode() const { return slideNode_.get(); }

 private:
  QKPObjectAsset* object_ = nullptr;
  engine::RefPtr<QKPAnimationObject> slideNode_;
  std::unique_ptr<QKSound> sound_;
  bool held_ = false;
  bool bound_ = false;
};

class QKComponentIsoJump : public QKTypedComponent<QKModelComponentIsoJump> {
 public:
  ~QKComponentIsoJump() override;
  void setModel(const std::shared_ptr<QKModel>& model) override;
  void setNode(engine::Node* node) override;
  void update(float dt) override;
  void objectStateChanged() override;

  void onPressed(engine::Ref* source);
  void onReleased(engine::Ref* source);

  bool isJumping() const { return jumping_; }
  int jumpCount() const { return jumpCount_; }
  float airtime() const { return airtime_; }
  const engine::Vec2& velocity() const { return velocity_; }
  QKPAnimationObject* jumpNode() const { return jumpNode_.get(); }
  // The sounds the last start played: 1 the jump sound, 2 the double-jump sound, 0 none yet.
  int lastSound() const { return lastSound_; }

 private:
  void startJump();
  void land();
  void removeJumpAnimations();

  QKPObjectAsset* object_ = nullptr;
  engine::RefPtr<QKPAnimationObject> groundNode_;
  engine::RefPtr<QKPAnimationObject> jumpNode_;
  std::unique_ptr<QKSound> jumpSound_;
  std::unique_ptr<QKSound> doubleJumpSound_;
  QKFieldControl control_;
  engine::Vec2 velocity_;
  float airtime_ = 0.0f;
  float jumpTime_ = 0.0f;
  int jumpCount_ = 0;
  int lastSound_ = 0;
  bool jumping_ = false;
  bool held_ = false;
  bool rising_ = false;
  bool jumpRequested_ = false;
};
