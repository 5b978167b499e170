// The entity node of an entity asset: it shows an asset in the 3D scene and carries the
// behaviour components of that asset in its own container, initialised once the scene has
// attached it, started by the scene and updated with the entity every frame. The asset's look,
// its boxes and its physics bodies come with the components that make them.
#pragma once

#include <memory>

#include "world3d/QKEntityCc.h"

class QKComponentContainer;
class QKModelEntityAsset;
class QKScenePhysicsWorld;

class QKEntityAssetCc : public QKEntityCc {
 public:
  // Autoreleased.
  static QKEntityAssetCc* create(const std::shared_ptr<QKModelEntityAsset>& model, QKScreenScene3D* scene);

  // Initialises the components.
  void onSpawn() override;
  // The curves, then the components (one fixed step).
  void update(float dt) override;

  QKComponentContainer& components() const { return *components_; }
  std::shared_ptr<QKModelEntityAsset> entityAssetModel() const;

  // The world the entity's bodies live in; null takes them out of it (before the world goes).
  void setPhysicsWorld(QKScenePhysicsWorld* world) { physicsWorld_ = world; }
  QKScenePhysicsWorld* physicsWorld() const { return physicsWorld_; }

 protected:
  QKEntityAssetCc(const std::shared_ptr<QKModelEntityAsset>& model, QKScreenScene3D* scene);
  ~QKEntityAssetCc() override;

 private:
  std::unique_ptr<QKComponentContainer> components_;
  QKScenePhysicsWorld* physicsWorld_ = nullptr;
};
