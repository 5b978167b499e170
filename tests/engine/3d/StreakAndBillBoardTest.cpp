/*
 * Runs a motion streak and bill boards in a headless scene and checks the results frame by frame.
 * The fixture starts a scene on the director; a test then moves nodes, runs frames of 1/60 s, and
 * reads either node state or the renderer's command log. That log gathers commands until it is
 * cleared, so a test clears it right before the frame it wants to judge. The bill board cases
 * reuse the streak fixture and add a camera and a turned, scaled parent.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/2d/Camera.h"
#include "engine/2d/Scene.h"
#include "engine/2d/Sprite.h"
#include "engine/3d/BillBoard.h"
#include "engine/3d/MotionStreak3D.h"
#include "engine/EngineTestSupport.h"
#include "engine/SceneTestSupport.h"
#include "engine/math/MathTestSupport.h"
#include "engine/renderer/CustomCommand.h"
#include "engine/renderer/QuadCommand.h"
#include "engine/renderer/Renderer.h"

namespace {

using engine::BillBoard;
using engine::Camera;
using engine::Mat4;
using engine::MotionStreak3D;
using engine::RefPtr;
using engine::Vec3;

class StreakTest : public enginetest::HeadlessEngineTest {
 protected:
  // The base set-up comes first because it gives the director its view. The frame run here means
  // each test adds its nodes to a scene that has already been through a frame.
  void SetUp() override {
    HeadlessEngineTest::SetUp();
    scene_.reset(engine::Scene::create());
    director()->runWithScene(scene_.get());
    frames(1);
  }
  // The scene reference is dropped before the base class destroys the director, so the scene is
  // not left to this fixture's destructor, which runs after the director is gone.
  void TearDown() override {
    scene_.reset();
    HeadlessEngineTest::TearDown();
  }
  RefPtr<engine::Scene> scene_;
};

// The head moves 4 units a frame: a point every third frame for a minimum segment of 10, and
// each point lives one second.
TEST_F(StreakTest, RecordsAPointPerSegmentAndLetsEachFade) {
  MotionStreak3D* streak = MotionStreak3D::create(1.0f, 10.0f, 8.0f, engine::Color3B::WHITE, nullptr);
  ASSERT_NE(streak, nullptr);
  scene_->addChild(streak);
  for (int i = 1; i <= 30; ++i) {
    streak->setPosition3D(Vec3(4.0f * i, 0, 0));
    frames(1);
  }
  EXPECT_EQ(streak->getPointCount(), 10u) << "x = 4, 16, 28, ... 112";
  // At 75 frames, 1.25 s in, points recorded in about the first 15 frames have outlived their
  // second; those from frames 16 to 28 remain.
  frames(45);
  EXPECT_LT(streak->getPointCount(), 10u) << "the head stood still and the oldest points went";
  renderer()->clearCommandLog();
  frames(30);
  EXPECT_LE(streak->getPointCount(), 1u) << "only the head is left";
  renderer()->clearCommandLog();
  frames(1);
  EXPECT_TRUE(renderer()->getCommandLog().empty()) << "a single point draws no ribbon";
  EXPECT_EQ(MotionStreak3D::create(0.0f, 10.0f, 8.0f, engine::Color3B::WHITE, nullptr), nullptr);
}

TEST_F(StreakTest, DrawsAsThreeDAndTransparentUnlessOpaque) {
  MotionStreak3D* streak = MotionStreak3D::create(1.0f, 1.0f, 8.0f, engine::Color3B::WHITE, nullptr);
  scene_->addChild(streak);
  streak->setOpaque(false);
  // Steps of 4 exceed the minimum segment of 1, so each frame adds a point, and all three are far
  // younger than a second when the ribbon is drawn.
  for (int i = 1; i <= 3; ++i) {
    streak->setPosition3D(Vec3(4.0f * i, 0, 0));
    frames(1);
  }
  renderer()->clearCommandLog();
  frames(1);
  ASSERT_EQ(renderer()->getCommandLog().size(), 1u);
  EXPECT_TRUE(renderer()->getCommandLog()[0]->is3D());
  EXPECT_TRUE(renderer()->getCommandLog()[0]->isTransparent());
  streak->setOpaque(true);
  renderer()->clearCommandLog();
  frames(1);
  EXPECT_FALSE(renderer()->getCommandLog()[0]->isTransparent());
}

// The bill board's world transform, as its last visit built it, turns its +z to the camera.
struct FacingCase {
  const char* name;
  BillBoard::Mode mode;
  Vec3 cameraPosition;
  // Only the direction counts: the test normalizes it, so the table can hold plain differences
  // such as eye minus board.
  Vec3 expectedZ;
};

class BillBoardFacing : public StreakTest, public ::testing::WithParamInterface<FacingCase> {};

TEST_P(BillBoardFacing, TurnsToTheVisitingCamera) {
  const FacingCase& c = GetParam();
  // The board lies at most about 2828 units from the eye (2000 across, 2000 deep), inside the far
  // plane of 5000.
  Camera* camera = Camera::createPerspective(60, 1, 1, 5000);
  camera->setCameraFlag(engine::CameraFlag::USER1);
  camera->setPosition3D(c.cameraPosition);
  // The target is halfway to the board's world position. From (2000, 0, 0) the view axis reversed
  // is (2, 0, 1), while the line from board to eye is (1, 0, 1), so the two view modes give
  // different answers.
  camera->lookAt(Vec3(0, 0, -1000));
  scene_->addChild(camera);
  engine::Node* parent = engine::Node::create();
  parent->setRotation3D(Vec3(0, 0, 30));
  parent->setScale(2);
  scene_->addChild(parent);
  BillBoard* board = BillBoard::create(c.mode);
  board->setPosition3D(Vec3(0, 0, -1000));
  parent->addChild(board);
  auto texture = enginetest::whiteTexture();
  board->addChild(engine::Sprite::createWithTexture(texture.get()));
  board->setCameraMask(2);
  renderer()->clearCommandLog();
  frames(1);
  const Mat4& world = board->getModelViewTransform();
  Vec3 z = world.transformVector(Vec3::UNIT_Z);
  EXPECT_NEAR(z.length(), 2.0f, 1e-4f) << "the world scale stays";
  EXPECT_TRUE(mathtest::near(z.getNormalized(), c.expectedZ.getNormalized(), 1e-4f));
  EXPECT_TRUE(mathtest::near(world.getTranslation(),
                             parent->getNodeToWorldTransform().transformPoint(Vec3(0, 0, -1000)), 1e-2f));
  ASSERT_EQ(renderer()->getCommandLog().size(), 1u);
  EXPECT_TRUE(renderer()->getCommandLog()[0]->is3D()) << "its content is depth-tested";
}

// The parent turns 30° about z (clockwise), so the board sits at (0, 0, -2000) in the world.
const FacingCase kFacingCases[] = {
    {"ViewPointStraightOn", BillBoard::Mode::VIEW_POINT_ORIENTED, {0, 0, 0}, {0, 0, 1}},
    {"ViewPointFromAside", BillBoard::Mode::VIEW_POINT_ORIENTED, {2000, 0, 0}, {1, 0, 1}},
    {"ViewPlaneFromAside", BillBoard::Mode::VIEW_PLANE_ORIENTED, {2000, 0, 0}, {2, 0, 1}},
    // Up stays the parent's turned y, (1/2, √3/2, 0); the board turns about it towards the eye.
    {"UpAxisFromAbove", BillBoard::Mode::UP_AXIS_ORIENTED, {0, 2000, 0}, {-std::sqrt(3.0f) / 2, 0.5f, 2}},
};

// For the up-axis case the eye lies at (0, 2000, 2000) from the board. Taking away its part along
// the up axis, 1000√3 · (1/2, √3/2, 0), leaves (-500√3, 500, 2000), which is the table's direction
// times 1000.
INSTANTIATE_TEST_SUITE_P(Modes, BillBoardFacing, ::testing::ValuesIn(kFacingCases), mathtest::CaseName());

}  // namespace
