// The input components on the headless engine: keys, mouse buttons, moves and the wheel from the
// director's dispatcher, and the interface's control buttons through the input controller.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/input/QKPInputController.h"
#include "app/util/QKObjectModelHolder.h"
#include "components/ComponentsTestSupport.h"
#include "components/QKCompound.h"
#include "components/QKInputComponents.h"
#include "engine/2d/Node.h"
#include "engine/EngineTestSupport.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventKeyboard.h"
#include "engine/events/EventMouse.h"
#include "models/QKModelObjectButtons.h"
#include "support/SetAttribute.h"

namespace {

using componentstest::addPort;
using componentstest::portModel;
using engine::KeyCode;
using modeltest::set;

// Fixture that lets a test build a component from its model, feed it synthetic input and compare
// the signals it sends as text. Each check depends on heard() emptying the log it returns: a later
// expectation lists only what was sent since the previous call, so an extra or missing call shifts
// the results of the checks after it.
class InputComponents : public enginetest::HeadlessEngineTest, public componentstest::SignalBench {
 protected:
  // Components go first, while the controller and the dispatcher they are bound to still exist;
  // the engine's own teardown comes last.
  void TearDown() override {
    clear();
    QKPInputController::destroyInstance();
    enginetest::HeadlessEngineTest::TearDown();
  }
  // The event lives on the stack and is dispatched synchronously, so its signals can be checked as
  // soon as this returns.
  static void key(KeyCode code, bool pressed) {
    engine::EventKeyboard event(code, pressed);
    director()->getEventDispatcher()->dispatchEvent(&event);
  }
  // Every event carries the scroll data 2, -1, whatever its type, so a component that reacted to
  // the wrong type would show up in the log. Moves and wheel events keep the default button of -1.
  static void mouse(engine::EventMouse::MouseEventType type, engine::Vec2 at, int button = -1) {
    engine::EventMouse event(type, at, at);
    event.setMouseButton(static_cast<engine::MouseButton>(button));
    event.setScrollData(2, -1);
    director()->getEventDispatcher()->dispatchEvent(&event);
  }
};

TEST_F(InputComponents, DirectionKeysAddUpAndEveryKeySendsXThenY) {
  std::shared_ptr<QKModelComponentKeyMove> model = QKModelComponentKeyMove::create();
  make<QKComponentKeyMove>(model);
  listen(*model, {"X", "Y"});
  struct KeyMoveCase {
    KeyCode key;
    bool pressed;
    const char* x;
    const char* y;
  };
  // The steps are cumulative: keys pressed from A onwards stay held, so each row depends on those
  // above it. At the end A, left and D give x = -1 - 1 + 1 = -1, and down, up and S give y = 1 - 1
  // + 1 = 1. Down is positive y.
  const KeyMoveCase steps[] = {
      {KeyCode::KEY_RIGHT_ARROW, true, "1", "0"}, {KeyCode::KEY_RIGHT_ARROW, false, "0", "0"},
      {KeyCode::KEY_W, true, "0", "-1"},          {KeyCode::KEY_W, false, "0", "0"},
      {KeyCode::KEY_A, true, "-1", "0"},          {KeyCode::KEY_LEFT_ARROW, true, "-2", "0"},
      {KeyCode::KEY_J, true, "-2", "0"},  // an unrelated key repeats the direction
      {KeyCode::KEY_DOWN_ARROW, true, "-2", "1"}, {KeyCode::KEY_D, true, "-1", "1"},
      {KeyCode::KEY_UP_ARROW, true, "-1", "0"},   {KeyCode::KEY_S, true, "-1", "1"},
  };
  for (const KeyMoveCase& step : steps) {
    SCOPED_TRACE(static_cast<int>(step.key));
    key(step.key, step.pressed);
    EXPECT_EQ(heard(), (std::vector<std::string>{std::string("X float ") + step.x, std::string("Y float ") + step.y}));
  }
}

TEST_F(InputComponents, AKeyboardButtonFollowsItsKeyAndAnUnknownCodeNeverMatches) {
  std::shared_ptr<QKModelComponentKeyButton> model = QKModelComponentKeyButton::create();
  set<QKAttributeKey>(*model, "Button", 'J');
  make<QKComponentKeyButton>(model);
  listen(*model, {"Pressed", "Released"});
  // K comes first to show that another key adds nothing to the log.
  key(KeyCode::KEY_K, true);
  key(KeyCode::KEY_J, true);
  key(KeyCode::KEY_J, false);
  // The release sends Pressed false before Released true, and the press sends no Released signal.
  EXPECT_EQ(heard(), (std::vector<std::string>{"Pressed true", "Pressed false", "Released true"}));

  std::shared_ptr<QKModelComponentKeyButton> unknown = QKModelComponentKeyButton::create();
  // A code that matches no key. KEY_NONE is among the keys tried below, so treating an unknown
  // code as KEY_NONE would be caught. The first component is still listening to J and shares the
  // log, so J must stay out of that loop.
  set<QKAttributeKey>(*unknown, "Button", 0x7fff0000);
  make<QKComponentKeyButton>(unknown);
  listen(*unknown, {"Pressed", "Released"});
  for (KeyCode code : {KeyCode::KEY_NONE, KeyCode::KEY_A, KeyCode::KEY_SPACE}) {
    key(code, true);
    key(code, false);
  }
  EXPECT_TRUE(heard().empty());
}

TEST_F(InputComponents, KeyListenersGoWithTheirComponents) {
  // Counted relative to a baseline, so listeners registered by anything else don't matter.
  const std::size_t before = director()->getEventDispatcher()->listenerCount(engine::EventListener::Type::KEYBOARD);
  make<QKComponentKeyMove>(QKModelComponentKeyMove::create());
  make<QKComponentKeyButton>(QKModelComponentKeyButton::create());
  EXPECT_EQ(director()->getEventDispatcher()->listenerCount(engine::EventListener::Type::KEYBOARD), before + 2);
  clear();
  EXPECT_EQ(director()->getEventDispatcher()->listenerCount(engine::EventListener::Type::KEYBOARD), before);
}

TEST_F(InputComponents, AUIButtonAnswersTheControlButtonNamedAfterTheHyphenOnly) {
  std::shared_ptr<QKModelComponentUIButton> model = QKModelComponentUIButton::create();
  set<QKAttributeStringList>(*model, "UI Buttons", std::string("prefix-Jump"));
  QKComponentUIButton* component = make<QKComponentUIButton>(model);
  listen(*model, {"Pressed", "Released"});
  EXPECT_TRUE(component->buttonEnabled());  // "Enabled" unconnected: its value

  struct ButtonCase {
    const char* name;
    bool control;  // a control button, else a switch
    bool heard;
  };
  // Only the first row matches: the part after the hyphen is compared whole and case-sensitively,
  // and a switch with the right name is still ignored.
  const ButtonCase buttons[] = {
      {"Jump", true, true},
      {"prefix-Jump", true, false},
      {"Jump", false, false},
      {"jump", true, false},
  };
  for (const ButtonCase& row : buttons) {
    SCOPED_TRACE(std::string(row.name) + (row.control ? " control" : " switch"));
    std::shared_ptr<QKModel> buttonModel = row.control ? std::shared_ptr<QKModel>(QKModelObjectButtonControl::create())
                                                       : std::shared_ptr<QKModel>(QKModelObjectButtonSwitch::create());
    buttonModel->setName(row.name);
    engine::RefPtr<engine::Node> node(engine::Node::create());
    // The controller gets only a node, so the button's model has to travel with it as the user
    // object.
    node->setUserObject(QKObjectModelHolder::create(buttonModel));
    QKPInputController::getInstance()->pressAction(11, node.get());
    QKPInputController::getInstance()->releaseAction(12, node.get());
    EXPECT_EQ(heard(), row.heard ? (std::vector<std::string>{"Pressed true", "Pressed false", "Released true"})
                                 : std::vector<std::string>{});
  }
  // Switched off by its input: the control button is ignored.
  component->onBool(model->findAttribute("Enabled"), false);
  // Same type and name as the row that was heard above, so only the disabled state can explain the
  // silence.
  std::shared_ptr<QKModelObjectButtonControl> jump = QKModelObjectButtonControl::create();
  jump->setName("Jump");
  engine::RefPtr<engine::Node> node(engine::Node::create());
  node->setUserObject(QKObjectModelHolder::create(jump));
  QKPInputController::getInstance()->pressAction(11, node.get());
  EXPECT_TRUE(heard().empty());
  // Gone: its bindings go with it.
  clear();
  // Nothing is compared here; the press just has to return normally with the component gone.
  QKPInputController::getInstance()->pressAction(11, node.get());
}

TEST_F(InputComponents, AScreenUIButtonClaimsOnlyTouchesThatBeginWhileEnabled) {
  std::shared_ptr<QKModelComponentUIButton> model = QKModelComponentUIButton::create();
  set<QKAttributeStringList>(*model, "UI Buttons", std::string("kScreen"));
  // A connected "Enabled" waits for its signal.
  std::shared_ptr<QKModelComponentScript> switcher = portModel("switcher");
  addPort(*switcher, "On", kConnectionOutput)->connect(model->findAttribute("Enabled"), true);
  QKComponentUIButton* component = make<QKComponentUIButton>(model);
  listen(*model, {"Pressed", "Released"});
  // The touch listener exists even while the button is disabled; the enabled state is checked when
  // a touch begins.
  EXPECT_TRUE(component->hasTouchListener());
  // Unlike the unconnected case, a connected input starts as false until a signal arrives.
  EXPECT_FALSE(component->buttonEnabled());
  // Returning false leaves the touch unclaimed. Touch and event are null throughout, so these
  // handlers must not read them.
  EXPECT_FALSE(component->onTouchBegan(nullptr, nullptr));
  EXPECT_TRUE(heard().empty());
  // Delivers the signal straight to the component instead of sending it through the switcher.
  component->onBool(model->findAttribute("Enabled"), true);
  EXPECT_TRUE(component->onTouchBegan(nullptr, nullptr));
  component->onTouchEnded(nullptr, nullptr);
  EXPECT_EQ(heard(), (std::vector<std::string>{"Pressed true", "Pressed false", "Released true"}));

  // "kNone" sets nothing up.
  std::shared_ptr<QKModelComponentUIButton> none = QKModelComponentUIButton::create();
  set<QKAttributeStringList>(*none, "UI Buttons", std::string("kNone"));
  EXPECT_FALSE(make<QKComponentUIButton>(none)->hasTouchListener());
}

TEST_F(InputComponents, AMouseButtonComponentWatchesItsNumberAndSendsReleasedBeforePressed) {
  using Type = engine::EventMouse::MouseEventType;
  struct MouseButtonCase {
    const char* text;
    int button;
  };
  // The text is read as a number: leading space is skipped, so " 2" gives 2, and text with no
  // number, such as "abc", gives 0.
  const MouseButtonCase cases[] = {{"1", 1}, {"abc", 0}, {"", 0}, {" 2", 2}};
  for (const MouseButtonCase& row : cases) {
    SCOPED_TRACE(row.text);
    std::shared_ptr<QKModelComponentMouseButton> model = QKModelComponentMouseButton::create();
    set<QKAttributeStringList>(*model, "Mouse Buttons", std::string(row.text));
    QKComponentMouseButton* component = make<QKComponentMouseButton>(model);
    listen(*model, {"Pressed", "Released"});
    // The two buttons not being watched go first and must stay silent.
    for (int other = 0; other < 3; ++other) {
      if (other == row.button) continue;
      mouse(Type::MOUSE_DOWN, {1, 1}, other);
      mouse(Type::MOUSE_UP, {1, 1}, other);
    }
    EXPECT_TRUE(heard().empty());
    mouse(Type::MOUSE_DOWN, {1, 1}, row.button);
    mouse(Type::MOUSE_UP, {1, 1}, row.button);
    // On release the order is the reverse of the keyboard button's: Released true, then Pressed
    // false.
    EXPECT_EQ(heard(), (std::vector<std::string>{"Pressed true", "Released true", "Pressed false"}));
    // Rows share one log, so this component must be gone before the next row. Left in place, the
    // one watching button 1 would answer when the second row sends 1 as an unrelated button. The
    // last heard() discards anything still recorded.
    container().removeComponent(component);
    container().updateComponents(0);
    heard();
  }
}

TEST_F(InputComponents, MouseMovesAreSentFromTheTopLeftAndTheWheelAsItComes) {
  using Type = engine::EventMouse::MouseEventType;
  std::shared_ptr<QKModelComponentMouseMove> move = QKModelComponentMouseMove::create();
  make<QKComponentMouseMove>(move);
  listen(*move, {"Position"});
  std::shared_ptr<QKModelComponentMouseScroll> scroll = QKModelComponentMouseScroll::create();
  make<QKComponentMouseScroll>(scroll);
  listen(*scroll, {"Scroll"});
  // The y axis is flipped and x is kept: 600 from the bottom arrives as 40 from the top, which
  // implies a height of 640.
  mouse(Type::MOUSE_MOVE, {100, 600});
  mouse(Type::MOUSE_SCROLL, {100, 600});
  // One entry per event: the move triggers no Scroll and the wheel no Position, although both
  // events carry a position and scroll data.
  EXPECT_EQ(heard(), (std::vector<std::string>{"Position vec2 100 40", "Scroll vec2 2 -1"}));
}

}  // namespace
