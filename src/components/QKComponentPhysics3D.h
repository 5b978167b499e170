// The rigid body of an asset entity in the scene's dynamics world. It builds the body from its
// model's shape and physics settings, keeps node and body in step through its motion state,
// sends true on "Collide" for every body that starts touching it and one false per update in
// which some stopped, announces itself on "Created", and offers what the scripts change.
#pragma once

#include <LinearMath/btMotionState.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "components/QKComponent.h"
#include "engine/math/Quaternion.h"
#include "world3d/QKPhysicsWorld.h"

class btCollisionShape;
class btManifoldPoint;
class btPersistentManifold;
class btRigidBody;
class QKModelMesh;

// The container starts physics components after all the others: their bodies take the places
// the other components gave the entity.
class QKComponentPhysics3D : public QKComponent, public btMotionState {
 public:
  QKComponentPhysics3D();
  ~QKComponentPhysics3D() override;

  void update(float dt) override;
  // Creates the body (and puts it in the world) when "Physics" is on; without a shape the
  // switch goes off.
  void init() override;
  // Sends true on "Created", whether or not there is a body.
  void start() override;
  // With a body only: enabling clears the body's kinematic flag, disabling sets it. A kinematic
  // body is driven by its node only while enabled.
  void setEnabled(bool enabled) override;
  // Reads the type, "Physics", the shape, the mass, the asset's collision group and "Affected
  // Asset" (the first three and the last with the entity's overrides).
  void attach(QKCompound* container) override;

  void getWorldTransform(btTransform& transform) const override;
  void setWorldTransform(const btTransform& transform) override;

  btRigidBody* rigidBody() const { return body_; }
  void activateBody();
  // "kDisabled" while physics is off, else the body type.
  std::string type() const;
  void syncBodyFromNode();
  // From the scene's contact dispatch after each step.
  void recordContact(const QKCollisionOwner& other, const btManifoldPoint* points, int count);

  void setPhysics(bool on);
  bool physicsEnabled() const { return physicsEnabled_; }
  void setType(const std::string& type);
  // Negative masses count as 0.
  void setMass(float mass);
  float mass() const { return mass_; }
  void setAffectedAsset(const std::string& name);
  void setAffectedAsset(const std::shared_ptr<QKModel>& asset);
  std::int32_t affectedCode() const { return affectedCode_; }
  // The asset model of a positive code, else empty.
  std::shared_ptr<QKModel> affectedAsset() const { return affectedAssetModel(affectedCode_); }
  // The first mesh model of that name; none keeps the mesh.
  void setMesh(const std::string& name);
  void setMeshModel(const std::shared_ptr<QKModelMesh>& model) { mesh = model; }
  void setCollisionGroup(const std::string& name);
  std::string collisionGroupName() const;
  void rebuildShape();

  void setLinearVelocity(const btVector3& velocity);
  void setAngularVelocity(const btVector3& velocity);
  void clearVelocities();
  void setFriction(float friction);
  void setRestitution(float restitution);
  void setBodyGravity(const btVector3& gravity);
  void setLinearFactor(const btVector3& factor);
  void setAngularFactor(const btVector3& factor);
  void disableDeactivation(bool disable);
  // The origin the body would reach in `seconds`; zero without a body.
  btVector3 predictedPosition(float seconds) const;
  void setCreated(bool created);
  btVector3 linearVelocity() const;
  btVector3 angularVelocity() const;
  btVector3 bodyGravity() const;
  btVector3 linearFactor() const;
  float friction() const;
  float restitution() const;

  // The shape settings; they take effect at the next rebuildShape.
  std::string shapeKind;
  engine::Vec3 shapePosition;
  engine::Quaternion shapeRotation{0, 0, 0, 1};
  engine::Vec3 shapeScale{1, 1, 1};
  std::shared_ptr<QKModelMesh> mesh;

  // An entity touching the body: the contact points of the last manifold with it, and whether
  // the contact dispatch reported it since the last update.
  struct Contact {
    std::vector<btManifoldPoint> points;
    bool touched = false;
  };
  const std::unordered_map<QKEntityCc*, Contact>& contacts() const { return contacts_; }

 private:
  btCollisionShape* buildShape() const;
  // Whether the entity's place, the shape's size and the mass hold in the physics world; one
  // line names the model when not.
  bool withinWorld() const;
  // Whether the vector (a velocity, a gravity) holds in the physics world; one line names the
  // model when not, and the body keeps what it has.
  bool holdsVector(const btVector3& value, const char* what) const;
  // Names the model (the entity's, else the component's) as refused for its `what`.
  void refuseFar(const char* what) const;
  void createBody();
  void addBodyToWorld();
  // Out of the world and back in with the current type, group and mask.
  void readdBody();
  void onEntityDestroyed(QKEntityCc* entity);
  void sendSignal(const char* output, bool value);
  QKDiscreteDynamicsWorld* world() const;

  btRigidBody* body_ = nullptr;
  std::unique_ptr<btCollisionShape> shape_;
  QKCollisionOwner record_;
  bool initialised_ = false;
  bool physicsEnabled_ = false;
  // Whether the node stands where Bullet would not hold the body (said once for each stretch).
  mutable bool placeRefused_ = false;
  std::string bodyType_ = "kUknown";
  std::int32_t affectedCode_ = kAffectedNone;
  float mass_ = 0.0f;
  std::int32_t collisionGroup_ = 0;
  // The touched flags stand for the set of entities reported since the last update (always
  // among these), so that a frame of lasting contacts allocates nothing.
  std::unordered_map<QKEntityCc*, Contact> contacts_;
};
