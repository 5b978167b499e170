/*
 * Runs a world object frame by frame: builds its Box2D body from the model, moves body and node
 * together, and shares out states, animations, sounds and damage. The constructor places the node
 * and adds its components, while the body waits for createBody, and most of update does nothing
 * until there is one. Each update moves data one way: the body drives the node, or, for an object
 * that follows its parent, the node drives the body. State animations sit in a map ordered by key,
 * and the current one also decides the body's fixture. Damage ends in a health component or in a
 * request that a later update turns into the destroyed state.
 */
#include "world2d/QKPObjectAsset.h"

#include <algorithm>
#include <cmath>

#include "app/input/QKPInputController.h"
#include "app/sound/QKSound.h"
#include "app/util/QKMathHelpers.h"
#include "engine/director/Director.h"
#include "engine/math/MathHelpers.h"
#include "model/QKFarValues.h"
#include "model/QKModelComponent.h"
#include "models/QKModelAssets.h"
#include "models/QKModelObjectAsset.h"
#include "models/QKModelShapes.h"
#include "models/components/QKModelCharacterComponents.h"
#include "world2d/QKPGameplaySettings.h"
#include "world2d/QKPObjectComponent.h"
#include "world2d/QKPWorldChanges.h"

namespace {

// Applied to angularSpeed_ when update sets the body's spin: a speed of 32 becomes 1 radian per
// second in Box2D.
constexpr float kAngularUnit = 0.03125f;
constexpr int kIdleSoundOwner = 1;

bool isStaticBody(const b2Body* body) { return body->GetType() == b2_staticBody; }

}  // namespace

// An iterator equal to stateAnimations_.end() means that no state animation is current. The class
// declares the map before the iterator, so end() can be taken in this initialiser; keep that
// order.
QKPObjectAsset::QKPObjectAsset(std::shared_ptr<QKModelObjectAsset> model)
    : QKPObject(model),
      gameplaySettings_(QKPGameplaySettings::getInstance()),
      currentAnimation_(stateAnimations_.end()) {
  if (!model) return;
  setPosition(model->position(0.0f, 0));
  setRotation(model->rotation(0.0f, 0));
  const engine::Vec2 scale = model->scale(0.0f, 0);
  setScaleX(scale.x);
  setScaleY(scale.y);
  if (std::shared_ptr<QKModelSound> sound = model->idleSound()) {
    idleSound_ = std::make_unique<QKSound>(sound, kIdleSoundOwner);
  }
  if (std::shared_ptr<QKModelAsset> asset = model->asset()) {
    for (const std::shared_ptr<QKModelComponent>& componentModel : asset->componentList()) {
      QKPObjectComponent* component = createObjectComponent(componentModel);
      // A component model may yield no component for this object; it is skipped.
      if (component == nullptr) continue;
      component->setNode(this);
      addComponent(component);
    }
  }
}

// Inside a destructor the virtual call lands on this class's setState even for a derived object.
// The destroyed listeners therefore fire here, while the body and the sound still exist, unless an
// earlier removal has already emptied the list.
QKPObjectAsset::~QKPObjectAsset() {
  setState(QKPObject::kStateRemoved);
  QKPWorldChanges::destroyBody(world_, body_);
  body_ = nullptr;
  if (idleSound_) idleSound_->stop();
  idleSound_.reset();
}

void QKPObjectAsset::createBody(b2World* world, bool allowSkip) {
  world_ = world;
  // A zero scale would collapse the shape to a line or a point, which cannot make a fixture.
  if (getScaleX() == 0.0f || getScaleY() == 0.0f) return;
  // Pure decoration needs no body: it collides with nothing, destroys nothing, does not move or
  // spin and is no spawner. An object that physics moves (velocityDriven_ false) gets past this
  // test.
  if (collides_ == 0 && destroyMode_ == kDestroyNo && moveVector_.length() == 0.0f && angularSpeed_ == 0.0f &&
      velocityDriven_ && !isSpawnFlagSet() && allowSkip) {
    return;
  }
  std::shared_ptr<QKModelObject> objectModel = model();
  std::shared_ptr<QKModelPolygon> polygon = objectModel ? objectModel->collisionShape() : nullptr;
  if (!polygon || polygon->hasNoPoints()) return;
  // The model's place, shape and motion go to Box2D: one beyond what it holds leaves the
  // object without a body, and one line names the model.
  const engine::Mat4& transform = getNodeToParentTransform();
  // The velocity is tested in design pixels per second: a move vector of (60, 0) is checked as
  // (1920, 0).
  if (!modelWithinWorld(*objectModel, "position", transform.m[12], transform.m[13], getRotation()) ||
      !modelWithinWorld(*objectModel, "velocity", moveVector_.x * kVelocityUnit, moveVector_.y * kVelocityUnit,
                        angularSpeed_)) {
    return;
  }
  if (!polygon->withinWorld(getScaleX(), getScaleY())) {
    refuseFarModel(*objectModel, "collision shape");
    return;
  }
  QKShapeFixtureDef fixture = polygon->createFixtureDef(getScaleX(), getScaleY());
  if (fixture.definition.shape == nullptr) return;
  fixture.definition.density = 0.1f;
  fixture.definition.friction = gameplaySettings_->friction();
  fixture.definition.restitution = gameplaySettings_->restitution();
  fixture.definition.userData.pointer = QKPWorldChanges::userData(this);
  // A sensor still reports contacts but pushes nothing, so an object that does not collide can
  // still be touched.
  if (collides_ == 0) fixture.definition.isSensor = true;

  b2BodyDef definition;
  // The body starts static; a derived class that needs motion changes the type afterwards, as the
  // character's createBody does.
  definition.type = b2_staticBody;
  definition.position.Set(transform.m[12] * kWorldScale, transform.m[13] * kWorldScale);
  // Node rotation is in degrees and runs opposite to Box2D's counter-clockwise radians, hence the
  // minus sign: a rotation of 90 becomes about -1.57. Update reverses this when it reads the angle
  // back.
  definition.angle = -(getRotation() * engine::kRadiansPerDegree);
  b2Body* body = QKPWorldChanges::createBody(world, definition);
  if (body == nullptr) return;
  QKPWorldChanges::addFixture(body, fixture.definition);
  // Box2D's own sleeping is turned off so that a resting body stays simulated. It has nothing to
  // do with asleep_, which is this class's stop after a travelled distance.
  body->SetSleepingAllowed(false);
  body->GetUserData().pointer = QKPWorldChanges::userData(this);
  setBody(body);
}

// The contact is not read here, so callers may pass null, as the character's ground test does.
void QKPObjectAsset::onBeginContact(QKPObject* other, b2Contact* /*contact*/, int /*realContact*/) {
  // A callback may add or remove listeners: walk a copy.
  const std::vector<Listener> listeners = listeners_;
  for (const Listener& listener : listeners) {
    if (listener.kind == kListenerContact && listener.target != nullptr && listener.callback) {
      listener.callback(this, other);
    }
  }
}

// Expects a unit direction: a vector of (3, 4) has speed 5, and direction (0, 1) turns it into (0,
// 5). A zero direction also loses the speed, and a later direction cannot bring it back.
void QKPObjectAsset::setMoveDirection(const engine::Vec2& direction) { moveVector_ = direction * moveVector_.length(); }

void QKPObjectAsset::setInputActive(bool active) {
  inputActive_ = active;
  if (inputHold_) inputTimer_ = 0.0f;
}

// The target is a plain pointer that is not retained; it serves as the key for removal and must be
// non-null for the callback to run. Remove the listener before its target goes away.
void QKPObjectAsset::addListener(int kind, engine::Ref* target, ListenerCallback callback) {
  listeners_.push_back({kind, target, std::move(callback)});
}

// Removes the first match and stops there, so a target registered for both kinds needs two calls.
void QKPObjectAsset::removeListener(engine::Ref* target) {
  auto found =
      std::find_if(listeners_.begin(), listeners_.end(), [target](const Listener& l) { return l.target == target; });
  if (found != listeners_.end()) listeners_.erase(found);
}

// Swapping the list out first makes the listeners fire once: a callback that changes the state
// again finds an empty list. Contact listeners are dropped along with the rest.
void QKPObjectAsset::fireDestroyedListeners() {
  std::vector<Listener> listeners;
  listeners.swap(listeners_);
  for (const Listener& listener : listeners) {
    if (listener.kind == kListenerDestroyed && listener.target != nullptr && listener.callback) {
      listener.callback(this, nullptr);
    }
  }
}

void QKPObjectAsset::setVisible(bool visible) {
  QKPObject::setVisible(visible);
  engine::Node* current = currentAnimationNode();
  if (current != nullptr && current->isVisible() != visible) current->setVisible(visible);
}

// Destruction spreads to the child objects, whereas removal notifies the destroyed listeners. The
// idle sound stops in any state but idle, and updateIdleSound starts it again once the object is
// idle and near enough.
void QKPObjectAsset::setState(int state) {
  QKPObject::setState(state);
  if (state != kStateIdle && idleSound_) idleSound_->stop();
  if (state == kStateDestroyed) {
    for (engine::Node* child : getChildren()) {
      if (auto* object = dynamic_cast<QKPObject*>(child)) object->setState(kStateDestroyed);
    }
  } else if (state == QKPObject::kStateRemoved) {
    fireDestroyedListeners();
  }
}

void QKPObjectAsset::update(float dt) {
  QKPObject::update(dt);
  updateIdleSound(dt);
  // Without a body the sound still runs, but preparing, motion and the destroy request below do
  // not.
  if (body_ == nullptr) return;
  // The distance is signed, so an object 900 ahead is prepared at the default range of 1000, and
  // so is one that lies anywhere behind the focus.
  if (!isPrepared() && activityRange() > signedDistanceFromFocus()) prepare();
  // Nothing in this class sets asleep_ back to false. With the default sleepDistance of 0, the
  // first bit of travel is enough.
  if (!asleep_ && sleepsByDistance_ && distanceTravelled_ > sleepDistance()) asleep_ = true;
  if (asleep_ && !isStaticBody(body_)) {
    QKPWorldChanges::setVelocity(body_, b2Vec2(0.0f, 0.0f));
    QKPWorldChanges::setAngularVelocity(body_, 0.0f);
  }
  if (!followsParent_) {
    if (velocityDriven_) {
      if (isPrepared() && !asleep_ && isActive()) {
        // The move vector is in the object's own frame and turns with it: (1, 0) on a node rotated
        // by 90 degrees points along (0, -1).
        const engine::Vec2 v =
            moveVector_.rotateByAngle(engine::Vec2::ZERO, -(getRotation() * engine::kRadiansPerDegree));
        // Converts to world units per second: a length of 1 is 32 design pixels per second, times
        // 0.05 gives 1.6.
        QKPWorldChanges::setVelocity(body_,
                                     b2Vec2(v.x * kWorldScale * kVelocityUnit, v.y * kWorldScale * kVelocityUnit));
        distanceTravelled_ += v.length() * dt * kVelocityUnit;
        QKPWorldChanges::setAngularVelocity(body_, angularSpeed_ * kAngularUnit);
      }
    } else {
      // Physics moves this body, so the distance comes from its real velocity: 1 world unit per
      // second over 0.5 s adds 10 design pixels.
      distanceTravelled_ += body_->GetLinearVelocity().Length() / kWorldScale * dt;
    }
    // The node copies what the last physics step left in the body; a velocity set above shows up
    // after the next step.
    const b2Vec2& position = body_->GetPosition();
    setPosition(engine::Vec2(position.x / kWorldScale, position.y / kWorldScale));
    setRotation(-(body_->GetAngle() * engine::kDegreesPerRadian));
  } else if (gameField() != nullptr) {
    // Here the node leads: its place, seen in the game field's space, is written to the body. The
    // matrix holds cosine and sine in m[0] and m[1], so the two minus signs cancel out and give
    // the counter-clockwise angle.
    const engine::Mat4 t = gameField()->getWorldToNodeTransform() * getNodeToWorldTransform();
    QKPWorldChanges::setTransform(body_, b2Vec2(t.m[12] * kWorldScale, t.m[13] * kWorldScale),
                                  -std::atan2(-t.m[1], t.m[0]));
  }
  const float velocityScale = gameplaySettings_->velocityScale();
  // For a velocity-driven body the scale acts on the value just set, so it does not build up. For
  // one moved by physics it compounds: at 0.5, with no other force, 8 becomes 4, then 2.
  if (velocityScale != 1.0f && !isStaticBody(body_)) {
    QKPWorldChanges::setVelocity(body_, velocityScale * body_->GetLinearVelocity());
  }
  // requestDestroy only sets a flag because applyDamage can run inside a contact callback. The
  // state changes here instead, and the flag is cleared first so that a request raised by the
  // change itself is kept for the next update.
  if (destroyRequested_) {
    destroyRequested_ = false;
    setState(kStateDestroyed);
  }
}

engine::Vec2 QKPObjectAsset::positionInGameField() const {
  engine::Node* parent = getParent();
  if (gameField() == nullptr || parent == gameField() || parent == nullptr) return getPosition();
  return gameField()->convertToNodeSpace(parent->convertToWorldSpace(getPosition()));
}

engine::Rect QKPObjectAsset::squareInGameField(float side) const {
  const engine::Vec2 centre = positionInGameField();
  return engine::Rect(centre.x - side / 2.0f, centre.y - side / 2.0f, side, side);
}

// Projects p on a long line through the centre and measures from the centre to that foot, so
// sideways offset does not count. With direction (1, 0) and centre (100, 0), the point (400, 50)
// gives 300 and (40, 50) gives -60.
float QKPObjectAsset::signedDistanceAlong(const engine::Vec2& direction, const engine::Vec2& centre,
                                          const engine::Vec2& p) {
  const engine::Vec2 foot = projectPointOnLine(centre - direction * 10000.0f, centre + direction * 10000.0f, p);
  const engine::Vec2 offset = foot - centre;
  const float distance = offset.length();
  const engine::Vec2 unit = offset.getNormalized();
  const engine::Vec2 dir = direction.getNormalized();
  // The offset points either along the direction or against it; the tolerance absorbs rounding in
  // the projection.
  const bool ahead = std::fabs(unit.x - dir.x) <= 0.05f && std::fabs(unit.y - dir.y) <= 0.05f;
  return ahead ? distance : -distance;
}

float QKPObjectAsset::signedDistanceFromFocus() const {
  QKPInputController* input = QKPInputController::currentInstance();
  const engine::Vec2 focus = input != nullptr ? input->trackedPosition() : engine::Vec2::ZERO;
  return signedDistanceAlong(gameplaySettings_->directionVector(), focus, positionInGameField());
}

float QKPObjectAsset::signedDistanceFromScreenCentre() const {
  if (gameField() == nullptr) return 0.0f;
  const engine::Size window = engine::Director::getInstance()->getWinSize();
  const engine::Vec2& field = gameField()->getPosition();
  // Undoes the scroll of the field: with a window 800 wide and the field at x -1000, the screen
  // centre lies at 1400 in field coordinates.
  const engine::Vec2 centre(window.width / 2.0f - field.x, window.height / 2.0f - field.y);
  return signedDistanceAlong(gameplaySettings_->directionVector(), centre, getPosition());
}

// A window 800 wide gives a range of 700, so the level is 0.5 at a distance of 350 on either side
// and 0 from 700 on.
float QKPObjectAsset::idleSoundFactor(float distance, float windowWidth) {
  const float range = windowWidth * 0.5f + 300.0f;
  const float d = std::fabs(distance);
  return d > range ? 0.0f : 1.0f - d / range;
}

void QKPObjectAsset::updateIdleSound(float dt) {
  if (!idleSound_ || gameField() == nullptr) return;
  const float factor =
      idleSoundFactor(signedDistanceFromScreenCentre(), engine::Director::getInstance()->getWinSize().width);
  QKPInputController* input = QKPInputController::currentInstance();
  const bool living = input == nullptr || input->hasLivingCharacter();
  // Once no character lives, the sound fades from its present volume by dt per update instead of
  // following the distance, so full volume takes one second to vanish.
  const float level = living ? factor : std::max(0.0f, idleSound_->volume() - dt);
  if (idleSound_->state() != QKSound::kStopped && level == 0.0f) {
    idleSound_->stop();
  } else if (idleSound_->state() != QKSound::kPlaying && level > 0.0f && state() == kStateIdle) {
    idleSound_->play(true, false);
  }
  // The state is read again so that a sound started just above gets its level in the same update.
  if (idleSound_->state() == QKSound::kPlaying) idleSound_->setVolume(level);
}

// --- State animations ---

int QKPObjectAsset::currentAnimationKey() const {
  return currentAnimation_ == stateAnimations_.end() ? -1 : currentAnimation_->first;
}

engine::Node* QKPObjectAsset::currentAnimationNode() const {
  return currentAnimation_ == stateAnimations_.end() ? nullptr : currentAnimation_->second.node.get();
}

std::shared_ptr<QKModelPolygon> QKPObjectAsset::currentAnimationPolygon() const {
  return currentAnimation_ == stateAnimations_.end() ? nullptr : currentAnimation_->second.polygon;
}

// The rotation mapper's node is not rewound, so it keeps its present frame. An entry without a
// polygon leaves the body's fixture as it is.
void QKPObjectAsset::makeCurrent(AnimationMap::iterator entry) {
  currentAnimation_ = entry;
  engine::Node* node = entry->second.node.get();
  if (entry->first != kAnimationRotationMapper) {
    if (auto* animated = dynamic_cast<AnimatedNode*>(node)) animated->restartFromFirstFrame();
  }
  if (body_ != nullptr && entry->second.polygon) replaceFixture(entry->second.polygon, false);
}

// The lowest key wins. With the power-up (1) current, adding move (4) just stores it hidden; with
// move current, adding the power-up hides move and takes over. On equal keys the newest one wins.
void QKPObjectAsset::addStateAnimation(int key, engine::Node* node, const std::shared_ptr<QKModelPolygon>& polygon) {
  if (node == nullptr && !polygon) return;
  if (node != nullptr && node->getParent() != this) {
    // The extra reference keeps the node alive between leaving its old parent and joining this
    // one.
    engine::RefPtr<engine::Node> keep(node);
    node->removeFromParentAndCleanup(false);
    addChild(node);
  }
  auto entry = stateAnimations_.emplace(key, StateAnimation{engine::RefPtr<engine::Node>(node), polygon});
  if (currentAnimation_ == stateAnimations_.end()) {
    makeCurrent(entry);
  } else if (currentAnimation_->first < key) {
    if (node != nullptr) node->setVisible(false);
  } else {
    if (engine::Node* current = currentAnimationNode()) current->setVisible(false);
    makeCurrent(entry);
  }
  // Runs the virtual setVisible again, so a derived class can also choose its own nodes afresh for
  // the new animation.
  setVisible(isVisible());
}

void QKPObjectAsset::removeStateAnimation(int key, engine::Node* node, const std::shared_ptr<QKModelPolygon>& polygon) {
  if (node == nullptr && !polygon) return;
  auto range = stateAnimations_.equal_range(key);
  auto entry = std::find_if(range.first, range.second, [node, &polygon](const auto& candidate) {
    return candidate.second.node.get() == node && candidate.second.polygon == polygon;
  });
  if (entry == range.second) return;
  // Must be compared before the erase, which invalidates the iterator. Erasing some other entry
  // leaves currentAnimation_ valid, as multimap iterators survive that.
  const bool wasCurrent = entry == currentAnimation_;
  if (node != nullptr && node->getParent() == this) removeChild(node, false);
  stateAnimations_.erase(entry);
  if (wasCurrent) {
    currentAnimation_ = stateAnimations_.end();
    if (!stateAnimations_.empty()) {
      for (int candidate : {kAnimationPowerup, kAnimationIsoJump, kAnimationRotationMapper, kAnimationMove}) {
        auto keyed = stateAnimations_.equal_range(candidate);
        if (keyed.first == keyed.second) continue;
        // Equal keys keep their order of insertion, so the last in the range is the newest. With
        // iso jump and move left, iso jump is taken because it comes first in the list.
        makeCurrent(std::prev(keyed.second));
        break;
      }
    } else if (body_ != nullptr) {
      std::shared_ptr<QKModelObject> objectModel = model();
      // With no animation left the body goes back to the object's own shape, with its own density,
      // friction and sensor rule.
      if (objectModel) replaceFixture(objectModel->collisionShape(), true);
    }
  }
  setVisible(isVisible());
}

void QKPObjectAsset::replaceFixture(const std::shared_ptr<QKModelPolygon>& polygon, bool own) {
  if (!polygon || body_ == nullptr) return;
  QKShapeFixtureDef fixture = polygon->createFixtureDef(getScaleX(), getScaleY());
  if (fixture.definition.shape == nullptr) return;
  fixture.definition.userData.pointer = QKPWorldChanges::userData(this);
  const bool character = (objectKind() & kKindCharacter) != 0;
  if (own) {
    fixture.definition.density = 0.1f;
    fixture.definition.friction = gameplaySettings_->friction();
    fixture.definition.restitution = gameplaySettings_->restitution();
    if (!character && collides_ == 0) fixture.definition.isSensor = true;
  }
  // In Box2D, fixtures that share a negative group do not collide, so characters pass through each
  // other. The mask still meets category 0x0001, the default of a fixture. createBody of the
  // character sets the same filter; keep both in step.
  if (character) {
    fixture.definition.isSensor = false;
    fixture.definition.filter.categoryBits = 0x0002;
    fixture.definition.filter.maskBits = 0x0001;
    fixture.definition.filter.groupIndex = -1;
  }
  QKPWorldChanges::replaceFirstFixture(body_, fixture.definition);
}

// Attached nodes show beside the state animation and take no part in its key order. Attaching the
// same node twice does nothing.
void QKPObjectAsset::attachAnimationNode(engine::Node* node) {
  if (node == nullptr || attachedNodes_.count(node) != 0) return;
  if (node->getParent() != this) {
    engine::RefPtr<engine::Node> keep(node);
    node->removeFromParentAndCleanup(false);
    addChild(node);
  }
  if (auto* animated = dynamic_cast<AnimatedNode*>(node)) animated->restartFromFirstFrame();
  node->setVisible(true);
  attachedNodes_.insert(node);
}

void QKPObjectAsset::detachAnimationNode(engine::Node* node) {
  if (attachedNodes_.erase(node) == 0) return;
  // A node that has since moved to another parent is left there.
  if (node->getParent() == this) removeChild(node, false);
}

// --- Damage ---

void QKPObjectAsset::applyDamage(QKPObjectAsset* attacker, QKPObjectAsset* victim) {
  if (attacker == nullptr || victim == nullptr) return;
  // Spawners neither deal nor take damage, and an attacker that is already destroyed cannot
  // strike.
  if (attacker->isSpawnFlagSet() || victim->isSpawnFlagSet() || attacker->state() == kStateDestroyed) return;
  auto objectModel = std::dynamic_pointer_cast<QKModelObjectAsset>(attacker->model());
  std::shared_ptr<QKModelAsset> asset = objectModel ? objectModel->asset() : nullptr;
  if (!asset) return;
  // An attacker with no damage component deals 1, unless it is a character.
  int amount = 1;
  float delay = 0.0f;
  std::shared_ptr<QKModelComponentDamage> damage;
  for (const std::shared_ptr<QKModelComponent>& component : asset->componentList()) {
    damage = modelCastExact<QKModelComponentDamage>(component);
    if (damage) break;
  }
  if (damage) {
    amount = damage->damage();
    delay = damage->damageDelay();
  } else if (modelCast<QKModelAssetCharacter>(asset)) {
    // A character without a damage component harms others just while a power-up is active, with
    // 99; at 0 the function returns below.
    amount = attacker->activePowerupCount() > 0 ? 99 : 0;
  }
  if (amount <= 0) return;
  const bool victimCharacter = (victim->objectKind() & kKindCharacter) != 0;
  const bool victimUnit = (victim->objectKind() & kKindUnit) != 0;
  if (victimCharacter && victim->activePowerupCount() > 0) return;
  bool hit = false;
  // The attacker's mode picks the victims. kDestroyCollision hits characters, and units whose mode
  // is kDestroyEnemyCollision; kDestroyEnemyCollision hits units whose mode is kDestroyCollision;
  // kDestroyAllCollision hits both kinds; kDestroyNo hits nothing.
  switch (attacker->destroyMode()) {
    case kDestroyCollision:
      hit = victimCharacter || (victimUnit && victim->destroyMode() == kDestroyEnemyCollision);
      break;
    case kDestroyEnemyCollision:
      hit = victimUnit && victim->destroyMode() == kDestroyCollision;
      break;
    case kDestroyAllCollision:
      hit = victimUnit || victimCharacter;
      break;
    default:
      break;
  }
  if (!hit) return;
  // The first health component decides what the damage does; a victim without one is destroyed at
  // its next update, whatever the amount.
  if (QKPObjectComponent* health = victim->firstHealthComponent()) {
    health->objectHook(amount, delay);
  } else {
    victim->requestDestroy();
  }
}
