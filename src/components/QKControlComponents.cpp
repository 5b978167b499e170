/*
 * Turns screen touches and incoming attribute values into outputs, entity movement or a change of
 * parent. Values come in through onBool, onVec3 and onEntity, and where a component has several
 * inputs the handler compares the input pointer with its model's named attributes. Results leave
 * through sendBool and sendFloat, or go straight to the entity or its Bullet body. The moving
 * components keep targets, offsets and timers between calls and do their steady work in update.
 * The 3D move needs init before its first update, because the start transform and the sibling
 * physics component are taken there.
 */
#include "components/QKControlComponents.h"

#include <btBulletDynamicsCommon.h>

#include "app/util/QKMathHelpers.h"
#include "base/QKDebugLog.h"
#include "components/QKComponentPhysics3D.h"
#include "engine/base/Random.h"
#include "engine/core/Services.h"
#include "engine/events/Touch.h"
#include "models/QKModelAssets.h"
#include "models/entities/QKModelEntityAsset.h"
#include "world3d/QKEntityCc.h"

namespace {

constexpr float kControlDegreesToRadians = 0.017453292f;

// The touch components listen once a window (a director) is there to send touches.
void listenToTouches(QKPObjectTouchHandler* handler) {
  // Checked once per component, as the two constructors are the callers.
  if (engine::servicesIfAny().hasDirector) handler->enableTouch(1);
}

btVector3 controlBtVector(const engine::Vec3& v) { return {v.x, v.y, v.z}; }

}  // namespace

// --- Touch ---

QKComponentTouch::QKComponentTouch() { listenToTouches(this); }

void QKComponentTouch::onBool(QKBaseAttribute* input, bool value) {
  QKModelComponentTouch* model = typedModel();
  if (model == nullptr || input != model->attr<"Enabled">() || value == touchEnabled_) return;
  touchEnabled_ = value;
  // Disarming under a finger has to send the false here, because onTouchEnded stays silent once
  // touchEnabled_ is off.
  if (touching_) sendBool(model->attr<"Pressed">(), value);
}

bool QKComponentTouch::onTouchBegan(engine::Touch* /*touch*/, engine::Event* /*event*/) {
  // Recorded even while disarmed, so that onBool can tell that a finger is already down when
  // "Enabled" arrives.
  touching_ = true;
  if (touchEnabled_ && typedModel() != nullptr) sendBool(typedModel()->attr<"Pressed">(), true);
  return true;
}

void QKComponentTouch::onTouchEnded(engine::Touch* /*touch*/, engine::Event* /*event*/) {
  touching_ = false;
  if (!touchEnabled_ || typedModel() == nullptr) return;
  sendBool(typedModel()->attr<"Released">(), true);
  sendBool(typedModel()->attr<"Pressed">(), false);
}

// --- Joystick ---

QKComponentJoystick::QKComponentJoystick() { listenToTouches(this); }

bool QKComponentJoystick::absolute() const {
  return typedModel() != nullptr && typedModel()->attr<"Control Style">()->value() == "kControlStyleAbsolute";
}

void QKComponentJoystick::sendStick() {
  QKModelComponentJoystick* model = typedModel();
  if (model == nullptr) return;
  const engine::Vec2 offset = model->attr<"Offest">()->value();
  const engine::Vec2 scale = model->scale();
  // With a stick x of 30, an offset of 10 and a scale of 0.5 this sends (30 + 10) * 0.5 = 20. The
  // offset is added before scaling, so it is scaled too.
  sendFloat(model->attr<"X">(), (stickValue_.x + offset.x) * scale.x);
  sendFloat(model->attr<"Y">(), (stickValue_.y + offset.y) * scale.y);
}

bool QKComponentJoystick::onTouchBegan(engine::Touch* touch, engine::Event* /*event*/) {
  touchStart_ = touch->getLocationInView();
  // A relative stick starts at zero, yet sendStick still sends offset times scale, which need not
  // be 0.
  stickValue_ = absolute() ? touchStart_ : engine::Vec2::ZERO;
  sendStick();
  return true;
}

void QKComponentJoystick::onTouchMoved(engine::Touch* touch, engine::Event* /*event*/) {
  const engine::Vec2 delta = touch->getLocationInView() - touchStart_;
  stickValue_ = absolute() ? touchStart_ + delta : delta;
  sendStick();
}

void QKComponentJoystick::onTouchEnded(engine::Touch* /*touch*/, engine::Event* /*event*/) {
  // An absolute stick leaves its last values standing when the finger lifts. A relative one sends
  // plain zeros, without the offset or the scale.
  if (absolute() || typedModel() == nullptr) return;
  sendFloat(typedModel()->attr<"X">(), 0.0f);
  sendFloat(typedModel()->attr<"Y">(), 0.0f);
}

// --- Attraction ---

QKComponentAttraction::~QKComponentAttraction() { forgetTarget(); }

void QKComponentAttraction::forgetTarget() {
  // The listener is registered under this pointer and its lambda captures it, so it must come off
  // before the target is replaced or this component goes away.
  if (target_ != nullptr) target_->removeDestructionListener(this);
  target_ = nullptr;
}

void QKComponentAttraction::onBool(QKBaseAttribute* /*input*/, bool value) { active_ = value; }

void QKComponentAttraction::onEntity(QKBaseAttribute* /*input*/, QKEntityCc* value) {
  forgetTarget();
  target_ = value;
  if (target_ != nullptr) target_->addDestructionListener(this, [this](QKEntityCc*) { target_ = nullptr; });
  // Each received target restarts the motion with a random sideways part and a fixed upward one.
  // update then bends this velocity towards the target.
  velocity_ = engine::Vec3(engine::randomMinusOneToOne(), 0.5f, 0.0f);
  // A target that shows no asset has no name to give.
  std::string name;
  if (value != nullptr) {
    if (std::shared_ptr<QKModelEntityAsset> model = modelCastExact<QKModelEntityAsset>(value->model())) {
      if (std::shared_ptr<QKModelAsset> asset = model->asset()) name = asset->name();
    }
  }
  debugLog("Attrction object recived: start following: %s", name.c_str());
}

void QKComponentAttraction::update(float /*dt*/) {
  QKEntityCc* holder = entity();
  QKModelComponentAttraction* model = typedModel();
  if (target_ == nullptr || !active_ || holder == nullptr || model == nullptr) return;
  const engine::Vec3 position = holder->getPosition3D();
  holder->setPosition3D(position + velocity_ * model->speed());
  // The direction is taken from the position before this frame's step, and the turned velocity is
  // first used in the next frame. With a magnitude of 0.1, velocity (0, 1, 0) and direction (1, 0,
  // 0) give (0.1, 0.9, 0).
  const engine::Vec3 toward = (target_->getPosition3D() - position).getNormalized();
  velocity_ = velocity_.lerp(toward, model->magnitude());
}

// --- Physics move ---

QKComponentPhysics3D* QKComponentPhysics3DMove::physics() {
  // Looked up on first use and then cached. While no physics component is found the pointer stays
  // null and the next call searches again, so one added later is still picked up.
  if (physics_ == nullptr && owner() != nullptr) {
    for (QKComponent* component : owner()->components()) {
      if ((physics_ = dynamic_cast<QKComponentPhysics3D*>(component)) != nullptr) break;
    }
  }
  return physics_;
}

engine::Vec3 QKComponentPhysics3DMove::directed(const engine::Vec3& value) const {
  QKEntityCc* holder = entity();
  // Callers must have checked typedModel() already, since it is used here without a test.
  if (holder == nullptr || !typedModel()->attr<"Affected Direction">()->value()) return value;
  return holder->getRotationQuat() * value;
}

void QKComponentPhysics3DMove::onBool(QKBaseAttribute* input, bool value) {
  QKModelComponentPhysics3DMove* model = typedModel();
  if (model == nullptr || input != model->attr<"Enabled">()) return;
  setEnabled(value);
  // A second true while the move runs starts the full duration again.
  timeLeft_ = model->attr<"Duration">()->value();
}

void QKComponentPhysics3DMove::onVec3(QKBaseAttribute* input, const engine::Vec3& value) {
  QKModelComponentPhysics3DMove* model = typedModel();
  QKComponentPhysics3D* body = model != nullptr ? physics() : nullptr;
  if (body == nullptr || body->rigidBody() == nullptr) return;
  if (input == model->attr<"Angular Velocity">()) {
    body->setAngularVelocity(controlBtVector(value));
  } else if (input == model->attr<"Linear Velocity">()) {
    // Unlike update, this replaces the velocity on all three axes, zeros included. The linear
    // vector goes through directed first, while the angular one is passed on unturned.
    body->setLinearVelocity(controlBtVector(directed(value)));
  }
}

void QKComponentPhysics3DMove::update(float dt) {
  if (!isEnabled() || typedModel() == nullptr) return;
  QKComponentPhysics3D* body = physics();
  if (body == nullptr || body->rigidBody() == nullptr || entity() == nullptr) return;
  const engine::Vec3 wanted = directed(typedModel()->attr<"Linear Velocity">()->value());
  // Axes the move leaves at 0 keep what they have (gravity goes on acting there).
  btVector3 velocity = body->rigidBody()->getLinearVelocity();
  // The zero test is made on the vector after directed has turned it, so a move along one axis of
  // a turned entity can overwrite several axes of the body.
  if (wanted.x != 0.0f) velocity.setX(wanted.x);
  if (wanted.y != 0.0f) velocity.setY(wanted.y);
  if (wanted.z != 0.0f) velocity.setZ(wanted.z);
  body->setLinearVelocity(velocity);
  // Counted after the velocity is set, so even a duration of 0 acts for one frame. A duration of
  // 0.05 with frames of 0.02 leaves 0.03, 0.01, then -0.01, which is three frames. The body keeps
  // its last velocity when the move ends.
  timeLeft_ -= dt;
  if (timeLeft_ <= 0.0f) setEnabled(false);
}

// --- 3D move ---

void QKComponentMove3D::init() {
  physics_ = nullptr;
  if (owner() != nullptr) {
    for (QKComponent* component : owner()->components()) {
      if ((physics_ = dynamic_cast<QKComponentPhysics3D*>(component)) != nullptr) break;
    }
  }
  // Relative to the parent, to match the setPosition3D and setRotationQuat calls in update.
  if (QKEntityCc* holder = entity()) startTransform_ = holder->getNodeToParentTransform();
}

void QKComponentMove3D::onVec3(QKBaseAttribute* input, const engine::Vec3& value) {
  QKModelComponentMove3D* model = typedModel();
  if (model == nullptr) return;
  if (input == model->attr<"Position">()) positionOffset_ = value;
  if (input == model->attr<"Rotation">()) rotationOffset_ = value;
}

void QKComponentMove3D::update(float /*dt*/) {
  QKEntityCc* holder = entity();
  QKModelComponentMove3D* model = typedModel();
  if (holder == nullptr || model == nullptr) return;
  const engine::Quaternion start = startTransform_.getRotation();
  engine::Mat4 turn;
  // Turns about different axes do not commute, so the order X, Y, Z is part of the result.
  turn.rotate(engine::Vec3(1, 0, 0), rotationOffset_.x * kControlDegreesToRadians);
  turn.rotate(engine::Vec3(0, 1, 0), rotationOffset_.y * kControlDegreesToRadians);
  turn.rotate(engine::Vec3(0, 0, 1), rotationOffset_.z * kControlDegreesToRadians);
  // With the start rotation on the left, the offset turns about the entity's own starting axes.
  const engine::Quaternion rotation = start * turn.getRotation();
  // For a start at (10, 0, 0) turned 180 degrees about Y, an offset of (1, 0, 0) leads to (9, 0,
  // 0) with "Affected Direction" and to (11, 0, 0) without it.
  const engine::Vec3 target = model->attr<"Affected Direction">()->value()
                                  ? startTransform_.transformPoint(positionOffset_)
                                  : startTransform_.getTranslation() + positionOffset_;
  btRigidBody* body = physics_ != nullptr ? physics_->rigidBody() : nullptr;
  if (body == nullptr || body->isKinematicObject()) {
    holder->setPosition3D(target);
    holder->setRotationQuat(rotation);
    return;
  }
  const float force = model->attr<"Force">()->value();
  const btVector3 origin = body->getWorldTransform().getOrigin();
  const engine::Vec3 pull = target * QKEntityCc::kModelUnitsPerSceneUnit;
  // The speed is proportional to the distance left, so the pull eases off near the target: with a
  // force of 5, a distance of 2 gives 10 and a distance of 0.5 gives 2.5. It is set anew each
  // update, replacing what gravity added to the velocity.
  physics_->setLinearVelocity(
      btVector3((pull.x - origin.x()) * force, (pull.y - origin.y()) * force, (pull.z - origin.z()) * force));
  // The wanted rotation times the inverse of the current one is the turn still missing, which
  // fades to zero on arrival. "Force" has no part in it.
  const engine::Vec3 spin = quaternionToEulerDegrees(rotation * holder->getRotationQuat().getInversed()) * 0.5f;
  physics_->setAngularVelocity(controlBtVector(spin));
}

// --- Linker ---

void QKComponentLinker::onEntity(QKBaseAttribute* /*input*/, QKEntityCc* value) {
  QKEntityCc* holder = entity();
  if (holder == nullptr || value == nullptr || value == holder) return;
  // Must be computed before the parent changes, because the world transform depends on it. A
  // holder at (10, 0, 0) and an entity at (13, 0, 0), both unturned and unscaled, give a child
  // position of (3, 0, 0).
  const engine::Mat4 relative = holder->getNodeToWorldTransform().getInversed() * value->getNodeToWorldTransform();
  // Kept alive while it changes parents, and left with exactly one.
  engine::RefPtr<QKEntityCc> keep(value);
  if (value->getParent() != nullptr) value->removeFromParentAndCleanup(false);
  holder->addChild(value);
  engine::Vec3 scale;
  engine::Quaternion rotation;
  engine::Vec3 translation;
  relative.decompose(&scale, &rotation, &translation);
  value->setPosition3D(translation);
  value->setRotationQuat(rotation);
  value->setScaleX(scale.x);
  value->setScaleY(scale.y);
  value->setScaleZ(scale.z);
}
