#include "world3d/QKScenePhysics.h"

#include <btBulletDynamicsCommon.h>

#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "models/QKModelScene.h"
#include "models/entities/QKModelEntityAsset.h"
#include "world3d/QKEntityAssetCc.h"

namespace {

// Main thread only.
QKEntityRigidBodyFinder gEntityRigidBodyFinder = nullptr;

const QKCollisionOwner* scenePhysicsOwner(const btCollisionObject* object) {
  return object != nullptr ? static_cast<const QKCollisionOwner*>(object->getUserPointer()) : nullptr;
}

// Whether the entity shows the asset model whose runtime id is `code`.
bool showsScenePhysicsAsset(const QKEntityCc* entity, std::int32_t code) {
  if (entity == nullptr) return false;
  std::shared_ptr<QKModelEntityAsset> model = modelCast<QKModelEntityAsset>(entity->model());
  std::shared_ptr<QKModelAsset> asset = model ? model->asset() : nullptr;
  return asset && code > 0 && asset->id() == static_cast<std::uint32_t>(code);
}

// Whether some contact point of the manifold lies inside both objects; touching alone (every
// distance 0 or more) reports nothing.
bool penetrates(const btPersistentManifold& manifold) {
  for (int c = 0; c < manifold.getNumContacts(); ++c) {
    if (manifold.getContactPoint(c).getDistance() < 0) return true;
  }
  return false;
}

// The world's pair cache, which also knows each proxy's partners. Bullet takes an object out by
// scanning every pair of the world twice (to free the pairs' algorithms, then to drop them);
// here only the object's own pairs are visited, so removing many bodies in one frame costs what
// they touch instead of bodies × pairs. Every pair still lives in the base's table: what
// Bullet adds, finds, walks and drops through it is unchanged.
class QKPartneredPairCache : public btHashedOverlappingPairCache {
 public:
  btBroadphasePair* addOverlappingPair(btBroadphaseProxy* a, btBroadphaseProxy* b) override {
    btBroadphasePair* pair = btHashedOverlappingPairCache::addOverlappingPair(a, b);
    if (pair != nullptr) {
      partners_[a].insert(b);
      partners_[b].insert(a);
    }
    return pair;
  }
  void* removeOverlappingPair(btBroadphaseProxy* a, btBroadphaseProxy* b, btDispatcher* dispatcher) override {
    unlink(a, b);
    unlink(b, a);
    return btHashedOverlappingPairCache::removeOverlappingPair(a, b, dispatcher);
  }
  void cleanProxyFromPairs(btBroadphaseProxy* proxy, btDispatcher* dispatcher) override {
    auto found = partners_.find(proxy);
    if (found == partners_.end()) return;
    for (btBroadphaseProxy* other : found->second) {
      if (btBroadphasePair* pair = findPair(proxy, other)) cleanOverlappingPair(*pair, dispatcher);
    }
  }
  void removeOverlappingPairsContainingProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher) override {
    auto found = partners_.find(proxy);
    if (found == partners_.end()) return;
    leaving_.assign(found->second.begin(), found->second.end());
    for (btBroadphaseProxy* other : leaving_) removeOverlappingPair(proxy, other, dispatcher);
    partners_.erase(proxy);
  }

 private:
  void unlink(btBroadphaseProxy* from, btBroadphaseProxy* to) {
    auto found = partners_.find(from);
    if (found == partners_.end()) return;
    found->second.erase(to);
    if (found->second.empty()) partners_.erase(found);
  }

  std::unordered_map<btBroadphaseProxy*, std::unordered_set<btBroadphaseProxy*>> partners_;
  std::vector<btBroadphaseProxy*> leaving_;
};

}  // namespace

bool QKOverlapFilterCallback::needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const {
  if ((b->m_collisionFilterMask & a->m_collisionFilterGroup) == 0 ||
      (a->m_collisionFilterMask & b->m_collisionFilterGroup) == 0) {
    return false;
  }
  const bool aFiltered = (a->m_collisionFilterMask & kPhysicsBitFiltered) != 0;
  const bool bFiltered = (b->m_collisionFilterMask & kPhysicsBitFiltered) != 0;
  if (!aFiltered && !bFiltered) return true;
  btBroadphaseProxy* filtered = aFiltered ? a : b;
  btBroadphaseProxy* other = aFiltered ? b : a;
  if (filtered->m_clientObject == nullptr || other->m_clientObject == nullptr) return true;
  const QKCollisionOwner* s = scenePhysicsOwner(static_cast<const btCollisionObject*>(filtered->m_clientObject));
  const QKCollisionOwner* o = scenePhysicsOwner(static_cast<const btCollisionObject*>(other->m_clientObject));
  if (s == nullptr || o == nullptr) return true;
  if (s->collisionComponent == nullptr && s->physicsComponent == nullptr) return true;
  const std::int32_t code = s->affectedCode;
  if (o->physicsComponent != nullptr && !showsScenePhysicsAsset(o->entity, code)) return false;
  if (o->levelPathShape != nullptr && code != kAffectedPath) return false;
  return true;
}

btDefaultCollisionConstructionInfo sceneCollisionConstructionInfo() {
  btDefaultCollisionConstructionInfo info;
  info.m_defaultMaxPersistentManifoldPoolSize = 4096;
  info.m_defaultMaxCollisionAlgorithmPoolSize = 4096;
  info.m_customCollisionAlgorithmMaxElementSize = 0;
  info.m_useEpaPenetrationAlgorithm = true;
  return info;
}

QKScenePhysics::QKScenePhysics(const QKModelScene* sceneModel) {
  pairCache_ = std::make_unique<QKPartneredPairCache>();
  broadphase_ = std::make_unique<btDbvtBroadphase>(pairCache_.get());
  configuration_ = std::make_unique<btDefaultCollisionConfiguration>(sceneCollisionConstructionInfo());
  dispatcher_ = std::make_unique<btCollisionDispatcher>(configuration_.get());
  solver_ = std::make_unique<btSequentialImpulseConstraintSolver>();
  world_ = std::make_unique<QKDiscreteDynamicsWorld>(dispatcher_.get(), broadphase_.get(), solver_.get(),
                                                     configuration_.get());
  if (sceneModel != nullptr) {
    const engine::Vec3& gravity = sceneModel->gravity();
    world_->setGravity(btVector3(gravity.x, gravity.y, gravity.z));
    world_->timeScale = sceneModel->timeWarp();
    world_->maxSubSteps = static_cast<float>(sceneModel->subSteps());
    world_->fixedStepFactor = sceneModel->timeStep();
  } else {
    world_->setGravity(btVector3(0.0f, -9.8f, 0.0f));
  }
  btOverlappingPairCache* pairs = broadphase_->getOverlappingPairCache();
  pairs->setInternalGhostPairCallback(&ghostPairs_);
  pairs->setOverlapFilterCallback(&overlapFilter_);
}

QKScenePhysics::~QKScenePhysics() {
  world_.reset();
  solver_.reset();
  configuration_.reset();
  dispatcher_.reset();
  broadphase_.reset();
  pairCache_.reset();
}

void QKScenePhysics::step(float dt) { world_->step(dt); }

void QKScenePhysics::dispatchContacts() {
  gathered_.clear();
  gatheredPoints_.clear();
  btCollisionObjectArray& objects = world_->getCollisionObjectArray();
  for (int i = 0; i < objects.size(); ++i) {
    // Every ghost the program adds is a sensor's pair-caching one.
    if (btGhostObject* ghost = btGhostObject::upcast(objects[i])) {
      dispatchSensorContacts(*static_cast<btPairCachingGhostObject*>(ghost));
    }
  }
  const int count = dispatcher_->getNumManifolds();
  for (int i = 0; i < count; ++i) {
    const btPersistentManifold* manifold = dispatcher_->getManifoldByIndexInternal(i);
    const btCollisionObject* first = manifold->getBody0();
    const btCollisionObject* second = manifold->getBody1();
    if (btGhostObject::upcast(first) != nullptr || btGhostObject::upcast(second) != nullptr) continue;
    const QKCollisionOwner* a = scenePhysicsOwner(first);
    const QKCollisionOwner* b = scenePhysicsOwner(second);
    const int points = manifold->getNumContacts();
    if (a == nullptr || b == nullptr || !penetrates(*manifold)) continue;
    const int firstPoint = static_cast<int>(gatheredPoints_.size());
    for (int p = 0; p < points; ++p) gatheredPoints_.push_back(manifold->getContactPoint(p));
    if (a->physicsComponent != nullptr) gathered_.push_back({a, b, firstPoint, points});
    if (b->physicsComponent != nullptr) gathered_.push_back({b, a, firstPoint, points});
  }
  for (const GatheredContact& contact : gathered_) {
    if (contact.firstPoint < 0) {
      sensorContact(*contact.receiver, *contact.other);
    } else {
      bodyContact(*contact.receiver, *contact.other, gatheredPoints_.data() + contact.firstPoint, contact.pointCount);
    }
  }
}

void QKScenePhysics::dispatchSensorContacts(btPairCachingGhostObject& ghost) {
  const QKCollisionOwner* sensor = scenePhysicsOwner(&ghost);
  btBroadphasePairArray& pairs = ghost.getOverlappingPairCache()->getOverlappingPairArray();
  btOverlappingPairCache* worldPairs = world_->getPairCache();
  for (int p = 0; p < pairs.size(); ++p) {
    manifolds_.resize(0);
    btBroadphasePair* pair = worldPairs->findPair(pairs[p].m_pProxy0, pairs[p].m_pProxy1);
    if (pair == nullptr || pair->m_algorithm == nullptr) continue;
    pair->m_algorithm->getAllContactManifolds(manifolds_);
    for (int m = 0; m < manifolds_.size(); ++m) {
      const btPersistentManifold* manifold = manifolds_[m];
      if (!penetrates(*manifold)) continue;
      const btCollisionObject* other = manifold->getBody0() == &ghost ? manifold->getBody1() : manifold->getBody0();
      const QKCollisionOwner* otherOwner = scenePhysicsOwner(other);
      if (sensor != nullptr && sensor->collisionComponent != nullptr && otherOwner != nullptr) {
        gathered_.push_back({sensor, otherOwner, -1, 0});
      }
    }
  }
}

QKScenePhysics* scenePhysicsOf(QKScenePhysicsWorld* world) { return dynamic_cast<QKScenePhysics*>(world); }

QKDiscreteDynamicsWorld* dynamicsWorldOf(const QKEntityCc* entity) {
  const auto* asset = dynamic_cast<const QKEntityAssetCc*>(entity);
  QKScenePhysics* physics = asset != nullptr ? scenePhysicsOf(asset->physicsWorld()) : nullptr;
  return physics != nullptr ? &physics->dynamicsWorld() : nullptr;
}

void installEntityRigidBodyFinder(QKEntityRigidBodyFinder finder) { gEntityRigidBodyFinder = finder; }

btRigidBody* entityRigidBody(QKEntityCc* entity) {
  return entity != nullptr && gEntityRigidBodyFinder != nullptr ? gEntityRigidBodyFinder(entity) : nullptr;
}
