// The move components that drive an entity's physics body in a scene's dynamics world: the
// timed velocity of the physics move, and the 3D move's placement of a kinematic body against
// its pull of a dynamic one.
#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include "components/ComponentsTestSupport.h"
#include "components/QKComponentPhysics3D.h"
#include "components/QKComponentScenePhysics.h"
#include "components/QKControlComponents.h"
#include "engine/base/AutoreleasePool.h"
#include "models/components/QKModelPhysics3DComponents.h"
#include "script/host/QKScriptController.h"
#include "support/SetAttribute.h"

namespace {

using modeltest::set;

class BodyMoves : public ::testing::Test {
 protected:
  void SetUp() override {
    QKModelController::getInstance()->clear();
    installComponents();
  }
  void TearDown() override {
    entities_.clear();
    engine::PoolManager::getInstance()->getCurrentPool()->clear();
    physics_.reset();
    installComponentContainerMaker(nullptr);
    QKModelController::getInstance()->clear();
    QKScriptController::destroyInstance();
  }

  // An entity at the origin, in the world, whose asset has a body of the type and the move
  // component model; initialised and started.
  QKEntityAssetCc* spawn(const std::string& type, const std::shared_ptr<QKModel>& move) {
    std::shared_ptr<QKModelComponentPhysics3D> body = QKModelComponentPhysics3D::create();
    set<QKAttributeBool>(*body, "Physics", true);
    set<QKAttributeStringList>(*body, "Object Type", type);
    set<QKAttributeStringList>(*body, "Collision Shape", std::string("kCubeShape"));
    set<QKAttributeStringList>(*body, "Affected Asset", std::string("0"));
    engine::RefPtr<QKEntityAssetCc> entity = componentstest::assetEntity("Mover", body);
    static_cast<QKCompound&>(entity->components()).addComponent(move);
    entity->setPhysicsWorld(physics_.get());
    entity->onSpawn();
    entity->components().startComponents();
    entities_.push_back(entity);
    return entity.get();
  }
  template <class C>
  static C* find(QKEntityAssetCc* entity) {
    for (QKComponent* component : static_cast<QKCompound&>(entity->components()).components()) {
      if (auto* typed = dynamic_cast<C*>(component)) return typed;
    }
    return nullptr;
  }
  static btRigidBody* bodyOf(QKEntityAssetCc* entity) { return find<QKComponentPhysics3D>(entity)->rigidBody(); }
  void frame(QKEntityAssetCc* entity) {
    entity->update(1.0f / 60.0f);
    physics_->step(1.0f / 60.0f);
  }

  std::unique_ptr<QKComponentScenePhysics> physics_ = std::make_unique<QKComponentScenePhysics>(nullptr);
  std::vector<engine::RefPtr<QKEntityAssetCc>> entities_;
};

TEST_F(BodyMoves, APhysicsMoveSetsOnlyItsNonZeroAxesForItsDuration) {
  std::shared_ptr<QKModelComponentPhysics3DMove> model = QKModelComponentPhysics3DMove::create();
  set<QKAttributeVector3D>(*model, "Linear Velocity", engine::Vec3(0, 5, 0));
  set<QKAttributeFloat>(*model, "Duration", 0.25f);
  QKEntityAssetCc* entity = spawn("kDynamic", model);
  btRigidBody* body = bodyOf(entity);
  ASSERT_NE(body, nullptr);
  body->setLinearVelocity(btVector3(3, 0, -2));
  auto* move = find<QKComponentPhysics3DMove>(entity);
  ASSERT_NE(move, nullptr);
  move->onBool(model->findAttribute("Enabled"), true);
  for (int i = 0; i < 10; ++i) {
    move->update(1.0f / 60.0f);
    EXPECT_FLOAT_EQ(body->getLinearVelocity().y(), 5.0f) << i;
    EXPECT_FLOAT_EQ(body->getLinearVelocity().x(), 3.0f) << i;
    EXPECT_FLOAT_EQ(body->getLinearVelocity().z(), -2.0f) << i;
  }
  // A quarter of a second in single precision: 15 subtractions of 1/60 leave a tiny remainder,
  // so the 16th update ends the move; afterwards the body is left alone.
  for (int i = 10; i < 15; ++i) move->update(1.0f / 60.0f);
  EXPECT_TRUE(move->isEnabled());
  move->update(1.0f / 60.0f);
  EXPECT_FALSE(move->isEnabled());
  body->setLinearVelocity(btVector3(0, -1, 0));
  move->update(1.0f / 60.0f);
  EXPECT_FLOAT_EQ(body->getLinearVelocity().y(), -1.0f);
  // A vector at "Angular Velocity" or "Linear Velocity" acts at once, on every axis.
  move->onVec3(model->findAttribute("Angular Velocity"), {0, 2, 0});
  EXPECT_FLOAT_EQ(body->getAngularVelocity().y(), 2.0f);
  move->onVec3(model->findAttribute("Linear Velocity"), {1, 0, 0});
  EXPECT_EQ(body->getLinearVelocity(), btVector3(1, 0, 0));
}

TEST_F(BodyMoves, A3DMovePlacesAKinematicBodyAndPullsADynamicOne) {
  for (const char* type : {"kKinematic", "kDynamic"}) {
    SCOPED_TRACE(type);
    std::shared_ptr<QKModelComponentMove3D> model = QKModelComponentMove3D::create();
    QKEntityAssetCc* entity = spawn(type, model);
    auto* move = find<QKComponentMove3D>(entity);
    ASSERT_NE(move, nullptr);
    move->onVec3(model->findAttribute("Position"), {100, 0, 0});
    move->update(1.0f / 60.0f);
    btRigidBody* body = bodyOf(entity);
    ASSERT_NE(body, nullptr);
    if (std::string(type) == "kKinematic") {
      EXPECT_EQ(entity->getPosition3D(), engine::Vec3(100, 0, 0));
    } else {
      // Not placed: pulled at "Force" (10) times the distance in physics units (100 x 0.02).
      EXPECT_EQ(entity->getPosition3D(), engine::Vec3(0, 0, 0));
      EXPECT_FLOAT_EQ(body->getLinearVelocity().x(), 20.0f);
      frame(entity);
      EXPECT_GT(entity->getPosition3D().x, 0.0f);
    }
  }
}

}  // namespace
