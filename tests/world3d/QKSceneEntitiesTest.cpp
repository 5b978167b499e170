// The 3D scene's world: its background, the entity factory, the fixed frame that attaches,
// updates, purges and removes entities, the render passes, and the entity base (curves, model
// changes, the physics transform).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

#include "QKBuildSettings.h"
#include "app/util/QKMathHelpers.h"
#include "engine/2d/Camera.h"
#include "engine/renderer/Renderer.h"
#include "model/QKAnimationCurve.h"
#include "model/QKAttributeVector3D.h"
#include "model/QKPackedMap.h"
#include "models/QKModelScene.h"
#include "models/entities/QKModelActorAssets.h"
#include "models/entities/QKModelCamera.h"
#include "models/entities/QKModelEntityAsset.h"
#include "models/entities/QKModelLights.h"
#include "package/QKKeyDictionary.h"
#include "screens/ScreensTestSupport.h"
#include "script/host/QKScriptController.h"
#include "support/LogCapture.h"
#include "world3d/QKEntityAssetCc.h"
#include "world3d/QKEntityCameraCc.h"
#include "world3d/QKRenderPass.h"
#include "world3d/QKScreenScene3D.h"

namespace {

using screenstest::set;

class SceneWorld : public screenstest::ScreensTest {
 protected:
  void SetUp() override {
    screenstest::ScreensTest::SetUp();
    installWorld3d();
    model = QKModelScene::create();
    set<QKAttributeString>(*model, "Name", "World");
    controller()->addModel(model, QKModel::kAppend);
  }
  void TearDown() override {
    screenstest::ScreensTest::TearDown();
    QKScreen3DServices::install(nullptr);
  }

  // Opens the scene model and runs the frame that shows it and the world's first frame.
  QKScreenScene3D* open() {
    transitions()->navigate(model);
    frames(2);
    return dynamic_cast<QKScreenScene3D*>(transitions()->currentScene3D());
  }
  // An entity of a new asset of that name, under the parent model.
  template <class Asset = QKModelAssetActor>
  static std::shared_ptr<QKModelEntityAsset> entityOf(const std::string& assetName, QKModel& parent) {
    std::shared_ptr<Asset> asset = Asset::create();
    asset->setName(assetName);
    controller()->addModel(asset, QKModel::kAppend);
    std::shared_ptr<QKModelEntityAsset> entity = QKModelEntityAsset::create();
    entity->setAsset(asset);
    parent.addChild(entity, true);
    return entity;
  }
  static std::shared_ptr<QKModelCamera> cameraUnder(QKModel& parent) {
    std::shared_ptr<QKModelCamera> camera = QKModelCamera::create();
    parent.addChild(camera, true);
    return camera;
  }

  std::shared_ptr<QKModelScene> model;
};

TEST_F(SceneWorld, TheDefaultBackgroundClearsToTheModelsGrey) {
  QKScreenScene3D* scene = open();
  ASSERT_NE(scene, nullptr);
  const engine::Color4F expected(37.0f / 255.0f, 37.0f / 255.0f, 37.0f / 255.0f, 1.0f);
  EXPECT_EQ(scene->backgroundColor(), expected);
  EXPECT_EQ(renderer()->getClearColor(), expected);
  EXPECT_NE(scene->scenePath(), nullptr);
  EXPECT_EQ(scene->physicsWorld(), nullptr);  // none without an installed physics world
}

TEST_F(SceneWorld, ACameraThreeLevelsDeepIsBuiltFirstThenMovedUnderItsParent) {
  std::shared_ptr<QKModelEntityAsset> outer = entityOf("Outer", *model);
  std::shared_ptr<QKModelEntityAsset> middle = entityOf("Middle", *outer);
  std::shared_ptr<QKModelEntityAsset> inner = entityOf("Inner", *middle);
  cameraUnder(*inner);
  cameraUnder(*model);  // a second camera model makes no second camera
  QKScreenScene3D* scene = open();
  ASSERT_NE(scene, nullptr);
  QKEntityCameraCc* camera = scene->cameraEntity();
  ASSERT_NE(camera, nullptr);
  ASSERT_FALSE(scene->entities().empty());
  EXPECT_EQ(scene->entities().front(), camera);
  // The second camera model's parent is the scene: the walk reaches it last and moves the one
  // camera there.
  EXPECT_EQ(camera->getParent(), scene);
  int cameras = 0;
  for (QKEntityCc* entity : scene->entities()) cameras += dynamic_cast<QKEntityCameraCc*>(entity) != nullptr;
  EXPECT_EQ(cameras, 1);
  EXPECT_EQ(scene->entities().size(), 4u);
}

TEST_F(SceneWorld, ACameraIsMovedUnderTheEntityThatHoldsItsModel) {
  std::shared_ptr<QKModelEntityAsset> outer = entityOf("Outer", *model);
  std::shared_ptr<QKModelEntityAsset> middle = entityOf("Middle", *outer);
  cameraUnder(*middle);
  QKScreenScene3D* scene = open();
  ASSERT_NE(scene, nullptr);
  ASSERT_NE(scene->cameraEntity(), nullptr);
  auto* parent = dynamic_cast<QKEntityAssetCc*>(scene->cameraEntity()->getParent());
  ASSERT_NE(parent, nullptr);
  EXPECT_EQ(parent->model(), middle);
}

TEST_F(SceneWorld, EntitiesMadeInAFrameJoinAtTheNext) {
  std::shared_ptr<QKModelAssetActor> actor = QKModelAssetActor::create();
  actor->setName("Bob");
  controller()->addModel(actor, QKModel::kAppend);
  std::shared_ptr<QKModelAssetUnitActor> unit = QKModelAssetUnitActor::create();
  unit->setName("Bob");
  controller()->addModel(unit, QKModel::kAppend);
  QKScreenScene3D* scene = open();
  ASSERT_NE(scene, nullptr);
  const std::size_t before = scene->entities().size();

  QKEntityCc* made = scene->createEntityByName("Bob", nullptr, false);
  ASSERT_NE(made, nullptr);
  // The unit actor wins over the actor of the same name, and is no character.
  EXPECT_EQ(modelCast<QKModelEntityAsset>(made->model())->asset(), unit);
  EXPECT_TRUE(scene->charactersCopy().empty());
  EXPECT_EQ(made->getParent(), scene);  // attached at once
  EXPECT_EQ(scene->entities().size(), before);
  EXPECT_EQ(scene->pendingEntityCount(), 1u);
  QKEntityCc* clone = scene->cloneEntity(made, nullptr);
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->getParent(), nullptr);  // a clone waits for the next frame
  frames(1);
  EXPECT_EQ(scene->entities().size(), before + 2);
  EXPECT_EQ(clone->getParent(), scene);
  EXPECT_EQ(scene->pendingEntityCount(), 0u);
  EXPECT_EQ(scene->findEntity("Bob").size(), 2u);
  EXPECT_EQ(scene->createEntityByName("Nobody", nullptr, false), nullptr);
  EXPECT_EQ(scene->createEntityFromModel(nullptr, nullptr, false), nullptr);
}

// The bound of the entities a scene holds: past it the factory makes nothing and the scene says so
// once in its run; a tree begun is built whole; entities that leave make room again.
TEST_F(SceneWorld, PastItsBoundTheFactoryMakesNothingAndTheSceneSaysSoOnce) {
  struct Bound {
    std::size_t kept = QKScreenScene3D::maxEntities();
    ~Bound() { QKScreenScene3D::setMaxEntities(kept); }
  } restore;
  QKScreenScene3D::setMaxEntities(3);
  std::shared_ptr<QKModelAssetUnitActor> rock = QKModelAssetUnitActor::create();
  controller()->addModel(rock, QKModel::kAppend);
  // A tree of two: an entity with a child entity.
  std::shared_ptr<QKModelEntityAsset> pair = QKModelEntityAsset::create();
  pair->setAsset(rock);
  std::shared_ptr<QKModelEntityAsset> child = QKModelEntityAsset::create();
  child->setAsset(rock);
  pair->addChild(child, true);
  LogCapture log;
  QKScreenScene3D* scene = open();
  ASSERT_NE(scene, nullptr);
  ASSERT_NE(scene->createEntityFromModel(rock, nullptr, true), nullptr);
  ASSERT_NE(scene->createEntityTree(pair, scene, 0, true), nullptr);  // two and three: begun under the bound
  EXPECT_EQ(scene->heldEntityCount(), 3u);
  EXPECT_EQ(scene->createEntityFromModel(rock, nullptr, true), nullptr);
  EXPECT_EQ(scene->cloneEntity(scene->entities().empty() ? nullptr : scene->entities().front(), nullptr), nullptr);
  EXPECT_EQ(scene->createLinker(), nullptr);
  frames(1);
  ASSERT_EQ(scene->entities().size(), 3u);
  EXPECT_EQ(scene->createEntityFromModel(rock, nullptr, true), nullptr);
  const std::string reached =
      "[QKScreenScene3D] scene \"World\" holds 3 entities, the most a scene may hold: no entity is made until some "
      "are removed";
  const auto reports = [&] {
    const std::vector<std::string> lines = log.lines();
    return std::count(lines.begin(), lines.end(), reached);
  };
  EXPECT_EQ(reports(), 1);
  scene->entities().front()->markRemoved();
  frames(1);
  EXPECT_NE(scene->createEntityFromModel(rock, nullptr, true), nullptr);
  frames(1);
  EXPECT_EQ(scene->entities().size(), 3u);
  EXPECT_EQ(reports(), 1);
}

// What scripts made is bounded by what it holds: each entity a script made holds its make's
// measured cost until it goes, past the bound scripts get null (said once in the scene's run), and
// entities removed give their share back.
TEST_F(SceneWorld, WhatScriptMadeEntitiesHoldIsBounded) {
  struct Bound {
    ~Bound() { QKScreenScene3D::setScriptEntityBound(0); }
  } restore;
  constexpr std::uint64_t kBound = std::uint64_t{1} << 20;
  QKScreenScene3D::setScriptEntityBound(kBound);
  std::shared_ptr<QKModelAssetUnitActor> rock = QKModelAssetUnitActor::create();
  controller()->addModel(rock, QKModel::kAppend);
  LogCapture log;
  QKScreenScene3D* scene = open();
  ASSERT_NE(scene, nullptr);
  const std::size_t own = scene->heldEntityCount();
  // Made a few a frame, so that the make's measurements end as they do in a game.
  const auto makeUntilRefused = [&] {
    std::size_t made = 0;
    while (made < 20000 && scene->createEntityFromModel(rock, nullptr, true) != nullptr) {
      if (++made % 50 == 0) frames(1);
    }
    frames(1);
    return made;
  };
  const std::size_t made = makeUntilRefused();
  ASSERT_GT(made, 10u);
  ASSERT_LT(made, 20000u);
  EXPECT_EQ(scene->scriptEntityCount(), made);
  EXPECT_EQ(scene->heldEntityCount(), own + made);
  // Each holds something (an entity node and its model at least), and they hold what fits.
  const std::uint64_t held = scene->scriptEntityBytes();
  EXPECT_GE(held / made, 512u);
  EXPECT_LE(held, kBound);
  EXPECT_EQ(scene->cloneEntity(scene->entities().back(), nullptr), nullptr);
  // Said once: how many they are, what they hold, and the bound.
  const std::string begins =
      "[QKScreenScene3D] scene \"World\": the " + std::to_string(made) + " entities scripts made hold ";
  const std::string ends =
      " MiB and the scripts' objects 0.0 MiB, as much as scripts may hold (1 MiB): scripts make no entity until some "
      "are removed";
  const auto reports = [&] {
    const std::vector<std::string> lines = log.lines();
    return std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
      return line.find("as much as scripts may hold") != std::string::npos;
    });
  };
  EXPECT_EQ(reports(), 1) << ::testing::PrintToString(log.lines());
  const std::vector<std::string> lines = log.lines();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [&](const std::string& line) {
                            // What they hold then, in tenths of a MiB: near the bound.
                            return line.rfind(begins, 0) == 0 && line.size() == begins.size() + 3 + ends.size() &&
                                   (line.compare(begins.size(), 3, "0.9") == 0 ||
                                    line.compare(begins.size(), 3, "1.0") == 0) &&
                                   line.compare(begins.size() + 3, std::string::npos, ends) == 0;
                          }),
            1)
      << ::testing::PrintToString(lines);
  // Ten removed: their share goes back, and ten more are made in their place.
  const std::vector<QKEntityCc*> entities = scene->entities();
  for (std::size_t i = entities.size() - 10; i < entities.size(); ++i) entities[i]->markRemoved();
  frames(1);
  EXPECT_EQ(scene->scriptEntityCount(), made - 10);
  EXPECT_LT(scene->scriptEntityBytes(), held);
  const std::size_t again = makeUntilRefused();
  EXPECT_GE(again, 9u);
  EXPECT_LE(again, 11u);
  EXPECT_LE(scene->scriptEntityBytes(), kBound);
  EXPECT_EQ(reports(), 1);
  // All removed: nothing is held.
  for (QKEntityCc* entity : scene->entities()) {
    if (entity->scriptCharge().make) entity->markRemoved();
  }
  frames(1);
  EXPECT_EQ(scene->scriptEntityCount(), 0u);
  EXPECT_EQ(scene->scriptEntityBytes(), 0u);
  EXPECT_EQ(scene->heldEntityCount(), own);
}

// What the rest of the player holds is no part of it: textures decoded at their first draw, sound
// effects, the GL driver and screens over the scene grow the process while the scene runs, and
// scripts still make entities while they hold little. Here the stand-in is 600 MiB of the heap,
// written through, taken after the scene opened.
TEST_F(SceneWorld, ScriptsMakeEntitiesWhateverElseThePlayerLoads) {
  std::shared_ptr<QKModelAssetUnitActor> rock = QKModelAssetUnitActor::create();
  controller()->addModel(rock, QKModel::kAppend);
  LogCapture log;
  QKScreenScene3D* scene = open();
  ASSERT_NE(scene, nullptr);
  ASSERT_NE(scene->createEntityFromModel(rock, nullptr, true), nullptr);
  frames(1);
  constexpr std::size_t kLoaded = std::size_t{600} << 20;
  std::unique_ptr<char[]> loaded(new char[kLoaded]);
  std::memset(loaded.get(), 1, kLoaded);
  frames(1);
  for (int i = 0; i < 100; ++i) ASSERT_NE(scene->createEntityFromModel(rock, nullptr, true), nullptr) << i;
  EXPECT_NE(scene->cloneEntity(scene->entities().back(), nullptr), nullptr);
  EXPECT_NE(scene->createLinker(), nullptr);
  frames(1);
  EXPECT_EQ(scene->scriptEntityCount(), 103u);
  for (const std::string& line : log.lines()) EXPECT_EQ(line.find("scripts make no entity"), std::string::npos) << line;
  EXPECT_EQ(loaded[kLoaded - 1], 1);
}

TEST_F(SceneWorld, FindMatchesTheAssetNameOfAssetEntitiesAndCloningTakesOnlyThem) {
  std::shared_ptr<QKModelEntityAsset> hero = entityOf("Hero", *model);
  hero->setName("Hero");  // the entity model's own name does not count for an asset entity
  std::shared_ptr<QKModelEntityAsset> other = entityOf("Rock", *model);
  other->setName("Hero");
  std::shared_ptr<QKModelCamera> camera = cameraUnder(*model);
  camera->setName("Eye");
  QKScreenScene3D* scene = open();
  ASSERT_NE(scene, nullptr);
  ASSERT_EQ(scene->findEntity("Hero").size(), 1u);
  EXPECT_EQ(scene->findEntity("Hero").front()->model(), hero);
  EXPECT_EQ(scene->findEntity("Eye").size(), 1u);
  EXPECT_EQ(scene->cloneEntity(scene->cameraEntity(), nullptr), nullptr);
  // An actor is a character.
  ASSERT_EQ(scene->charactersCopy().size(), 2u);
}

TEST_F(SceneWorld, APurgedSectionsEntitiesLeaveWhenOutOfView) {
  cameraUnder(*model);
  QKScreenScene3D* scene = open();
  ASSERT_NE(scene, nullptr);
  std::shared_ptr<QKModelAssetUnitActor> rock = QKModelAssetUnitActor::create();
  controller()->addModel(rock, QKModel::kAppend);
  QKEntityCc* seen = scene->createEntityFromModel(rock, nullptr, true);
  QKEntityCc* gone = scene->createEntityFromModel(rock, nullptr, true);
  engine::RefPtr<QKEntityCc> keepSeen(seen);
  engine::RefPtr<QKEntityCc> keepGone(gone);
  for (QKEntityCc* entity : {seen, gone}) entity->setSectionKey(1);
  // In front of the camera (it looks down −z) and behind it.
  seen->setPosition3D(engine::Vec3(0, 0, -100));
  gone->setPosition3D(engine::Vec3(0, 0, 100));
  frames(1);
  scene->markSectionForPurge(1);
  frames(1);
  auto listed = [&](QKEntityCc* entity) {
    return std::find(scene->entities().begin(), scene->entities().end(), entity) != scene->entities().end();
  };
  EXPECT_TRUE(listed(seen));
  EXPECT_FALSE(listed(gone));
  EXPECT_EQ(gone->getParent(), nullptr);
  EXPECT_TRUE(scene->isSectionPurged(1));
  seen->setPosition3D(engine::Vec3(0, 0, 100));
  frames(1);
  EXPECT_FALSE(listed(seen));
  EXPECT_FALSE(scene->isSectionPurged(1));
}

// Whether the child is marked too: either way it leaves the lists with its parent.
class SceneWorldChildren : public SceneWorld, public ::testing::WithParamInterface<bool> {};

TEST_P(SceneWorldChildren, AMarkedEntityTakesItsChildrenWithIt) {
  std::shared_ptr<QKModelEntityAsset> parent = entityOf<QKModelAssetUnitActor>("Parent", *model);
  entityOf<QKModelAssetUnitActor>("Child", *parent);
  entityOf<QKModelAssetUnitActor>("Stays", *model);
  QKScreenScene3D* scene = open();
  ASSERT_NE(scene, nullptr);
  ASSERT_EQ(scene->entities().size(), 3u);
  QKEntityCc* outer = scene->findEntity("Parent").front();
  QKEntityCc* inner = scene->findEntity("Child").front();
  QKEntityCc* stays = scene->findEntity("Stays").front();
  engine::RefPtr<QKEntityCc> keepOuter(outer);
  ASSERT_EQ(inner->getParent(), outer);
  if (GetParam()) inner->markRemoved();
  outer->markRemoved();
  frames(1);
  EXPECT_EQ(scene->entities(), std::vector<QKEntityCc*>{stays});
  // The child left the lists with its parent and was not detached on its own.
  EXPECT_EQ(outer->getParent(), nullptr);
  ASSERT_EQ(outer->getChildren().size(), 1u);
  EXPECT_EQ(outer->getChildren().front(), inner);
}

INSTANTIATE_TEST_SUITE_P(ChildMarkedToo, SceneWorldChildren, ::testing::Bool());

TEST_F(SceneWorld, EntitiesMarkedInOneFrameLeaveTogetherAndTheRestKeepTheirOrder) {
  for (const char* name : {"A", "B", "C", "D", "E"}) entityOf(name, *model);
  cameraUnder(*model);
  QKScreenScene3D* scene = open();
  ASSERT_NE(scene, nullptr);
  std::vector<QKEntityCc*> actors;
  for (const char* name : {"A", "B", "C", "D", "E"}) {
    ASSERT_EQ(scene->findEntity(name).size(), 1u) << name;
    actors.push_back(scene->findEntity(name).front());
  }
  ASSERT_EQ(scene->charactersCopy(), actors);
  const std::size_t before = scene->entities().size();
  for (std::size_t i : {0u, 2u, 4u}) actors[i]->markRemoved();
  scene->cameraEntity()->markRemoved();
  frames(1);
  EXPECT_EQ(scene->entities(), (std::vector<QKEntityCc*>{actors[1], actors[3]}));
  EXPECT_EQ(scene->entities().size(), before - 4);
  EXPECT_EQ(scene->charactersCopy(), (std::vector<QKEntityCc*>{actors[1], actors[3]}));
  EXPECT_EQ(scene->cameraEntity(), nullptr);
}

TEST_F(SceneWorld, NavigationByNameClicksTheFirstMatchingButton) {
  std::shared_ptr<QKModelScreen> hud = screen("hud");
  std::shared_ptr<QKModelScreen> shop = screen("shop");
  std::shared_ptr<QKModelScreen> menu = screen("menu");
  // A pause button of the name comes first but has another action: the plain button wins.
  button(hud, "Go", engine::Vec2(100, 100), 0, "kPauseButton");
  connect(*button(hud, "Go", engine::Vec2(300, 100), 0, "kNoAction"), "Go", *shop);
  connect(*button(hud, "Back", engine::Vec2(500, 100), 0, "kBackButton"), "Back", *menu);
  connect(*model, "UI", *hud);
  ASSERT_NE(open(), nullptr);
  QKScreenScene3D::pushNavigation("Nothing");
  frames(1);
  EXPECT_EQ(shownKey(), "hud");
  QKScreenScene3D::pushNavigation("Go");
  frames(2);
  EXPECT_EQ(shownKey(), "shop");
}

// Counts its calls; a pass of another kind than the forward pass.
class CountingPass final : public QKBaseRenderPass {
 public:
  explicit CountingPass(int* calls) : calls_(calls) {}
  void preRender(engine::Renderer* /*renderer*/) override { ++*calls_; }
  void render(engine::Renderer* /*renderer*/, const engine::Mat4& /*transform*/, std::uint32_t /*flags*/) override {
    ++*calls_;
  }
  void postRender(engine::Renderer* /*renderer*/) override { ++*calls_; }
  std::size_t typeHash() const override { return typeid(CountingPass).hash_code(); }

 private:
  int* calls_;
};

TEST_F(SceneWorld, ThePassesDrawForTheCameraEntityAndOnlyTheShadowPassWaitsForShadows) {
  std::shared_ptr<QKModelEntityAsset> box = entityOf<QKModelAssetUnitActor>("Box", *model);
  cameraUnder(*model);
  QKScreenScene3D* scene = open();
  ASSERT_NE(scene, nullptr);
  int calls = 0;
  scene->renderPasses().insert(scene->renderPasses().begin(), std::make_unique<CountingPass>(&calls));
  frames(1);
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(scene->currentPass(), nullptr);
  // Passes of other kinds (post effects) draw whether shadows are on or not.
  scene->setShadowsEnabled(false);
  frames(1);
  EXPECT_EQ(calls, 6);
}

// --- the entity base ---

class Entities : public SceneWorld {
 protected:
  // A free entity of an asset entity model (no scene).
  static engine::RefPtr<QKEntityAssetCc> entityFor(const std::shared_ptr<QKModelEntityAsset>& entityModel) {
    return engine::RefPtr<QKEntityAssetCc>(QKEntityAssetCc::create(entityModel, nullptr));
  }
  // Curves on every axis, from (0, 0, 0) to (1, 2, 3) over the first second.
  static void moveOverASecond(QKModelEntityAsset& model) {
    model.addPositionKeyframe(engine::Vec3(0, 0, 0), 0.0f);
    model.addPositionKeyframe(engine::Vec3(1, 2, 3), 1.0f);
  }
  // From (0, 0, 0) to (30, 60, 90) degrees over the first second.
  static void turnOverASecond(QKModelEntityAsset& model) {
    model.addRotationKeyframe(engine::Vec3(0, 0, 0), 0.0f);
    model.addRotationKeyframe(engine::Vec3(30, 60, 90), 1.0f);
  }
};

TEST_F(Entities, ThePhysicsTransformDropsScaleAndWorksInModelUnits) {
  struct Case {
    const char* name;
    engine::Vec3 position;
    engine::Vec3 rotation;  // degrees
    engine::Vec3 scale;
    engine::Vec3 origin;
    bool identity;
  };
  const Case cases[] = {
      {"moved", {2, 0, -1}, {0, 0, 0}, {1, 1, 1}, {2, 0, -1}, false},
      {"scaled and turned", {0, 0, 0}, {0, 90, 0}, {2, 2, 2}, {0, 0, 0}, false},
      {"flat", {0, 0, 0}, {0, 90, 0}, {0, 1, 1}, {0, 0, 0}, false},
      {"identity asked", {1, 1, 1}, {0, 90, 0}, {3, 3, 3}, {1, 1, 1}, true},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    std::shared_ptr<QKModelEntityAsset> entityModel = QKModelEntityAsset::create();
    entityModel->setPosition(row.position);  // × 50 on the node: (100, 0, −50) for the first
    entityModel->setRotation(row.rotation);
    entityModel->setScale(row.scale);
    engine::RefPtr<QKEntityAssetCc> entity = entityFor(entityModel);
    const btTransform transform = entity->physicsWorldTransform(row.identity);
    EXPECT_NEAR(transform.getOrigin().x(), row.origin.x, 1e-4);
    EXPECT_NEAR(transform.getOrigin().y(), row.origin.y, 1e-4);
    EXPECT_NEAR(transform.getOrigin().z(), row.origin.z, 1e-4);
    const btMatrix3x3& basis = transform.getBasis();
    // A pure rotation: orthonormal columns with determinant 1.
    EXPECT_NEAR(basis.determinant(), 1.0, 1e-4);
    btQuaternion turn;
    basis.getRotation(turn);
    const double expectedAngle = row.identity ? 0.0 : std::abs(row.rotation.y) * M_PI / 180.0;
    EXPECT_NEAR(turn.getAngle(), expectedAngle, 1e-3);
  }
}

TEST_F(Entities, CurvesPlayAndLoopedTimeWraps) {
  struct Case {
    const char* name;
    int duration;  // frames of 1/30 s
    bool looped;
    float timeAfter61Frames;
  };
  const Case cases[] = {
      {"looped one second", 30, true, 1.0f / 60.0f},
      {"looped without length", 0, true, 61.0f / 60.0f},
      {"not looped", 30, false, 61.0f / 60.0f},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    std::shared_ptr<QKModelEntityAsset> entityModel = QKModelEntityAsset::create();
    entityModel->addScaleKeyframe(engine::Vec3(1, 1, 1), 0.0f);
    set<QKAttributeInt>(*entityModel, "Duration", row.duration);
    set<QKAttributeBool>(*entityModel, "Looped", row.looped);
    engine::RefPtr<QKEntityAssetCc> entity = entityFor(entityModel);
    ASSERT_TRUE(entity->animates());
    // Sixty steps of 1/60 s add up to a little less than 1 s in floats: one more passes it.
    for (int i = 0; i < 61; ++i) entity->update(1.0f / 60.0f);
    EXPECT_NEAR(entity->animationTime(), row.timeAfter61Frames, 1e-3);
  }
  engine::RefPtr<QKEntityAssetCc> still = entityFor(QKModelEntityAsset::create());
  EXPECT_FALSE(still->animates());
  still->update(1.0f);
  EXPECT_EQ(still->animationTime(), 0.0f);
  still->setAnimate(true);
  still->update(1.0f);
  EXPECT_EQ(still->animationTime(), 1.0f);
  // One made without a model (a script may still ask it to animate) has nothing to play.
  engine::RefPtr<QKEntityAssetCc> modelless = entityFor(nullptr);
  modelless->setAnimate(true);
  EXPECT_FALSE(modelless->animates());
  modelless->update(1.0f);
  EXPECT_EQ(modelless->animationTime(), 0.0f);
}

TEST_F(Entities, AnAnimatedEntitySetsItsTurnAndScaleBackOverWhatWasSetOnItsNode) {
  struct Case {
    const char* name;
    void (*addCurve)(QKModelEntityAsset& model);
  };
  const Case cases[] = {
      {"position curve only", &moveOverASecond},
      {"flat rotation curve",
       [](QKModelEntityAsset& model) {
         model.addRotationKeyframe(engine::Vec3(0, 30, 0), 0.0f);
         model.addRotationKeyframe(engine::Vec3(0, 30, 0), 1.0f);
       }},
      {"flat scale curve",
       [](QKModelEntityAsset& model) {
         model.addScaleKeyframe(engine::Vec3(1, 1, 1), 0.0f);
         model.addScaleKeyframe(engine::Vec3(1, 1, 1), 1.0f);
       }},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    std::shared_ptr<QKModelEntityAsset> entityModel = QKModelEntityAsset::create();
    entityModel->setRotation(engine::Vec3(0, 90, 0));
    entityModel->setScale(engine::Vec3(2, 3, 4));
    row.addCurve(*entityModel);
    engine::RefPtr<QKEntityAssetCc> entity = entityFor(entityModel);
    ASSERT_TRUE(entity->animates());
    entity->update(1.0f / 60.0f);
    const engine::Quaternion turn = entity->getRotationQuat();
    const engine::Vec3 scale(entity->getScaleX(), entity->getScaleY(), entity->getScaleZ());
    for (int frame = 0; frame < 2; ++frame) {
      entity->setRotationQuat(engine::Quaternion::identity());
      entity->setScaleX(5.0f);
      entity->setScaleZ(6.0f);
      entity->update(1.0f / 60.0f);
      EXPECT_EQ(entity->getRotationQuat(), turn);
      EXPECT_EQ(engine::Vec3(entity->getScaleX(), entity->getScaleY(), entity->getScaleZ()), scale);
    }
  }
}

// An animating entity works from copies of its transform attributes and of its curves'
// stretches; every way a value, a limit, a curve or a curve's points reach them, notified or not,
// shows at the next update as if the attributes were read there. A copy that missed a replaced
// curve would read a deleted one.
TEST_F(Entities, EveryStoreIntoTheTransformShowsAtTheNextUpdate) {
  struct Case {
    const char* name;
    void (*store)(QKModelEntityAsset& model);
    float step = 0.25f;  // the update before the store and the one after
  };
  const Case cases[] = {
      {"notified position", [](QKModelEntityAsset& model) { model.setPosition(engine::Vec3(1, 2, 3)); }},
      {"silent rotation",
       [](QKModelEntityAsset& model) { model.attr<"Rotation">()->setValue(engine::Vec3(0, 90, 0), true); }},
      {"scale raised by its minimum",
       [](QKModelEntityAsset& model) { model.attr<"Scale">()->setMinimum(engine::Vec3(2, 3, 4)); }},
      {"position from a dictionary",
       [](QKModelEntityAsset& model) {
         std::shared_ptr<QKModelEntityAsset> source = QKModelEntityAsset::create();
         source->setPosition(engine::Vec3(4, 5, 6));
         model.attr<"Position">()->initWithDictionary(*source->attr<"Position">()->dictionary());
       }},
      {"position and curves from a pack",
       [](QKModelEntityAsset& model) {
         std::shared_ptr<QKModelEntityAsset> source = QKModelEntityAsset::create();
         source->setPosition(engine::Vec3(-1, 0, 1));
         source->addPositionKeyframe(engine::Vec3(0, 0, 0), 0.0f);
         source->addPositionKeyframe(engine::Vec3(7, 8, 9), 0.5f);
         source->attr<"Position">()->registerKeys();
         QKAnimationCurve::newDefaultCurve()->registerKeys();
         rebuildKeyDictionaryFor(keyNameSet());
         msgpack::zone zone;
         QKPackedMap map(zone);
         source->attr<"Position">()->pack(map);
         model.attr<"Position">()->unpack(QKPackedMap::fromObject(map.toObject()));
         rebuildKeyDictionary({});
       }},
      {"position curves replaced",
       [](QKModelEntityAsset& model) {
         std::vector<QKAnimationCurve*> curves;
         for (float end : {5.0f, 6.0f, 7.0f}) {
           curves.push_back(QKAnimationCurve::newDefaultCurve().release());
           curves.back()->addPoint(0.0f, 0.0f, true);
           curves.back()->addPoint(end, 1.0f, true);
         }
         model.attr<"Position">()->addAnimationCurve(curves, 0);
       }},
      {"a point added to a live curve",
       [](QKModelEntityAsset& model) {
         model.attr<"Position">()->animationCurves(0)[0]->addPoint(9.0f, 0.75f, false);
       }},
      {"a live curve's interpolation",
       [](QKModelEntityAsset& model) { model.attr<"Position">()->animationCurves(0)[1]->setInterpolation(7); }},
      {"points appended to a live curve from a pack",
       [](QKModelEntityAsset& model) {
         QKAnimationCurve::newDefaultCurve()->registerKeys();
         rebuildKeyDictionaryFor(keyNameSet());
         msgpack::zone zone;
         QKPackedMap map(zone);
         map.addVec2Array("points", std::vector<engine::Vec2>{{0.25f, 40.0f}, {40.0f, 40.0f}});
         model.attr<"Position">()->animationCurves(0)[2]->unpack(QKPackedMap::fromObject(map.toObject()));
         rebuildKeyDictionary({});
       },
       1.0f},  // past the curve's end, where the last point stored gives the value
      {"rotation curve by keyframes", &turnOverASecond},
      {"many curves",
       [](QKModelEntityAsset& model) {
         turnOverASecond(model);
         model.addScaleKeyframe(engine::Vec3(1, 1, 1), 0.0f);
         model.addScaleKeyframe(engine::Vec3(2, 2, 2), 1.0f);
       }},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    std::shared_ptr<QKModelEntityAsset> entityModel = QKModelEntityAsset::create();
    moveOverASecond(*entityModel);
    engine::RefPtr<QKEntityAssetCc> entity = entityFor(entityModel);
    ASSERT_TRUE(entity->animates());
    entity->update(row.step);
    row.store(*entityModel);
    entity->update(row.step);
    const float time = entity->animationTime();
    const auto read = [&](const QKAttributeVector3D* attribute) {
      return attribute->value() + attribute->curveOffset(time, 0);
    };
    EXPECT_EQ(entity->getPosition3D(), read(entityModel->attr<"Position">()) * QKEntityCc::kSceneUnitsPerModelUnit);
    EXPECT_EQ(entity->getRotationQuat(), quaternionFromEulerVec3(read(entityModel->attr<"Rotation">())));
    EXPECT_EQ(engine::Vec3(entity->getScaleX(), entity->getScaleY(), entity->getScaleZ()),
              read(entityModel->attr<"Scale">()));
  }
}

// Frame after frame, across keyframes, past the last and round a loop, with steps that land on
// keyframes: the entity is where reading its attributes puts it, for one attribute's curves and
// for two (the stretches of the last two curves lie further into the entity).
TEST_F(Entities, AnimatedFramesMatchTheAttributesAcrossKeyframesAndLoops) {
  const auto read = [](const QKAttributeVector3D* attribute, float time) {
    return attribute->value() + attribute->curveOffset(time, 0);
  };
  for (bool turns : {false, true}) {
    SCOPED_TRACE(turns ? "position and rotation curves" : "position curves");
    std::shared_ptr<QKModelEntityAsset> entityModel = QKModelEntityAsset::create();
    entityModel->addPositionKeyframe(engine::Vec3(0, 0, 0), 0.0f);
    entityModel->addPositionKeyframe(engine::Vec3(4, -2, 1), 0.5f);
    entityModel->addPositionKeyframe(engine::Vec3(1, 6, -3), 1.25f);
    if (turns) {
      entityModel->addRotationKeyframe(engine::Vec3(0, 0, 0), 0.25f);
      entityModel->addRotationKeyframe(engine::Vec3(10, 80, -40), 1.0f);
    }
    set<QKAttributeInt>(*entityModel, "Duration", 45);  // 1.5 s
    set<QKAttributeBool>(*entityModel, "Looped", true);
    engine::RefPtr<QKEntityAssetCc> entity = entityFor(entityModel);
    ASSERT_TRUE(entity->animates());
    for (int frame = 0; frame < 40; ++frame) {
      SCOPED_TRACE(frame);
      entity->update(0.125f);
      const float time = entity->animationTime();
      ASSERT_EQ(entity->getPosition3D(),
                read(entityModel->attr<"Position">(), time) * QKEntityCc::kSceneUnitsPerModelUnit);
      ASSERT_EQ(entity->getRotationQuat(), quaternionFromEulerVec3(read(entityModel->attr<"Rotation">(), time)));
    }
  }
}

TEST_F(Entities, LoopingTurnedOnSilentlyWrapsTheClock) {
  std::shared_ptr<QKModelEntityAsset> entityModel = QKModelEntityAsset::create();
  entityModel->addScaleKeyframe(engine::Vec3(1, 1, 1), 0.0f);
  set<QKAttributeInt>(*entityModel, "Duration", 30);
  engine::RefPtr<QKEntityAssetCc> entity = entityFor(entityModel);
  entity->update(0.5f);
  set<QKAttributeBool>(*entityModel, "Looped", true);
  entity->update(0.75f);
  EXPECT_NEAR(entity->animationTime(), 0.25f, 1e-5);
}

TEST_F(Entities, TheNodeFollowsItsModelsTransformAndVisibility) {
  std::shared_ptr<QKModelEntityAsset> entityModel = QKModelEntityAsset::create();
  engine::RefPtr<QKEntityAssetCc> entity = entityFor(entityModel);
  EXPECT_TRUE(entity->isVisible());
  set<QKAttributeBool>(*entityModel, "Hidden", true);
  entityModel->findAttribute("Hidden")->notifyChanged(kAttributeChangeValue);
  EXPECT_FALSE(entity->isVisible());
  entityModel->setPosition(engine::Vec3(1, 2, 3));
  EXPECT_EQ(entity->getPosition3D(), engine::Vec3(50, 100, 150));
  entityModel->setScale(engine::Vec3(2, 3, 4));
  EXPECT_EQ(entity->getScaleZ(), 4.0f);
}

TEST_F(Entities, LinksAndDestructionListeners) {
  std::vector<std::string> heard;
  {
    engine::RefPtr<QKEntityAssetCc> a = entityFor(QKModelEntityAsset::create());
    engine::RefPtr<QKEntityAssetCc> b = entityFor(QKModelEntityAsset::create());
    a->addLinkedEntity(b.get());
    a->addLinkedEntity(b.get());
    EXPECT_EQ(a->linkedEntities().size(), 2u);
    a->removeLinkedEntity(b.get());
    EXPECT_TRUE(a->linkedEntities().empty());
    int second = 0;
    a->addDestructionListener(&second, [&](QKEntityCc*) { heard.push_back("second"); });
    a->addDestructionListener(&heard, [&](QKEntityCc*) { heard.push_back("first"); });
    a->addDestructionListener(&second, [&](QKEntityCc*) { heard.push_back("replaced"); });
    b->addDestructionListener(&second, [&](QKEntityCc*) { heard.push_back("dropped"); });
    b->removeDestructionListener(&second);
  }
  engine::PoolManager::getInstance()->getCurrentPool()->clear();
  // One call each, in key order; a removed listener is not called.
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_NE(std::find(heard.begin(), heard.end(), "replaced"), heard.end());
  EXPECT_NE(std::find(heard.begin(), heard.end(), "first"), heard.end());
}

}  // namespace
