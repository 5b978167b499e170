/*
 * Gives field objects their moves and their health, with the bridge that lets a QKComponent sit
 * among an object's components and the control binding that starts and stops moves. setModel has
 * to come before setNode, which reads the model to build animation nodes and to listen for
 * contacts. Control, contact and damage calls mostly just raise flags or set timers, and update
 * carries them out on the next frame. The state animations, collision shapes and active flag of
 * the shared QKPObjectAsset are changed in pairs, so what a start adds must be removed with the
 * same arguments.
 */
#include "components/QKFieldObjectComponents.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

#include "app/input/QKPInputController.h"
#include "app/sound/QKSound.h"
#include "app/util/QKMathHelpers.h"
#include "app/util/QKObjectModelHolder.h"
#include "components/QKComponentKinds.h"
#include "models/QKModelAssets.h"
#include "models/QKModelMotionObjects.h"
#include "models/QKModelObjectAsset.h"
#include "models/QKModelObjectButtons.h"
#include "screens/QKPScreenManager.h"
#include "world2d/QKPAnimationObject.h"
#include "world2d/QKPObjectAsset.h"
#include "world2d/QKPWorldChanges.h"

namespace {

// The input controller's actions of the interface controls.
constexpr int kFieldControlPressed = 11;
constexpr int kFieldControlReleased = 12;
// The first of four consecutive actions, 13 to 16, one for each swipe index from 0 to 3.
constexpr int kFieldSwipeFirst = 13;

// The object-kind bits a contact must carry on both sides to start a move.
constexpr int kFieldKindBitOne = 1;
constexpr int kFieldKindBitTwo = 2;

// The system clock in 100-nanosecond ticks.
std::int64_t fieldClockTicks() {
  using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>;
  return std::chrono::duration_cast<Ticks>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Returns null when no component could be made for the model. Otherwise the bridge takes over the
// component and releases it in its destructor.
QKPObjectComponent* makeFieldBridge(const std::shared_ptr<QKModelComponent>& model) {
  QKComponent* component = createComponent(model);
  return component != nullptr ? new QKPComponentBridge(component) : nullptr;
}

}  // namespace

QKPAnimationObject* makeFieldAnimationNode(const std::shared_ptr<QKModelAnimation>& animation, QKPObjectAsset* object,
                                           bool needsItems) {
  if (!animation || object == nullptr) return nullptr;
  auto* node = new QKPAnimationObject(animation, object, true);
  node->init();
  // Done before the check for items, so an empty node that is turned down is still freed. A caller
  // that wants to keep the node must hold its own reference.
  node->autorelease();
  if (needsItems && node->itemCount() == 0) return nullptr;
  node->setLocalZOrder(object->getLocalZOrder());
  // Stays hidden until the owning component puts it to use as a state animation.
  node->setVisible(false);
  return node;
}

QKFieldControl::~QKFieldControl() {
  // owner_ is set only when bind registered something. The bound functions capture the component,
  // so they have to be removed before it is gone.
  if (owner_ == nullptr) return;
  if (QKPInputController* controller = QKPInputController::currentInstance()) controller->unbindComponent(owner_);
}

void QKFieldControl::bind(const std::string& event, const void* owner, const std::function<void(engine::Ref*)>& pressed,
                          const std::function<void(engine::Ref*)>& released) {
  // The fields separated by '-': kind, control name, index (missing ones empty).
  std::vector<std::string> parts = splitString(event, '-');
  // Padding to three fields lets the code below read the name and the index without checking the
  // length.
  parts.resize(std::max<std::size_t>(parts.size(), 3));
  name_ = parts[1];
  QKPInputController* controller = QKPInputController::getInstance();
  if (parts[0] == "kButton" || parts[0] == "kSwitch") {
    // "kButton-Jump-0" runs pressed on action 11 and released on action 12. Any other index, or
    // none, swaps the two, so the component reacts as pressed when the control is let go.
    const bool first = parts[2] == "0";
    controller->bindAction(first ? kFieldControlPressed : kFieldControlReleased, owner, pressed, 0);
    controller->bindAction(first ? kFieldControlReleased : kFieldControlPressed, owner, released, 0);
    owner_ = owner;
  } else if (parts[0] == "kSwipe" && !parts[2].empty() && parts[2][0] >= '0' && parts[2][0] <= '3') {
    // "kSwipe-Dash-2" binds action 13 + 2 = 15. A swipe has no release, so that function stays
    // unbound. Events of other kinds bind nothing and leave owner_ as it was.
    controller->bindAction(kFieldSwipeFirst + (parts[2][0] - '0'), owner, pressed, 0);
    owner_ = owner;
  }
}

// Actions are bound by number and not by control, so a handler can be called for a control it does
// not belong to. This picks out the right one by model type and name.
bool QKFieldControl::matches(engine::Ref* source) const {
  if (source == nullptr) return false;
  std::shared_ptr<QKModel> model = QKObjectModelHolder::modelOf(source);
  const bool control = modelCastExact<QKModelObjectButtonControl>(model) ||
                       modelCastExact<QKModelObjectButtonSwitch>(model) ||
                       modelCastExact<QKModelObjectSwipeControl>(model);
  return control && model->name() == name_;
}

// --- Bridge ---

QKPComponentBridge::QKPComponentBridge(QKComponent* component) : component_(component) {}

QKPComponentBridge::~QKPComponentBridge() { component_->release(); }

void QKPComponentBridge::setNode(QKPObject* object) { component_->setNode(object); }

bool QKPComponentBridge::isMoveComponent() const { return dynamic_cast<QKComponentMove*>(component_) != nullptr; }

void QKPComponentBridge::setMoveEnabled(bool enabled, bool switchAnimation) {
  if (auto* move = dynamic_cast<QKComponentMove*>(component_)) {
    // The second flag arrives as keepVelocity: true starts the move without applying the model's
    // own velocities. Other components ignore it.
    move->moveStep(enabled, switchAnimation);
  } else {
    component_->setEnabled(enabled);
  }
}

bool QKPComponentBridge::isHealthComponent() const { return dynamic_cast<QKComponentHealth*>(component_) != nullptr; }

void QKPComponentBridge::objectHook(int damage, float delay) {
  // The result is dropped, so the caller does not learn whether the hit was refused during
  // invulnerability.
  if (auto* health = dynamic_cast<QKComponentHealth*>(component_)) health->takeDamage(damage, delay);
}

void installFieldObjectComponents() { installComponentFactory(&makeFieldBridge); }

// --- Move ---

QKComponentMove::~QKComponentMove() = default;

void QKComponentMove::setModel(const std::shared_ptr<QKModel>& model) {
  // Comes first because typedModel() below reads the model stored here.
  QKTypedComponent::setModel(model);
  QKModelComponentMove* typed = typedModel();
  if (typed == nullptr) return;
  // Both functions capture this component. The destructor of control_ unbinds them.
  control_.bind(
      typed->event(), this, [this](engine::Ref* source) { onControlPressed(source); },
      [this](engine::Ref* source) { onControlReleased(source); });
  const std::string& operation = typed->mathematicalOperation();
  // An empty or unknown operation counts as kSet.
  operation_ = operation == "kAdd"        ? Operation::kAdd
               : operation == "kMultiply" ? Operation::kMultiply
                                          : Operation::kSet;
  if (std::shared_ptr<QKModelSound> sound = typed->sound()) sound_ = std::make_unique<QKSound>(sound, 1);
}

void QKComponentMove::setNode(engine::Node* node) {
  QKTypedComponent::setNode(node);
  object_ = dynamic_cast<QKPObjectAsset*>(node);
  QKModelComponentMove* typed = typedModel();
  QKPObjectAsset* asset = fieldAsset();
  if (typed == nullptr || asset == nullptr) return;
  // An animation without items gives null here, and the move then runs with the asset's own
  // collision shape.
  animationNode_ = makeFieldAnimationNode(typed->animation(), asset, true);
  if (typed->event() == "kEventCollision") {
    asset->addListener(QKPObjectAsset::kListenerContact, this,
                       [this](QKPObjectAsset* self, QKPObject* other) { onContact(self, other); });
  } else if (typed->event() == "kEventStart") {
    // Only requested here; the move begins in the first update that is not held back by a jump.
    startRequested_ = true;
  }
}

void QKComponentMove::onControlPressed(engine::Ref* source) {
  if (typedModel() == nullptr || !control_.matches(source)) return;
  // A press during a running move is ignored, so it neither restarts the move nor stops the
  // others.
  if (!typedModel()->activateOnRelease() && !isMoving()) {
    startRequested_ = true;
    stopOthersRequested_ = true;
  }
}

void QKComponentMove::onControlReleased(engine::Ref* source) {
  if (typedModel() == nullptr || !control_.matches(source)) return;
  if (typedModel()->activateOnRelease()) {
    // Starting on release does not ask the other moves to stop, unlike starting on a press or a
    // contact.
    if (!isMoving()) startRequested_ = true;
  } else if (isMoving()) {
    stopRequested_ = true;
  } else {
    // The press came but its start has not been carried out yet, for instance because a jump holds
    // it back. Letting go withdraws it.
    startRequested_ = false;
  }
}

void QKComponentMove::onContact(QKPObject* self, QKPObject* other) {
  if (isMoving() || typedModel() == nullptr || self == nullptr || other == nullptr) return;
  const int bothKinds = kFieldKindBitOne | kFieldKindBitTwo;
  // Each side needs at least one of the two bits; they need not share the same one.
  if ((self->objectKind() & bothKinds) == 0 || (other->objectKind() & bothKinds) == 0) return;
  // -1 accepts any object that passed the kind test, -2 one with bit one, -3 one with bit two, and
  // other numbers are compared with the id of the other object's asset. Text without a leading
  // number reads as 0 and is compared as an id.
  const long code = std::strtol(typedModel()->attr<"Affected asset">()->value().c_str(), nullptr, 10);
  bool accepted = code == -1;
  if (code == -2 && (other->objectKind() & kFieldKindBitOne) != 0) accepted = true;
  if (code == -3 && (other->objectKind() & kFieldKindBitTwo) != 0) accepted = true;
  if (!accepted) {
    std::shared_ptr<QKModelObjectAsset> otherModel = modelCast<QKModelObjectAsset>(other->model());
    std::shared_ptr<QKModelAsset> asset = otherModel ? otherModel->asset() : nullptr;
    accepted = asset && static_cast<long>(asset->id()) == code;
  }
  if (!accepted) return;
  startRequested_ = true;
  stopOthersRequested_ = true;
}

// Mirrors the adding in moveStep: with a node the model's collision shape goes with it, without
// one the asset's own. Both places must choose alike, or the removal would not name what was
// added.
void QKComponentMove::removeMoveAnimation() {
  QKPObjectAsset* asset = fieldAsset();
  if (asset == nullptr || typedModel() == nullptr) return;
  if (animationNode_) {
    asset->removeStateAnimation(QKPObjectAsset::kAnimationMove, animationNode_.get(), typedModel()->collisionShape());
  } else {
    asset->removeStateAnimation(QKPObjectAsset::kAnimationMove, nullptr, asset->model()->collisionShape());
  }
}

void QKComponentMove::moveStep(bool on, bool keepVelocity) {
  QKPObjectAsset* asset = fieldAsset();
  QKModelComponentMove* typed = typedModel();
  // A repeated start or stop ends here, so animations and shapes are not added or removed twice.
  if (on == isMoving() || asset == nullptr || typed == nullptr) return;
  if (asset->state() == QKPObject::kStateDestroyed || asset->state() == QKPObject::kStateRemoved) return;
  // The qualified call reaches the base class directly and bypasses any override.
  QKComponent::setEnabled(on);
  if (!on) {
    removeMoveAnimation();
    if (animationNode_) {
      animationNode_->setVisible(false);
      animationNode_->stop();
    }
    asset->setActive(true);
    return;
  }
  if (typed->forcedSwitchButton()) invertSwitchStates();
  if (sound_) sound_->play(false, false);
  // Undone by setActive(true) in the stop branch above and in objectStateChanged. A new way of
  // ending the move must do the same.
  asset->setActive(false);
  // A timeout of 0 or less sets no limit, since update counts down only above zero.
  timeLeft_ = typed->timeout();
  if (animationNode_) {
    animationNode_->reset();
    asset->addStateAnimation(QKPObjectAsset::kAnimationMove, animationNode_.get(), typed->collisionShape());
  } else {
    asset->addStateAnimation(QKPObjectAsset::kAnimationMove, nullptr, asset->model()->collisionShape());
  }
  // Only works out the stored velocities. The body gets them in update.
  applyVelocity(keepVelocity);
}

void QKComponentMove::applyVelocity(bool keepVelocity) {
  QKModelComponentMove* typed = typedModel();
  QKPObjectAsset* asset = fieldAsset();
  if (typed == nullptr) return;
  const engine::Vec2& linear = typed->linearVelocity();
  b2Body* body = asset != nullptr ? asset->body() : nullptr;
  // Without a body there is no current velocity to start from, so adding builds on the value
  // stored by an earlier start. A stored x of 1.5 and a model x of 2 give 3.5 for kAdd and 2 for
  // kSet, while kMultiply changes nothing.
  if (body == nullptr) {
    if (keepVelocity) {
      velocityX_ = velocityY_ = angularVelocity_ = 0.0f;
      return;
    }
    if (operation_ == Operation::kMultiply) return;
    const bool add = operation_ == Operation::kAdd;
    if (typed->hasLinearVelocityX()) velocityX_ = (add ? velocityX_ : 0.0f) + linear.x;
    if (typed->hasLinearVelocityY()) velocityY_ = (add ? velocityY_ : 0.0f) + linear.y;
    if (typed->hasAngularVelocity()) angularVelocity_ = (add ? angularVelocity_ : 0.0f) + typed->angularVelocity();
    return;
  }
  velocityX_ = body->GetLinearVelocity().x;
  velocityY_ = body->GetLinearVelocity().y;
  angularVelocity_ = body->GetAngularVelocity();
  // The stored values now equal the body's own, so the move holds the speed the object had when it
  // started.
  if (keepVelocity) return;
  // From a current speed of 3 and a model value of 2, kAdd gives 5, kMultiply 6 and kSet 2.
  auto combine = [this](float current, float value) {
    switch (operation_) {
      case Operation::kAdd:
        return current + value;
      case Operation::kMultiply:
        return current * value;
      case Operation::kSet:
        break;
    }
    return value;
  };
  if (typed->hasLinearVelocityX()) velocityX_ = combine(velocityX_, linear.x);
  if (typed->hasLinearVelocityY()) velocityY_ = combine(velocityY_, linear.y);
  if (typed->hasAngularVelocity()) angularVelocity_ = combine(angularVelocity_, typed->angularVelocity());
}

void QKComponentMove::update(float dt) {
  QKPObjectAsset* asset = fieldAsset();
  QKModelComponentMove* typed = typedModel();
  if (asset == nullptr || typed == nullptr) return;
  if (stopOthersRequested_) {
    // Cleared before the other moves are updated, because one of them may have the same request
    // pending and call update on this move in turn.
    stopOthersRequested_ = false;
    // Gathered first, so the asset's component list is not being walked while the moves update and
    // stop.
    std::vector<QKComponentMove*> moves;
    for (QKPObjectComponent* held : asset->components()) {
      if (QKComponentMove* move = fieldComponentOf<QKComponentMove>(held)) moves.push_back(move);
    }
    for (QKComponentMove* move : moves) {
      // Lets the other move work off its pending requests first, so that a start waiting there
      // does not come through after it has been stopped.
      if (move != this) move->update(dt);
      move->setEnabled(false);
    }
  }
  if (startRequested_) {
    for (QKPObjectComponent* held : asset->components()) {
      QKComponentIsoJump* jump = fieldComponentOf<QKComponentIsoJump>(held);
      // An active jump holds the start back: the request stays set and is tried again next frame.
      // The return also skips the stop, velocity and timer steps below.
      if (jump != nullptr && jump->isEnabled()) return;
    }
    startRequested_ = false;
    setEnabled(true);
  }
  // Handled after the start, so when both are pending the move starts and stops within the same
  // update.
  if (stopRequested_) {
    stopRequested_ = false;
    setEnabled(false);
  }
  b2Body* body = asset->body();
  if (isMoving() && asset->isPrepared() && !asset->isAsleep() && body != nullptr) {
    const b2Vec2 current = body->GetLinearVelocity();
    // Written again each frame, so collisions and damping do not wear the move down. An axis the
    // model leaves unset keeps the body's current speed.
    QKPWorldChanges::setVelocity(body, b2Vec2(typed->hasLinearVelocityX() ? velocityX_ : current.x,
                                              typed->hasLinearVelocityY() ? velocityY_ : current.y));
    if (typed->hasAngularVelocity()) QKPWorldChanges::setAngularVelocity(body, angularVelocity_);
  }
  if (timeLeft_ > 0.0f) {
    timeLeft_ -= dt;
    // The stop is carried out in the next update, before the velocity is written again. A timeout
    // of 0.05 with frames of 0.02 runs out in the third countdown, and the move ends one update
    // later.
    if (timeLeft_ <= 0.0f) stopRequested_ = true;
  }
}

void QKComponentMove::objectStateChanged() {
  QKPObjectAsset* asset = fieldAsset();
  if (asset == nullptr || asset->state() != QKPObject::kStateDestroyed || !isMoving()) return;
  // moveStep refuses to act on a destroyed object, so the stop is done by hand here.
  QKComponent::setEnabled(false);
  removeMoveAnimation();
  asset->setActive(true);
}

// --- Health ---

QKComponentHealth::~QKComponentHealth() = default;

void QKComponentHealth::setModel(const std::shared_ptr<QKModel>& model) {
  QKTypedComponent::setModel(model);
  if (QKModelComponentHealth* typed = typedModel()) {
    health_ = typed->health();
    lives_ = typed->lives();
    // takeDamage refuses hits at zero health, so an object starting there could never be hurt or
    // die.
    if (health_ <= 0) health_ = 1;
  }
}

void QKComponentHealth::setNode(engine::Node* node) {
  QKTypedComponent::setNode(node);
  object_ = dynamic_cast<QKPObjectAsset*>(node);
  QKPObjectAsset* asset = fieldAsset();
  if (typedModel() == nullptr || asset == nullptr) return;
  animationNode_ = makeFieldAnimationNode(typedModel()->takingDamageAnimation(), asset, true);
  // Set only when there is a node, which is why the callback can use animationNode_ without a
  // test.
  if (animationNode_) animationNode_->setLoopCallback([this] { onDamageAnimationFinished(); });
}

void QKComponentHealth::onDamageAnimationFinished() {
  if (QKPObjectAsset* asset = fieldAsset()) {
    asset->removeStateAnimation(QKPObjectAsset::kAnimationDamage, animationNode_.get(), nullptr);
  }
  animationNode_->setVisible(false);
}

bool QKComponentHealth::takeDamage(int amount, float invulnerability) {
  const std::int64_t now = fieldClockTicks();
  // Time comes from the system clock and not from dt, so invulnerability runs on even when update
  // is not called.
  if (health_ <= 0 || now < invulnerableUntil_) return false;
  health_ = std::max(0, health_ - amount);
  // Seconds become whole milliseconds and then ticks of 100 nanoseconds: 0.5 gives 500, then
  // 5,000,000. Anything below a millisecond is cut off.
  invulnerableUntil_ = now + static_cast<std::int64_t>(invulnerability * 1000.0f) * 10000;
  if (health_ > 0) {
    damaged_ = true;
  } else if (!dying_) {
    dying_ = true;
    // With no delay, or no model, the next update already asks for the destruction.
    deathTimer_ = typedModel() != nullptr ? typedModel()->deathDelay() : 0.0f;
  }
  return true;
}

void QKComponentHealth::update(float dt) {
  QKPObjectAsset* asset = fieldAsset();
  if (dying_) {
    deathTimer_ -= dt;
    if (deathTimer_ <= 0.0f) {
      if (asset != nullptr) asset->requestDestroy();
      // Cleared so the destruction is requested once. Health stays at 0, so takeDamage cannot set
      // it again.
      dying_ = false;
    }
    return;
  }
  if (!damaged_) return;
  damaged_ = false;
  if (typedModel() != nullptr) {
    if (std::shared_ptr<QKModelSound> sound = typedModel()->takingDamageSound()) {
      auto* feedback = new QKSound(sound, 1);
      // Nothing here keeps the pointer, so the sound has to delete itself. Each hit gets its own,
      // and a new one does not cut off the last.
      feedback->setDeleteWhenDone(true);
      feedback->play(false, false);
    }
  }
  if (animationNode_ && asset != nullptr) {
    animationNode_->reset();
    // A second hit can land while the animation is still showing, so it is taken off first and not
    // added twice.
    asset->removeStateAnimation(QKPObjectAsset::kAnimationDamage, animationNode_.get(), nullptr);
    asset->addStateAnimation(QKPObjectAsset::kAnimationDamage, animationNode_.get(), nullptr);
  }
}

void QKComponentHealth::objectStateChanged() {
  QKPObjectAsset* asset = fieldAsset();
  if (asset == nullptr || asset->state() != QKPObject::kStateDestroyed || !animationNode_) return;
  // Ends a damage animation that may still be showing at destruction, with the same two steps as
  // onDamageAnimationFinished.
  asset->removeStateAnimation(QKPObjectAsset::kAnimationDamage, animationNode_.get(), nullptr);
  animationNode_->setVisible(false);
}
