// The screens drawn on a real GL context (SDL's offscreen driver): the sample game's menu, shown
// by the scene-transition controller, and its arcade menu, shown by the 2D screen flow, whose
// scenes hold the interface camera (flag 4) that the screens draw through.
#include "QKBuildSettings.h"
#include "app/controls/QKPObjectAccelerometer.h"
#include "app/input/QKPInputController.h"
#include "components/QKComponentAnimation.h"
#include "components/QKCompound.h"
#include "engine/2d/Camera.h"
#include "engine/2d/Sprite.h"
#include "engine/2d/SpriteFrameCache.h"
#include "engine/renderer/Texture2D.h"
#include "engine_gl/GLEngineTest.h"
#include "models/QKModelNodes.h"
#include "models/QKModelObjectButtons.h"
#include "models/QKModelScene.h"
#include "models/QKModelScreens.h"
#include "models/components/QKModelEffectComponents.h"
#include "package/QKModelController.h"
#include "package/QKProjectLoad.h"
#include "player/PlayerTestSupport.h"
#include "player/QKPlayerEntry.h"
#include "screens/QKPScreenManager.h"
#include "screens/QKSceneTransitionController.h"
#include "support/SetAttribute.h"
#include "world3d/QKEntityAssetCc.h"
#include "world3d/QKEntityCameraCc.h"
#include "world3d/QKPostEffectPass.h"
#include "world3d/QKScreenScene3D.h"

namespace {

using gltest::colorNear;

class ScreensRendering : public gltest::GLEngineTest {
 protected:
  void SetUp() override {
    gltest::GLEngineTest::SetUp();
    installPlayerLayers();
    game_ = std::make_unique<PlayerGame>();
    game_->build(PlayerGame::sampleDescription());
    game_->copySampleMedia();
    view_->setDesignResolutionSize(kWidth, kHeight, engine::ResolutionPolicy::FIXED_HEIGHT);
    QKModelController* controller = QKModelController::getInstance();
    ASSERT_TRUE(loadProjectWhole(*controller, qk::buildsettings::kStoredPackagePassword));
    engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("data/atlases/atlas_ID80.plist");
    for (const auto& button : controller->modelsOfKind<QKModelObjectButton>()) button->resetIntervalCounter();
  }
  void TearDown() override {
    QKSceneTransitionController::destroyInstance();
    QKPScreenManager::destroyInstance();
    QKPInputController::destroyInstance();
    QKPObjectAccelerometer::destroyInstance();
    engine::SpriteFrameCache::getInstance()->removeSpriteFrames();
    QKModelController::getInstance()->clear();
    game_.reset();
    gltest::GLEngineTest::TearDown();
  }
  // A few frames of whatever the director runs, keeping the last.
  void renderRunning(int frames = 3) {
    for (int i = 0; i < frames; ++i) {
      if (i == frames - 1) director()->captureScreen([this](engine::Image* image) { frame_.reset(image); });
      director()->runFrame(1.0f / 60.0f);
    }
    ASSERT_TRUE(frame_);
  }

  // The last frame's colour where the 3D scene's camera entity sees a world point.
  gltest::Rgb seenFrom(QKScreenScene3D& scene, const engine::Vec3& point) const {
    const engine::Vec2 window = scene.cameraEntity()->camera()->projectGL(point);
    return at(window.x, window.y);
  }

  std::unique_ptr<PlayerGame> game_;
};

TEST_F(ScreensRendering, TheMenuAndTheScreenFlowsArcadeMenuDrawThroughTheInterfaceCamera) {
  QKModelController* controller = QKModelController::getInstance();
  QKSceneTransitionController::getInstance()->navigate(controller->getModel<QKModelScreen>(7));
  renderRunning();
  EXPECT_TRUE(colorNear(at(50, 590), gltest::Rgb{0, 96, 110}));    // the background image
  EXPECT_TRUE(colorNear(at(430, 560), gltest::Rgb{40, 160, 64}));  // the Play button

  // The arcade menu of the 2D screen flow, a scene that the screen manager builds.
  QKSceneTransitionController::getInstance()->navigate(controller->getModel<QKNodeUI>(50));
  renderRunning();
  EXPECT_TRUE(colorNear(at(50, 590), gltest::Rgb{48, 48, 56}));
  EXPECT_TRUE(colorNear(at(430, 405), gltest::Rgb{40, 160, 64}));
  EXPECT_TRUE(colorNear(at(430, 275), gltest::Rgb{40, 160, 64}));
}

TEST_F(ScreensRendering, TheSample3DScenesFountainShowsItsSparks) {
  QKModelController* controller = QKModelController::getInstance();
  QKSceneTransitionController::getInstance()->navigate(controller->getModel<QKModelScene>(30));
  renderRunning(40);
  auto* scene = dynamic_cast<QKScreenScene3D*>(QKSceneTransitionController::getInstance()->currentScene3D());
  ASSERT_NE(scene, nullptr);
  ASSERT_NE(scene->cameraEntity(), nullptr);
  // The fountain entity stands at (0, 1, 0): 50 scene units up. Its sparks are orange.
  const gltest::Rgb fountain = seenFrom(*scene, engine::Vec3(0, 60, 0));
  EXPECT_GT(fountain.r, 200);
  EXPECT_GT(fountain.g, 90);
  EXPECT_LT(fountain.g, 190);
  EXPECT_LT(fountain.b, 60);
  EXPECT_TRUE(colorNear(seenFrom(*scene, engine::Vec3(-300, 60, 0)), gltest::Rgb{20, 30, 90}))
      << "the background beside it";
}

TEST_F(ScreensRendering, PostEffectsBlurOrGreyTheSample3DSceneAndSwitchOff) {
  QKModelController* controller = QKModelController::getInstance();
  QKSceneTransitionController::getInstance()->navigate(controller->getModel<QKModelScene>(30));
  renderRunning(2);
  auto* scene = dynamic_cast<QKScreenScene3D*>(QKSceneTransitionController::getInstance()->currentScene3D());
  ASSERT_NE(scene, nullptr);
  ASSERT_NE(scene->cameraEntity(), nullptr);

  // A red square in the world, left of the fountain: its right edge at x = -250.
  engine::RefPtr<engine::Texture2D> white(new engine::Texture2D());
  white->release();
  const unsigned char pixel[4] = {255, 255, 255, 255};
  white->initWithData(pixel, 4, 1, 1, true);
  engine::Sprite* square = engine::Sprite::createWithTexture(white.get());
  square->setTextureRect(engine::Rect(0, 0, 100, 100));
  square->setColor(engine::Color3B::RED);
  square->setPosition3D(engine::Vec3(-300, 250, 0));
  square->setCameraMask(2);
  scene->addChild(square);
  const engine::Vec3 inside(-256, 250, 0);
  const engine::Vec3 outside(-244, 250, 0);
  const engine::Vec3 far(-440, 250, 0);
  const gltest::Rgb space{20, 30, 90};

  // The scene holds no post-effect pass of its own; one added draws nothing until configured.
  auto added = std::make_unique<QKFboPostEffectsPass>();
  QKFboPostEffectsPass* pass = added.get();
  scene->renderPasses().push_back(std::move(added));
  renderRunning(2);
  EXPECT_TRUE(colorNear(seenFrom(*scene, inside), gltest::Rgb{255, 0, 0}));
  EXPECT_TRUE(colorNear(seenFrom(*scene, outside), space));

  // Post effects with a Gaussian blur, configured as the post-effects component does.
  std::shared_ptr<QKModelComponentPostEffects> effects = QKModelComponentPostEffects::create();
  std::shared_ptr<QKModelComponentGaussianBlurEffect> blur = QKModelComponentGaussianBlurEffect::create();
  modeltest::set<QKAttributeUInt>(*blur, "Passets Count", 3u);
  modeltest::set<QKAttributeUInt>(*blur, "Blur Size", 16u);
  effects->addChild(blur, true);
  pass->rebuildEffects(*effects);
  renderRunning(2);
  const gltest::Rgb blurredInside = seenFrom(*scene, inside);
  const gltest::Rgb blurredOutside = seenFrom(*scene, outside);
  EXPECT_LT(blurredInside.r, 235) << "the square's edge spreads out";
  EXPECT_GT(blurredInside.r, 140);
  EXPECT_GT(blurredOutside.r, space.r + 25) << "and into the background";
  EXPECT_LT(blurredOutside.r, 140);
  EXPECT_TRUE(colorNear(seenFrom(*scene, far), space)) << "away from the edge";
  EXPECT_TRUE(colorNear(at(430, 225), gltest::Rgb{200, 50, 50})) << "the interface over the scene stays sharp";

  pass->disableEffects();
  renderRunning(2);
  EXPECT_TRUE(colorNear(seenFrom(*scene, inside), gltest::Rgb{255, 0, 0}));
  EXPECT_TRUE(colorNear(seenFrom(*scene, outside), space));

  // Simple effects in grayscale instead: the square and the background in their greys.
  std::shared_ptr<QKModelComponentPostEffects> grey = QKModelComponentPostEffects::create();
  std::shared_ptr<QKModelComponentSimpleEffects> simple = QKModelComponentSimpleEffects::create();
  modeltest::set<QKAttributeBool>(*simple, "Grayscale", true);
  grey->addChild(simple, true);
  pass->rebuildEffects(*grey);
  renderRunning(2);
  EXPECT_TRUE(colorNear(seenFrom(*scene, inside), gltest::Rgb{76, 76, 76}));
  EXPECT_TRUE(colorNear(seenFrom(*scene, far), gltest::Rgb{34, 34, 34}));
}

// The trigger zone's beacon in the sample's 3D scene: its coin faces the camera as a billboard;
// as a quad turned away from the camera it shows only when two-sided.
TEST_F(ScreensRendering, TheSample3DScenesBeaconShowsItsCoinFromBehindOnlyWhenTwoSided) {
  QKModelController* controller = QKModelController::getInstance();
  QKSceneTransitionController::getInstance()->navigate(controller->getModel<QKModelScene>(30));
  renderRunning(3);
  auto* scene = dynamic_cast<QKScreenScene3D*>(QKSceneTransitionController::getInstance()->currentScene3D());
  ASSERT_NE(scene, nullptr);
  ASSERT_NE(scene->cameraEntity(), nullptr);
  const std::vector<QKEntityCc*> zones = scene->findEntity("Zone");
  ASSERT_EQ(zones.size(), 1u);
  auto* zone = dynamic_cast<QKEntityAssetCc*>(zones.front());
  ASSERT_NE(zone, nullptr);
  auto* beacon =
      dynamic_cast<QKComponentAnimation*>(static_cast<QKCompound&>(zone->components()).componentByName("Beacon"));
  ASSERT_NE(beacon, nullptr);
  const engine::Vec3 middle(0, 150, 0);  // the zone stands at (0, 3, 0)
  const gltest::Rgb coin{255, 215, 0};
  EXPECT_TRUE(colorNear(seenFrom(*scene, middle), coin)) << "the billboard";

  beacon->setRotation(engine::Vec3(0, 180, 0));
  beacon->setBillboardMode(false);
  renderRunning(2);
  EXPECT_FALSE(colorNear(seenFrom(*scene, middle), coin)) << "a one-sided quad from behind";

  modeltest::set<QKAttributeBool>(*beacon->model(), "2 Sided", true);
  beacon->setBillboardMode(true);  // hung again, now two-sided
  beacon->setBillboardMode(false);
  renderRunning(2);
  EXPECT_TRUE(colorNear(seenFrom(*scene, middle), coin)) << "a two-sided quad from behind";
}

}  // namespace
