// The interface screen's standard buttons, its music and its camera.
#include "app/settings/QKPSettingsController.h"
#include "app/settings/QKScoreStores.h"
#include "engine/2d/Camera.h"
#include "engine/platform/GLView.h"
#include "engine/platform/UserDefault.h"
#include "models/QKModelAssets.h"
#include "screens/ScreensTestSupport.h"
#include "support/LogCapture.h"

namespace {

using screenstest::set;

// Builds screen models with buttons, shows them and checks what clicks, music and the camera leave
// behind. A test prepares its models first and then calls show, which navigates and runs a frame;
// buttonOf then finds the live button that belongs to a model. Results are read from shared state:
// the settings controller, the score, checkpoint and lock records, the saved user defaults and the
// current music. That state outlives a single screen, so one test can change a flag on one screen
// and look for it on the next.
class InterfaceScreen : public screenstest::ScreensTest {
 protected:
  // The frame runs before currentScreen is asked, so the result is the screen just navigated to.
  // Another call makes another screen current, so buttons should be looked up on the newest
  // pointer.
  QKPScreenUi* show(const std::shared_ptr<QKModelScreen>& model) {
    transitions()->navigate(model);
    frames(1);
    return transitions()->currentScreen();
  }
  // No sound file is set on the model: the tests compare it by pointer with musicModel().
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
  // Installed before the screen is shown, so a request made while showing it would be recorded
  // too.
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
  // Comparing the whole list checks the order and also that nothing beyond the two clicks asked
  // for a mode change.
  EXPECT_EQ(requests, (std::vector<bool>{true, false}));

  // A screen made while the saved flag says full screen shows the windowed button.
  QKPSettingsController::getInstance()->setFullscreen(true);
  QKPScreenUi* again = show(model);
  EXPECT_FALSE(buttonOf(again, full)->isVisible());
  EXPECT_TRUE(buttonOf(again, windowed)->isVisible());
}

TEST_F(InterfaceScreen, MuteAndWindowChoicesAreSavedWhenClicked) {
  dataLoadedFlag = true;
  std::shared_ptr<QKModelScreen> model = screen("options");
  std::shared_ptr<QKModelObjectButton> music = button(model, "Music", {100, 100}, 0, "kMuteBackgroundMusic");
  std::shared_ptr<QKModelObjectButton> all = button(model, "All", {300, 100}, 0, "kMuteAllSound");
  std::shared_ptr<QKModelObjectButton> full = button(model, "Full", {500, 100}, 0, "kFullscreen");
  QKPScreenUi* shown = show(model);
  EXPECT_FALSE(buttonOf(shown, music)->isSelected());

  buttonOf(shown, music)->activate();
  EXPECT_TRUE(QKPSettingsController::getInstance()->isMusicMuted());
  EXPECT_TRUE(buttonOf(shown, music)->isSelected());
  // Muting the music must not mark the button that mutes all sound.
  EXPECT_FALSE(buttonOf(shown, all)->isSelected());
  buttonOf(shown, full)->activate();
  // Dropping the shared instance makes the next getInstance start from the stored file, so the
  // flags below come from what the clicks saved and not from memory.
  engine::UserDefault::purgeSharedUserDefault();
  EXPECT_TRUE(engine::UserDefault::getInstance()->getBoolForKey("QKP_muteBackgroundSound"));
  EXPECT_TRUE(engine::UserDefault::getInstance()->getBoolForKey("QKP_fullscreen"));

  // Another screen shows the flags on its own buttons.
  std::shared_ptr<QKModelScreen> other = screen("pause");
  std::shared_ptr<QKModelObjectButton> otherMusic = button(other, "Music", {100, 100}, 0, "kMuteBackgroundMusic");
  QKPScreenUi* next = show(other);
  EXPECT_TRUE(buttonOf(next, otherMusic)->isSelected());
}

TEST_F(InterfaceScreen, TheResetButtonEmptiesTheProgressAndStartsTheSaveDataAfresh) {
  dataLoadedFlag = true;
  std::shared_ptr<QKModelScreen> model = screen("options");
  std::shared_ptr<QKModelObjectButton> reset = button(model, "Reset", {100, 100}, 0, "kResetButton");
  // Four characters give the indices 0 to 3; the unlock and the saved entries checked below rely
  // on that count.
  for (int i = 0; i < 4; ++i) {
    std::shared_ptr<QKModelAssetCharacter> character = QKModelAssetCharacter::create();
    // Characters sold for coins start locked, so unlocking number 3 is a real change for the reset
    // to undo.
    set<QKAttributeStringList>(*character, "Purchase Method", std::string("kInGameCurrency"));
    controller()->addModel(character, QKModel::kAppend);
  }
  QKPScreenUi* shown = show(model);
  scoresForWorld("World").points.best = 40;
  checkpointRecords["World"].index = 2;
  lockStates()["Door"] = true;
  int told = 0;
  addLockStateListener(this, [&told] { ++told; });
  QKPSettingsController::getInstance()->unlockCharacter(3);
  // No character, score or lock entry uses this key, so it can vanish only if the old file is
  // really discarded.
  engine::UserDefault::getInstance()->setStringForKey("stale", "left by an older version");
  // Puts the unlocked character and the stale key in the saved data before the click.
  QKPSettingsController::getInstance()->save();

  buttonOf(shown, reset)->activate();
  // The listener refers to the local counter, so it is removed before that counter goes out of
  // scope.
  removeLockStateListeners(this);
  EXPECT_TRUE(scoreRecords.empty());
  EXPECT_TRUE(checkpointRecords.empty());
  EXPECT_TRUE(lockStates().empty());
  // Clearing the lock states notifies listeners once for the whole reset.
  EXPECT_EQ(told, 1);
  EXPECT_FALSE(QKPSettingsController::getInstance()->isCharacterUnlocked(3));
  // The file was deleted and written again from what is left.
  engine::UserDefault::purgeSharedUserDefault();
  EXPECT_EQ(engine::UserDefault::getInstance()->getStringForKey("stale"), "");
  EXPECT_EQ(engine::UserDefault::getInstance()->getStringForKey("QKP_LockStates"), "");
  EXPECT_EQ(engine::UserDefault::getInstance()->getIntegerForKey("QKP_Characters_count"), 4);
  // Character 3 was unlocked when the data was saved above, so this entry shows its state written
  // anew after the reset.
  EXPECT_EQ(engine::UserDefault::getInstance()->getStringForKey("QKP_Character_3"), "3:0");
}

TEST_F(InterfaceScreen, TheExitButtonClosesTheWindow) {
  std::shared_ptr<QKModelScreen> model = screen("menu");
  std::shared_ptr<QKModelObjectButton> exit = button(model, "Exit", {100, 100}, 0, "kExitButton");
  QKPScreenUi* shown = show(model);
  // Capturing starts right before the click, and the exact comparison allows no other output, not
  // even a line break.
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
  // Turned off so that the check on the playing sound shows the screen's own setting reaching it.
  set<QKAttributeBool>(*menu, "Loop Music", false);
  show(menu);
  EXPECT_EQ(musicModel(), theme);
  EXPECT_FALSE(currentMusicSound()->isLooping());

  // Without this the menu's theme could still be current, and the null check below would not tell
  // whether the start screen stayed silent.
  stopAllSounds(0, true);
  std::shared_ptr<QKModelScreen> start = screen(kStartScreenKey);
  setMusic(*start, sound());
  QKPScreenUi* shown = show(start);
  EXPECT_EQ(musicModel(), nullptr);
  // Loading starts it later, with the music of the first screen keyed as the start screen.
  shown->playMusic();
  EXPECT_EQ(musicModel(), start->music());
}

TEST_F(InterfaceScreen, ActionButtonsReachWhicheverInputControllerIsCurrent) {
  std::shared_ptr<QKModelScreen> model = screen("hud");
  std::shared_ptr<QKModelObjectButton> jump = button(model, "Jump", {100, 100}, 0, "kInputControllerActionButton");
  QKPScreenUi* shown = show(model);
  // The screen's controller goes and another one takes its place (as a game field does).
  QKPInputController::destroyInstance();
  // The button was built while the old controller existed, so the calls arrive only if it looks up
  // the current one when pressed.
  QKPInputController* current = QKPInputController::getInstance();
  std::vector<std::string> calls;
  current->bindAction(
      11, &calls, [&calls](engine::Ref*) { calls.push_back("press"); }, 0);
  // The press is bound with 0 as its last argument and the release with the button's id; both must
  // answer to the same button.
  current->bindAction(
      12, &calls, [&calls](engine::Ref*) { calls.push_back("release"); }, jump->id());
  // Calling selected and unselected instead of activate lets the press and the release be seen as
  // separate calls.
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
  // The 1136 by 640 window leaves margins of 68 and 20 around the 1000 by 600 area, so the point
  // (100, 200) lands near (168, 220).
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
  // The message ends with the model's name, which tells custom buttons apart.
  EXPECT_TRUE(log.contains("Custom Button Activated: Store"));
}

// The unlock-character button: visible while a locked character is affordable, and a click pays
// for one with coins when the screen has no character selector.
struct UnlockButtonCase {
  float price;
  // Expected before the click; afterwards the button is hidden in both cases.
  bool visible;
  int coinsLeft;
  // Also decides the expected selection: character 1 when bought, otherwise 0.
  bool unlocked;
};

class UnlockCharacterButton : public InterfaceScreen, public testing::WithParamInterface<UnlockButtonCase> {};

TEST_P(UnlockCharacterButton, BuysAnAffordableLockedCharacterWithCoins) {
  const UnlockButtonCase& c = GetParam();
  std::shared_ptr<QKModelAssetCharacter> hero = QKModelAssetCharacter::create();
  // Added first, the free character takes index 0 and the one for sale index 1, which the checks
  // below use.
  set<QKAttributeStringList>(*hero, "Purchase Method", "kFree");
  controller()->addModel(hero, QKModel::kAppend);
  std::shared_ptr<QKModelAssetCharacter> locked = QKModelAssetCharacter::create();
  set<QKAttributeStringList>(*locked, "Purchase Method", "kInGameCurrency");
  set<QKAttributeFloat>(*locked, "Price", c.price);
  controller()->addModel(locked, QKModel::kAppend);
  scoresForWorld("").coins.total = 100;
  std::shared_ptr<QKModelScreen> model = screen("characters");
  std::shared_ptr<QKModelObjectButton> unlock = button(model, "Unlock", {100, 100}, 0, "kUnlockCharacter");
  QKPScreenUi* shown = show(model);
  EXPECT_EQ(buttonOf(shown, unlock)->isVisible(), c.visible);
  // Also called when the button is hidden, to check that a click cannot spend coins on a character
  // that costs too much.
  buttonOf(shown, unlock)->activate();
  frames(1);
  EXPECT_EQ(scoresForWorld("").coins.total, c.coinsLeft);
  EXPECT_EQ(QKPSettingsController::getInstance()->isCharacterUnlocked(1), c.unlocked);
  EXPECT_EQ(QKPSettingsController::getInstance()->selectedCharacter(), c.unlocked ? 1 : 0);
  // Nothing locked is left to pay for, or nothing affordable: the button hides.
  EXPECT_FALSE(buttonOf(shown, unlock)->isVisible());
}

// With 100 coins, a price of 60 leaves 40 and unlocks the character, while 150 is out of reach and
// leaves all 100.
INSTANTIATE_TEST_SUITE_P(Prices, UnlockCharacterButton,
                         testing::Values(UnlockButtonCase{60.0f, true, 40, true},
                                         UnlockButtonCase{150.0f, false, 100, false}));

}  // namespace
