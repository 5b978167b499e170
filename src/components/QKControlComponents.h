// The control components of an asset entity: a touch anywhere on the screen, a touch-drag
// stick, attraction towards another entity, a move of the entity's physics body for a while,
// a placement (or pull) at offsets from its start, and a linker that takes in another entity.
#pragma once

#include <memory>

#include "app/input/QKInputHandler.h"
#include "components/QKTypedComponent.h"
#include "engine/events/EventListenerTouchOneByOne.h"
#include "engine/math/Mat4.h"
#include "models/components/QKModelEntityBehaviourComponents.h"
#include "models/components/QKModelInputComponents.h"
#include "models/components/QKModelPhysics3DComponents.h"

class QKComponentPhysics3D;

// While armed by "Enabled": "Pressed" true when a touch begins, "Released" true then "Pressed"
// false when it ends. Arming or disarming under a finger sends "Pressed" at once.
class QKComponentTouch : public QKTypedComponent<QKModelComponentTouch>, public QKPObjectTouchHandler {
 public:
  QKComponentTouch();

  void onBool(QKBaseAttribute* input, bool value) override;
  bool onTouchBegan(engine::Touch* touch, engine::Event* event) override;
  void onTouchMoved(engine::Touch* /*touch*/, engine::Event* /*event*/) override {}
  void onTouchEnded(engine::Touch* touch, engine::Event* event) override;

 private:
  bool touchEnabled_ = false;
  bool touching_ = false;
};

// A drag sends "X" and "Y": (stick + "Offest") x "Scale" per axis, the stick being the drag
// from where the touch began ("Control Style" relative) or the finger's place ("kControlStyleAbsolute").
class QKComponentJoystick : public QKTypedComponent<QKModelComponentJoystick>, public QKPObjectTouchHandler {
 public:
  QKComponentJoystick();

  bool onTouchBegan(engine::Touch* touch, engine::Event* event) override;
  void onTouchMoved(engine::Touch* touch, engine::Event* event) override;
  void onTouchEnded(engine::Touch* touch, engine::Event* event) override;

 private:
  bool absolute() const;
  void sendStick();

  engine::Vec2 touchStart_;
  engine::Vec2 stickValue_;
};

// Each frame the entity steps "Speed" along its velocity, which turns by "Magnitude" towards
// the entity received at "Target".
class QKComponentAttraction : public QKTypedComponent<QKModelComponentAttraction> {
 public:
  ~QKComponentAttraction() override;

  void update(float dt) override;
  void onBool(QKBaseAttribute* input, bool value) override;
  void onEntity(QKBaseAttribute* input, QKEntityCc* value) override;

  QKEntityCc* target() const { return target_; }
  const engine::Vec3& velocity() const { return velocity_; }

 private:
  void forgetTarget();

  QKEntityCc* target_ = nullptr;  // not owned: forgotten when it is destroyed
  engine::Vec3 velocity_;
  bool active_ = true;
};

// A true at "Enabled" sets the body's velocity to "Linear Velocity" on its non-zero axes every
// frame for "Duration" seconds; vectors at the inputs set the body's velocities at once.
class QKComponentPhysics3DMove : public QKTypedComponent<QKModelComponentPhysics3DMove> {
 public:
  void update(float dt) override;
  void onBool(QKBaseAttribute* input, bool value) override;
  void onVec3(QKBaseAttribute* input, const engine::Vec3& value) override;

 private:
  QKComponentPhysics3D* physics();
  // The vector in the entity's frame when "Affected Direction" says so.
  engine::Vec3 directed(const engine::Vec3& value) const;

  QKComponentPhysics3D* physics_ = nullptr;  // a component of the same container
  float timeLeft_ = 0.0f;
};

// Holds the entity at its start transform plus the offsets received at "Position" and
// "Rotation": placed exactly, or pulled by velocities when its body is dynamic.
class QKComponentMove3D : public QKTypedComponent<QKModelComponentMove3D> {
 public:
  void init() override;
  void update(float dt) override;
  void onVec3(QKBaseAttribute* input, const engine::Vec3& value) override;

 private:
  QKComponentPhysics3D* physics_ = nullptr;  // a component of the same container
  engine::Mat4 startTransform_;
  engine::Vec3 positionOffset_;
  engine::Vec3 rotationOffset_;
};

// An entity received at "Object" becomes a child of this one, keeping its place in the world.
class QKComponentLinker : public QKTypedComponent<QKModelComponentLinker> {
 public:
  void onEntity(QKBaseAttribute* input, QKEntityCc* value) override;
};
