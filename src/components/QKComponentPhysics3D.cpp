/*
 * Ties an entity's node to a Bullet rigid body, with the component itself as the body's motion
 * state: Bullet asks it for the node's place and hands moves of the body back to it. Settings are
 * gathered in attach, the body is made in init, and later setters change it in place or take it
 * out of the world and add it again. Contacts reported through recordContact are kept until an
 * update finds them not renewed.
 */
#include "components/QKComponentPhysics3D.h"

#include <btBulletDynamicsCommon.h>

#include "app/util/QKMathHelpers.h"
#include "components/QKCompound.h"
#include "model/QKAttributeFundamental.h"
#include "model/QKAttributeString.h"
#include "model/QKAttributeVector3D.h"
#include "model/QKFarValues.h"
#include "models/QKModelAssets.h"
#include "models/components/QKModelPhysics3DComponents.h"
#include "models/entities/QKModelEntityAsset.h"
#include "world3d/QKEntityCc.h"
#include "world3d/QKEntityLinkerCc.h"
#include "world3d/QKPhysicsShape.h"
#include "world3d/QKScenePhysics.h"
#include "world3d/QKScreenScene3D.h"

namespace {

constexpr int kPhysicsStaticFlag = btCollisionObject::CF_STATIC_OBJECT;
constexpr int kPhysicsKinematicFlag = btCollisionObject::CF_KINEMATIC_OBJECT;

btVector3 physicsVector(const engine::Vec3& v) { return {v.x, v.y, v.z}; }

template <class A>
const A* physicsAttribute(const QKComponent& component, const char* name) {
  return dynamic_cast<const A*>(component.attributeByName(name));
}

}  // namespace

QKComponentPhysics3D::QKComponentPhysics3D() {
  record_.physicsComponent = this;
  // Named with its base class because the override below returns at once while there is no body.
  QKComponent::setEnabled(true);
  createJsObject(QKScriptClassId::kComponentPhysics3D, this);
}

QKComponentPhysics3D::~QKComponentPhysics3D() {
  releaseJsObject();
  // The listeners capture this, so they must be gone before the component is.
  for (auto& [entity, contact] : contacts_) entity->removeDestructionListener(this);
  if (body_ != nullptr) {
    if (QKDiscreteDynamicsWorld* physics = world()) {
      // The joints on the body go before it: every linker that holds the entity, in the order
      // the linkers were made, those already out of the scene's list too (they go later).
      if (QKEntityCc* owner = entity()) {
        // A copy: each linker takes itself out of the entity's list.
        const std::vector<QKEntityLinkerCc*> linkers = owner->joiningLinkers();
        for (QKEntityLinkerCc* linker : linkers) {
          linker->removeConstraint();
          linker->markRemoved();
        }
      }
      physics->removeRigidBody(body_);
    }
  }
  // The shape is a member and is destroyed after this line, so the body goes before the shape it
  // points to.
  delete body_;
}

QKDiscreteDynamicsWorld* QKComponentPhysics3D::world() const { return dynamicsWorldOf(entity()); }

void QKComponentPhysics3D::attach(QKCompound* container) {
  QKComponent::attach(container);
  record_.entity = entity();
  // The starting text marks a type not set yet: one given through setType before attach is kept. A
  // missing attribute leaves an empty type, which addBodyToWorld treats as static.
  if (bodyType_ == "kUknown") {
    const auto* type = physicsAttribute<QKAttributeString>(*this, "Object Type");
    bodyType_ = type != nullptr ? type->value() : std::string();
  }
  const auto* physics = physicsAttribute<QKAttributeBool>(*this, "Physics");
  physicsEnabled_ = physics != nullptr && physics->value();
  if (auto shapeModel = modelCast<QKModelComponentShape>(model())) {
    shapeKind = shapeModel->collisionShape();
    mesh = shapeModel->collisionMesh();
    shapePosition = shapeModel->findAttributeOfType<QKAttributeVector3D>("Position")->value();
    shapeRotation = quaternionFromEulerVec3(shapeModel->rotation());
    shapeScale = shapeModel->findAttributeOfType<QKAttributeVector3D>("Scale")->value();
  }
  if (auto physicsModel = modelCast<QKModelComponentPhysics3D>(model())) mass_ = physicsModel->mass();
  if (QKEntityCc* owner = entity()) {
    std::shared_ptr<QKModelEntityAsset> entityModel = modelCast<QKModelEntityAsset>(owner->model());
    if (std::shared_ptr<QKModelAsset> asset = entityModel ? entityModel->asset() : nullptr) {
      collisionGroup_ = asset->collisionGroup();
    }
  }
  const auto* affected = physicsAttribute<QKAttributeString>(*this, "Affected Asset");
  affectedCode_ = affectedCodeFromText(affected != nullptr ? affected->value() : std::string());
  record_.affectedCode = affectedCode_;
}

// From here on setPhysics acts on the world; before, it just changes the flag read here. A refused
// place or a missing shape leaves no body, and the flag then drops so that type() answers
// "kDisabled".
void QKComponentPhysics3D::init() {
  initialised_ = true;
  if (physicsEnabled_) createBody();
  if (body_ == nullptr) physicsEnabled_ = false;
}

void QKComponentPhysics3D::start() { sendSignal("Created", true); }

// The signal leaves through the owner on the model's port of that name; without owner, model or
// port it is dropped.
void QKComponentPhysics3D::sendSignal(const char* output, bool value) {
  if (owner() == nullptr || !model()) return;
  if (const QKBaseAttribute* port = model()->findAttribute(output)) owner()->sendBool(port, value);
}

// The node's world scale is read at build time, so a node scaled later keeps its old shape until
// rebuildShape. The caller owns the result.
btCollisionShape* QKComponentPhysics3D::buildShape() const {
  return buildCollisionShape(shapePosition, shapeRotation, shapeScale, shapeKind, mesh, nodeWorldScale(entity()));
}

bool QKComponentPhysics3D::withinWorld() const {
  // The entity's model is the one a person knows; the component's when it has none.
  std::shared_ptr<QKModel> named;
  if (entity() != nullptr) named = entity()->model();
  if (!named) named = model();
  if (!named) return true;
  btTransform placed;
  getWorldTransform(placed);
  const btVector3& origin = placed.getOrigin();
  const engine::Vec3 scale = nodeWorldScale(entity());
  // The checks stop at the first that fails. The size goes in as set and as scaled by the node: a
  // shape scale of 2 under a node scale of 3 hands over both 2 and 6.
  return modelWithinWorld(*named, "position", origin.x(), origin.y(), origin.z(), shapePosition.x, shapePosition.y,
                          shapePosition.z) &&
         modelWithinWorld(*named, "size", shapeScale.x, shapeScale.y, shapeScale.z, shapeScale.x * scale.x,
                          shapeScale.y * scale.y, shapeScale.z * scale.z) &&
         modelWithinWorld(*named, "mass", mass_);
}

void QKComponentPhysics3D::createBody() {
  // Bullet gets the model's place, size and mass: one beyond what it holds leaves the entity
  // without a body.
  if (!withinWorld()) return;
  shape_.reset(buildShape());
  if (!shape_) return;
  btVector3 inertia(0, 0, 0);
  float mass = 0.0f;
  // Other types go in with mass 0, which Bullet takes as immovable.
  if (bodyType_ == "kDynamic") {
    shape_->calculateLocalInertia(mass_, inertia);
    mass = mass_;
  }
  btRigidBody::btRigidBodyConstructionInfo info(mass, this, shape_.get(), inertia);
  auto physicsModel = modelCast<QKModelComponentPhysics3D>(model());
  if (physicsModel) {
    info.m_friction = physicsModel->findAttributeOfType<QKAttributeFloat>("Friction")->value();
    info.m_restitution = physicsModel->findAttributeOfType<QKAttributeFloat>("Restitution")->value();
  }
  // The constructor already asks this motion state for the start place; body_ is still null then,
  // so getWorldTransform answers with the node's place as it is.
  body_ = new btRigidBody(info);
  body_->setUserPointer(&record_);
  if (physicsModel) {
    body_->setLinearFactor(
        physicsVector(physicsModel->findAttributeOfType<QKAttributeVector3D>("Position Factor")->value()));
    body_->setAngularFactor(
        physicsVector(physicsModel->findAttributeOfType<QKAttributeVector3D>("Rotation Factor")->value()));
  }
  addBodyToWorld();
}

// Expects the body to be out of the world. Mass, flags and activation are set afresh, since a
// change of type arrives here with the old ones still on the body; a type other than "kDynamic"
// and "kKinematic" ends up static.
void QKComponentPhysics3D::addBodyToWorld() {
  QKDiscreteDynamicsWorld* physics = world();
  // A body whose shape a rebuild took away stays out until a shape comes back.
  if (physics == nullptr || body_ == nullptr || !shape_ || !physicsEnabled_) return;
  const bool dynamic = bodyType_ == "kDynamic";
  if (dynamic) {
    btVector3 inertia(0, 0, 0);
    shape_->calculateLocalInertia(mass_, inertia);
    body_->setMassProps(mass_, inertia);
    body_->setCollisionFlags(0);
    auto physicsModel = modelCast<QKModelComponentPhysics3D>(model());
    // The forced call replaces even an earlier DISABLE_DEACTIVATION, which setActivationState
    // would leave in place.
    body_->forceActivationState(physicsModel && physicsModel->alwaysActive() ? DISABLE_DEACTIVATION : ACTIVE_TAG);
    QKEntityCc* node = entity();
    engine::Node* sceneNode = node != nullptr ? node->scene() : nullptr;
    // While the component is enabled, setWorldTransform writes the body's world place as the
    // node's local one, which fits a node directly under the scene.
    if (node != nullptr && sceneNode != nullptr && node->getParent() != sceneNode) {
      // Under the scene node, keeping its place, turn and size in the world.
      const engine::Mat4 world = node->getNodeToWorldTransform();
      // The matrix above has to be taken while the old parent still counts. The extra reference
      // keeps the node alive between the two parents.
      node->retain();
      node->removeFromParent();
      sceneNode->addChild(node);
      node->release();
      engine::Vec3 scale;
      engine::Quaternion rotation;
      engine::Vec3 translation;
      world.decompose(&scale, &rotation, &translation);
      node->setPosition3D(translation);
      node->setRotationQuat(rotation);
      node->setScaleX(scale.x);
      node->setScaleY(scale.y);
      node->setScaleZ(scale.z);
    }
  } else if (bodyType_ == "kKinematic") {
    // Bullet stops asking a sleeping body for its node's place, so a kinematic one is kept awake.
    body_->setActivationState(DISABLE_DEACTIVATION);
    body_->setMassProps(0, btVector3(0, 0, 0));
    body_->setCollisionFlags(isEnabled() ? kPhysicsStaticFlag | kPhysicsKinematicFlag : kPhysicsStaticFlag);
  } else {
    body_->forceActivationState(ACTIVE_TAG);
    body_->setMassProps(0, btVector3(0, 0, 0));
    body_->setCollisionFlags(kPhysicsStaticFlag);
  }
  body_->updateInertiaTensor();
  // Group and mask are handed over when the body is added, hence readdBody after a change to
  // either.
  physics->addRigidBody(body_, rigidBodyGroup(bodyType_, collisionGroup_), rigidBodyMask(bodyType_, affectedCode_));
  body_->activate(false);
}

void QKComponentPhysics3D::readdBody() {
  QKDiscreteDynamicsWorld* physics = world();
  if (physics == nullptr || body_ == nullptr) return;
  physics->removeRigidBody(body_);
  addBodyToWorld();
}

// Bullet calls this when the body is constructed and at the steps of a kinematic body. Without an
// entity the identity stands for the node's place.
void QKComponentPhysics3D::getWorldTransform(btTransform& transform) const {
  if (const QKEntityCc* node = entity()) {
    transform = node->physicsWorldTransform(false);
  } else {
    transform.setIdentity();
  }
  // A body follows its node (a kinematic one at every step) only to a place and turn Bullet
  // holds: a node a script put beyond, or under a parent put beyond, leaves the body where it is,
  // and the model is named once for each stretch away. Before there is a body, withinWorld judges
  // the place.
  if (body_ == nullptr) return;
  const btVector3& at = transform.getOrigin();
  const btMatrix3x3& turn = transform.getBasis();
  if (QKWorldBounds::holds(at.x(), at.y(), at.z(), turn[0].x(), turn[0].y(), turn[0].z(), turn[1].x(), turn[1].y(),
                           turn[1].z(), turn[2].x(), turn[2].y(), turn[2].z())) {
    placeRefused_ = false;
    return;
  }
  if (!placeRefused_) refuseFar("position");
  placeRefused_ = true;
  transform = body_->getWorldTransform();
}

// Reads the body's own transform instead of the argument, so the node gets the simulated place,
// not the one Bullet interpolates between steps. A disabled component leaves the node alone.
void QKComponentPhysics3D::setWorldTransform(const btTransform&) {
  QKEntityCc* node = entity();
  if (!isEnabled() || body_ == nullptr || node == nullptr) return;
  const btTransform& now = body_->getWorldTransform();
  const btVector3& origin = now.getOrigin();
  node->setPosition3D(engine::Vec3(origin.x(), origin.y(), origin.z()) * QKEntityCc::kSceneUnitsPerModelUnit);
  const btQuaternion turn = now.getRotation();
  node->setRotationQuat(engine::Quaternion(turn.x(), turn.y(), turn.z(), turn.w()));
}

// Without a body nothing changes, not even isEnabled(). Disabling takes a dynamic body's flags
// from 0 to 2 and a static one's from 1 to 3, and enabling takes them back; with the kinematic bit
// set, Bullet reads the place from the node instead of moving the body.
void QKComponentPhysics3D::setEnabled(bool enabled) {
  if (enabled == isEnabled() || body_ == nullptr) return;
  QKComponent::setEnabled(enabled);
  if (!enabled) {
    body_->setCollisionFlags(body_->getCollisionFlags() | kPhysicsKinematicFlag);
  } else if (bodyType_ == "kKinematic") {
    // Back to what its type calls for: a kinematic body follows its node again.
    body_->setCollisionFlags(kPhysicsStaticFlag | kPhysicsKinematicFlag);
  } else {
    body_->setCollisionFlags(body_->getCollisionFlags() & ~kPhysicsKinematicFlag);
  }
}

void QKComponentPhysics3D::activateBody() {
  if (body_ != nullptr) body_->activate(true);
}

std::string QKComponentPhysics3D::type() const { return physicsEnabled_ ? bodyType_ : "kDisabled"; }

// The body is set first, since setWorldTransform reads it. When the node's place was refused, the
// transform is the body's old one, and an enabled component puts the node back there.
void QKComponentPhysics3D::syncBodyFromNode() {
  if (body_ == nullptr) return;
  btTransform transform;
  getWorldTransform(transform);
  body_->setWorldTransform(transform);
  setWorldTransform(transform);
}

// An entity not yet known is stored, watched for its destruction and signalled with true. The next
// update clears the touched flag; if no further report comes, the update after that drops the
// entity and sends false.
void QKComponentPhysics3D::recordContact(const QKCollisionOwner& other, const btManifoldPoint* points, int count) {
  if (other.physicsComponent == nullptr || count <= 0) return;
  QKEntityCc* touching = other.physicsComponent->entity();
  if (touching == nullptr) return;
  auto found = contacts_.find(touching);
  if (found != contacts_.end()) {
    // The last manifold of the frame wins.
    found->second.points.assign(points, points + count);
    found->second.touched = true;
    return;
  }
  contacts_.emplace(touching, Contact{std::vector<btManifoldPoint>(points, points + count), true});
  touching->addDestructionListener(this, [this](QKEntityCc* gone) { onEntityDestroyed(gone); });
  sendSignal("Collide", true);
}

void QKComponentPhysics3D::update(float) {
  if (contacts_.empty()) return;
  bool left = false;
  for (auto it = contacts_.begin(); it != contacts_.end();) {
    if (it->second.touched) {
      it->second.touched = false;
      ++it;
      continue;
    }
    it->first->removeDestructionListener(this);
    it = contacts_.erase(it);
    left = true;
  }
  // Two entities leaving in the same update give one false, even while others still touch. It is
  // sent after the loop, so a receiver cannot disturb the iterator.
  if (left) sendSignal("Collide", false);
}

// Sends false at once instead of waiting for update. The entity is on its way out, so its pointer
// serves as a key and is not followed.
void QKComponentPhysics3D::onEntityDestroyed(QKEntityCc* entity) {
  if (contacts_.erase(entity) != 0) sendSignal("Collide", false);
}

// Switching off keeps body and shape, so switching on again adds the same body back; createBody
// runs when there is none. Without a world the call changes nothing.
void QKComponentPhysics3D::setPhysics(bool on) {
  if (on == physicsEnabled_ || world() == nullptr) return;
  physicsEnabled_ = on;
  if (!initialised_) return;
  if (on) {
    if (body_ != nullptr) {
      addBodyToWorld();
    } else {
      createBody();
    }
    if (body_ == nullptr || !shape_) physicsEnabled_ = false;
  } else if (body_ != nullptr) {
    world()->removeRigidBody(body_);
  }
}

void QKComponentPhysics3D::setType(const std::string& type) {
  if (type == bodyType_) return;
  bodyType_ = type;
  readdBody();
}

void QKComponentPhysics3D::setMass(float mass) {
  // Written this way so that a NaN, for which mass > 0 is false, becomes 0 like a negative mass.
  if (!(mass > 0.0f)) mass = 0.0f;
  if (mass == mass_) return;
  mass_ = mass;
  // Other types have mass 0 in Bullet; the stored value is used once the body turns dynamic.
  if (body_ != nullptr && shape_ && bodyType_ == "kDynamic") {
    btVector3 inertia(0, 0, 0);
    shape_->calculateLocalInertia(mass, inertia);
    body_->setMassProps(mass, inertia);
  }
}

void QKComponentPhysics3D::setAffectedAsset(const std::string& name) {
  const std::int32_t code = affectedCodeFromName(name);
  if (code == affectedCode_) return;
  affectedCode_ = code;
  record_.affectedCode = code;
  readdBody();
}

void QKComponentPhysics3D::setAffectedAsset(const std::shared_ptr<QKModel>& asset) {
  const std::int32_t code = asset ? static_cast<std::int32_t>(asset->id()) : kAffectedNone;
  if (code == affectedCode_) return;
  affectedCode_ = code;
  record_.affectedCode = code;
  readdBody();
}

void QKComponentPhysics3D::setMesh(const std::string& name) {
  if (std::shared_ptr<QKModelMesh> named = meshModelNamed(name)) mesh = named;
}

void QKComponentPhysics3D::setCollisionGroup(const std::string& name) {
  const std::int32_t group = collisionGroupFromName(name);
  if (group == collisionGroup_) return;
  collisionGroup_ = group;
  readdBody();
}

// The leading :: picks the free function; without it the name would mean this member, which takes
// no argument.
std::string QKComponentPhysics3D::collisionGroupName() const { return ::collisionGroupName(collisionGroup_); }

// Swaps the shape on the existing body. When none can be built, the body leaves the world and
// physics goes off; a later rebuild can bring the shape back, but setPhysics(true) is needed to
// add the body.
void QKComponentPhysics3D::rebuildShape() {
  // A shape Bullet would not hold (a script's far size or offset) leaves the body its old one.
  if (body_ == nullptr || !withinWorld()) return;
  // Held to the end of the function, since the body and its cached pairs refer to the old shape
  // until they are switched over.
  std::unique_ptr<btCollisionShape> old = std::move(shape_);
  shape_.reset(buildShape());
  if (shape_) {
    shape_->setUserPointer(&record_);
    if (bodyType_ == "kDynamic") {
      btVector3 inertia(0, 0, 0);
      shape_->calculateLocalInertia(mass_, inertia);
      body_->setMassProps(mass_, inertia);
    }
    body_->setCollisionShape(shape_.get());
    if (QKDiscreteDynamicsWorld* physics = world(); physics != nullptr && body_->getBroadphaseHandle() != nullptr) {
      // The pairs of the body hold collision algorithms made for the old shape's kind: they go
      // with it, and the next step makes new ones.
      physics->updateSingleAabb(body_);
      physics->getBroadphase()->getOverlappingPairCache()->cleanProxyFromPairs(body_->getBroadphaseHandle(),
                                                                               physics->getDispatcher());
    }
  } else {
    if (physicsEnabled_ && world() != nullptr) {
      physicsEnabled_ = false;
      if (initialised_) world()->removeRigidBody(body_);
    }
    // Done after the removal, so the world is not left with a body that has no shape.
    body_->setCollisionShape(nullptr);
  }
}

void QKComponentPhysics3D::refuseFar(const char* what) const {
  std::shared_ptr<QKModel> named;
  if (entity() != nullptr) named = entity()->model();
  if (!named) named = model();
  if (named) refuseFarModel(*named, what);
}

bool QKComponentPhysics3D::holdsVector(const btVector3& value, const char* what) const {
  if (QKWorldBounds::holds(value.x(), value.y(), value.z())) return true;
  refuseFar(what);
  return false;
}

void QKComponentPhysics3D::setLinearVelocity(const btVector3& velocity) {
  if (body_ == nullptr || !holdsVector(velocity, "velocity")) return;
  // Wakes a sleeping body, which would otherwise not move with the new velocity.
  body_->activate(false);
  body_->setLinearVelocity(velocity);
}

void QKComponentPhysics3D::setAngularVelocity(const btVector3& velocity) {
  if (body_ == nullptr || !holdsVector(velocity, "velocity")) return;
  body_->activate(false);
  body_->setAngularVelocity(velocity);
}

void QKComponentPhysics3D::clearVelocities() {
  if (body_ == nullptr) return;
  body_->setLinearVelocity(btVector3(0, 0, 0));
  body_->setAngularVelocity(btVector3(0, 0, 0));
  // Forces gathered for the next step would set the body moving again.
  body_->clearForces();
}

void QKComponentPhysics3D::setFriction(float friction) {
  if (body_ != nullptr) body_->setFriction(friction);
}
void QKComponentPhysics3D::setRestitution(float restitution) {
  if (body_ != nullptr) body_->setRestitution(restitution);
}
// An acceleration, so the same vector gives the same fall at different masses.
void QKComponentPhysics3D::setBodyGravity(const btVector3& gravity) {
  if (body_ != nullptr && holdsVector(gravity, "gravity")) body_->setGravity(gravity);
}
// Scales movement per axis: (1, 0, 1) stops movement along y and leaves x and z free.
void QKComponentPhysics3D::setLinearFactor(const btVector3& factor) {
  if (body_ != nullptr) body_->setLinearFactor(factor);
}
void QKComponentPhysics3D::setAngularFactor(const btVector3& factor) {
  if (body_ != nullptr) body_->setAngularFactor(factor);
}
void QKComponentPhysics3D::disableDeactivation(bool disable) {
  if (body_ != nullptr) body_->setActivationState(disable ? DISABLE_DEACTIVATION : ACTIVE_TAG);
}

// Extrapolates the current velocity without looking for collisions: from (1, 0, 0) at velocity (2,
// 0, 0), half a second gives (2, 0, 0).
btVector3 QKComponentPhysics3D::predictedPosition(float seconds) const {
  if (body_ == nullptr) return btVector3(0, 0, 0);
  btTransform predicted;
  body_->predictIntegratedTransform(seconds, predicted);
  return predicted.getOrigin();
}

void QKComponentPhysics3D::setCreated(bool created) { sendSignal("Created", created); }

// Like the getters below, answers zero when there is no body, so zero does not prove a body at
// rest; rigidBody() tells the two apart.
btVector3 QKComponentPhysics3D::linearVelocity() const {
  return body_ != nullptr ? body_->getLinearVelocity() : btVector3(0, 0, 0);
}
btVector3 QKComponentPhysics3D::angularVelocity() const {
  return body_ != nullptr ? body_->getAngularVelocity() : btVector3(0, 0, 0);
}
btVector3 QKComponentPhysics3D::bodyGravity() const {
  return body_ != nullptr ? body_->getGravity() : btVector3(0, 0, 0);
}
btVector3 QKComponentPhysics3D::linearFactor() const {
  return body_ != nullptr ? body_->getLinearFactor() : btVector3(0, 0, 0);
}
float QKComponentPhysics3D::friction() const { return body_ != nullptr ? body_->getFriction() : 0.0f; }
float QKComponentPhysics3D::restitution() const { return body_ != nullptr ? body_->getRestitution() : 0.0f; }
