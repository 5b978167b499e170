// Components riding on the scene path: Move Path follows the anchor with its offsets, Distance
// reports once as the path nears its entity.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/ComponentsTestSupport.h"
#include "components/QKCompound.h"
#include "components/QKPathComponents.h"
#include "models/QKModelAssets.h"
#include "models/QKModelLevelSection.h"
#include "models/QKModelScene.h"
#include "models/components/QKModelEntityBehaviourComponents.h"
#include "models/components/QKModelLogicComponents.h"
#include "models/entities/QKModelEntityAsset.h"
#include "models/entities/QKModelLevelPaths.h"
#include "screens/ScreensTestSupport.h"
#include "script/host/QKScriptController.h"
#include "world3d/QKEntityAssetCc.h"
#include "world3d/QKScenePath.h"
#include "world3d/QKScreenScene3D.h"

namespace {

using componentstest::addPort;
using componentstest::portModel;

// Records what reaches its inputs, which open() names after the outputs they are connected to. A
// vector adds an entry to both lists and a bool to the names alone, so the two lists share their
// indexes just as long as no bool is heard.
class PathComponentsEars : public QKComponent {
 public:
  void onBool(QKBaseAttribute* input, bool value) override {
    heard.push_back(input->name() + (value ? " true" : " false"));
  }
  void onVec3(QKBaseAttribute* input, const engine::Vec3& value) override {
    heard.push_back(input->name());
    vectors.push_back(value);
  }
  std::vector<std::string> heard;
  std::vector<engine::Vec3> vectors;
};

// A test first hangs its component model into the scene with entityWith(), then calls open() to
// bring the scene up and connect the ears, and then sets the path's place frame by frame with
// frameAt(). The entity has to be there before open(), which looks for it in the running scene.
class PathComponents : public screenstest::ScreensTest {
 protected:
  void SetUp() override {
    screenstest::ScreensTest::SetUp();
    installWorld3d();
    installComponents();
    sceneModel = QKModelScene::create();
    sceneModel->setName("Track");
    controller()->addModel(sceneModel, QKModel::kAppend);
    // A straight section of 1000 units down -z.
    auto section = QKModelLevelSection::create();
    // Type 0 gets index 0 at z = 0 and type 1 gets index 255 at z = -20. At 50 scene units to the
    // model unit the section is 20 * 50 = 1000 units long.
    for (int type = 0; type < 2; ++type) {
      auto border = QKModelLevelBorder::create();
      border->findAttributeOfType<QKAttributeInt>("Border Type")->setValue(type, true);
      border->findAttributeOfType<QKAttributeInt>("Border Index")->setValue(type * 255, true);
      border->findAttributeOfType<QKAttributeVector3D>("Position")->setValue(engine::Vec3(0, 0, -20.0f * type), true);
      section->addChild(border, true);
    }
    controller()->addModel(section, QKModel::kAppend);
    sceneModel->addChild(section, true);
  }
  // The screens go first, while the installed services still stand. What SetUp installed is
  // global, so it is taken out again for the next test.
  void TearDown() override {
    screenstest::ScreensTest::TearDown();
    installComponentContainerMaker(nullptr);
    QKScreen3DServices::install(nullptr);
    QKScriptController::destroyInstance();
  }
  // An obstacle entity of the scene at `position` (model units) with the component.
  std::shared_ptr<QKModelEntityAsset> entityWith(const engine::Vec3& position, const std::shared_ptr<QKModel>& c) {
    auto asset = QKModelAssetObstacle::create();
    asset->setName("Thing");
    // The component belongs to the asset and not to the entity, which comes to it through
    // setAsset().
    asset->addChild(c, true);
    controller()->addModel(asset, QKModel::kAppend);
    auto entity = QKModelEntityAsset::create();
    entity->setAsset(asset);
    entity->findAttributeOfType<QKAttributeVector3D>("Position")->setValue(position, true);
    sceneModel->addChild(entity, true);
    return entity;
  }
  // Opens the scene; the ears hear the component model's outputs.
  PathComponentsEars* open(QKModel& component, std::initializer_list<const char*> outputs) {
    transitions()->navigate(sceneModel);
    // Two frames let the transition put the scene up before it is asked for; if it is not there,
    // the null result stops the test at its ASSERT_NE.
    frames(2);
    scene = dynamic_cast<QKScreenScene3D*>(transitions()->currentScene3D());
    if (scene == nullptr) return nullptr;
    // The first entity that shows an asset is taken and the search ends there, which is enough
    // because a test here places one.
    for (QKEntityCc* entity : scene->entities()) {
      auto* asset = dynamic_cast<QKEntityAssetCc*>(entity);
      if (asset == nullptr) continue;
      std::shared_ptr<QKModelComponentScript> ears = portModel("ears");
      for (const char* output : outputs)
        component.findAttribute(output)->connect(addPort(*ears, output, kConnectionInput), true);
      auto* recorder = new PathComponentsEars();
      recorder->setModel(ears);
      static_cast<QKCompound&>(asset->components()).adoptComponent(recorder);
      return recorder;
    }
    return nullptr;
  }
  // One frame of the scene with the path at `distance`.
  void frameAt(float distance) {
    // The place is set before the update, so that the components work with this distance in the
    // same frame.
    scene->scenePath()->setPathPosition(distance);
    scene->update(QKScreenScene3D::kStep);
  }

  std::shared_ptr<QKModelScene> sceneModel;
  QKScreenScene3D* scene = nullptr;
};

TEST_F(PathComponents, DistanceReportsOnceWhenThePathComesWithinTarget) {
  auto distance = QKModelComponentDistance::create();
  // The entity stands at 500, so at 350 there are 150 units left and at 400 exactly 100, which is
  // not yet near enough. At 401 the remaining 99 is below the target and the signal goes out; 450
  // and 900 must not repeat it.
  distance->findAttributeOfType<QKAttributeFloat>("Target")->setValue(100.0f, true);
  entityWith(engine::Vec3(0, 0, -10), distance);  // 500 units along the path
  PathComponentsEars* ears = open(*distance, {"Reached"});
  ASSERT_NE(ears, nullptr);
  frameAt(350);
  frameAt(400);
  EXPECT_TRUE(ears->heard.empty());
  frameAt(401);
  frameAt(450);
  frameAt(900);
  EXPECT_EQ(ears->heard, (std::vector<std::string>{"Reached true"}));
}

TEST_F(PathComponents, MovePathSendsTheAnchorWithItsOffsets) {
  auto move = QKModelComponentLevelPath::create();
  entityWith(engine::Vec3::ZERO, move);
  PathComponentsEars* ears = open(*move, {"Position Out", "Rotation Out"});
  ASSERT_NE(ears, nullptr);
  frameAt(300);
  frameAt(300);
  // A frame sends the position and then the rotation, so the last two entries are the latest pair,
  // however many came before.
  ASSERT_GE(ears->vectors.size(), 2u);
  EXPECT_EQ(ears->heard[ears->heard.size() - 2], "Position Out");
  EXPECT_NEAR(ears->vectors[ears->vectors.size() - 2].z, -300.0f, 0.5f);
  EXPECT_EQ(ears->vectors.back(), engine::Vec3::ZERO);
  QKModelComponentLevelPath& model = *move;
  // The live component is taken from the scene to feed its inputs directly. It stands at the
  // front, ahead of the recorder that open() adopted later.
  auto* path = dynamic_cast<QKComponentLevelPath*>(
      static_cast<QKCompound&>(dynamic_cast<QKEntityAssetCc*>(scene->entities().back())->components())
          .components()
          .front());
  ASSERT_NE(path, nullptr);
  // The offset is added in scene units without the factor 50: x = 10 moves the result by 10, while
  // z stays at the anchor's -300. The 90 degrees about y come back in "Rotation Out".
  path->onVec3(model.findAttribute("Position"), engine::Vec3(10, 0, 0));
  path->onVec3(model.findAttribute("Rotation"), engine::Vec3(0, 90, 0));
  // The earlier vectors go, so that the next frame has to account for exactly one pair.
  ears->vectors.clear();
  frameAt(300);
  ASSERT_EQ(ears->vectors.size(), 2u);
  EXPECT_NEAR(ears->vectors[0].x, 10.0f, 1e-3f);
  EXPECT_NEAR(ears->vectors[0].z, -300.0f, 0.5f);
  EXPECT_NEAR(ears->vectors[1].y, 90.0f, 1e-2f);
}

}  // namespace
