// The two navigation flows: the scene-transition controller with its history and its release
// of replaced screens, the 2D screen manager with its navigation nodes, and the glue between
// them.
#include "engine/2d/Camera.h"
#include "engine/director/Application.h"
#include "engine/events/EventDispatcher.h"
#include "models/QKModelLevelSection.h"
#include "models/QKModelScene.h"
#include "models/QKModelUnlockerLightLabelObjects.h"
#include "screens/QKPGameFieldScreen.h"
#include "screens/QKScreenSeams.h"
#include "screens/ScreensTestSupport.h"
#include "support/LogCapture.h"

namespace {

using screenstest::set;

class Navigation : public screenstest::ScreensTest {};

TEST_F(Navigation, TheSameScreenTwiceIsPushedTwiceAndBackShowsItAgain) {
  std::shared_ptr<QKModelScreen> menu = screen("menu");
  std::shared_ptr<QKModelScreen> shop = screen("shop");
  EXPECT_EQ(transitions()->navigate(menu), menu);
  EXPECT_EQ(transitions()->navigate(shop), shop);
  EXPECT_EQ(transitions()->navigate(shop), shop);
  EXPECT_EQ(transitions()->history().size(), 3u);
  QKPScreenUi* before = transitions()->currentScreen();
  transitions()->back();
  EXPECT_EQ(transitions()->history().size(), 2u);
  EXPECT_EQ(shownKey(), "shop");
  EXPECT_NE(transitions()->currentScreen(), before);  // a new screen of the same model
  transitions()->back();
  EXPECT_EQ(shownKey(), "menu");
  transitions()->back();  // one entry left: nothing happens
  EXPECT_EQ(shownKey(), "menu");
  EXPECT_EQ(transitions()->history().size(), 1u);
}

TEST_F(Navigation, OnlyExactScreensAndScenesOpen) {
  std::shared_ptr<QKModelScreenStart> start = QKModelScreenStart::create();
  controller()->addModel(start, QKModel::kAppend);
  std::shared_ptr<QKModelObjectLabel> label = QKModelObjectLabel::create();
  EXPECT_EQ(transitions()->navigate(start), nullptr);
  EXPECT_EQ(transitions()->navigate(label), nullptr);
  EXPECT_EQ(transitions()->navigate(nullptr), nullptr);
  EXPECT_EQ(transitions()->currentScreen(), nullptr);
  // No 3D scene layer is installed here: a scene model opens nothing.
  std::shared_ptr<QKModelScene> scene = QKModelScene::create();
  transitions()->openScene(scene);
  EXPECT_EQ(transitions()->currentScene3D(), nullptr);
}

TEST_F(Navigation, TheFirstScreenIsTheLoadingScreenAndRunsOnce) {
  std::shared_ptr<QKModelScreenStart> start = QKModelScreenStart::create();
  controller()->addModel(start, QKModel::kAppend);
  transitions()->runFirstScreen();
  QKPScreenUi* loading = transitions()->currentScreen();
  ASSERT_NE(loading, nullptr);
  EXPECT_TRUE(loading->isLoadingScreen());
  EXPECT_EQ(loading->model(), start);
  EXPECT_TRUE(transitions()->history().empty());
  transitions()->runFirstScreen();
  EXPECT_EQ(transitions()->currentScreen(), loading);
  // The screen and its interface camera (flag 4) are in the director's first scene.
  frames(1);
  engine::Scene* scene = director()->getRunningScene();
  ASSERT_NE(scene, nullptr);
  bool interfaceCamera = false;
  for (engine::Camera* camera : scene->getCameras()) {
    interfaceCamera = interfaceCamera || camera->getCameraFlag() == engine::CameraFlag::USER2;
  }
  EXPECT_TRUE(interfaceCamera);
  EXPECT_EQ(loading->getCameraMask(), 4);
}

// An application that counts the loading screen's questions.
class CountingApplication final : public engine::Application, public QKLoadingFinisher {
 public:
  bool applicationDidFinishLaunching() override { return true; }
  void applicationDidEnterBackground() override {}
  void applicationWillEnterForeground() override {}
  void finishLoading() override { ++calls; }
  int calls = 0;
};

TEST_F(Navigation, TheLoadingScreenAsksTheApplicationEveryFrame) {
  CountingApplication application;
  transitions()->runFirstScreen();
  frames(4);
  EXPECT_GE(application.calls, 3);
  const int before = application.calls;
  transitions()->navigate(screen("menu"));
  frames(3);
  EXPECT_EQ(application.calls, before);
}

TEST_F(Navigation, AReplacedScreenLivesUntilTheNextTickAndNoScreenIsLeaked) {
  std::shared_ptr<QKModelScreen> menu = screen("menu");
  std::shared_ptr<QKModelScreen> shop = screen("shop");
  transitions()->navigate(menu);
  frames(1);
  const int alive = QKPScreen::liveScreens();
  engine::RefPtr<QKPScreenUi> watched(transitions()->currentScreen());
  transitions()->navigate(shop);
  EXPECT_EQ(transitions()->pendingReleases(), 1u);
  EXPECT_EQ(watched->getReferenceCount(), 3u);  // the test's, the scene's and the release queue's
  frames(1);
  EXPECT_EQ(transitions()->pendingReleases(), 0u);
  EXPECT_EQ(watched->getReferenceCount(), 1u);  // the old scene went too; only the test holds it
  watched.reset();

  for (int i = 0; i < 100; ++i) {
    transitions()->navigate(i % 2 == 0 ? menu : shop);
    frames(1);
  }
  for (int i = 0; i < 100; ++i) {
    transitions()->back();
    frames(1);
  }
  frames(2);
  EXPECT_EQ(QKPScreen::liveScreens(), alive);
}

TEST_F(Navigation, ARandomNodeGoesOnThroughTheController) {
  std::shared_ptr<QKModelRandomNode> random = QKModelRandomNode::create();
  controller()->addModel(random, QKModel::kAppend);
  std::shared_ptr<QKModelScreen> shop = screen("shop");
  connect(*random, "Out 2", *shop);
  EXPECT_EQ(transitions()->navigate(random), shop);
  EXPECT_EQ(shownKey(), "shop");
  EXPECT_EQ(transitions()->history().size(), 1u);
  // A random node that leads back to itself ends, logged, without a screen.
  std::shared_ptr<QKModelRandomNode> loop = QKModelRandomNode::create();
  controller()->addModel(loop, QKModel::kAppend);
  connect(*loop, "Out 1", *loop);
  LogCapture log;
  EXPECT_EQ(transitions()->navigate(loop), nullptr);
  EXPECT_TRUE(log.containsFragment("comes back to random node"));
}

// --- the 2D screen manager -------------------------------------------------------------------

class ScreenFlow : public Navigation {
 protected:
  // A start node, an interface node "menu" and "options", a world node "world".
  void SetUp() override {
    Navigation::SetUp();
    startNode = node<QKNodeUIStart>(screen(kStartScreenKey));
    menuNode = node<QKNodeUI>(screen("menu"));
    optionsNode = node<QKNodeUI>(screen("options"));
    worldNode = node<QKNodeScene>(screen("world"));
    addPort(*startNode, "Load", *menuNode);
    addPort(*menuNode, "Options", *optionsNode);
    addPort(*optionsNode, "Menu", *menuNode);
    addPort(*menuNode, "Play", *worldNode);
  }
  static void addPort(QKModel& from, const std::string& name, QKModel& to) {
    QKBaseAttribute* port = from.findAttribute(name);
    if (port == nullptr) {
      auto* made = new QKAttribute(name, &from);
      made->setConnectionKind(kConnectionOutput, true);
      port = made;
    }
    port->connect(to.findAttribute("Load"), true);
  }

  std::shared_ptr<QKNodeUIStart> startNode;
  std::shared_ptr<QKNodeUI> menuNode;
  std::shared_ptr<QKNodeUI> optionsNode;
  std::shared_ptr<QKNodeScene> worldNode;
};

TEST_F(ScreenFlow, LeavingTheStartScreenEmptiesTheHistory) {
  EXPECT_EQ(manager()->screenStack(), std::vector<std::string>{kStartScreenKey});
  EXPECT_TRUE(manager()->canNavigate("Load", false));
  EXPECT_EQ(manager()->screenStack(), std::vector<std::string>{"menu"});
  EXPECT_FALSE(manager()->popScreen());  // the first entry
  EXPECT_EQ(manager()->currentScreenName(), "menu");
}

TEST_F(ScreenFlow, NavigatingAfterPopsDropsThePoppedEntries) {
  manager()->canNavigate("Load", false);
  manager()->canNavigate("Options", false);
  manager()->canNavigate("Menu", false);
  EXPECT_EQ(manager()->screenStack(), (std::vector<std::string>{"menu", "options", "menu"}));
  EXPECT_TRUE(manager()->popScreen());
  EXPECT_TRUE(manager()->popScreen());
  EXPECT_EQ(manager()->currentScreenName(), "menu");
  manager()->canNavigate("Options", false);
  EXPECT_EQ(manager()->screenStack(), (std::vector<std::string>{"menu", "options"}));
}

TEST_F(ScreenFlow, PortsMustLeadToTheRightKindOfNode) {
  manager()->canNavigate("Load", false);
  EXPECT_FALSE(manager()->canNavigate("Play", false));  // a world is no interface
  EXPECT_FALSE(manager()->goTo("Options", true, 0));    // an interface is no world
  EXPECT_FALSE(manager()->goTo("Missing", true, 0));
  EXPECT_EQ(manager()->screenStack(), std::vector<std::string>{"menu"});
  EXPECT_TRUE(manager()->goTo("Play", true, 0));
  EXPECT_EQ(manager()->sceneName(), "world");
  // The world node has no connected "UI": no interface is current, and in game no scene can
  // be built without a game field.
  EXPECT_EQ(manager()->currentScreenName(), "");
  EXPECT_EQ(manager()->currentScene(), nullptr);
  EXPECT_FALSE(manager()->resetToUi());
  addPort(*worldNode, "UI", *optionsNode);
  EXPECT_TRUE(manager()->resetToUi());
  EXPECT_EQ(manager()->screenStack(), std::vector<std::string>{"options"});
}

TEST_F(ScreenFlow, AButtonLeadingToANodeEntersTheFlowAndItsScreensNavigateByPorts) {
  std::shared_ptr<QKModelScreen> title = screen("title");
  std::shared_ptr<QKModelObjectButton> enter = button(title, "Enter", {300, 300});
  connect(*enter, "Enter", *menuNode);
  std::shared_ptr<QKModelScreen> menu = menuNode->screenModel();
  std::shared_ptr<QKModelObjectButton> options = button(menu, "Options", {300, 300});
  std::shared_ptr<QKModelObjectButton> back = button(optionsNode->screenModel(), "Back", {300, 100}, 0, "kBackButton");

  transitions()->navigate(title);
  frames(1);
  buttonOf(transitions()->currentScreen(), enter)->activate();
  frames(1);
  // The flow's screen is the running scene's child with tag 0, and draws through its camera.
  QKPScreenUi* shown = dynamic_cast<QKPScreenUi*>(runningScreen());
  ASSERT_NE(shown, nullptr);
  EXPECT_TRUE(shown->isInScreenFlow());
  EXPECT_EQ(shown->model(), menu);
  EXPECT_EQ(shown->cameraNode()->getParent(), director()->getRunningScene());
  EXPECT_EQ(transitions()->currentScreen(), nullptr);

  buttonOf(shown, options)->activate();  // the menu node's port "Options"
  frames(1);
  EXPECT_EQ(shownKey(), "options");
  EXPECT_EQ(manager()->screenStack(), (std::vector<std::string>{"menu", "options"}));
  buttonOf(dynamic_cast<QKPScreenUi*>(runningScreen()), back)->activate();
  frames(1);
  EXPECT_EQ(shownKey(), "menu");
}

TEST_F(ScreenFlow, TheKeyboardMovesTheHighlightOnTheFlowsScreen) {
  std::shared_ptr<QKModelScreen> menu = menuNode->screenModel();
  std::shared_ptr<QKModelObjectButton> top = button(menu, "Top", {500, 400});
  std::shared_ptr<QKModelObjectButton> bottom = button(menu, "Bottom", {500, 250});
  transitions()->navigate(menuNode);
  frames(1);
  QKPScreenUi* shown = dynamic_cast<QKPScreenUi*>(runningScreen());
  ASSERT_NE(shown, nullptr);
  director()->getEventDispatcher()->onKey(engine::KeyCode::KEY_INSERT, false);  // down
  EXPECT_TRUE(buttonOf(shown, bottom)->isSelected());
  director()->getEventDispatcher()->onKey(engine::KeyCode::KEY_HYPER, false);  // up
  EXPECT_TRUE(buttonOf(shown, top)->isSelected());
  EXPECT_FALSE(buttonOf(shown, bottom)->isSelected());
}

// --- the history across both flows ----------------------------------------------------------

class FlowHistory : public ScreenFlow {
 protected:
  // A title screen shown by the controller, whose "Enter" button leads into the flow at the menu
  // node; the flow's screens each have a back button, and the options screen a button "Extra"
  // that leads out of the flow to a plain screen with a back button of its own.
  void SetUp() override {
    ScreenFlow::SetUp();
    title = screen("title");
    extra = screen("extra");
    enter = button(title, "Enter", {300, 300});
    connect(*enter, "Enter", *menuNode);
    options = button(menuNode->screenModel(), "Options", {300, 300});
    menuBack = button(menuNode->screenModel(), "Menu back", {300, 100}, 0, "kBackButton");
    leave = button(optionsNode->screenModel(), "Extra", {300, 300});
    connect(*leave, "Extra", *extra);
    optionsBack = button(optionsNode->screenModel(), "Options back", {300, 100}, 0, "kBackButton");
    extraBack = button(extra, "Extra back", {300, 100}, 0, "kBackButton");
    transitions()->navigate(title);
    frames(1);
  }
  // Clicks the button of the shown screen and lets the frame pass.
  void press(const std::shared_ptr<QKModelObjectButton>& model) {
    QKPObjectButton* pressed = buttonOf(shownScreen(), model);
    ASSERT_NE(pressed, nullptr) << model->name() << " on " << shownKey();
    pressed->activate();
    frames(1);
  }

  std::shared_ptr<QKModelScreen> title;
  std::shared_ptr<QKModelScreen> extra;
  std::shared_ptr<QKModelObjectButton> enter;
  std::shared_ptr<QKModelObjectButton> options;
  std::shared_ptr<QKModelObjectButton> menuBack;
  std::shared_ptr<QKModelObjectButton> leave;
  std::shared_ptr<QKModelObjectButton> optionsBack;
  std::shared_ptr<QKModelObjectButton> extraBack;
};

TEST_F(FlowHistory, BackFromAScreenLeftTheFlowForReturnsToTheFlowWhereItStood) {
  press(enter);
  press(options);
  EXPECT_EQ(shownKey(), "options");
  press(leave);
  EXPECT_EQ(shownKey(), "extra");
  EXPECT_EQ(transitions()->history().size(), 3u);  // the title, the stay in the flow, the screen
  // The flow's scene is let go: no hidden screen of it passes for the current one.
  EXPECT_EQ(manager()->currentScreen(), nullptr);
  EXPECT_FALSE(transitions()->showsScreenFlow());

  press(extraBack);
  EXPECT_EQ(shownKey(), "options");
  EXPECT_TRUE(transitions()->showsScreenFlow());
  EXPECT_EQ(manager()->screenStack(), (std::vector<std::string>{"menu", "options"}));
  // Back in the flow goes through the flow's own history, then out of the flow.
  press(optionsBack);
  EXPECT_EQ(shownKey(), "menu");
  press(menuBack);
  EXPECT_EQ(shownKey(), "title");
  EXPECT_EQ(transitions()->history().size(), 1u);
  EXPECT_EQ(manager()->currentScreen(), nullptr);
}

TEST_F(FlowHistory, ANodeReachedFromWithinTheFlowIsTheSameStay) {
  std::shared_ptr<QKModelObjectButton> jump = button(menuNode->screenModel(), "Jump", {600, 300});
  connect(*jump, "Jump", *optionsNode);  // a connection, not a port of the node
  press(enter);
  press(jump);
  EXPECT_EQ(shownKey(), "options");
  EXPECT_EQ(manager()->screenStack(), std::vector<std::string>{"options"});
  EXPECT_EQ(transitions()->history().size(), 2u);
  press(optionsBack);
  EXPECT_EQ(shownKey(), "title");
}

TEST_F(FlowHistory, TheFlowShownFirstHasNothingBehindItAndSaysSo) {
  transitions()->destroyInstance();
  installScreens();
  transitions()->navigate(menuNode);
  frames(1);
  LogCapture log;
  press(menuBack);
  EXPECT_EQ(shownKey(), "menu");
  EXPECT_TRUE(log.containsFragment("back: nothing was shown before"));
}

TEST_F(FlowHistory, GoingInAndOutOfTheFlowLeavesNoScreenBehind) {
  frames(2);
  const int alive = QKPScreen::liveScreens();
  for (int i = 0; i < 20; ++i) {
    press(enter);
    press(options);
    press(leave);
    press(extraBack);
    press(optionsBack);
    press(menuBack);
  }
  EXPECT_EQ(shownKey(), "title");
  frames(2);
  EXPECT_EQ(QKPScreen::liveScreens(), alive);
}

// A 3D world that, as it is built, lays its interface over itself through the controller.
class InterfaceLayingWorld final : public QKScene3DScreen {
 public:
  explicit InterfaceLayingWorld(std::shared_ptr<QKModelScreen> ui) : ui_(std::move(ui)) {}
  bool init() override {
    if (!QKScene3DScreen::init()) return false;
    QKSceneTransitionController::getInstance()->navigate(ui_);
    return true;
  }
  void showUiScreen(QKPScreenUi* screen) override {
    if (shown_ != nullptr) shown_->removeFromParent();
    shown_ = screen;
    if (getParent() != nullptr) getParent()->addChild(screen);
  }

 private:
  std::shared_ptr<QKModelScreen> ui_;
  QKPScreenUi* shown_ = nullptr;
};

class InterfaceLayingWorlds final : public QKScreen3DServices {
 public:
  explicit InterfaceLayingWorlds(std::shared_ptr<QKModelScreen> ui) : ui_(std::move(ui)) { install(this); }
  ~InterfaceLayingWorlds() override { install(nullptr); }
  InterfaceLayingWorlds(const InterfaceLayingWorlds&) = delete;
  InterfaceLayingWorlds& operator=(const InterfaceLayingWorlds&) = delete;
  QKScene3DScreen* createScene3D(const std::shared_ptr<QKModelScene>& /*model*/) const override {
    auto* world = new InterfaceLayingWorld(ui_);
    world->autorelease();
    return world;
  }

 private:
  std::shared_ptr<QKModelScreen> ui_;
};

TEST_F(FlowHistory, TheFlowEnteredOverA3DSceneGoesBackToTheScreensShownOverItButNotToItsInterface) {
  // The scene's interface leads to the title, shown over the scene; the title leads into the flow.
  std::shared_ptr<QKModelScreen> sceneHud = screen("scenehud");
  std::shared_ptr<QKModelObjectButton> toTitle = button(sceneHud, "To title", {300, 300});
  connect(*toTitle, "To title", *title);
  {
    InterfaceLayingWorlds worlds(sceneHud);
    transitions()->openScene(QKModelScene::create());
    frames(1);
    ASSERT_NE(transitions()->currentScene3D(), nullptr);
    EXPECT_EQ(shownKey(), "scenehud");
    press(toTitle);
    EXPECT_EQ(shownKey(), "title");
    ASSERT_NE(transitions()->currentScene3D(), nullptr);
    press(enter);
  }
  EXPECT_EQ(transitions()->currentScene3D(), nullptr);
  EXPECT_EQ(shownKey(), "menu");
  // Back out of the flow: the title again, on its own; the way through the flow works as before.
  press(menuBack);
  EXPECT_EQ(shownKey(), "title");
  EXPECT_FALSE(transitions()->showsScreenFlow());
  press(enter);
  press(options);
  press(optionsBack);
  press(menuBack);
  EXPECT_EQ(shownKey(), "title");
  // The scene's own interface is not on the way back: it needs the scene.
  LogCapture log;
  transitions()->back();
  EXPECT_EQ(shownKey(), "title");
  EXPECT_TRUE(log.containsFragment("back: nothing was shown before"));
}

// --- scores across navigation -----------------------------------------------------------------

struct ScoreValues {
  float distance;
  int points;
  int coins;
};

struct ScoreModeCase {
  const char* name;
  int mode;
  // The world's and the global record's current values after the port is followed, and after
  // the world's scene is built.
  ScoreValues worldAfterGoTo, globalAfterGoTo, worldAfterBuild, globalAfterBuild;
};

class ScoreModes : public ScreenFlow, public ::testing::WithParamInterface<ScoreModeCase> {
 protected:
  void SetUp() override {
    ScreenFlow::SetUp();
    // The records of a 3D world on screen ("deep") and the global one, each with a snapshot.
    installWorldNameSources([] { return std::string("deep"); }, [] { return std::string(); });
    setRecord(scoresForWorld("deep"), {40.0f, 6, 9}, {4.0f, 1, 3});
    setRecord(scoresForWorld(""), {50.0f, 7, 5}, {10.0f, 3, 2});
  }
  static void setRecord(QKScoreRecord& record, ScoreValues current, ScoreValues stored) {
    record.distance.current = current.distance;
    record.points.current = current.points;
    record.coins.current = current.coins;
    record.distance.store(stored.distance);
    record.points.store(stored.points);
    record.coins.store(stored.coins);
  }
  static void expectCurrent(const char* what, const QKScoreRecord& record, ScoreValues expected) {
    SCOPED_TRACE(what);
    EXPECT_EQ(record.distance.current, expected.distance);
    EXPECT_EQ(record.points.current, expected.points);
    EXPECT_EQ(record.coins.current, expected.coins);
  }
};

TEST_P(ScoreModes, FollowTheModeAndAWorldsCoinsStartAtNone) {
  const ScoreModeCase& row = GetParam();
  manager()->canNavigate("Load", false);
  ASSERT_TRUE(manager()->goTo("Play", true, row.mode));
  expectCurrent("world after goTo", scoresForWorld("deep"), row.worldAfterGoTo);
  expectCurrent("global after goTo", scoresForWorld(""), row.globalAfterGoTo);
  // Without a game field in these tests no scene is built, but the scores are prepared.
  manager()->currentScene();
  expectCurrent("world after the build", scoresForWorld("deep"), row.worldAfterBuild);
  expectCurrent("global after the build", scoresForWorld(""), row.globalAfterBuild);
  EXPECT_EQ(scoresForWorld("deep").coins.stored(), 0);
}

INSTANTIATE_TEST_SUITE_P(Navigation, ScoreModes,
                         ::testing::Values(
                             // Mode 1 keeps the run's values and stores them; the world's coins still start at none.
                             ScoreModeCase{"keep", 1, {40.0f, 6, 9}, {50.0f, 7, 5}, {40.0f, 6, 0}, {50.0f, 7, 5}},
                             // Any other mode puts the global record back at what it stored; the build puts both there.
                             ScoreModeCase{"plain", 0, {40.0f, 6, 9}, {10.0f, 3, 2}, {4.0f, 1, 0}, {10.0f, 3, 2}},
                             ScoreModeCase{"resets", 2, {40.0f, 6, 9}, {10.0f, 3, 2}, {4.0f, 1, 0}, {10.0f, 3, 2}}),
                         [](const ::testing::TestParamInfo<ScoreModeCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(ScoreModes, APortThatLeadsNowhereLeavesTheScoresAlone) {
  manager()->canNavigate("Load", false);
  EXPECT_FALSE(manager()->goTo("Missing", true, 1));
  expectCurrent("world", scoresForWorld("deep"), {40.0f, 6, 9});
  expectCurrent("global", scoresForWorld(""), {50.0f, 7, 5});
  EXPECT_EQ(scoresForWorld("").points.stored(), 3);
}

TEST_F(ScreenFlow, TheLevelSectionAfterTheLastOfItsSceneIsNone) {
  std::shared_ptr<QKModelScene> scene = QKModelScene::create();
  controller()->addModel(scene, QKModel::kAppend);
  std::vector<std::shared_ptr<QKModelLevelSection>> sections;
  for (int i = 0; i < 3; ++i) {
    sections.push_back(QKModelLevelSection::create());
    scene->addChild(sections.back(), true);
    controller()->addModel(sections.back(), QKModel::kAppend);
  }
  EXPECT_EQ(manager()->findLevelSection(sections[0]->id()), sections[1]->id());
  EXPECT_EQ(manager()->findLevelSection(sections[2]->id()), 0u);
  EXPECT_EQ(manager()->findLevelSection(0), 0u);
}

}  // namespace
