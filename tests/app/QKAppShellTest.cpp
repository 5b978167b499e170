// The parts of the application shell that start-up and the screens rely on: the save-data
// flags and its save rule, the sound stand-in, pointer input and the keyboard's navigation.
#include <gtest/gtest.h>

#include "app/input/QKInputHandler.h"
#include "app/input/QKPInputController.h"
#include "app/settings/QKPSettingsController.h"
#include "app/sound/QKSoundService.h"
#include "app/util/QKObjectModelHolder.h"
#include "engine/2d/Node.h"
#include "engine/EngineTestSupport.h"
#include "engine/events/EventDispatcher.h"
#include "models/QKModelHostServices.h"
#include "models/QKModelObjectButtons.h"
#include "models/QKModelResources.h"
#include "support/LogCapture.h"

namespace {

// Base for the tests below. They share process-wide singletons and the global dataLoadedFlag, so
// whatever a test creates or sets there has to be undone before the next one runs.
class AppShell : public enginetest::HeadlessEngineTest {
 protected:
  void TearDown() override {
    QKPInputController::destroyInstance();
    // The navigator is installed on the class, not on an instance, so destroying the controller is
    // not enough: a test's lambda would stay installed for later tests.
    QKPInputController::installNavigator(nullptr);
    QKInputHandler::destroyInstance();
    QKPSettingsController::destroyInstance();
    dataLoadedFlag = false;
    enginetest::HeadlessEngineTest::TearDown();
  }
  static engine::EventDispatcher* events() { return director()->getEventDispatcher(); }
};

TEST_F(AppShell, NothingIsSavedBeforeLoadingHasFinished) {
  LogCapture log;
  QKPSettingsController* settings = QKPSettingsController::getInstance();
  settings->save();
  // The refused save must not be counted either. That is why the count below is 1 after two calls
  // to save.
  EXPECT_EQ(settings->saveCount(), 0);
  EXPECT_TRUE(log.contains("[QKPSettingsController] - save while not loaded  = reset - issue prevented"));
  dataLoadedFlag = true;
  settings->save();
  EXPECT_EQ(settings->saveCount(), 1);
}

TEST_F(AppShell, TheSettingsControllerIsTheModelsSaveDataWhileItLives) {
  QKPSettingsController* settings = QKPSettingsController::getInstance();
  settings->setSelectedCharacter(3);
  EXPECT_EQ(QKSaveDataReader::current().selectedCharacter(), 3);
  QKPSettingsController::destroyInstance();
  // With the controller gone, current() still returns a usable reader, and its character is 0
  // instead of the 3 set above.
  EXPECT_EQ(QKSaveDataReader::current().selectedCharacter(), 0);
  QKPSettingsController* fresh = QKPSettingsController::getInstance();
  EXPECT_EQ(fresh->language(), "EN");
  EXPECT_FALSE(fresh->isFullscreen());
  // Comparing addresses proves that the new controller itself is the current save data, not just
  // something with equal values.
  EXPECT_EQ(&QKSaveDataReader::current(), fresh);
}

TEST_F(AppShell, TheSoundStandInRecordsEveryRequestInOrder) {
  QKRecordingSoundService& standIn = QKRecordingSoundService::standIn();
  standIn.clear();
  std::shared_ptr<QKModelSound> click = QKModelSound::create();
  playSound(click, 0, false, false);
  pauseAllSounds(1);
  resumeAllSounds(1);
  stopAllSounds(1, false);
  ASSERT_EQ(standIn.requests().size(), 4u);
  EXPECT_EQ(standIn.requests()[0].soundId, click->id());
  EXPECT_EQ(standIn.requests()[1].kind, QKRecordingSoundService::Request::Kind::kPauseAll);
  EXPECT_EQ(standIn.requests()[3].ownerKey, 1);
  for (int i = 0; i < 300; ++i) playSound(click, 0, false, false);
  // The record is capped: 4 requests plus 300 more would be 304, but 256 are held.
  EXPECT_EQ(standIn.requests().size(), 256u);
}

TEST_F(AppShell, PointerStateIsKeptInWindowPointsFromTheTopLeft) {
  QKInputHandler* input = QKInputHandler::getInstance();
  // View coordinates are y down: (100, 40) from the top-left corner.
  events()->onMouseButton(engine::MouseButton::LEFT, true, engine::Vec2(100, 40));
  EXPECT_TRUE(input->isTouching());
  EXPECT_EQ(input->touchStartPosition(), engine::Vec2(100, 40));
  events()->onMouseMove(engine::Vec2(120, 60));
  EXPECT_EQ(input->touchPosition(), engine::Vec2(120, 60));
  // A move changes the current position only. The start stays at (100, 40) until the next press,
  // so a drag's offset can be worked out at any time.
  EXPECT_EQ(input->touchStartPosition(), engine::Vec2(100, 40));
  EXPECT_EQ(input->mousePosition(), engine::Vec2(120, 60));
  EXPECT_EQ(input->pressedMouseButtons(), std::set<int>{0});
  events()->onMouseButton(engine::MouseButton::LEFT, false, engine::Vec2(120, 60));
  EXPECT_FALSE(input->isTouching());
  // Release resets the touch position to zero instead of keeping the last point, so code that
  // needs the end of a drag must read it earlier.
  EXPECT_EQ(input->touchPosition(), engine::Vec2::ZERO);
  EXPECT_TRUE(input->pressedMouseButtons().empty());
}

TEST_F(AppShell, AFreshPointerHandlerStartsEmptyAndListensOnce) {
  QKInputHandler::getInstance();
  // This button is never released. Its press must die with the handler and not show up in the next
  // one.
  events()->onMouseButton(engine::MouseButton::RIGHT, true, engine::Vec2(1, 1));
  QKInputHandler::destroyInstance();
  QKInputHandler* fresh = QKInputHandler::getInstance();
  EXPECT_TRUE(fresh->pressedMouseButtons().empty());
  events()->onMouseButton(engine::MouseButton::MIDDLE, true, engine::Vec2(1, 1));
  EXPECT_EQ(fresh->pressedMouseButtons(), std::set<int>{2});
}

// The navigation actions of the last key releases.
std::vector<int> gActions;

struct KeyRelease {
  const char* name;
  engine::KeyCode key;
  int action;  // 0: none
};

// Action 11 is a press, and 12 to 15 are up, down, left and right. Rows with 0 expect that the
// navigator is not called at all.
const KeyRelease kReleases[] = {
    {"HyperMovesUp", engine::KeyCode::KEY_HYPER, 12},        {"InsertMovesDown", engine::KeyCode::KEY_INSERT, 13},
    {"HomeMovesLeft", engine::KeyCode::KEY_HOME, 14},        {"PageUpMovesRight", engine::KeyCode::KEY_PG_UP, 15},
    {"DeletePresses", engine::KeyCode::KEY_DELETE, 11},      {"CapitalDPresses", engine::KeyCode::KEY_CAPITAL_D, 11},
    {"CapitalHPresses", engine::KeyCode::KEY_CAPITAL_H, 11}, {"ArrowsDoNothing", engine::KeyCode::KEY_UP_ARROW, 0},
    {"SysReqGoesBack", engine::KeyCode::KEY_SYSREQ, 0},
};

class KeyNavigation : public AppShell, public ::testing::WithParamInterface<KeyRelease> {};

TEST_P(KeyNavigation, KeyReleasesBecomeNavigationActions) {
  gActions.clear();
  QKPInputController::installNavigator([](int action) { gActions.push_back(action); });
  // Called to make sure a controller exists, since keys are handed to whichever one is current and
  // are dropped when there is none.
  QKPInputController::getInstance();
  events()->onKey(GetParam().key, true);
  // Pressing a key does nothing; the action belongs to the release.
  EXPECT_TRUE(gActions.empty());
  events()->onKey(GetParam().key, false);
  const std::vector<int> expected = GetParam().action != 0 ? std::vector<int>{GetParam().action} : std::vector<int>{};
  EXPECT_EQ(gActions, expected);
  QKPInputController::getInstance()->setInputEnabled(false);
  events()->onKey(GetParam().key, false);
  // gActions was not cleared, so an unchanged list means the release was ignored while input was
  // disabled.
  EXPECT_EQ(gActions, expected);
}

INSTANTIATE_TEST_SUITE_P(AppShell, KeyNavigation, ::testing::ValuesIn(kReleases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AppShell, KeysReachTheControllerThatIsCurrentWhenTheyArrive) {
  gActions.clear();
  QKPInputController::installNavigator([](int action) { gActions.push_back(action); });
  QKPInputController* first = QKPInputController::getInstance();
  // With the first controller disabled, a key that still went to it would record nothing, so the
  // single 11 below can only come from the second.
  first->setInputEnabled(false);
  // Another controller (a game field's) takes over; the one listener reaches it.
  auto* second = new QKPInputController();
  // Constructing a controller is enough to make it the current one; no other call is needed.
  EXPECT_EQ(QKPInputController::getInstance(), second);
  events()->onKey(engine::KeyCode::KEY_DELETE, false);
  EXPECT_EQ(gActions, std::vector<int>{11});
  QKPInputController::destroyInstance();
  // destroyInstance dealt with the second controller, the current one. The test still owns the
  // first and has to release it by hand.
  first->release();
  gActions.clear();
  events()->onKey(engine::KeyCode::KEY_DELETE, false);
  EXPECT_TRUE(gActions.empty());
}

TEST_F(AppShell, ActionBindingsFilterBySourceModel) {
  QKPInputController* controller = QKPInputController::getInstance();
  std::vector<std::string> calls;
  std::shared_ptr<QKModelObjectButton> five = QKModelObjectButton::create();
  five->setId(5);
  engine::Node* fromFive = engine::Node::create();
  fromFive->setUserObject(QKObjectModelHolder::create(five));
  engine::Node* fromOther = engine::Node::create();
  fromOther->setUserObject(QKObjectModelHolder::create(QKModelObjectButton::create()));
  int target = 0;
  // The last argument is the id of the model the source must carry, 5 here; the 0 in the next
  // binding lets every source through. The target pointers only serve as keys for unbindTarget, so
  // two different addresses are enough.
  controller->bindAction(
      11, &target, [&calls](engine::Ref*) { calls.push_back("five"); }, 5);
  controller->bindAction(
      11, &calls, [&calls](engine::Ref*) { calls.push_back("any"); }, 0);
  controller->pressAction(11, fromFive);
  controller->pressAction(11, fromOther);
  controller->pressAction(11, nullptr);
  // The source with id 5 fires both bindings, the other source only the open one. A null source
  // passes the filter too and fires both again, which makes five calls in binding order.
  EXPECT_EQ(calls, (std::vector<std::string>{"five", "any", "any", "five", "any"}));
  calls.clear();
  controller->unbindTarget(&target);
  controller->setInputEnabled(false);
  // Ignored because input is disabled. The one "any" expected below comes from the later release,
  // and it shows that the same bindings serve both press and release.
  controller->releaseAction(11, nullptr);
  controller->setInputEnabled(true);
  controller->releaseAction(11, fromFive);
  EXPECT_EQ(calls, std::vector<std::string>{"any"});
}

}  // namespace
