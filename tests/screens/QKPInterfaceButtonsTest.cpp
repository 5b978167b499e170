// The button kinds with behaviour of their own: the power-up button's count, refill countdown
// and use, the link, social-page and switch buttons, and the lock button.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/2d/LabelBMFont.h"
#include "engine/2d/Scene.h"
#include "engine/director/Director.h"
#include "model/QKAttribute.h"
#include "models/QKModelAssets.h"
#include "models/QKModelInterfaceObjects.h"
#include "models/QKModelObjectStoreButtons.h"
#include "screens/QKPGameFieldScreen.h"
#include "screens/QKPObjectButtonPowerup.h"
#include "screens/QKPObjectLinkButtons.h"
#include "screens/ScreensTestSupport.h"
#include "support/LogCapture.h"

namespace {

using screenstest::set;

// The save data's clock stands still at this second.
std::int64_t fixedButtonClock() { return 1000000; }

// Shared ground for the tests of single buttons. A test registers a power-up asset or a button
// model, lets the factory build the button from it, then drives the button by hand through
// selected(), activate() and update(). Settings are mostly made on the model before make(), so
// that the button is built with them.
class InterfaceButtons : public screenstest::ScreensTest {
 protected:
  void SetUp() override {
    screenstest::ScreensTest::SetUp();
    // Refill countdowns are measured against this clock. With it standing still, a test can expect
    // an exact number of seconds, such as 120 for a two-minute refill, however long the test
    // itself takes.
    QKPSettingsController::setClock(fixedButtonClock);
  }
  void TearDown() override {
    // The clock is set through a static call and would outlast this fixture, so it is taken away
    // here, before the base teardown. The font goes last, once the base fixture has finished.
    QKPSettingsController::setClock(nullptr);
    screenstest::ScreensTest::TearDown();
    font_.reset();
  }

  // A registered button model of the kind.
  template <class Model>
  static std::shared_ptr<Model> buttonModel(const std::string& name) {
    // The name is set before the model is registered. It matters beyond display: the lock tests
    // find a button's stored state under this same name.
    std::shared_ptr<Model> model = Model::create();
    set<QKAttributeString>(*model, "Name", name);
    model->resetIntervalCounter();
    controller()->addModel(model, QKModel::kAppend);
    return model;
  }
  // The factory's button of the model, held by the test.
  template <class Button>
  static engine::RefPtr<Button> make(const std::shared_ptr<QKModelObjectButton>& model) {
    // A model whose button is of another kind makes the cast null, which is reported here and
    // leaves the caller with an empty pointer. EXPECT is used because gtest's ASSERT macros work
    // only in functions returning void.
    QKPObjectButton* made = QKPObjectButton::createFromModel(model, nullptr);
    auto* typed = dynamic_cast<Button*>(made);
    EXPECT_NE(typed, nullptr);
    return engine::RefPtr<Button>(typed);
  }

  // Call this before make() in a test that looks at the labels: a power-up button built with no
  // font model has neither a count label nor a refill label.
  void addFont() { font_ = std::make_unique<screenstest::TestFont>(); }

  // A registered power-up asset of the kind.
  static std::shared_ptr<QKModelAssetPowerup> powerup(const std::string& type, float coins = 0.0f,
                                                      float points = 0.0f) {
    // The asset must be registered before a button refers to it, since the button model stores
    // only the asset's id. Rewards default to zero and matter only to the coin power-up tests.
    std::shared_ptr<QKModelAssetPowerup> model = QKModelAssetPowerup::create();
    set<QKAttributeStringList>(*model, "Powerup Type", type);
    set<QKAttributeFloat>(*model, "Reward Coins", coins);
    set<QKAttributeFloat>(*model, "Reward Points", points);
    controller()->addModel(model, QKModel::kAppend);
    return model;
  }
  static std::shared_ptr<QKModelObjectButtonPowerup> powerupButton(const QKModelAssetPowerup& asset) {
    auto model = buttonModel<QKModelObjectButtonPowerup>("Boost");
    // The selection is kept as the asset's id in decimal text, not as a pointer. The button finds
    // the asset again from that id, which powerupAsset() shows.
    set<QKAttributeStringList>(*model, "Powerup Selection", std::to_string(asset.id()));
    return model;
  }
  static QKPSettingsController* settings() { return QKPSettingsController::getInstance(); }

  std::unique_ptr<screenstest::TestFont> font_;
};

// --- power-up button ---

TEST_F(InterfaceButtons, CountdownTextsAreHoursMinutesAndSeconds) {
  struct CountdownCase {
    int seconds;
    const char* text;
  };
  // 3725 seconds is 1 * 3600 + 2 * 60 + 5, giving 01:02:05. The other cases check that zero fields
  // are still padded to two digits and that ten hours needs no extra padding.
  for (const CountdownCase& c : {CountdownCase{3725, "01:02:05"}, CountdownCase{300, "00:05:00"},
                                 CountdownCase{0, "00:00:00"}, CountdownCase{36000, "10:00:00"}}) {
    EXPECT_EQ(QKPObjectButtonPowerup::countdownText(c.seconds), c.text) << c.seconds;
  }
}

TEST_F(InterfaceButtons, AnEmptyInventoryDisablesTheButtonAndCountsDownItsRefill) {
  addFont();
  std::shared_ptr<QKModelAssetPowerup> shield = powerup("kPowerupShield");
  std::shared_ptr<QKModelObjectButtonPowerup> model = powerupButton(*shield);
  // The timeout is given in minutes: 5.0 becomes 300 seconds, shown below as 00:05:00 because the
  // fixed clock has not moved since the refill began.
  set<QKAttributeFloat>(*model, "Refill Timeout", 5.0f);
  set<QKAttributeFloat>(*model, "Max Refill", 3.0f);
  engine::RefPtr<QKPObjectButtonPowerup> button = make<QKPObjectButtonPowerup>(model);
  ASSERT_NE(button->countLabel(), nullptr);
  ASSERT_NE(button->refillLabel(), nullptr);
  EXPECT_EQ(button->powerupAsset(), shield);
  // No count was ever stored for this asset, so it reads as zero. The label shows 0 and the button
  // refuses clicks while the refill runs.
  EXPECT_FALSE(button->isEnabled());
  EXPECT_EQ(button->countLabel()->getString(), "0");
  EXPECT_EQ(button->refillLabel()->getString(), "00:05:00");
  EXPECT_TRUE(button->refillLabel()->isVisible());

  // The save data adds one: the count shows it and the button takes clicks again.
  settings()->setInventoryCount(shield.get(), 1);
  // Changing the save data does not reach the button by itself; update() reads the count again.
  // The zero time step is enough because nothing here depends on elapsed frame time.
  button->update(0.0f);
  EXPECT_TRUE(button->isEnabled());
  EXPECT_EQ(button->countLabel()->getString(), "1");
  // A full inventory hides the countdown.
  settings()->setInventoryCount(shield.get(), 3);
  button->update(0.0f);
  // Three equals Max Refill, so there is nothing left to wait for. With a count of 1 the button
  // was already enabled, so being usable and being full are separate conditions.
  EXPECT_FALSE(button->refillLabel()->isVisible());
}

TEST_F(InterfaceButtons, UnlimitedUseHasNoCountAndNeverDisables) {
  addFont();
  std::shared_ptr<QKModelAssetPowerup> magnet = powerup("kPowerupMagnet");
  std::shared_ptr<QKModelObjectButtonPowerup> model = powerupButton(*magnet);
  // The font is present in this test, so the missing labels below come from this flag and not from
  // a missing font. The inventory is zero too, yet the button stays enabled.
  set<QKAttributeBool>(*model, "Unlimited Use", true);
  engine::RefPtr<QKPObjectButtonPowerup> button = make<QKPObjectButtonPowerup>(model);
  EXPECT_EQ(button->countLabel(), nullptr);
  EXPECT_EQ(button->refillLabel(), nullptr);
  EXPECT_TRUE(button->isEnabled());
  // Without a running game field the distance threshold is ignored.
  set<QKAttributeFloat>(*model, "Visibility Threshold", 50.0f);
  // With a best of 1000 and a threshold of 50 percent, a button in a running game would stay
  // hidden until 500. Here there is no run to measure, so it must stay visible.
  currentWorldScores().distance.best = 1000.0f;
  button->update(0.0f);
  button->update(0.0f);
  EXPECT_TRUE(button->isVisible());
}

TEST_F(InterfaceButtons, WithoutAFontModelAPowerupButtonHasNoLabelsButStillWorks) {
  std::shared_ptr<QKModelAssetPowerup> shield = powerup("kPowerupShield");
  std::shared_ptr<QKModelObjectButtonPowerup> model = powerupButton(*shield);
  set<QKAttributeFloat>(*model, "Refill Timeout", 5.0f);
  engine::RefPtr<QKPObjectButtonPowerup> button = make<QKPObjectButtonPowerup>(model);
  EXPECT_EQ(button->countLabel(), nullptr);
  EXPECT_EQ(button->refillLabel(), nullptr);
  // Enabling follows the inventory and not the labels: zero disables the button, and a stored
  // count of 2 enables it after the next update, with no label to show either.
  EXPECT_FALSE(button->isEnabled());
  settings()->setInventoryCount(shield.get(), 2);
  button->update(0.0f);
  EXPECT_TRUE(button->isEnabled());
}

TEST_F(InterfaceButtons, ForcedActionFiresOnPressAndNotAgainOnRelease) {
  std::shared_ptr<QKModelAssetPowerup> shield = powerup("kPowerupShield");
  std::shared_ptr<QKModelObjectButtonPowerup> model = powerupButton(*shield);
  set<QKAttributeBool>(*model, "Force Action on Press", true);
  // Unlimited use keeps the button enabled although the inventory is empty, so the count of
  // handler calls depends on the press alone.
  set<QKAttributeBool>(*model, "Unlimited Use", true);
  engine::RefPtr<QKPObjectButtonPowerup> button = make<QKPObjectButtonPowerup>(model);
  int fired = 0;
  button->menuItemSetTarget([&fired](engine::Ref*) { ++fired; });
  // The handler runs already on the press. The later unselected() and activate() are the release
  // of the same click and must not run it a second time, so the count stays at 1.
  button->selected();
  EXPECT_EQ(fired, 1);
  button->unselected();
  button->activate();
  EXPECT_EQ(fired, 1);
}

TEST_F(InterfaceButtons, TheScreensPowerupHandlerOnlyStartsTheRefillWithoutAGameField) {
  std::shared_ptr<QKModelAssetPowerup> shield = powerup("kPowerupShield");
  std::shared_ptr<QKModelObjectButtonPowerup> model = powerupButton(*shield);
  set<QKAttributeFloat>(*model, "Refill Timeout", 2.0f);
  set<QKAttributeFloat>(*model, "Max Refill", 3.0f);
  settings()->setInventoryCount(shield.get(), 3);
  std::shared_ptr<QKModelScreen> menu = screen("menu");
  engine::RefPtr<QKPScreenUi> built(new QKPScreenUi(menu));
  // The new object already carries one reference and the RefPtr adds its own. Releasing the first
  // leaves the RefPtr as the only owner, so the screen goes away with the test.
  built->release();
  ASSERT_TRUE(built->init());
  engine::RefPtr<QKPObjectButtonPowerup> button = make<QKPObjectButtonPowerup>(model);
  // The button is built with a full inventory of 3, then the count drops to 2, below Max Refill,
  // so the handler has a refill to start. The count must remain 2 afterwards: without a game field
  // nothing is used up.
  settings()->setInventoryCount(shield.get(), 2);
  built->onPowerupButton(button.get());
  EXPECT_EQ(settings()->inventoryCount(shield.get()), 2);
  // Two minutes at 60 seconds each, with no second lost because the clock stands still.
  EXPECT_EQ(settings()->refillSecondsLeft(shield->id()), 120);
  // Another sender is ignored.
  built->onPowerupButton(built.get());
}

TEST_F(InterfaceButtons, ACoinPowerupGivenByTheScreenPaysItsRewardsIntoTheGlobalRecord) {
  std::shared_ptr<QKModelScreen> menu = screen("menu");
  engine::RefPtr<QKPScreenUi> built(new QKPScreenUi(menu));
  built->release();
  ASSERT_TRUE(built->init());
  // The starting record has a current and best of 5 and a total of 10. The reward of 7.9 is cut to
  // 7 whole coins, so current becomes 12, total 17, and best rises to 12 with current.
  scoresForWorld("").coins = {5, 5, 10, {}};
  EXPECT_TRUE(built->activatePowerup(powerup("kPowerupCoin", 7.9f, 3.0f), true));
  const QKScoreRecord& global = scoresForWorld("");
  EXPECT_EQ(global.coins.current, 12);
  EXPECT_EQ(global.coins.total, 17);
  EXPECT_EQ(global.coins.best, 12);
  EXPECT_EQ(global.points.current, 3);
  EXPECT_EQ(global.points.best, 3);
  // Away from a game field this screen can carry out only the coin kind. A magnet, like a null
  // asset, is answered with false, which tells the caller that nothing was given.
  EXPECT_FALSE(built->activatePowerup(powerup("kPowerupMagnet"), true));
  EXPECT_FALSE(built->activatePowerup(nullptr, true));
}

TEST_F(InterfaceButtons, ABoughtPowerupUsedWithoutAGameFieldIsNeverLost) {
  // A coin power-up pays its rewards; any other goes to the inventory.
  useBoughtPowerup(powerup("kPowerupCoin", 25.0f, 4.0f), 1.0f);
  // The second argument is the amount bought. One coin power-up pays 25 coins and 4 points into
  // the empty global record at once and is not stored.
  EXPECT_EQ(scoresForWorld("").coins.total, 25);
  EXPECT_EQ(scoresForWorld("").points.total, 4);
  std::shared_ptr<QKModelAssetPowerup> shield = powerup("kPowerupShield");
  settings()->setInventoryCount(shield.get(), 1);
  useBoughtPowerup(shield, 2.0f);
  // One shield was held and two were bought, so the inventory holds 3. The null asset after this
  // must simply be tolerated.
  EXPECT_EQ(settings()->inventoryCount(shield.get()), 3);
  useBoughtPowerup(nullptr, 1.0f);
}

// A game field without a world that records the power-ups it is given.
class ButtonTestGameField : public QKPGameFieldScreen {
 public:
  // The field is handed out autoreleased, so the scene that adds it as a child is what keeps it
  // alive.
  static ButtonTestGameField* create() {
    auto* field = new ButtonTestGameField();
    field->autorelease();
    return field;
  }
  // The base version is not called, so no power-up effect is started. Returning true reports the
  // power-up as given, which lets the caller go on to take it from the inventory.
  bool activatePowerup(const std::shared_ptr<QKModelAssetPowerup>& powerup, bool aboveCharacter) override {
    given.emplace_back(powerup, aboveCharacter);
    return true;
  }
  std::vector<std::pair<std::shared_ptr<QKModelAssetPowerup>, bool>> given;
};

engine::Scene* makeButtonTestFieldScene() {
  engine::Scene* scene = engine::Scene::create();
  scene->addChild(ButtonTestGameField::create(), 0, 0);
  return scene;
}

// The 2D screen manager in game, with the test's game field as the running scene's.
class PowerupInGame : public InterfaceButtons {
 protected:
  // The order matters: the hook must be installed before goTo(), which follows the start node's
  // Play output to the world's Load input and has the scene made on the way. A failed ASSERT here
  // keeps the test body from running, so tests can use field without checking it.
  void SetUp() override {
    InterfaceButtons::SetUp();
    QKPScreenManager::GameFieldHooks hooks;
    hooks.createScene = makeButtonTestFieldScene;
    QKPScreenManager::installGameField(hooks);
    std::shared_ptr<QKNodeUIStart> start = node<QKNodeUIStart>(screen(kStartScreenKey));
    std::shared_ptr<QKNodeScene> world = node<QKNodeScene>(screen("world"));
    auto* port = new QKAttribute("Play", start.get());
    port->setConnectionKind(kConnectionOutput, true);
    port->connect(world->findAttribute("Load"), true);
    ASSERT_TRUE(manager()->goTo("Play", true, 0));
    engine::Scene* scene = manager()->currentScene();
    ASSERT_NE(scene, nullptr);
    engine::Director::getInstance()->runWithScene(scene);
    // One frame lets the director make the scene the running one, which the check of
    // runningScreen() below relies on.
    frames(1);
    field = dynamic_cast<ButtonTestGameField*>(manager()->gameFieldScreen());
    ASSERT_NE(field, nullptr);
    ASSERT_EQ(runningScreen(), field);
  }
  void TearDown() override {
    // Empty hooks remove the test's scene factory, so that later tests do not find a game field
    // installed.
    QKPScreenManager::installGameField({});
    InterfaceButtons::TearDown();
  }

  // Not owned: the field belongs to the scene, and this pointer is good only while that scene
  // lives.
  ButtonTestGameField* field = nullptr;
};

TEST_F(PowerupInGame, AButtonShowsOnceTheRunPassesItsShareOfTheBestDistance) {
  std::shared_ptr<QKModelAssetPowerup> magnet = powerup("kPowerupMagnet");
  std::shared_ptr<QKModelObjectButtonPowerup> model = powerupButton(*magnet);
  set<QKAttributeFloat>(*model, "Visibility Threshold", 50.0f);
  engine::RefPtr<QKPObjectButtonPowerup> button = make<QKPObjectButtonPowerup>(model);
  // Held by reference, so the distances written in the loop go into the live record that the
  // button reads on update.
  QKScoreRecord& scores = currentWorldScores();
  scores.distance.best = 1000.0f;
  // The threshold is a percentage of the best distance: 50 percent of 1000 is 500. At 499 the
  // button is still hidden and at exactly 500 it shows, so the limit itself counts as reached.
  for (const auto& [distance, visible] : {std::pair{0.0f, false}, std::pair{499.0f, false}, std::pair{500.0f, true}}) {
    scores.distance.current = distance;
    button->update(0.0f);
    button->update(0.0f);
    EXPECT_EQ(button->isVisible(), visible) << distance;
  }
}

TEST_F(PowerupInGame, UsingAPowerupTakesOneFromTheInventoryUnlessItsUseIsUnlimited) {
  std::shared_ptr<QKModelAssetPowerup> shield = powerup("kPowerupShield");
  std::shared_ptr<QKModelObjectButtonPowerup> model = powerupButton(*shield);
  set<QKAttributeStringList>(*model, "Layering", "kAboveCharacter");
  engine::RefPtr<QKPObjectButtonPowerup> button = make<QKPObjectButtonPowerup>(model);
  settings()->setInventoryCount(shield.get(), 1);
  // The handler is called directly instead of through a click, so the button's enabled state plays
  // no part. The second call finds a count of zero, and the handler itself must refuse.
  field->onPowerupButton(button.get());
  field->onPowerupButton(button.get());  // none left: nothing given
  ASSERT_EQ(field->given.size(), 1u);
  EXPECT_EQ(field->given[0].first, shield);
  EXPECT_TRUE(field->given[0].second);
  EXPECT_EQ(settings()->inventoryCount(shield.get()), 0);

  // The model is changed after the button was built, and the handler follows it, so both
  // attributes are read at the moment of use. With unlimited use the empty inventory neither
  // blocks the power-up nor drops below zero.
  set<QKAttributeBool>(*model, "Unlimited Use", true);
  set<QKAttributeStringList>(*model, "Layering", "kBelowCharacter");
  field->onPowerupButton(button.get());
  ASSERT_EQ(field->given.size(), 2u);
  EXPECT_FALSE(field->given[1].second);
  EXPECT_EQ(settings()->inventoryCount(shield.get()), 0);

  // A power-up bought to be used at once goes to the game field as well.
  useBoughtPowerup(shield, 1.0f);
  ASSERT_EQ(field->given.size(), 3u);
  // The button's layering is kBelowCharacter by now, but a direct use involves no button, so the
  // power-up is given above the character.
  EXPECT_TRUE(field->given[2].second);
}

// --- link, social page, switch ---

TEST_F(InterfaceButtons, LinkButtonsWithoutAnAddressOnlyLog) {
  auto link = buttonModel<QKModelObjectButtonUrl>("Site");
  // This sound model has no sound set, so trying to play it would log a loading failure. That the
  // log lacks this message is how the test sees that the link button plays no release sound.
  std::shared_ptr<QKModelSound> release = QKModelSound::create();
  controller()->addModel(release, QKModel::kAppend);
  link->findAttributeOfType<QKAttributeSound>("Release Sound")->setReferencedModel(release, true);
  engine::RefPtr<QKPObjectButtonUrl> button = make<QKPObjectButtonUrl>(link);
  int handlerCalls = 0;
  button->menuItemSetTarget([&handlerCalls](engine::Ref*) { ++handlerCalls; });
  {
    // Each step has its own capture in its own block, so the message logged by the first click
    // cannot be mistaken for one from the second.
    LogCapture log;
    button->activate();
    EXPECT_TRUE(log.contains("Button URL is empty"));
    EXPECT_FALSE(log.containsFragment("cannot load sound"));
  }
  {
    // With an address the services open it (nothing on the desktop), still without sound or handler.
    set<QKAttributeString>(*link, "URL", "https://example.org");
    LogCapture log;
    button->activate();
    EXPECT_FALSE(log.contains("Button URL is empty"));
    EXPECT_FALSE(log.containsFragment("cannot load sound"));
  }
  EXPECT_EQ(handlerCalls, 0);

  auto page = buttonModel<QKModelObjectButtonFacebook>("Page");
  set<QKAttributeString>(*page, "Facebook URL", "https://example.org/page");
  engine::RefPtr<QKPObjectButtonFacebook> pageButton = make<QKPObjectButtonFacebook>(page);
  LogCapture log;
  pageButton->activate();
  EXPECT_TRUE(log.contains("Facebook button URL and ID is empty"));
}

TEST_F(InterfaceButtons, ASwitchTogglesItsStoredStateAndDispatchesOffThenOn) {
  auto model = buttonModel<QKModelObjectButtonSwitch>("Lights");
  std::vector<int> actions;
  QKPInputController* input = QKPInputController::getInstance();
  // The callbacks hold a reference to the local actions list, and this is the key they are bound
  // under. They must be unbound with the same key before the test returns.
  for (int action : {11, 12}) {
    input->bindAction(
        action, this, [&actions, action](engine::Ref*) { actions.push_back(action); }, 0);
  }
  engine::RefPtr<QKPObjectButtonSwitch> first = make<QKPObjectButtonSwitch>(model);
  int handlerCalls = 0;
  first->menuItemSetTarget([&handlerCalls](engine::Ref*) { ++handlerCalls; });
  // A switch with no stored state starts out on.
  EXPECT_TRUE(first->isOn());
  // The press does the whole job: the switch goes off and action 12 is dispatched. The release
  // that follows changes nothing, and the next press turns it on again with action 11, which gives
  // the order 12, 11.
  first->selected();
  first->unselected();
  first->activate();
  EXPECT_FALSE(first->isOn());
  first->selected();
  EXPECT_EQ(actions, (std::vector<int>{12, 11}));
  EXPECT_EQ(handlerCalls, 0);

  // A switch rebuilt with the same model keeps its state until the states are emptied.
  first->selected();
  // The third press left the switch off. A new button for the same model starts off as well, so
  // the state is kept outside the button.
  engine::RefPtr<QKPObjectButtonSwitch> rebuilt = make<QKPObjectButtonSwitch>(model);
  EXPECT_FALSE(rebuilt->isOn());
  manager()->clearSwitchStates();
  engine::RefPtr<QKPObjectButtonSwitch> fresh = make<QKPObjectButtonSwitch>(model);
  EXPECT_TRUE(fresh->isOn());
  // Without this the input controller would keep callbacks that refer to a list which no longer
  // exists.
  input->unbindComponent(this);
}

// --- lock button ---

struct LockCase {
  const char* name;
  bool autoFollow;
  bool autoLock;
  int navigationsOnFirstClick;
  bool lockedAfterFirstClick;
};

class LockButton : public InterfaceButtons, public ::testing::WithParamInterface<LockCase> {};

TEST_P(LockButton, BuyingWithCoinsUnlocksAndNavigatesAsTheModelSays) {
  const LockCase& c = GetParam();
  auto model = buttonModel<QKModelObjectLockButton>("Cave");
  set<QKAttributeStringList>(*model, "Unlock", "kInGameCurrency");
  set<QKAttributeFloat>(*model, "Price", 40.0f);
  set<QKAttributeBool>(*model, "Auto Follow", c.autoFollow);
  set<QKAttributeBool>(*model, "Auto Lock", c.autoLock);
  // Current, best and total all start at 50, enough for one purchase at 40 but not for two.
  scoresForWorld("").coins = {50, 50, 50, {}};
  engine::RefPtr<QKPObjectButtonLock> button = make<QKPObjectButtonLock>(model);
  int navigations = 0;
  button->menuItemSetTarget([&navigations](engine::Ref*) { ++navigations; });
  // A name never seen starts locked.
  EXPECT_TRUE(button->isLocked());
  // Building the button also writes its starting state into the store: at() would throw if there
  // were no entry for Cave.
  EXPECT_TRUE(lockStates().at("Cave"));

  button->activate();
  // Without Auto Follow the click that pays only unlocks, so navigation takes another click. With
  // it the same click pays and navigates, and Auto Lock then stores the lock again.
  EXPECT_EQ(navigations, c.navigationsOnFirstClick);
  EXPECT_EQ(scoresForWorld("").coins.total, 10);
  EXPECT_EQ(scoresForWorld("").coins.current, 10);
  EXPECT_EQ(lockStates().at("Cave"), c.lockedAfterFirstClick);
  // The store changes at once during the click; the button is compared with it after an update.
  button->update(0.0f);
  EXPECT_EQ(button->isLocked(), c.lockedAfterFirstClick);

  // Too few coins left for a second purchase: a locked button stays locked and goes nowhere.
  button->activate();
  // Ten coins cannot pay the price of 40, and an unlocked button charges nothing, so the total
  // stays at 10 in every case. The plain case goes from 0 to 1 navigation, auto_follow from 1 to
  // 2, and the relocked one stays at 1.
  EXPECT_EQ(scoresForWorld("").coins.total, 10);
  if (c.lockedAfterFirstClick) {
    EXPECT_EQ(navigations, c.navigationsOnFirstClick);
  } else {
    EXPECT_EQ(navigations, c.navigationsOnFirstClick + 1);
  }
}

INSTANTIATE_TEST_SUITE_P(InterfaceButtons, LockButton,
                         ::testing::Values(LockCase{"plain", false, false, 0, false},
                                           LockCase{"auto_follow", true, false, 1, false},
                                           LockCase{"auto_follow_and_lock", true, true, 1, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(InterfaceButtons, AnUnlockedLockButtonSetsTheLevelSectionOfItsDestination) {
  auto model = buttonModel<QKModelObjectLockButton>("Gate");
  set<QKAttributeStringList>(*model, "Destination", "kSceneDestination");
  set<QKAttributeStringList>(*model, "Scene", "4242");
  set<QKAttributeBool>(*model, "Auto Lock", true);
  // The state is stored before the button is built, so it starts unlocked and the click needs no
  // coins.
  lockStates()["Gate"] = false;
  engine::RefPtr<QKPObjectButtonLock> button = make<QKPObjectButtonLock>(model);
  EXPECT_FALSE(button->isLocked());
  button->activate();
  // The Scene attribute holds the destination's id as text, and the click turns it into the number
  // of the current section.
  EXPECT_EQ(manager()->currentSection(), 4242u);
  // Locked again for the next time; the locked images come back on the next update.
  EXPECT_TRUE(lockStates().at("Gate"));
  button->update(0.0f);
  EXPECT_TRUE(button->isLocked());
  // Reloading the lock states binds the button again.
  lockStateStoreParse("Gate:0");
  // The stored text pairs a name with a flag, where 0 means unlocked. Unlike the relock above,
  // this change shows on the button without an update().
  EXPECT_FALSE(button->isLocked());
}

}  // namespace
