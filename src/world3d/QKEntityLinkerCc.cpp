/*
 * Joins the rigid bodies of two entities with a Bullet constraint and keeps both entities informed
 * of it. setEntities only stores the pair; createConstraint, run on spawn or called again later,
 * builds the joint from the current type, pivot and axis, and setLinked records the linker with
 * the entities it holds. The linker owns the constraint, while the world merely refers to it, so
 * each path that deletes a joint first takes it out of its world. The motor methods all go through
 * hinge().
 */
#include "world3d/QKEntityLinkerCc.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>

#include "models/entities/QKModelEntityLinker.h"
#include "world3d/QKEntityAssetCc.h"
#include "world3d/QKScenePhysics.h"

namespace {

struct LinkerAxisName {
  const char* name;
  engine::Vec3 axis;
};

const LinkerAxisName kLinkerAxes[] = {
    {"kX", engine::Vec3(1, 0, 0)},
    {"kY", engine::Vec3(0, 1, 0)},
    {"kZ", engine::Vec3(0, 0, 1)},
};

btVector3 linkerVector(const engine::Vec3& v) { return {v.x, v.y, v.z}; }

// Counts upward over all linkers, so a later linker has a higher number; setLinked sorts by it.
std::uint64_t linkersMade = 0;

}  // namespace

QKEntityLinkerCc* QKEntityLinkerCc::create(const std::shared_ptr<QKModelEntityLinker>& model, QKScreenScene3D* scene) {
  auto* linker = new QKEntityLinkerCc(model, scene);
  linker->autorelease();
  return linker;
}

QKEntityLinkerCc::QKEntityLinkerCc(const std::shared_ptr<QKModelEntityLinker>& model, QKScreenScene3D* scene)
    : QKEntityCc(model, scene), madeOrder_(++linkersMade) {
  if (model) {
    typeName_ = model->type();
    pivot_ = model->position();
    // Another axis name leaves the axis zero: such a hinge turns about no axis of its own.
    for (const LinkerAxisName& row : kLinkerAxes) {
      if (model->hingeAxis() == row.name) hingeAxis_ = row.axis;
    }
  }
  createJsObject(QKScriptClassId::kLinker, this);
}

// The world must not keep a pointer to a joint that dies with its linker.
QKEntityLinkerCc::~QKEntityLinkerCc() { removeConstraint(); }

void QKEntityLinkerCc::setEntities(QKEntityAssetCc* a, QKEntityAssetCc* b) {
  entityA_ = a;
  entityB_ = b;
}

void QKEntityLinkerCc::onSpawn() { createConstraint(); }

void QKEntityLinkerCc::createConstraint() {
  if (entityA_ == nullptr || entityB_ == nullptr) return;
  // The old joint goes before the bodies and type are checked, so an unknown type or a missing
  // body leaves no joint at all.
  if (constraint_ != nullptr) {
    if (constraintWorld_ != nullptr) constraintWorld_->removeConstraint(constraint_);
    delete constraint_;
    constraint_ = nullptr;
    constraintWorld_ = nullptr;
  }
  btRigidBody* a = entityRigidBody(entityA_);
  btRigidBody* b = entityRigidBody(entityB_);
  QKDiscreteDynamicsWorld* world = dynamicsWorldOf(entityA_);
  if (a == nullptr || b == nullptr || world == nullptr) return;
  const btTransform ta = a->getCenterOfMassTransform();
  const btTransform tb = b->getCenterOfMassTransform();
  // Bullet wants the joint point in each body's own space. For an unrotated body at (2, 0, 0), a
  // pivot at (5, 0, 0) becomes (3, 0, 0).
  const btTransform toA = ta.inverse();
  const btTransform toB = tb.inverse();
  const btVector3 p = linkerVector(pivot_);
  bool disableCollisions = true;
  if (typeName_ == "kPoint") {
    constraint_ = new btPoint2PointConstraint(*a, *b, toA * p, toB * p);
  } else if (typeName_ == "kHinge") {
    const btVector3 axis = linkerVector(hingeAxis_);
    // The axis is a direction, so only the rotation part of the transform is applied to it, not
    // the translation.
    constraint_ = new btHingeConstraint(*a, *b, toA * p, toB * p, toA.getBasis() * axis, toB.getBasis() * axis, false);
  } else if (typeName_ == "kFixed") {
    // The weld's frame sits at the centre of the second body with the world's axes; expressed in
    // both bodies' spaces, it fixes their present relative pose.
    const btTransform f(btQuaternion::getIdentity(), tb.getOrigin());
    auto* weld = new btGeneric6DofConstraint(*a, *b, toA * f, toB * f, true);
    // Equal lower and upper limits lock an axis; doing so for all three shifts and all three turns
    // leaves no freedom.
    weld->setLinearLowerLimit(btVector3(0, 0, 0));
    weld->setLinearUpperLimit(btVector3(0, 0, 0));
    weld->setAngularLowerLimit(btVector3(0, 0, 0));
    weld->setAngularUpperLimit(btVector3(0, 0, 0));
    constraint_ = weld;
    // Unlike the other two joints, the weld lets the joined bodies go on colliding with each
    // other.
    disableCollisions = false;
  } else {
    return;
  }
  world->addConstraint(constraint_, disableCollisions);
  constraintWorld_ = world;
  setLinked(entityA_, entityB_);
}

void QKEntityLinkerCc::removeConstraint() {
  // Each side is told about the other while both pointers are still held; setLinked clears them
  // further down.
  if (linkedA_ != nullptr) linkedA_->removeLinkedEntity(linkedB_);
  if (linkedB_ != nullptr) linkedB_->removeLinkedEntity(linkedA_);
  if (constraint_ != nullptr) {
    if (constraintWorld_ != nullptr) constraintWorld_->removeConstraint(constraint_);
    delete constraint_;
  }
  entityA_ = nullptr;
  entityB_ = nullptr;
  setLinked(nullptr, nullptr);
  constraint_ = nullptr;
  constraintWorld_ = nullptr;
}

void QKEntityLinkerCc::setLinked(QKEntityCc* a, QKEntityCc* b) {
  // The linker first leaves the lists of its former entities, so linking the same entity again
  // does not enter it twice.
  for (QKEntityCc* held : {linkedA_, linkedB_}) {
    if (held == nullptr) continue;
    std::vector<QKEntityLinkerCc*>& linkers = held->joiningLinkers_;
    linkers.erase(std::remove(linkers.begin(), linkers.end(), this), linkers.end());
  }
  linkedA_ = a;
  linkedB_ = b;
  const auto madeBefore = [](const QKEntityLinkerCc* x, const QKEntityLinkerCc* y) {
    return x->madeOrder_ < y->madeOrder_;
  };
  // An entity linked to itself is listed once.
  for (QKEntityCc* held : {a, b == a ? nullptr : b}) {
    if (held == nullptr) continue;
    std::vector<QKEntityLinkerCc*>& linkers = held->joiningLinkers_;
    // Inserting by making order keeps the list sorted however often joints are rebuilt: linker 5
    // goes between 2 and 7.
    linkers.insert(std::upper_bound(linkers.begin(), linkers.end(), this, madeBefore), this);
  }
}

// The motor follows the type name at once, but only a joint that is a hinge has one: a script may
// name the type "kHinge" while another kind of joint stands until the next createConstraint.
btHingeConstraint* QKEntityLinkerCc::hinge() const {
  const bool isHinge = constraint_ != nullptr && constraint_->getConstraintType() == HINGE_CONSTRAINT_TYPE;
  return isHinge && typeName_ == "kHinge" ? static_cast<btHingeConstraint*>(constraint_) : nullptr;
}

void QKEntityLinkerCc::setMotorEnabled(bool on) {
  btHingeConstraint* joint = hinge();
  if (joint == nullptr) return;
  joint->enableMotor(on);
  for (QKEntityAssetCc* entity : {entityA_, entityB_}) {
    // Bullet does not simulate sleeping bodies, so without this a motor switched on could have no
    // visible effect.
    if (btRigidBody* body = entityRigidBody(entity)) body->activate(true);
  }
}

bool QKEntityLinkerCc::isMotorEnabled() const {
  btHingeConstraint* joint = hinge();
  return joint != nullptr && joint->getEnableAngularMotor();
}

void QKEntityLinkerCc::setMotorVelocity(float velocity) {
  if (btHingeConstraint* joint = hinge()) joint->setMotorTargetVelocity(velocity);
}

float QKEntityLinkerCc::motorVelocity() const {
  btHingeConstraint* joint = hinge();
  return joint != nullptr ? joint->getMotorTargetVelocity() : 0.0f;
}

void QKEntityLinkerCc::setMaxMotorImpulse(float impulse) {
  if (btHingeConstraint* joint = hinge()) joint->setMaxMotorImpulse(impulse);
}

float QKEntityLinkerCc::maxMotorImpulse() const {
  btHingeConstraint* joint = hinge();
  return joint != nullptr ? joint->getMaxMotorImpulse() : 0.0f;
}
