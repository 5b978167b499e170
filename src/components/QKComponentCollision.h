// The trigger of an asset entity: a sensor in the scene's dynamics world that follows the
// entity and pushes nothing. It sends true on "Collide" for each entity that starts touching
// it and, in its next update, one false once nothing touches it any more; its affected asset
// says which entities count. Its input "Enabled" switches it.
#pragma once

#include <memory>
#include <string>
#include <unordered_set>

#include "components/QKComponent.h"
#include "engine/math/Quaternion.h"
#include "world3d/QKPhysicsWorld.h"

class btCollisionShape;
class btPairCachingGhostObject;
class QKModelMesh;

class QKComponentCollision : public QKComponent {
 public:
  QKComponentCollision();
  ~QKComponentCollision() override;

  // While enabled: the sensor follows its node, and the entities no contact reported since the
  // last update leave (one false for all of them).
  void update(float dt) override;
  // Reads the shape and "Affected Asset", makes the sensor and applies "Enabled".
  void init() override;
  // Puts the sensor into the world or takes it out. Without a world, nothing; without a shape,
  // only the flag; for a code that takes nothing, the component stays disabled.
  void setEnabled(bool enabled) override;
  void onBool(QKBaseAttribute* input, bool value) override;

  // From the scene's contact dispatch after each step.
  void recordContact(const QKCollisionOwner& other);
  void rebuildShape();
  void setAffectedAsset(const std::string& name);
  void setAffectedAsset(const std::shared_ptr<QKModel>& asset);
  std::int32_t affectedCode() const { return affectedCode_; }
  // The asset model of a positive code, else empty.
  std::shared_ptr<QKModel> affectedAsset() const;
  std::string affectedAssetName() const { return affectedCodeName(affectedCode_); }
  // The first mesh model of that name; none keeps the mesh.
  void setMesh(const std::string& name);
  void setMeshModel(const std::shared_ptr<QKModelMesh>& model) { mesh = model; }
  QKEntityCc* lastEntered() const { return lastEntered_; }
  const std::unordered_set<QKEntityCc*>& inside() const { return inside_; }
  btPairCachingGhostObject* ghost() const { return ghost_.get(); }

  // The shape settings; they take effect at the next rebuildShape.
  std::string shapeKind;
  engine::Vec3 shapePosition;
  engine::Quaternion shapeRotation{0, 0, 0, 1};
  engine::Vec3 shapeScale{1, 1, 1};
  std::shared_ptr<QKModelMesh> mesh;

 private:
  btCollisionShape* buildShape() const;
  bool fixedRotation() const;
  bool inWorld() const;
  void onEntityDestroyed(QKEntityCc* entity);
  void applyAffectedCode(std::int32_t code);
  void sendCollide(bool value);
  QKDiscreteDynamicsWorld* world() const;

  std::unordered_set<QKEntityCc*> inside_;
  // Whether a contact was recorded since the last update. Every contact renews the whole of
  // inside_ (nothing leaves while anything at all still touches the sensor), so a flag says
  // all a copy of the set would, at no cost per contact.
  bool touched_ = false;
  QKEntityCc* lastEntered_ = nullptr;
  std::int32_t affectedCode_ = kAffectedNone;
  struct GhostDeleter {
    void operator()(btPairCachingGhostObject* ghost) const;
  };
  std::unique_ptr<btPairCachingGhostObject, GhostDeleter> ghost_;
  QKCollisionOwner record_;
  // Enabled, then taken out because the affected code takes nothing.
  bool heldOutByCode_ = false;
};
