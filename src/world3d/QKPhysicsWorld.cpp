/*
 * Runs the Bullet world of a 3D scene and answers its sphere and ray queries. Affected-asset codes
 * and collision groups become filter bits here, and bodies, sensors and queries share those bits.
 * A frame goes through step, which bounds the sub-steps before Bullet runs them. A query hands
 * Bullet a callback that asks the filter about each candidate, and listed hits are sorted by the
 * owner record behind the object's user pointer. Bodies and joints come and go through the
 * overridden add and remove methods, which keep the place tables in line with Bullet's lists.
 */
#include "world3d/QKPhysicsWorld.h"

#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <LinearMath/btQuickprof.h>

#include <algorithm>
#include <cmath>

#include "app/util/QKMathHelpers.h"
#include "base/QKDebugLog.h"
#include "model/QKAttributeFundamental.h"
#include "model/QKAttributeString.h"
#include "models/QKModelAssets.h"
#include "models/QKModelSpriteContainers.h"
#include "models/components/QKModelPhysics3DComponents.h"
#include "models/entities/QKModelEntityAsset.h"
#include "package/QKModelController.h"
#include "world3d/QKEntityCc.h"

namespace {

struct PhysicsCodeName {
  std::int32_t code;
  const char* name;
};

// The affected codes that have names; every other code reads "kNone".
constexpr PhysicsCodeName kAffectedCodeNames[] = {
    {kAffectedAll, "kAll"},   {kAffectedEnemy, "kEnemy"},         {kAffectedPlatform, "kPlatform"},
    {kAffectedCoin, "kCoin"}, {kAffectedCharacter, "kCharacter"}, {kAffectedPath, "kPath"},
};

// The group bit of the collision groups -1 to -4, and the mask of the affected codes -1 to -4.
constexpr int kPhysicsGroupBits[] = {16, 32, 64, 128};

// Code -1 gives 16 and -4 gives 128; 0, kAffectedPath and positive ids give 0. The range is tested
// before the code is negated, because kAffectedNone is the smallest int32 and has no positive
// counterpart.
int physicsGroupBit(std::int32_t code) { return code <= -1 && code >= -4 ? kPhysicsGroupBits[-code - 1] : 0; }

// Relies on every user pointer in the world being a QKCollisionOwner or null; a pointer to
// anything else would be read as one.
const QKCollisionOwner* ownerOf(const btCollisionObject* object) {
  return object != nullptr ? static_cast<const QKCollisionOwner*>(object->getUserPointer()) : nullptr;
}

// Bullet times each stage of a step for its own profiler, reading the clock twice a stage;
// nothing here reads that profile, so its zones do nothing.
void enterNoProfileZone(const char* /*name*/) {}
void leaveNoProfileZone() {}

bool hasComponent(const QKCollisionOwner* owner) {
  return owner != nullptr && (owner->physicsComponent != nullptr || owner->collisionComponent != nullptr);
}

// Sorts the objects into the hits on bodies and on sensors, in their order.
void classifyPhysicsHit(const btCollisionObject* object, const engine::Vec3& point, QKCollisionQueryResult& result) {
  const QKCollisionOwner* owner = ownerOf(object);
  if (owner == nullptr) return;
  // A physics component wins over a collision component. A level-path section has neither, so it
  // ends up in neither list.
  if (owner->physicsComponent != nullptr) {
    result.bodies.push_back({owner->physicsComponent, nullptr, point});
  } else if (owner->collisionComponent != nullptr) {
    result.sensors.push_back({nullptr, owner->collisionComponent, point});
  }
}

bool filterTakes(const QKCollisionFilter& filter, const btBroadphaseProxy* proxy) {
  if (proxy == nullptr) return false;
  return filter.accepts(static_cast<const btCollisionObject*>(proxy->m_clientObject), proxy->m_collisionFilterGroup,
                        proxy->m_collisionFilterMask);
}

class CollisionCheckCallback : public btCollisionWorld::ContactResultCallback {
 public:
  explicit CollisionCheckCallback(const QKCollisionFilter& filter) : filter_(filter) {}
  // Once something has touched, the remaining candidates are turned down before their contacts are
  // computed.
  bool needsCollision(btBroadphaseProxy* proxy) const override { return !hit && filterTakes(filter_, proxy); }
  btScalar addSingleResult(btManifoldPoint&, const btCollisionObjectWrapper*, int, int, const btCollisionObjectWrapper*,
                           int, int) override {
    hit = true;
    return 0;
  }

  bool hit = false;

 private:
  const QKCollisionFilter& filter_;
};

class MultiCollisionCallback : public btCollisionWorld::ContactResultCallback {
 public:
  MultiCollisionCallback(const QKCollisionFilter& filter, const btCollisionObject* query)
      : filter_(filter), query_(query) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override { return filterTakes(filter_, proxy); }
  btScalar addSingleResult(btManifoldPoint&, const btCollisionObjectWrapper* a, int, int,
                           const btCollisionObjectWrapper* b, int, int) override {
    const btCollisionObject* other =
        a->getCollisionObject() == query_ ? b->getCollisionObject() : a->getCollisionObject();
    touching.push_back(other);
    return 0;
  }

  std::vector<const btCollisionObject*> touching;

 private:
  const QKCollisionFilter& filter_;
  const btCollisionObject* query_;
};

class RayTestCallback : public btCollisionWorld::RayResultCallback {
 public:
  RayTestCallback(const QKCollisionFilter& filter, const btVector3& from, const btVector3& to)
      : filter_(filter), from_(from), to_(to) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override { return filterTakes(filter_, proxy); }
  // Keeps the closest fraction at 1 so that every object along the segment is reported.
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& ray, bool) override {
    // The point is interpolated along the segment: a fraction of 0.25 between x = 0 and x = 8
    // gives x = 2.
    const btScalar f = ray.m_hitFraction;
    hits.emplace_back(ray.m_collisionObject, from_ * (1 - f) + to_ * f);
    return 1;
  }

  std::vector<std::pair<const btCollisionObject*, btVector3>> hits;

 private:
  const QKCollisionFilter& filter_;
  btVector3 from_;
  btVector3 to_;
};

btVector3 toBullet(const engine::Vec3& v) { return {v.x, v.y, v.z}; }

// The sphere of one query, unrotated at its place; never in the world.
class SphereQueryObject : public btPairCachingGhostObject {
 public:
  // Keeps only a pointer to the sphere, so the sphere has to outlive it; the queries declare the
  // sphere first, and locals are destroyed in reverse order.
  SphereQueryObject(btSphereShape* sphere, const engine::Vec3& position) {
    setCollisionShape(sphere);
    m_worldTransform = btTransform(btQuaternion::getIdentity(), toBullet(position));
  }
};

}  // namespace

std::int32_t affectedCodeFromText(const std::string& text) {
  return text == "kNone" ? kAffectedNone : static_cast<std::int32_t>(stringToInt(text));
}

std::int32_t affectedCodeFromName(const std::string& name) {
  for (const PhysicsCodeName& row : kAffectedCodeNames) {
    if (name == row.name) return row.code;
  }
  return kAffectedNone;
}

std::string affectedCodeName(std::int32_t code) {
  for (const PhysicsCodeName& row : kAffectedCodeNames) {
    if (code == row.code) return row.name;
  }
  return "kNone";
}

// "kAll" (0), "kPath" (-5) and "kNone" are affected codes but not groups, so the range check turns
// them into 0, the value without a group bit.
std::int32_t collisionGroupFromName(const std::string& name) {
  const std::int32_t code = affectedCodeFromName(name);
  return code <= -1 && code >= -4 ? code : 0;
}

// Group 0 means no group, so it reads "kNone" here, whereas affectedCodeName gives "kAll" for the
// same number.
std::string collisionGroupName(std::int32_t group) {
  return group <= -1 && group >= -4 ? affectedCodeName(group) : "kNone";
}

std::shared_ptr<QKModel> affectedAssetModel(std::int32_t code) {
  // The negative codes must be stopped before the cast: -1 would turn into the id 4294967295.
  if (code <= 0) return nullptr;
  return QKModelController::getInstance()->getModelOfKind<QKModelAsset>(static_cast<std::uint32_t>(code));
}

std::shared_ptr<QKModelMesh> meshModelNamed(const std::string& name) {
  for (const std::shared_ptr<QKModelMesh>& candidate : QKModelController::getInstance()->getModels<QKModelMesh>()) {
    if (candidate->name() == name) return candidate;
  }
  return nullptr;
}

// The first physics component decides alone: when it is switched off the result is 0, even if a
// later one is on. rigidBodyMask answers a 0 by keeping its default mask, while sensorMask passes
// it on and the sensor stays out of the world.
int assetMaskOf(std::int32_t assetId) {
  if (assetId <= 0) return 0;
  std::shared_ptr<QKModelAsset> asset =
      QKModelController::getInstance()->getModelOfKind<QKModelAsset>(static_cast<std::uint32_t>(assetId));
  if (!asset) return 0;
  for (const std::shared_ptr<QKModelComponent>& component : asset->componentList()) {
    std::shared_ptr<QKModelComponentPhysics3D> physics = modelCastExact<QKModelComponentPhysics3D>(component);
    if (!physics) continue;
    if (!physics->findAttributeOfType<QKAttributeBool>("Physics")->value()) return 0;
    const std::string& type = physics->findAttributeOfType<QKAttributeStringList>("Object Type")->value();
    // Static gives 2 | 8 = 10 and dynamic 1 | 8 = 9. Since rigidBodyGroup puts bit 8 in every
    // body's group, either mask lets bodies of both kinds through by bits alone.
    return type == "kStatic" || type == "kKinematic" ? kPhysicsBitStatic | kPhysicsBitFiltered
                                                     : kPhysicsBitDynamic | kPhysicsBitFiltered;
  }
  return 0;
}

int rigidBodyGroup(const std::string& type, std::int32_t collisionGroup) {
  const int base = type == "kDynamic" ? kPhysicsBitDynamic : kPhysicsBitStatic;
  return base | kPhysicsBitFiltered | physicsGroupBit(collisionGroup);
}

// Starts from a default for the type and lets the affected code replace it. A dynamic body with
// code 0 keeps 1 | 2 | 4 = 7, with kAffectedEnemy it gets 16 | 4 = 20, and with kAffectedNone only
// 4. An id whose asset is gone leaves the default in place.
int rigidBodyMask(const std::string& type, std::int32_t affectedCode) {
  int mask = type == "kDynamic" ? kPhysicsBitDynamic | kPhysicsBitStatic | kPhysicsBitSensor : kPhysicsBitDynamic;
  // kAffectedNone and kAffectedPath are negative as well, so they are tested before the branch for
  // group codes, where physicsGroupBit would give 0 and leave the default mask.
  if (affectedCode == kAffectedNone) {
    mask = 0;
  } else if (affectedCode == kAffectedPath) {
    mask = kPhysicsBitStatic | kPhysicsBitFiltered;
  } else if (affectedCode < 0) {
    if (const int bit = physicsGroupBit(affectedCode)) mask = bit;
  } else if (affectedCode > 0) {
    if (const int assetMask = assetMaskOf(affectedCode)) mask = assetMask;
  }
  // Bit 4 joins whatever the code gave (as a bit, not a sum: base 7 holds it already, and a sum
  // would raise the filtered bit), so that sensors see every body.
  return mask | kPhysicsBitSensor;
}

// Unlike rigidBodyMask, this has no default to fall back on and never adds bit 4, so sensors do
// not ask for other sensors. kAffectedAll gives 1 | 2 = 3, and kAffectedNone ends in
// physicsGroupBit with 0.
int sensorMask(std::int32_t affectedCode) {
  if (affectedCode == kAffectedAll) return kPhysicsBitDynamic | kPhysicsBitStatic;
  if (affectedCode == kAffectedPath) return kPhysicsBitStatic | kPhysicsBitFiltered;
  if (affectedCode > 0) return assetMaskOf(affectedCode);
  return physicsGroupBit(affectedCode);
}

bool QKCollisionFilter::accepts(const btCollisionObject* object, int objectGroup, int objectMask) const {
  // Both sides must agree. The default query (group 1, mask 7) takes a sensor of group 4 only if
  // the sensor's own mask holds bit 1.
  if (kind == Kind::kBits) return (mask & objectGroup) != 0 && (objectMask & group) != 0;
  const QKCollisionOwner* owner = ownerOf(object);
  // The entity and asset filters ignore the bits but need an owner with a component, so level-path
  // sections never match them.
  if (!hasComponent(owner)) return false;
  if (kind == Kind::kEntity) return owner->entity == entityFilter;
  if (owner->entity == nullptr) return false;
  std::shared_ptr<QKModelEntityAsset> entityModel = modelCast<QKModelEntityAsset>(owner->entity->model());
  return entityModel && entityModel->asset() == assetModel;
}

QKDiscreteDynamicsWorld::QKDiscreteDynamicsWorld(btDispatcher* dispatcher, btBroadphaseInterface* broadphase,
                                                 btConstraintSolver* solver, btCollisionConfiguration* configuration)
    : btDiscreteDynamicsWorld(dispatcher, broadphase, solver, configuration) {
  // These hooks are globals of Bullet, not members of a world: they hold for the whole process,
  // and each new world sets the same pair again.
  btSetCustomEnterProfileZoneFunc(&enterNoProfileZone);
  btSetCustomLeaveProfileZoneFunc(&leaveNoProfileZone);
  createJsObject(QKScriptClassId::kPhysicsWorld, this);
}

QKDiscreteDynamicsWorld::~QKDiscreteDynamicsWorld() { releaseJsObject(); }

namespace {

// Notes the place of an item Bullet has just pushed at the end of its list.
template <class T>
void noteLastPlace(const btAlignedObjectArray<T*>& list, btHashMap<btHashPtr, int>& places, T* item) {
  // Bullet does not push static bodies to its moving list, so the item may not be the last one;
  // then nothing is noted.
  const int last = list.size() - 1;
  if (last >= 0 && list[last] == item) places.insert(btHashPtr(item), last);
}

// Takes the item out of the list as Bullet's remove does (swapped with the last, then dropped),
// at its noted place; false, with nothing changed in the list, when the note does not hold.
template <class T>
bool takeOutAtPlace(btAlignedObjectArray<T*>& list, btHashMap<btHashPtr, int>& places, T* item) {
  const int* found = places.find(btHashPtr(item));
  if (found == nullptr) return false;
  const int place = *found;
  places.remove(btHashPtr(item));
  // A stale note fails this check and the caller falls back to Bullet's own search, so an outdated
  // place costs time but never takes out the wrong item.
  if (place < 0 || place >= list.size() || list[place] != item) return false;
  const int last = list.size() - 1;
  list.swap(place, last);
  list.pop_back();
  // The former last item now sits in the gap and needs its new place: taking A out of [A, B, C]
  // leaves [C, B], with C noted at 0.
  if (place < last) places.insert(btHashPtr(list[place]), place);
  return true;
}

}  // namespace

void QKDiscreteDynamicsWorld::addRigidBody(btRigidBody* body) {
  btDiscreteDynamicsWorld::addRigidBody(body);
  noteLastPlace(m_nonStaticRigidBodies, movingPlaces_, body);
}

void QKDiscreteDynamicsWorld::addRigidBody(btRigidBody* body, int group, int mask) {
  btDiscreteDynamicsWorld::addRigidBody(body, group, mask);
  noteLastPlace(m_nonStaticRigidBodies, movingPlaces_, body);
}

void QKDiscreteDynamicsWorld::removeRigidBody(btRigidBody* body) {
  // Static bodies have no note and go through Bullet's own removal. Otherwise the moving list is
  // already done, and only the collision world still holds the body.
  if (!takeOutAtPlace(m_nonStaticRigidBodies, movingPlaces_, body)) {
    btDiscreteDynamicsWorld::removeRigidBody(body);
    return;
  }
  btCollisionWorld::removeCollisionObject(body);
}

void QKDiscreteDynamicsWorld::addConstraint(btTypedConstraint* constraint, bool disableCollisionsBetweenLinkedBodies) {
  btDiscreteDynamicsWorld::addConstraint(constraint, disableCollisionsBetweenLinkedBodies);
  noteLastPlace(m_constraints, constraintPlaces_, constraint);
}

void QKDiscreteDynamicsWorld::removeConstraint(btTypedConstraint* constraint) {
  if (!takeOutAtPlace(m_constraints, constraintPlaces_, constraint)) {
    btDiscreteDynamicsWorld::removeConstraint(constraint);
    return;
  }
  constraint->getRigidBodyA().removeConstraintRef(constraint);
  constraint->getRigidBodyB().removeConstraintRef(constraint);
}

// Picks one of two Bullet modes. With maxSubSteps 0 Bullet takes one step of the whole, variable
// length; otherwise it gathers time and spends it in fixed sub-steps, dropping what exceeds the
// limit.
void QKDiscreteDynamicsWorld::step(float dt) {
  const float timeStep = dt * timeScale;
  const float fixedStep = dt * fixedStepFactor;
  if (!std::isfinite(timeStep) || std::isnan(fixedStep)) return;
  // Truncated as the engine truncates it; a value that is no number steps once, as the default.
  const float asked = std::isnan(maxSubSteps) ? 1.0f : std::trunc(maxSubSteps);
  // Clamped while still a float, because converting an out-of-range or infinite float to int is
  // undefined. 2.9 becomes 2, 1000 becomes 60, and anything below -1 becomes -1, which stays
  // distinct from 0.
  const int subSteps = static_cast<int>(std::clamp(asked, -1.0f, static_cast<float>(kMostSubStepsAFrame)));
  if (subSteps == 0) {
    stepSimulation(timeStep, 0, fixedStep);
    return;
  }
  if (!(fixedStep > 0.0f)) return;  // the engine divides by it
  // Logs once per world, and only when the bound really shortens a frame: with a step of 0.02 s,
  // sub-steps of 0.0002 s and 100 asked for, about 100 are due and 60 run.
  if (!subStepBoundLogged_ && asked > static_cast<float>(kMostSubStepsAFrame) &&
      (static_cast<double>(m_localTime) + timeStep) / fixedStep > kMostSubStepsAFrame) {
    subStepBoundLogged_ = true;
    debugLog("Physics World: at most %d sub-steps a frame (%g asked for, of %g s each): the world runs slower",
             kMostSubStepsAFrame, static_cast<double>(maxSubSteps), static_cast<double>(fixedStep));
  }
  stepSimulation(timeStep, subSteps, fixedStep);
}

bool QKDiscreteDynamicsWorld::checkSphereCollision(const engine::Vec3& position, float radius,
                                                   const QKCollisionFilter& filter) {
  btSphereShape sphere(radius);
  SphereQueryObject query(&sphere, position);
  CollisionCheckCallback callback(filter);
  contactTest(&query, callback);
  return callback.hit;
}

QKCollisionQueryResult QKDiscreteDynamicsWorld::getSphereCollisions(const engine::Vec3& position, float radius,
                                                                    const QKCollisionFilter& filter) {
  btSphereShape sphere(radius);
  SphereQueryObject query(&sphere, position);
  MultiCollisionCallback callback(filter, &query);
  contactTest(&query, callback);
  QKCollisionQueryResult result;
  // A level-path section can pass a filter of bits and reach this list; classifyPhysicsHit drops
  // it.
  for (const btCollisionObject* object : callback.touching) classifyPhysicsHit(object, engine::Vec3(), result);
  return result;
}

QKCollisionQueryResult QKDiscreteDynamicsWorld::rayTest(const engine::Vec3& from, const engine::Vec3& to,
                                                        const QKCollisionFilter& filter) {
  RayTestCallback callback(filter, toBullet(from), toBullet(to));
  btCollisionWorld::rayTest(toBullet(from), toBullet(to), callback);
  QKCollisionQueryResult result;
  for (const auto& [object, point] : callback.hits) {
    classifyPhysicsHit(object, engine::Vec3(point.x(), point.y(), point.z()), result);
  }
  return result;
}
