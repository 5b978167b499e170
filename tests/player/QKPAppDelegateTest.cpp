// The application delegate and the start-up around it, headless: the launch and its log, the
// screen policies, the loading thread and what the end of loading does, background and
// foreground, and the window's forms.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <pugixml.hpp>
#include <string>
#include <thread>
#include <vector>

#include "app/settings/QKPSettingsController.h"
#include "app/settings/QKSaveFolder.h"
#include "engine/2d/SpriteFrameCache.h"
#include "engine/audio/AudioEngine.h"
#include "engine/audio/SimpleAudioEngine.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/director/Director.h"
#include "engine/platform/GLView.h"
#include "engine/platform/UserDefault.h"
#include "models/QKModelGeneralSettings.h"
#include "models/QKModelObjectButtons.h"
#include "models/QKModelScreens.h"
#include "models/components/QKModelCharacterComponents.h"
#include "package/QKModelController.h"
#include "package/TestGame.h"
#include "player/PlayerTestSupport.h"
#include "player/QKPAppDelegate.h"
#include "player/QKPlayerEntry.h"
#include "player/QKWindowMode.h"
#include "screens/QKPScreenManager.h"
#include "screens/QKPScreenUi.h"
#include "screens/QKSceneTransitionController.h"
#include "script/host/QKScriptController.h"
#include "support/LogCapture.h"

namespace {

// A game of a start screen whose "Load" leads to a menu (unless told otherwise).
QKJson smallGame(const char* startConnections = R"({"Load": [[7, "Load"]]})") {
  return QKJson::parse(std::string(R"({"models": [
    {"id": 1, "class": "QKModelGeneralSettings", "attributes": {"Application Name": "Small", "Last ID": 50,
      "User ID": "7", "Orientation": 1, "Screen Adjustment": 1, "Design Size": [1136.0, 640.0]}},
    {"id": 2, "class": "QKModelScreenStart", "attributes": {"Name": "Start", "Key": "start"},
     "connections": )") +
                       startConnections + R"(},
    {"id": 7, "class": "QKModelScreen", "attributes": {"Name": "Menu", "Key": "menu"}, "children": [8]},
    {"id": 8, "class": "QKModelObjectButton", "attributes": {"Name": "Bonus", "Interval": 2.7}},
    {"id": 9, "class": "QKModelComponentHealth", "attributes": {"Lives": 3.9}}
  ]})");
}

class Delegate : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every test starts from a first run.
    std::remove(engine::UserDefault::getXMLFilePath().c_str());
    engine::UserDefault::purgeSharedUserDefault();
    installPlayerLayers();
    engine::GLView* view = engine::GLView::createHeadless("test", engine::Size(1136, 640));
    view->setDesignResolutionSize(1136, 640, engine::ResolutionPolicy::NO_BORDER);
    engine::Director::getInstance()->setOpenGLView(view);
  }
  void TearDown() override {
    delegate.reset();
    shutDownPlayer();
    QKPSettingsController::destroyInstance();
    dataLoadedFlag = false;
  }

  // The entry's steps before the run loop, on the game's packs.
  void prepare() {
    QKPlayerOptions options;
    options.storedPassword = qkStoredPassword();
    options.createWindow = false;
    std::string failure;
    ASSERT_TRUE(preparePlayer(*delegate, options, failure)) << failure;
  }
  // Frames until the loading thread has ended, then one more, which finishes loading.
  void loadEverything(int waitMilliseconds = 5000) {
    for (int i = 0; i < waitMilliseconds && !delegate->loadingThreadEnded(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(delegate->loadingThreadEnded());
    // The loading screen runs from the first frame on and finishes loading in its update.
    for (int i = 0; i < 3; ++i) engine::Director::getInstance()->runFrame(1.0f / 60.0f);
  }
  static QKPScreenUi* shownScreen() { return QKSceneTransitionController::getInstance()->currentScreen(); }

  PlayerGame game;
  std::unique_ptr<QKPAppDelegate> delegate = std::make_unique<QKPAppDelegate>();
};

TEST_F(Delegate, LaunchLogsItsStepsInOrderAndShowsTheLoadingScreen) {
  game.build(smallGame());
  prepare();
  LogCapture log;
  ASSERT_TRUE(delegate->applicationDidFinishLaunching());
  std::vector<std::string> launch;
  for (const std::string& line : log.lines()) {
    if (line.rfind("[QKPAppDelegate]", 0) == 0) launch.push_back(line.substr(0, line.find(':')));
  }
  EXPECT_EQ(launch, (std::vector<std::string>{"[QKPAppDelegate] game loading", "[QKPAppDelegate] device orientation",
                                              "[QKPAppDelegate] screen adjustment", "[QKPAppDelegate] screen size",
                                              "[QKPAppDelegate] loading time"}));
  EXPECT_TRUE(log.contains("[QKPAppDelegate] screen size: 1136.000000 640.000000"));
  ASSERT_NE(shownScreen(), nullptr);
  EXPECT_TRUE(shownScreen()->isLoadingScreen());
  EXPECT_EQ(shownScreen()->model()->key(), "start");
}

TEST_F(Delegate, FinishingWaitsForTheLoadingThreadAndThenRunsOnce) {
  game.build(smallGame(), true);
  prepare();
  EXPECT_TRUE(delegate->holdsPackagePassword());
  LogCapture log;
  delegate->finishLoading();  // nothing is loaded yet
  EXPECT_FALSE(log.contains("End loading data"));
  ASSERT_TRUE(delegate->applicationDidFinishLaunching());
  loadEverything();
  for (int i = 0; i < 3; ++i) delegate->finishLoading();
  int ends = 0;
  for (const std::string& line : log.lines()) ends += line == "End loading data" ? 1 : 0;
  EXPECT_EQ(ends, 1);
  EXPECT_TRUE(dataLoadedFlag);
  EXPECT_FALSE(delegate->holdsPackagePassword());
  engine::Director::getInstance()->runFrame(1.0f / 60.0f);
  EXPECT_EQ(shownScreen()->model()->key(), "menu");
  EXPECT_EQ(QKSceneTransitionController::getInstance()->history().size(), 1u);
}

TEST_F(Delegate, EndOfLoadingTruncatesIntervalCountersAndLives) {
  game.build(smallGame());
  prepare();
  delegate->applicationDidFinishLaunching();
  loadEverything();
  QKModelController* controller = QKModelController::getInstance();
  ASSERT_EQ(controller->getModels<QKModelComponentHealth>().size(), 1u);
  EXPECT_EQ(controller->getModels<QKModelComponentHealth>()[0]->livesLeft(), 3);
  // "Interval" 2.7 shows the bonus on two showings: the first menu after loading is one.
  auto bonus = controller->getModel<QKModelObjectButton>(8);
  ASSERT_NE(bonus, nullptr);
  EXPECT_TRUE(bonus->intervalAllowsShow());
  bonus->decrementIntervalCounter();
  EXPECT_TRUE(bonus->intervalAllowsShow());
  bonus->decrementIntervalCounter();
  EXPECT_FALSE(bonus->intervalAllowsShow());
}

struct StartCase {
  const char* name;
  const char* connections;
  const char* logLine;
};

class StartScreen : public Delegate, public ::testing::WithParamInterface<StartCase> {};

TEST_P(StartScreen, ThatLeadsNowhereKeepsTheLoadingScreen) {
  QKJson description = smallGame(GetParam().connections);
  if (std::string(GetParam().name) == "Missing") description["models"].erase(1);
  game.build(description);
  prepare();
  delegate->applicationDidFinishLaunching();
  LogCapture log;
  loadEverything();
  EXPECT_TRUE(log.contains(GetParam().logLine));
  engine::Director::getInstance()->runFrame(1.0f / 60.0f);
  ASSERT_NE(shownScreen(), nullptr);
  EXPECT_TRUE(shownScreen()->isLoadingScreen());
}

INSTANTIATE_TEST_SUITE_P(Delegate, StartScreen,
                         ::testing::Values(StartCase{"NotConnected", "{}",
                                                     "Error Loading. Start screen is not connected: connect the "
                                                     "loading screen's output \"Load\" to the first screen's input "
                                                     "\"Load\"; the loading screen stays"},
                                           StartCase{"Missing", "{}", "Error Loading. No start screen"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Delegate, AtlasesAndFontsLoadFromTheirPathsInTheDataFolder) {
  game.build(PlayerGame::sampleDescription());
  game.copySampleMedia();
  prepare();
  delegate->applicationDidFinishLaunching();
  LogCapture log;
  loadEverything();
  EXPECT_TRUE(log.contains("data/atlases/atlas_ID80.plist"));
  EXPECT_NE(engine::SpriteFrameCache::getInstance()->getSpriteFrameByName("QKModelSprite_ID64"), nullptr);
  EXPECT_FALSE(log.containsFragment("cannot"));
  engine::Director::getInstance()->runFrame(1.0f / 60.0f);
  EXPECT_EQ(shownScreen()->model()->key(), "menu");
}

TEST_F(Delegate, ALoadThatFailsOnTheLoadingThreadEndsTheRunLoopWithTheFailure) {
  // The menu's pack is damaged; the loading screen's packs are whole.
  game.build(smallGame());
  std::ofstream(game.root() / "data/QKModelScreen.0.attributes.pack", std::ios::binary) << "\xc1\xc1\xc1";
  prepare();
  delegate->applicationDidFinishLaunching();
  loadEverything();
  EXPECT_FALSE(delegate->loadFailure().empty());
  EXPECT_FALSE(dataLoadedFlag);
  EXPECT_FALSE(delegate->holdsPackagePassword());
  EXPECT_TRUE(engine::Director::getInstance()->getOpenGLView()->windowShouldClose());
}

struct PolicyCase {
  const char* name;
  int screenAdjustment;
  int orientation;
  engine::Size window;
  engine::ResolutionPolicy policy;
};

const PolicyCase kPolicies[] = {
    {"NoBorder", 0, 1, {1136, 640}, engine::ResolutionPolicy::NO_BORDER},
    {"FixedHeight", 1, 1, {1136, 640}, engine::ResolutionPolicy::FIXED_HEIGHT},
    {"FixedWidth", 2, 1, {1136, 640}, engine::ResolutionPolicy::FIXED_WIDTH},
    {"AutomaticWideLandscape", 3, 1, {1136, 640}, engine::ResolutionPolicy::FIXED_HEIGHT},
    {"AutomaticSquarishLandscape", 3, 1, {1024, 768}, engine::ResolutionPolicy::FIXED_WIDTH},
    {"AutomaticTallPortrait", 3, 0, {640, 1136}, engine::ResolutionPolicy::FIXED_WIDTH},
    {"AutomaticSquarishPortrait", 3, 0, {768, 1024}, engine::ResolutionPolicy::FIXED_HEIGHT},
};

class ScreenPolicy : public Delegate, public ::testing::WithParamInterface<PolicyCase> {};

TEST_P(ScreenPolicy, ComesFromTheScreenAdjustment) {
  const bool landscape = GetParam().orientation == 1;
  QKJson description = smallGame();
  description["models"][0]["attributes"]["Orientation"] = GetParam().orientation;
  description["models"][0]["attributes"]["Screen Adjustment"] = GetParam().screenAdjustment;
  game.build(description);
  prepare();
  // The window of the case, with the design size of the orientation under a policy that keeps
  // the window's shape.
  engine::GLView* view = engine::Director::getInstance()->getOpenGLView();
  view->setFrameSize(GetParam().window.width, GetParam().window.height);
  view->setDesignResolutionSize(
      landscape ? 1136 : 640, landscape ? 640 : 1136,
      landscape ? engine::ResolutionPolicy::FIXED_HEIGHT : engine::ResolutionPolicy::FIXED_WIDTH);
  delegate->setupScreen();
  EXPECT_EQ(view->getResolutionPolicy(), GetParam().policy);
  EXPECT_EQ(view->getDesignResolutionSize().height > view->getDesignResolutionSize().width, !landscape);
}

INSTANTIATE_TEST_SUITE_P(Delegate, ScreenPolicy, ::testing::ValuesIn(kPolicies),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Delegate, TheBackgroundPausesSoundAndTheForegroundResumesWhatIsNotMuted) {
  const std::string previousRoot = engine::FileUtils::getInstance()->getResourceRoot();
  engine::FileUtils::getInstance()->setResourceRoot(QK_TEST_SOURCE_DIR "/engine/fixtures");
  const int effect = engine::AudioEngine::play2d("audio/tick.wav", true);
  ASSERT_NE(effect, engine::AudioEngine::INVALID_AUDIO_ID);
  engine::SimpleAudioEngine::getInstance()->playBackgroundMusic("audio/tick.wav", true);
  ASSERT_TRUE(engine::SimpleAudioEngine::getInstance()->isBackgroundMusicPlaying());
  QKPSettingsController* settings = QKPSettingsController::getInstance();

  delegate->applicationDidEnterBackground();
  EXPECT_EQ(engine::AudioEngine::getState(effect), engine::AudioEngine::AudioState::PAUSED);
  EXPECT_FALSE(engine::SimpleAudioEngine::getInstance()->isBackgroundMusicPlaying());
  EXPECT_TRUE(engine::Director::getInstance()->isAnimationStopped());
  // The foreground reads the save data again: the flags come from the store.
  engine::UserDefault::getInstance()->setBoolForKey("QKP_muteEffectsSound", true);
  delegate->applicationWillEnterForeground();
  EXPECT_EQ(engine::AudioEngine::getState(effect), engine::AudioEngine::AudioState::PAUSED);
  EXPECT_TRUE(engine::SimpleAudioEngine::getInstance()->isBackgroundMusicPlaying());
  EXPECT_FALSE(engine::Director::getInstance()->isAnimationStopped());

  delegate->applicationDidEnterBackground();
  engine::UserDefault::getInstance()->setBoolForKey("QKP_muteEffectsSound", false);
  engine::UserDefault::getInstance()->setBoolForKey("QKP_muteBackgroundSound", true);
  delegate->applicationWillEnterForeground();
  EXPECT_TRUE(settings->isMusicMuted());
  EXPECT_EQ(engine::AudioEngine::getState(effect), engine::AudioEngine::AudioState::PLAYING);
  EXPECT_FALSE(engine::SimpleAudioEngine::getInstance()->isBackgroundMusicPlaying());
  // Nothing is saved while loading has not finished.
  EXPECT_FALSE(std::ifstream(engine::UserDefault::getXMLFilePath()).good());

  engine::AudioEngine::end();
  engine::SimpleAudioEngine::end();
  engine::FileUtils::getInstance()->setResourceRoot(previousRoot);
}

// Script settings functions that note what the save data asks of them to restore or reset; they
// give no text to save.
class NotingScripts final : public QKSettingsScripts {
 public:
  bool exists() const override { return true; }
  QKScriptSettingsText settingsToJson(const std::function<std::string&()>& /*room*/) override {
    return {false, "no text here"};
  }
  QKScriptSettingsRestore jsonToSettings(const std::string& text) override {
    given.push_back(text);
    return {};
  }
  void resetSettings() override { ++resets; }

  std::vector<std::string> given;
  int resets = 0;
};

// The return to the foreground reads the save data again, but the running game's script settings
// (its Settings object, and what scripts keep of it) stay as they are: in a game the step to the
// background saved them, so the store holds nothing newer. (Here loading has not finished, so the
// step saves nothing: the store keeps the text set below, which the return must not restore.)
TEST_F(Delegate, TheForegroundLeavesTheScriptSettingsAsTheGameHasThem) {
  QKPSettingsController* settings = QKPSettingsController::getInstance();
  QKSettingsScripts* previous = QKSettingsScripts::current();
  NotingScripts scripts;
  QKSettingsScripts::install(&scripts);
  engine::UserDefault::getInstance()->setStringForKey("SettingsJS", "{\"level\":3}");
  engine::UserDefault::getInstance()->setBoolForKey("QKP_muteEffectsSound", true);
  delegate->applicationDidEnterBackground();
  delegate->applicationWillEnterForeground();
  EXPECT_TRUE(scripts.given.empty()) << ::testing::PrintToString(scripts.given);
  EXPECT_EQ(scripts.resets, 0);
  EXPECT_TRUE(settings->isEffectsMuted());
  QKSettingsScripts::install(previous);
}

// A headless view that hands the window layer's changes to the application the way the SDL
// window does for its minimise and restore events: at the next poll, then it closes.
class MinimisingView : public engine::GLView {
 public:
  MinimisingView() : GLView("minimising", engine::Size(1136, 640)) { autorelease(); }
  void pollEvents() override {
    GLView::pollEvents();
    notifyBackground(true);
    notifyBackground(false);
    end();
  }
};

TEST_F(Delegate, MinimisedAndRestoredWhileTheGameLoadsLeavesTheSaveDataToTheEndOfLoading) {
  // A game whose load runs well past the first frame: many labels on many screens.
  QKJson description = smallGame();
  std::uint32_t id = 1000;
  description["models"][0]["attributes"]["Last ID"] = 5000;
  for (int screen = 0; screen < 20; ++screen) {
    QKJson menu = {{"id", ++id}, {"class", "QKModelScreen"}, {"attributes", {{"Name", "Filler"}}}};
    for (int label = 0; label < 100; ++label) {
      description["models"].push_back({{"id", ++id}, {"class", "QKModelObjectLabel"}, {"attributes", {{"Text", "x"}}}});
      menu["children"].push_back(id);
    }
    description["models"].push_back(std::move(menu));
  }
  game.build(description);
  auto* view = new MinimisingView();
  view->setDesignResolutionSize(1136, 640, engine::ResolutionPolicy::NO_BORDER);
  engine::Director::getInstance()->setOpenGLView(view);
  prepare();
  // What the end of loading reads: the music muted since the start.
  engine::UserDefault::getInstance()->setBoolForKey("QKP_muteBackgroundSound", true);
  LogCapture log;
  // The run loop launches, starts the loading thread and goes to the background and back in its
  // first frame.
  EXPECT_EQ(delegate->run(), 0);
  ASSERT_FALSE(delegate->loadingThreadEnded()) << "the game loaded within a frame: make it larger";
  EXPECT_TRUE(log.contains("[QKPSettingsController] - save while not loaded  = reset - issue prevented"));
  EXPECT_FALSE(log.contains("[QKPSettingsController] - load"));
  EXPECT_FALSE(engine::Director::getInstance()->isAnimationStopped());

  // Loading goes on to its end, which reads the save data.
  loadEverything(60000);
  EXPECT_TRUE(log.contains("[QKPSettingsController] - load complete"));
  EXPECT_TRUE(QKPSettingsController::getInstance()->isMusicMuted());
}

// --- the save at the end of a run ------------------------------------------------------------

// A headless view that ends the run loop at its first poll, or once loading has finished; a
// game's choice, kept by the save data only until its next save (the effects muted, as a script
// sets it), is made just before.
class EndingView : public engine::GLView {
 public:
  explicit EndingView(bool afterTheLoad) : GLView("ending", engine::Size(1136, 640)), afterTheLoad_(afterTheLoad) {
    autorelease();
  }
  void pollEvents() override {
    GLView::pollEvents();
    if (afterTheLoad_ && !dataLoadedFlag && std::chrono::steady_clock::now() < giveUp_) return;
    if (dataLoadedFlag) QKPSettingsController::getInstance()->setEffectsMuted(true);
    end();
  }

 private:
  bool afterTheLoad_;
  std::chrono::steady_clock::time_point giveUp_ = std::chrono::steady_clock::now() + std::chrono::seconds(60);
};

struct EndOfRunCase {
  const char* name;
  bool afterTheLoad;
};

// A lost display ends the loop too (a quit): the end-to-end tests see it.
const EndOfRunCase kEndsOfRuns[] = {
    {"LoopEndsBeforeTheLoad", false},
    {"LoopEndsAfterTheLoad", true},
};

class EndOfRun : public Delegate, public ::testing::WithParamInterface<EndOfRunCase> {};

// What the game holds is written at the end of a run once loading has finished, whatever ends it;
// before, nothing is written: the save data holds nothing of the player's yet.
// The small game's own store, empty (a first run); its path.
std::string emptyStoreOfTheSmallGame() {
  useSaveFolder("Small", "7");
  const std::string path = engine::UserDefault::getXMLFilePath();
  releaseSaveFolder();
  std::remove(path.c_str());
  engine::UserDefault::purgeSharedUserDefault();
  return path;
}

// The player's run of the game, until its loop ends at its first poll or once loading has finished.
int runUntilTheLoopEnds(QKPAppDelegate& delegate, bool afterTheLoad) {
  auto* view = new EndingView(afterTheLoad);
  view->setDesignResolutionSize(1136, 640, engine::ResolutionPolicy::NO_BORDER);
  engine::Director::getInstance()->setOpenGLView(view);
  QKPlayerOptions options;
  options.storedPassword = qkStoredPassword();
  options.createWindow = false;
  return runPlayer(delegate, options);
}

TEST_P(EndOfRun, WritesWhatTheGameHoldsOnceTheSaveDataWasLoadedAndNothingBefore) {
  game.build(smallGame());
  const std::string path = emptyStoreOfTheSmallGame();

  EXPECT_EQ(runUntilTheLoopEnds(*delegate, GetParam().afterTheLoad), 0);
  ASSERT_EQ(engine::UserDefault::getXMLFilePath(), path);
  pugi::xml_document store;
  if (!GetParam().afterTheLoad) {
    EXPECT_FALSE(std::ifstream(path).good()) << path << " was written";
    return;
  }
  ASSERT_TRUE(store.load_file(path.c_str())) << path;
  EXPECT_STREQ(store.child("userDefault")
                   .find_child_by_attribute("entry", "key", "QKP_muteEffectsSound")
                   .attribute("value")
                   .value(),
               "true");
}

INSTANTIATE_TEST_SUITE_P(Delegate, EndOfRun, ::testing::ValuesIn(kEndsOfRuns),
                         [](const auto& info) { return std::string(info.param.name); });

// Without the player's start-up scripts (their start said so) the scripts hold no settings: the
// save at the end of the run writes the rest and says nothing of the scripts' settings, and no
// settings text is stored in their place.
TEST_F(Delegate, WithoutTheStartupScriptsTheSaveAtTheEndSaysNothingOfTheScriptsSettings) {
  game.build(smallGame());
  ASSERT_FALSE(std::filesystem::exists(game.root() / "scripts"));
  // The host is made anew in the run, without them.
  QKScriptController::destroyInstance();
  const std::string path = emptyStoreOfTheSmallGame();
  LogCapture log;
  EXPECT_EQ(runUntilTheLoopEnds(*delegate, true), 0);
  EXPECT_TRUE(log.containsFragment("beside qkplayer: the player's installation is incomplete"))
      << ::testing::PrintToString(log.lines());
  EXPECT_TRUE(log.contains("[QKPSettingsController] - save")) << ::testing::PrintToString(log.lines());
  for (const std::string& line : log.lines()) {
    EXPECT_EQ(line.find("scripts' settings"), std::string::npos) << line;
    EXPECT_NE(line, "save JS error");
  }
  pugi::xml_document store;
  ASSERT_TRUE(store.load_file(path.c_str())) << path;
  const pugi::xml_node entries = store.child("userDefault");
  EXPECT_STREQ(entries.find_child_by_attribute("entry", "key", "QKP_muteEffectsSound").attribute("value").value(),
               "true");
  EXPECT_FALSE(entries.find_child_by_attribute("entry", "key", "SettingsJS")) << path;
}

struct GeometryCase {
  const char* name;
  engine::Rect display;
  bool fullscreen;
  bool landscape;
  QKWindowGeometry expected;
};

const GeometryCase kGeometries[] = {
    {"FullScreenCoversTheDisplay", {1920, 0, 2560, 1440}, true, true, {true, 1920, 0, 2560, 1440}},
    {"FullScreenPortraitToo", {0, 0, 1920, 1080}, true, false, {true, 0, 0, 1920, 1080}},
    {"WindowedIsHalfTheDisplayCentred", {0, 0, 1920, 1080}, false, true, {false, 480, 270, 960, 540}},
    {"WindowedPortraitSwapsTheHalves", {0, 0, 1920, 1080}, false, false, {false, 690, 60, 540, 960}},
    {"OddSizesRoundDown", {100, 50, 1366, 769}, false, true, {false, 442, 242, 683, 384}},
};

class WindowGeometry : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(WindowGeometry, FollowsTheDisplayTheWindowIsOn) {
  const QKWindowGeometry geometry = windowGeometry(GetParam().display, GetParam().fullscreen, GetParam().landscape);
  const QKWindowGeometry& expected = GetParam().expected;
  EXPECT_EQ(geometry.borderless, expected.borderless);
  EXPECT_EQ(geometry.x, expected.x);
  EXPECT_EQ(geometry.y, expected.y);
  EXPECT_EQ(geometry.frameWidth, expected.frameWidth);
  EXPECT_EQ(geometry.frameHeight, expected.frameHeight);
}

INSTANTIATE_TEST_SUITE_P(Player, WindowGeometry, ::testing::ValuesIn(kGeometries),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
