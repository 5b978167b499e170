// The screens drawn on a real GL context (SDL's offscreen driver): the sample game's menu, shown
// by the scene-transition controller, and its arcade menu, shown by the 2D screen flow, whose
// scenes hold the interface camera (flag 4) that the screens draw through.
#include "QKBuildSettings.h"
#include "engine/2d/SpriteFrameCache.h"
#include "engine_gl/GLEngineTest.h"
#include "models/QKModelNodes.h"
#include "models/QKModelObjectButtons.h"
#include "models/QKModelScreens.h"
#include "package/QKModelController.h"
#include "package/QKProjectLoad.h"
#include "player/PlayerTestSupport.h"
#include "player/QKPlayerEntry.h"
#include "screens/QKPScreenManager.h"
#include "screens/QKSceneTransitionController.h"

namespace {

using gltest::colorNear;
using gltest::Rgb;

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

  std::unique_ptr<PlayerGame> game_;
};

TEST_F(ScreensRendering, TheMenuAndTheScreenFlowsArcadeMenuDrawThroughTheInterfaceCamera) {
  QKModelController* controller = QKModelController::getInstance();
  QKSceneTransitionController::getInstance()->navigate(controller->getModel<QKModelScreen>(7));
  renderRunning();
  EXPECT_TRUE(colorNear(at(50, 590), Rgb{0, 96, 110}));    // the background image
  EXPECT_TRUE(colorNear(at(430, 425), Rgb{40, 160, 64}));  // the Play button

  // The arcade menu of the 2D screen flow, a scene that the screen manager builds.
  QKSceneTransitionController::getInstance()->navigate(controller->getModel<QKNodeUI>(50));
  renderRunning();
  EXPECT_TRUE(colorNear(at(50, 590), Rgb{48, 48, 56}));
  EXPECT_TRUE(colorNear(at(430, 425), Rgb{40, 160, 64}));
  EXPECT_TRUE(colorNear(at(430, 275), Rgb{40, 160, 64}));
}

}  // namespace
