// The physics of a 3D scene: the dynamics world built from the scene model with its broadphase,
// collision configuration, dispatcher and solver; the broadphase pair rule that restricts a
// sensor or body to one target asset or to the level path; and, after every step, the contact
// dispatch that hands penetrating contacts of sensors and contacts between bodies to their
// owners. The components layer derives the receiving side (sensorContact, bodyContact).
#pragma once

#include <BulletCollision/BroadphaseCollision/btCollisionAlgorithm.h>
#include <BulletCollision/BroadphaseCollision/btOverlappingPairCache.h>
#include <BulletCollision/CollisionDispatch/btDefaultCollisionConfiguration.h>
#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletCollision/NarrowPhaseCollision/btManifoldPoint.h>

#include <memory>
#include <vector>

#include "world3d/QKPhysicsWorld.h"
#include "world3d/QKScene3DSeams.h"

class QKModelScene;
class btCollisionDispatcher;
class btDbvtBroadphase;
class btDefaultCollisionConfiguration;
class btRigidBody;
class btSequentialImpulseConstraintSolver;

// Lets two proxies pair when each one's mask takes the other's group, and, for the side whose
// mask has the filtered bit, when the other is a body of an entity showing its target asset
// (or, for the path code, a level-path section).
class QKOverlapFilterCallback : public btOverlapFilterCallback {
 public:
  bool needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const override;
};

// The pools and the penetration algorithm of a scene's collision configuration.
btDefaultCollisionConstructionInfo sceneCollisionConstructionInfo();

class QKScenePhysics : public QKScenePhysicsWorld {
 public:
  // Gravity, "Time Warp", "Sub Steps" and "Time Step" from the model (defaults without one).
  explicit QKScenePhysics(const QKModelScene* sceneModel);
  // The world, the solver, the configuration, the dispatcher, the broadphase and its pair cache,
  // in that order.
  ~QKScenePhysics() override;
  QKScenePhysics(const QKScenePhysics&) = delete;
  QKScenePhysics& operator=(const QKScenePhysics&) = delete;

  void step(float dt) override;
  // Sensors first, in the world's order: each manifold of each of a sensor's pairs with a
  // contact of negative distance reports the other object once. Then every manifold of the
  // dispatcher between two non-sensors with such a contact, to each side that is a body (with
  // all its points). Contacts without penetration report nothing. The contacts are gathered
  // before any is reported, so a receiver may add or remove objects.
  void dispatchContacts() override;

  QKDiscreteDynamicsWorld& dynamicsWorld() const { return *world_; }

 protected:
  // The sensor's record has a collision component; the other object has a record.
  virtual void sensorContact(const QKCollisionOwner& sensor, const QKCollisionOwner& other) {
    (void)sensor, (void)other;
  }
  // The body's record has a physics component; the other object has a record.
  // The contact points are those of one manifold, in order (at least one).
  virtual void bodyContact(const QKCollisionOwner& body, const QKCollisionOwner& other, const btManifoldPoint* points,
                           int count) {
    (void)body, (void)other, (void)points, (void)count;
  }

 private:
  void dispatchSensorContacts(btPairCachingGhostObject& ghost);

  std::unique_ptr<btOverlappingPairCache> pairCache_;  // the broadphase's, which outlives it
  std::unique_ptr<btDbvtBroadphase> broadphase_;
  std::unique_ptr<btDefaultCollisionConfiguration> configuration_;
  std::unique_ptr<btCollisionDispatcher> dispatcher_;
  std::unique_ptr<btSequentialImpulseConstraintSolver> solver_;
  std::unique_ptr<QKDiscreteDynamicsWorld> world_;
  btGhostPairCallback ghostPairs_;
  QKOverlapFilterCallback overlapFilter_;
  struct GatheredContact {
    const QKCollisionOwner* receiver;
    const QKCollisionOwner* other;
    int firstPoint;  // in gatheredPoints_; -1 for a sensor
    int pointCount;
  };

  // Emptied before each pair, kept to spare the allocation.
  btManifoldArray manifolds_;
  // The contacts of one dispatch, kept to spare their allocation.
  std::vector<GatheredContact> gathered_;
  std::vector<btManifoldPoint> gatheredPoints_;
};

// The scene's physics as its seam sees it, or null (no physics, or another kind of world).
QKScenePhysics* scenePhysicsOf(QKScenePhysicsWorld* world);
// The dynamics world the bodies of an asset entity live in; null without one.
QKDiscreteDynamicsWorld* dynamicsWorldOf(const QKEntityCc* entity);

// The rigid body of the entity's physics component, found by what the components layer
// installs; null without one.
using QKEntityRigidBodyFinder = btRigidBody* (*)(QKEntityCc* entity);
void installEntityRigidBodyFinder(QKEntityRigidBodyFinder finder);
btRigidBody* entityRigidBody(QKEntityCc* entity);
