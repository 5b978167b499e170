// The sample game's 3D scene drawn for real with its own shaders and meshes: a floor and a crate
// lit by the sun, which throws the crate's shadow on the floor, a red point light and a blue
// spot light. Points of the world are found on the screen through the scene's camera.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "components/QKCompound.h"
#include "engine/2d/Camera.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/GL.h"
#include "engine/renderer/GLStateCache.h"
#include "engine/renderer/MeshCommand.h"
#include "engine/renderer/Renderer.h"
#include "engine_gl/GLEngineTest.h"
#include "model/QKAttributeColor.h"
#include "model/QKAttributeFundamental.h"
#include "model/QKAttributeReferences.h"
#include "model/QKAttributeSize.h"
#include "model/QKAttributeString.h"
#include "model/QKAttributeVector3D.h"
#include "models/QKModelGeneralSettings.h"
#include "models/QKModelScene.h"
#include "models/QKModelSpriteContainers.h"
#include "models/components/QKModelAnimationComponents.h"
#include "models/entities/QKModelActorAssets.h"
#include "models/entities/QKModelCamera.h"
#include "models/entities/QKModelEntityAsset.h"
#include "models/entities/QKModelLights.h"
#include "package/QKModelController.h"
#include "screens/QKPScreenManager.h"
#include "screens/QKSceneTransitionController.h"
#include "script/host/QKScriptController.h"
#include "support/LogCapture.h"
#include "support/SetAttribute.h"
#include "world3d/QKEntityCameraCc.h"
#include "world3d/QKEntityLightCc.h"
#include "world3d/QKEntityLightSunCc.h"
#include "world3d/QKRenderTextureDepth.h"
#include "world3d/QKScreenScene3D.h"
#include "world3d/QKShadowmapPass.h"

namespace {

namespace fs = std::filesystem;
using modeltest::set;

// Brightness of a pixel, for comparing lit and shadowed floor.
int scene3DBrightness(const gltest::Rgb& colour) { return colour.r + colour.g + colour.b; }

class Scene3DLights : public gltest::GLEngineTest {
 protected:
  void SetUp() override {
    gltest::GLEngineTest::SetUp();
    std::string pattern = (fs::temp_directory_path() / "qk-scene3d-lights-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    const fs::path media = fs::path(QK_TEST_SOURCE_DIR) / ".." / "samples" / "sample-game" / "media";
    fs::copy(media / "shaders", folder_ / "shaders", fs::copy_options::recursive);
    fs::create_directories(folder_ / "data");
    fs::copy(media / "data" / "meshes", folder_ / "data" / "meshes", fs::copy_options::recursive);
    engine::FileUtils::getInstance()->setResourceRoot(folder_.string());
    controller()->clear();
    QKModelGeneralSettings::getInstance()
        ->findAttributeOfType<QKAttributeSize>("Design Size")
        ->setValue(engine::Size(kWidth, kHeight), true);
    installScreens();
    installWorld3d();
    installComponents();
    scene = QKModelScene::create();
    set<QKAttributeString>(*scene, "Name", "Lights");
    set<QKAttributeColor>(*scene, "Background Color", engine::Color4F(0, 0, 0, 255));
    controller()->addModel(scene, QKModel::kAppend);
  }
  void TearDown() override {
    QKSceneTransitionController::destroyInstance();
    QKPScreenManager::destroyInstance();
    gltest::GLEngineTest::TearDown();
    installComponentContainerMaker(nullptr);
    QKScreen3DServices::install(nullptr);
    QKScriptController::destroyInstance();
    controller()->clear();
    fs::remove_all(folder_);
  }

  static QKModelController* controller() { return QKModelController::getInstance(); }

  // The sample's floor (id 120) or crate (id 121) as an asset with a lit 3D model.
  std::shared_ptr<QKModelEntityAsset> sampleEntity(std::uint32_t meshId, const engine::Vec3& position,
                                                   const engine::Vec3& scale) {
    // One mesh model of each id, however many entities show it.
    std::shared_ptr<QKModelMesh>& mesh = meshes_[meshId];
    if (!mesh) {
      mesh = QKModelMesh::create();
      controller()->addModel(mesh, QKModel::kAppend);
      mesh->setId(meshId);
    }
    std::shared_ptr<QKModelComponentAnimation3D> model = QKModelComponentAnimation3D::create();
    set<QKAttributeBool>(*model, "Enabled", true);
    set<QKAttributeStringList>(*model, "Material", std::string("kDefault"));
    model->findAttributeOfType<QKAttributeMesh>("Mesh")->setReferencedModel(mesh, true);
    std::shared_ptr<QKModelAssetUnitActor> asset = QKModelAssetUnitActor::create();
    asset->addChild(model, true);
    controller()->addModel(asset, QKModel::kAppend);
    std::shared_ptr<QKModelEntityAsset> entity = QKModelEntityAsset::create();
    entity->setAsset(asset);
    entity->setPosition(position);
    set<QKAttributeVector3D>(*entity, "Scale", scale);
    scene->addChild(entity, true);
    return entity;
  }
  // The floor, the crate, the camera above and in front, and the sun.
  void buildSampleScene() {
    sampleEntity(120, {0, 0, 0}, {10, 1, 10});
    sampleEntity(121, {0, 0.5f, 0}, {1, 1, 1});
    std::shared_ptr<QKModelCamera> camera = QKModelCamera::create();
    camera->setPosition(engine::Vec3(0, 3, 10));
    camera->setRotation(engine::Vec3(-15, 0, 0));
    set<QKAttributeStringList>(*camera, "Projection", std::string("kPerspective"));
    scene->addChild(camera, true);
    std::shared_ptr<QKModelLightSun> sun = QKModelLightSun::create();
    sun->setRotation(engine::Vec3(-35, 70, 0));
    scene->addChild(sun, true);
  }
  template <class Light>
  void addLight(const engine::Vec3& position, const engine::Color4F& colour, float range) {
    std::shared_ptr<Light> light = Light::create();
    light->setPosition(position);
    set<QKAttributeColor>(*light, "Color", colour);
    set<QKAttributeFloat>(*light, "Intensity", 2.0f);
    set<QKAttributeFloat>(*light, "Range", range);
    scene->addChild(light, true);
  }

  // Opens the scene and draws a few frames, keeping the last.
  QKScreenScene3D* open() {
    QKSceneTransitionController::getInstance()->navigate(scene);
    for (int i = 0; i < 4; ++i) {
      if (i == 3) director()->captureScreen([this](engine::Image* image) { frame_.reset(image); });
      director()->runFrame(1.0f / 60.0f);
    }
    return dynamic_cast<QKScreenScene3D*>(QKSceneTransitionController::getInstance()->currentScene3D());
  }
  void redraw() {
    director()->captureScreen([this](engine::Image* image) { frame_.reset(image); });
    director()->runFrame(1.0f / 60.0f);
  }
  // The colour where a point of the world (model units) shows.
  gltest::Rgb colourOf(const QKScreenScene3D& world, const engine::Vec3& point) const {
    const engine::Vec2 screen = world.cameraEntity()->worldToScreen(point, true);
    return at(screen.x, screen.y);
  }

  std::shared_ptr<QKModelScene> scene;
  std::map<std::uint32_t, std::shared_ptr<QKModelMesh>> meshes_;
  fs::path folder_;
};

TEST_F(Scene3DLights, TheSunThrowsTheCratesShadowOnTheFloorOnlyWhileShadowsAreOn) {
  buildSampleScene();
  QKScreenScene3D* world = open();
  ASSERT_NE(world, nullptr);
  ASSERT_NE(world->sunEntity(), nullptr);
  ASSERT_TRUE(frame_);
  // Where the light through the crate's top centre meets the floor, and a floor point beside it
  // towards the camera, away from the shadow.
  const engine::Vec3 direction = world->sunEntity()->light()->worldDirection();
  ASSERT_LT(direction.y, -0.1f);
  const engine::Vec3 shadow = engine::Vec3(0, 1, 0) + direction * (1.0f / -direction.y);
  ASSERT_GT(std::abs(shadow.x), 1.0f) << "the shadow should fall beside the crate";
  const engine::Vec3 lit(shadow.x, 0.0f, shadow.z + 2.5f);
  const gltest::Rgb shadowed = colourOf(*world, shadow);
  const gltest::Rgb bright = colourOf(*world, lit);
  EXPECT_GT(scene3DBrightness(bright), 150);
  EXPECT_LT(scene3DBrightness(shadowed), scene3DBrightness(bright) * 7 / 10)
      << "shadow (" << shadowed.r << ", " << shadowed.g << ", " << shadowed.b << "), lit (" << bright.r << ", "
      << bright.g << ", " << bright.b << ")";

  world->setShadowsEnabled(false);
  redraw();
  EXPECT_TRUE(gltest::colorNear(colourOf(*world, shadow), colourOf(*world, lit), 12));
}

// The depth map is drawn nearest first from the sun and the frame nearest first from the
// camera: each pass's opaque draws sort in its own view, so hidden fragments are not shaded.
// The crates stand on a diagonal that the two views see in opposite orders.
TEST_F(Scene3DLights, EachPassDrawsNearestFirstFromItsOwnPointOfView) {
  buildSampleScene();
  for (float step : {-1.0f, 1.0f}) sampleEntity(121, {3.0f * step, 0.5f, -3.0f * step}, {1, 1, 1});
  QKScreenScene3D* world = open();
  ASSERT_NE(world, nullptr);
  ASSERT_NE(world->sunEntity(), nullptr);
  engine::Renderer* renderer = director()->getRenderer();
  renderer->setCommandLogEnabled(true);
  renderer->clearCommandLog();
  redraw();
  renderer->setCommandLogEnabled(false);
  std::vector<engine::Vec3> places;
  for (const engine::RenderCommand* command : renderer->getCommandLog()) {
    if (command->getType() != engine::RenderCommand::Type::MESH) continue;
    places.push_back(static_cast<const engine::MeshCommand*>(command)->getModelView().getTranslation());
  }
  // The floor and three crates, in the sun's pass and then in the camera's.
  ASSERT_EQ(places.size(), 8u);
  auto depthsIn = [](const engine::Mat4& view, const std::vector<engine::Vec3>& points) {
    std::vector<float> depths;
    for (const engine::Vec3& point : points) depths.push_back(-view.transformPoint(point).z);
    return depths;
  };
  const std::vector<engine::Vec3> shadowPass(places.begin(), places.begin() + 4);
  const std::vector<engine::Vec3> forwardPass(places.begin() + 4, places.end());
  const std::vector<float> fromSun = depthsIn(world->sunEntity()->shadowCamera()->getViewMatrix(), shadowPass);
  const std::vector<float> fromCamera = depthsIn(world->cameraEntity()->camera()->getViewMatrix(), forwardPass);
  EXPECT_TRUE(std::is_sorted(fromSun.begin(), fromSun.end()));
  EXPECT_TRUE(std::is_sorted(fromCamera.begin(), fromCamera.end()));
  // The views disagree about these crates, so the check above tells the two orders apart.
  const std::vector<float> forwardFromSun = depthsIn(world->sunEntity()->shadowCamera()->getViewMatrix(), forwardPass);
  EXPECT_FALSE(std::is_sorted(forwardFromSun.begin(), forwardFromSun.end()));
}

// Lines of the log that hold the fragment.
int scene3DLinesWith(const LogCapture& log, const std::string& fragment) {
  int count = 0;
  for (const std::string& line : log.lines()) count += line.find(fragment) != std::string::npos ? 1 : 0;
  return count;
}

// A depth texture GL cannot draw into: the shadow pass draws nothing (not the sun's view into
// the screen), the scene goes on unshadowed and says so once.
TEST_F(Scene3DLights, AShadowMapThatCannotBeDrawnIntoLeavesTheSceneUnshadowed) {
  buildSampleScene();
  LogCapture log;
  QKSceneTransitionController::getInstance()->navigate(scene);
  auto* world = dynamic_cast<QKScreenScene3D*>(QKSceneTransitionController::getInstance()->currentScene3D());
  ASSERT_NE(world, nullptr);
  ASSERT_NE(world->shadowPass(), nullptr);
  QKRenderTextureDepth* depth = world->shadowPass()->depthTexture();
  ASSERT_NE(depth, nullptr);
  // The texture loses its image before its first pass: an attachment of no size.
  engine::gl::bindTexture2D(depth->textureName());
  glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT16, 0, 0, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, nullptr);
  engine::gl::bindTexture2D(0);
  for (int i = 0; i < 4; ++i) redraw();
  ASSERT_TRUE(frame_);

  EXPECT_EQ(scene3DLinesWith(log, "[RenderTextureDepth]: frame buffer incomplete: "), 1);
  EXPECT_EQ(scene3DLinesWith(log, "shadows switched off"), 1);
  EXPECT_FALSE(world->shadowsEnabled());
  const engine::Vec3 direction = world->sunEntity()->light()->worldDirection();
  const engine::Vec3 shadow = engine::Vec3(0, 1, 0) + direction * (1.0f / -direction.y);
  const engine::Vec3 lit(shadow.x, 0.0f, shadow.z + 2.5f);
  EXPECT_GT(scene3DBrightness(colourOf(*world, lit)), 150);
  EXPECT_TRUE(gltest::colorNear(colourOf(*world, shadow), colourOf(*world, lit), 12));

  // A texture larger than GL allows: the error is said, and it cannot be drawn into either.
  GLint largest = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
  std::unique_ptr<QKRenderTextureDepth> huge = QKRenderTextureDepth::create(largest * 2, 16);
  ASSERT_TRUE(huge);
  EXPECT_TRUE(log.containsFragment("[RenderTextureDepth]: OpenGLError: 1281"));
  EXPECT_FALSE(huge->begin());
}

TEST_F(Scene3DLights, APointLightAndASpotLightColourTheFloorWithinTheirReach) {
  buildSampleScene();
  addLight<QKModelEntityPointLight>({-3, 0.5f, 3}, engine::Color4F(255, 0, 0, 255), 2.0f);
  std::shared_ptr<QKModelEntitySpotLight> spot = QKModelEntitySpotLight::create();
  spot->setPosition(engine::Vec3(3, 2, 3));
  spot->setRotation(engine::Vec3(-90, 0, 0));  // straight down
  set<QKAttributeColor>(*spot, "Color", engine::Color4F(0, 0, 255, 255));
  set<QKAttributeFloat>(*spot, "Intensity", 2.0f);
  set<QKAttributeFloat>(*spot, "Range", 5.0f);
  set<QKAttributeFloat>(*spot, "Cut Off Angle", 25.0f);
  scene->addChild(spot, true);
  QKScreenScene3D* world = open();
  ASSERT_NE(world, nullptr);
  ASSERT_TRUE(frame_);

  const gltest::Rgb underPoint = colourOf(*world, {-3, 0, 3});
  const gltest::Rgb underSpot = colourOf(*world, {3, 0, 3});
  const gltest::Rgb besideSpot = colourOf(*world, {3, 0, 5.5f});  // in range, outside the cone
  EXPECT_GT(underPoint.r, underPoint.b + 60) << underPoint.r << " " << underPoint.g << " " << underPoint.b;
  EXPECT_GT(underSpot.b, underSpot.r + 60) << underSpot.r << " " << underSpot.g << " " << underSpot.b;
  EXPECT_LT(besideSpot.b, besideSpot.r + 20) << besideSpot.r << " " << besideSpot.g << " " << besideSpot.b;
}

}  // namespace
