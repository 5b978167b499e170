#include "components/QKComponentScenePhysics.h"

#include "components/QKComponentCollision.h"
#include "components/QKComponentPhysics3D.h"
#include "world3d/QKScreenScene3D.h"

namespace {

std::unique_ptr<QKScenePhysicsWorld> makeComponentScenePhysics(QKScreenScene3D& scene) {
  return std::make_unique<QKComponentScenePhysics>(scene.sceneModel().get());
}

}  // namespace

void QKComponentScenePhysics::sensorContact(const QKCollisionOwner& sensor, const QKCollisionOwner& other) {
  sensor.collisionComponent->recordContact(other);
}

void QKComponentScenePhysics::bodyContact(const QKCollisionOwner& body, const QKCollisionOwner& other,
                                          const btManifoldPoint* points, int count) {
  body.physicsComponent->recordContact(other, points, count);
}

void installComponentScenePhysics() { installScenePhysicsWorldMaker(&makeComponentScenePhysics); }
