// Physics in a running 3D scene: the bodies of the scene's entities fall in its frames, the
// linkers of the scene model join the entities they name, a linker made at run time joins
// the entities a script gives it at the next frame, and joints leave before the bodies they
// hold however the entities and their linkers go.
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

// Fixture that builds the scene in two stages: tests first fill the model through bodyEntity(),
// then open() navigates to it and runs frames. Tests reach live objects as raw pointers that the
// scene manages, so a pointer should not be used once its entity has been marked removed and
// frames have run.
class PhysicsScene : public screenstest::ScreensTest {
 protected:
  // The base fixture comes up first because the model is registered through its controller. The
  // world and component installers run before any test navigates, so their hooks are in place when
  // the scene opens.
  void SetUp() override {
    screenstest::ScreensTest::SetUp();
    installWorld3d();
    installComponents();
    model = QKModelScene::create();
    set<QKAttributeString>(*model, "Name", "Yard");
    controller()->addModel(model, QKModel::kAppend);
  }
  // The base fixture is torn down while the installed services and makers are still present. Only
  // then are these process-wide hooks cleared and the script controller instance destroyed, so the
  // next test starts with none left over.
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
    // The asset goes to the controller and the entity goes to the scene model. The entity refers
    // to the asset, so several entities can stand in one scene, each with its own body type.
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
  // Navigates to the scene model and runs two frames before looking at the result. The cast gives
  // null when the current scene is not of this type, so callers assert on it before use.
  QKScreenScene3D* open() {
    transitions()->navigate(model);
    frames(2);
    return dynamic_cast<QKScreenScene3D*>(transitions()->currentScene3D());
  }
  // Returns the first entity of that name, or null when there is none or when it is not an asset
  // entity. Names within one test therefore need to be distinct.
  static QKEntityAssetCc* found(QKScreenScene3D& scene, const std::string& name) {
    std::vector<QKEntityCc*> entities = scene.findEntity(name);
    return entities.empty() ? nullptr : dynamic_cast<QKEntityAssetCc*>(entities.front());
  }
  static btRigidBody* rigidOf(QKEntityAssetCc* entity) { return entityRigidBody(entity); }
  // Counts over the scene's entity list, which also holds linkers still waiting to join, so a
  // linker with no parent yet is counted too.
  static std::size_t linkersIn(const QKScreenScene3D& scene) {
    return std::count_if(scene.entities().begin(), scene.entities().end(),
                         [](QKEntityCc* e) { return dynamic_cast<QKEntityLinkerCc*>(e) != nullptr; });
  }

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
  // Halfway between the post at x = 0 and the door at x = 3. The axis is vertical, so gravity
  // cannot swing the door around it and the door's height should stay at 0.
  hinge->setPosition(engine::Vec3(1.5f, 0, 0));
  model->addChild(hinge, true);
  // Relies on the post being the first entity added to the model; putting another one ahead of it
  // would make the hinge join the wrong pair.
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
  // The crate starts at y = 4 over a floor centred at y = 0 and comes to rest with its centre at
  // 2, one cube height above the floor's centre.
  EXPECT_NEAR(rigidOf(crate)->getCenterOfMassPosition().y(), 2.0f, 0.05f);
  // The rigid body is measured in model units and the entity in scene units, hence the factor.
  // This checks that the body's movement reaches the entity that is drawn.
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
  // Until the next frame the new linker is pending: the entity list already contains it, but it
  // has no parent, no entities and no constraint.
  EXPECT_EQ(linker->getParent(), nullptr) << "it joins at the next frame";
  EXPECT_EQ(scene->pendingEntityCount(), 1u);
  EXPECT_NE(std::find(scene->entities().begin(), scene->entities().end(), linker), scene->entities().end());
  EXPECT_EQ(linker->entityA(), nullptr);
  EXPECT_EQ(linker->constraint(), nullptr);

  // Type and entities are set while the linker is still pending, so they are there when it joins
  // and its constraint is built in the next frame.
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
  // The bodies start at x = 0 and x = 3, so the gap should stay 3. Its length is compared, not its
  // components, so a turn of the welded pair does not matter. The height check shows that they
  // really fell, since two bodies at rest would keep the gap as well.
  const btVector3 gap = rigidOf(right)->getCenterOfMassPosition() - rigidOf(left)->getCenterOfMassPosition();
  EXPECT_LT(rigidOf(left)->getCenterOfMassPosition().y(), 9.5f);
  EXPECT_NEAR(gap.length(), 3.0f, 0.05f);

  // An entity that goes takes the joints on its body with it: the linker leaves the scene.
  left->markRemoved();
  // From here on only the right entity and the scene are used, because the left entity and the
  // linker have left.
  frames(2);
  EXPECT_TRUE(linkersOfEntity(right).empty());
  EXPECT_TRUE(scene->findEntity("Left").empty());
  EXPECT_EQ(linkersIn(*scene), 0u);

  // A linker left unbound builds nothing when it joins.
  QKEntityLinkerCc* loose = scene->createLinker();
  frames(1);
  EXPECT_EQ(loose->getParent(), scene);
  EXPECT_EQ(loose->constraint(), nullptr);
}

// Which of a model linker and the two entities it joins are marked removed in one frame.
struct LeavingTogetherCase {
  const char* name;
  bool first;
  bool second;
  bool linker;
};

// Adds only the parameter interface, since PhysicsScene already brings in the test base class.
class PhysicsSceneLeaving : public PhysicsScene, public ::testing::WithParamInterface<LeavingTogetherCase> {};

TEST_P(PhysicsSceneLeaving, JointsLeaveTheWorldBeforeTheirBodies) {
  const LeavingTogetherCase& c = GetParam();
  std::shared_ptr<QKModelEntityAsset> firstModel = bodyEntity("First", "kDynamic", engine::Vec3(0, 10, 0));
  std::shared_ptr<QKModelEntityAsset> secondModel = bodyEntity("Second", "kDynamic", engine::Vec3(3, 10, 0));
  bodyEntity("Other", "kDynamic", engine::Vec3(20, 10, 0));
  // Two joints on the same pair, made after the entities: the scene's order takes the linkers
  // out of its list before it lets the entities go.
  for (const char* type : {"kPoint", "kFixed"}) {
    std::shared_ptr<QKModelEntityLinker> linker = QKModelEntityLinker::create();
    set<QKAttributeStringList>(*linker, "Type", std::string(type));
    linker->setPosition(engine::Vec3(1.5f, 10, 0));
    model->addChild(linker, true);
    linker->setEntities(firstModel, secondModel);
  }
  QKScreenScene3D* scene = open();
  ASSERT_NE(scene, nullptr);
  QKEntityAssetCc* first = found(*scene, "First");
  QKEntityAssetCc* second = found(*scene, "Second");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  // Kept as a copy, so marking the linkers removed below walks a list that does not change
  // underneath the loop.
  const std::vector<QKEntityLinkerCc*> linkers = linkersOfEntity(first);
  ASSERT_EQ(linkers.size(), 2u);
  EXPECT_EQ(linkersOfEntity(second), linkers);
  // Fetched while the first entity is still present, because some cases remove it and the world is
  // inspected afterwards.
  btDynamicsWorld* world = dynamicsWorldOf(first);
  ASSERT_NE(world, nullptr);
  // Both joints must exist beforehand, otherwise the later count of zero would prove nothing.
  ASSERT_EQ(world->getNumConstraints(), 2);

  if (c.first) first->markRemoved();
  if (c.second) second->markRemoved();
  if (c.linker) {
    for (QKEntityLinkerCc* linker : linkers) linker->markRemoved();
  }
  frames(3);
  EXPECT_EQ(world->getNumConstraints(), 0);
  // The flag is also the expected result: an entity is missing exactly when its case marked it, so
  // losing a joint must not take the other entity along.
  EXPECT_EQ(scene->findEntity("First").empty(), c.first);
  EXPECT_EQ(scene->findEntity("Second").empty(), c.second);
  EXPECT_FALSE(scene->findEntity("Other").empty());
  EXPECT_EQ(linkersIn(*scene), 0u);
  // Removed entities are replaced by null before anything touches them. For "FirstEntity" the list
  // is null and second, so only second is checked; when both go, the loop checks nothing.
  for (QKEntityAssetCc* kept : {c.first ? nullptr : first, c.second ? nullptr : second}) {
    if (kept == nullptr) continue;
    EXPECT_TRUE(kept->linkedEntities().empty());
    EXPECT_TRUE(linkersOfEntity(kept).empty());
    // A Bullet body keeps its own list of joint pointers apart from the world's, so an empty world
    // list alone does not show that the kept body has let go of them.
    EXPECT_EQ(entityRigidBody(kept)->getNumConstraintRefs(), 0);
  }
  // The world goes on with what is left.
  frames(10);
}

// Each row removes at least one entity, which is what makes zero joints the right expectation; a
// row with all flags false would leave both joints and fail. The names become test name suffixes,
// so they must be unique and free of spaces and punctuation.
const LeavingTogetherCase kLeavingTogetherCases[] = {
    {"FirstEntity", true, false, false},
    {"SecondEntity", false, true, false},
    {"BothEntities", true, true, false},
    {"BothEntitiesAndTheLinkers", true, true, true},
};

INSTANTIATE_TEST_SUITE_P(Together, PhysicsSceneLeaving, ::testing::ValuesIn(kLeavingTogetherCases),
                         [](const ::testing::TestParamInfo<LeavingTogetherCase>& info) { return info.param.name; });

}  // namespace
