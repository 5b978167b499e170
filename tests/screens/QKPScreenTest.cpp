// The screen base and its object factory: animation phases, the held-back button action,
// which models get objects and menus, the keyboard highlight and the interval rule.
#include <chrono>
#include <thread>
#include <utility>

#include "models/QKModelAssets.h"
#include "models/QKModelInterfaceObjects.h"
#include "models/QKModelUnlockerLightLabelObjects.h"
#include "screens/QKPObjectLinkButtons.h"
#include "screens/ScreensTestSupport.h"
#include "support/LogCapture.h"

namespace {

using screenstest::set;

// Offers two ways to get a screen. build makes one outside the scene, where only the test's own
// update calls advance it; show goes through the transition controller, which is needed when
// frames, links or the history matter.
class ScreenBase : public screenstest::ScreensTest {
 protected:
  // An initialised interface screen of the model, held by the test.
  engine::RefPtr<QKPScreenUi> build(const std::shared_ptr<QKModelScreen>& model) {
    engine::RefPtr<QKPScreenUi> made(new QKPScreenUi(model));
    // The object starts with a count of one from new and the RefPtr adds another. Giving up the
    // first leaves the RefPtr as sole owner, so the screen is freed with it.
    made->release();
    EXPECT_TRUE(made->init());
    return made;
  }
  // The screen shown by the transition controller, running in its scene.
  QKPScreenUi* show(const std::shared_ptr<QKModelScreen>& model) {
    transitions()->navigate(model);
    frames(1);
    // The pointer is borrowed: the test holds no reference, so it must not be used once another
    // screen has taken over.
    return transitions()->currentScreen();
  }
};

TEST_F(ScreenBase, OpensThenIdlesAndRestartsTheIdleAnimationOnlyWhenItLoops) {
  // No frames for closing and three for opening.
  std::shared_ptr<QKModelScreen> model = screen("menu", 0, 3);
  set<QKAttributeInt>(*model, "Idle Animation Frames", 6);
  engine::RefPtr<QKPScreenUi> opening = build(model);
  EXPECT_EQ(opening->animationPhase(), kPhaseOpening);
  opening->update(0.05f);
  EXPECT_EQ(opening->animationPhase(), kPhaseOpening);
  opening->update(0.06f);  // 3 frames are 0.1 s
  EXPECT_EQ(opening->animationPhase(), kPhaseIdle);
  // The opening ends at 0.11 s, yet the idle time starts at 0 and the surplus of 0.01 s is not
  // carried over.
  EXPECT_EQ(opening->animationTime(), 0.0f);
  opening->update(0.3f);
  EXPECT_FLOAT_EQ(opening->animationTime(), 0.3f);  // no loop: the idle animation runs on
  // The flag is set on the model of a running screen and is read at the next update, without
  // building the screen again.
  set<QKAttributeBool>(*model, "Idle Animation Loop", true);
  // Six frames are 0.2 s and the idle time stands at 0.3 s, so even a step of zero restarts it. It
  // goes back to 0 and not to the remainder of 0.1 s.
  opening->update(0.0f);
  EXPECT_EQ(opening->animationTime(), 0.0f);  // 6 frames passed: the idle animation starts again

  engine::RefPtr<QKPScreenUi> instant = build(screen("instant", 0, 0));
  // Without opening frames the first update reaches the idle phase, even if no time passes.
  instant->update(0.0f);
  EXPECT_EQ(instant->animationPhase(), kPhaseIdle);
}

TEST_F(ScreenBase, AButtonsActionWaitsForTheCloseAnimationAndIgnoresClicksMeanwhile) {
  // 15 closing frames last 0.5 s, at the same 30 per second as the opening animation.
  std::shared_ptr<QKModelScreen> menu = screen("menu", 15);
  std::shared_ptr<QKModelScreen> second = screen("second");
  std::shared_ptr<QKModelObjectButton> play = button(menu, "Play", {568, 320});
  std::shared_ptr<QKModelObjectButton> other = button(menu, "Other", {568, 120});
  std::shared_ptr<QKModelObjectButton> back = button(second, "Back", {100, 100}, 0, "kBackButton");
  connect(*play, "Play", *second);
  // Leads to a third screen, so a second click that was not ignored would show up as a different
  // key below.
  connect(*other, "Other", *screen("third"));
  QKPScreenUi* shown = show(menu);
  buttonOf(shown, play)->activate();
  EXPECT_EQ(shown->animationPhase(), kPhaseClosing);
  buttonOf(shown, other)->activate();  // ignored while the screen closes
  frames(27);                          // 0.45 s
  // 0.45 s is just short of the closing time of 0.5 s. Five more frames make 32 in all, or 0.53 s,
  // and the held-back action runs.
  EXPECT_EQ(transitions()->currentScreen(), shown);
  frames(5);
  EXPECT_EQ(shownKey(), "second");
  // The menu and the second screen; the ignored click added no entry.
  EXPECT_EQ(transitions()->history().size(), 2u);

  // Without close frames the action runs within the click.
  buttonOf(transitions()->currentScreen(), back)->activate();
  // No frame runs between the click and this check, so the way back happened inside activate.
  EXPECT_EQ(shownKey(), "menu");
}

TEST_F(ScreenBase, HiddenModelsGetNoObjectAndEveryButtonItsOwnMenu) {
  std::shared_ptr<QKModelScreen> model = screen("menu");
  std::shared_ptr<QKModelObjectButton> low = button(model, "Low", {100, 100}, 1);
  std::shared_ptr<QKModelObjectButton> high = button(model, "High", {100, 200}, 5);
  // Its depth of 3 lies between the other two, so a menu made for it by mistake would appear in
  // the list of depths.
  std::shared_ptr<QKModelObjectButton> hidden = button(model, "Secret", {100, 300}, 3);
  set<QKAttributeBool>(*hidden, "Hidden", true);
  engine::RefPtr<QKPScreenUi> built = build(model);
  EXPECT_EQ(built->objectFor(hidden), nullptr);
  ASSERT_NE(built->objectFor(low), nullptr);
  ASSERT_NE(built->objectFor(high), nullptr);
  std::vector<int> menuDepths;
  for (engine::Node* child : built->contentNode()->getChildren()) {
    // The content node can hold children other than menus; only those with the menu tag are
    // counted.
    if (child->getTag() != kButtonMenuTag) continue;
    EXPECT_EQ(child->getChildrenCount(), 1u);
    // The menu takes over the depth of its button, which is how a button keeps its place among the
    // other nodes.
    menuDepths.push_back(child->getLocalZOrder());
  }
  EXPECT_EQ(menuDepths, (std::vector<int>{1, 5}));
  EXPECT_EQ(built->objects().size(), 2u);
}

TEST_F(ScreenBase, AnUnlockerOpensItsLockBeforeTheButtonsAreBuiltAndUnlocksItsCharacter) {
  // The first character is always unlocked; the unlocker names the third.
  for (const char* name : {"Hero", "Climber"}) {
    std::shared_ptr<QKModelAssetCharacter> character = QKModelAssetCharacter::create();
    character->setName(name);
    controller()->addModel(character, QKModel::kAppend);
  }
  // Third to be registered, hence index 2 in the unlock checks below.
  std::shared_ptr<QKModelAssetCharacter> runner = QKModelAssetCharacter::create();
  runner->setName("Runner");
  controller()->addModel(runner, QKModel::kAppend);
  // A vault screen with a lock button, and a key screen whose unlockers name it and the runner.
  std::shared_ptr<QKModelScreen> vault = screen("vault");
  std::shared_ptr<QKModelObjectLockButton> door = QKModelObjectLockButton::create();
  set<QKAttributeString>(*door, "Name", "Door");
  vault->addChild(door, true);
  controller()->addModel(door, QKModel::kAppend);
  std::shared_ptr<QKModelScreen> keys = screen("keys");
  // Captures the screen variable by reference, so assigning another screen to `keys` later
  // redirects the unlockers made after that.
  auto unlocker = [&keys](const char* type, const char* target, bool hidden) {
    std::shared_ptr<QKModelObjectUnlocker> model = QKModelObjectUnlocker::create();
    set<QKAttributeStringList>(*model, "Unlock Type", type);
    set<QKAttributeStringList>(*model, "Object", target);
    set<QKAttributeBool>(*model, "Hidden", hidden);
    keys->addChild(model, true);
    controller()->addModel(model, QKModel::kAppend);
    return model;
  };
  std::shared_ptr<QKModelObjectUnlocker> doorKey = unlocker("kButtonUnlock", "Door", false);
  unlocker("kCharacterUnlock", "Runner", false);
  unlocker("kButtonUnlock", "Trapdoor", true);  // hidden: it unlocks nothing

  // Built before the key screen, to show that the door is locked as long as no unlocker has run.
  engine::RefPtr<QKPScreenUi> locked = build(vault);
  EXPECT_TRUE(dynamic_cast<QKPObjectButtonLock*>(locked->objectFor(door))->isLocked());
  // The unlockers do their work while the screen is being built; no update is needed.
  engine::RefPtr<QKPScreenUi> keyRoom = build(keys);
  EXPECT_EQ(keyRoom->objectFor(doorKey), nullptr);  // no node of its own
  EXPECT_TRUE(keyRoom->objects().empty());
  // The states are kept by the lock's name outside the screens, and false stands for open. That is
  // how an unlocker on one screen reaches a button on another.
  EXPECT_FALSE(lockStates().at("Door"));
  // Not even an entry was made for the name given by the hidden unlocker.
  EXPECT_EQ(lockStates().count("Trapdoor"), 0u);
  // Climber at index 1 was not named and stays locked, so the unlocker opened its own target and
  // not simply the next character.
  EXPECT_FALSE(QKPSettingsController::getInstance()->isCharacterUnlocked(1));
  EXPECT_TRUE(QKPSettingsController::getInstance()->isCharacterUnlocked(2));
  // The vault shown again has its door open.
  engine::RefPtr<QKPScreenUi> opened = build(vault);
  EXPECT_FALSE(dynamic_cast<QKPObjectButtonLock*>(opened->objectFor(door))->isLocked());

  // An unlocker on the lock's own screen comes before the lock button is built.
  std::shared_ptr<QKModelScreen> both = screen("both");
  std::shared_ptr<QKModelObjectLockButton> gate = QKModelObjectLockButton::create();
  set<QKAttributeString>(*gate, "Name", "Gate");
  both->addChild(gate, true);
  controller()->addModel(gate, QKModel::kAppend);
  // From here the lambda adds its unlockers to the screen that also holds the gate.
  keys = both;
  // The unlocker is added after the gate, so the gate can only be open if unlockers are handled
  // ahead of the buttons, whatever their place in the list.
  unlocker("kButtonUnlock", "Gate", false);
  engine::RefPtr<QKPScreenUi> together = build(both);
  EXPECT_FALSE(dynamic_cast<QKPObjectButtonLock*>(together->objectFor(gate))->isLocked());
}

struct HighlightCase {
  const char* name;
  // 12 is up, 13 down, 14 left and 15 right; y grows upwards.
  int direction;
  std::vector<engine::Vec2> others;  // the origin sits at (500, 300), selected
  int expected;                      // index into `others`, -1: the origin stays
};

// The distance along the direction decides first: 60 up and 10 across beats 150 straight up. At
// equal distance, 50 up in both, the smaller offset across wins, 10 against 30. A button 150
// across and 100 up lies outside the corridor and is not reached, even when it is the only one.
const HighlightCase kHighlights[] = {
    {"UpTakesTheOneAbove", 12, {{500, 350}, {500, 250}}, 0},
    {"DownTakesTheOneBelow", 13, {{500, 350}, {500, 250}}, 1},
    {"NearestAlongTheAxisWins", 12, {{500, 450}, {510, 360}}, 1},
    {"TiesGoToTheNearestAcross", 12, {{530, 350}, {510, 350}}, 1},
    {"BeyondTheCorridorIsNeverReached", 12, {{650, 400}}, -1},
    {"LeftAndRight", 15, {{400, 300}, {620, 310}}, 1},
    {"LeftTakesSmallerX", 14, {{400, 300}, {620, 310}}, 0},
    {"AnUnknownDirectionMovesNothing", 16, {{500, 400}}, -1},
};

class Highlight : public ScreenBase, public ::testing::WithParamInterface<HighlightCase> {};

TEST_P(Highlight, MovesToTheNearestButtonInTheDirection) {
  std::shared_ptr<QKModelScreen> model = screen("menu");
  std::shared_ptr<QKModelObjectButton> origin = button(model, "Origin", {500, 300});
  std::vector<std::shared_ptr<QKModelObjectButton>> others;
  for (std::size_t i = 0; i < GetParam().others.size(); ++i) {
    // The buttons keep the order of the case's positions, so the expected index can be compared
    // directly.
    others.push_back(button(model, "Other " + std::to_string(i), GetParam().others[i]));
  }
  engine::RefPtr<QKPScreenUi> built = build(model);
  // Selected by hand, so that the move starts here and not from a button the screen picks.
  buttonOf(built.get(), origin)->selected();
  built->moveHighlight(GetParam().direction);
  for (std::size_t i = 0; i < others.size(); ++i) {
    // Checks all the other buttons, so a second highlight would be noticed; with -1 none of them
    // may be selected.
    EXPECT_EQ(buttonOf(built.get(), others[i])->isSelected(), static_cast<int>(i) == GetParam().expected) << i;
  }
  // The origin loses its highlight exactly when another button receives it.
  EXPECT_EQ(buttonOf(built.get(), origin)->isSelected(), GetParam().expected < 0);
}

INSTANTIATE_TEST_SUITE_P(ScreenBase, Highlight, ::testing::ValuesIn(kHighlights),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScreenBase, TheFirstMoveWithoutAHighlightStartsFromAButtonAndMovesOn) {
  std::shared_ptr<QKModelScreen> model = screen("menu");
  std::shared_ptr<QKModelObjectButton> top = button(model, "Top", {500, 400});
  std::shared_ptr<QKModelObjectButton> bottom = button(model, "Bottom", {500, 250});
  engine::RefPtr<QKPScreenUi> built = build(model);
  // Whichever button the map holds first, one move down ends on the bottom one.
  built->moveHighlight(13);
  // A start from the top moves down to the bottom one; a start from the bottom finds nothing below
  // and stays. Both end here.
  EXPECT_TRUE(buttonOf(built.get(), bottom)->isSelected());
  EXPECT_FALSE(buttonOf(built.get(), top)->isSelected());
  built->moveHighlight(12);
  EXPECT_TRUE(buttonOf(built.get(), top)->isSelected());
  EXPECT_FALSE(buttonOf(built.get(), bottom)->isSelected());
}

TEST_F(ScreenBase, TheDefaultHighlightIsTheDeepestButtonAndNeverANegativeOne) {
  std::shared_ptr<QKModelScreen> model = screen("menu");
  std::shared_ptr<QKModelObjectButton> back = button(model, "Back", {100, 100}, -2);
  std::shared_ptr<QKModelObjectButton> front = button(model, "Front", {200, 100}, 4);
  engine::RefPtr<QKPScreenUi> built = build(model);
  built->hilightDefaultButton();
  // The button with the largest depth wins, 4 against -2.
  EXPECT_TRUE(buttonOf(built.get(), front)->isSelected());
  EXPECT_FALSE(buttonOf(built.get(), back)->isSelected());

  std::shared_ptr<QKModelScreen> negative = screen("negative");
  std::shared_ptr<QKModelObjectButton> only = button(negative, "Only", {100, 100}, -1);
  engine::RefPtr<QKPScreenUi> other = build(negative);
  other->hilightDefaultButton();
  // A negative depth rules a button out even when it is the only one, so no highlight is set.
  EXPECT_FALSE(buttonOf(other.get(), only)->isSelected());
  LogCapture log;
  other->activateHighlightedButton();
  // Without a highlight the press leaves only this one line and activates nothing.
  EXPECT_EQ(log.lines(), std::vector<std::string>{"press hilight button"});
}

TEST_F(ScreenBase, PressingTheHighlightActivatesIt) {
  std::shared_ptr<QKModelScreen> menu = screen("menu");
  std::shared_ptr<QKModelObjectButton> play = button(menu, "Play", {500, 300});
  connect(*play, "Play", *screen("second"));
  QKPScreenUi* shown = show(menu);
  buttonOf(shown, play)->selected();
  shown->activateHighlightedButton();
  // The menu has no closing frames, so the link is followed inside the call and no frame has to
  // run first.
  EXPECT_EQ(shownKey(), "second");
}

struct IntervalCase {
  const char* name;
  float interval;
  bool hideForInterval;
  std::vector<bool> shown;  // on the showings after loading, in order
};

// The interval is cut to a whole number of showings, so 2.9 counts as 2 and the button is missing
// from the third on. The flag turns the rule round: with 3 it is missing three times and then
// stays. At zero or below there is no limit and the flag has no effect.
const IntervalCase kIntervals[] = {
    {"ShownOnTheFirstThree", 3.0f, false, {true, true, true, false, false}},
    {"MissingOnTheFirstThree", 3.0f, true, {false, false, false, true, true}},
    {"FractionsAreCutOff", 2.9f, false, {true, true, false}},
    {"ZeroIsAlwaysShown", 0.0f, false, {true, true, true, true}},
    {"NegativeIsAlwaysShown", -2.0f, true, {true, true, true}},
};

class Interval : public ScreenBase, public ::testing::WithParamInterface<IntervalCase> {};

TEST_P(Interval, DecidesOnWhichShowingsAButtonIsBuilt) {
  std::shared_ptr<QKModelScreen> model = screen("menu");
  std::shared_ptr<QKModelObjectButton> bonus = button(model, "Bonus", {100, 100});
  set<QKAttributeFloat>(*bonus, "Interval", GetParam().interval);
  set<QKAttributeBool>(*bonus, "Hide For Interval", GetParam().hideForInterval);
  bonus->resetIntervalCounter();  // what the end of loading does
  for (std::size_t showing = 0; showing < GetParam().shown.size(); ++showing) {
    // A new screen is built for each showing and dropped at the end of the round, so the count has
    // to live in the model. Building alone counts as a showing.
    engine::RefPtr<QKPScreenUi> built = build(model);
    EXPECT_EQ(built->objectFor(bonus) != nullptr, GetParam().shown[showing]) << "showing " << showing + 1;
  }
}

INSTANTIATE_TEST_SUITE_P(ScreenBase, Interval, ::testing::ValuesIn(kIntervals),
                         [](const auto& info) { return std::string(info.param.name); });

// Counts the calls of a script's click handler.
class CountingScript final : public QKScriptFunctionRef {
 public:
  // Counts into the test's own variable, because the button takes ownership of the script object
  // and the test keeps no pointer to it.
  explicit CountingScript(int& calls) : calls_(calls) {}
  void call() override { ++calls_; }

 private:
  int& calls_;
};

TEST_F(ScreenBase, ButtonSoundsHandlersAndTheIntervalRule) {
  std::shared_ptr<QKModelScreen> model = screen("menu");
  std::shared_ptr<QKModelObjectButton> shop = button(model, "Shop", {100, 100});
  std::shared_ptr<QKModelSound> click = QKModelSound::create();
  std::shared_ptr<QKModelSound> release = QKModelSound::create();
  controller()->addModel(click, QKModel::kAppend);
  controller()->addModel(release, QKModel::kAppend);
  shop->findAttributeOfType<QKAttributeSound>("Click Sound")->setReferencedModel(click, true);
  shop->findAttributeOfType<QKAttributeSound>("Release Sound")->setReferencedModel(release, true);
  // With an interval of 2 the first showing still has the button, and the interval rule can be
  // checked on it later.
  set<QKAttributeFloat>(*shop, "Interval", 2.0f);
  shop->resetIntervalCounter();
  engine::RefPtr<QKPScreenUi> built = build(model);
  QKPObjectButton* item = buttonOf(built.get(), shop);
  int scriptCalls = 0;
  int handlerCalls = 0;
  item->setScriptClickHandler(std::make_unique<CountingScript>(scriptCalls));
  item->menuItemSetTarget([&handlerCalls](engine::Ref*) { ++handlerCalls; });
  // The files are not there: the engine names each one it was asked to play.
  auto playedFiles = [](const LogCapture& log) {
    std::vector<std::string> files;
    for (const std::string& line : log.lines()) {
      // Searching backwards from position 0 can only match at the start of the line, so this is a
      // test for the prefix.
      if (line.rfind("[AudioEngine] cannot load sound ", 0) == 0) files.push_back(line);
    }
    return files;
  };

  // Started after the screen is built, so only the lines from the clicks are collected.
  LogCapture log;
  item->selected();
  item->unselected();
  item->activate();
  // The files are checked beside the frames: their lines come, and their sounds end, a few
  // frames later, in either order.
  for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
       (playedFiles(log).size() < 2 || !liveSounds().empty()) && std::chrono::steady_clock::now() < deadline;
       std::this_thread::sleep_for(std::chrono::milliseconds(2))) {
    // Running frames lets the results of the file checks arrive. The loop ends as soon as both
    // lines are there and no sound is left, and the deadline keeps a failure from hanging the
    // test.
    frames(1);
  }
  std::vector<std::string> files = playedFiles(log);
  // Exactly two: press, release and activation together play one click sound and one release
  // sound.
  ASSERT_EQ(files.size(), 2u) << ::testing::PrintToString(log.lines()) << liveSounds().size();
  // The two lines can come in either order, so they are sorted into click first and release second
  // before they are compared.
  if (files[0].find(click->filePath()) == std::string::npos) std::swap(files[0], files[1]);
  EXPECT_NE(files[0].find(click->filePath()), std::string::npos);
  EXPECT_NE(files[1].find(release->filePath()), std::string::npos);
  EXPECT_TRUE(liveSounds().empty());
  EXPECT_EQ(scriptCalls, 1);
  EXPECT_EQ(handlerCalls, 1);
  // A pressed interval button hides itself at its next update.
  item->update(0.0f);
  // The interval of 2 has not run out yet, so it is the press and not the count of showings that
  // hides the button.
  EXPECT_FALSE(item->isVisible());

  // Disabled: no sounds and no screen handler, but the script handler runs.
  LogCapture disabledLog;
  item->setEnabled(false);
  item->selected();
  item->activate();
  EXPECT_TRUE(playedFiles(disabledLog).empty());
  // Went from 1 to 2 while the count of the other handler stayed at 1.
  EXPECT_EQ(scriptCalls, 2);
  EXPECT_EQ(handlerCalls, 1);
}

TEST_F(ScreenBase, TouchEmulationPressesAndReleasesAButtonAndHiddenKeepsItInvisible) {
  std::shared_ptr<QKModelScreen> model = screen("menu");
  std::shared_ptr<QKModelObjectButton> auto_ = button(model, "Auto", {100, 100});
  engine::RefPtr<QKPScreenUi> built = build(model);
  QKPObjectButton* item = buttonOf(built.get(), auto_);
  int handlerCalls = 0;
  item->menuItemSetTarget([&handlerCalls](engine::Ref*) { ++handlerCalls; });
  // The value acts as a finger: 0.7 presses the button and the later 0.2 lets it go, each at the
  // next update.
  set<QKAttributeFloat>(*auto_, "Touch Emulation", 0.7f);
  item->update(0.0f);
  EXPECT_TRUE(item->isSelected());
  // Pressing alone does not trigger the action; it comes with the release, and only once.
  EXPECT_EQ(handlerCalls, 0);
  set<QKAttributeFloat>(*auto_, "Touch Emulation", 0.2f);
  item->update(0.0f);
  EXPECT_FALSE(item->isSelected());
  EXPECT_EQ(handlerCalls, 1);

  // Set after building, so the object exists and has to hide itself, unlike a model that is hidden
  // beforehand and gets no object.
  set<QKAttributeBool>(*auto_, "Hidden", true);
  item->setVisible(true);
  item->update(0.0f);
  // Hidden overrides the visibility asked for just before, without forgetting it: once the flag is
  // cleared, the next update shows the button again.
  EXPECT_FALSE(item->isVisible());
  set<QKAttributeBool>(*auto_, "Hidden", false);
  item->update(0.0f);
  EXPECT_TRUE(item->isVisible());
}

TEST_F(ScreenBase, AnAutohidingButtonFadesOutAndThenStopsTakingClicks) {
  std::shared_ptr<QKModelScreen> model = screen("menu");
  std::shared_ptr<QKModelObjectButton> hint = button(model, "Hint", {100, 100});
  // Half a second is 30 frames. show has already run one, so the check after 27 more stands at 28
  // and the one after another 6 at 34, on either side of the limit.
  set<QKAttributeFloat>(*hint, "Autohide", 0.5f);
  QKPScreenUi* shown = show(model);
  QKPObjectButton* item = buttonOf(shown, hint);
  frames(27);
  EXPECT_FALSE(item->isFadeStarted());
  frames(6);
  EXPECT_TRUE(item->isFadeStarted());
  // The button can still be clicked while it fades; only the end of the fade disables it.
  EXPECT_TRUE(item->isEnabled());
  // 125 frames are about 2.08 s, just over the length of the fade.
  frames(125);  // the fade takes 2 s
  EXPECT_FALSE(item->isEnabled());
}

}  // namespace
