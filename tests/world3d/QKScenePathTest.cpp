// Level sections streaming along the scene path: placing, queueing, the order of the next
// section, the anchor and the purge of sections left behind.
#include <gtest/gtest.h>

#include "models/QKModelAssets.h"
#include "models/QKModelGeneralSettings.h"
#include "models/QKModelLevelSection.h"
#include "models/QKModelScene.h"
#include "models/entities/QKModelEntityAsset.h"
#include "models/entities/QKModelLevelPaths.h"
#include "screens/ScreensTestSupport.h"
#include "support/LogCapture.h"
#include "world3d/QKEntityLevelPathCc.h"
#include "world3d/QKLevelPathShapeCc.h"
#include "world3d/QKMaterials.h"
#include "world3d/QKScenePath.h"
#include "world3d/QKScreenScene3D.h"
#include "world3d/ScenePathTestSupport.h"

namespace {

using screenstest::set;

// Fills a scene model with straight sections, opens it as a 3D screen and drives the path through
// its updates to see which sections are placed, where they lie and when they go. Sections,
// thresholds and the random setting belong before open(), because the frames it runs already add
// sections by them. After that a test moves along the path with setPathPosition or a speed, calls
// update, and reads the placed records. The second fixture adds level paths to the models and
// inspects the nodes they become in the scene.
class ScenePathStreaming : public screenstest::ScreensTest {
 protected:
  void SetUp() override {
    screenstest::ScreensTest::SetUp();
    installWorld3d();
    model = QKModelScene::create();
    set<QKAttributeString>(*model, "Name", "Runner");
    controller()->addModel(model, QKModel::kAppend);
    // Sequential order is the starting point for the tests; the one about random drawing switches
    // this back on before it opens the scene.
    randomized(false);
  }
  void TearDown() override {
    // The setting lives in a shared instance that outlasts the fixture, so a value left at false
    // would reach the tests that run later.
    randomized(true);
    screenstest::ScreensTest::TearDown();
    QKScreen3DServices::install(nullptr);
  }
  static void randomized(bool on) {
    QKModelGeneralSettings::getInstance()
        ->findAttributeOfType<QKAttributeBool>("Scenes Randomized")
        ->setValue(on, true);
  }
  // A straight section `length` units long down -z, with an entry and an exit border (unless
  // left out).
  std::shared_ptr<QKModelLevelSection> section(const std::string& name, float length, bool muted = false,
                                               bool withBorders = true) {
    return scenepathtest::straightSection(*model, name, length, muted, withBorders);
  }
  void threshold(const char* name, int value) { set<QKAttributeInt>(*model, name, value); }
  // Returns null when the current 3D scene is not a QKScreenScene3D, so callers assert on the
  // result before using it. The scene pointer of the fixture is filled here and must not be used
  // earlier.
  QKScenePath* open() {
    transitions()->navigate(model);
    frames(2);
    scene = dynamic_cast<QKScreenScene3D*>(transitions()->currentScene3D());
    if (scene == nullptr) return nullptr;
    // With speed 0 the travelled distance changes only when a test sets it, which keeps the
    // expected positions exact.
    scene->setSpeed(0.0f);
    return scene->scenePath();
  }
  // Lists the records still held, in path order; sections already purged no longer appear.
  static std::vector<std::string> placedNames(const QKScenePath& path) {
    std::vector<std::string> names;
    for (const QKScenePathSection& record : path.sections()) names.push_back(record.model->name());
    return names;
  }

  std::shared_ptr<QKModelScene> model;
  // Not owned: it points at the screen's current scene and is null until open() has found one.
  QKScreenScene3D* scene = nullptr;
};

TEST_F(ScenePathStreaming, SequentialModeFollowsModelOrderOnePerFrameAndStopsAtTheLast) {
  section("A", 1000);
  section("B", 1000);
  section("Quiet", 1000, true);
  section("C", 1000);
  // Far more than the 3000 units the sections can supply, so the path keeps asking for another one
  // and the end of the list is what stops it.
  threshold("Adding Threshold", 100000);
  QKScenePath* path = open();
  ASSERT_NE(path, nullptr);
  // The scene's two frames have already added B and C behind the start section.
  for (int i = 0; i < 3; ++i) path->update(QKScreenScene3D::kStep);
  EXPECT_EQ(placedNames(*path), (std::vector<std::string>{"A", "B", "C"}));
  const auto& records = path->sections();
  ASSERT_EQ(records.size(), 3u);
  for (std::size_t i = 0; i < records.size(); ++i) {
    // Keys count from 1 in the order of placing, which leaves 0 free to mean no section.
    EXPECT_EQ(records[i].key, static_cast<int>(i) + 1);
    EXPECT_NEAR(records[i].startDistance, 1000.0f * i, 0.1f);
    // Each section enters where the one before it left.
    EXPECT_NEAR(records[i].controlPoints.front().z, -1000.0f * i, 0.1f);
  }
  // Nothing has been travelled yet, so the remainder is the full length of the three sections; the
  // muted one adds nothing.
  EXPECT_NEAR(path->remainingDistance(), 3000.0f, 0.1f);
}

TEST_F(ScenePathStreaming, AfterASectionPlacedByNameTheSequenceContinuesFromIt) {
  section("A", 1000);
  section("B", 1000);
  section("C", 1000);
  threshold("Adding Threshold", 1500);
  QKScenePath* path = open();
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(placedNames(*path), (std::vector<std::string>{"A", "B"}));  // 1000 < 1500 once
  // Passing false places the section at once instead of queueing it, which makes the path 3000
  // long.
  path->addSectionByName("A", false);
  // This leaves 3000 - 2000 = 1000, below the threshold of 1500, so the update adds one section.
  // It is B, the one after the A just placed; counting on from the earlier B would have given C.
  path->setPathPosition(2000);
  path->update(QKScreenScene3D::kStep);
  EXPECT_EQ(placedNames(*path), (std::vector<std::string>{"A", "B", "A", "B"}));
}

TEST_F(ScenePathStreaming, ZeroThresholdAddsOnlyQueuedSectionsOnePerFrame) {
  section("A", 1000);
  section("B", 1000);
  section("Quiet", 1000, true);
  threshold("Adding Threshold", 0);
  // Keeps A in the list although the position set below lies 4000 units past its end.
  threshold("Deletion Threshold", 100000);
  QKScenePath* path = open();
  ASSERT_NE(path, nullptr);
  // The path ends at 1000, so the remaining distance is negative here and still nothing is added:
  // a threshold of 0 switches automatic adding off rather than being compared.
  path->setPathPosition(5000);
  path->update(QKScreenScene3D::kStep);
  EXPECT_EQ(placedNames(*path), (std::vector<std::string>{"A"}));
  LogCapture log;
  // The same name may be queued twice and is then placed twice, by two separate updates.
  path->addSectionByName("B", true);
  path->addSectionByName("B", true);
  path->addSectionByName("Missing", true);
  path->addSectionByName("Quiet", true);
  EXPECT_TRUE(log.contains("[QKScenePath] level section 'Quiet' is muted, adding skipped"));
  path->update(QKScreenScene3D::kStep);
  EXPECT_EQ(placedNames(*path), (std::vector<std::string>{"A", "B"}));
  path->update(QKScreenScene3D::kStep);
  // This further update finds the queue empty, which shows that neither the unknown name nor the
  // muted section was put into it.
  path->update(QKScreenScene3D::kStep);
  EXPECT_EQ(placedNames(*path), (std::vector<std::string>{"A", "B", "B"}));
}

TEST_F(ScenePathStreaming, RandomModeNeverDrawsTheFirstModel) {
  section("A", 1000);
  section("B", 1000);
  section("C", 1000);
  threshold("Adding Threshold", 1000000);
  // Must come before open(), whose frames already pick sections.
  randomized(true);
  QKScenePath* path = open();
  ASSERT_NE(path, nullptr);
  for (int i = 0; i < 40; ++i) path->update(QKScreenScene3D::kStep);
  const std::vector<std::string> names = placedNames(*path);
  // The start section plus one for each of the 40 updates gives at least 41, since 41 sections of
  // 1000 units stay far below the threshold.
  ASSERT_GT(names.size(), 40u);
  EXPECT_EQ(names.front(), "A");
  // If A took part in an even draw among three, 40 draws would miss it with a chance of about
  // (2/3)^40, roughly one in ten million, so a single A is no accident.
  EXPECT_EQ(std::count(names.begin(), names.end(), "A"), 1);
}

TEST_F(ScenePathStreaming, TravelledGrowsBySpeedPerFrameWhateverTheFrameTime) {
  section("A", 1000);
  QKScenePath* path = open();
  ASSERT_NE(path, nullptr);
  scene->setSpeed(7.0f);
  // Measured as a difference, because the frames run by open() came before the speed was set to 0
  // and may have moved the path.
  const float before = path->pathPosition();
  // Frame times of 0.5 and 0.001 each add the same 7 units, 14 together; scaling by time would
  // make the two steps differ 500 times.
  scene->update(0.5f);
  scene->update(0.001f);
  EXPECT_NEAR(path->pathPosition() - before, 14.0f, 1e-3f);
  // The anchor lies on the path at the travelled distance.
  EXPECT_NEAR(path->anchorPosition().z, -path->pathPosition(), 0.5f);
}

TEST_F(ScenePathStreaming, SectionWithoutBordersStaysInTheCurrentSpaceAndLogs) {
  section("A", 1000);
  section("Bare", 0, false, false);
  threshold("Adding Threshold", 0);
  QKScenePath* path = open();
  ASSERT_NE(path, nullptr);
  // A copy of the space the next section would be placed in, taken before the bare section is
  // added.
  const engine::Mat4 space = path->sectionSpace();
  LogCapture log;
  path->addSectionByName("Bare", false);
  EXPECT_TRUE(log.contains("Error: advancing level section space. Entity not found"));
  EXPECT_EQ(path->sectionSpace(), space);
  ASSERT_EQ(path->sections().size(), 2u);
  EXPECT_TRUE(path->sections()[1].frames.empty());
  // Queries at a borderless section read nothing outside its lists.
  path->setPathPosition(1500);
  // At 1500 the position is past the 1000 units of A, so the anchor moves on to the bare section,
  // which has no frames to read a tangent or size from.
  path->update(QKScreenScene3D::kStep);
  path->update(QKScreenScene3D::kStep);
  EXPECT_EQ(path->currentIndex(), 1u);
  EXPECT_EQ(path->pathTangent(), engine::Vec3::ZERO);
  EXPECT_EQ(path->pathSize(), engine::Vec2(0, 0));
}

TEST_F(ScenePathStreaming, AnchorAdvancesOneSectionPerUpdateAndPurgesOnePerFrame) {
  section("A", 1000);
  section("B", 1000);
  section("C", 1000);
  threshold("Adding Threshold", 100000);
  // With 0 a section may go as soon as it lies wholly behind the travelled position.
  threshold("Deletion Threshold", 0);
  QKScenePath* path = open();
  ASSERT_NE(path, nullptr);
  path->update(QKScreenScene3D::kStep);
  ASSERT_EQ(path->sections().size(), 3u);
  // 2500 lies in C, but one update moves the anchor on by a single record, from A to B.
  path->setPathPosition(2500);
  path->update(QKScreenScene3D::kStep);
  // One record on (to B), whose first section then falls behind and is purged.
  EXPECT_EQ(path->sections().size(), 2u);
  // The index is a place in the list and drops back to 0 when A is removed in front of B; the
  // section number is the key and stays 2.
  EXPECT_EQ(path->currentIndex(), 0u);
  EXPECT_EQ(path->currentSectionNumber(), 2);
  path->update(QKScreenScene3D::kStep);
  EXPECT_EQ(path->sections().size(), 1u);
  EXPECT_EQ(path->currentSectionNumber(), 3);
  EXPECT_NEAR(path->anchorPosition().z, -2500.0f, 0.5f);
  path->setPathPosition(10000);
  path->update(QKScreenScene3D::kStep);
  // C was the last model in sequence, so nothing refills the list, and the index and number fall
  // back to 0.
  EXPECT_EQ(path->sections().size(), 0u);
  EXPECT_EQ(path->currentIndex(), 0u);
  EXPECT_EQ(path->currentSectionNumber(), 0);
}

TEST_F(ScenePathStreaming, QueriesFindSectionsByKeyAndPointsByDistance) {
  section("A", 1000);
  section("B", 1000);
  threshold("Adding Threshold", 1500);
  QKScenePath* path = open();
  ASSERT_NE(path, nullptr);
  ASSERT_EQ(path->sections().size(), 2u);
  EXPECT_EQ(path->levelNameOf(2), "B");
  EXPECT_EQ(path->levelNameOf(9), "");
  // The result points at the record in the list itself, not at a copy.
  EXPECT_EQ(path->findSection(2), &path->sections()[1]);
  LogCapture log;
  EXPECT_EQ(path->findSection(9), nullptr);
  EXPECT_TRUE(log.contains("[QKScenePath] Warning, Sector Not Found"));
  // The point lies 30 units beside the track; its nearest place on the path is at 1000 + 400.
  EXPECT_NEAR(path->positionOnPath(engine::Vec3(30, 0, -1400)), 1400.0f, 1.0f);
  engine::Vec3 position(1, 2, 3);
  engine::Quaternion rotation;
  path->anchorAtPosition(1250, position, rotation, false);
  EXPECT_NEAR(position.z, -1250.0f, 0.5f);
  const engine::Vec3 unchanged(4, 5, 6);
  position = unchanged;
  // 5000 is beyond the 2000 units placed, and the position passed in is left as it was, so a
  // caller must give it a meaningful value beforehand.
  path->anchorAtPosition(5000, position, rotation, false);
  EXPECT_EQ(position, unchanged);
}

// The track of a section: a level path under it draws one shape per segment and carries its
// children at their places along the path.
class ScenePathLevelPaths : public ScenePathStreaming {
 protected:
  // The parent decides the outcome: under a section the path follows that section's track, under
  // the scene model it has none.
  std::shared_ptr<QKModelLevelPath> levelPath(QKModel& parent, const char* material) {
    auto path = QKModelLevelPath::create();
    path->findAttributeOfType<QKAttributeStringList>("Shape")->setValue("kStrip", true);
    path->findAttributeOfType<QKAttributeStringList>("Material")->setValue(material, true);
    parent.addChild(path, true);
    return path;
  }
  // The position is a fraction of the path, 0 at its start and 0.5 halfway. With placed set to
  // false the entity is a child without an entry in the path's position map.
  std::shared_ptr<QKModelEntityAsset> child(QKModelLevelPath& path, float position, bool placed = true) {
    auto asset = QKModelAssetObstacle::create();
    controller()->addModel(asset, QKModel::kAppend);
    auto entity = QKModelEntityAsset::create();
    entity->setAsset(asset);
    path.addChild(entity, true);
    if (placed) path.setChildPosition(entity->id(), position);
    return entity;
  }
  std::vector<QKEntityLevelPathCc*> pathEntities() const {
    std::vector<QKEntityLevelPathCc*> found;
    for (QKEntityCc* entity : scene->entities()) {
      if (auto* path = dynamic_cast<QKEntityLevelPathCc*>(entity)) found.push_back(path);
    }
    return found;
  }
  // Looks at direct children only, so shapes nested deeper would not be counted.
  static std::vector<QKLevelPathShapeCc*> shapesOf(const QKEntityLevelPathCc& path) {
    std::vector<QKLevelPathShapeCc*> found;
    for (engine::Node* node : path.getChildren()) {
      if (auto* shape = dynamic_cast<QKLevelPathShapeCc*>(node)) found.push_back(shape);
    }
    return found;
  }
};

TEST_F(ScenePathLevelPaths, SectionPathDrawsItsSegmentsAndPlacesItsChildren) {
  auto a = section("A", 1000);
  std::shared_ptr<QKModelLevelPath> path = levelPath(*a, "kDefault");
  child(*path, 0.25f);
  child(*path, 0.0f, false);
  QKScenePath* scenePath = open();
  ASSERT_NE(scenePath, nullptr);
  const std::vector<QKEntityLevelPathCc*> paths = pathEntities();
  ASSERT_EQ(paths.size(), 1u);
  EXPECT_EQ(paths[0]->sectionKey(), 1);
  // A straight section has an entry and an exit border, hence one segment and one shape.
  EXPECT_EQ(shapesOf(*paths[0]).size(), 1u);
  EXPECT_EQ(paths[0]->lastShape(), shapesOf(*paths[0]).front());
  std::vector<engine::Node*> holders;
  for (engine::Node* node : paths[0]->getChildren()) {
    if (node->getTag() == QKScreenScene3D::kLevelPathHolderTag) holders.push_back(node);
  }
  ASSERT_EQ(holders.size(), 2u);
  // 0.25 of the 1000 units, measured down -z.
  EXPECT_NEAR(holders[0]->getPosition3D().z, -250.0f, 0.5f);
  // A child missing from the position map sits at the start of the path.
  EXPECT_NEAR(holders[1]->getPosition3D().z, 0.0f, 0.5f);
}

TEST_F(ScenePathLevelPaths, ALaterSectionsTrackAndChildrenAreDrawnWhereItsPathRuns) {
  section("A", 1000);
  std::shared_ptr<QKModelLevelPath> path = levelPath(*section("B", 1000), "kDefault");
  child(*path, 0.5f);
  // Switches automatic adding off, so B is placed by the call below and by nothing else.
  threshold("Adding Threshold", 0);
  QKScenePath* scenePath = open();
  ASSERT_NE(scenePath, nullptr);
  scenePath->addSectionByName("B", false);
  frames(1);
  const std::vector<QKEntityLevelPathCc*> paths = pathEntities();
  ASSERT_EQ(paths.size(), 1u);
  ASSERT_EQ(paths[0]->sectionKey(), 2);
  // B runs from -1000 to -2000 in the scene; its node carries that space, its curves too.
  const engine::Mat4 toScene = scene->getWorldToNodeTransform();
  ASSERT_EQ(shapesOf(*paths[0]).size(), 1u);
  // The curve points are already in scene coordinates, so the shape's node has to come out at the
  // scene's origin. If it kept B's offset of -1000, the track would be shifted twice and start at
  // -2000.
  EXPECT_NEAR((toScene * shapesOf(*paths[0]).front()->getNodeToWorldTransform()).getTranslation().z, 0.0f, 0.5f);
  for (engine::Node* node : paths[0]->getChildren()) {
    if (node->getTag() != QKScreenScene3D::kLevelPathHolderTag) continue;
    // The holders do move with B's space: -1000 for its start and 0.5 * 1000 further on.
    EXPECT_NEAR((toScene * node->getNodeToWorldTransform()).getTranslation().z, -1500.0f, 0.5f);
  }
}

TEST_F(ScenePathLevelPaths, PathOutsideSectionsDrawsNothingAndKeepsChildrenAtItsOrigin) {
  section("A", 1000);
  std::shared_ptr<QKModelLevelPath> path = levelPath(*model, "kdefault");
  child(*path, 0.5f);
  QKScenePath* scenePath = open();
  ASSERT_NE(scenePath, nullptr);
  const std::vector<QKEntityLevelPathCc*> paths = pathEntities();
  ASSERT_EQ(paths.size(), 1u);
  // 0 stands for no section, as keys start at 1.
  EXPECT_EQ(paths[0]->sectionKey(), 0);
  EXPECT_TRUE(shapesOf(*paths[0]).empty());
  // Starts as false, so the test also fails when no holder is found.
  bool holderAtOrigin = false;
  for (engine::Node* node : paths[0]->getChildren()) {
    if (node->getTag() == QKScreenScene3D::kLevelPathHolderTag)
      holderAtOrigin = node->getPosition3D() == engine::Vec3::ZERO;
  }
  EXPECT_TRUE(holderAtOrigin);
}

TEST_F(ScenePathLevelPaths, OnlyTheExactDefaultMaterialIsLit) {
  const struct {
    const char* material;
    QKMaterialKind kind;
  } cases[] = {{"kDefault", kQKMaterialDefault}, {"kdefault", kQKMaterialUnlit}, {"", kQKMaterialUnlit}};
  // The kind is read from the model alone, so no scene is opened; "kdefault" misses the exact text
  // by its case and gives unlit.
  for (const auto& c : cases) EXPECT_EQ(QKEntityLevelPathCc::materialKind(*levelPath(*model, c.material)), c.kind);
}

}  // namespace
