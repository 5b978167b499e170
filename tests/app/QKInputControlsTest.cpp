// The interface controls that drive the input controller: the on-screen joystick and the swipe
// control under touches from the window's SDL events, and the accelerometer control under
// acceleration events dispatched by hand (a desktop has none).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "app/controls/QKPObjectAccelerometer.h"
#include "app/controls/QKPObjectButtonJoystick.h"
#include "app/controls/QKPObjectSwipeControl.h"
#include "app/input/QKPInputController.h"
#include "engine/EngineTestSupport.h"
#include "engine/events/EventAcceleration.h"
#include "engine/events/EventDispatcher.h"
#include "model/QKAttributeFundamental.h"
#include "model/QKAttributePoint.h"
#include "model/QKAttributeSize.h"
#include "model/QKAttributeString.h"
#include "models/QKModelGeneralSettings.h"
#include "models/QKModelMotionObjects.h"
#include "models/QKModelObjectManipulators.h"
#include "package/QKModelController.h"
#include "support/AttributeText.h"
#include "support/SdlWindow.h"
#include "support/SetAttribute.h"
#include "support/StandInCharacter.h"

namespace {

using engine::Vec2;

// Where the controls stand, in design points; in view coordinates (y down) it is the same point
// since the design fills the 640-point-high window.
const Vec2 kCentre(568, 320);

using modeltest::set;

class InputControls : public enginetest::HeadlessEngineTest {
 protected:
  void SetUp() override {
    enginetest::HeadlessEngineTest::SetUp();
    character_ = StandInCharacter::create();
    QKPInputController::getInstance()->addCharacter(character_);
  }
  void TearDown() override {
    // The controller holds the character, so character_ must not be used from here on. The shared
    // accelerometer and model controller are emptied as well, or the next test would start with
    // this one's models.
    QKPInputController::destroyInstance();
    QKPObjectAccelerometer::destroyInstance();
    QKModelController::getInstance()->clear();
    enginetest::HeadlessEngineTest::TearDown();
  }

  // Held by the controller.
  StandInCharacter* character_ = nullptr;
};

// --- the on-screen joystick ---

class Joystick : public InputControls {
 protected:
  // Prepares the model but creates no joystick yet, so that a test can still change attributes
  // before it calls build.
  void SetUp() override {
    InputControls::SetUp();
    sdltest::useSharedWindow();
    model_ = QKModelObjectManipulator::create();
    set<QKAttributePoint>(*model_, "Position", kCentre);
    set<QKAttributeFloat>(*model_, "Sensitivity", 1.0f);
  }
  void build() { joystick_.reset(QKPObjectButtonJoystick::create(model_)); }
  // A drag from a point to another and its release, one frame each, in view coordinates.
  void drag(const Vec2& from, const Vec2& to, bool release = true) {
    sdltest::pushButton(true, from);
    sdltest::frame();
    sdltest::pushMotion(to);
    sdltest::frame();
    // Passing false leaves the touch held, which lets a test read the direction in mid-drag before
    // the release sets it back to zero.
    if (release) {
      sdltest::pushButton(false, to);
      sdltest::frame();
    }
  }

  std::shared_ptr<QKModelObjectManipulator> model_;
  engine::RefPtr<QKPObjectButtonJoystick> joystick_;
};

struct ClaimCase {
  const char* name;
  Vec2 scale;
  Vec2 offset;  // from the centre, in view coordinates
  bool claimed;
};

// At scale 1 the area reaches about 50 points each way from the centre: 49 is inside, 51 outside.
// An x scale of 2 doubles only the horizontal reach, so 99 to the right is claimed while 51 above
// still is not.
const ClaimCase kClaims[] = {
    {"49Right", {1, 1}, {49, 0}, true},         {"51Right", {1, 1}, {51, 0}, false},
    {"49Above", {1, 1}, {0, -49}, true},        {"51Below", {1, 1}, {0, 51}, false},
    {"99RightAtScale2", {2, 1}, {99, 0}, true}, {"51AboveAtScaleX2", {2, 1}, {0, -51}, false},
};

class JoystickClaim : public Joystick, public ::testing::WithParamInterface<ClaimCase> {};

TEST_P(JoystickClaim, ClaimsTouchesThatBeginInsideItsArea) {
  set<QKAttributePoint>(*model_, "Scale", GetParam().scale);
  build();
  EXPECT_EQ(joystick_->getPosition(), kCentre);
  // Counting starts here, so calls made while the controls were set up don't matter. A claimed
  // drag then gives exactly two: one for the motion and one for the stop.
  character_->moveDirectionCount = 0;
  drag(kCentre + GetParam().offset, kCentre + GetParam().offset + Vec2(20, 0));
  // A claimed touch moves the characters and stops them at its end; any other touch does
  // nothing at all.
  EXPECT_EQ(character_->moveDirectionCount, GetParam().claimed ? 2 : 0);
}

INSTANTIATE_TEST_SUITE_P(Joystick, JoystickClaim, ::testing::ValuesIn(kClaims),
                         [](const auto& info) { return std::string(info.param.name); });

struct RelativeCase {
  const char* name;
  float rotation;
  float sensitivity;
  Vec2 drag;  // in view coordinates: y down
  Vec2 expected;
};

// The direction is the drag with y turned up, divided by 100 and multiplied by the sensitivity.
// (100, -50) gives (1, 0.5), and (-30, 40) at sensitivity 2 gives (-0.6, -0.8). A rotation of 90
// turns a drag to the right, (1, 0), into (0, 1). Results may exceed unit length, as in the first
// row.
const RelativeCase kRelative[] = {
    {"RightAndUp", 0, 1, {100, -50}, {1, 0.5f}},
    {"TurnedAQuarter", 90, 1, {100, 0}, {0, 1}},
    {"TwiceAsSensitive", 0, 2, {-30, 40}, {-0.6f, -0.8f}},
};

class JoystickRelative : public Joystick, public ::testing::WithParamInterface<RelativeCase> {};

TEST_P(JoystickRelative, MovesByTheOffsetFromWhereTheTouchBeganAndStopsAtItsEnd) {
  set<QKAttributeFloat>(*model_, "Rotation", GetParam().rotation);
  set<QKAttributeFloat>(*model_, "Sensitivity", GetParam().sensitivity);
  build();
  EXPECT_FALSE(joystick_->isAbsolute());
  // This first move tells an offset from a step. In the first case the second move differs from it
  // by (90, -60), which would give (0.9, 0.6); the expected (1, 0.5) is measured from where the
  // touch began.
  drag(kCentre, kCentre + Vec2(10, 10), false);
  sdltest::pushMotion(kCentre + GetParam().drag);
  sdltest::frame();
  EXPECT_NEAR(character_->moveDirection.x, GetParam().expected.x, 1e-4f);
  EXPECT_NEAR(character_->moveDirection.y, GetParam().expected.y, 1e-4f);
  sdltest::pushButton(false, kCentre + GetParam().drag);
  sdltest::frame();
  EXPECT_EQ(character_->moveDirection, Vec2::ZERO);
  // The relative style uses the move direction alone and must not feed the step channel that the
  // absolute style uses.
  EXPECT_TRUE(character_->joystickSteps.empty());
}

INSTANTIATE_TEST_SUITE_P(Joystick, JoystickRelative, ::testing::ValuesIn(kRelative),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Joystick, AbsoluteStyleHandsOnEveryDragStep) {
  set<QKAttributeStringList>(*model_, "Control Style", std::string("kControlStyleAbsolute"));
  set<QKAttributeFloat>(*model_, "Sensitivity", 2.0f);
  build();
  EXPECT_TRUE(joystick_->isAbsolute());
  // A touch that does not move passes nothing.
  sdltest::pushButton(true, kCentre);
  sdltest::frame();
  EXPECT_TRUE(character_->joystickSteps.empty());
  sdltest::pushMotion(kCentre + Vec2(10, 0));
  sdltest::frame();
  sdltest::pushMotion(kCentre + Vec2(10, -5));  // 5 up
  sdltest::frame();
  sdltest::pushButton(false, kCentre + Vec2(10, -5));
  sdltest::frame();
  // Each step is the change since the last position, with y up, times the sensitivity and divided
  // by 10: (10, 0) gives (2, 0), then 5 up gives (0, 1). Were steps measured from the start, the
  // second would be (2, 1). The release adds no step.
  EXPECT_EQ(character_->joystickSteps, (std::vector<Vec2>{{2, 0}, {0, 1}}));
  EXPECT_EQ(character_->moveDirection, Vec2::ZERO);
}

// --- the swipe control ---

std::int64_t gSwipeNow = 0;
// Time stands still until a test moves gSwipeNow, so the time limit can be tried at exact moments
// without waiting.
std::int64_t testClock() { return gSwipeNow; }
// Ticks of 100 ns.
constexpr std::int64_t kSecond = 10000000;

class Swipe : public InputControls {
 protected:
  void SetUp() override {
    InputControls::SetUp();
    sdltest::useSharedWindow();
    gSwipeNow = 1000 * kSecond;
    QKPObjectSwipeControl::setClock(testClock);
    model_ = QKModelObjectSwipeControl::create();
    set<QKAttributePoint>(*model_, "Position", kCentre);
    // Swipes fire every binding, whatever its filter.
    for (int action = 13; action <= 16; ++action) {
      QKPInputController::getInstance()->bindAction(
          action, this,
          [this, action](engine::Ref* source) {
            swipes_.push_back({action, source});
          },
          7);
    }
  }
  void TearDown() override {
    // The clock is set for the class, not for one control, so testClock has to be taken out again
    // before other tests run.
    QKPObjectSwipeControl::setClock(nullptr);
    InputControls::TearDown();
  }

  struct Swiped {
    int action;
    engine::Ref* source;
  };
  std::shared_ptr<QKModelObjectSwipeControl> model_;
  std::vector<Swiped> swipes_;
};

// Both values count from the beginning of the touch, not from the previous move.
struct SwipeMove {
  Vec2 offset;              // from where the touch began, view coordinates (y down)
  std::int64_t afterTicks;  // since the touch began
};

struct SwipeCase {
  const char* name;
  std::vector<SwipeMove> moves;
  std::vector<int> expected;
};

// Actions 13 to 16 are left, right, up and down. The distance must be more than 30 points, so
// exactly 30 does nothing on either axis. At (40, 40) both axes qualify and right wins; the later
// moves add nothing, even the one far to the left, because a touch gives one swipe at most. A
// start that is too slow can't be made good: 31 points after 0.6 s is nothing, and neither are the
// 100 points that follow.
const SwipeCase kSwipes[] = {
    {"Exactly30IsNothing", {{{30, 0}, kSecond / 10}, {{0, -30}, kSecond / 5}}, {}},
    {"RightAndDownIsRightOnce", {{{40, 40}, kSecond / 5}, {{90, 90}, kSecond / 4}, {{-90, 0}, kSecond / 3}}, {14}},
    {"ThirtyOneAfterSixTenthsIsNothing", {{{31, 0}, kSecond * 6 / 10}, {{100, 0}, kSecond * 7 / 10}}, {}},
    {"SlowStartIsAbandoned", {{{10, 0}, kSecond / 2}, {{50, 0}, kSecond * 6 / 10}}, {}},
    {"Left", {{{-40, 0}, kSecond / 5}}, {13}},
    {"Up", {{{0, -40}, kSecond / 5}}, {15}},
    {"Down", {{{10, 40}, kSecond / 5}}, {16}},
};

class SwipeThresholds : public Swipe, public ::testing::WithParamInterface<SwipeCase> {};

TEST_P(SwipeThresholds, AQuickDragOfMoreThan30PointsIsOneSwipe) {
  engine::RefPtr<QKPObjectSwipeControl> control(QKPObjectSwipeControl::create(model_));
  // Kept apart because the loop changes gSwipeNow, while every move's time counts from this
  // moment.
  const std::int64_t began = gSwipeNow;
  sdltest::pushButton(true, kCentre);
  sdltest::frame();
  for (const SwipeMove& move : GetParam().moves) {
    gSwipeNow = began + move.afterTicks;
    sdltest::pushMotion(kCentre + move.offset);
    sdltest::frame();
  }
  sdltest::pushButton(false, kCentre);
  sdltest::frame();
  std::vector<int> actions;
  for (const Swiped& swipe : swipes_) {
    actions.push_back(swipe.action);
    // The binding receives the control itself as its source, so a handler can tell which control
    // was swiped.
    EXPECT_EQ(swipe.source, control.get());
  }
  EXPECT_EQ(actions, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Swipe, SwipeThresholds, ::testing::ValuesIn(kSwipes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Swipe, OnlyTouchesThatBeginOnAControlWithAModelCount) {
  // The control under the touch has no model, and the one with a model stands elsewhere, so each
  // lacks one of the two conditions.
  engine::RefPtr<QKPObjectSwipeControl> without(QKPObjectSwipeControl::create(nullptr));
  without->setPosition(kCentre);
  engine::RefPtr<QKPObjectSwipeControl> elsewhere(QKPObjectSwipeControl::create(model_));
  elsewhere->setPosition(Vec2(100, 100));
  sdltest::pushButton(true, kCentre);
  sdltest::frame();
  // 60 points with no time passed would be a swipe if either control had taken the touch.
  sdltest::pushMotion(kCentre + Vec2(60, 0));
  sdltest::frame();
  sdltest::pushButton(false, kCentre + Vec2(60, 0));
  sdltest::frame();
  EXPECT_TRUE(swipes_.empty());
}

// --- the accelerometer control ---

class Accelerometer : public InputControls {
 protected:
  void SetUp() override {
    InputControls::SetUp();
    model_ = QKModelObjectAccelerometer::create();
    set<QKAttributeFloat>(*model_, "Sensitivity", 1.0f);
    setOrientation(QKGeneralSettingsEnums::kOrientationLandscape);
    // The absolute moves are scaled by this size: half of it is (568, 320), the centre expected
    // for a level device.
    set<QKAttributeSize>(*QKModelGeneralSettings::getInstance(), "Design Size", engine::Size(1136, 640));
  }
  static void setOrientation(QKGeneralSettingsEnums::Orientation orientation) {
    // The attribute is set through its text form, here the enum value written as a number.
    setByText(*QKModelGeneralSettings::getInstance()->findAttribute("Orientation"), std::to_string(orientation));
  }
  static void tilt(double x, double y) {
    engine::Acceleration acceleration;
    acceleration.x = x;
    acceleration.y = y;
    // The event lives on the stack and is gone when tilt returns. Dispatch handles it at once, so
    // tests can check the characters straight after the call.
    engine::EventAcceleration event(acceleration);
    director()->getEventDispatcher()->dispatchEvent(&event);
  }

  std::shared_ptr<QKModelObjectAccelerometer> model_;
};

struct LeanCase {
  const char* name;
  double x;
  float factor;
  std::vector<std::string> calls;
};

const LeanCase kLeans[] = {
    {"RightTilt", 0.3, 0.6f, {"+lean-", "-lean+"}},
    {"StrongLeftTiltIsClamped", -0.7, 1.0f, {"+lean+", "-lean-"}},
    {"Level", 0.0, 0.0f, {"+lean+", "-lean-"}},
};

class AccelerometerLean : public Accelerometer, public ::testing::WithParamInterface<LeanCase> {};

TEST_P(AccelerometerLean, SteersTheCharactersByTheSidewaysTilt) {
  StandInCharacter* dead = StandInCharacter::create();
  QKPInputController::getInstance()->addCharacter(dead);
  // Steering does not look at the state: a dead character leans just like the live one. The one
  // created with false below gets no calls.
  dead->currentState = QKPControlledObject::kStateDead;
  StandInCharacter* actor = StandInCharacter::create(false);
  QKPInputController::getInstance()->addCharacter(actor);
  QKPObjectAccelerometer::getInstance()->setModel(model_);
  character_->moveDirectionCount = 0;
  // The large y value must have no influence, since only the sideways tilt steers.
  tilt(GetParam().x, 0.9);
  for (StandInCharacter* character : {character_, dead}) {
    EXPECT_FLOAT_EQ(character->lean, GetParam().factor);
    EXPECT_EQ(character->calls, GetParam().calls);
  }
  EXPECT_EQ(character_->moveDirectionCount, 0);  // steering moves nothing
  EXPECT_TRUE(actor->calls.empty());
}

INSTANTIATE_TEST_SUITE_P(Accelerometer, AccelerometerLean, ::testing::ValuesIn(kLeans),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Accelerometer, SteersNothingInPortraitOrWithoutAModel) {
  // Sent before a model is set, so it has to be ignored even though the orientation is landscape.
  tilt(0.5, 0.0);
  QKPObjectAccelerometer::getInstance()->setModel(model_);
  setOrientation(QKGeneralSettingsEnums::kOrientationPortrait);
  tilt(0.5, 0.0);
  EXPECT_TRUE(character_->calls.empty());
  EXPECT_FLOAT_EQ(character_->lean, 1.0f);
  // Another kind of manipulator model is no accelerometer's.
  QKPObjectAccelerometer::getInstance()->setModel(QKModelObjectManipulator::create());
  // A model of the wrong kind is not just refused: the earlier model is dropped as well, and the
  // sensitivity then reads as 0.
  EXPECT_FALSE(QKPObjectAccelerometer::getInstance()->model());
  EXPECT_FLOAT_EQ(QKPObjectAccelerometer::getInstance()->sensitivity(), 0.0f);
}

struct MoveCase {
  const char* name;
  const char* axes;
  bool absolute;
  float sensitivity;
  Vec2 tilt;
  Vec2 expected;  // the move direction, or the move target when absolute
};

const MoveCase kMoves[] = {
    {"BothAxes", "", false, 2, {0.5f, 0.25f}, {1, 0.5f}},
    {"XAxisOnly", "kActiveAxeX", false, 1, {0, 0.7f}, {0, 0}},
    {"YAxisOnly", "kActiveAxeY", false, 1, {0.4f, 0.7f}, {0, 0.7f}},
    {"AbsoluteLevelIsTheCentre", "", true, 1, {0, 0}, {568, 320}},
    {"AbsoluteTilted", "", true, 1, {0.5f, -0.5f}, {852, 160}},
    {"AbsoluteOnOneAxis", "kActiveAxeX", true, 2, {0.25f, 1}, {852, 320}},
};

class AccelerometerMove : public Accelerometer, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(AccelerometerMove, MovesOnTheActiveAxes) {
  set<QKAttributeStringList>(*model_, "Control Type", std::string("kControlTypeMove"));
  set<QKAttributeStringList>(*model_, "Active Axes", std::string(GetParam().axes));
  set<QKAttributeFloat>(*model_, "Sensitivity", GetParam().sensitivity);
  // The other rows rely on the style the model has by default, which is not absolute.
  if (GetParam().absolute) {
    set<QKAttributeStringList>(*model_, "Control Style", std::string("kControlStyleAbsolute"));
  }
  // Moving works in either orientation.
  setOrientation(QKGeneralSettingsEnums::kOrientationPortrait);
  QKPObjectAccelerometer::getInstance()->setModel(model_);
  tilt(GetParam().tilt.x, GetParam().tilt.y);
  // The two styles report through different members of the character, so the case decides which
  // one to read.
  const Vec2 result = GetParam().absolute ? character_->target : character_->moveDirection;
  EXPECT_NEAR(result.x, GetParam().expected.x, 1e-3f);
  EXPECT_NEAR(result.y, GetParam().expected.y, 1e-3f);
  // Moving must not steer as well; the lean calls belong to the other control type.
  EXPECT_TRUE(character_->calls.empty());
}

INSTANTIATE_TEST_SUITE_P(Accelerometer, AccelerometerMove, ::testing::ValuesIn(kMoves),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
