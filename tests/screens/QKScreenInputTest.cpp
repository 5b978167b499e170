// Screens under input from the window's SDL events: buttons pressed by their keyboard key, the
// keyboard's highlight on both kinds of screen, and the input controls the screens build.
#include <chrono>
#include <thread>

#include "app/controls/QKPObjectAccelerometer.h"
#include "app/controls/QKPObjectButtonJoystick.h"
#include "app/controls/QKPObjectSwipeControl.h"
#include "app/input/QKKeyButtons.h"
#include "engine/audio/AudioEngine.h"
#include "models/QKModelMotionObjects.h"
#include "models/QKModelObjectManipulators.h"
#include "screens/ScreensTestSupport.h"
#include "support/AttributeText.h"
#include "support/LogCapture.h"
#include "support/SdlWindow.h"
#include "support/StandInCharacter.h"

namespace {

using engine::Vec2;
using screenstest::set;

// Editor key codes.
constexpr int kEditorQ = 0x51;
constexpr int kEditorSpace = 0x20;
constexpr int kEditorReturn = 0x01000004;  // has no engine key

class ScreenInput : public screenstest::ScreensTest {
 protected:
  void SetUp() override {
    screenstest::ScreensTest::SetUp();
    sdltest::useSharedWindow();
  }
  static void setKey(QKModel& button, int editorKey) {
    setByText(*button.findAttribute("Keyboard Key"), std::to_string(editorKey));
  }
  // The screen shown by the scene-transition controller.
  QKPScreenUi* show(const std::shared_ptr<QKModelScreen>& model) {
    transitions()->navigate(model);
    frames(1);
    return transitions()->currentScreen();
  }
  // The screen shown by the 2D screen manager, through an interface node.
  QKPScreenUi* showInFlow(const std::shared_ptr<QKModelScreen>& model) {
    transitions()->navigate(node<QKNodeUI>(model));
    frames(1);
    return dynamic_cast<QKPScreenUi*>(runningScreen());
  }
};

TEST_F(ScreenInput, AKeyPressesItsButtonAndItsReleaseActivatesIt) {
  std::shared_ptr<QKModelScreen> menu = screen("menu");
  std::shared_ptr<QKModelScreen> next = screen("next");
  std::shared_ptr<QKModelObjectButton> quit = button(menu, "Quit", {568, 200});
  setKey(*quit, kEditorQ);
  std::shared_ptr<QKModelSound> click = QKModelSound::create();
  controller()->addModel(click, QKModel::kAppend);
  quit->findAttributeOfType<QKAttributeSound>("Click Sound")->setReferencedModel(click, true);
  connect(*quit, "Quit", *next);
  // Another button of the key, switched off: a touch could not reach it.
  std::shared_ptr<QKModelObjectButton> off = button(menu, "Off", {568, 400});
  setKey(*off, kEditorQ);
  QKPScreenUi* shown = show(menu);
  buttonOf(shown, off)->setEnabled(false);

  LogCapture log;
  sdltest::pushKey(SDL_SCANCODE_Q, true);
  sdltest::frame();
  EXPECT_TRUE(buttonOf(shown, quit)->isSelected());
  EXPECT_FALSE(buttonOf(shown, off)->isSelected());
  // Its click sound, as under a touch: the file is not there, and the engine names it once its
  // check, beside the frames, is done.
  std::vector<std::string> played;
  for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
       played.empty() && std::chrono::steady_clock::now() < deadline;
       std::this_thread::sleep_for(std::chrono::milliseconds(2))) {
    engine::AudioEngine::pumpCallbacks();
    for (const std::string& line : log.lines()) {
      if (line.rfind("[AudioEngine] cannot load sound ", 0) == 0) played.push_back(line);
    }
  }
  ASSERT_EQ(played.size(), 1u);
  EXPECT_NE(played[0].find(click->filePath()), std::string::npos);
  EXPECT_EQ(shownKey(), "menu");

  sdltest::pushKey(SDL_SCANCODE_Q, false);
  sdltest::frame();
  frames(1);
  EXPECT_EQ(shownKey(), "next");
}

TEST_F(ScreenInput, KeysOfHeadsUpActionButtonsPlayTheControllersActions) {
  std::shared_ptr<QKModelScreen> hud = screen("hud");
  std::shared_ptr<QKModelObjectButton> jump = button(hud, "Jump", {100, 100}, 0, "kInputControllerActionButton");
  setKey(*jump, kEditorSpace);
  showInFlow(hud);
  std::vector<std::string> actions;
  QKPInputController::getInstance()->bindAction(
      11, &actions, [&actions](engine::Ref*) { actions.push_back("pressed"); }, jump->id());
  QKPInputController::getInstance()->bindAction(
      12, &actions, [&actions](engine::Ref*) { actions.push_back("released"); }, jump->id());
  sdltest::pushKey(SDL_SCANCODE_SPACE, true);
  sdltest::frame();
  EXPECT_EQ(actions, std::vector<std::string>{"pressed"});
  sdltest::pushKey(SDL_SCANCODE_SPACE, false);
  sdltest::frame();
  EXPECT_EQ(actions, (std::vector<std::string>{"pressed", "released"}));
}

// A heads-up control held by its key while the HUD's buttons go off, as at the end of a game.
// Its key's release while they are off reaches no handler; when they are on again the control
// is drawn released and its key presses it anew. With the key still down it stays pressed and
// the key's release lets it go.
TEST_F(ScreenInput, AControlEnabledAgainIsReleasedUnlessItsKeyIsStillDown) {
  struct EnableCase {
    const char* what;
    bool releasedWhileOff;
  };
  const EnableCase cases[] = {{"released while off", true}, {"still down", false}};
  for (const EnableCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::shared_ptr<QKModelScreen> hud = screen(std::string("hud ") + c.what);
    std::shared_ptr<QKModelObjectButton> run = button(hud, "Run", {100, 100}, 0, "kInputControllerActionButton");
    setKey(*run, kEditorSpace);
    QKPScreenUi* shown = showInFlow(hud);
    ASSERT_NE(shown, nullptr);
    QKPObjectButton* control = buttonOf(shown, run);
    ASSERT_NE(control, nullptr);
    control->setSelectedImage(engine::Node::create());
    control->setDisabledImage(engine::Node::create());
    auto drawnPressed = [control] {
      EXPECT_NE(control->getNormalImage()->isVisible(), control->getSelectedImage()->isVisible());
      return control->getSelectedImage()->isVisible();
    };
    std::vector<std::string> actions;
    QKPInputController::getInstance()->bindAction(
        11, &actions, [&actions](engine::Ref*) { actions.push_back("pressed"); }, run->id());
    QKPInputController::getInstance()->bindAction(
        12, &actions, [&actions](engine::Ref*) { actions.push_back("released"); }, run->id());

    sdltest::pushKey(SDL_SCANCODE_SPACE, true);
    sdltest::frame();
    ASSERT_TRUE(control->isSelected());
    shown->setButtonsEnabled(false);
    EXPECT_TRUE(control->getDisabledImage()->isVisible());
    if (c.releasedWhileOff) {
      sdltest::pushKey(SDL_SCANCODE_SPACE, false);
      sdltest::frame();
    }
    shown->setButtonsEnabled(true);
    EXPECT_FALSE(control->getDisabledImage()->isVisible());
    EXPECT_EQ(control->isSelected(), !c.releasedWhileOff);
    EXPECT_EQ(drawnPressed(), !c.releasedWhileOff);
    frames(1);
    EXPECT_EQ(drawnPressed(), !c.releasedWhileOff);

    if (c.releasedWhileOff) {
      // Released: its key presses it again and lets it go.
      sdltest::pushKey(SDL_SCANCODE_SPACE, true);
      sdltest::frame();
      EXPECT_TRUE(control->isSelected());
      EXPECT_TRUE(drawnPressed());
    }
    sdltest::pushKey(SDL_SCANCODE_SPACE, false);
    sdltest::frame();
    EXPECT_FALSE(control->isSelected());
    EXPECT_FALSE(drawnPressed());
    const std::vector<std::string> expected = c.releasedWhileOff
                                                  ? std::vector<std::string>{"pressed", "pressed", "released"}
                                                  : std::vector<std::string>{"pressed", "released"};
    EXPECT_EQ(actions, expected);
    QKPInputController::getInstance()->unbindComponent(&actions);
  }
}

// A heads-up control held by its key when its world is built again: let go, it is drawn released
// and its release handler runs at once, without a click; the key's release then does nothing,
// and a new press presses it again.
TEST_F(ScreenInput, AControlLetGoWhileItsKeyIsDownIsDrawnReleasedUntilPressedAgain) {
  std::shared_ptr<QKModelScreen> hud = screen("hud");
  std::shared_ptr<QKModelObjectButton> run = button(hud, "Run", {100, 100}, 0, "kInputControllerActionButton");
  setKey(*run, kEditorSpace);
  QKPScreenUi* shown = showInFlow(hud);
  ASSERT_NE(shown, nullptr);
  QKPObjectButton* control = buttonOf(shown, run);
  ASSERT_NE(control, nullptr);
  control->setSelectedImage(engine::Node::create());
  std::vector<std::string> actions;
  QKPInputController::getInstance()->bindAction(
      11, &actions, [&actions](engine::Ref*) { actions.push_back("pressed"); }, run->id());
  QKPInputController::getInstance()->bindAction(
      12, &actions, [&actions](engine::Ref*) { actions.push_back("released"); }, run->id());
  int clicks = 0;
  control->menuItemSetTarget([&clicks](engine::Ref*) { ++clicks; });

  sdltest::pushKey(SDL_SCANCODE_SPACE, true);
  sdltest::frame();
  ASSERT_TRUE(control->isSelected());
  shown->letGoOfHeldControls();
  EXPECT_FALSE(control->isSelected());
  EXPECT_FALSE(control->getSelectedImage()->isVisible());
  EXPECT_EQ(actions, (std::vector<std::string>{"pressed", "released"}));

  sdltest::pushKey(SDL_SCANCODE_SPACE, false);
  sdltest::frame();
  EXPECT_EQ(actions, (std::vector<std::string>{"pressed", "released"}));
  EXPECT_EQ(clicks, 0);

  sdltest::pushKey(SDL_SCANCODE_SPACE, true);
  sdltest::frame();
  EXPECT_TRUE(control->isSelected());
  EXPECT_TRUE(control->getSelectedImage()->isVisible());
  sdltest::pushKey(SDL_SCANCODE_SPACE, false);
  sdltest::frame();
  EXPECT_EQ(actions, (std::vector<std::string>{"pressed", "released", "pressed", "released"}));
  QKPInputController::getInstance()->unbindComponent(&actions);
}

TEST_F(ScreenInput, ButtonsLeaveTheKeyTableWithTheirScreen) {
  std::shared_ptr<QKModelScreen> menu = screen("menu");
  setKey(*button(menu, "Quit", {568, 200}), kEditorQ);
  setKey(*button(menu, "Enter", {568, 400}), kEditorReturn);
  button(menu, "Plain", {568, 300});
  show(menu);
  EXPECT_EQ(QKKeyButtons::count(), 1u);
  show(screen("empty"));
  frames(1);  // the replaced screen is released a frame later
  EXPECT_EQ(QKKeyButtons::count(), 0u);
  // A key press with the button gone reaches nothing.
  sdltest::pushKeyStroke(SDL_SCANCODE_Q);
  sdltest::frame();
  EXPECT_EQ(shownKey(), "empty");
}

struct HighlightKeyCase {
  const char* name;
  bool inFlow;
  SDL_Scancode key;
  bool movesDown;
};

const HighlightKeyCase kHighlightKeys[] = {
    {"InsertOnTheFlowsScreen", true, SDL_SCANCODE_INSERT, true},
    {"DownArrowOnTheFlowsScreen", true, SDL_SCANCODE_DOWN, false},
    {"InsertOnATransitionScreen", false, SDL_SCANCODE_INSERT, false},
};

class HighlightKeys : public ScreenInput, public ::testing::WithParamInterface<HighlightKeyCase> {};

TEST_P(HighlightKeys, MoveOnlyTheHighlightOfTheFlowsScreens) {
  std::shared_ptr<QKModelScreen> menu = screen("menu");
  std::shared_ptr<QKModelObjectButton> top = button(menu, "Top", {500, 400});
  std::shared_ptr<QKModelObjectButton> bottom = button(menu, "Bottom", {500, 250});
  QKPScreenUi* shown = GetParam().inFlow ? showInFlow(menu) : show(menu);
  ASSERT_NE(shown, nullptr);
  buttonOf(shown, top)->selected();
  sdltest::pushKeyStroke(GetParam().key);
  sdltest::frame();
  EXPECT_EQ(buttonOf(shown, bottom)->isSelected(), GetParam().movesDown);
  EXPECT_EQ(buttonOf(shown, top)->isSelected(), !GetParam().movesDown);
}

INSTANTIATE_TEST_SUITE_P(ScreenInput, HighlightKeys, ::testing::ValuesIn(kHighlightKeys),
                         [](const auto& info) { return std::string(info.param.name); });

// A joystick at (200, 320) and a swipe control at (900, 320) on the screen.
struct Controls {
  std::shared_ptr<QKModelObjectManipulator> stick;
  std::shared_ptr<QKModelObjectSwipeControl> swipe;
};
Controls addControls(QKModelScreen& hud) {
  Controls controls{QKModelObjectManipulator::create(), QKModelObjectSwipeControl::create()};
  set<QKAttributePoint>(*controls.stick, "Position", Vec2(200, 320));
  set<QKAttributeFloat>(*controls.stick, "Sensitivity", 1.0f);
  set<QKAttributePoint>(*controls.swipe, "Position", Vec2(900, 320));
  hud.addChild(controls.stick, true);
  hud.addChild(controls.swipe, true);
  return controls;
}

TEST_F(ScreenInput, ScreensBuildTheControlsAndGiveTheAccelerometerItsModel) {
  std::shared_ptr<QKModelScreen> hud = screen("hud");
  const auto [stick, swipe] = addControls(*hud);
  std::shared_ptr<QKModelObjectAccelerometer> tilt = QKModelObjectAccelerometer::create();
  hud->addChild(tilt, true);
  QKPScreenUi* shown = show(hud);
  auto* joystick = dynamic_cast<QKPObjectButtonJoystick*>(shown->objectFor(stick));
  ASSERT_NE(joystick, nullptr);
  EXPECT_EQ(joystick->getPosition(), Vec2(200, 320));
  EXPECT_NE(dynamic_cast<QKPObjectSwipeControl*>(shown->objectFor(swipe)), nullptr);
  EXPECT_EQ(shown->objectFor(tilt), nullptr);
  EXPECT_EQ(QKPObjectAccelerometer::getInstance()->model(), tilt);

  // The joystick steers from where it shows.
  StandInCharacter* character = StandInCharacter::create();
  QKPInputController::getInstance()->addCharacter(character);
  sdltest::pushButton(true, {200, 320});
  sdltest::pushMotion({250, 320});
  sdltest::frame();
  EXPECT_EQ(character->moveDirection, Vec2(0.5f, 0));

  // The next screen has no accelerometer: the tilt steers nothing there.
  show(screen("plain"));
  EXPECT_FALSE(QKPObjectAccelerometer::getInstance()->model());
}

// --- the controls in windows of other shapes than the design's ---

std::int64_t stoppedClock() { return 0; }

class ControlsOnScreen : public screenstest::ScreensTest,
                         public ::testing::WithParamInterface<screenstest::WindowShape> {
 protected:
  void SetUp() override {
    screenstest::ScreensTest::SetUp();
    QKPObjectSwipeControl::setClock(stoppedClock);  // no swipe runs out of time
  }
  void TearDown() override {
    QKPObjectSwipeControl::setClock(nullptr);
    screenstest::ScreensTest::TearDown();
  }
};

// The screen draws its controls through its camera, which centres the design area in the
// window: a touch where a control is drawn reaches it, one as far below it as the 4:3 window's
// margin above the design area does not.
TEST_P(ControlsOnScreen, ATouchWhereAControlIsDrawnReachesIt) {
  setWindowShape(GetParam().width, GetParam().height, GetParam().policy);
  std::shared_ptr<QKModelScreen> hud = screen("hud");
  addControls(*hud);
  transitions()->navigate(hud);
  frames(1);
  StandInCharacter* character = StandInCharacter::create();
  QKPInputController::getInstance()->addCharacter(character);
  std::vector<int> swipes;
  for (int action = 13; action <= 16; ++action) {
    QKPInputController::getInstance()->bindAction(
        action, &swipes, [&swipes, action](engine::Ref*) { swipes.push_back(action); }, 0);
  }
  const Vec2 margin(0, 106);
  const auto drag = [](const Vec2& from, const Vec2& to) {
    press(from);
    moveTo(to);
    release(to);
  };

  const int moves = character->moveDirectionCount;
  drag(shownAt(Vec2(200, 320) - margin), shownAt(Vec2(250, 320) - margin));
  EXPECT_EQ(character->moveDirectionCount, moves);
  press(shownAt(Vec2(200, 320)));
  moveTo(shownAt(Vec2(250, 320)));
  EXPECT_EQ(character->moveDirection, Vec2(0.5f, 0));
  release(shownAt(Vec2(250, 320)));
  EXPECT_EQ(character->moveDirection, Vec2(0, 0));
  drag(shownAt(Vec2(900, 320) - margin), shownAt(Vec2(960, 320) - margin));
  EXPECT_TRUE(swipes.empty());
  drag(shownAt(Vec2(900, 320)), shownAt(Vec2(960, 320)));
  EXPECT_EQ(swipes, std::vector<int>{14});  // to the right
  QKPInputController::getInstance()->unbindComponent(&swipes);
}

INSTANTIATE_TEST_SUITE_P(ScreenInput, ControlsOnScreen, ::testing::ValuesIn(screenstest::kWindowShapes),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
