// The host scene, the camera and sun entities as the screens make them, and the 3D scene
// screen as far as navigation uses it: the interface over the world, pause and restart.
#include "engine/2d/Camera.h"
#include "engine/platform/GLView.h"
#include "models/QKModelScene.h"
#include "models/entities/QKModelCamera.h"
#include "models/entities/QKModelLights.h"
#include "screens/ScreensTestSupport.h"
#include "world3d/QKEntityCameraCc.h"
#include "world3d/QKEntityLightSunCc.h"
#include "world3d/QKScene.h"
#include "world3d/QKScreenScene3D.h"

namespace {

using screenstest::set;

// Opens 3D scene models through the transitions controller and checks what ends up in the engine's
// running host scene: the world, the interface screen over it and that screen's camera. A test
// builds models with scene() and screen(), calls navigate(), then runs frames, because opening and
// restarting happen in a frame and not in the call. The last two tests need no open scene: one
// checks a plain screen's camera after a window change, the other makes camera and sun entities on
// their own.
class Scene3D : public screenstest::ScreensTest {
 protected:
  void SetUp() override {
    screenstest::ScreensTest::SetUp();
    installWorld3d();
  }
  // The base teardown runs first, while the 3D services are still installed; they are removed last
  // so that they do not reach the next test.
  void TearDown() override {
    screenstest::ScreensTest::TearDown();
    QKScreen3DServices::install(nullptr);
  }

  // A registered 3D scene whose "UI" shows the interface screen.
  std::shared_ptr<QKModelScene> scene(const std::shared_ptr<QKModelScreen>& ui) {
    std::shared_ptr<QKModelScene> model = QKModelScene::create();
    set<QKAttributeString>(*model, "Name", "Space");
    controller()->addModel(model, QKModel::kAppend);
    // Without an interface screen the "UI" attribute stays unconnected, and the scene then opens
    // with no current screen.
    if (ui) connect(*model, "UI", *ui);
    return model;
  }
  // Null when no 3D scene is open, so a test asserts on it before using it where opening is in
  // question.
  QKScreenScene3D* running() { return dynamic_cast<QKScreenScene3D*>(transitions()->currentScene3D()); }
  engine::Node* shownOverTheWorld() {
    return director()->getRunningScene()->getChildByTag(QKScreenScene3D::kUiScreenTag);
  }
};

TEST_F(Scene3D, OpensWithItsInterfaceOverTheWorld) {
  std::shared_ptr<QKModelScreen> hud = screen("hud");
  transitions()->navigate(scene(hud));
  frames(1);
  ASSERT_NE(running(), nullptr);
  EXPECT_EQ(running()->getCameraMask(), 2);
  EXPECT_EQ(manager()->sceneName(), "Space");
  QKPScreenUi* ui = transitions()->currentScreen();
  ASSERT_NE(ui, nullptr);
  EXPECT_EQ(shownOverTheWorld(), ui);
  // The camera node is a sibling of the interface screen in the host scene, not its child, so
  // replacing the screen has to detach it separately.
  EXPECT_EQ(ui->cameraNode()->getParent(), director()->getRunningScene());
  // Above the engine's default global order of 0, so the interface is drawn after the world.
  EXPECT_EQ(ui->getGlobalZOrder(), 1.0f);
  // From the world's first frame, the host scene's default camera draws nothing.
  frames(1);
  EXPECT_FALSE(director()->getRunningScene()->getDefaultCamera()->isVisible());
  // The scene and the interface it brings count as one step of the history.
  EXPECT_EQ(transitions()->history().size(), 1u);
}

TEST_F(Scene3D, AScreenShownOverTheWorldReplacesTheOneBeforeAndTheWorldRunsOn) {
  std::shared_ptr<QKModelScreen> hud = screen("hud");
  std::shared_ptr<QKModelScreen> menu = screen("menu");
  transitions()->navigate(scene(hud));
  frames(1);
  QKScene3DScreen* world = transitions()->currentScene3D();
  QKPScreenUi* before = transitions()->currentScreen();
  // Holds the old camera node alive past its screen's replacement, so that its parent can still be
  // read afterwards.
  engine::RefPtr<engine::Node> beforeCamera(before->cameraNode());
  transitions()->navigate(menu);
  frames(1);
  EXPECT_EQ(transitions()->currentScene3D(), world);
  EXPECT_EQ(shownKey(), "menu");
  EXPECT_EQ(shownOverTheWorld(), transitions()->currentScreen());
  EXPECT_EQ(beforeCamera->getParent(), nullptr);
  // Only one interface screen is left in the host scene.
  int interfaces = 0;
  // Counted by type and not by tag, since a lookup by tag returns only the first match and would
  // hide a screen left behind.
  for (engine::Node* child : director()->getRunningScene()->getChildren()) {
    if (dynamic_cast<QKPScreenUi*>(child) != nullptr) ++interfaces;
  }
  EXPECT_EQ(interfaces, 1);
}

TEST_F(Scene3D, PausingTouchesTheWorldsSoundsOnlyWhenTheStateChanges) {
  transitions()->navigate(scene(screen("hud")));
  frames(1);
  // Drops the requests recorded while the scene opened, so the counts below come from setPaused()
  // alone.
  QKRecordingSoundService::standIn().clear();
  running()->setPaused(false);
  EXPECT_TRUE(sounds().empty());
  running()->setPaused(true);
  running()->setPaused(true);
  running()->setPaused(false);
  // Of the four calls only two change the state: the first finds the world already running and the
  // second pause finds it paused.
  ASSERT_EQ(sounds().size(), 2u);
  EXPECT_EQ(sounds()[0].kind, QKRecordingSoundService::Request::Kind::kPauseAll);
  EXPECT_EQ(sounds()[1].kind, QKRecordingSoundService::Request::Kind::kResumeAll);
  EXPECT_EQ(sounds()[1].ownerKey, 1);
}

TEST_F(Scene3D, ShowingAgainAScreenFirstShownDuringPlayResumesThePausedWorld) {
  std::shared_ptr<QKModelScreen> hud = screen("hud");
  std::shared_ptr<QKModelScreen> pause = screen("pause");
  transitions()->navigate(scene(hud));
  frames(1);
  running()->setPaused(true);
  transitions()->navigate(pause);  // first shown while paused: the world stays paused
  EXPECT_TRUE(running()->isPaused());
  // The decision falls inside navigate() itself: no frame runs before the check. The world tells
  // the two screens apart by whether they were shown while it was playing.
  transitions()->navigate(hud);  // shown before during play
  EXPECT_FALSE(running()->isPaused());
}

TEST_F(Scene3D, ARestartReopensTheSceneAtTheNextFrame) {
  std::shared_ptr<QKModelScene> model = scene(screen("hud"));
  transitions()->navigate(model);
  frames(1);
  QKScreenScene3D* first = running();
  first->requestRestart();
  frames(1);
  ASSERT_NE(running(), nullptr);
  EXPECT_NE(running(), first);
  // The restart builds a new world from the same model object, not from a copy of it.
  EXPECT_EQ(running()->sceneModel(), model);
}

TEST_F(Scene3D, AMutedSceneRunsInvisible) {
  // Without an interface model, the missing current screen checked below is expected and not a
  // failed opening.
  std::shared_ptr<QKModelScene> model = scene(nullptr);
  set<QKAttributeBool>(*model, "Muted", true);
  transitions()->navigate(model);
  frames(1);
  ASSERT_NE(running(), nullptr);
  EXPECT_FALSE(running()->isVisible());
  EXPECT_EQ(transitions()->currentScreen(), nullptr);
}

TEST_F(Scene3D, TheInterfaceCameraFollowsTheWindowSize) {
  transitions()->navigate(screen("menu"));
  frames(1);
  engine::Camera* camera = QKScreen3DServices::current().cameraOf(transitions()->currentScreen()->cameraNode());
  ASSERT_NE(camera, nullptr);
  EXPECT_NEAR(camera->projectGL(engine::Vec3(0, 0, 0)).x, 0.0f, 0.5f);
  // A wider window under a fixed height: the design area moves to the middle.
  engine::GLView* view = director()->getOpenGLView();
  // With the height fixed at 640 the scale stays 1 and the view becomes 1336 wide. The 1136 wide
  // design area is centred in it, so its left edge moves to (1336 - 1136) / 2 = 100.
  view->setDesignResolutionSize(1136, 640, engine::ResolutionPolicy::FIXED_HEIGHT);
  view->setFrameSize(1336, 640);
  frames(1);
  EXPECT_NEAR(camera->projectGL(engine::Vec3(0, 0, 0)).x, 100.0f, 0.5f);
}

TEST_F(Scene3D, CameraAndSunEntitiesAsTheScreensMakeThem) {
  std::shared_ptr<QKModelCamera> cameraModel = QKModelCamera::create();
  cameraModel->setPosition(engine::Vec3(1, 2, 3));
  engine::RefPtr<QKEntityCameraCc> camera(QKEntityCameraCc::create(cameraModel, nullptr));
  // The model's position does not go to the entity node, which stays at zero. It goes to the
  // engine camera's parent node, at 50 scene units per model unit: (1, 2, 3) becomes (50, 100,
  // 150).
  EXPECT_EQ(camera->getPosition3D(), engine::Vec3::ZERO);
  ASSERT_NE(camera->camera(), nullptr);
  EXPECT_EQ(camera->camera()->getCameraFlag(), engine::CameraFlag::USER1);
  EXPECT_EQ(camera->camera()->getParent()->getPosition3D(), engine::Vec3(50, 100, 150));

  engine::RefPtr<QKEntityLightSunCc> sun(QKEntityLightSunCc::create(QKModelLightSun::create(), nullptr));
  sun->setLightMask(2);
  EXPECT_EQ(sun->lightMask(), 2u);
  // The shadow camera has a flag apart from the view camera's USER1, and being invisible it draws
  // nothing by itself.
  EXPECT_EQ(sun->shadowCamera()->getCameraFlag(), engine::CameraFlag::USER3);
  EXPECT_FALSE(sun->shadowCamera()->isVisible());
  EXPECT_FALSE(camera->isMarkedRemoved());
  camera->markRemoved();
  // The mark set on the entity must also be visible through the services, which take it as a plain
  // node.
  EXPECT_TRUE(QKScreen3DServices::current().isMarkedRemoved(camera.get()));
}

}  // namespace
