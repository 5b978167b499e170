/*
 * Builds a unit from its model and carries it from sleep through movement to its death. The
 * constructor makes both looks and reads the rules for movement, wake-up, sleep and spawning;
 * prepare() wakes the unit, and the update after it sets the body moving. Contacts decide whether
 * an object meets the unit solid: onBeginContact() lists the ids that may pass, onPreSolve()
 * switches their contacts off, and onContactHook() takes them off the list. setState() swaps the
 * idle look for the defeated one, whose finished loop leads to removal. The actor at the end
 * shares only the base class.
 */
#include "world2d/QKPObjectAssetUnit.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "app/input/QKPInputController.h"
#include "app/sound/QKSound.h"
#include "engine/base/Random.h"
#include "engine/math/MathHelpers.h"
#include "models/QKModelAssets.h"
#include "models/QKModelObjectAssetKinds.h"
#include "models/QKModelObjectImages.h"
#include "models/QKModelShapes.h"
#include "screens/QKPScreen.h"
#include "world2d/QKPAnimationObject.h"
#include "world2d/QKPAssetFactory.h"
#include "world2d/QKPObjectAssetCharacter.h"
#include "world2d/QKPScreenScene.h"
#include "world2d/QKPWorldChanges.h"

namespace {

constexpr int kUnitSoundOwner = 1;

// Any text not listed here, the empty one included, makes a unit that neither takes nor deals
// collision damage by its own mode.
int unitDestroyModeOf(const std::string& type) {
  if (type == "kDestroyCollision") return QKPObjectAsset::kDestroyCollision;
  if (type == "kDestroyEnemyCollision") return QKPObjectAsset::kDestroyEnemyCollision;
  if (type == "kDestroyAllCollision") return QKPObjectAsset::kDestroyAllCollision;
  return QKPObjectAsset::kDestroyNo;
}

QKPObjectAssetUnit::Operation unitOperationOf(const std::string& operation) {
  using Operation = QKPObjectAssetUnit::Operation;
  if (operation == "kAdd") return Operation::kAdd;
  if (operation == "kMultiply") return Operation::kMultiply;
  if (operation == "kReplace") return Operation::kReplace;
  return Operation::kNone;
}

// An animation of the unit's look at the object's opacity and depth; null without a model.
QKPAnimationObject* unitLook(const std::shared_ptr<QKModelAnimation>& animation, const QKModelObject& model) {
  if (!animation) return nullptr;
  QKPAnimationObject* look = QKPAnimationObject::create(animation);
  look->setOpacityValue(model.opacity(0.0f, 0));
  look->setLocalZOrder(model.zDepth());
  return look;
}

}  // namespace

QKPObjectAssetUnit::QKPObjectAssetUnit(const std::shared_ptr<QKModelObjectAssetUnit>& model)
    : QKPObjectAsset(model), unitModel_(model) {
  setObjectKind(kKindUnit);
  // Without a model the unit stays bare: no look, and therefore no body from createBody().
  // readModel() dereferences the model and must not be reached.
  if (!model) return;
  if (QKPAnimationObject* idle = unitLook(model->assetIdleAnimation(), *model)) {
    addChild(idle);
    idleAnimation_ = idle;
  }
  if (QKPAnimationObject* defeated = unitLook(model->assetDefeatedAnimation(), *model)) {
    // The defeated look is only held here and becomes a child when the unit is destroyed. The
    // callback captures this, which is why the destructor clears it.
    defeated->setLoopCallback([this] { defeatedAnimationDidEnd(); });
    defeatedAnimation_ = defeated;
  }
  readModel();
  if (std::shared_ptr<QKModelSound> sound = model->assetWakeUpSound()) {
    wakeUpSound_ = std::make_unique<QKSound>(sound, kUnitSoundOwner);
  }
  // Needs the idle look, whose bounds give the activation rectangle.
  onInstancePlaced();
}

void QKPObjectAssetUnit::readModel() {
  const QKModelObjectAssetUnit& model = *unitModel_;
  const std::string& movement = model.movementType();
  // Must come before the angular speed is set below, which is sampled only for a velocity-driven
  // unit; a physics unit samples its own in startMoving().
  setVelocityDriven(movement == "kMovementLinear");
  moves_ = movement == "kMovementLinear" || movement == "kMovementPhysics";
  setVelocity(sampledVelocity());
  setAngularSpeed(isVelocityDriven() ? sampledAngularSpeed() : 0.0f);

  const std::string& type = model.objectType();
  // A type or collision text that matches none of these leaves the base class's setting as it is.
  if (type == "kPlatformObjectType") setObjectType(1);
  if (type == "kEnemyObjectType") setObjectType(2);
  if (type == "kDecorationObjectType") setObjectType(3);
  if (model.collisionType() == "kNoCollision") setCollides(0);
  if (model.collisionType() == "kCharacterCollision") setCollides(1);
  setDestroyMode(unitDestroyModeOf(model.destroyType()));

  const std::string wakeUp = model.wakeUpType();
  if (wakeUp == "kNoWakeup") {
    setWakeupMode(kWakeupNone);
  } else if (wakeUp == "kTimeBasedWakeup") {
    setWakeupMode(kWakeupTime);
  } else if (wakeUp == "kCollisionBasedWakeup") {
    setWakeupMode(kWakeupCollision);
  } else {
    // A wake-up rule the unit does not know makes it a plain decoration.
    setSleepsByDistance(false);
    setDestroyMode(kDestroyNo);
    setCollides(0);
    setObjectType(3);
    setVelocityDriven(false);
    setWakeupMode(kWakeupNone);
  }
  const std::string sleep = model.sleepType();
  if (sleep == "kNoSleep") setSleepsByDistance(false);
  if (sleep == "kDistanceBasedSleep") setSleepsByDistance(true);
  spawnAction_ = model.spawnAction();
}

engine::Vec2 QKPObjectAssetUnit::sampledVelocity() const {
  const engine::Vec2& variable = unitModel_->linearVelocityVariable();
  // Each axis draws its own random number: a velocity of 100 with a variable part of 20 gives
  // between 80 and 120.
  const float x = unitModel_->linearVelocity().x + variable.x * engine::randomMinusOneToOne();
  const float y = unitModel_->linearVelocity().y + variable.y * engine::randomMinusOneToOne();
  return engine::Vec2(x, y);
}

float QKPObjectAssetUnit::sampledAngularSpeed() const {
  return unitModel_->angularVelocity() + unitModel_->angularVelocityVariable() * engine::randomMinusOneToOne();
}

QKPObjectAssetUnit* QKPObjectAssetUnit::create(const std::shared_ptr<QKModelObjectAssetUnit>& model) {
  auto* unit = new QKPObjectAssetUnit(model);
  unit->init();
  unit->autorelease();
  return unit;
}

QKPObjectAssetUnit::~QKPObjectAssetUnit() {
  // The input controller was given this object's plain pointer, so a spawner has to sign off
  // before it goes.
  if (isSpawnFlagSet()) leaveActionListeners();
  // Others may still hold a reference to the animations, and a callback left in place would then
  // call into a deleted unit.
  if (idleAnimation_) idleAnimation_->setLoopCallback(nullptr);
  if (defeatedAnimation_) defeatedAnimation_->setLoopCallback(nullptr);
  if (wakeUpSound_) wakeUpSound_->stop();
}

void QKPObjectAssetUnit::leaveActionListeners() {
  if (QKPInputController* input = QKPInputController::currentInstance()) input->removeActionListener(this);
}

// --- Look and visibility ---

void QKPObjectAssetUnit::onInstancePlaced() {
  const engine::Rect bounds = idleAnimation_ ? idleAnimation_->bounds() : engine::Rect();
  // A mirrored unit has a negative scale, which must not give a negative size: bounds of 100 by 40
  // at scale -2 make a rectangle of 200 by 80 that starts at (-100, -40).
  const float w = bounds.size.width * std::fabs(getScaleX());
  const float h = bounds.size.height * std::fabs(getScaleY());
  unitActivationRect_ = engine::Rect(-w / 2.0f, -h / 2.0f, w, h);
}

engine::Rect QKPObjectAssetUnit::activationRect() const {
  // The stored rectangle is relative to the unit's centre; adding the place at each call lets it
  // follow a moving unit without being rebuilt.
  engine::Rect rect = unitActivationRect_;
  rect.origin = rect.origin + positionInGameField();
  return rect;
}

void QKPObjectAssetUnit::setObjectKind(int kind) {
  QKPObjectAsset::setObjectKind(kind);
  if ((kind & kKindSpawned) == 0 || !idleAnimation_) return;
  // Copies never spawn in turn, even through the units of their look.
  for (int i = 0; i < idleAnimation_->itemCount(); ++i) {
    if (auto* unit = dynamic_cast<QKPObjectAssetUnit*>(idleAnimation_->nodeAt(i))) unit->setSpawnFlag(false);
  }
}

void QKPObjectAssetUnit::setSpawnFlag(bool flag) {
  QKPObjectAsset::setSpawnFlag(flag);
  if (!flag) {
    leaveActionListeners();
    if (idleAnimation_) idleAnimation_->setVisible(true);
    if (defeatedAnimation_) defeatedAnimation_->setVisible(false);
    return;
  }
  // A spawner is invisible.
  if (idleAnimation_) idleAnimation_->setVisible(false);
  if (defeatedAnimation_) defeatedAnimation_->setVisible(false);
  QKPInputController* input = QKPInputController::currentInstance();
  // Only permanent spawning becomes active right here. The shooting and jumping modes just
  // register for their action, and an unknown text leaves the spawner without a trigger from this
  // method.
  if (spawnAction_ == "kPermanentSpawning") {
    setInputActive(true);
  } else if (spawnAction_ == "kShootingSpawning") {
    setInputHold(true);
    if (input != nullptr) input->addActionListener(this, kSpawnOnAction);
  } else if (spawnAction_ == "kJumpingSpawning") {
    if (input != nullptr) input->addActionListener(this, kSpawnOnJump);
  } else if (spawnAction_ == "kNonResetShootingSpawning") {
    setInputHold(false);
    if (input != nullptr) input->addActionListener(this, kSpawnOnAction);
  }
}

void QKPObjectAssetUnit::setOpacityValue(float factor) {
  QKPObjectAsset::setOpacityValue(factor);
  // The factor scales the model's own opacity instead of replacing it: 0.5 in the model and a
  // factor of 0.5 show the looks at 0.25.
  const float opacity = unitModel_ ? unitModel_->opacity(0.0f, 0) * factor : factor;
  if (idleAnimation_) idleAnimation_->setOpacityValue(opacity);
  if (defeatedAnimation_) defeatedAnimation_->setOpacityValue(opacity);
}

void QKPObjectAssetUnit::setVisible(bool visible) {
  QKPObjectAsset::setVisible(visible);
  if ((objectKind() & kKindSpawned) != 0 && !visible && state() != QKPObject::kStateRemoved) {
    // A copy that leaves the screen is gone.
    setState(QKPObject::kStateRemoved);
  }
  if (!visible || currentAnimationNode() != nullptr) {
    if (idleAnimation_ && idleAnimation_->isVisible()) idleAnimation_->setVisible(false);
    if (defeatedAnimation_ && defeatedAnimation_->isVisible()) defeatedAnimation_->setVisible(false);
  }
  if (!visible) return;
  // Tested before the idle look is shown, so a destroyed unit that comes back into view wears its
  // defeated look. setState() relies on this to swap the looks.
  if (state() == kStateDestroyed) {
    if (idleAnimation_) idleAnimation_->setVisible(false);
    if (defeatedAnimation_) defeatedAnimation_->setVisible(true);
    return;
  }
  if (state() == QKPObject::kStateRemoved || isSpawnFlagSet() || !idleAnimation_) return;
  idleAnimation_->setVisible(true);
}

// --- Body and wake-up ---

void QKPObjectAssetUnit::createBody(b2World* world, bool allowSkip) {
  if (!idleAnimation_) {
    setBody(nullptr);
    return;
  }
  QKPObjectAsset::createBody(world, allowSkip);
  // A sensor reports contacts but pushes nothing, so a spawner does not block the copies that
  // appear on top of it.
  if (body_ != nullptr && isSpawnFlagSet()) {
    if (b2Fixture* fixture = body_->GetFixtureList()) fixture->SetSensor(true);
  }
}

void QKPObjectAssetUnit::prepare() {
  // Lets a unit wake only once, and only when it has a body; a call made before createBody() has
  // no effect and may be repeated.
  if (state() == QKPObject::kStateRemoved || isPrepared() || body_ == nullptr) return;
  QKPObjectAsset::prepare();
  if (wakeUpSound_ && wakeupMode() != kWakeupNone) wakeUpSound_->play(false, false);
  // Only marks the start, because onBeginContact() can call this during a physics step, when Box2D
  // does not allow a body's type to change. A body that is no longer static is already moving and
  // is not started again.
  if (moves_ && body_->GetType() == b2_staticBody && !isSpawnFlagSet()) startPending_ = true;
}

float QKPObjectAssetUnit::activityRange() const {
  if (state() == QKPObject::kStateRemoved) return kUnitWakeRange;
  if (wakeupMode() == kWakeupTime) return unitModel_ ? unitModel_->wakeupDistance() : 0.0f;
  // A unit woken by touch is prepared only far behind the focus.
  if (wakeupMode() == kWakeupCollision) return -kUnitWakeRange;
  return kUnitWakeRange;
}

float QKPObjectAssetUnit::sleepDistance() const {
  return sleepsByDistance() && unitModel_ ? unitModel_->sleepDistance() : 0.0f;
}

void QKPObjectAssetUnit::startMoving() {
  if (body_ == nullptr) return;
  if (!isVelocityDriven()) {
    QKPWorldChanges::setType(body_, b2_dynamicBody);
    // velocity() already holds one random share from readModel(), and a second one is added here:
    // 100 with a variable part of 20 can end anywhere from 60 to 140.
    const engine::Vec2 push =
        velocity() + engine::Vec2(unitModel_->linearVelocityVariable().x * engine::randomMinusOneToOne(),
                                  unitModel_->linearVelocityVariable().y * engine::randomMinusOneToOne());
    // The push is given in the unit's own frame: on a body turned by a quarter turn, (10, 0)
    // becomes (0, 10). It is added to the present velocity, so earlier motion is kept.
    const b2Vec2 turned = b2Mul(b2Rot(body_->GetAngle()), b2Vec2(push.x, push.y));
    QKPWorldChanges::setVelocity(body_, body_->GetLinearVelocity() + turned);
    QKPWorldChanges::setAngularVelocity(body_, sampledAngularSpeed());
    return;
  }
  // The asset's update drives a velocity-driven body from then on.
  const bool hurts = destroyMode() == kDestroyEnemyCollision || destroyMode() == kDestroyAllCollision;
  // In Box2D a kinematic body gets no contacts with static or other kinematic bodies. A unit that
  // is destroyed by or harms what it hits has to be dynamic to notice a wall.
  QKPWorldChanges::setType(body_, hurts ? b2_dynamicBody : b2_kinematicBody);
  // Continuous collision keeps a fast unit from jumping through another moving body between two
  // steps.
  if (hurts) body_->SetBullet(true);
  // A dynamic body would otherwise be turned by its contacts and pulled down by gravity; with both
  // switched off it keeps to the course it is driven on.
  QKPWorldChanges::setFixedRotation(body_, true);
  body_->SetGravityScale(0.0f);
}

// --- The frame ---

float QKPObjectAssetUnit::Modifier::applyTo(float current) const {
  // With a current value of 50, adding 10 gives 60, multiplying by 2 gives 100, and replacing with
  // 10 gives 10.
  switch (operation) {
    case Operation::kAdd:
      return current + value;
    case Operation::kMultiply:
      return value * current;
    case Operation::kReplace:
      return value;
    case Operation::kNone:
      break;
  }
  return current;
}

void QKPObjectAssetUnit::setPositionXModifier(float value, const std::string& operation) {
  // Keeps a single pending change per axis: a second call before the next update replaces the
  // first instead of adding to it.
  positionX_ = Modifier{value, unitOperationOf(operation)};
}

void QKPObjectAssetUnit::setPositionYModifier(float value, const std::string& operation) {
  positionY_ = Modifier{value, unitOperationOf(operation)};
}

void QKPObjectAssetUnit::setRotationModifier(float value, const std::string& operation) {
  rotation_ = Modifier{value, unitOperationOf(operation)};
}

void QKPObjectAssetUnit::update(float dt) {
  // The asset's update advances the look once (both animations are children while they
  // show); the current look then advances a second time, so a unit's looks run at twice their
  // speed.
  QKPObjectAsset::update(dt);
  if (state() == kStateIdle && idleAnimation_) {
    idleAnimation_->update(dt);
  } else if (state() == kStateDestroyed && defeatedAnimation_) {
    defeatedAnimation_->update(dt);
  }
  if (startPending_) {
    startPending_ = false;
    startMoving();
  }
  if (state() == kStateDestroyed && body_ != nullptr) {
    // A destroyed platform lets everything fall through.
    if (b2Fixture* fixture = body_->GetFixtureList()) fixture->SetSensor(true);
  }
  // Comes after the pending start and before the pending transform, so a copy made in this update
  // appears where the spawner stood before the change.
  if (inputActive() && isSpawnFlagSet() && isPrepared()) spawn();
  // Counts down in the same update that set it: with a rate of 0.5 and a dt of 0.125, the next
  // copy comes four updates later.
  if (inputTimer() > 0.0f) setInputTimer(inputTimer() - dt);
  if (positionX_.operation != Operation::kNone || positionY_.operation != Operation::kNone ||
      rotation_.operation != Operation::kNone) {
    // One pending change is enough to enter here; the values without one pass through unchanged,
    // because the body takes position and angle together.
    const float x = positionX_.applyTo(getPositionX());
    const float y = positionY_.applyTo(getPositionY());
    const float r = rotation_.applyTo(getRotation());
    positionX_ = positionY_ = rotation_ = Modifier{};
    // Without a body the node itself moves: nothing else would carry the change out.
    if (body_ != nullptr) {
      // Nodes turn clockwise in degrees while Box2D turns counter-clockwise in radians, hence the
      // minus sign: 90 degrees becomes about -1.57.
      QKPWorldChanges::setTransform(body_, b2Vec2(x * kWorldScale, y * kWorldScale), -r * engine::kRadiansPerDegree);
    } else {
      setPosition(engine::Vec2(x, y));
      setRotation(r);
    }
  }
  resetComponents();
}

void QKPObjectAssetUnit::spawn() {
  if (inputTimer() > 0.0f || !unitModel_) return;
  auto* field = dynamic_cast<QKPScreenScene*>(runningScreen());
  // Bodies cannot be created while the world is stepping. Leaving before the timer is set means
  // that the next update tries again at once.
  if (field == nullptr || field->physicsWorld() == nullptr || field->physicsWorld()->IsLocked()) return;
  setInputTimer(unitModel_->spawnRate());
  QKPObject* copy = createObjectFromModel(unitModel_);
  if (copy == nullptr) return;
  // The spawned mark also stops the units within the copy's look from spawning, and clearing the
  // flag below makes the copy itself visible and no spawner.
  copy->setObjectKind(objectKind() | kKindSpawned);
  copy->setSpawnFlag(false);
  copy->setLocalZOrder(followsParentFlag() ? getLocalZOrder() : unitModel_->zDepth());
  field->adoptIntoWorld(copy, this);
  // Has to follow the adoption into the world, since prepare() does nothing for a unit without a
  // body.
  copy->prepare();
}

// --- States ---

void QKPObjectAssetUnit::setState(int state) {
  QKPObjectAsset::setState(state);
  if (state == kStateDestroyed) {
    // Removed without cleanup; the unit's own reference keeps the animation alive.
    if (idleAnimation_) idleAnimation_->removeFromParentAndCleanup(false);
    if (defeatedAnimation_) {
      if (defeatedAnimation_->getParent() != this) addChild(defeatedAnimation_.get());
    } else {
      // With no defeated look there is no loop end to wait for, so the unit is removed at once.
      // The nested call returns here, and the death sound still plays.
      setState(QKPObject::kStateRemoved);
    }
    if (unitModel_) QKSound::playOnce(unitModel_->assetDeathSound(), kUnitSoundOwner, false, false);
    // Passes the present visibility back in to run the choice of look again for the new state.
    setVisible(isVisible());
  } else if (state == QKPObject::kStateRemoved) {
    if (isSpawnFlagSet()) leaveActionListeners();
    if (defeatedAnimation_) defeatedAnimation_->removeFromParentAndCleanup(false);
    if (wakeUpSound_) wakeUpSound_->stop();
  }
}

void QKPObjectAssetUnit::defeatedAnimationDidEnd() {
  // Runs from within the defeated animation's own update. Removal takes that animation off its
  // parent, and the reference held by the unit keeps it alive until its update returns.
  if (state() == kStateDestroyed) setState(QKPObject::kStateRemoved);
}

// --- Contacts ---

void QKPObjectAssetUnit::groundJointedCharacters(bool grounded) {
  if (body_ == nullptr) return;
  // Follows only the joints attached to this very body; a character joined through another part is
  // not reached.
  for (b2JointEdge* edge = body_->GetJointList(); edge != nullptr; edge = edge->next) {
    auto* character = dynamic_cast<QKPObjectAssetCharacter*>(QKPWorldChanges::nodeOf(edge->other));
    if (character != nullptr) character->setGrounded(grounded);
  }
}

void QKPObjectAssetUnit::onBeginContact(QKPObject* other, b2Contact* contact, int realContact) {
  if (other == nullptr || !isVisible() || !other->isVisible()) return;
  if (other->state() == kStateDestroyed || other->state() == QKPObject::kStateRemoved) return;
  QKPObjectAsset::onBeginContact(other, contact, realContact);
  auto* asset = dynamic_cast<QKPObjectAsset*>(other);
  // One side with a destroy mode is enough, so a harmless platform still takes part when a bullet
  // hits it.
  if (asset != nullptr && (destroyMode() != kDestroyNo || asset->destroyMode() != kDestroyNo)) {
    applyDamage(this, asset);
  }
  const int theirs = other->objectKind();
  if ((theirs & kKindCharacter) != 0 && body_ != nullptr && body_->GetType() == b2_staticBody &&
      wakeupMode() == kWakeupCollision) {
    prepare();
  }
  // Damage and the touch wake-up above also work for a unit that does not collide; the one-way
  // rule and the grounding below do not.
  if (collidesFlag() == 0 || body_ == nullptr) return;
  engine::Vec2 normal;
  if (contact != nullptr) {
    b2WorldManifold manifold;
    contact->GetWorldManifold(&manifold);
    b2Vec2 n = manifold.normal;
    // Box2D's normal points from fixture A to fixture B. Flipped when the unit is B, it points
    // from the unit to the other object in both cases.
    if (contact->GetFixtureB()->GetBody() == body_) n = -n;
    // Turned into the body's frame, so that the open side of a one-way unit rotates with it.
    const b2Vec2 local = b2MulT(b2Rot(body_->GetAngle()), n);
    normal = engine::Vec2(local.x, local.y);
  }
  if (realContact != 0) {
    groundFlag_ = meetsSolid(*other, normal);
    if (!groundFlag_ && other->model()) passThroughIds_.push_back(other->model()->id());
  }
  const int both = kKindCharacter | kKindUnit;
  const int mine = objectKind();
  // A character joined to a vehicle of units stands when the vehicle touches ground.
  if ((theirs & both) == both && mine != kKindCharacter && (mine & both) == both) groundJointedCharacters(true);
  if ((theirs & kKindUnit) != 0 && (mine & kKindCharacter) != 0) groundJointedCharacters(true);
}

void QKPObjectAssetUnit::onContactHook(QKPObject* other, b2Contact* contact) {
  groundFlag_ = true;
  if (contact != nullptr) contact->SetEnabled(true);
  if (other == nullptr) return;
  if (other->model()) {
    auto found = std::find(passThroughIds_.begin(), passThroughIds_.end(), other->model()->id());
    // Erases a single entry: an object touching through two contacts may be listed twice, and it
    // keeps passing until both have ended.
    if (found != passThroughIds_.end()) passThroughIds_.erase(found);
  }
  if (collidesFlag() == 1 && (other->objectKind() & kKindUnit) != 0 && (objectKind() & kKindCharacter) != 0) {
    groundJointedCharacters(false);
  }
}

void QKPObjectAssetUnit::onPreSolve(QKPObject* other, b2Contact* contact, const b2Manifold* /*oldManifold*/) {
  if (other == nullptr || contact == nullptr) return;
  if (other->model() &&
      std::find(passThroughIds_.begin(), passThroughIds_.end(), other->model()->id()) != passThroughIds_.end()) {
    // Box2D enables a contact again in every step, so it has to be switched off each time and not
    // just when the touch begins.
    contact->SetEnabled(false);
  }
  if ((followsParentFlag() || isVelocityDriven()) && getParent() == other) contact->SetEnabled(false);
}

bool QKPObjectAssetUnit::meetsSolid(const QKPObject& other, engine::Vec2 normal) const {
  std::shared_ptr<QKModelPolygon> own = unitModel_ ? unitModel_->collisionShape() : nullptr;
  std::shared_ptr<QKModelPolygon> theirs = other.model() ? other.model()->collisionShape() : nullptr;
  // A missing shape or a zero one-way vector means solid from every side.
  if (!own || !theirs || own->oneWayCollisionVector().length() == 0.0f) return true;
  engine::Vec2 way = own->oneWayCollisionVector();
  // A tiny negative y beside a negative x would turn the angle from +pi to -pi; setting it to zero
  // keeps it at +pi.
  if (std::fabs(way.x) <= FLT_EPSILON) way.x = 0.0f;
  if (std::fabs(way.y) <= FLT_EPSILON) way.y = 0.0f;
  const float a = std::atan2(way.y, way.x);
  // With no contact to give a normal, the direction the other object came from stands in: one
  // falling at (0, -5) counts as coming from above, (0, 1).
  if (normal.length() == 0.0f && other.body() != nullptr && body_ != nullptr) {
    const b2Vec2 local = b2MulT(b2Rot(body_->GetAngle()), -other.body()->GetLinearVelocity());
    normal = engine::Vec2(local.x, local.y).getNormalized();
  }
  const float b = std::atan2(normal.y, normal.x);
  constexpr float kQuarterTurn = 1.570796f;
  // Solid only within a quarter turn of the one-way vector. For (0, 1), a is 90 degrees: a normal
  // of 90 from an object on top is solid, while -90 from one below lets it pass.
  return !(b >= a + kQuarterTurn || b <= a - kQuarterTurn);
}

// --- Actor ---

QKPObjectAssetUnitActor::QKPObjectAssetUnitActor(const std::shared_ptr<QKModelObjectEntityProxy>& model)
    : QKPObjectAsset(model) {
  // Counts as a unit for other objects' contact rules, but with no collision and no destroy mode
  // of its own.
  setObjectKind(kKindUnit);
  setCollides(0);
  setDestroyMode(kDestroyNo);
}

QKPObjectAssetUnitActor* QKPObjectAssetUnitActor::create(const std::shared_ptr<QKModelObjectEntityProxy>& model) {
  auto* actor = new QKPObjectAssetUnitActor(model);
  actor->init();
  actor->autorelease();
  return actor;
}

void QKPObjectAssetUnitActor::update(float dt) {
  QKPObjectAsset::update(dt);
  resetComponents();
}
