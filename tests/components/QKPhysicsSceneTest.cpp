// Physics in a running 3D scene: the bodies of the scene's entities fall in its frames, the
// linkers of the scene model join the entities they name, and a linker made at run time joins
// the entities a script gives it at the next frame.
#include <btBulletDynamicsCommon.h>

#include <algorithm>

#include "components/QKComponentPhysics3D.h"
#include "components/QKCompound.h"
#include "models/QKModelScene.h"
#include "models/components/QKModelPhysics3DComponents.h"
#include "models/entities/QKModelActorAssets.h"
#include "models/entities/QKModelEntityAsset.h"
#include "models/entities/QKModelEntityLinker.h"
#include "screens/ScreensTestSupport.h"
#include "script/host/QKScriptController.h"
#include "world3d/QKEntityAssetCc.h"
#include "world3d/QKEntityLinkerCc.h"
#include "world3d/QKEntityLinkers.h"
#include "world3d/QKScenePhysics.h"
#include "world3d/QKScreenScene3D.h"

namespace {

using screenstest::set;

class PhysicsScene : public screenstest::ScreensTest {
 protected:
  void SetUp() override {
    screenstest::ScreensTest::SetUp();
    installWorld3d();
    installComponents();
    model = QKModelScene::create();
    set<QKAttributeString>(*model, "Name", "Yard");
    controller()->addModel(model, QKModel::kAppend);
  }
  void TearDown() override {
    screenstest::ScreensTest::TearDown();
    QKScreen3DServices::install(nullptr);
    installComponentContainerMaker(nullptr);
    installScenePhysicsWorldMaker(nullptr);
    QKScriptController::destroyInstance();
  }

  // An entity in the scene model at `at` (model units) showing a new asset with a cube body of
  // that type.
  std::shared_ptr<QKModelEntityAsset> bodyEntity(const std::string& name, const std::string& type,
                                                 const engine::Vec3& at) {
    std::shared_ptr<QKModelComponentPhysics3D> body = QKModelComponentPhysics3D::create();
    set<QKAttributeBool>(*body, "Physics", true);
    set<QKAttributeStringList>(*body, "Object Type", type);
    set<QKAttributeStringList>(*body, "Collision Shape", std::string("kCubeShape"));
    set<QKAttributeStringList>(*body, "Affected Asset", std::string("0"));
    std::shared_ptr<QKModelAssetActor> asset = QKModelAssetActor::create();
    asset->setName(name);
    asset->addChild(body, true);
    controller()->addModel(asset, QKModel::kAppend);
    std::shared_ptr<QKModelEntityAsset> entity = QKModelEntityAsset::create();
    entity->setAsset(asset);
    entity->setPosition(at);
    model->addChild(entity, true);
    return entity;
  }
  QKScreenScene3D* open() {
    transitions()->navigate(model);
    frames(2);
    return dynamic_cast<QKScreenScene3D*>(transitions()->currentScene3D());
  }
  static QKEntityAssetCc* found(QKScreenScene3D& scene, const std::string& name) {
    std::vector<QKEntityCc*> entities = scene.findEntity(name);
    return entities.empty() ? nullptr : dynamic_cast<QKEntityAssetCc*>(entities.front());
  }
  static btRigidBody* rigidOf(QKEntityAssetCc* entity) { return entityRigidBody(entity); }

  std::shared_ptr<QKModelScene> model;
};

TEST_F(PhysicsScene, ModelLinkerJoinsItsEntitiesAndBodiesFallInTheFrames) {
  bodyEntity("Post", "kStatic", engine::Vec3(0, 0, 0));
  std::shared_ptr<QKModelEntityAsset> doorModel = bodyEntity("Door", "kDynamic", engine::Vec3(3, 0, 0));
  bodyEntity("Floor", "kStatic", engine::Vec3(20, 0, 0));
  bodyEntity("Crate", "kDynamic", engine::Vec3(20, 4, 0));
  std::shared_ptr<QKModelEntityLinker> hinge = QKModelEntityLinker::create();
  set<QKAttributeStringList>(*hinge, "Type", std::string("kHinge"));
  set<QKAttributeStringList>(*hinge, "Hinge Axis", std::string("kY"));
  hinge->setPosition(engine::Vec3(1.5f, 0, 0));
  model->addChild(hinge, true);
  std::shared_ptr<QKModelEntityAsset> postModel =
      modelCast<QKModelEntityAsset>(model->childrenOfKind<QKModelEntity>().front());
  hinge->setEntities(postModel, doorModel);

  QKScreenScene3D* scene = open();
  ASSERT_NE(scene, nullptr);
  ASSERT_NE(scene->physicsWorld(), nullptr);
  QKEntityAssetCc* post = found(*scene, "Post");
  QKEntityAssetCc* door = found(*scene, "Door");
  ASSERT_NE(post, nullptr);
  ASSERT_NE(door, nullptr);
  std::vector<QKEntityLinkerCc*> linkers = linkersOfEntity(door);
  ASSERT_EQ(linkers.size(), 1u);
  QKEntityLinkerCc* linker = linkers.front();
  EXPECT_EQ(linker->getParent(), scene);
  EXPECT_EQ(linker->entityA(), post);
  EXPECT_EQ(linker->entityB(), door);
  ASSERT_NE(linker->constraint(), nullptr);
  EXPECT_EQ(linker->constraint()->getConstraintType(), HINGE_CONSTRAINT_TYPE);
  EXPECT_EQ(post->linkedEntities(), std::vector<QKEntityCc*>{door});
  EXPECT_EQ(door->linkedEntities(), std::vector<QKEntityCc*>{post});

  // The hinge holds the door up against gravity while the crate falls onto its floor.
  QKEntityAssetCc* crate = found(*scene, "Crate");
  ASSERT_NE(crate, nullptr);
  frames(90);
  EXPECT_NEAR(rigidOf(door)->getCenterOfMassPosition().y(), 0.0f, 0.05f);
  EXPECT_NEAR(rigidOf(crate)->getCenterOfMassPosition().y(), 2.0f, 0.05f);
  EXPECT_NEAR(crate->getPosition3D().y, 2.0f * QKEntityCc::kSceneUnitsPerModelUnit, 2.5f);
}

TEST_F(PhysicsScene, RunTimeLinkerJoinsAtTheNextFrame) {
  bodyEntity("Left", "kDynamic", engine::Vec3(0, 10, 0));
  bodyEntity("Right", "kDynamic", engine::Vec3(3, 10, 0));
  QKScreenScene3D* scene = open();
  ASSERT_NE(scene, nullptr);
  QKEntityAssetCc* left = found(*scene, "Left");
  QKEntityAssetCc* right = found(*scene, "Right");
  ASSERT_NE(left, nullptr);
  ASSERT_NE(right, nullptr);

  QKEntityLinkerCc* linker = scene->createLinker();
  ASSERT_NE(linker, nullptr);
  EXPECT_EQ(linker->model()->name(), "Linker");
  EXPECT_EQ(linker->getParent(), nullptr) << "it joins at the next frame";
  EXPECT_EQ(scene->pendingEntityCount(), 1u);
  EXPECT_NE(std::find(scene->entities().begin(), scene->entities().end(), linker), scene->entities().end());
  EXPECT_EQ(linker->entityA(), nullptr);
  EXPECT_EQ(linker->constraint(), nullptr);

  linker->setTypeName("kFixed");
  linker->setEntities(left, right);
  frames(1);
  EXPECT_EQ(linker->getParent(), scene);
  EXPECT_EQ(linker->entityA(), left) << "the script's entities stand";
  ASSERT_NE(linker->constraint(), nullptr);
  EXPECT_EQ(linker->linkedB(), right);
  EXPECT_EQ(linkersOfEntity(left), std::vector<QKEntityLinkerCc*>{linker});

  // Welded, the two fall together at their distance.
  frames(30);
  const btVector3 gap = rigidOf(right)->getCenterOfMassPosition() - rigidOf(left)->getCenterOfMassPosition();
  EXPECT_LT(rigidOf(left)->getCenterOfMassPosition().y(), 9.5f);
  EXPECT_NEAR(gap.length(), 3.0f, 0.05f);

  // An entity that goes takes the joints on its body with it: the linker leaves the scene.
  left->markRemoved();
  frames(2);
  EXPECT_TRUE(linkersOfEntity(right).empty());
  EXPECT_TRUE(scene->findEntity("Left").empty());
  const std::size_t linkersLeft = std::count_if(scene->entities().begin(), scene->entities().end(),
                                                [](QKEntityCc* e) { return dynamic_cast<QKEntityLinkerCc*>(e); });
  EXPECT_EQ(linkersLeft, 0u);

  // A linker left unbound builds nothing when it joins.
  QKEntityLinkerCc* loose = scene->createLinker();
  frames(1);
  EXPECT_EQ(loose->getParent(), scene);
  EXPECT_EQ(loose->constraint(), nullptr);
}

}  // namespace
