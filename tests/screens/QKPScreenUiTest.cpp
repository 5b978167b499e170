// The interface screen's standard buttons, its music and its camera.
#include "engine/2d/Camera.h"
#include "engine/platform/GLView.h"
#include "screens/ScreensTestSupport.h"
#include "support/LogCapture.h"

namespace {

using screenstest::set;

class InterfaceScreen : public screenstest::ScreensTest {
 protected:
  QKPScreenUi* show(const std::shared_ptr<QKModelScreen>& model) {
    transitions()->navigate(model);
    frames(1);
    return transitions()->currentScreen();
  }
  std::shared_ptr<QKModelSound> sound() {
    std::shared_ptr<QKModelSound> model = QKModelSound::create();
    controller()->addModel(model, QKModel::kAppend);
    return model;
  }
  static void setMusic(QKModelScreen& screen, const std::shared_ptr<QKModelSound>& music) { screen.setMusic(music); }
};

TEST_F(InterfaceScreen, ExactlyOneOfTheWindowButtonsShowsAndEachClickSwapsThem) {
  std::shared_ptr<QKModelScreen> model = screen("options");
  std::shared_ptr<QKModelObjectButton> full = button(model, "Full", {100, 100}, 0, "kFullscreen");
  std::shared_ptr<QKModelObjectButton> windowed = button(model, "Windowed", {300, 100}, 0, "kWindowed");
  std::vector<bool> requests;
  director()->getOpenGLView()->setWindowModeHandler([&requests](bool fullscreen) { requests.push_back(fullscreen); });
  QKPScreenUi* shown = show(model);
  EXPECT_TRUE(buttonOf(shown, full)->isVisible());
  EXPECT_FALSE(buttonOf(shown, windowed)->isVisible());
  buttonOf(shown, full)->activate();
  frames(1);
  EXPECT_FALSE(buttonOf(shown, full)->isVisible());
  EXPECT_TRUE(buttonOf(shown, windowed)->isVisible());
  EXPECT_TRUE(QKPSettingsController::getInstance()->isFullscreen());
  buttonOf(shown, windowed)->activate();
  frames(1);
  EXPECT_TRUE(buttonOf(shown, full)->isVisible());
  EXPECT_FALSE(QKPSettingsController::getInstance()->isFullscreen());
  EXPECT_EQ(requests, (std::vector<bool>{true, false}));

  // A screen made while the saved flag says full screen shows the windowed button.
  QKPSettingsController::getInstance()->setFullscreen(true);
  QKPScreenUi* again = show(model);
  EXPECT_FALSE(buttonOf(again, full)->isVisible());
  EXPECT_TRUE(buttonOf(again, windowed)->isVisible());
}

TEST_F(InterfaceScreen, TheExitButtonClosesTheWindow) {
  std::shared_ptr<QKModelScreen> model = screen("menu");
  std::shared_ptr<QKModelObjectButton> exit = button(model, "Exit", {100, 100}, 0, "kExitButton");
  QKPScreenUi* shown = show(model);
  testing::internal::CaptureStdout();
  buttonOf(shown, exit)->activate();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Doing exit...");
  frames(1);
  EXPECT_TRUE(director()->getOpenGLView()->windowShouldClose());
}

TEST_F(InterfaceScreen, MusicStartsWithTheScreenButNotWithTheStartScreen) {
  std::shared_ptr<QKModelScreen> menu = screen("menu");
  std::shared_ptr<QKModelSound> theme = sound();
  setMusic(*menu, theme);
  set<QKAttributeBool>(*menu, "Loop Music", false);
  show(menu);
  ASSERT_EQ(sounds().size(), 1u);
  EXPECT_EQ(sounds()[0].soundId, theme->id());
  EXPECT_TRUE(sounds()[0].asMusic);
  EXPECT_FALSE(sounds()[0].loop);

  QKRecordingSoundService::standIn().clear();
  std::shared_ptr<QKModelScreen> start = screen(kStartScreenKey);
  setMusic(*start, sound());
  QKPScreenUi* shown = show(start);
  EXPECT_TRUE(sounds().empty());
  // Loading starts it later, with the music of the first screen keyed as the start screen.
  shown->playMusic();
  ASSERT_EQ(sounds().size(), 1u);
  EXPECT_EQ(sounds()[0].soundId, start->music()->id());
}

TEST_F(InterfaceScreen, ActionButtonsReachWhicheverInputControllerIsCurrent) {
  std::shared_ptr<QKModelScreen> model = screen("hud");
  std::shared_ptr<QKModelObjectButton> jump = button(model, "Jump", {100, 100}, 0, "kInputControllerActionButton");
  QKPScreenUi* shown = show(model);
  // The screen's controller goes and another one takes its place (as a game field does).
  QKPInputController::destroyInstance();
  QKPInputController* current = QKPInputController::getInstance();
  std::vector<std::string> calls;
  current->bindAction(
      11, &calls, [&calls](engine::Ref*) { calls.push_back("press"); }, 0);
  current->bindAction(
      12, &calls, [&calls](engine::Ref*) { calls.push_back("release"); }, jump->id());
  buttonOf(shown, jump)->selected();
  buttonOf(shown, jump)->unselected();
  EXPECT_EQ(calls, (std::vector<std::string>{"press", "release"}));
}

TEST_F(InterfaceScreen, ItsCameraIsOrthographicOverTheDesignArea) {
  // A design area smaller than the window sits in the window's middle.
  setDesignSize(engine::Size(1000, 600));
  QKPScreenUi* shown = show(screen("menu"));
  engine::Camera* camera = QKScreen3DServices::current().cameraOf(shown->cameraNode());
  ASSERT_NE(camera, nullptr);
  EXPECT_EQ(camera->getCameraFlag(), engine::CameraFlag::USER2);
  EXPECT_EQ(camera->getDepth(), 100);
  EXPECT_EQ(camera->getType(), engine::Camera::Type::ORTHOGRAPHIC);
  EXPECT_EQ(shown->getCameraMask(), 4);
  const engine::Vec2 projected = camera->projectGL(engine::Vec3(100, 200, 0));
  EXPECT_NEAR(projected.x, 100 + (1136.0f - 1000.0f) / 2, 0.5f);
  EXPECT_NEAR(projected.y, 200 + (640.0f - 600.0f) / 2, 0.5f);
}

TEST_F(InterfaceScreen, ShareAndCustomButtonsLog) {
  std::shared_ptr<QKModelScreen> model = screen("menu");
  std::shared_ptr<QKModelObjectButton> share = button(model, "Share", {100, 100}, 0, "kShareButton");
  std::shared_ptr<QKModelObjectButton> custom = button(model, "Store", {300, 100}, 0, "kCustom");
  QKPScreenUi* shown = show(model);
  LogCapture log;
  buttonOf(shown, share)->activate();
  buttonOf(shown, custom)->activate();
  EXPECT_TRUE(log.contains("Share Button Action"));
  EXPECT_TRUE(log.contains("Custom Button Activated: Store"));
}

}  // namespace
