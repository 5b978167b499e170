/*
 * Turns player input and gameplay settings into the motion, state and appearance of a character.
 * Commands such as jump, setMoveDirection and joystickMove mostly record flags and targets, and
 * update applies them to the body, replacing the base class's step rather than extending it. There
 * are two ways to move: by velocity, with a ray test for the ground, or, with direct movement, by
 * a mouse joint that pulls the body towards moveTarget_. The flags in controlFlags_ are shared by
 * the commands, the ground test and the choice of look. setState guards the order of a defeat,
 * which power-ups can prevent, and setVisible picks the one look to show. createBody must run
 * before physics has any effect.
 */
#include "world2d/QKPObjectAssetCharacter.h"

#include <algorithm>
#include <cmath>

#include "app/input/QKPInputController.h"
#include "app/sound/QKSound.h"
#include "base/QKDebugLog.h"
#include "engine/math/MathHelpers.h"
#include "models/QKModelAssets.h"
#include "models/QKModelObjectAssetKinds.h"
#include "models/QKModelShapes.h"
#include "models/QKModelSpriteContainers.h"
#include "models/components/QKModelCharacterComponents.h"
#include "models/components/QKModelMovementComponents.h"
#include "world2d/QKPAnimationObject.h"
#include "world2d/QKPGameFieldCamera.h"
#include "world2d/QKPGameplaySettings.h"
#include "world2d/QKPObjectAssetKinds.h"
#include "world2d/QKPObjectAssetUnit.h"
#include "world2d/QKPScreenScene.h"
#include "world2d/QKPWorldChanges.h"

namespace {

constexpr int kCharacterSoundOwner = 1;
constexpr int kJumpSoundOwner = 0;
constexpr int kDefeatedSoundOwner = 2;
constexpr int kCharacterActionInput = 8;
// The inverse of kWorldScale: 1 / 0.05 = 20. Change both together.
constexpr float kCharacterPixelsPerUnit = 20.0f;
// In radians per second, compared with the body's angular velocity.
constexpr float kCharacterLeanLimit = 5.0f;
constexpr float kCharacterMoveBoost = 1.25f;
constexpr float kCharacterFlipThreshold = 0.1f;
constexpr float kCharacterTiltSpeedLimit = 20.0f;
// Hertz and damping ratio for b2LinearStiffness; a ratio of 1 is critical damping, so the body
// reaches its target without swinging past it.
constexpr float kMouseJointFrequency = 10.0f;
constexpr float kMouseJointDamping = 1.0f;
// The bullets the spawner shoots: how fast they fly and how often while the action is held.
constexpr float kCharacterBulletSpeed = 60.0f;
constexpr float kCharacterBulletSpawnRate = 0.25f;

// The asset's first component of exactly that class, or empty.
template <class Component>
std::shared_ptr<Component> firstCharacterComponent(const std::shared_ptr<QKModelAssetCharacter>& asset) {
  if (!asset) return nullptr;
  for (const std::shared_ptr<QKModelComponent>& component : asset->componentList()) {
    if (auto found = modelCastExact<Component>(component)) return found;
  }
  return nullptr;
}

// The closest fixture below the character that may carry it.
class QKPObjectAssetCharacterRaycastCallback final : public b2RayCastCallback {
 public:
  explicit QKPObjectAssetCharacterRaycastCallback(const QKPObjectAsset* character) : character_(character) {}

  // Box2D reads -1 as "ignore this fixture and go on", and a returned fraction as "cut the ray
  // here". Each later hit is thus nearer than the one before, and the last object stored is the
  // closest.
  float ReportFixture(b2Fixture* fixture, const b2Vec2& /*point*/, const b2Vec2& /*normal*/, float fraction) override {
    if (fixture->IsSensor()) return -1.0f;
    auto* object = dynamic_cast<QKPObjectAsset*>(QKPWorldChanges::nodeOf(fixture));
    if (object == nullptr || object == character_) return -1.0f;
    // Objects that destroy a character on touch do not count as something to stand on.
    if (object->destroyMode() == QKPObjectAsset::kDestroyCollision ||
        object->destroyMode() == QKPObjectAsset::kDestroyAllCollision) {
      return -1.0f;
    }
    found = object;
    return fraction;
  }

  QKPObjectAsset* found = nullptr;

 private:
  const QKPObjectAsset* character_;
};

// The bodies joined to the body by a joint.
template <class Visit>
void forEachJoinedBody(b2Body* body, Visit visit) {
  // Walks Box2D's live joint list, so the visitor must not destroy joints. With direct movement
  // the mouse joint's anchor body is among those visited.
  for (b2JointEdge* edge = body->GetJointList(); edge != nullptr; edge = edge->next) {
    if (edge->other != nullptr) visit(edge->other);
  }
}

}  // namespace

// Collides and is prepared from the start, so createBody does not skip it and no distance has to
// be reached. The character's settings go into the gameplay settings before the looks are built,
// because the jump look depends on them.
QKPObjectAssetCharacter::QKPObjectAssetCharacter(const std::shared_ptr<QKModelObjectAssetCharacter>& model)
    : QKPObjectAsset(model), characterModel_(model) {
  setObjectKind(kKindCharacter);
  setCollides(1);
  setDestroyMode(kDestroyEnemyCollision);
  prepare();
  setVelocityDriven(false);
  if (auto settings = firstCharacterComponent<QKModelComponentCharacterGameplaySettings>(model ? model->characterAsset()
                                                                                               : nullptr)) {
    gameplaySettings_->applyCharacterSettings(settings);
  }
  if (model) {
    buildLook(kLookDefault, model->assetDefaultAnimation());
    buildLook(kLookShooting, model->assetShootingAnimation());
    std::shared_ptr<QKModelAnimation> jumping = model->assetJumpAnimation();
    if (jumping && !jumping->objects().empty()) {
      buildLook(kLookJump, jumping);
      if (!gameplaySettings_->upForceFromGround()) {
        // The callback captures a plain this; the destructor clears it.
        static_cast<QKPAnimationObject*>(looks_[kLookJump].get())->setLoopCallback([this] { jumpAnimationDidEnd(); });
      }
    }
    buildLook(kLookMove, model->assetMoveAnimation());
  }
  // Kept so that update can notice when the bounce force in the settings changes.
  lastBounceForce_ = gameplaySettings_->bounceForce();
  if (model && model->assetShootSound()) {
    shootSound_ = std::make_unique<QKSound>(model->assetShootSound(), kCharacterSoundOwner);
  }
}

QKPObjectAssetCharacter::~QKPObjectAssetCharacter() {
  // Another owner may keep the look alive longer than the character, and its callback would then
  // call into a dead object.
  if (engine::Node* jumpLook = looks_[kLookJump].get()) {
    static_cast<QKPAnimationObject*>(jumpLook)->setLoopCallback(nullptr);
  }
  if (shootSound_) shootSound_->stop();
  shootSound_.reset();
  activePowerups_.clear();
}

// The result is autoreleased: add it to a parent or retain it, or it goes with the pool.
QKPObjectAssetCharacter* QKPObjectAssetCharacter::create(const std::shared_ptr<QKModelObjectAssetCharacter>& model) {
  auto* character = new QKPObjectAssetCharacter(model);
  character->init();
  character->autorelease();
  return character;
}

// Each look is a child of the character and starts hidden, except the default one; setVisible
// chooses among them later. Building a look again replaces the stored one.
QKPAnimationObject* QKPObjectAssetCharacter::buildLook(Look which, const std::shared_ptr<QKModelAnimation>& animation) {
  if (!animation) return nullptr;
  QKPAnimationObject* look = QKPAnimationObject::create(animation);
  look->setOpacityValue(characterModel_->opacity(0.0f, 0));
  addChild(look, characterModel_->zDepth());
  look->setVisible(which == kLookDefault);
  looks_[which] = look;
  return look;
}

bool QKPObjectAssetCharacter::isDirectMovement() const { return gameplaySettings_->directMovement(); }

// --- Body ---

void QKPObjectAssetCharacter::createBody(b2World* world, bool allowSkip) {
  QKPObjectAsset::createBody(world, allowSkip);
  // The base class makes no body for a zero scale, a missing shape or values too far for the
  // world; then there is no joint and no bullet spawner either.
  if (body_ == nullptr) return;
  QKPWorldChanges::setType(body_, b2_dynamicBody);
  // Same filter as replaceFixture gives characters: they pass through each other and meet fixtures
  // of the default category.
  if (b2Fixture* fixture = body_->GetFixtureList()) {
    b2Filter filter;
    filter.categoryBits = 0x0002;
    filter.maskBits = 0x0001;
    filter.groupIndex = -1;
    fixture->SetFilterData(filter);
    fixture->SetSensor(false);
  }
  QKPWorldChanges::setFixedRotation(body_, gameplaySettings_->fixedRotation());
  // Starting the target at the character's own place keeps the joint from pulling it away on the
  // first step.
  moveTarget_ = getPosition();
  if (gameplaySettings_->directMovement()) createMouseJoint(world);
  createBulletSpawner(world);
}

void QKPObjectAssetCharacter::createMouseJoint(b2World* world) {
  // A mouse joint needs a second body as its reference. A default definition gives a static body
  // at the origin, with no fixture to touch anything.
  b2BodyDef anchor;
  groundBody_ = QKPWorldChanges::createBody(world, anchor);
  if (groundBody_ == nullptr) return;
  b2MouseJointDef joint;
  joint.bodyA = groundBody_;
  joint.bodyB = body_;
  joint.collideConnected = false;
  joint.target.Set(moveTarget_.x * kWorldScale, moveTarget_.y * kWorldScale);
  joint.maxForce = kMouseJointForce;
  // The stiffness below is worked out from the mass, so the mass is remembered for tuneMouseJoint
  // to compare.
  mouseJointMass_ = body_->GetMass();
  b2LinearStiffness(joint.stiffness, joint.damping, kMouseJointFrequency, kMouseJointDamping, groundBody_, body_);
  mouseJoint_ = static_cast<b2MouseJoint*>(world->CreateJoint(&joint));
}

// Builds a unit model in code whose spawner component shoots the character's bullet. Without a
// bullet animation with objects in it the character has no spawner.
void QKPObjectAssetCharacter::createBulletSpawner(b2World* world) {
  std::shared_ptr<QKModelAnimation> bullet = characterModel_ ? characterModel_->assetBulletAnimation() : nullptr;
  if (!bullet || bullet->objects().empty()) return;
  // The bullet: an obstacle fitted to the first frame that then shows the whole animation.
  std::shared_ptr<QKModelAssetObstacle> asset = QKModelAssetObstacle::create(characterModel_->name());
  asset->setIdleSprite(bullet->objects().front()->displaySprite());
  asset->setIdleAnimation(bullet);
  // The bullet gets a copy of the character's damage and delay; without that component applyDamage
  // falls back to 1.
  if (auto damage = firstCharacterComponent<QKModelComponentDamage>(characterModel_->characterAsset())) {
    std::shared_ptr<QKModelComponentDamage> copy = QKModelComponentDamage::create();
    copy->setDamage(damage->damage());
    copy->setDamageDelay(damage->damageDelay());
    asset->addChild(copy, true);
  }
  std::shared_ptr<QKModelObjectAssetUnit> model = QKModelObjectAssetUnit::create();
  model->setPosition(engine::Vec2::ZERO);
  model->setAsset(asset);
  // One below the character, so that it is drawn behind it.
  model->setZDepth(getLocalZOrder() - 1);
  model->setLinearVelocity(engine::Vec2(kCharacterBulletSpeed, 0.0f));
  model->setCollisionType("kNoCollision");
  model->setDestroyType("kDestroyEnemyCollision");
  std::shared_ptr<QKModelComponentSpawner> rule = QKModelComponentSpawner::create();
  rule->setSpawnAction("kShootingSpawning");
  rule->setSpawnRate(kCharacterBulletSpawnRate);
  model->addChild(rule, true);
  model->setMovementType("kMovementLinear");

  engine::RefPtr<QKPObjectAssetUnit> spawner(QKPObjectAssetUnit::create(model));
  // The flag keeps createBody from skipping the spawner and makes applyDamage ignore it.
  spawner->setSpawnFlag(true);
  const int z = getLocalZOrder() - 1;
  engine::Node* field = gameField();
  // The spawner sits in the game field while its body is made and then moves under the character.
  // The RefPtr keeps it alive in between, when it has no parent.
  if (field != nullptr) field->addChild(spawner.get(), z);
  spawner->setGameField(field);
  spawner->createBody(world, true);
  spawner->setObjectKind(kKindCharacter);
  spawner->removeFromParentAndCleanup(false);
  addChild(spawner.get(), z);
  // Its body follows it under the character; left alone it would stay where it was made (the
  // world's origin) and touch whatever lies there as one of the character's kind.
  spawner->setFollowsParent(true);
}

// Swapping the fixture, for example for a power-up's polygon, can change the mass. Stiffness grows
// with mass for a fixed frequency, so twice the mass needs twice the stiffness to follow the
// target equally fast.
void QKPObjectAssetCharacter::tuneMouseJoint() {
  if (mouseJoint_ == nullptr || body_ == nullptr || body_->GetMass() == mouseJointMass_) return;
  mouseJointMass_ = body_->GetMass();
  float stiffness = 0.0f;
  float damping = 0.0f;
  b2LinearStiffness(stiffness, damping, kMouseJointFrequency, kMouseJointDamping, groundBody_, body_);
  mouseJoint_->SetStiffness(stiffness);
  mouseJoint_->SetDamping(damping);
}

b2AABB QKPObjectAssetCharacter::bodyAABB() const {
  b2AABB box = QKPObject::bodyAABB();
  if (body_ == nullptr || !body_->IsEnabled() || mouseJoint_ == nullptr) return box;
  // Moves the box to where the joint is pulling the body: with the body at (5, 5) and the target
  // at (6, 5), it shifts by (1, 0). Callers thus see the intended place, not the lagging one.
  const b2Vec2 offset = mouseJoint_->GetTarget() - body_->GetPosition();
  box.lowerBound += offset;
  box.upperBound += offset;
  return box;
}

bool QKPObjectAssetCharacter::castsShadow() const {
  return !isDeadOrRemoved() && characterModel_ && characterModel_->assetCastShadow();
}

void QKPObjectAssetCharacter::setActive(bool active) {
  QKPObjectAsset::setActive(active);
  if (!gameplaySettings_->directMovement() || mouseJoint_ == nullptr) return;
  // A force limit of 0 lets go of the body without destroying the joint. On return the target is
  // first set to the present place, or the body would rush to the old one.
  if (!active) {
    mouseJoint_->SetMaxForce(0.0f);
  } else {
    moveTarget_ = getPosition();
    mouseJoint_->SetMaxForce(kMouseJointForce);
  }
}

// Joined bodies shift by the same offset, so the distances between them hold and the joints do not
// pull back. The offset has to be taken before the body itself moves.
void QKPObjectAssetCharacter::setPhysicsPosition(const engine::Vec2& position) {
  setPosition(position);
  if (body_ == nullptr) return;
  const b2Vec2 target(position.x * kWorldScale, position.y * kWorldScale);
  const b2Vec2 offset = target - body_->GetPosition();
  forEachJoinedBody(body_, [&offset](b2Body* joined) {
    QKPWorldChanges::setTransform(joined, joined->GetPosition() + offset, joined->GetAngle());
  });
  QKPWorldChanges::setTransform(body_, target, body_->GetAngle());
}

// With direct movement the value is a step for the joint's target, scaled by the move speed;
// otherwise it is a velocity in world units per second.
void QKPObjectAssetCharacter::setBodyVelocity(const engine::Vec2& velocity) {
  if (gameplaySettings_->directMovement()) {
    joystickMove(velocity);
  } else if (body_ != nullptr) {
    QKPWorldChanges::setVelocity(body_, b2Vec2(velocity.x, velocity.y));
  }
}

// --- Frame ---

void QKPObjectAssetCharacter::update(float dt) {
  // The node first takes over the result of the last physics step, so everything below works from
  // the current place.
  if (body_ != nullptr) {
    const b2Vec2& position = body_->GetPosition();
    setPosition(engine::Vec2(position.x * kCharacterPixelsPerUnit, position.y * kCharacterPixelsPerUnit));
    setRotation(-(body_->GetAngle() * engine::kDegreesPerRadian));
  }
  QKPObject::update(dt);
  frameVelocity_ = engine::Vec2::ZERO;
  // Holds the upward speed for upForceDuration while leaving the sideways speed alone. With a
  // duration of 0.25 and a dt of 0.125 the boost lasts two updates.
  if ((controlFlags_ & kControlJumpBoost) != 0) {
    const engine::Vec2& up = gameplaySettings_->upForce();
    if (body_ != nullptr) QKPWorldChanges::setVelocity(body_, b2Vec2(body_->GetLinearVelocity().x, up.y));
    frameVelocity_ += up;
    jumpTime_ += dt;
    if (jumpTime_ >= gameplaySettings_->upForceDuration()) controlFlags_ &= ~kControlJumpBoost;
  }
  // The bounce armed by setGrounded replaces the whole velocity and ends a boost. As the ground
  // test runs further down, a landing found there bounces in the next update.
  if ((controlFlags_ & kControlBouncePending) != 0) {
    const engine::Vec2& bounce = gameplaySettings_->bounceForce();
    if (body_ != nullptr) QKPWorldChanges::setVelocity(body_, b2Vec2(bounce.x, bounce.y));
    controlFlags_ &= ~(kControlBouncePending | kControlJumpBoost);
  }
  if (!gameplaySettings_->directMovement()) testGround();
  applyLeanAndMovement(dt);
  if (fallPending_) startFall();
  // The request is cleared whatever follows, so if an active power-up makes setState refuse, it is
  // dropped and not tried again.
  if (isDestroyRequested()) {
    clearDestroyRequest();
    setState(kStateDestroyed);
  }
  const engine::Vec2& bounce = gameplaySettings_->bounceForce();
  // setGrounded ignores a character that is already grounded, so a new bounce force would not act
  // on one standing still. Clearing the flag makes the next ground test count as a landing.
  if (bounce.x != lastBounceForce_.x || bounce.y != lastBounceForce_.y) {
    lastBounceForce_ = bounce;
    controlFlags_ &= ~kControlGrounded;
  }
  // The settings can change during play. When rotation becomes fixed, the body is also turned back
  // to the model's angle, since it would otherwise stay locked at whatever tilt it had.
  if (body_ != nullptr && body_->IsFixedRotation() != gameplaySettings_->fixedRotation()) {
    QKPWorldChanges::setFixedRotation(body_, gameplaySettings_->fixedRotation());
    if (body_->IsFixedRotation() && characterModel_) {
      QKPWorldChanges::setTransform(body_, body_->GetPosition(),
                                    -(characterModel_->rotation(0.0f, 0) * engine::kRadiansPerDegree));
    }
  }
  tuneMouseJoint();
}

void QKPObjectAssetCharacter::applyLeanAndMovement(float dt) {
  const QKPGameplaySettings& settings = *gameplaySettings_;
  if (body_ != nullptr) {
    const float spin = body_->GetAngularVelocity();
    const bool positive = (controlFlags_ & kControlPositiveLean) != 0;
    const bool negative = (controlFlags_ & kControlNegativeLean) != 0;
    if (positive && spin > -kCharacterLeanLimit) {
      QKPWorldChanges::setAngularVelocity(body_, spin + settings.leftLeanForce() * leanFactor_);
    }
    // Reads the spin again because the branch above may just have changed it.
    if (negative && body_->GetAngularVelocity() < kCharacterLeanLimit) {
      QKPWorldChanges::setAngularVelocity(body_, body_->GetAngularVelocity() - settings.rightLeanForce() * leanFactor_);
    }
    // With no lean the spin is scaled once per update: at 0.5 a spin of 4 goes to 2, then 1.
    if (!positive && !negative) QKPWorldChanges::setAngularVelocity(body_, spin * settings.rotationScale());
  }
  const engine::Vec2 direction = settings.directionVector();
  const engine::Vec2& speed = settings.moveSpeed();
  if (!settings.directMovement()) {
    if (settings.currentSpeed() != 0.0f && settings.forcedMovement()) {
      frameVelocity_ += direction * settings.currentSpeed();
    }
    // With a speed of 8 and full input, 8 * 1.25 = 10 is added to the body's velocity, and the
    // clamp below brings it back to 8.
    frameVelocity_ +=
        engine::Vec2(moveInput_.x * speed.x * kCharacterMoveBoost, moveInput_.y * speed.y * kCharacterMoveBoost);
    if (body_ == nullptr) return;
    engine::Vec2 v(body_->GetLinearVelocity().x + frameVelocity_.x, body_->GetLinearVelocity().y + frameVelocity_.y);
    // A move speed of 0 on an axis means no limit there, not a standstill.
    if (speed.x > 0.0f) v.x = std::clamp(v.x, -speed.x, speed.x);
    if (speed.y > 0.0f) v.y = std::clamp(v.y, -speed.y, speed.y);
    // The friction factors apply off the ground and after the clamp, so the speed in the air can
    // end up below the limit.
    if ((controlFlags_ & kControlGrounded) == 0) {
      v = engine::Vec2(v.x * settings.characterFriction().x, v.y * settings.characterFriction().y);
    }
    QKPWorldChanges::setVelocity(body_, b2Vec2(v.x, v.y));
    return;
  }
  if (settings.forcedMovement()) {
    // The factor 60 makes the current speed a distance per update at 60 updates a second: a speed
    // of 4 moves the target 4 design pixels when dt is 1/60. The input part is added per update
    // and does not depend on dt.
    moveTarget_ +=
        direction * settings.currentSpeed() * dt * 60.0f + engine::Vec2(speed.x * moveInput_.x, speed.y * moveInput_.y);
  }
  if (mouseJoint_ != nullptr) mouseJoint_->SetTarget(b2Vec2(moveTarget_.x * kWorldScale, moveTarget_.y * kWorldScale));
  if (body_ != nullptr && characterModel_ && characterModel_->assetAutoTilt()) {
    const float vx = std::clamp(body_->GetLinearVelocity().x, -kCharacterTiltSpeedLimit, kCharacterTiltSpeedLimit);
    // Blends 60% of the wanted angle with 40% of the last. At a steady 20 units per second it
    // settles at -pi/2, and at 10 at half of that.
    tiltAngle_ = (vx / -kCharacterTiltSpeedLimit) * (b2_pi / 2.0f) * 0.6f + tiltAngle_ * 0.4f;
    // Sets the spin that would close the gap to the tilt in 1/20 s. It overrides any spin set by
    // the lean above.
    QKPWorldChanges::setAngularVelocity(body_, (tiltAngle_ - body_->GetAngle()) * 20.0f);
  }
}

// As a sensor the character no longer rests on anything and drops through the ground. Bodies
// joined to it change too, so that they do not hold it up.
void QKPObjectAssetCharacter::startFall() {
  fallPending_ = false;
  if (body_ == nullptr) return;
  if (b2Fixture* fixture = body_->GetFixtureList()) fixture->SetSensor(true);
  const float fall = characterModel_ ? characterModel_->assetFallAttribute() : 0.0f;
  QKPWorldChanges::setVelocity(body_, b2Vec2(0.0f, fall * kCharacterPixelsPerUnit));
  forEachJoinedBody(body_, [](b2Body* joined) {
    if (b2Fixture* fixture = joined->GetFixtureList()) fixture->SetSensor(true);
  });
}

// --- Ground ---

void QKPObjectAssetCharacter::testGround() {
  if (body_ == nullptr || !body_->IsEnabled()) return;
  // At take-off the ground is still within reach of the rays, so a boosted character is called
  // airborne without a test.
  if ((controlFlags_ & kControlJumpBoost) != 0) {
    controlFlags_ &= ~kControlGrounded;
    return;
  }
  b2Fixture* fixture = body_->GetFixtureList();
  b2World* physics = world();
  if (fixture == nullptr || physics == nullptr) {
    controlFlags_ &= ~kControlGrounded;
    return;
  }
  const b2AABB& box = fixture->GetAABB(0);
  const float t = gameplaySettings_->groundThreshold();
  QKPObjectAssetCharacterRaycastCallback first(this);
  // The ray slants from t above the bottom edge on the left to t below it on the right, and the
  // second one mirrors it. For a bottom edge from x 2 to 4, a platform that ends at 2.5 is passed
  // over by the first ray and hit by the second.
  QKPWorldChanges::rayCast(physics, &first, b2Vec2(box.lowerBound.x, box.lowerBound.y + t),
                           b2Vec2(box.upperBound.x, box.lowerBound.y - t));
  QKPObjectAsset* found = first.found;
  if (found == nullptr) {
    QKPObjectAssetCharacterRaycastCallback second(this);
    QKPWorldChanges::rayCast(physics, &second, b2Vec2(box.upperBound.x, box.lowerBound.y + t),
                             b2Vec2(box.lowerBound.x, box.lowerBound.y - t));
    found = second.found;
  }
  if (found == nullptr) {
    controlFlags_ &= ~kControlGrounded;
    return;
  }
  // The object is told of the touch on each update that finds it, with a null contact and
  // realContact 0, as no Box2D contact belongs to it.
  found->onBeginContact(this, nullptr, 0);
  // If the object found does not qualify as ground, the grounded flag keeps its earlier value.
  if (found->isGround() && found->collidesFlag() == 1 && found->objectType() != 3) {
    onBeginContact(found, nullptr, 0);
    setGrounded(true);
  }
}

void QKPObjectAssetCharacter::setGrounded(bool grounded) {
  if (!grounded) {
    controlFlags_ &= ~kControlGrounded;
    return;
  }
  // Makes landing a single event: the sound, the bounce and the reset of the jump count happen on
  // the change from airborne to grounded, not on each ground test.
  if ((controlFlags_ & kControlGrounded) != 0) return;
  jumpCount_ = 0;
  if (state() != kStateDestroyed) {
    if (characterModel_) QKSound::playOnce(characterModel_->assetGroundCollision(), kCharacterSoundOwner, false, false);
    if (gameplaySettings_->bounceForce().length() > 0.0f) {
      controlFlags_ |= kControlBouncePending;
      controlFlags_ &= ~kControlJumpBoost;
    }
  }
  setState((controlFlags_ & kControlMoving) != 0 ? kStateMoving : kStateIdle);
  controlFlags_ |= kControlGrounded;
}

// --- Commands ---

void QKPObjectAssetCharacter::jump() {
  const QKPGameplaySettings& settings = *gameplaySettings_;
  // With upForceFromGround the first jump has to start on the ground; later ones may follow in the
  // air, as jumpCount_ is then above 0.
  if (settings.upForceFromGround() && !isGrounded() && jumpCount_ == 0) return;
  // A counter of 2 allows jumps at counts 0 and 1 and refuses the third until a landing resets the
  // count. A counter of 0 sets no limit.
  if (settings.upForceCounter() > 0.0f && static_cast<float>(jumpCount_) >= settings.upForceCounter()) return;
  if (settings.upForce().length() == 0.0f) return;
  ++jumpCount_;
  // The jump only arms the boost; update gives the body its speed. Jumping again in the air
  // restarts the boost time.
  controlFlags_ |= kControlJumpBoost;
  jumpTime_ = 0.0f;
  if (characterModel_) QKSound::playOnce(characterModel_->assetJumpSound(), kJumpSoundOwner, false, false);
  if (isActive()) setState(kStateJumping);
  if (settings.bounceForce().x != 0.0f && settings.bounceForce().y != 0.0f) controlFlags_ &= ~kControlGrounded;
}

// Unlike the base version this stores the input itself, length included, and leaves the move
// vector alone. A character on a path ignores it.
void QKPObjectAssetCharacter::setMoveDirection(const engine::Vec2& direction) {
  if ((objectKind() & kKindOnPath) != 0) return;
  moveInput_ = direction;
  if (direction.length() <= 0.0f) {
    controlFlags_ &= ~kControlMoving;
    setState(kStateIdle);
    return;
  }
  controlFlags_ |= kControlMoving;
  setState(kStateMoving);
  if (!gameplaySettings_->imageDirection()) return;
  const float scaleX = getScaleX();
  // The threshold keeps small wobbles around zero from flipping the image: 0.05 leaves it alone,
  // while 0.2 turns a character that faces left.
  if ((direction.x > kCharacterFlipThreshold && scaleX < 0.0f) ||
      (direction.x < -kCharacterFlipThreshold && scaleX > 0.0f)) {
    setScaleX(-scaleX);
    // Box2D knows nothing of the node's scale, so the fixture has to be rebuilt with the new sign.
    mirrorFirstFixture();
  }
}

void QKPObjectAssetCharacter::mirrorFirstFixture() {
  if (body_ == nullptr) return;
  // The shape in use is the one to mirror: the current animation's polygon if it has one, else the
  // character's own.
  if (std::shared_ptr<QKModelPolygon> polygon = currentAnimationPolygon()) {
    replaceFixture(polygon, false);
  } else if (characterModel_) {
    replaceFixture(characterModel_->collisionShape(), true);
  }
}

void QKPObjectAssetCharacter::joystickMove(const engine::Vec2& delta) {
  const engine::Vec2& speed = gameplaySettings_->moveSpeed();
  const engine::Vec2 scaled(speed.x * delta.x, speed.y * delta.y);
  if (!gameplaySettings_->directMovement()) {
    setMoveDirection(scaled + moveInput_);
    return;
  }
  // With direct movement this moves just the target: a speed of 2 and a delta of 3 shift it by 6
  // design pixels. The joint gets it in the next update.
  moveTarget_ += scaled;
  if (delta.x == 0.0f && delta.y == 0.0f) {
    controlFlags_ &= ~kControlMoving;
    setState(kStateIdle);
  } else {
    controlFlags_ |= kControlMoving;
    setState(kStateMoving);
  }
}

void QKPObjectAssetCharacter::setActionPressed(bool pressed) {
  if (pressed) {
    // The flag outlives the shooting state, so setVisible can go back to the shooting look while
    // the action is still held.
    controlFlags_ |= kControlAction;
    setState(kStateShooting);
  } else {
    controlFlags_ &= ~kControlAction;
    setState(kStateIdle);
  }
}

// --- States and looks ---

void QKPObjectAssetCharacter::setState(int newState) {
  // These guards fix the order of an ending. An active power-up refuses destruction, a destroyed
  // character can go on to removed and nothing else, and removed is final.
  if (newState == kStateDestroyed && !activePowerups_.empty()) return;
  if (state() == kStateDestroyed && newState != QKPObject::kStateRemoved) return;
  if (state() == QKPObject::kStateRemoved) return;
  QKPObjectAsset::setState(newState);
  switch (newState) {
    case kStateIdle:
      if (shootSound_) shootSound_->watchLoopEnd();
      break;
    case kStateShooting:
      if (auto* look = static_cast<QKPAnimationObject*>(looks_[kLookShooting].get())) look->reset();
      if (shootSound_) shootSound_->play(true, false);
      break;
    case kStateJumping:
      if (auto* look = static_cast<QKPAnimationObject*>(looks_[kLookJump].get())) look->reset();
      break;
    case kStateDestroyed: {
      if (QKPInputController* input = QKPInputController::currentInstance()) {
        input->releaseAction(kCharacterActionInput, nullptr);
      }
      // Clears the input and the moving flag. The idle state it asks for is refused by the guard
      // above, because the character is already destroyed.
      setMoveDirection(engine::Vec2::ZERO);
      std::shared_ptr<QKModelAnimation> defeated =
          characterModel_ ? characterModel_->assetDefeatedAnimation() : nullptr;
      // Built at the moment of defeat and left hidden; setVisible(true) below then selects it by
      // the state, provided it has content.
      if (QKPAnimationObject* look = buildLook(kLookDefeated, defeated)) {
        look->setVisible(false);
        look->reset();
      }
      setVisible(true);
      // The defeated look shows until the game ends; without one the character goes now.
      if (!defeated || defeated->objects().empty()) deathAnimationDidEnd();
      if (characterModel_) {
        flashAndShake(characterModel_->assetCameraFlash(), characterModel_->assetCameraShake());
        // The fall is left to the next update because a defeat can be set from within a physics
        // callback, where the body should not be altered.
        if (characterModel_->assetFallAttribute() > 0.0f) fallPending_ = true;
        QKSound::playOnce(characterModel_->assetDefeatedSound(), kDefeatedSoundOwner, false, false);
      }
      if (shootSound_) shootSound_->watchLoopEnd();
      break;
    }
    default:
      break;
  }
}

// The effects belong to the screen scene, reached through the field's camera; in any other kind of
// field nothing happens.
void QKPObjectAssetCharacter::flashAndShake(float flash, float shake) {
  auto* camera = dynamic_cast<QKPGameFieldCamera*>(gameField());
  auto* screen = camera != nullptr ? dynamic_cast<QKPScreenScene*>(camera->gameField()) : nullptr;
  if (screen == nullptr) return;
  screen->flash(flash);
  screen->shake(shake);
}

void QKPObjectAssetCharacter::deathAnimationDidEnd() {
  debugLog("deathAnimationDidEnd --- ");
  // Removal fires the destroyed listeners through the base class.
  setState(QKPObject::kStateRemoved);
}

// Runs when the jump animation completes a loop. Once hidden, the jump look no longer passes the
// isShown test in setVisible, so a character still in the air but out of the jumping state gets
// another look.
void QKPObjectAssetCharacter::jumpAnimationDidEnd() {
  if (engine::Node* jumpLook = looks_[kLookJump].get()) jumpLook->setVisible(false);
  if (engine::Node* idleLook = looks_[kLookDefault].get()) idleLook->setVisible(true);
}

// A look can exist and still have nothing to draw; it is then passed over in favour of another.
bool QKPObjectAssetCharacter::hasContent(Look which) const {
  engine::Node* node = looks_[which].get();
  return node != nullptr && !node->getChildren().empty();
}

void QKPObjectAssetCharacter::setVisible(bool visible) {
  QKPObjectAsset::setVisible(visible);
  std::array<bool, kLookCount> shown{};
  // A current state animation takes the place of the looks, so then, as when the character is
  // hidden, all of them are switched off.
  if (visible && currentAnimationNode() == nullptr) {
    const bool airborne = !isGrounded();
    const bool moving = (controlFlags_ & kControlMoving) != 0;
    // Tells what is on screen before this call changes it. That is how a jump look, once showing,
    // stays through the idle, moving and shooting states until landing or the end of its loop.
    auto isShown = [this](Look which) { return looks_[which] && looks_[which]->isVisible(); };
    Look chosen = kLookDefault;
    switch (state()) {
      case kStateIdle:
        if (airborne && isShown(kLookJump)) {
          chosen = kLookJump;
        } else if (moving && hasContent(kLookMove)) {
          chosen = kLookMove;
        } else if ((controlFlags_ & kControlAction) != 0 && hasContent(kLookShooting)) {
          chosen = kLookShooting;
        }
        break;
      case kStateMoving:
        if (airborne && isShown(kLookJump)) {
          chosen = kLookJump;
        } else if (hasContent(kLookMove)) {
          chosen = kLookMove;
        }
        break;
      case kStateShooting:
        if (airborne && isShown(kLookJump)) {
          chosen = kLookJump;
        } else if (isShown(kLookMove)) {
          chosen = kLookMove;
        } else if (hasContent(kLookShooting)) {
          chosen = kLookShooting;
        }
        break;
      case kStateJumping:
        if (hasContent(kLookJump)) chosen = kLookJump;
        break;
      case kStateDestroyed:
        if (hasContent(kLookDefeated)) chosen = kLookDefeated;
        break;
      default:
        // In other states, such as removed, the looks stay as they are.
        return;
    }
    shown[chosen] = true;
  }
  for (int i = 0; i < kLookCount; ++i) {
    engine::Node* node = looks_[static_cast<std::size_t>(i)].get();
    if (node != nullptr && node->isVisible() != shown[static_cast<std::size_t>(i)]) {
      node->setVisible(shown[static_cast<std::size_t>(i)]);
    }
  }
}

// --- Contacts ---

void QKPObjectAssetCharacter::onBeginContact(QKPObject* other, b2Contact* contact, int realContact) {
  QKPObjectAsset::onBeginContact(other, contact, realContact);
  if (isDeadOrRemoved()) return;
  auto* asset = dynamic_cast<QKPObjectAsset*>(other);
  if (asset == nullptr) return;
  // The character is the attacker here. With the mode set in the constructor it hurts units of
  // mode kDestroyCollision, and needs a damage component or a power-up to do so.
  if (destroyMode() != kDestroyNo || asset->destroyMode() != kDestroyNo) applyDamage(this, asset);
}

void QKPObjectAssetCharacter::onPreSolve(QKPObject* other, b2Contact* contact, const b2Manifold* /*oldManifold*/) {
  if (contact == nullptr) return;
  const int bothKinds = kKindCharacter | kKindUnit;
  auto* asset = dynamic_cast<QKPObjectAsset*>(other);
  if ((other != nullptr && (other->objectKind() & bothKinds) == bothKinds) ||
      (asset != nullptr && asset->isSpawner())) {
    // Box2D enables a contact again at each step, so this has to be repeated in each pre-solve
    // call. It lets the character pass through spawners and objects of both kinds.
    contact->SetEnabled(false);
  }
  b2WorldManifold manifold;
  contact->GetWorldManifold(&manifold);
  // The more sideways the contact, the less friction: a floor with normal (0, 1) keeps all of it,
  // a slope with (0.6, 0.8) keeps 0.4 and a wall with (1, 0) none, so the character does not stick
  // to walls.
  contact->SetFriction(gameplaySettings_->platformFriction() * (1.0f - std::fabs(manifold.normal.x)));
}
