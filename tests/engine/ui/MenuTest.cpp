/*
 * Checks how a menu turns pointer input into selecting, unselecting and activating its items, and
 * how an item picks the image it shows. The fixture builds a running scene with two items, and its
 * pointer helpers call the director's event dispatcher directly, so input is handled without a
 * frame being run. The items append to one string that the fixture owns, and comparing that string
 * with the expected one tests both which calls came and in what order. Tables hold the press, move
 * and release sequences, the swallowing cases and the image states; single tests cover cameras,
 * removal during a touch and reinitialising.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/2d/Camera.h"
#include "engine/2d/Scene.h"
#include "engine/2d/Sprite.h"
#include "engine/EngineTestSupport.h"
#include "engine/SceneTestSupport.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListenerTouchOneByOne.h"
#include "engine/ui/Menu.h"
#include "engine/ui/MenuItem.h"

namespace {

using engine::Menu;
using engine::MenuItemSprite;
using engine::MouseButton;
using engine::Node;
using engine::RefPtr;
using engine::Scene;
using engine::Sprite;
using engine::Vec2;

// A white image of w × h points.
Sprite* image(float width, float height) {
  Sprite* sprite = Sprite::createWithTexture(enginetest::whiteTexture().get());
  // The rect, not the texture's own size, sets the sprite's size, and an item takes its content
  // size, and so its touch area, from its normal image.
  sprite->setTextureRect(engine::Rect(0, 0, width, height));
  return sprite;
}

// Writes "+A" when selected, "-A" when unselected and "!A" when its callback runs.
class LoggingItem : public MenuItemSprite {
 public:
  static LoggingItem* create(char name, std::string& log) {
    auto* item = new LoggingItem(name, log);
    // The callback holds the log by reference and the name by value, so the string must outlive
    // the item. The trailing space separates entries: a full click reads "+A -A !A ".
    item->initWithNormalSprite(image(100, 50), nullptr, nullptr,
                               [&log, name](engine::Ref*) { log += std::string("!") + name + " "; });
    item->autorelease();
    return item;
  }
  void selected() override {
    // The base method must still run, since it keeps the selected state and switches the images;
    // without it isSelected() would not follow the log.
    log_ += std::string("+") + name_ + " ";
    MenuItemSprite::selected();
  }
  void unselected() override {
    log_ += std::string("-") + name_ + " ";
    MenuItemSprite::unselected();
  }

 private:
  LoggingItem(char name, std::string& log) : name_(name), log_(log) {}
  char name_;
  std::string& log_;
};

// A running scene holding a menu with item A at (200, 200) and item B at (400, 200),
// each 100 × 50; the pointer is driven in design points (y up).
class MenuFixture : public enginetest::HeadlessEngineTest {
 protected:
  // The base set-up comes first because the director is used right after it. The holder between
  // scene and menu lets a case hide an ancestor of the menu without touching the scene. A is added
  // before B, which the overlap cases rely on for their drawing order.
  void SetUp() override {
    HeadlessEngineTest::SetUp();
    scene = Scene::create();
    director()->runWithScene(scene);
    frames(1);
    holder = Node::create();
    scene->addChild(holder);
    menu = makeMenu(swallowTouches());
    holder->addChild(menu);
    a = addItem(menu, 'A', {200, 200});
    b = addItem(menu, 'B', {400, 200});
  }
  // Called from SetUp, when the object is fully constructed, so an override in a derived fixture
  // decides how the menu is made.
  virtual bool swallowTouches() const { return false; }

  Menu* makeMenu(bool swallow) {
    Menu* made = Menu::create(swallow);
    // With anchor and position at zero, an item's position in the menu is also its design point in
    // the scene, so the k… points below can be compared with item positions directly.
    made->setAnchorPoint(Vec2::ZERO);
    made->setPosition(Vec2::ZERO);
    return made;
  }
  LoggingItem* addItem(Menu* to, char name, Vec2 position) {
    LoggingItem* item = LoggingItem::create(name, log);
    item->setPosition(position);
    to->addChild(item);
    return item;
  }

  static engine::EventDispatcher* dispatcher() { return director()->getEventDispatcher(); }
  // The dispatcher takes view points with y down from the top of the 640-high view: design (200,
  // 200) becomes (200, 440).
  static Vec2 view(Vec2 point) { return {point.x, 640.0f - point.y}; }
  static void down(Vec2 point) { dispatcher()->onMouseButton(MouseButton::LEFT, true, view(point)); }
  static void move(Vec2 point) { dispatcher()->onMouseMove(view(point)); }
  static void up(Vec2 point) { dispatcher()->onMouseButton(MouseButton::LEFT, false, view(point)); }

  // Shared by the items of every menu made through addItem and never cleared, so a later
  // expectation in a test also covers what its earlier steps wrote.
  std::string log;
  Scene* scene = nullptr;
  Node* holder = nullptr;
  Menu* menu = nullptr;
  LoggingItem* a = nullptr;
  LoggingItem* b = nullptr;
};

const Vec2 kOnA{200, 200};
// A is centred on (200, 200) and covers x 150 to 250 and y 175 to 225, so this point lies one unit
// inside its top right corner.
const Vec2 kOnAsEdge{249, 224};
const Vec2 kOnB{400, 200};
// In the gap between A, which ends at x 250, and B, which starts at x 350.
const Vec2 kBeside{300, 200};

struct Step {
  enum Kind { DOWN, MOVE, UP } kind;
  Vec2 at;
};

struct SequenceCase {
  const char* name;
  // May be empty, which leaves the fixture as SetUp built it.
  std::function<void(MenuFixture&)> arrange;
  std::vector<Step> steps;
  const char* expected;
};

// The table's lambdas stand outside the class and can't reach the protected members, hence these
// public getters.
class MenuSequence : public MenuFixture, public ::testing::WithParamInterface<SequenceCase> {
 public:
  Menu* theMenu() const { return menu; }
  LoggingItem* itemA() const { return a; }
  LoggingItem* itemB() const { return b; }
  Node* menuParent() const { return holder; }
};

TEST_P(MenuSequence, SelectsTracksAndActivates) {
  if (GetParam().arrange) GetParam().arrange(*this);
  for (const Step& step : GetParam().steps) {
    switch (step.kind) {
      case Step::DOWN:
        down(step.at);
        break;
      case Step::MOVE:
        move(step.at);
        break;
      case Step::UP:
        up(step.at);
        break;
    }
  }
  EXPECT_EQ(log, GetParam().expected);
}

// The cast holds because the arrange functions are called from the MenuSequence test alone; the
// table's type names the base since SequenceCase is declared before MenuSequence.
auto& fixtureOf(MenuFixture& f) { return static_cast<MenuSequence&>(f); }

// In an expected string the unselect comes before the callback, and a release off the item gives
// no "!". In the scaled case A covers x 100 to 300 and y 150 to 250, so (295, 245) hits it though
// it lies outside the unscaled item.
const SequenceCase kSequenceCases[] = {
    {"ClickOnAnItem", nullptr, {{Step::DOWN, kOnA}, {Step::UP, kOnA}}, "+A -A !A "},
    {"EdgesBelongToTheItem", nullptr, {{Step::DOWN, kOnAsEdge}, {Step::UP, kOnAsEdge}}, "+A -A !A "},
    {"MovesWithinTheItemChangeNothing",
     nullptr,
     {{Step::DOWN, kOnA}, {Step::MOVE, kOnAsEdge}, {Step::UP, kOnAsEdge}},
     "+A -A !A "},
    {"ReleasedBesideTheItem", nullptr, {{Step::DOWN, kOnA}, {Step::MOVE, kBeside}, {Step::UP, kBeside}}, "+A -A "},
    {"ReleasedBesideWithoutAMove", nullptr, {{Step::DOWN, kOnA}, {Step::UP, kBeside}}, "+A -A "},
    {"MovedOntoAnotherItem", nullptr, {{Step::DOWN, kOnA}, {Step::MOVE, kOnB}, {Step::UP, kOnB}}, "+A -A +B -B !B "},
    {"MovedOffAndBack",
     nullptr,
     {{Step::DOWN, kOnA}, {Step::MOVE, kBeside}, {Step::MOVE, kOnA}, {Step::UP, kOnA}},
     "+A -A +A -A !A "},
    {"BegunBesideEveryItem", nullptr, {{Step::DOWN, kBeside}, {Step::MOVE, kOnA}, {Step::UP, kOnA}}, ""},
    {"InvisibleItem",
     [](MenuFixture& f) { fixtureOf(f).itemA()->setVisible(false); },
     {{Step::DOWN, kOnA}, {Step::UP, kOnA}},
     ""},
    {"DisabledItem",
     [](MenuFixture& f) { fixtureOf(f).itemA()->setEnabled(false); },
     {{Step::DOWN, kOnA}, {Step::UP, kOnA}},
     ""},
    {"MovedOntoADisabledItem",
     [](MenuFixture& f) { fixtureOf(f).itemB()->setEnabled(false); },
     {{Step::DOWN, kOnA}, {Step::MOVE, kOnB}, {Step::UP, kOnB}},
     "+A -A "},
    {"InvisibleMenu",
     [](MenuFixture& f) { fixtureOf(f).theMenu()->setVisible(false); },
     {{Step::DOWN, kOnA}, {Step::UP, kOnA}},
     ""},
    {"DisabledMenu",
     [](MenuFixture& f) { fixtureOf(f).theMenu()->setEnabled(false); },
     {{Step::DOWN, kOnA}, {Step::UP, kOnA}},
     ""},
    {"InvisibleAncestor",
     [](MenuFixture& f) { fixtureOf(f).menuParent()->setVisible(false); },
     {{Step::DOWN, kOnA}, {Step::UP, kOnA}},
     ""},
    {"ScaledItemIsHitWhereItShows",
     [](MenuFixture& f) { fixtureOf(f).itemA()->setScale(2.0f); },
     {{Step::DOWN, {295, 245}}, {Step::UP, {295, 245}}},
     "+A -A !A "},
    {"TheLaterOfTwoOverlappingItemsIsOnTop",
     [](MenuFixture& f) { fixtureOf(f).itemB()->setPosition(250, 200); },
     {{Step::DOWN, {240, 200}}, {Step::UP, {240, 200}}},
     "+B -B !B "},
    {"TheHigherZOfTwoOverlappingItemsIsOnTop",
     [](MenuFixture& f) {
       // B now covers x 200 to 300 and A 150 to 250, so x 240 is inside both. The z order of 1
       // lifts A over B although B was added later.
       fixtureOf(f).itemB()->setPosition(250, 200);
       fixtureOf(f).itemA()->setLocalZOrder(1);
     },
     {{Step::DOWN, {240, 200}}, {Step::UP, {240, 200}}},
     "+A -A !A "},
};
INSTANTIATE_TEST_SUITE_P(Cases, MenuSequence, ::testing::ValuesIn(kSequenceCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The menu before a fixed-priority listener, as the game's buttons and its touch receivers are.
struct BlockCase {
  const char* name;
  bool swallow;
  Vec2 at;
  bool listenerBehindGetsIt;
};

class BlockTouch : public MenuFixture, public ::testing::WithParamInterface<BlockCase> {
 protected:
  // SetUp reads this while building the menu, so the parameter is in force before the test body
  // starts.
  bool swallowTouches() const override { return GetParam().swallow; }
};

TEST_P(BlockTouch, ASwallowingMenuHidesTheTouchesItClaims) {
  bool behindGotIt = false;
  engine::EventListenerTouchOneByOne* behind = engine::EventListenerTouchOneByOne::create();
  // The lambda refers to a local of this test, so no touch may reach the listener once the body
  // has returned.
  behind->onTouchBegan = [&behindGotIt](engine::Touch*, engine::Event*) {
    behindGotIt = true;
    return true;
  };
  dispatcher()->addEventListenerWithFixedPriority(behind, 1);
  down(GetParam().at);
  up(GetParam().at);
  EXPECT_EQ(behindGotIt, GetParam().listenerBehindGetsIt);
  EXPECT_EQ(menu->isSwallowTouches(), GetParam().swallow);
}

const BlockCase kBlockCases[] = {
    {"SwallowingMenuOnAnItem", true, kOnA, false},
    {"SwallowingMenuBesideItsItems", true, kBeside, true},
    {"PlainMenuOnAnItem", false, kOnA, true},
};
INSTANTIATE_TEST_SUITE_P(Cases, BlockTouch, ::testing::ValuesIn(kBlockCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The lower menu is added last but at z −1, so z order must win over order of adding. The
// fixture's own A lies at the same point, so the log also shows that the touch stops before it.
TEST_F(MenuFixture, OfTwoSwallowingMenusTheOneOnTopTakesTheTouch) {
  Menu* upper = makeMenu(true);
  addItem(upper, 'U', kOnA);
  scene->addChild(upper);
  Menu* lower = makeMenu(true);
  addItem(lower, 'L', kOnA);
  scene->addChild(lower, -1);
  down(kOnA);
  up(kOnA);
  EXPECT_EQ(log, "+U -U !U ");
}

TEST_F(MenuFixture, ItemsUnderAnOffsetInterfaceCameraAreHitWhereTheyShow) {
  // The interface camera shows world x from −100: world point 200 is at window x 300.
  engine::Camera* camera = engine::Camera::createOrthographic(1, 1, -1000, 1000);
  // Replaces the 1 × 1 volume with one 1136 wide, so the scale stays 1 and only the offset
  // matters. Window x 200 is then world x 100, left of A's edge at 150, and the first click must
  // miss.
  camera->initOrthographic(-100, 1036, 0, 640, -1000, 1000);
  camera->setCameraFlag(engine::CameraFlag::USER2);
  camera->setDepth(100);
  scene->addChild(camera);
  menu->setCameraMask(static_cast<unsigned short>(engine::CameraFlag::USER2));
  down({200, 200});
  up({200, 200});
  EXPECT_EQ(log, "");
  down({300, 200});
  up({300, 200});
  EXPECT_EQ(log, "+A -A !A ");
}

// The new callback replaces the logging one, so it writes "!A " itself. It removes the menu while
// that menu is still handling the release. Nothing here keeps a reference, so neither the menu nor
// the item is used afterwards; the second click must add nothing.
TEST_F(MenuFixture, AnActivationMayRemoveTheMenu) {
  a->setCallback([this](engine::Ref*) {
    log += "!A ";
    menu->removeFromParent();
  });
  down(kOnA);
  up(kOnA);
  frames(1);
  down(kOnA);
  up(kOnA);
  EXPECT_EQ(log, "+A -A !A ");
}

TEST_F(MenuFixture, AMenuThatLeavesDuringATouchUnselectsWithoutActivating) {
  // Keeps the menu and its items alive after the removal, since the item's state is read at the
  // end.
  RefPtr<Menu> keep(menu);
  down(kOnA);
  menu->removeFromParent();
  up(kOnA);
  EXPECT_EQ(log, "+A -A ");
  EXPECT_FALSE(a->isSelected());
}

// No "-A" is expected either: the menu must drop the item from its touch when the child leaves.
TEST_F(MenuFixture, AnItemRemovedDuringATouchIsNotActivated) {
  down(kOnA);
  menu->removeChild(a);
  up(kOnA);
  EXPECT_EQ(log, "+A ");
}

TEST_F(MenuFixture, AMenuBackInTheSceneTakesTouchesAgain) {
  RefPtr<Menu> keep(menu);
  // The click made while the menu is out must leave no trace; if it did, the log would hold more
  // than one click's entries.
  menu->removeFromParent();
  down(kOnA);
  up(kOnA);
  holder->addChild(menu);
  down(kOnA);
  up(kOnA);
  EXPECT_EQ(log, "+A -A !A ");
}

// --- Images ---

struct ImageCase {
  const char* name;
  bool hasSelected;
  bool hasDisabled;
  bool select;
  bool disable;
  char shown;  // 'n'ormal, 's'elected or 'd'isabled
};

class MenuItemImages : public enginetest::HeadlessEngineTest, public ::testing::WithParamInterface<ImageCase> {};

// The string collects each visible image, so showing two at once, such as "ns", fails just as
// showing the wrong one does. The other images are 10 × 10, so the size check would notice if the
// item took its size from them.
TEST_P(MenuItemImages, ShowTheOneImageThatFitsTheState) {
  const ImageCase& c = GetParam();
  Sprite* normal = image(80, 40);
  Sprite* selected = c.hasSelected ? image(10, 10) : nullptr;
  Sprite* disabled = c.hasDisabled ? image(10, 10) : nullptr;
  MenuItemSprite* item = MenuItemSprite::create(normal, selected, disabled);
  // Selecting comes before disabling, so the DisabledWhileSelected case reaches the disabled state
  // from the selected one.
  if (c.select) item->selected();
  if (c.disable) item->setEnabled(false);
  std::string shown;
  if (normal->isVisible()) shown += 'n';
  if (selected != nullptr && selected->isVisible()) shown += 's';
  if (disabled != nullptr && disabled->isVisible()) shown += 'd';
  EXPECT_EQ(shown, std::string(1, c.shown));
  EXPECT_EQ(item->getContentSize(), engine::Size(80, 40)) << "the normal image's size";
}

const ImageCase kImageCases[] = {
    {"Normal", true, true, false, false, 'n'},
    {"Selected", true, true, true, false, 's'},
    {"SelectedWithoutASelectedImage", false, true, true, false, 'n'},
    {"Disabled", true, true, false, true, 'd'},
    {"DisabledWithoutADisabledImage", true, false, false, true, 'n'},
    {"DisabledWhileSelected", true, true, true, true, 'd'},
};
INSTANTIATE_TEST_SUITE_P(Cases, MenuItemImages, ::testing::ValuesIn(kImageCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MenuFixture, OpacityAndColourReachTheImages) {
  auto* normal = static_cast<Sprite*>(a->getNormalImage());
  a->setOpacity(128);
  a->setColor(engine::Color3B(255, 0, 0));
  EXPECT_EQ(normal->getDisplayedOpacity(), 128);
  EXPECT_EQ(normal->getDisplayedColor(), engine::Color3B(255, 0, 0));
  // A new image takes them too.
  Sprite* replacement = image(100, 50);
  // Opacity isn't set again after this, so the 128 read from the replacement must come from the
  // item. The old image must also have left its parent.
  a->setNormalImage(replacement);
  EXPECT_EQ(replacement->getDisplayedOpacity(), 128);
  EXPECT_EQ(normal->getParent(), nullptr);
}

TEST_F(MenuFixture, InitialisingAgainKeepsTheCallbackAndTakesTheNewImages) {
  // No callback is passed, so the "!A" below proves that the first one survived. Two children are
  // the new normal and selected images; a leftover old image would make three.
  a->initWithNormalSprite(image(60, 60), image(60, 60), nullptr);
  EXPECT_EQ(a->getContentSize(), engine::Size(60, 60));
  EXPECT_EQ(a->getChildrenCount(), 2u) << "the old image left";
  down(kOnA);
  up(kOnA);
  EXPECT_EQ(log, "+A -A !A ");
}

TEST_F(MenuFixture, TargetAndSelectorRunOnActivationOnlyWhenEnabled) {
  struct Screen : engine::Ref {
    int clicks = 0;
    void onButton(engine::Ref*) { ++clicks; }
  };
  RefPtr<Screen> screen(new Screen());
  // Drops the count from new, leaving the RefPtr as the owner that frees the object.
  screen->release();
  a->setTarget(screen.get(), &Screen::onButton);
  // Called directly, without a touch, so the enabled check must sit in activate() itself: the
  // first call counts one click and the second, on a disabled item, none.
  a->activate();
  a->setEnabled(false);
  a->activate();
  EXPECT_EQ(screen->clicks, 1);
}

}  // namespace
