/*
 * Connects the physics of the 3D scenes to the components through two installed functions: one
 * makes a scene's physics world, the other finds an entity's rigid body. Contacts then come back
 * through the two overrides, which hand them to the component that owns the sensor or body.
 */
#include "components/QKComponentScenePhysics.h"

#include "components/QKComponentCollision.h"
#include "components/QKComponentPhysics3D.h"
#include "components/QKCompound.h"
#include "world3d/QKEntityAssetCc.h"
#include "world3d/QKScreenScene3D.h"

namespace {

std::unique_ptr<QKScenePhysicsWorld> makeComponentScenePhysics(QKScreenScene3D& scene) {
  return std::make_unique<QKComponentScenePhysics>(scene.sceneModel().get());
}

btRigidBody* findEntityRigidBody(QKEntityCc* entity) {
  auto* asset = dynamic_cast<QKEntityAssetCc*>(entity);
  if (asset == nullptr) return nullptr;
  // An entity whose container is not a QKCompound counts as having no body. Otherwise the first
  // physics component in list order decides, even if its own body is null.
  auto* container = dynamic_cast<QKCompound*>(&asset->components());
  if (container == nullptr) return nullptr;
  for (QKComponent* component : container->components()) {
    if (auto* physics = dynamic_cast<QKComponentPhysics3D*>(component)) return physics->rigidBody();
  }
  return nullptr;
}

}  // namespace

void QKComponentScenePhysics::sensorContact(const QKCollisionOwner& sensor, const QKCollisionOwner& other) {
  sensor.collisionComponent->recordContact(other);
}

void QKComponentScenePhysics::bodyContact(const QKCollisionOwner& body, const QKCollisionOwner& other,
                                          const btManifoldPoint* points, int count) {
  body.physicsComponent->recordContact(other, points, count);
}

void installComponentScenePhysics() {
  installScenePhysicsWorldMaker(&makeComponentScenePhysics);
  installEntityRigidBodyFinder(&findEntityRigidBody);
}
