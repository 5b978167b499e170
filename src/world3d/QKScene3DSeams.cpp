/*
 * Holds one maker pointer per kind of object, set by the install calls and read by the make calls.
 * A later install replaces the earlier maker and affects only objects made afterwards.
 */
#include "world3d/QKScene3DSeams.h"

namespace {

// Main thread only.
QKComponentContainerMaker gContainerMaker = nullptr;
QKScenePhysicsWorldMaker gPhysicsWorldMaker = nullptr;

}  // namespace

void installComponentContainerMaker(QKComponentContainerMaker maker) { gContainerMaker = maker; }

std::unique_ptr<QKComponentContainer> makeComponentContainer(const std::shared_ptr<QKModel>& owner,
                                                             QKScreenScene3D* scene, QKEntityCc* entity) {
  if (gContainerMaker != nullptr) {
    // A maker may answer null too; the owner then gets the base container, so the result is never
    // null.
    if (std::unique_ptr<QKComponentContainer> container = gContainerMaker(owner, scene, entity)) return container;
  }
  return std::make_unique<QKComponentContainer>();
}

void installScenePhysicsWorldMaker(QKScenePhysicsWorldMaker maker) { gPhysicsWorldMaker = maker; }

std::unique_ptr<QKScenePhysicsWorld> makeScenePhysicsWorld(QKScreenScene3D& scene) {
  // Unlike the container, this can be null.
  return gPhysicsWorldMaker != nullptr ? gPhysicsWorldMaker(scene) : nullptr;
}

const std::vector<QKEntityModelPart*>& QKComponentContainer::modelParts() const {
  // Static because a reference is returned; all containers without an override share it.
  static const std::vector<QKEntityModelPart*> none;
  return none;
}
