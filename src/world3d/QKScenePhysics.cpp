/*
 * Builds a scene's Bullet world and passes its contacts to the entities' components. Collision
 * objects carry a QKCollisionOwner in their user pointer; the overlap filter reads it to refuse
 * pairs, and dispatchContacts reads it to find receivers. Contacts are gathered first, from the
 * sensors' ghosts and then from the dispatcher's manifolds, and delivered afterwards. The pair
 * cache keeps partner lists beside Bullet's own pair table, so the two have to change together.
 */
#include "world3d/QKScenePhysics.h"

#include <LinearMath/btHashMap.h>
#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <vector>

#include "model/QKFarValues.h"
#include "models/QKModelScene.h"
#include "models/entities/QKModelEntityAsset.h"
#include "world3d/QKEntityAssetCc.h"

namespace {

// Main thread only.
QKEntityRigidBodyFinder gEntityRigidBodyFinder = nullptr;

// The cast is unchecked, so a user pointer set on an object of this world has to be a
// QKCollisionOwner or null.
const QKCollisionOwner* scenePhysicsOwner(const btCollisionObject* object) {
  return object != nullptr ? static_cast<const QKCollisionOwner*>(object->getUserPointer()) : nullptr;
}

// Whether the entity shows the asset model whose runtime id is `code`.
bool showsScenePhysicsAsset(const QKEntityCc* entity, std::int32_t code) {
  if (entity == nullptr) return false;
  std::shared_ptr<QKModelEntityAsset> model = modelCast<QKModelEntityAsset>(entity->model());
  std::shared_ptr<QKModelAsset> asset = model ? model->asset() : nullptr;
  // The sign test comes before the cast, which would turn -1 into 4294967295; codes of 0 and below
  // match no asset.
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
//
// A proxy's partners are a list of links, all links in one array and found through flat tables
// of Bullet's: adding or dropping a pair allocates and frees nothing once the tables have grown,
// and a body that leaves gives back no scattered blocks of its own.
class QKPartneredPairCache : public btHashedOverlappingPairCache {
 public:
  // Links are made in both directions, since either proxy may be the one that leaves. Bullet
  // returns null for a pair the filter refuses, which then gets no links, and the existing pair
  // for one it already has, which linkPartner ignores.
  btBroadphasePair* addOverlappingPair(btBroadphaseProxy* a, btBroadphaseProxy* b) override {
    btBroadphasePair* pair = btHashedOverlappingPairCache::addOverlappingPair(a, b);
    if (pair != nullptr) {
      linkPartner(a, b);
      linkPartner(b, a);
    }
    return pair;
  }
  void* removeOverlappingPair(btBroadphaseProxy* a, btBroadphaseProxy* b, btDispatcher* dispatcher) override {
    unlinkPartner(a, b);
    unlinkPartner(b, a);
    return btHashedOverlappingPairCache::removeOverlappingPair(a, b, dispatcher);
  }
  void cleanProxyFromPairs(btBroadphaseProxy* proxy, btDispatcher* dispatcher) override {
    for (int i = firstLink(proxy); i != kNoLink; i = links_[i].next) {
      // Cleaning frees the pair's algorithm and leaves the pair in place, so the list can be
      // walked directly.
      if (btBroadphasePair* pair = findPair(proxy, links_[i].partner)) cleanOverlappingPair(*pair, dispatcher);
    }
  }
  void removeOverlappingPairsContainingProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher) override {
    leaving_.clear();
    // Each removal unlinks a partner and so changes the list, which is why the partners are copied
    // first. leaving_ is a member to reuse its storage.
    for (int i = firstLink(proxy); i != kNoLink; i = links_[i].next) leaving_.push_back(links_[i].partner);
    for (btBroadphaseProxy* other : leaving_) removeOverlappingPair(proxy, other, dispatcher);
  }

 private:
  static constexpr int kNoLink = -1;
  // One direction of a pair: `partner` in the list of the proxy that owns the link.
  struct Link {
    btBroadphaseProxy* partner = nullptr;
    // Neighbours are indices into links_, because growing the vector moves its elements.
    int previous = kNoLink;
    int next = kNoLink;
  };
  // The key of a link in linkIndex_: its owner, then its partner.
  class LinkKey {
   public:
    LinkKey(const btBroadphaseProxy* owner, const btBroadphaseProxy* partner) : owner_(owner), partner_(partner) {}
    bool equals(const LinkKey& other) const { return owner_ == other.owner_ && partner_ == other.partner_; }
    unsigned int getHash() const {
      const auto mix = [](std::uintptr_t bits) {
        bits ^= bits >> 33;
        bits *= 0xff51afd7ed558ccdull;
        bits ^= bits >> 33;
        return bits;
      };
      // Shifting one side makes the hash depend on the order; without it the two links of a pair
      // would have the same hash.
      const std::uintptr_t bits =
          mix(reinterpret_cast<std::uintptr_t>(owner_)) ^ (mix(reinterpret_cast<std::uintptr_t>(partner_)) >> 1);
      return static_cast<unsigned int>(bits ^ (bits >> 32));
    }

   private:
    const btBroadphaseProxy* owner_;
    const btBroadphaseProxy* partner_;
  };

  int firstLink(const btBroadphaseProxy* proxy) const {
    const int* head = firstLinks_.find(btHashPtr(proxy));
    return head != nullptr ? *head : kNoLink;
  }

  void linkPartner(btBroadphaseProxy* owner, btBroadphaseProxy* partner) {
    const LinkKey key(owner, partner);
    // A second link for the same pair would leave a stale one behind after removal.
    if (linkIndex_.find(key) != nullptr) return;
    int index = 0;
    if (!freeLinks_.empty()) {
      index = freeLinks_.back();
      freeLinks_.pop_back();
    } else {
      index = static_cast<int>(links_.size());
      links_.emplace_back();
    }
    const int next = firstLink(owner);
    // The new link becomes the head of the owner's list. The old head has to point back to it, and
    // insert replaces the head stored for the owner.
    links_[index] = Link{partner, kNoLink, next};
    if (next != kNoLink) links_[next].previous = index;
    firstLinks_.insert(btHashPtr(owner), index);
    linkIndex_.insert(key, index);
  }

  void unlinkPartner(btBroadphaseProxy* owner, btBroadphaseProxy* partner) {
    const LinkKey key(owner, partner);
    const int* found = linkIndex_.find(key);
    if (found == nullptr) return;
    const int index = *found;
    linkIndex_.remove(key);
    const Link link = links_[index];
    if (link.next != kNoLink) links_[link.next].previous = link.previous;
    // A link with a previous one is bridged. A head hands its place to the next link, and the last
    // link takes the owner's entry away, so a proxy without partners leaves nothing behind.
    if (link.previous != kNoLink) {
      links_[link.previous].next = link.next;
    } else if (link.next != kNoLink) {
      firstLinks_.insert(btHashPtr(owner), link.next);
    } else {
      firstLinks_.remove(btHashPtr(owner));
    }
    links_[index] = Link{};
    freeLinks_.push_back(index);
  }

  std::vector<Link> links_;
  std::vector<int> freeLinks_;
  btHashMap<btHashPtr, int> firstLinks_;  // each proxy's first link
  btHashMap<LinkKey, int> linkIndex_;     // every link by its owner and partner
  std::vector<btBroadphaseProxy*> leaving_;
};

}  // namespace

// Both masks have to accept the other's group before the filtered bit counts. A filtered object
// then restricts its partner by affectedCode: with the code of asset 12, a partner with a physics
// component can pass if it shows asset 12 and is refused if it shows asset 7. Partners without
// owner data pass.
bool QKOverlapFilterCallback::needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const {
  if ((b->m_collisionFilterMask & a->m_collisionFilterGroup) == 0 ||
      (a->m_collisionFilterMask & b->m_collisionFilterGroup) == 0) {
    return false;
  }
  const bool aFiltered = (a->m_collisionFilterMask & kPhysicsBitFiltered) != 0;
  const bool bFiltered = (b->m_collisionFilterMask & kPhysicsBitFiltered) != 0;
  if (!aFiltered && !bFiltered) return true;
  // If both are filtered, a is taken as the filtered side and b's code is not consulted.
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

// The pool sizes are no hard limits: beyond 4096 manifolds or algorithms Bullet allocates them one
// by one. A custom element size of 0 leaves the size Bullet derives from its own algorithms.
btDefaultCollisionConstructionInfo sceneCollisionConstructionInfo() {
  btDefaultCollisionConstructionInfo info;
  info.m_defaultMaxPersistentManifoldPoolSize = 4096;
  info.m_defaultMaxCollisionAlgorithmPoolSize = 4096;
  info.m_customCollisionAlgorithmMaxElementSize = 0;
  info.m_useEpaPenetrationAlgorithm = true;
  return info;
}

// The parts are handed on as plain pointers, so what a part uses is made before it; the broadphase
// does not own the cache it is given. Without a scene model gravity is 9.8 downwards and the
// world's other settings keep their defaults.
QKScenePhysics::QKScenePhysics(const QKModelScene* sceneModel) {
  pairCache_ = std::make_unique<QKPartneredPairCache>();
  broadphase_ = std::make_unique<btDbvtBroadphase>(pairCache_.get());
  configuration_ = std::make_unique<btDefaultCollisionConfiguration>(sceneCollisionConstructionInfo());
  dispatcher_ = std::make_unique<btCollisionDispatcher>(configuration_.get());
  solver_ = std::make_unique<btSequentialImpulseConstraintSolver>();
  world_ = std::make_unique<QKDiscreteDynamicsWorld>(dispatcher_.get(), broadphase_.get(), solver_.get(),
                                                     configuration_.get());
  if (sceneModel != nullptr) {
    // Bullet takes the gravity: one beyond what it holds leaves Bullet's own.
    const engine::Vec3& gravity = sceneModel->gravity();
    if (modelWithinWorld(*sceneModel, "gravity", gravity.x, gravity.y, gravity.z)) {
      world_->setGravity(btVector3(gravity.x, gravity.y, gravity.z));
    }
    world_->timeScale = sceneModel->timeWarp();
    world_->maxSubSteps = static_cast<float>(sceneModel->subSteps());
    world_->fixedStepFactor = sceneModel->timeStep();
  } else {
    world_->setGravity(btVector3(0.0f, -9.8f, 0.0f));
  }
  btOverlappingPairCache* pairs = broadphase_->getOverlappingPairCache();
  // Without this callback Bullet would not fill the ghosts' own pair lists that
  // dispatchSensorContacts walks.
  pairs->setInternalGhostPairCallback(&ghostPairs_);
  pairs->setOverlapFilterCallback(&overlapFilter_);
}

// The world goes first, because its destructor still takes the remaining objects out through the
// broadphase and the dispatcher; the pair cache goes last, since the broadphase points to it.
QKScenePhysics::~QKScenePhysics() {
  world_.reset();
  solver_.reset();
  configuration_.reset();
  dispatcher_.reset();
  broadphase_.reset();
  pairCache_.reset();
}

void QKScenePhysics::step(float dt) { world_->step(dt); }

// Delivery waits until gathering is done and works on copied points, so a receiver that adds or
// removes bodies does not disturb the arrays walked here. The owners are held by pointer and have
// to live until the loop ends, and a receiver must not call this again, as that clears the list
// being walked.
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
    // Sensor pairs were gathered above; taking them here too would report them twice.
    if (btGhostObject::upcast(first) != nullptr || btGhostObject::upcast(second) != nullptr) continue;
    const QKCollisionOwner* a = scenePhysicsOwner(first);
    const QKCollisionOwner* b = scenePhysicsOwner(second);
    const int points = manifold->getNumContacts();
    if (a == nullptr || b == nullptr || !penetrates(*manifold)) continue;
    // An index, since the vector may move as it grows. With 5 points stored and 3 in this
    // manifold, both records cover points 5 to 7, in the manifold's own body order even for the
    // second receiver.
    const int firstPoint = static_cast<int>(gatheredPoints_.size());
    for (int p = 0; p < points; ++p) gatheredPoints_.push_back(manifold->getContactPoint(p));
    if (a->physicsComponent != nullptr) gathered_.push_back({a, b, firstPoint, points});
    if (b->physicsComponent != nullptr) gathered_.push_back({b, a, firstPoint, points});
  }
  for (const GatheredContact& contact : gathered_) {
    // A first point of -1 marks a sensor's contact, which carries no points.
    if (contact.firstPoint < 0) {
      sensorContact(*contact.receiver, *contact.other);
    } else {
      bodyContact(*contact.receiver, *contact.other, gatheredPoints_.data() + contact.firstPoint, contact.pointCount);
    }
  }
}

// The ghost's own pairs tell who overlaps but hold no algorithm, so the pair is looked up in the
// world's cache, where the narrow phase keeps one. A pair still without it has no contacts to
// offer. A partner with several penetrating manifolds is recorded once for each.
void QKScenePhysics::dispatchSensorContacts(btPairCachingGhostObject& ghost) {
  const QKCollisionOwner* sensor = scenePhysicsOwner(&ghost);
  btBroadphasePairArray& pairs = ghost.getOverlappingPairCache()->getOverlappingPairArray();
  btOverlappingPairCache* worldPairs = world_->getPairCache();
  for (int p = 0; p < pairs.size(); ++p) {
    // getAllContactManifolds appends, so the list is emptied for this pair.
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

// Null for an entity that is not a QKEntityAssetCc or whose physics world is absent or of another
// kind.
QKDiscreteDynamicsWorld* dynamicsWorldOf(const QKEntityCc* entity) {
  const auto* asset = dynamic_cast<const QKEntityAssetCc*>(entity);
  QKScenePhysics* physics = asset != nullptr ? scenePhysicsOf(asset->physicsWorld()) : nullptr;
  return physics != nullptr ? &physics->dynamicsWorld() : nullptr;
}

// Until a finder has been installed, entityRigidBody answers null for any entity.
void installEntityRigidBodyFinder(QKEntityRigidBodyFinder finder) { gEntityRigidBodyFinder = finder; }

btRigidBody* entityRigidBody(QKEntityCc* entity) {
  return entity != nullptr && gEntityRigidBodyFinder != nullptr ? gEntityRigidBodyFinder(entity) : nullptr;
}
