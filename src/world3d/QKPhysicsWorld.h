// The dynamics world of a 3D scene: one Bullet world stepped once a frame with the scene's time
// factors, the record that ties every collision object to its owner, the one scheme of
// collision groups and masks that bodies, sensors and queries share, and the sphere and ray
// queries the scripts run. Positions, radii and hit points are in physics units (node units
// ÷ 50).
#pragma once

#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>
#include <LinearMath/btHashMap.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/math/Vec3.h"
#include "script/host/QKJsObject.h"

namespace engine {
class Node;
}  // namespace engine

class QKComponentCollision;
class QKComponentPhysics3D;
class QKEntityCc;
class QKModel;
class QKModelMesh;

// Affected-asset codes; a positive code is the runtime id of an asset model.
inline constexpr std::int32_t kAffectedAll = 0;
inline constexpr std::int32_t kAffectedEnemy = -1;
inline constexpr std::int32_t kAffectedPlatform = -2;
inline constexpr std::int32_t kAffectedCoin = -3;
inline constexpr std::int32_t kAffectedCharacter = -4;
inline constexpr std::int32_t kAffectedPath = -5;
inline constexpr std::int32_t kAffectedNone = std::numeric_limits<std::int32_t>::min();

// What the user pointer of every collision object in the world points to. A member of its
// owner, living exactly as long as it. One of the first three is set.
struct QKCollisionOwner {
  QKComponentCollision* collisionComponent = nullptr;  // the sensor of a collision component
  QKComponentPhysics3D* physicsComponent = nullptr;    // the rigid body of a physics component
  engine::Node* levelPathShape = nullptr;              // the static body of a level-path section
  // The entity of the component (for the entity and asset filters of queries); null for a
  // level-path section.
  QKEntityCc* entity = nullptr;
  // The component's affected-asset code, kept current by the component for the pair rule.
  std::int32_t affectedCode = kAffectedNone;
};

// Filter bits: the meaning of each in a group and in a mask.
inline constexpr int kPhysicsBitDynamic = 1;   // "kDynamic" bodies / accepts them
inline constexpr int kPhysicsBitStatic = 2;    // static, kinematic and level-path bodies
inline constexpr int kPhysicsBitSensor = 4;    // sensors
inline constexpr int kPhysicsBitFiltered = 8;  // every body / the object's affected code rules its pairs
inline constexpr int kPhysicsLevelPathGroup = kPhysicsBitStatic;
inline constexpr int kPhysicsLevelPathMask = kPhysicsBitDynamic | kPhysicsBitSensor;

// The model's "Affected Asset" text: "kNone" gives kAffectedNone, any other text its decimal
// number (0 when it is none).
std::int32_t affectedCodeFromText(const std::string& text);
// A script's name: the names of the codes 0 to -5 and "kNone"; anything else is "kNone".
std::int32_t affectedCodeFromName(const std::string& name);
// The name of 0 to -5; "kNone" for every other code, positive ones included.
std::string affectedCodeName(std::int32_t code);
// "kEnemy" -1, "kPlatform" -2, "kCoin" -3, "kCharacter" -4; anything else 0.
std::int32_t collisionGroupFromName(const std::string& name);
// The name of -1 to -4; "kNone" otherwise.
std::string collisionGroupName(std::int32_t group);

// The asset model of a positive affected code; empty for any other code and an asset that is gone.
std::shared_ptr<QKModel> affectedAssetModel(std::int32_t code);
// The first mesh model of that name, in the controller's order; empty when there is none.
std::shared_ptr<QKModelMesh> meshModelNamed(const std::string& name);

// Group and mask of a physics component's body of that type ("kDynamic", anything else counts
// as static) for its collision group and affected code.
int rigidBodyGroup(const std::string& type, std::int32_t collisionGroup);
int rigidBodyMask(const std::string& type, std::int32_t affectedCode);
// The mask of a sensor for its affected code; 0 when the sensor stays out of the world.
int sensorMask(std::int32_t affectedCode);
// For a positive code: 10 when the asset's first physics component model is on and static or
// kinematic, 9 when it is on and of another type; 0 when there is no such asset or component.
int assetMaskOf(std::int32_t assetId);

// What a query accepts: objects by group and mask, the objects of the entities showing one
// asset model, or the objects of one entity.
struct QKCollisionFilter {
  enum class Kind : std::uint8_t { kBits, kAsset, kEntity };

  static QKCollisionFilter bits(std::int16_t group, std::int16_t mask) {
    return {Kind::kBits, group, mask, {}, nullptr};
  }
  // The default of scripts that name no filter.
  static QKCollisionFilter unfiltered() { return bits(1, 7); }
  static QKCollisionFilter asset(std::shared_ptr<QKModel> model) {
    return {Kind::kAsset, 1, kPhysicsBitFiltered, std::move(model), nullptr};
  }
  static QKCollisionFilter entity(QKEntityCc* entity) { return {Kind::kEntity, 1, 0, {}, entity}; }

  // Whether the query takes the object (`group` and `mask` are its broadphase values).
  bool accepts(const btCollisionObject* object, int group, int mask) const;

  Kind kind = Kind::kBits;
  std::int16_t group = 1;
  std::int16_t mask = 7;
  std::shared_ptr<QKModel> assetModel;
  QKEntityCc* entityFilter = nullptr;
};

// One hit of a query: the component whose object was hit (the physics component in "bodies",
// the collision component in "sensors") and, for rays, the point.
struct QKCollisionHit {
  QKComponentPhysics3D* body = nullptr;
  QKComponentCollision* sensor = nullptr;
  engine::Vec3 hitPoint;
};

struct QKCollisionQueryResult {
  std::vector<QKCollisionHit> bodies;
  std::vector<QKCollisionHit> sensors;
};

// Scripts reach it through its wrapper of the class "Physics World", made with it.
class QKDiscreteDynamicsWorld : public btDiscreteDynamicsWorld, public QKJsObject {
 public:
  BT_DECLARE_ALIGNED_ALLOCATOR();

  // Takes none of the four; the scene owns them.
  QKDiscreteDynamicsWorld(btDispatcher* dispatcher, btBroadphaseInterface* broadphase, btConstraintSolver* solver,
                          btCollisionConfiguration* configuration);
  ~QKDiscreteDynamicsWorld() override;

  // The most sub-steps one frame runs, whatever maxSubSteps says: a frame stays a frame.
  static constexpr int kMostSubStepsAFrame = 60;

  // One step of dt × timeScale, at most maxSubSteps (truncated, and at most kMostSubStepsAFrame)
  // sub-steps of dt × fixedStepFactor. No step when the step or the sub-step is not a number, or
  // the sub-step is not positive. The first frame that the bound shortens says so in the log.
  void step(float dt);

  // As Bullet's own, but the moving bodies and the joints know their places in its lists: taking
  // one out swaps it with the last, as Bullet does, without searching the list for it.
  void addRigidBody(btRigidBody* body) override;
  void addRigidBody(btRigidBody* body, int group, int mask) override;
  void removeRigidBody(btRigidBody* body) override;
  void addConstraint(btTypedConstraint* constraint, bool disableCollisionsBetweenLinkedBodies) override;
  void removeConstraint(btTypedConstraint* constraint) override;

  // True when an accepted object touches the sphere; one without a component counts too.
  bool checkSphereCollision(const engine::Vec3& position, float radius, const QKCollisionFilter& filter);
  // The components whose objects touch the sphere, once per contact point; hit points are zero.
  QKCollisionQueryResult getSphereCollisions(const engine::Vec3& position, float radius,
                                             const QKCollisionFilter& filter);
  using btDiscreteDynamicsWorld::rayTest;
  // Every accepted object the segment crosses, in Bullet's order (not by distance), each with
  // its hit point.
  QKCollisionQueryResult rayTest(const engine::Vec3& from, const engine::Vec3& to, const QKCollisionFilter& filter);

  float timeScale = 1.0f;
  float maxSubSteps = 1.0f;
  float fixedStepFactor = 1.0f;

 private:
  bool subStepBoundLogged_ = false;

  // Where each body of m_nonStaticRigidBodies, and each joint of m_constraints, sits in it. Flat
  // tables: a body or joint that comes or goes allocates and frees nothing once they have grown.
  btHashMap<btHashPtr, int> movingPlaces_;
  btHashMap<btHashPtr, int> constraintPlaces_;
};
