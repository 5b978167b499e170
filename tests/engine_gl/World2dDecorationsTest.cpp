// A 2D light, a trail and a water mirror drawn for real: the light brightens a square around
// it with the sample game's light map, the trail leaves a ribbon where its object went, and the
// mirror shows, upside down at its own place, what stands one mirror height above it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/util/QKTextureHelpers.h"
#include "engine/2d/Scene.h"
#include "engine/2d/Sprite.h"
#include "engine/core/Services.h"
#include "engine/platform/FileUtils.h"
#include "engine_gl/GLEngineTest.h"
#include "model/QKAttributeColor.h"
#include "model/QKAttributeFundamental.h"
#include "models/QKModelMotionObjects.h"
#include "models/QKModelUnlockerLightLabelObjects.h"
#include "models/QKModelWorldObjects.h"
#include "package/QKModelController.h"
#include "support/SetAttribute.h"
#include "world2d/QKPGameplaySettings.h"
#include "world2d/QKPObjectAssetLight.h"
#include "world2d/QKPObjectAssetMirror.h"
#include "world2d/QKPObjectAssetTrail.h"

namespace {

using modeltest::set;

// The world node of the test: after its own drawing it draws itself again into its mirror, as
// the game field does with its mirrors.
class DecorationsField final : public engine::Node {
 public:
  static DecorationsField* create() {
    auto* field = new DecorationsField();
    field->init();
    field->autorelease();
    return field;
  }
  void visit(engine::Renderer* renderer, const engine::Mat4& parentTransform, std::uint32_t flags) override {
    engine::Node::visit(renderer, parentTransform, flags);
    if (mirror == nullptr || !mirror->beginCapture()) return;
    engine::Node::visit(renderer,
                        engine::services().matrixStack(engine::MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW).top(), flags);
    mirror->endCapture();
  }
  QKPObjectAssetMirror* mirror = nullptr;
};

class World2dDecorations : public gltest::GLEngineTest {
 protected:
  void SetUp() override {
    gltest::GLEngineTest::SetUp();
    // The sample game's media: its data folder holds the light map.
    engine::FileUtils::getInstance()->setResourceRoot(
        (std::filesystem::path(QK_TEST_SOURCE_DIR) / ".." / "samples" / "sample-game" / "media").string());
  }
  void TearDown() override {
    gltest::GLEngineTest::TearDown();
    QKPGameplaySettings::destroyInstance();
    QKModelController::getInstance()->clear();
  }
};

TEST_F(World2dDecorations, ALightATrailAndAMirror) {
  engine::Scene* scene = engine::Scene::create();
  DecorationsField* field = DecorationsField::create();
  scene->addChild(field);
  engine::Sprite* ground = createColorSprite(engine::Size(1136, 640), engine::Color4B(40, 40, 60, 255));
  ground->setPosition(engine::Vec2(568, 320));
  field->addChild(ground, -1);
  engine::Sprite* block = createColorSprite(engine::Size(60, 60), engine::Color4B(220, 30, 30, 255));
  block->setPosition(engine::Vec2(900, 300));
  field->addChild(block);

  std::shared_ptr<QKModelObjectLight> lightModel = QKModelObjectLight::create();
  set<QKAttributeFloat>(*lightModel, "Radius", 3.0f);
  set<QKAttributeColor>(*lightModel, "Color", engine::Color4F(255.0f, 255.0f, 0.0f, 255.0f));
  QKPObjectAssetLight* light = QKPObjectAssetLight::create(lightModel);
  ASSERT_NE(light->lightMap(), nullptr);
  light->setPosition(engine::Vec2(200, 400));
  light->setGameField(field);
  field->addChild(light);
  b2World world(b2Vec2(0.0f, 0.0f));
  light->createBody(&world, true);

  std::shared_ptr<QKModelObjectTrail> trailModel = QKModelObjectTrail::create();
  set<QKAttributeFloat>(*trailModel, "Length", 400.0f);
  set<QKAttributeFloat>(*trailModel, "Start Width", 20.0f);
  set<QKAttributeFloat>(*trailModel, "End Width", 20.0f);
  set<QKAttributeFloat>(*trailModel, "Speed", 0.0f);
  QKPObjectAssetTrail* trail = QKPObjectAssetTrail::create(trailModel);
  trail->setPosition(engine::Vec2(300, 150));
  trail->setGameField(field);
  field->addChild(trail);
  trail->createBody(&world, true);

  std::shared_ptr<QKModelObjectMirror> mirrorModel = QKModelObjectMirror::create();
  mirrorModel->setScale(engine::Vec2(2.0f, 1.0f));
  QKPObjectAssetMirror* mirror = QKPObjectAssetMirror::create(mirrorModel);
  mirror->setPosition(engine::Vec2(900, 200));
  mirror->setGameField(field);
  field->addChild(mirror);
  field->mirror = mirror;

  for (int i = 0; i < 8; ++i) {
    light->update(1.0f / 60.0f);
    trail->setPosition(engine::Vec2(300.0f + 50.0f * static_cast<float>(i), 150.0f));
    trail->update(1.0f / 60.0f);
    render(scene);
  }
  ASSERT_NE(mirror->renderTexture(), nullptr);
  EXPECT_EQ(mirror->renderTexture()->getTexture()->getPixelsWide(), 200);

  // The light: yellow at its middle, fading to the ground at its rim, the ground beyond.
  const gltest::Rgb middle = at(200, 400);
  EXPECT_GT(middle.r, 200);
  EXPECT_GT(middle.g, 200);
  EXPECT_LT(middle.b, 120);
  const gltest::Rgb rim = at(200 + 50, 400);
  EXPECT_LT(rim.r, middle.r);
  EXPECT_TRUE(gltest::colorNear(at(200 + 100, 400), {40, 40, 60}));
  // The trail: without its map, a plain white ribbon along the way its object went.
  EXPECT_TRUE(gltest::colorNear(at(500, 150), {255, 255, 255}, 10));
  EXPECT_TRUE(gltest::colorNear(at(500, 190), {40, 40, 60}));
  // The mirror shows the red block that stands a height above it, upside down at its place.
  EXPECT_TRUE(gltest::colorNear(at(900, 200), {220, 30, 30}, 10));
  EXPECT_TRUE(gltest::colorNear(at(900, 300), {220, 30, 30}, 10));
  EXPECT_TRUE(gltest::colorNear(at(900 - 60, 200), {40, 40, 60}));
  light->removeFromParent();
}

TEST_F(World2dDecorations, AMirrorShadesItsReflectionWithTheGamesShader) {
  // A game whose data holds the reflection shader: the texture times the shade colour.
  std::string pattern = (std::filesystem::temp_directory_path() / "qk-world2d-mirror-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const std::filesystem::path root = pattern;
  std::filesystem::create_directories(root / "data" / "shaders");
  {
    std::ofstream shader(root / "data" / "shaders" / "WaterReflection.fsh");
    shader << "varying vec4 v_fragmentColor;\nvarying vec2 v_texCoord;\nuniform vec4 u_shadeColor;\n"
              "void main() { gl_FragColor = texture2D(CC_Texture0, v_texCoord) * u_shadeColor; }\n";
  }
  engine::FileUtils::getInstance()->setResourceRoot(root.string());
  engine::Scene* scene = engine::Scene::create();
  DecorationsField* field = DecorationsField::create();
  scene->addChild(field);
  engine::Sprite* block = createColorSprite(engine::Size(60, 60), engine::Color4B(255, 255, 255, 255));
  block->setPosition(engine::Vec2(400, 400));
  field->addChild(block);
  std::shared_ptr<QKModelObjectMirror> model = QKModelObjectMirror::create();
  set<QKAttributeColor>(*model, "Color", engine::Color4F(0.0f, 255.0f, 0.0f, 255.0f));
  QKPObjectAssetMirror* mirror = QKPObjectAssetMirror::create(model);
  mirror->setPosition(engine::Vec2(400, 300));
  mirror->setGameField(field);
  field->addChild(mirror);
  field->mirror = mirror;
  render(scene, 4);
  ASSERT_NE(mirror->reflectionProgram(), nullptr);
  EXPECT_GE(mirror->shadeColorLocation(), 0);
  // The white block above, green in the water.
  EXPECT_TRUE(gltest::colorNear(at(400, 400), {255, 255, 255}));
  EXPECT_TRUE(gltest::colorNear(at(400, 300), {0, 255, 0}, 10));
  std::filesystem::remove_all(root);
}

}  // namespace
