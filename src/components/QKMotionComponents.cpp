/*
 * Four components push a 2D object's Box2D body or change how the object is drawn: a motor, an
 * animation driven by the body's angle, a slide and a jump. Each finds its object in setNode() by
 * casting the node to QKPObjectAsset; with a node of another kind its per-frame work comes to
 * nothing. The model supplies the settings, so setModel() has to come before setNode(), which
 * reads them to build animation nodes or choose a listener. A press can start a slide at once,
 * while a jump request waits for update(). When the object is destroyed, objectStateChanged() ends
 * what the last three are still showing.
 */
#include "components/QKMotionComponents.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "app/input/QKPInputController.h"
#include "app/sound/QKSound.h"
#include "app/util/QKObjectModelHolder.h"
#include "base/QKDebugLog.h"
#include "components/QKFieldObjectComponents.h"
#include "models/QKModelAssets.h"
#include "models/QKModelMotionObjects.h"
#include "models/QKModelObjectAsset.h"
#include "models/QKModelObjectButtons.h"
#include "world2d/QKPAnimationObject.h"
#include "world2d/QKPObjectAsset.h"
#include "world2d/QKPObjectAssetCharacter.h"
#include "world2d/QKPWorldChanges.h"

namespace {

// The input controller's actions of an interface button press and release.
constexpr int kMotionButtonPressed = 11;
constexpr int kMotionButtonReleased = 12;
constexpr float kMotionDegreesPerRadian = 57.29578f;
constexpr int kMotionJumpNodeDepth = 500;

}  // namespace

// --- Motor ---

QKComponentMotor::~QKComponentMotor() {
  debugLog("[QKComponentMotor] deallocate");
  // The bound callback captures this, so it has to be unbound before the component is gone. The
  // controller may be null by then, and the step is skipped.
  if (bound_) {
    if (QKPInputController* controller = QKPInputController::currentInstance()) controller->unbindComponent(this);
  }
}

// Copies the model's velocities, since applyMultipliers() changes them as it runs; setting a model
// again starts from that model's values. bound_ keeps a second call from binding the button twice,
// which would multiply twice for one press.
void QKComponentMotor::setModel(const std::shared_ptr<QKModel>& model) {
  QKTypedComponent::setModel(model);
  QKModelComponentMotor* typed = typedModel();
  if (typed == nullptr) return;
  linear_ = typed->linearVelocity();
  angular_ = typed->angularVelocity();
  if (typed->event() == "kEventButton" && !bound_) {
    QKPInputController::getInstance()->bindAction(
        kMotionButtonPressed, this, [this](engine::Ref*) { applyMultipliers(); }, 0);
    bound_ = true;
  }
}

void QKComponentMotor::setNode(engine::Node* node) {
  QKTypedComponent::setNode(node);
  object_ = dynamic_cast<QKPObjectAsset*>(node);
  // Needs the model to be set already: without it the event is unknown and no contact listener is
  // added.
  if (object_ == nullptr || typedModel() == nullptr || typedModel()->event() != "kEventCollision") return;
  object_->addListener(QKPObjectAsset::kListenerContact, this,
                       [this](QKPObjectAsset*, QKPObject* other) { onContact(other); });
}

// Raises the velocities on contact with a unit whose asset id equals the number in "Affected
// asset". Text without leading digits reads as 0 through strtol, so it matches just an asset with
// id 0; a unit without an asset does not match.
void QKComponentMotor::onContact(QKPObject* other) {
  if (other == nullptr || typedModel() == nullptr || (other->objectKind() & QKPObject::kKindUnit) == 0) return;
  std::shared_ptr<QKModelObjectAsset> placed = modelCast<QKModelObjectAsset>(other->model());
  std::shared_ptr<QKModelAsset> asset = placed ? placed->asset() : nullptr;
  const long wanted = std::strtol(typedModel()->attr<"Affected asset">()->value().c_str(), nullptr, 10);
  if (asset && static_cast<long>(asset->id()) == wanted) applyMultipliers();
}

// The factors build on the values already reached: a linear x of 2 with a multiplier of 1.5 gives
// 3 after one trigger and 4.5 after two. A velocity of 0 stays 0, so update() goes on leaving that
// axis to the body.
void QKComponentMotor::applyMultipliers() {
  QKModelComponentMotor* typed = typedModel();
  if (typed == nullptr) return;
  linear_.x *= typed->linearMultiplier().x;
  linear_.y *= typed->linearMultiplier().y;
  angular_ *= typed->angularMultiplier();
}

void QKComponentMotor::update(float /*dt*/) {
  b2Body* body = object_ != nullptr ? object_->body() : nullptr;
  if (body == nullptr || body->GetType() == b2_staticBody) return;
  const b2Vec2 current = body->GetLinearVelocity();
  // 0 on an axis means the body keeps its present speed there: (3, 0) on a body moving at (1, -5)
  // gives (3, -5), so a fall goes on.
  QKPWorldChanges::setVelocity(
      body, b2Vec2(linear_.x != 0.0f ? linear_.x : current.x, linear_.y != 0.0f ? linear_.y : current.y));
  // Unlike the linear axes, 0 is written too, so a motor without angular velocity stops the body's
  // turning at each update.
  QKPWorldChanges::setAngularVelocity(body, angular_);
}

// --- Rotation mapper ---

void QKComponentRotationMapper::setNode(engine::Node* node) {
  QKTypedComponent::setNode(node);
  object_ = dynamic_cast<QKPObjectAsset*>(node);
  if (typedModel() == nullptr) return;
  animationNode_ = makeFieldAnimationNode(typedModel()->animation(), object_, false);
  // update() picks the frame from the angle, so the animation must not run on by itself.
  if (animationNode_) animationNode_->stop();
}

// Keeps the object's state animations in step with the enabled flag. update() calls this version,
// not the base one, so that the node is added or removed along with the flag.
void QKComponentRotationMapper::setEnabled(bool enabled) {
  QKTypedComponent::setEnabled(enabled);
  if (object_ == nullptr || !animationNode_) return;
  if (enabled) {
    object_->addStateAnimation(QKPObjectAsset::kAnimationRotationMapper, animationNode_.get(), nullptr);
  } else {
    object_->removeStateAnimation(QKPObjectAsset::kAnimationRotationMapper, animationNode_.get(), nullptr);
    animationNode_->setVisible(false);
  }
}

// Maps a full turn onto the whole animation and cuts off the fraction. With 36 frames, 90 degrees
// gives 9, 450 degrees gives 45 and wraps to 9, and -90 degrees counts back from the end to 27.
// frames must not be 0, as the remainder divides by it; update() checks that first.
int QKComponentRotationMapper::frameForAngle(float degrees, int frames) {
  const int whole = static_cast<int>(std::fabs(degrees) / 360.0f * static_cast<float>(frames));
  return degrees >= 0.0f ? whole % frames : frames - whole % frames;
}

void QKComponentRotationMapper::update(float dt) {
  // Enabling waits for the first update in which time passes. firstUpdate_ lets it happen once, so
  // a later disabling is not undone here.
  if (firstUpdate_ && dt > 0.0f) {
    firstUpdate_ = false;
    setEnabled(true);
  }
  if (!isEnabled() || object_ == nullptr) return;
  if (object_->isSpawnFlagSet()) {
    setEnabled(false);
    return;
  }
  // Box2D keeps the angle in radians and does not wrap it, so angles beyond a full turn do reach
  // frameForAngle(). An object without a body counts as 0 degrees.
  const float degrees = object_->body() != nullptr ? object_->body()->GetAngle() * kMotionDegreesPerRadian : 0.0f;
  if (!animationNode_) return;
  const int frames = animationNode_->durationInFrames();
  if (frames <= 0) return;
  shownFrame_ = frameForAngle(degrees, frames);
  animationNode_->setFrame(shownFrame_);
}

void QKComponentRotationMapper::reset() {
  if (object_ != nullptr) object_->setRotation(0.0f);
}

void QKComponentRotationMapper::objectStateChanged() {
  if (object_ == nullptr || object_->state() != QKPObject::kStateDestroyed) return;
  // The base version drops the flag alone; the animation is taken off separately below, and just
  // when it has items.
  QKTypedComponent::setEnabled(false);
  if (animationNode_ && animationNode_->itemCount() > 0) {
    object_->removeStateAnimation(QKPObjectAsset::kAnimationRotationMapper, animationNode_.get(), nullptr);
    animationNode_->setVisible(false);
  }
}

// --- Slide ---

QKComponentSlide::~QKComponentSlide() {
  if (bound_) {
    if (QKPInputController* controller = QKPInputController::currentInstance()) controller->unbindComponent(this);
  }
}

void QKComponentSlide::setModel(const std::shared_ptr<QKModel>& model) {
  QKTypedComponent::setModel(model);
  QKModelComponentSlide* typed = typedModel();
  if (typed == nullptr) return;
  // With any other event nothing is bound here, and the slide runs only if startSlide() and
  // endSlide() are called directly.
  if (typed->event() == "kEventButton" && !bound_) {
    QKPInputController* controller = QKPInputController::getInstance();
    controller->bindAction(
        kMotionButtonPressed, this, [this](engine::Ref*) { startSlide(); }, 0);
    controller->bindAction(
        kMotionButtonReleased, this, [this](engine::Ref*) { endSlide(); }, 0);
    bound_ = true;
  }
  if (std::shared_ptr<QKModelSound> sound = typed->slideSound()) sound_ = std::make_unique<QKSound>(sound, 1);
}

void QKComponentSlide::setNode(engine::Node* node) {
  QKTypedComponent::setNode(node);
  object_ = dynamic_cast<QKPObjectAsset*>(node);
  if (typedModel() == nullptr || object_ == nullptr) return;
  slideNode_ = makeFieldAnimationNode(typedModel()->animation(), object_, false);
  if (slideNode_) object_->addChild(slideNode_.get());
}

// held_ is set before the active check, so a press on an inactive object is not lost: update()
// tries again once the object is active. Starting makes the object inactive, so a repeated press
// during the slide goes no further than that check.
void QKComponentSlide::startSlide() {
  if (object_ == nullptr || typedModel() == nullptr) return;
  if (object_->state() == QKPObject::kStateDestroyed || object_->state() == QKPObject::kStateRemoved) return;
  held_ = true;
  if (!object_->isActive()) return;
  // The enabled flag is the sliding state itself; isSliding() reads it.
  QKTypedComponent::setEnabled(true);
  object_->setActive(false);
  object_->setVisible(true);
  if (slideNode_) {
    // The slide's look goes over the object's own: it was made before them and before the
    // object had its place (and its z order) in the world, and under them it would not be seen.
    int z = object_->getLocalZOrder();
    // The highest z among the object and its other children wins: with the object at 2 and
    // children at 1 and 4, the slide gets 4.
    for (engine::Node* child : object_->getChildren()) {
      if (child != nullptr && child != slideNode_.get()) z = std::max(z, child->getLocalZOrder());
    }
    slideNode_->setLocalZOrder(z);  // arriving anew: drawn after the children of that z
  }
  // The slide's shape takes the place of the body's fixture; without one the body slides with
  // no fixture at all. Either way the body keeps a weight of 1 (the slide's fixture is built
  // without density; QKPWorldChanges::keepWeight): with a shape it slides along the ground
  // on that fixture, under gravity; without one nothing holds it up and it falls through
  // whatever is under it until the slide ends and its own fixture is back.
  if (std::shared_ptr<QKModelPolygon> shape = typedModel()->collisionShape()) {
    object_->replaceFixture(shape, false);
  } else {
    QKPWorldChanges::destroyFirstFixture(object_->body());
  }
  if (sound_) sound_->play(false, false);
}

// held_ is cleared before the sliding check, so a release also cancels a press that is still
// waiting for the object to become active.
void QKComponentSlide::endSlide() {
  held_ = false;
  if (!isSliding() || object_ == nullptr) return;
  QKTypedComponent::setEnabled(false);
  object_->setActive(true);
  // Hidden until the object's next update shows it again by its place on the screen.
  object_->setVisible(false);
  // The body's own shape again, in place of the slide's (or of none), built as the shape builds
  // it: no density (so a weight of 1, QKPWorldChanges::keepWeight) and the shape's friction, not
  // the values the body was created with.
  if (std::shared_ptr<QKModelObject> own = object_->model()) object_->replaceFixture(own->collisionShape(), false);
  if (sound_) sound_->stop();
}

void QKComponentSlide::update(float /*dt*/) {
  // Set at each update, so the node is hidden before the first slide and after endSlide(), which
  // does not touch it.
  if (slideNode_) slideNode_->setVisible(isSliding());
  if (!isSliding() && held_ && object_ != nullptr && object_->isActive()) startSlide();
}

// Ends the slide of a destroyed or removed object. Unlike endSlide(), it leaves the object's
// fixture, visibility and active flag as they are.
void QKComponentSlide::objectStateChanged() {
  if (object_ == nullptr || !isSliding()) return;
  if (object_->state() != QKPObject::kStateDestroyed && object_->state() != QKPObject::kStateRemoved) return;
  held_ = false;
  QKTypedComponent::setEnabled(false);
  if (slideNode_) slideNode_->setVisible(false);
  if (sound_) sound_->stop();
}

// --- Jump ---

QKComponentIsoJump::~QKComponentIsoJump() = default;

void QKComponentIsoJump::setModel(const std::shared_ptr<QKModel>& model) {
  QKTypedComponent::setModel(model);
  QKModelComponentIsoJump* typed = typedModel();
  if (typed == nullptr) return;
  control_.bind(
      typed->event(), this, [this](engine::Ref* source) { onPressed(source); },
      [this](engine::Ref* source) { onReleased(source); });
  if (std::shared_ptr<QKModelSound> sound = typed->jumpSound()) jumpSound_ = std::make_unique<QKSound>(sound, 1);
  if (std::shared_ptr<QKModelSound> sound = typed->doubleJumpSound()) {
    doubleJumpSound_ = std::make_unique<QKSound>(sound, 1);
  }
}

void QKComponentIsoJump::setNode(engine::Node* node) {
  QKTypedComponent::setNode(node);
  object_ = dynamic_cast<QKPObjectAsset*>(node);
  QKModelComponentIsoJump* typed = typedModel();
  if (typed == nullptr || object_ == nullptr) return;
  groundNode_ = makeFieldAnimationNode(typed->ground(), object_, false);
  if (groundNode_) object_->addChild(groundNode_.get());
  // Not made a child here, unlike the ground node: startJump() hands it to the object. A
  // synchronized animation is stopped because update() sets its frame from the vertical speed.
  jumpNode_ = makeFieldAnimationNode(typed->animation(), object_, false);
  if (jumpNode_) {
    jumpNode_->setLocalZOrder(object_->getLocalZOrder() + kMotionJumpNodeDepth);
    if (typed->syncronizeAnimation()) jumpNode_->stop();
  }
}

// A press or release only leaves flags, and update() makes the jump. With activateOnRelease() the
// request comes from onReleased() instead, while held_ follows the control either way.
void QKComponentIsoJump::onPressed(engine::Ref* source) {
  if (typedModel() == nullptr || !control_.matches(source)) return;
  held_ = true;
  if (!typedModel()->activateOnRelease()) jumpRequested_ = true;
}

void QKComponentIsoJump::onReleased(engine::Ref* source) {
  if (typedModel() == nullptr || !control_.matches(source)) return;
  held_ = false;
  if (typedModel()->activateOnRelease()) jumpRequested_ = true;
}

// Starts a jump, or a further one in the air while jumpCount_ is below the model's count: with a
// count of 2, a third request before landing is refused.
void QKComponentIsoJump::startJump() {
  QKModelComponentIsoJump* typed = typedModel();
  if (typed == nullptr || object_ == nullptr || !jumpNode_ || jumpNode_->itemCount() == 0) return;
  if (static_cast<float>(jumpCount_) >= typed->jumpCount()) return;
  if (object_->state() == QKPObject::kStateDestroyed || object_->state() == QKPObject::kStateRemoved) return;
  if (!jumping_) {
    jumpNode_->setPosition(engine::Vec2::ZERO);
    if (jumpSound_) jumpSound_->play(false, false);
    lastSound_ = 1;
  } else {
    if (doubleJumpSound_) doubleJumpSound_->play(false, false);
    lastSound_ = 2;
  }
  // The velocity is set anew, not added to, so a second jump rises like the first however fast the
  // object was falling. jumpTime_ restarts with it but airtime_ does not, so the duration limit
  // covers the whole chain of jumps.
  velocity_ = typed->jumpVelocity();
  ++jumpCount_;
  jumping_ = true;
  rising_ = true;
  jumpTime_ = 0.0f;
  jumpNode_->reset();
  object_->addStateAnimation(QKPObjectAsset::kAnimationIsoJump, jumpNode_.get(), typed->collisionShape());
  if (groundNode_) {
    groundNode_->setLocalZOrder(object_->getLocalZOrder());
    groundNode_->reset();
    groundNode_->setVisible(true);
  }
  object_->setActive(false);
}

// Undoes one addStateAnimation() for each start, so jumpCount_ must still hold the number of
// starts; land() zeroes it only afterwards.
void QKComponentIsoJump::removeJumpAnimations() {
  for (int i = 0; i < jumpCount_; ++i) {
    object_->removeStateAnimation(QKPObjectAsset::kAnimationIsoJump, jumpNode_.get(), typedModel()->collisionShape());
  }
}

void QKComponentIsoJump::land() {
  if (!jumpNode_ || jumpNode_->itemCount() == 0 || object_ == nullptr) return;
  airtime_ = 0.0f;
  jumping_ = false;
  rising_ = false;
  removeJumpAnimations();
  jumpCount_ = 0;
  jumpNode_->setVisible(false);
  jumpNode_->stop();
  object_->setActive(true);
  if (auto* character = dynamic_cast<QKPObjectAssetCharacter*>(object_)) {
    character->setGrounded(false);
    character->setGrounded(true);
  } else {
    object_->setState(QKPObject::kStateIdle);
  }
  if (groundNode_) {
    groundNode_->setVisible(false);
    groundNode_->stop();
  }
  if (jumpSound_) jumpSound_->stop();
  if (doubleJumpSound_) doubleJumpSound_->stop();
}

void QKComponentIsoJump::update(float dt) {
  QKModelComponentIsoJump* typed = typedModel();
  if (typed == nullptr || object_ == nullptr) return;
  // The request is used up whether or not the jump starts, so a press at the count limit is not
  // remembered until after landing.
  if (jumpRequested_) {
    jumpRequested_ = false;
    startJump();
  }
  QKTypedComponent::setEnabled(jumping_);
  if (!jumping_) {
    if (jumpNode_) jumpNode_->setVisible(false);
    // A control still held starts the next jump in the update after landing; because of the
    // return, its motion begins one update later.
    if (typed->continuousJump() && held_) startJump();
    return;
  }
  engine::Node* current = object_->currentAnimationNode();
  if (current == nullptr) {
    land();
    return;
  }
  // jumpSpeed() scales the motion and the gravity but not the clocks: at 2 the nodes move twice as
  // fast, while duration and timeout still count plain seconds.
  const float step = typed->jumpSpeed() * dt;
  airtime_ += dt;
  jumpTime_ += dt;
  const engine::Vec2 offset = velocity_ * step;
  current->setPosition(current->getPosition() + offset);
  // The height exists only as an offset of the nodes. The attached ones get the same offset to
  // stay together, and the current one is skipped because it has already moved.
  for (engine::Node* attached : object_->attachedAnimationNodes()) {
    if (attached != current) attached->setPosition(attached->getPosition() + offset);
  }
  // Tested after the move, so the first step has to lead above 0: a jump velocity with a y of 0
  // lands in its first update.
  if (airtime_ > typed->jumpDuration() || current->getPosition().y <= 0.0f) {
    current->setPosition(engine::Vec2::ZERO);
    for (engine::Node* attached : object_->attachedAnimationNodes()) attached->setPosition(engine::Vec2::ZERO);
    land();
    return;
  }
  // Gravity holds off until jumpTime_ passes jumpTimeout(). rising_ is cleared after this line, so
  // the pull begins one update later.
  if (!rising_) velocity_ -= typed->jumpGravity() * step;
  if (jumpTime_ > typed->jumpTimeout()) rising_ = false;
  if (typed->syncronizeAnimation() && current == jumpNode_.get()) {
    const float frames = static_cast<float>(jumpNode_->durationInFrames());
    const float top = typed->jumpVelocity().y;
    // min and max keep the bounds in order for a negative top too, as std::clamp needs a low bound
    // that is not above the high one.
    const float v = std::clamp(velocity_.y, std::min(-top, top), std::max(-top, top));
    // Frames follow the vertical speed: with a top of 10 and 20 frames, a v of 10 shows frame 0, 0
    // shows frame 10 and -5 shows frame 15. A top of 0 would divide by zero.
    if (top != 0.0f) jumpNode_->setFrame(static_cast<int>((1.0f - (top + v) / (2.0f * top)) * frames));
  }
}

// Turns the drawn height into a real one when the object is destroyed or removed in mid-jump: body
// and object move up by it, so the object stays where it was seen. The height has to be read
// before the node's offset is cleared.
void QKComponentIsoJump::objectStateChanged() {
  if (object_ == nullptr || !jumping_ || !jumpNode_) return;
  if (object_->state() != QKPObject::kStateDestroyed && object_->state() != QKPObject::kStateRemoved) return;
  jumping_ = false;
  const float height = jumpNode_->getPosition().y;
  if (b2Body* body = object_->body()) {
    // Through the world's changes: held within the bound, and kept until the step ends.
    QKPWorldChanges::setTransform(body, body->GetPosition() + b2Vec2(0.0f, height * QKPObjectAsset::kWorldScale),
                                  body->GetAngle());
  }
  object_->setPositionY(object_->getPositionY() + height);
  removeJumpAnimations();
  jumpNode_->setPosition(engine::Vec2::ZERO);
  jumpNode_->setVisible(false);
  if (groundNode_) groundNode_->setVisible(false);
}
