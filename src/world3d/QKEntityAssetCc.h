// The entity node of an entity asset: it shows an asset in the 3D scene and carries the
// behaviour components of that asset in its own container, initialised once the scene has
// attached it, started by the scene and updated with the entity every frame. The asset's look,
// its boxes and its physics bodies come with the components that make them.
#pragma once

#include <memory>
#include <vector>

#include "engine/math/AABB.h"
#include "engine/math/OBB.h"
#include "engine/math/Ray.h"
#include "world3d/QKEntityCc.h"

class QKComponentContainer;
class QKModelEntityAsset;
class QKScenePhysicsWorld;
class QKSprite3D;

class QKEntityAssetCc : public QKEntityCc {
 public:
  // Autoreleased.
  static QKEntityAssetCc* create(const std::shared_ptr<QKModelEntityAsset>& model, QKScreenScene3D* scene);

  // Initialises the components.
  void onSpawn() override;
  // The curves, then the components (one fixed step).
  void update(float dt) override;
  // In the scene's shadow-map pass, the 3D models that cast no shadow or blend are left out.
  void visit(engine::Renderer* renderer, const engine::Mat4& parentTransform, std::uint32_t parentFlags) override;
  // The node's, then every component's.
  void setGlobalZOrder(float order) override;
  // On: every 3D model takes its own "Receive Shadow" again; off: none receives, their own
  // flags kept.
  void setShadowsEnabled(bool enabled);

  // Boxes in model units: the merge of the 3D models' boxes in the entity's space (empty
  // without any), then through the node's own transform, then through each ancestor's too (the
  // axis-aligned box is boxed again at every level).
  engine::AABB localAABB() const;
  engine::AABB transformedAABB() const;
  engine::OBB transformedOBB() const;
  engine::AABB worldAABB() const;
  engine::OBB worldOBB() const;
  // Whether the ray (in scene units) meets the world box of any 3D model; `distance` gets the
  // nearest meeting, or the largest float.
  bool rayIntersection(const engine::Ray& ray, float* distance) const;

  QKComponentContainer& components() const { return *components_; }
  std::shared_ptr<QKModelEntityAsset> entityAssetModel() const;

  // The world the entity's bodies live in; null takes them out of it (before the world goes).
  void setPhysicsWorld(QKScenePhysicsWorld* world) { physicsWorld_ = world; }
  QKScenePhysicsWorld* physicsWorld() const { return physicsWorld_; }

 protected:
  QKEntityAssetCc(const std::shared_ptr<QKModelEntityAsset>& model, QKScreenScene3D* scene);
  ~QKEntityAssetCc() override;

 private:
  bool inShadowPass() const;

  std::unique_ptr<QKComponentContainer> components_;
  QKScenePhysicsWorld* physicsWorld_ = nullptr;
  // The models hidden for the shadow pass being drawn, kept to spare the allocation.
  std::vector<QKSprite3D*> hiddenForShadows_;
};
