// The character selector and the character-unlock button: the carousel's tap and drag
// arithmetic, the icons of each state, unlocks by payment kind, the suggestion button's pulse,
// and the selector without characters.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/2d/LabelBMFont.h"
#include "engine/2d/SpriteFrame.h"
#include "engine/2d/SpriteFrameCache.h"
#include "engine/SceneTestSupport.h"
#include "engine/events/Touch.h"
#include "engine/ui/MenuItem.h"
#include "model/QKAttributeFundamental.h"
#include "model/QKAttributeSprite.h"
#include "models/QKAttributeAnimation.h"
#include "models/QKModelAssets.h"
#include "models/QKModelObjectImages.h"
#include "models/QKModelObjectStoreButtons.h"
#include "models/QKModelSpriteContainers.h"
#include "models/components/QKModelCharacterComponents.h"
#include "screens/QKPObjectButtonUnlockCharacter.h"
#include "screens/QKPObjectCharacterSelector.h"
#include "screens/ScreensTestSupport.h"
#include "support/LogCapture.h"

namespace {

using screenstest::set;

// Animation nodes as plain nodes, so that the icons show without the 2D world.
class SelectorTestAnimations : public QKScreenAnimations {
 public:
  // A missing animation gives null rather than an empty node, so callers can tell an absent icon
  // from a present one.
  engine::Node* create(const std::shared_ptr<QKModelAnimation>& animation) const override {
    return animation ? engine::Node::create() : nullptr;
  }
  // The cast cuts the fraction off, so 0.5 becomes 127 and 1 becomes 255. The opacity has to lie
  // between 0 and 1, since a scaled value outside the byte's range has no defined conversion.
  void setOpacity(engine::Node* node, float opacity) const override {
    node->setOpacity(static_cast<std::uint8_t>(opacity * 255.0f));
  }
  // The same 40 x 20 box centred on the origin whatever the node holds, so sizes taken from it do
  // not depend on the animation used.
  engine::Rect bounds(engine::Node* /*node*/) const override { return engine::Rect(-20, -10, 40, 20); }
};

// One simulated frame in seconds: 60 updates make one second of carousel time.
constexpr float kSelectorTestFrame = 1.0f / 60.0f;

// Registers characters and a selector model, builds the selector from them and drives it by hand
// with update and touch calls. Models have to be registered before make, because the character
// nodes already exist when it returns.
class CharacterSelector : public screenstest::ScreensTest {
 protected:
  void SetUp() override {
    screenstest::ScreensTest::SetUp();
    // Only a pointer to the member is installed, so it has to be withdrawn before the fixture is
    // destroyed. The base set-up runs first and the base tear-down last, which keeps the two in
    // mirrored order.
    QKScreenAnimations::install(&animations_);
  }
  void TearDown() override {
    // Null takes the fixture's animations out of use while the member they point to is still
    // alive.
    QKScreenAnimations::install(nullptr);
    // The cache is a singleton that outlives the test, so the frames added by framedImage would
    // otherwise still be there for the next one.
    engine::SpriteFrameCache::getInstance()->removeSpriteFrames();
    screenstest::ScreensTest::TearDown();
  }

  // A sprite container whose one sprite has a frame in the cache.
  static std::shared_ptr<QKModelSpriteContainer> framedImage() {
    std::shared_ptr<QKModelSprite> sprite = QKModelSprite::create();
    // The frame is stored under the sprite's own frameName, the key by which it can be found
    // again. The texture is a plain white one, of which a 24 x 12 region is used.
    engine::SpriteFrameCache::getInstance()->addSpriteFrame(
        engine::SpriteFrame::createWithTexture(enginetest::whiteTexture().get(), engine::Rect(0, 0, 24, 12)),
        sprite->frameName());
    std::shared_ptr<QKModelSpriteContainer> container = QKModelSpriteContainer::create();
    container->addChild(sprite, true);
    return container;
  }
  // An animation with one image entry of a framed image.
  static std::shared_ptr<QKModelAnimation> look() {
    std::shared_ptr<QKModelObjectImage> frame = QKModelObjectImage::create();
    frame->setImage(framedImage());
    std::shared_ptr<QKModelAnimation> animation = QKModelAnimation::create();
    animation->addChild(frame, true);
    return animation;
  }
  static void refer(QKModel& model, const char* attribute, const std::shared_ptr<QKModelAnimation>& animation) {
    // The attribute name has to exist on the model with this type, as the result of the search is
    // used without a check.
    model.findAttributeOfType<QKAttributeAnimation>(attribute)->setReferencedModel(animation, true);
  }

  // A registered character with a default animation.
  static std::shared_ptr<QKModelAssetCharacter> character(const std::string& name, const std::string& method,
                                                          float price = 0.0f) {
    // The payment kind decides whether the character starts locked: the tests rely on kFree being
    // open from the start, while the other kinds stay locked until paid for, even at the default
    // price of 0.
    std::shared_ptr<QKModelAssetCharacter> model = QKModelAssetCharacter::create();
    set<QKAttributeString>(*model, "Name", name);
    set<QKAttributeStringList>(*model, "Purchase Method", method);
    set<QKAttributeFloat>(*model, "Price", price);
    refer(*model, "Default Animation", look());
    // Characters are numbered by the order of registration. After Ann, Bob and Cid, index 1 is
    // Bob, and the tests use these indices for the selection and the unlocks.
    controller()->addModel(model, QKModel::kAppend);
    return model;
  }
  // Gives the character an icon component with the three icons.
  static void addIcons(QKModelAssetCharacter& model) {
    // All three icons are set together, because tests read the visibility of the regular, selected
    // and locked nodes without checking them for null.
    std::shared_ptr<QKModelComponentCharacterIcon> icon = QKModelComponentCharacterIcon::create();
    refer(*icon, "Regular Icon", look());
    refer(*icon, "Selected Icon", look());
    refer(*icon, "Locked Icon", look());
    model.addChild(icon, true);
  }

  // The spread is the distance between neighbours. At the default of 200 the characters stand at
  // 0, 200 and 400, and the carousel's target is -200 when index 1 is centred.
  static std::shared_ptr<QKModelObjectCharacterSelector> selectorModel(float spread = 200.0f) {
    std::shared_ptr<QKModelObjectCharacterSelector> model = QKModelObjectCharacterSelector::create();
    set<QKAttributeFloat>(*model, "Spread", spread);
    controller()->addModel(model, QKModel::kAppend);
    return model;
  }
  static engine::RefPtr<QKPObjectCharacterSelector> make(const std::shared_ptr<QKModelObjectCharacterSelector>& model) {
    // The RefPtr holds a reference of its own, so the selector lives until the test lets go of it
    // although it has no parent node.
    return engine::RefPtr<QKPObjectCharacterSelector>(QKPObjectCharacterSelector::create(model));
  }
  static void run(QKPObjectCharacterSelector& selector, int frames) {
    // The selector is stepped directly and not through a scene, so carousel time passes only in
    // these calls.
    for (int i = 0; i < frames; ++i) selector.update(kSelectorTestFrame);
  }
  // A tap (touch began and ended without a move) at x, in the selector's space at the origin.
  static void tap(QKPObjectCharacterSelector& selector, float x) {
    engine::Touch touch;
    touch.begin(0, engine::Vec2(x, 0), engine::Vec2(x, 0));
    // The answer is deliberately not looked at. A tap at x = 150 lies outside the 100-wide touch
    // area and would not be claimed, yet the end of the touch still has to reach the tap
    // arithmetic.
    selector.onTouchBegan(&touch, nullptr);
    selector.onTouchEnded(&touch, nullptr);
  }
  static QKPSettingsController* settings() { return QKPSettingsController::getInstance(); }

  // Has to outlive its installation, which lasts from SetUp to TearDown.
  SelectorTestAnimations animations_;
};

// --- the carousel ---

struct TapCase {
  const char* name;
  // Distance of the tap from the centred character, negative to the left.
  float x;
  // Index expected after the tap, when index 1 was centred before it.
  int index;
};

class SelectorTap : public CharacterSelector, public ::testing::WithParamInterface<TapCase> {};

// Three free characters with the middle one centred leave one neighbour on either side, so a tap
// can move one step both ways and two steps leave the list.
TEST_P(SelectorTap, MovesByWholeSpreadsAndStaysWithinTheList) {
  for (const char* name : {"Ann", "Bob", "Cid"}) character(name, "kFree");
  settings()->setSelectedCharacter(1);
  engine::RefPtr<QKPObjectCharacterSelector> selector = make(selectorModel());
  ASSERT_EQ(selector->characterNodes().size(), 3u);
  // 300 frames are five seconds, enough for the carousel to come to rest. A tap is measured from
  // the centre, so it has to start from a settled position.
  run(*selector, 300);
  // At rest the centred character stands at x = 0.
  EXPECT_NEAR(selector->target(), -200.0f, 0.01f);
  // Index 1 stands 200 from the start of the row and the target of -200 brings it back to 0.
  EXPECT_NEAR(selector->characterNodes()[1].regular->getPositionX(), 0.0f, 0.01f);
  tap(*selector, GetParam().x);
  EXPECT_EQ(selector->currentIndex(), GetParam().index);
  // All three characters are free, so the tap stores the new choice at once, without an update in
  // between.
  EXPECT_EQ(settings()->selectedCharacter(), GetParam().index);
}

// The results match x divided by the spread of 200 and rounded. 150 gives 0.75, one step right to
// index 2; -99 gives -0.495, no step; -150 gives one step left to 0. 350 and -350 both give two
// steps, to 3 and -1, and an index outside 0 to 2 leaves the selection at 1 instead of moving it
// to the nearest end.
INSTANTIATE_TEST_SUITE_P(CharacterSelector, SelectorTap,
                         ::testing::Values(TapCase{"right_of_centre", 150.0f, 2}, TapCase{"just_left", -99.0f, 1},
                                           TapCase{"left", -150.0f, 0}, TapCase{"past_the_end", 350.0f, 1},
                                           TapCase{"before_the_start", -350.0f, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CharacterSelector, ADragMovesTheTargetFasterThanThePointerAndFlingsAtMostFifty) {
  for (const char* name : {"Ann", "Bob", "Cid"}) character(name, "kFree");
  engine::RefPtr<QKPObjectCharacterSelector> selector = make(selectorModel());
  // Read before the touch, so that the check measures the movement of the drag alone.
  const float before = selector->target();
  engine::Touch touch;
  // The drag starts at x = -20, inside the touch area, which reaches from -50 to 50; otherwise the
  // touch would not be claimed.
  touch.begin(0, engine::Vec2(-20, 0), engine::Vec2(-20, 0));
  EXPECT_TRUE(selector->onTouchBegan(&touch, nullptr));
  touch.moveTo(engine::Vec2(40, 0), engine::Vec2(40, 0));
  selector->onTouchMoved(&touch, nullptr);
  // The pointer moved from -20 to 40, which is 60, and the target moves 1.2 times as far: 72.
  EXPECT_FLOAT_EQ(selector->target(), before + 72.0f);
  // The fling speed stops at 50 although both the pointer's 60 and the target's 72 are larger.
  EXPECT_FLOAT_EQ(selector->velocity(), 50.0f);
  // Outside the 100 × 100 touch area no touch is claimed.
  engine::Touch far;
  far.begin(1, engine::Vec2(60, 0), engine::Vec2(60, 0));
  // x = 60 is 10 beyond the right edge at 50.
  EXPECT_FALSE(selector->onTouchBegan(&far, nullptr));
}

TEST_F(CharacterSelector, IconsFollowTheLockAndSelectionOfEachCharacter) {
  std::vector<std::shared_ptr<QKModelAssetCharacter>> characters = {
      character("Ann", "kFree"), character("Bob", "kInGameCurrency", 300.0f), character("Cid", "kFree")};
  // The lambda below reads three nodes per character, so all three characters need a full set of
  // icons.
  for (const auto& model : characters) addIcons(*model);
  settings()->setSelectedCharacter(0);
  engine::RefPtr<QKPObjectCharacterSelector> selector = make(selectorModel());
  // Lists the visible icons as words. Comparing the whole text proves both that the right icon
  // shows and that the other two are hidden.
  auto shown = [&selector](int i) {
    const QKPObjectCharacterSelector::CharacterNodes& nodes = selector->characterNodes()[static_cast<std::size_t>(i)];
    std::string text;
    if (nodes.regular->isVisible()) text += "regular ";
    if (nodes.selected->isVisible()) text += "selected ";
    if (nodes.locked->isVisible()) text += "locked ";
    return text;
  };
  // No update has run since make, so the icons are already right on creation. Ann is free and
  // chosen, Bob is unpaid and Cid is free but not chosen, which covers the three states.
  EXPECT_EQ(shown(0), "selected ");
  EXPECT_EQ(shown(1), "locked ");
  EXPECT_EQ(shown(2), "regular ");
}

TEST_F(CharacterSelector, ACentredLockedCharacterShowsItsPriceAndUnlockButtonButIsNotSelected) {
  // Declared before the selector, so the font stays alive for as long as the labels can use it.
  screenstest::TestFont font;
  character("Ann", "kFree");
  character("Bob", "kInGameCurrency", 300.0f);
  std::shared_ptr<QKModelObjectCharacterSelector> model = selectorModel();
  // The label finds its font through the id of the font's model, written as text.
  set<QKAttributeStringList>(*model, "Label Name", std::to_string(font.model()->id()));
  refer(*model, "Unlock Button", look());
  settings()->setSelectedCharacter(0);
  engine::RefPtr<QKPObjectCharacterSelector> selector = make(model);
  ASSERT_NE(selector->priceLabel(), nullptr);
  ASSERT_NE(selector->nameLabel(), nullptr);
  ASSERT_NE(selector->unlockItem(), nullptr);
  // Ann is centred and free, so there is nothing to buy. The label and the button exist from the
  // start and are only hidden.
  EXPECT_FALSE(selector->priceLabel()->isVisible());
  EXPECT_FALSE(selector->unlockItem()->isVisible());
  EXPECT_EQ(selector->nameLabel()->getString(), "Ann");

  selector->setCurrentIndex(1);
  // Centring Bob alone is not checked; the labels and the button are read after one update.
  selector->update(kSelectorTestFrame);
  EXPECT_TRUE(selector->priceLabel()->isVisible());
  // The price is the float 300.0 and is shown without decimals.
  EXPECT_EQ(selector->priceLabel()->getString(), "300");
  EXPECT_TRUE(selector->unlockItem()->isVisible());
  EXPECT_EQ(selector->nameLabel()->getString(), "Bob");
  // Centring and selecting are separate: Bob is in the middle but locked, so the stored choice
  // stays with Ann.
  EXPECT_EQ(settings()->selectedCharacter(), 0);
}

// --- unlocks ---

TEST_F(CharacterSelector, CoinsPayForAnUnlockOnlyWhenTheyCoverThePrice) {
  character("Ann", "kFree");
  character("Bob", "kInGameCurrency", 300.0f);
  engine::RefPtr<QKPObjectCharacterSelector> selector = make(selectorModel());
  scoresForWorld("").coins = {250, 250, 250, {}};
  {
    LogCapture log;
    // No update is needed before the click, which acts on the index set here.
    selector->setCurrentIndex(1);
    selector->unlockClicked();
    // The text has to match the logged line letter for letter, spelling included.
    EXPECT_TRUE(log.contains("not enought coins to unlock"));
  }
  EXPECT_FALSE(settings()->isCharacterUnlocked(1));
  // A refused unlock takes nothing: 250 do not cover 300 and remain 250.
  EXPECT_EQ(scoresForWorld("").coins.total, 250);

  // 400 cover the price of 300 and leave 100, which the total, the current amount and the stored
  // value then have to show alike.
  scoresForWorld("").coins = {100, 400, 400, {}};
  // Bob is still centred after the refusal, so a second click is enough to try again.
  selector->unlockClicked();
  EXPECT_TRUE(settings()->isCharacterUnlocked(1));
  // A paid character is also selected, without a further tap.
  EXPECT_EQ(settings()->selectedCharacter(), 1);
  EXPECT_EQ(scoresForWorld("").coins.total, 100);
  EXPECT_EQ(scoresForWorld("").coins.current, 100);
  EXPECT_EQ(scoresForWorld("").coins.stored(), 100);
}

struct UnlockKindCase {
  const char* name;
  const char* method;
  const char* storeId;
  // Number of updates between the click and the unlock; 0 means that the click itself unlocks.
  int framesToUnlock;  // -1: never
};

class SelectorUnlockKind : public CharacterSelector, public ::testing::WithParamInterface<UnlockKindCase> {};

TEST_P(SelectorUnlockKind, UnlocksAndSelectsWhenItsPaymentCompletes) {
  const UnlockKindCase& c = GetParam();
  character("Ann", "kFree");
  std::shared_ptr<QKModelAssetCharacter> locked = character("Bob", c.method);
  // Set for all kinds, empty where the case has none, so a store purchase without an identifier
  // differs from the one that succeeds in this value alone.
  set<QKAttributeString>(*locked, "Store Identifier", c.storeId);
  engine::RefPtr<QKPObjectCharacterSelector> selector = make(selectorModel());
  selector->setCurrentIndex(1);
  selector->unlockClicked();
  // Before update number `frame` the character has had frame - 1 updates and must still be locked.
  // With 10 the loop checks frames 1 to 10 and leaves at 11; with 0 it leaves before the first
  // check; with -1 it never leaves early and runs all 12. A case above 12 would end the loop too
  // soon.
  for (int frame = 1; frame <= 12; ++frame) {
    if (frame - 1 == c.framesToUnlock) break;
    EXPECT_FALSE(settings()->isCharacterUnlocked(1)) << "frame " << frame;
    selector->update(kSelectorTestFrame);
  }
  // For a payment that never completes, the 12 updates are followed by one last check, and the
  // expectations of a success are skipped.
  if (c.framesToUnlock < 0) {
    EXPECT_FALSE(settings()->isCharacterUnlocked(1));
    return;
  }
  EXPECT_TRUE(settings()->isCharacterUnlocked(1));
  EXPECT_EQ(settings()->selectedCharacter(), 1);
}

// A web link unlocks after a wait of ten updates, even without an address. A store purchase with
// an identifier completes within the click; without one it does not start an unlock. Neither the
// rewarded video nor an unknown kind unlocks in these 12 updates.
INSTANTIATE_TEST_SUITE_P(CharacterSelector, SelectorUnlockKind,
                         ::testing::Values(UnlockKindCase{"web_link_without_address", "kWebLink", "", 10},
                                           UnlockKindCase{"store_purchase", "kInAppPurchase", "bob.unlock", 0},
                                           UnlockKindCase{"store_purchase_without_identifier", "kInAppPurchase", "",
                                                          -1},
                                           UnlockKindCase{"rewarded_video", "kRewardedVideos", "", -1},
                                           UnlockKindCase{"unknown_kind", "kSomethingElse", "", -1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CharacterSelector, TheSuggestionPulsesOverAnAffordableLockedCharacterAndIsUsedOnce) {
  character("Ann", "kFree");
  character("Bob", "kInGameCurrency", 300.0f);
  character("Cid", "kInGameCurrency", 100.0f);
  // 500 cover the 300 of Bob as well as the 100 of Cid, so both can be suggested and the test must
  // accept either index.
  scoresForWorld("").coins = {500, 500, 500, {}};
  std::shared_ptr<QKModelObjectCharacterSelector> model = selectorModel();
  refer(*model, "Unlock Suggestion", look());
  engine::RefPtr<QKPObjectCharacterSelector> selector = make(model);
  ASSERT_NE(selector->suggestionItem(), nullptr);
  EXPECT_TRUE(selector->suggested() == 1 || selector->suggested() == 2);
  // Both start values lie outside the expected range of the scale on the far side, so the first
  // frame replaces them.
  float smallest = 10.0f;
  float largest = 0.0f;
  // 180 frames are three seconds, long enough for the pulse to reach its smallest and its largest
  // size.
  for (int i = 0; i < 180; ++i) {
    selector->update(kSelectorTestFrame);
    EXPECT_TRUE(selector->suggestionItem()->isVisible());
    smallest = std::min(smallest, selector->suggestionItem()->getScaleX());
    largest = std::max(largest, selector->suggestionItem()->getScaleX());
  }
  // The pulse swings five percent around full size. Frames sample it at fixed steps and can just
  // miss the turning point, hence the tolerance.
  EXPECT_NEAR(smallest, 0.95f, 0.002f);
  EXPECT_NEAR(largest, 1.05f, 0.002f);

  // Kept before the click, because the click resets the suggested index.
  const int offered = selector->suggested();
  selector->suggestionClicked();
  EXPECT_TRUE(settings()->isCharacterUnlocked(offered));
  EXPECT_EQ(selector->currentIndex(), offered);
  // -2 marks a suggestion that has been used; it cannot be mistaken for a character's index.
  EXPECT_EQ(selector->suggested(), -2);
  // Another affordable locked character is left, yet the button does not come back.
  selector->update(kSelectorTestFrame);
  // Paying for Bob leaves 200, enough for Cid at 100; paying for Cid leaves 400, enough for Bob at
  // 300. Lack of coins is therefore not what keeps the button hidden.
  EXPECT_FALSE(selector->suggestionItem()->isVisible());
}

TEST_F(CharacterSelector, WithoutCharactersTheCarouselIsEmptyAndIgnoresClicks) {
  screenstest::TestFont font;
  std::shared_ptr<QKModelObjectCharacterSelector> model = selectorModel();
  set<QKAttributeStringList>(*model, "Label Name", std::to_string(font.model()->id()));
  // With a label font and an unlock button set, the selector has its full set of controls, so the
  // calls below run through them with an empty list.
  refer(*model, "Unlock Button", look());
  engine::RefPtr<QKPObjectCharacterSelector> selector = make(model);
  EXPECT_TRUE(selector->characterNodes().empty());
  run(*selector, 5);
  tap(*selector, 150.0f);
  selector->unlockClicked();
  // Called directly, as a payment that ends would do, to check that completing an unlock copes
  // with having no character.
  selector->completeUnlock();
  run(*selector, 5);
  EXPECT_FALSE(selector->unlockItem()->isVisible());
  EXPECT_FALSE(selector->priceLabel()->isVisible());
  // The tap at 150 would be one step right, but with no characters the index stays at the stored
  // selection.
  EXPECT_EQ(selector->currentIndex(), settings()->selectedCharacter());
}

TEST_F(CharacterSelector, ASavedSelectionBeyondTheListIsNoSelection) {
  character("Ann", "kFree");
  character("Bob", "kInGameCurrency", 50.0f);
  // Only the indices 0 and 1 exist, so 7 stands for a saved choice from a longer list.
  settings()->setSelectedCharacter(7);
  std::shared_ptr<QKModelObjectCharacterSelector> model = selectorModel();
  refer(*model, "Unlock Button", look());
  engine::RefPtr<QKPObjectCharacterSelector> selector = make(model);
  run(*selector, 5);
  EXPECT_FALSE(selector->unlockItem()->isVisible());
  // 100 cover Bob's price of 50, so a refusal can only come from there being no character at index
  // 7.
  scoresForWorld("").coins = {100, 100, 100, {}};
  selector->unlockClicked();
  EXPECT_FALSE(settings()->isCharacterUnlocked(1));
  // Nothing is paid either, so the click did not fall back to another character.
  EXPECT_EQ(scoresForWorld("").coins.total, 100);
}

// --- on an interface screen, in windows of other shapes than the design's ---

class SelectorOnScreen : public CharacterSelector, public ::testing::WithParamInterface<screenstest::WindowShape> {};

// The screen draws the carousel through its camera, which centres the design area in the
// window. A click on a character where it is drawn chooses it; one below the touch area (as far
// below the character as the 4:3 window's margin above the design area) chooses nothing.
TEST_P(SelectorOnScreen, AClickOnACharacterWhereItIsDrawnChoosesIt) {
  // The window gets its shape before the screen is built and shown.
  setWindowShape(GetParam().width, GetParam().height, GetParam().policy);
  for (const char* name : {"Ann", "Bob", "Cid"}) character(name, "kFree");
  settings()->setSelectedCharacter(0);
  std::shared_ptr<QKModelObjectCharacterSelector> model = selectorModel();
  // In the units of the design area. The touch area around this point spans x from 268 to 868 and
  // y from 280 to 480.
  set<QKAttributePoint>(*model, "Position", engine::Vec2(568, 380));
  set<QKAttributePoint>(*model, "Scale", engine::Vec2(6, 2));  // a touch area of 600 x 200
  std::shared_ptr<QKModelScreen> second = screen("second");
  second->addChild(model, true);
  transitions()->navigate(second);
  frames(120);  // the carousel settles with Ann in the middle
  // Bob stands one spread to the right.
  const engine::Vec2 bob(768, 380);
  // This is (768, 274), 6 below the lower edge of the touch area at 280. A click mapped without
  // the camera's offset could land inside and choose Bob.
  clickAt(shownAt(bob - engine::Vec2(0, 106)));
  // Clicks take effect through the frame that follows, so a frame has to run before the selection
  // is read.
  frames(1);
  EXPECT_EQ(settings()->selectedCharacter(), 0);
  // Bob is 200 right of the centre, exactly one spread, which moves the selection from 0 to 1.
  clickAt(shownAt(bob));
  frames(1);
  EXPECT_EQ(settings()->selectedCharacter(), 1);
}

INSTANTIATE_TEST_SUITE_P(CharacterSelector, SelectorOnScreen, ::testing::ValuesIn(screenstest::kWindowShapes),
                         [](const auto& info) { return std::string(info.param.name); });

// --- the character-unlock button ---

TEST_F(CharacterSelector, AnUnlockButtonShowsItsCharactersStateAndUnlocksItWithCoins) {
  character("Ann", "kFree");
  std::shared_ptr<QKModelAssetCharacter> bob = character("Bob", "kInGameCurrency", 80.0f);
  // Gives the button its regular, selected and locked nodes.
  addIcons(*bob);
  std::shared_ptr<QKModelObjectButtonCharacterUnlock> model = QKModelObjectButtonCharacterUnlock::create();
  // The button refers to its character by model id, written as text, and turns it into the
  // position in the character list, here 1.
  set<QKAttributeStringList>(*model, "Character", std::to_string(bob->id()));
  model->resetIntervalCounter();
  controller()->addModel(model, QKModel::kAppend);
  engine::RefPtr<QKPObjectButtonUnlockCharacter> button(
      dynamic_cast<QKPObjectButtonUnlockCharacter*>(QKPObjectButton::createFromModel(model, nullptr)));
  // The RefPtr holds null if the factory made another kind of button, so this check has to come
  // before the first use.
  ASSERT_NE(button.get(), nullptr);
  EXPECT_EQ(button->characterIndex(), 1);
  // No sprite was set as the image, so only the icons of the character component are there.
  EXPECT_EQ(button->imageNode(), nullptr);
  ASSERT_NE(button->lockedNode(), nullptr);
  // The state is worked out in update; a step of zero refreshes it without letting time pass.
  button->update(0.0f);
  EXPECT_EQ(button->state(), QKPObjectButtonUnlockCharacter::kStateLocked);
  EXPECT_TRUE(button->lockedNode()->isVisible());
  EXPECT_FALSE(button->regularNode()->isVisible());

  // One coin short of the price of 80. The next attempt has exactly 80, which is enough, so the
  // limit is inclusive.
  scoresForWorld("").coins = {0, 79, 79, {}};
  button->activate();
  EXPECT_FALSE(settings()->isCharacterUnlocked(1));
  scoresForWorld("").coins = {0, 80, 80, {}};
  button->activate();
  EXPECT_TRUE(settings()->isCharacterUnlocked(1));
  button->update(0.0f);
  // Unlocking also selects, so the state goes from locked straight to selected without passing
  // through unlocked.
  EXPECT_EQ(button->state(), QKPObjectButtonUnlockCharacter::kStateSelected);
  EXPECT_TRUE(button->selectedNode()->isVisible());
  EXPECT_FALSE(button->lockedNode()->isVisible());

  // Another character selected: a click selects this one again.
  settings()->setSelectedCharacter(0);
  button->update(0.0f);
  EXPECT_EQ(button->state(), QKPObjectButtonUnlockCharacter::kStateUnlocked);
  button->activate();
  // The character is already paid for, so this click only changes the selection.
  EXPECT_EQ(settings()->selectedCharacter(), 1);
}

TEST_F(CharacterSelector, AnUnlockButtonOfAWebLinkCharacterUnlocksTenFramesLater) {
  character("Ann", "kFree");
  std::shared_ptr<QKModelAssetCharacter> bob = character("Bob", "kWebLink");
  std::shared_ptr<QKModelObjectButtonCharacterUnlock> model = QKModelObjectButtonCharacterUnlock::create();
  set<QKAttributeStringList>(*model, "Character", std::to_string(bob->id()));
  model->resetIntervalCounter();
  controller()->addModel(model, QKModel::kAppend);
  engine::RefPtr<QKPObjectButton> button(QKPObjectButton::createFromModel(model, nullptr));
  button->update(0.0f);
  button->activate();
  // Nine updates after the click are not enough and the tenth unlocks, the same wait as for a web
  // link clicked in the selector.
  for (int frame = 0; frame < 9; ++frame) button->update(kSelectorTestFrame);
  EXPECT_FALSE(settings()->isCharacterUnlocked(1));
  button->update(kSelectorTestFrame);
  EXPECT_TRUE(settings()->isCharacterUnlocked(1));
  EXPECT_EQ(settings()->selectedCharacter(), 1);
}

TEST_F(CharacterSelector, AnUnlockButtonShownWhenSelectedFollowsTheSelectorOfTheCurrentScreen) {
  character("Ann", "kFree");
  std::shared_ptr<QKModelAssetCharacter> bob = character("Bob", "kInGameCurrency", 80.0f);
  std::shared_ptr<QKModelScreen> start = screen(kStartScreenKey);
  node<QKNodeUIStart>(start);
  std::shared_ptr<QKModelObjectCharacterSelector> carousel = selectorModel();
  start->addChild(carousel, true);
  std::shared_ptr<QKModelObjectButtonCharacterUnlock> model = QKModelObjectButtonCharacterUnlock::create();
  set<QKAttributeStringList>(*model, "Character", std::to_string(bob->id()));
  set<QKAttributeBool>(*model, "Show When Selected", true);
  // This button has an image of its own and Bob has no icons, so the image node is what shows.
  model->findAttributeOfType<QKAttributeSprite>("Image")->setSprite(framedImage(), true);
  model->resetIntervalCounter();
  start->addChild(model, true);
  controller()->addModel(model, QKModel::kAppend);
  settings()->setSelectedCharacter(0);
  ASSERT_NE(manager()->currentScene(), nullptr);
  auto* shown = dynamic_cast<QKPScreenUi*>(manager()->currentScreen());
  ASSERT_NE(shown, nullptr);
  // The button has to follow this very selector, so the test moves the one that the running screen
  // holds and not one it built itself.
  QKPObjectCharacterSelector* selector = shown->findCharacterSelector();
  ASSERT_NE(selector, nullptr);
  auto* button = dynamic_cast<QKPObjectButtonUnlockCharacter*>(shown->objectFor(model));
  ASSERT_NE(button, nullptr);
  ASSERT_NE(button->imageNode(), nullptr);
  // The visibility asked for in one update shows in the next.
  auto settle = [button] {
    button->update(0.0f);
    button->update(0.0f);
  };
  settle();
  // Ann is centred, so Bob's button stays hidden although Bob is locked.
  EXPECT_FALSE(button->isVisible());
  selector->setCurrentIndex(1);
  settle();
  // Centring is enough: Bob is still locked and the stored selection is still Ann.
  EXPECT_TRUE(button->isVisible());
  EXPECT_TRUE(button->imageNode()->isVisible());
  settings()->unlockCharacter(1);
  settle();
  // Bob is still centred but now unlocked, so there is nothing left to offer.
  EXPECT_FALSE(button->isVisible());
}

}  // namespace
