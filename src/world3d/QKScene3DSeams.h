// What the 3D scene and its entities need of the layers above them: the container of behaviour
// components that the scene and every asset entity own, and the physics world the scene steps.
// Those layers install their makers here at start-up; the 3D scene includes none of them.
// Without an installed maker an owner gets an empty container and the scene no physics world.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "model/QKModelMemory.h"

class QKEntityCc;
class QKEntityModelPart;
class QKModel;
class QKScreenScene3D;

// The behaviour components of one owner (an asset entity or the 3D scene), in their order.
class QKComponentContainer {
 public:
  QK_LINE_POOLED_OBJECT
  virtual ~QKComponentContainer() = default;
  virtual void initComponents() {}
  virtual void startComponents() {}
  virtual void updateComponents(float dt) { (void)dt; }
  virtual std::size_t componentCount() const { return 0; }
  // The components that show 3D models, in the order they were added (not owned).
  virtual const std::vector<QKEntityModelPart*>& modelParts() const;
  // Every component gets the order (a 3D model passes it to its node).
  virtual void setComponentsGlobalZOrder(float order) { (void)order; }
  // Every component's last call (its removal hook), once each, while the owner is still whole:
  // the owner makes it before it goes.
  virtual void runRemoveHooks() {}
  // The removal hooks not run yet, then every component is let go; the container stays, empty.
  virtual void releaseComponents() {}
};

// Makes the container of an owner model (the asset an entity shows, or the scene model; may be
// empty) for its scene, and for the entity when the owner is one (null for the scene's own).
using QKComponentContainerMaker = std::unique_ptr<QKComponentContainer> (*)(const std::shared_ptr<QKModel>& owner,
                                                                            QKScreenScene3D* scene, QKEntityCc* entity);
// Not owned; null restores the empty containers. Main thread only.
void installComponentContainerMaker(QKComponentContainerMaker maker);
std::unique_ptr<QKComponentContainer> makeComponentContainer(const std::shared_ptr<QKModel>& owner,
                                                             QKScreenScene3D* scene, QKEntityCc* entity);

// The scene's dynamics world: one fixed step per frame, then the contacts to the components that
// watch them. The scene deletes it last, after every body held by an entity has left it.
class QKScenePhysicsWorld {
 public:
  virtual ~QKScenePhysicsWorld() = default;
  virtual void step(float dt) = 0;
  virtual void dispatchContacts() = 0;
};

using QKScenePhysicsWorldMaker = std::unique_ptr<QKScenePhysicsWorld> (*)(QKScreenScene3D& scene);
void installScenePhysicsWorldMaker(QKScenePhysicsWorldMaker maker);
std::unique_ptr<QKScenePhysicsWorld> makeScenePhysicsWorld(QKScreenScene3D& scene);
