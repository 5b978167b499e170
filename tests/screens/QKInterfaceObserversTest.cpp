// The event observer (each event's test, firing and disarming, and the redirect it makes the
// current interface screen follow) and the loading bar.
#include <memory>
#include <string>
#include <vector>

#include "app/settings/QKScoreStores.h"
#include "engine/2d/Scene.h"
#include "engine/renderer/CustomCommand.h"
#include "engine/renderer/Renderer.h"
#include "models/QKModelInterfaceObjects.h"
#include "models/QKModelLevelSection.h"
#include "models/QKModelScene.h"
#include "screens/QKPObjectEventObserver.h"
#include "screens/QKPObjectLoadingBar.h"
#include "screens/QKScreenSeams.h"
#include "screens/ScreensTestSupport.h"

namespace {

using engine::Vec2;
using screenstest::set;

// Checks when an event observer fires, when it disarms and which screen is shown afterwards, then
// how the loading bar is measured, placed and drawn. Most observer tests show "menu", make an
// observer whose connection leads to "next", call update() by hand and read isArmed() and the
// shown key. The two are checked apart because an observer can disarm without redirecting. World
// names, score records and the 3D services are shared state that a test changes, so the tests that
// install sources or services take them out again. The bar is tested first as plain arithmetic,
// then as an object following its model, then through the renderer's command log.
class EventObservers : public screenstest::ScreensTest {
 protected:
  void SetUp() override {
    screenstest::ScreensTest::SetUp();
    menu_ = screen("menu");
    next_ = screen("next");
  }

  // An observer of the event redirecting to "next" (or nowhere).
  std::shared_ptr<QKModelObjectEventObserver> observerModel(const std::string& event, bool connected = true) const {
    std::shared_ptr<QKModelObjectEventObserver> model = QKModelObjectEventObserver::create();
    set<QKAttributeStringList>(*model, "Event Type", event);
    // The connection ends at the screen's "Load" attribute. Left out, the observer has an event
    // but no target.
    if (connected) model->connectionAttribute()->connect(next_->findAttribute("Load"), true);
    return model;
  }
  static engine::RefPtr<QKPObjectEventObserver> observer(const std::shared_ptr<QKModelObjectEventObserver>& model) {
    return engine::RefPtr<QKPObjectEventObserver>(QKPObjectEventObserver::create(model));
  }
  // Also used to come back from "next", so that a second redirect would be seen.
  void showMenu() const { transitions()->navigate(menu_); }

  std::shared_ptr<QKModelScreen> menu_;
  std::shared_ptr<QKModelScreen> next_;
};

TEST_F(EventObservers, TheTimeoutFiresOnceWhenItsTimeHasRunOut) {
  showMenu();
  std::shared_ptr<QKModelObjectEventObserver> model = observerModel("kTimeout");
  // The attribute is in milliseconds and the object counts in seconds: 2500 becomes 2.5.
  set<QKAttributeUInt>(*model, "Time", 2500u);
  engine::RefPtr<QKPObjectEventObserver> made = observer(model);
  EXPECT_FLOAT_EQ(made->timeLeft(), 2.5f);
  // Four steps use 2.0 of the 2.5 s and the fifth brings the rest to 0. Steps of 0.5 are exact in
  // a float, so no rounding blurs the limit.
  for (int i = 0; i < 4; ++i) made->update(0.5f);
  EXPECT_TRUE(made->isArmed());
  EXPECT_EQ(shownKey(), "menu");
  made->update(0.5f);
  EXPECT_FALSE(made->isArmed());
  EXPECT_EQ(shownKey(), "next");
  // With the menu shown again, a long update would redirect once more if the observer were still
  // armed.
  showMenu();
  made->update(10.0f);
  EXPECT_EQ(shownKey(), "menu");
}

TEST_F(EventObservers, WithoutATargetOrACurrentScreenNothingIsTested) {
  // No interface screen is current yet.
  engine::RefPtr<QKPObjectEventObserver> unshown = observer(observerModel("kTimeout"));
  unshown->update(5.0f);
  EXPECT_TRUE(unshown->isArmed());
  // The time is untouched at the 1 s used when "Time" is not set: without a current screen the 5 s
  // are not even counted.
  EXPECT_FLOAT_EQ(unshown->timeLeft(), 1.0f);
  showMenu();
  engine::RefPtr<QKPObjectEventObserver> unconnected = observer(observerModel("kTimeout", false));
  unconnected->update(5.0f);
  EXPECT_TRUE(unconnected->isArmed());
  // An event outside the table never fires and never disarms; without a 3D world there is no
  // game over.
  for (const char* event : {"kSomethingElse", "", "kGameOver"}) {
    // An observer for each event, so that one result cannot hide another.
    engine::RefPtr<QKPObjectEventObserver> made = observer(observerModel(event));
    made->update(5.0f);
    EXPECT_TRUE(made->isArmed()) << event;
  }
  EXPECT_EQ(shownKey(), "menu");
}

TEST_F(EventObservers, PlayEventsCountThePlaysOfTheCurrentScreenAndDisarmAtOnce) {
  showMenu();
  // Each observer checks once: the count before its play, then counts that play.
  struct PlayEventCase {
    const char* name;
    const char* event;
    float plays;
    std::vector<bool> firesOnPlay;
  };
  // The second-play event compares the plays counted before this one with the attribute. With 1
  // the counts 0, 1, 2 give no, yes, yes; with 2 they give no, no, yes.
  const PlayEventCase cases[] = {
      {"second play after one", "kSecondPlay", 1.0f, {false, true, true}},
      {"after two plays", "kSecondPlay", 2.0f, {false, false, true}},
      // A review request never redirects, whatever the divisor (below 1 it is never due).
      {"review every third", "kRequestReview", 3.0f, {false, false, false}},
      {"review divisor below 1", "kRequestReview", 0.5f, {false, false, false}},
  };
  for (const PlayEventCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Plays are counted by screen key, so a screen of its own lets each case start from 0.
    std::shared_ptr<QKModelScreen> counted = screen(std::string("counted ") + c.name);
    for (std::size_t play = 0; play < c.firesOnPlay.size(); ++play) {
      // A redirect in the last round left "next" on show; the counted screen has to be current
      // again before the observer looks.
      transitions()->navigate(counted);
      std::shared_ptr<QKModelObjectEventObserver> model = observerModel(c.event);
      set<QKAttributeFloat>(*model, "Plays Before Redirect", c.plays);
      engine::RefPtr<QKPObjectEventObserver> made = observer(model);
      made->update(0.0f);
      EXPECT_FALSE(made->isArmed());
      EXPECT_EQ(shownKey() == "next", c.firesOnPlay[play]) << "play " << play + 1;
      // The play is counted whether or not the observer redirected.
      EXPECT_EQ(QKPSettingsController::screenPlayCount(counted->key()), static_cast<int>(play) + 1);
      made->update(0.0f);  // disarmed: no second count
      EXPECT_EQ(QKPSettingsController::screenPlayCount(counted->key()), static_cast<int>(play) + 1);
    }
  }
}

TEST_F(EventObservers, ScoreEventsFireOnceTheirValueReachesTheLimit) {
  showMenu();
  // A 3D world named "Moon" runs: distance and points are its own, coins are the global
  // record's.
  installWorldNameSources([] { return std::string("Moon"); }, nullptr);
  struct ScoreEventCase {
    const char* event;
    const char* world;
    // Each setter writes the single value its event reads, so an observer that looked at another
    // field or record would stay armed.
    void (*score)(QKScoreRecord& record, float value);
  };
  const ScoreEventCase cases[] = {
      {"kScoreSessionDistance", "Moon", [](QKScoreRecord& r, float v) { r.distance.current = v; }},
      {"kScoreSessionPoints", "Moon", [](QKScoreRecord& r, float v) { r.points.current = static_cast<int>(v); }},
      {"kScoreSessionCoins", "", [](QKScoreRecord& r, float v) { r.coins.current = static_cast<int>(v); }},
      {"kScoreTotalDistance", "Moon", [](QKScoreRecord& r, float v) { r.distance.total = v; }},
      {"kScoreTotalPoints", "Moon", [](QKScoreRecord& r, float v) { r.points.total = static_cast<int>(v); }},
      {"kScoreTotalCoins", "", [](QKScoreRecord& r, float v) { r.coins.total = static_cast<int>(v); }},
      {"kScoreBestDistance", "Moon", [](QKScoreRecord& r, float v) { r.distance.best = v; }},
      {"kScoreBestPoints", "Moon", [](QKScoreRecord& r, float v) { r.points.best = static_cast<int>(v); }},
      {"kScoreBestCoins", "", [](QKScoreRecord& r, float v) { r.coins.best = static_cast<int>(v); }},
  };
  for (const ScoreEventCase& c : cases) {
    SCOPED_TRACE(c.event);
    // The case before ended on "next", and its scores could already satisfy this one: both the
    // screen and the records are put back first.
    showMenu();
    scoreRecords.clear();
    std::shared_ptr<QKModelObjectEventObserver> model = observerModel(c.event);
    set<QKAttributeFloat>(*model, "Limit Number", 50.0f);
    engine::RefPtr<QKPObjectEventObserver> made = observer(model);
    // Just below the limit of 50. The integer scores become 49 by truncation, and a distance of
    // 49.5 shows that the value is not rounded up before the comparison.
    c.score(scoresForWorld(c.world), 49.5f);
    made->update(0.0f);
    EXPECT_TRUE(made->isArmed());
    EXPECT_EQ(shownKey(), "menu");
    // Reaching the limit is enough; it need not be passed.
    c.score(scoresForWorld(c.world), 50.0f);
    made->update(0.0f);
    EXPECT_FALSE(made->isArmed());
    EXPECT_EQ(shownKey(), "next");
  }
  installWorldNameSources(nullptr, nullptr);
}

// A 3D world that only reports game over and keeps its pause.
class EventObserverWorld final : public QKScene3DScreen {
 public:
  bool isGameOver() const override { return gameOver; }
  void setPaused(bool paused) override { this->paused = paused; }
  bool isPaused() const override { return paused; }
  void showUiScreen(QKPScreenUi* screen) override {
    // The screen becomes a sibling of the world, not its child. A world without a parent attaches
    // nothing.
    if (getParent() != nullptr) getParent()->addChild(screen);
  }
  bool gameOver = false;
  bool paused = false;
};

class EventObserverWorlds final : public QKScreen3DServices {
 public:
  QKScene3DScreen* createScene3D(const std::shared_ptr<QKModelScene>& /*model*/) const override {
    auto* world = new EventObserverWorld();
    // The world is handed out autoreleased, so a caller that wants to keep it has to retain it.
    world->autorelease();
    return world;
  }
};

TEST_F(EventObservers, GameOverRedirectsOverTheWorldAndPausesOrResumesIt) {
  EventObserverWorlds worlds;
  // The services are installed as a pointer to this local object, so they must be taken out before
  // it goes out of scope.
  QKScreen3DServices::install(&worlds);
  for (const bool pause : {true, false}) {
    SCOPED_TRACE(pause ? "pausing" : "resuming");
    transitions()->openScene(QKModelScene::create());
    auto* world = dynamic_cast<EventObserverWorld*>(transitions()->currentScene3D());
    ASSERT_NE(world, nullptr);
    // The world starts in the opposite state, so the check at the end proves a change and not a
    // value left as it was.
    world->paused = !pause;
    showMenu();
    std::shared_ptr<QKModelObjectEventObserver> model = observerModel("kGameOver");
    set<QKAttributeBool>(*model, "Pause Current World", pause);
    engine::RefPtr<QKPObjectEventObserver> made = observer(model);
    // A first update without game over: the observer must wait, not disarm.
    made->update(0.0f);
    EXPECT_TRUE(made->isArmed());
    world->gameOver = true;
    made->update(0.0f);
    EXPECT_FALSE(made->isArmed());
    EXPECT_EQ(shownKey(), "next");
    EXPECT_EQ(world->paused, pause);
  }
  // The controller, with the world it shows, goes before the services that made that world are
  // taken out.
  QKSceneTransitionController::destroyInstance();
  QKScreen3DServices::install(nullptr);
}

TEST_F(EventObservers, TheLastSceneEventFiresOnlyInTheLastSectionOfItsScene) {
  showMenu();
  std::shared_ptr<QKModelScene> scene = QKModelScene::create();
  controller()->addModel(scene, QKModel::kAppend);
  std::vector<std::shared_ptr<QKModelLevelSection>> sections;
  for (int i = 0; i < 2; ++i) {
    sections.push_back(QKModelLevelSection::create());
    // Each section is both a child of the scene, which gives it its siblings, and a model of the
    // controller, which is where its id is registered.
    scene->addChild(sections.back(), true);
    controller()->addModel(sections.back(), QKModel::kAppend);
  }
  // No section yet, then one with a later sibling: disarmed at the first check, no redirect.
  for (std::uint32_t section : {0u, sections[0]->id()}) {
    manager()->setCurrentSection(section);
    // A new observer for each section, because one check disarms it for good.
    engine::RefPtr<QKPObjectEventObserver> made = observer(observerModel("kLastScene"));
    made->update(0.0f);
    EXPECT_FALSE(made->isArmed());
    EXPECT_EQ(shownKey(), "menu");
  }
  // The second of two sections has no later sibling, which makes it the last.
  manager()->setCurrentSection(sections[1]->id());
  engine::RefPtr<QKPObjectEventObserver> made = observer(observerModel("kLastScene"));
  made->update(0.0f);
  EXPECT_EQ(shownKey(), "next");
}

TEST_F(EventObservers, AScreenBuildsAndUpdatesItsObserversAndLoadingBars) {
  std::shared_ptr<QKModelObjectEventObserver> model = observerModel("kTimeout");
  // 50 ms, short enough to run out within the five frames below.
  set<QKAttributeUInt>(*model, "Time", 50u);
  // Both models join the menu before it is shown, so the screen finds them when it builds its
  // objects.
  menu_->addChild(model, true);
  std::shared_ptr<QKModelObjectLoadingBar> bar = QKModelObjectLoadingBar::create();
  bar->setPosition(Vec2(300, 200));
  menu_->addChild(bar, true);
  showMenu();
  QKPScreenUi* shown = transitions()->currentScreen();
  ASSERT_NE(shown, nullptr);
  EXPECT_NE(dynamic_cast<QKPObjectEventObserver*>(shown->objectFor(model)), nullptr);
  auto* madeBar = dynamic_cast<QKPObjectLoadingBar*>(shown->objectFor(bar));
  ASSERT_NE(madeBar, nullptr);
  EXPECT_EQ(madeBar->getPosition(), Vec2(300, 200));
  EXPECT_EQ(madeBar->getContentSize(), engine::Size(100, 100));
  // Nobody calls the observer's update() here: the redirect shows that the running screen passes
  // its frames on.
  frames(5);
  EXPECT_EQ(shownKey(), "next");
}

// --- loading bar ---

TEST(LoadingBar, TheFillIsFourPointsAPercentFromTheLeftEnd) {
  struct LoadingBarCase {
    int percent;
    float fillWidth;
  };
  // A full bar is 400 wide and 4 high around this centre: x from 300 to 700, y from 298 to 302. At
  // 50 percent the fill is 200 wide and ends at x = 500, the centre itself.
  const Vec2 centre(500, 300);
  for (const LoadingBarCase& c :
       {LoadingBarCase{0, 0.0f}, LoadingBarCase{1, 4.0f}, LoadingBarCase{50, 200.0f}, LoadingBarCase{100, 400.0f}}) {
    const QKPObjectLoadingBar::Rects rects = QKPObjectLoadingBar::barRects(centre, c.percent);
    // The outline stays the same for every percentage; only the right end of the fill moves.
    EXPECT_EQ(rects.outlineFrom, Vec2(300, 298)) << c.percent;
    EXPECT_EQ(rects.outlineTo, Vec2(700, 302)) << c.percent;
    EXPECT_EQ(rects.fillFrom, rects.outlineFrom) << c.percent;
    EXPECT_FLOAT_EQ(rects.fillTo.x - rects.fillFrom.x, c.fillWidth) << c.percent;
    EXPECT_FLOAT_EQ(rects.fillTo.y, 302.0f) << c.percent;
  }
}

class LoadingBars : public screenstest::ScreensTest {};

TEST_F(LoadingBars, TheBarFollowsItsModelsAnimatedPlace) {
  std::shared_ptr<QKModelObjectLoadingBar> model = QKModelObjectLoadingBar::create();
  model->setPosition(Vec2(10, 20));
  engine::RefPtr<QKPObjectLoadingBar> bar(QKPObjectLoadingBar::create(model));
  EXPECT_EQ(bar->getPosition(), Vec2(10, 20));
  // Place and scale change after creation, so they can reach the bar only through update().
  model->setPosition(Vec2(30, 40));
  model->setScale(Vec2(2, 3));
  bar->update(0.1f);
  EXPECT_EQ(bar->getPosition(), Vec2(30, 40));
  EXPECT_EQ(bar->getScaleX(), 2.0f);
  EXPECT_EQ(bar->getScaleY(), 3.0f);
}

TEST_F(LoadingBars, TheBarIsDrawnInItsParentsSpaceWithoutItsOwnTurnOrScale) {
  engine::RefPtr<engine::Scene> scene(engine::Scene::create());
  director()->runWithScene(scene.get());
  std::shared_ptr<QKModelObjectLoadingBar> model = QKModelObjectLoadingBar::create();
  model->setPosition(Vec2(300, 200));
  // The scale and the turn are there to be noticed: a transform taken from the bar itself would
  // differ clearly from its parent's.
  model->setScale(Vec2(2, 2));
  set<QKAttributeFloat>(*model, "Rotation", 30.0f);
  scene->addChild(QKPObjectLoadingBar::create(model));
  renderer()->setCommandLogEnabled(true);
  // Cleared just before the single frame, so the log holds only what that frame drew.
  renderer()->clearCommandLog();
  frames(1);
  const engine::CustomCommand* command = nullptr;
  for (const engine::RenderCommand* logged : renderer()->getCommandLog()) {
    if (logged->getType() == engine::RenderCommand::Type::CUSTOM) {
      // With several custom commands the last one is kept. The log holds pointers, so the command
      // is read before another frame is drawn.
      command = static_cast<const engine::CustomCommand*>(logged);
    }
  }
  renderer()->setCommandLogEnabled(false);
  ASSERT_NE(command, nullptr);
  ASSERT_TRUE(command->hasTransform());
  // The scene's own transform: no turn, no scale and no move of the bar's.
  const engine::Mat4& transform = command->getTransform();
  const engine::Mat4 parent = scene->getNodeToParentTransform();
  // All 16 entries are compared, with a small tolerance for float arithmetic.
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(transform.m[i], parent.m[i], 1e-4f) << i;
  scene->removeAllChildrenWithCleanup(true);
}

}  // namespace
