/*
 * Runs a Bullet ghost object as a touch sensor for an entity. init builds the shape and the ghost,
 * and setEnabled adds the ghost to the world or removes it. Contacts then arrive through
 * recordContact, which fills inside_ and raises touched_; update uses up that flag and empties the
 * set once no contact was recorded. Contacts must therefore be recorded again between two updates
 * for a lasting touch to count. Shape and affected code are fixed while the ghost is in the world,
 * so changing either takes it out and puts it back.
 */
#include "components/QKComponentCollision.h"

#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <btBulletDynamicsCommon.h>

#include "app/util/QKMathHelpers.h"
#include "components/QKCompound.h"
#include "model/QKAttributeFundamental.h"
#include "model/QKAttributeString.h"
#include "model/QKAttributeVector3D.h"
#include "models/QKModelAssets.h"
#include "models/QKModelSpriteContainers.h"
#include "models/components/QKModelEntityBehaviourComponents.h"
#include "package/QKModelController.h"
#include "world3d/QKEntityCc.h"
#include "world3d/QKPhysicsShape.h"
#include "world3d/QKScenePhysics.h"

// Bullet objects do not own their shape, so it is deleted here, and first, while the ghost can
// still name it. The ghost must already be out of the world.
void QKComponentCollision::GhostDeleter::operator()(btPairCachingGhostObject* ghost) const {
  if (ghost == nullptr) return;
  delete ghost->getCollisionShape();
  delete ghost;
}

QKComponentCollision::QKComponentCollision() {
  record_.collisionComponent = this;
  createJsObject(QKScriptClassId::kComponentCollision, this);
}

QKComponentCollision::~QKComponentCollision() {
  releaseJsObject();
  // The listeners registered in recordContact capture `this`, so each entity still inside must
  // drop its listener before the component goes.
  for (QKEntityCc* entity : inside_) entity->removeDestructionListener(this);
  if (ghost_ && inWorld()) world()->removeCollisionObject(ghost_.get());
}

QKDiscreteDynamicsWorld* QKComponentCollision::world() const { return dynamicsWorldOf(entity()); }

bool QKComponentCollision::inWorld() const {
  QKDiscreteDynamicsWorld* physics = world();
  // Bullet sets the broadphase handle when an object is added and clears it on removal, so the
  // handle tells whether the ghost is in the world.
  return physics != nullptr && ghost_ && ghost_->getBroadphaseHandle() != nullptr;
}

bool QKComponentCollision::fixedRotation() const {
  const auto* fixed = model() ? model()->findAttributeOfType<QKAttributeBool>("Fixed Rotation") : nullptr;
  return fixed != nullptr && fixed->value();
}

// The entity's world scale is built into the shape, so a later change of that scale shows only
// after rebuildShape.
btCollisionShape* QKComponentCollision::buildShape() const {
  return buildCollisionShape(shapePosition, shapeRotation, shapeScale, shapeKind, mesh, nodeWorldScale(entity()));
}

void QKComponentCollision::init() {
  record_.entity = entity();
  if (auto shapeModel = modelCast<QKModelComponentShape>(model())) {
    shapeKind = shapeModel->collisionShape();
    shapePosition = shapeModel->findAttributeOfType<QKAttributeVector3D>("Position")->value();
    shapeRotation = quaternionFromEulerVec3(shapeModel->rotation());
    shapeScale = shapeModel->findAttributeOfType<QKAttributeVector3D>("Scale")->value();
    mesh = shapeModel->collisionMesh();
  }
  const auto* affected = dynamic_cast<const QKAttributeString*>(attributeByName("Affected Asset"));
  affectedCode_ = affectedCodeFromText(affected != nullptr ? affected->value() : std::string());
  record_.affectedCode = affectedCode_;
  ghost_.reset(new btPairCachingGhostObject());
  ghost_->setCollisionShape(buildShape());
  // With this flag Bullet still finds the contacts but does not push the bodies apart.
  ghost_->setCollisionFlags(ghost_->getCollisionFlags() | btCollisionObject::CF_NO_CONTACT_RESPONSE);
  // Gives contact handling a way from the ghost back to this component, its entity and its code.
  // record_ is a member, so the pointer holds as long as the ghost does.
  ghost_->setUserPointer(&record_);
  const auto* enabled = model() ? model()->findAttributeOfType<QKAttributeBool>("Enabled") : nullptr;
  setEnabled(enabled != nullptr && enabled->value());
}

void QKComponentCollision::setEnabled(bool enabled) {
  QKDiscreteDynamicsWorld* physics = world();
  if (physics == nullptr || enabled == isEnabled() || !ghost_) return;
  heldOutByCode_ = false;
  // An object without a shape cannot go into the world. The flag still records the wish, and
  // rebuildShape adds the ghost once there is a shape.
  if (ghost_->getCollisionShape() == nullptr) {
    QKComponent::setEnabled(enabled);
    return;
  }
  if (enabled) {
    const int mask = sensorMask(affectedCode_);
    if (mask == 0) return;
    // Placed before it is added, because Bullet computes the broadphase box from the transform at
    // that moment.
    ghost_->setWorldTransform(entity()->physicsWorldTransform(fixedRotation()));
    physics->addCollisionObject(ghost_.get(), kPhysicsBitSensor, mask);
  } else if (inWorld()) {
    physics->removeCollisionObject(ghost_.get());
  }
  QKComponent::setEnabled(enabled);
}

void QKComponentCollision::onBool(QKBaseAttribute* input, bool value) {
  if (model() && input == model()->findAttribute("Enabled")) setEnabled(value);
}

void QKComponentCollision::sendCollide(bool value) {
  if (owner() == nullptr || !model()) return;
  if (const QKBaseAttribute* port = model()->findAttribute("Collide")) owner()->sendBool(port, value);
}

void QKComponentCollision::recordContact(const QKCollisionOwner& other) {
  QKEntityCc* touching = nullptr;
  if (other.physicsComponent != nullptr) {
    touching = other.entity;
  } else if (other.levelPathShape != nullptr) {
    touching = dynamic_cast<QKEntityCc*>(other.levelPathShape->getParent());
  } else {
    return;
  }
  if (touching == nullptr || touching == entity()) return;
  // insert reports true only for a newcomer, so an entity touching over three steps sends true
  // once and gets one listener.
  if (inside_.insert(touching).second) {
    lastEntered_ = touching;
    touching->addDestructionListener(this, [this](QKEntityCc* gone) { onEntityDestroyed(gone); });
    sendCollide(true);
  }
  // Set for known entities too, since update clears it each time and a lasting touch must renew
  // it.
  touched_ = true;
}

// Entities leave together. If A and B are inside and only A moves away, B's contacts keep both in
// the set; when B goes too, the next update empties it and sends one false for the two earlier
// trues.
void QKComponentCollision::update(float) {
  if (!isEnabled()) return;
  if (ghost_ && entity() != nullptr) ghost_->setWorldTransform(entity()->physicsWorldTransform(fixedRotation()));
  const bool left = !touched_ && !inside_.empty();
  touched_ = false;
  if (!left) return;
  for (QKEntityCc* gone : inside_) gone->removeDestructionListener(this);
  // The set and lastEntered_ are cleared before the signal goes out, so whatever reacts to it sees
  // an empty sensor.
  inside_.clear();
  lastEntered_ = nullptr;
  sendCollide(false);
}

// A destroyed entity leaves at once with a false of its own, even while others are still inside.
void QKComponentCollision::onEntityDestroyed(QKEntityCc* entity) {
  if (lastEntered_ == entity) lastEntered_ = nullptr;
  if (inside_.erase(entity) != 0) sendCollide(false);
}

void QKComponentCollision::rebuildShape() {
  if (!ghost_) return;
  btCollisionShape* old = ghost_->getCollisionShape();
  const bool wasInWorld = inWorld();
  // The ghost leaves the world before its shape changes, so the broadphase box and the pairs are
  // made anew from the new shape.
  if (wasInWorld) world()->removeCollisionObject(ghost_.get());
  ghost_->setCollisionShape(buildShape());
  if (wasInWorld) {
    if (ghost_->getCollisionShape() != nullptr) {
      world()->addCollisionObject(ghost_.get(), kPhysicsBitSensor, sensorMask(affectedCode_));
    }
  } else if (isEnabled() && ghost_->getCollisionShape() != nullptr) {
    // Enabled but not in the world means there was no shape before. The flag is dropped first
    // because setEnabled(true) returns at once when the component already counts as enabled.
    QKComponent::setEnabled(false);
    setEnabled(true);
  }
  // Deleted last, when the ghost no longer points to it.
  delete old;
}

void QKComponentCollision::setAffectedAsset(const std::string& name) {
  const std::int32_t code = affectedCodeFromName(name);
  if (code == affectedCode_) return;
  applyAffectedCode(code);
}

void QKComponentCollision::setAffectedAsset(const std::shared_ptr<QKModel>& asset) {
  if (!asset) return;
  const std::int32_t code = static_cast<std::int32_t>(asset->id());
  if (code == affectedCode_) return;
  applyAffectedCode(code);
}

// The collision mask is given to Bullet only when the ghost is added, so a new code needs the
// sensor off and on again. If the new code's mask is 0, setEnabled(true) returns early and the
// component is left disabled with heldOutByCode_ set; a later code with a mask passes the check
// below and brings it back.
void QKComponentCollision::applyAffectedCode(std::int32_t code) {
  affectedCode_ = code;
  record_.affectedCode = code;
  // A sensor that a code taking nothing took out comes back with the next code that takes some.
  if (!isEnabled() && !heldOutByCode_) return;
  if (isEnabled()) setEnabled(false);
  setEnabled(true);
  // Without a world setEnabled does nothing, so being disabled then says nothing about the code.
  heldOutByCode_ = !isEnabled() && world() != nullptr;
}

std::shared_ptr<QKModel> QKComponentCollision::affectedAsset() const { return affectedAssetModel(affectedCode_); }

void QKComponentCollision::setMesh(const std::string& name) {
  if (std::shared_ptr<QKModelMesh> named = meshModelNamed(name)) mesh = named;
}
