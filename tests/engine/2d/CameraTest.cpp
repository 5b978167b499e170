/*
 * Checks which nodes a camera draws, in what order camera passes run, and how points travel
 * between world and window coordinates. For the masks a scene is drawn headlessly and the
 * renderer's command log is boiled down to a string such as "|ac|bc", in which a marker node's
 * command opens a pass and quad commands take their letters in turn. The remaining tests compare
 * projection, view and frustum results with known values for a 1136 by 640 window, some of them
 * with the camera placed through a parent node.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/2d/Camera.h"
#include "engine/2d/Scene.h"
#include "engine/2d/Sprite.h"
#include "engine/EngineTestSupport.h"
#include "engine/SceneTestSupport.h"
#include "engine/math/MathTestSupport.h"
#include "engine/renderer/CustomCommand.h"

namespace {

using engine::Camera;
using engine::CameraFlag;
using engine::Mat4;
using engine::RefPtr;
using engine::Scene;
using engine::Vec2;
using engine::Vec3;

// Drawn first by every camera: marks where each camera's pass begins in the command log.
class PassMarker : public engine::Node {
 public:
  static PassMarker* create() {
    auto* marker = new PassMarker();
    // All sixteen mask bits are set, so the marker is drawn whatever the camera's flag.
    marker->setCameraMask(0xFFFF);
    marker->autorelease();
    return marker;
  }
  // A fresh command is made for every draw, since the renderer is handed a bare pointer and the
  // log is read after the frame. Holding commands by unique_ptr keeps their addresses fixed while
  // the vector grows.
  void draw(engine::Renderer* renderer, const Mat4&, std::uint32_t) override {
    auto& command = commands_.emplace_back(std::make_unique<engine::CustomCommand>());
    command->init(-1000.0f);
    renderer->addCommand(command.get());
  }
  bool isMarker(const engine::RenderCommand* command) const {
    for (const auto& own : commands_) {
      if (own.get() == command) return true;
    }
    return false;
  }

 private:
  std::vector<std::unique_ptr<engine::CustomCommand>> commands_;
};

struct CameraSpec {
  CameraFlag flag;
  signed char depth;
  bool visible;
};

struct MaskCase {
  const char* name;
  std::vector<CameraSpec> extraCameras;  // besides the scene's default camera
  std::vector<std::pair<char, unsigned short>> nodes;
  std::string passes;  // each camera's pass starts with '|'
};

class CameraMasks : public enginetest::HeadlessEngineTest, public ::testing::WithParamInterface<MaskCase> {};

TEST_P(CameraMasks, EachCameraDrawsTheNodesOfItsFlag) {
  const MaskCase& c = GetParam();
  auto texture = enginetest::whiteTexture();
  enginetest::SpriteNames names;
  RefPtr<Scene> scene(Scene::create());
  PassMarker* marker = PassMarker::create();
  scene->addChild(marker);
  for (const CameraSpec& spec : c.extraCameras) {
    Camera* camera = Camera::createOrthographic(1136, 640, -1000, 1000);
    camera->setCameraFlag(spec.flag);
    camera->setDepth(spec.depth);
    camera->setVisible(spec.visible);
    scene->addChild(camera);
  }
  for (const auto& [name, mask] : c.nodes) {
    engine::Sprite* sprite = names.make(name, texture.get());
    sprite->setCameraMask(mask);
    scene->addChild(sprite);
  }
  enginetest::drawOneFrame(scene.get());

  std::string passes;
  // drawn() supplies the sprite letters in drawing order, and each quad command in the log uses up
  // one. The two must stay in step: a sprite seen by two cameras needs two letters and two
  // commands.
  std::string sprites = names.drawn();
  std::size_t next = 0;
  for (const engine::RenderCommand* command : renderer()->getCommandLog()) {
    if (marker->isMarker(command)) {
      passes += '|';
    } else if (command->getType() == engine::RenderCommand::Type::QUAD) {
      passes += sprites[next++];
    }
  }
  EXPECT_EQ(passes, c.passes);
}

// A node is drawn when its mask shares a bit with the camera's flag: mask 5 is 1 + 4, so 'c'
// appears in both the default pass and the USER2 pass, giving "|ac|bc". At equal depth the scene's
// own camera comes first and the others follow in the order they were added. An invisible camera
// leaves no bar at all, whereas a visible camera with nothing to draw still leaves one.
const MaskCase kMaskCases[] = {
    {"DefaultCameraTakesMaskOne", {}, {{'a', 1}, {'b', 4}, {'c', 3}}, "|ac"},
    {"InterfaceCameraOverTheDefault", {{CameraFlag::USER2, 100, true}}, {{'a', 1}, {'b', 4}, {'c', 5}}, "|ac|bc"},
    {"CamerasDrawInAscendingDepth",
     {{CameraFlag::USER2, 100, true}, {CameraFlag::USER1, -1, true}},
     {{'a', 1}, {'b', 2}, {'c', 4}},
     "|b|a|c"},
    {"EqualDepthsKeepTheirOrder",
     {{CameraFlag::USER2, 0, true}, {CameraFlag::USER1, 0, true}},
     {{'a', 2}, {'b', 4}, {'c', 1}},
     "|c|b|a"},
    {"InvisibleCameraDrawsNothing", {{CameraFlag::USER3, 5, false}}, {{'a', 8}, {'b', 1}}, "|b"},
    {"NoCameraTakesTheMask", {{CameraFlag::USER1, 5, true}}, {{'a', 16}}, "||"},
};

INSTANTIATE_TEST_SUITE_P(Masks, CameraMasks, ::testing::ValuesIn(kMaskCases), mathtest::CaseName());

class CameraTest : public enginetest::HeadlessEngineTest {};

TEST_F(CameraTest, SceneListsCamerasThatEnterAndForgetsThoseThatLeave) {
  RefPtr<Scene> scene(Scene::create());
  director()->runWithScene(scene.get());
  // The scene has to be running before the holder is added, because cameras are listed as they
  // enter.
  frames(1);
  ASSERT_EQ(scene->getCameras().size(), 1u);
  EXPECT_EQ(scene->getCameras()[0], scene->getDefaultCamera());
  // A camera deep in the tree, as a camera entity holds it, counts too.
  engine::Node* holder = engine::Node::create();
  RefPtr<Camera> camera(Camera::createOrthographic(10, 10, -1, 1));
  holder->addChild(camera.get());
  scene->addChild(holder);
  EXPECT_EQ(scene->getCameras().size(), 2u);
  holder->removeFromParent();
  EXPECT_EQ(scene->getCameras().size(), 1u);
}

TEST_F(CameraTest, DefaultCameraShowsTheWindowAtDepthZero) {
  RefPtr<Scene> scene(Scene::create());
  Camera* camera = scene->getDefaultCamera();
  EXPECT_EQ(camera->getCameraFlag(), CameraFlag::DEFAULT);
  for (Vec2 point : {Vec2(0, 0), Vec2(1136, 640), Vec2(100, 500)}) {
    EXPECT_TRUE(mathtest::near(camera->projectGL(Vec3(point.x, point.y, 0)), point, 1e-2f));
    // Window coordinates have y down from the top.
    EXPECT_TRUE(mathtest::near(camera->project(Vec3(point.x, point.y, 0)), Vec2(point.x, 640 - point.y), 1e-2f));
  }
}

TEST_F(CameraTest, SixValueOrthographicMapsItsBoxOntoTheWindow) {
  // The interface screens' camera: the design area centred in a wider window.
  float dx = (1200.0f - 1136.0f) / 2;
  RefPtr<Camera> camera(Camera::createOrthographic(1, 1, -1, 1));
  // Here dx is 32, so the box runs from -32 to 1168 and its 1200 units fill the 1136 of the
  // window. This call replaces the volume set up by createOrthographic.
  camera->initOrthographic(-dx, 1200 - dx, 0, 640, -1000, 1000);
  EXPECT_EQ(camera->getType(), Camera::Type::ORTHOGRAPHIC);
  Mat4 expected = Mat4::createOrthographicOffCenter(-dx, 1200 - dx, 0, 640, -1000, 1000);
  EXPECT_TRUE(mathtest::near(camera->getProjectionMatrix(), expected));
  EXPECT_TRUE(mathtest::near(camera->projectGL(Vec3(-dx, 0, 0)), Vec2(0, 0), 1e-2f));
  EXPECT_TRUE(mathtest::near(camera->projectGL(Vec3(1200 - dx, 640, 0)), Vec2(1136, 640), 1e-2f));
}

TEST_F(CameraTest, ZoomOrthographicStartsAtTheCameraPosition) {
  RefPtr<Camera> camera(Camera::createOrthographic(200, 100, -10, 10));
  // The 200 by 100 box has its lower left corner at the camera, not its centre, so it covers (50,
  // 50) to (250, 150).
  camera->setPosition(50, 50);
  EXPECT_TRUE(mathtest::near(camera->projectGL(Vec3(50, 50, 0)), Vec2(0, 0), 1e-2f));
  EXPECT_TRUE(mathtest::near(camera->projectGL(Vec3(250, 150, 0)), Vec2(1136, 640), 1e-2f));
}

struct UnprojectCase {
  const char* name;
  bool perspective;
  Vec3 worldPoint;
};

class ProjectUnproject : public enginetest::HeadlessEngineTest, public ::testing::WithParamInterface<UnprojectCase> {};

TEST_P(ProjectUnproject, UnprojectUndoesProject) {
  const UnprojectCase& c = GetParam();
  RefPtr<Camera> camera(c.perspective ? Camera::createPerspective(60, 1136.0f / 640, 1, 5000)
                                      : Camera::createOrthographic(1136, 640, -1000, 1000));
  engine::Node* holder = engine::Node::create();
  holder->addChild(camera.get());
  holder->setPosition3D(Vec3(20, -30, 400));
  holder->setRotation3D(Vec3(-10, 15, 5));
  // The depth of the point, from the view-projection, completes the window point.
  engine::Vec4 clip =
      camera->getViewProjectionMatrix() * engine::Vec4(c.worldPoint.x, c.worldPoint.y, c.worldPoint.z, 1);
  // Clip depth divided by w runs from -1 to 1 and is brought to the 0 to 1 that unproject takes,
  // so 0 becomes 0.5.
  float depth = (clip.z / clip.w + 1) / 2;
  Vec2 window = camera->project(c.worldPoint);
  Vec3 back = camera->unproject(Vec3(window.x, window.y, depth));
  // With the near plane at 1, a point some 900 units away has a depth of about 0.999, where one
  // rounding step of a float is worth a few hundredths of a unit; a much tighter tolerance could
  // fail on rounding alone.
  EXPECT_TRUE(mathtest::near(back, c.worldPoint, 0.05f));
}

INSTANTIATE_TEST_SUITE_P(Points, ProjectUnproject,
                         ::testing::Values(UnprojectCase{"PerspectiveNear", true, {10, 0, 300}},
                                           UnprojectCase{"PerspectiveFar", true, {-200, 150, -500}},
                                           UnprojectCase{"OrthographicInside", false, {300, 100, 300}}),
                         mathtest::CaseName());

TEST_F(CameraTest, ViewMatrixIsTheInverseOfTheWorldTransformWithAdditionalTransforms) {
  RefPtr<engine::Node> holder(engine::Node::create());
  holder->setPosition3D(Vec3(0, 0, 100));
  Camera* camera = Camera::createPerspective(60, 1, 1, 1000);
  holder->addChild(camera);
  holder->setAdditionalTransform(Mat4::createTranslation(5, 0, 0));
  Mat4 world = camera->getNodeToWorldTransform();
  // The additional (5, 0, 0) adds to the holder's own (0, 0, 100), and the camera below it
  // inherits both.
  EXPECT_TRUE(mathtest::near(world.getTranslation(), Vec3(5, 0, 100)));
  EXPECT_TRUE(mathtest::near(camera->getViewMatrix() * world, Mat4::IDENTITY, 1e-5f));
  // Looking down −z: a point straight ahead lands in the middle of the window.
  EXPECT_TRUE(mathtest::near(camera->projectGL(Vec3(5, 0, 0)), Vec2(568, 320), 1e-2f));
}

TEST_F(CameraTest, VisitingCameraIsSetOnlyWhileDrawing) {
  RefPtr<Scene> scene(Scene::create());
  enginetest::drawOneFrame(scene.get());
  EXPECT_EQ(Camera::getVisitingCamera(), nullptr);
}

}  // namespace

namespace {

// The camera's frustum follows its world transform: placed at (0, 0, 500) by its parent and
// turned to look along −x from there.
TEST_F(CameraTest, FrustumFollowsTheCameraAndEndsAtTheFarPlane) {
  RefPtr<engine::Node> holder(engine::Node::create());
  holder->setPosition3D(Vec3(0, 0, 500));
  Camera* camera = Camera::createPerspective(60, 1136.0f / 640, 10, 1000);
  holder->addChild(camera);
  // A box whose two corners are the same point makes the frustum test a point test.
  auto visible = [camera](const Vec3& point) {
    engine::AABB box(point, point);
    return camera->isVisibleInFrustum(&box);
  };
  EXPECT_TRUE(visible(Vec3(0, 0, 0)));
  EXPECT_TRUE(visible(Vec3(0, 0, 500 - 999)));
  EXPECT_FALSE(visible(Vec3(0, 0, 500 - 1001))) << "just past the far plane";
  EXPECT_FALSE(visible(Vec3(0, 0, 500 - 9))) << "before the near plane";
  // A null box counts as visible rather than hidden.
  EXPECT_TRUE(camera->isVisibleInFrustum(nullptr));
  // The target is in the holder's space: (-100, 0, 0) lies at (-100, 0, 500) in the world, so the
  // view runs straight along -x. The origin falls out of sight and (-300, 0, 500) is 300 deep.
  camera->lookAt(Vec3(-100, 0, 0));
  EXPECT_FALSE(visible(Vec3(0, 0, 0)));
  EXPECT_TRUE(visible(Vec3(-300, 0, 500)));
  EXPECT_NEAR(camera->getDepthInView(Mat4::createTranslation(-300, 0, 500)), 300.0f, 1e-3f);
}

}  // namespace
