/*
 * Feeds keys, mouse buttons, moves and scrolls into the event dispatcher by hand and checks which
 * listeners hear them, in which order and with what data. Callbacks append short marks to a log,
 * and a test compares the result with an expected text. Tables of cases cover listener order,
 * changes made from inside a callback, listeners that own other objects, touch claims and mouse
 * buttons. Listeners tied to nodes need a running scene first, because nodes outside it are passed
 * over. Object lifetime matters throughout: new listeners belong to the autorelease pool until the
 * dispatcher takes them.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/2d/Camera.h"
#include "engine/2d/Node.h"
#include "engine/2d/Scene.h"
#include "engine/EngineTestSupport.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/events/EventAcceleration.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventKeyboard.h"
#include "engine/events/EventListenerAcceleration.h"
#include "engine/events/EventListenerKeyboard.h"
#include "engine/events/EventListenerMouse.h"
#include "engine/events/EventListenerTouchOneByOne.h"
#include "engine/events/EventMouse.h"

namespace {

using engine::CameraFlag;
using engine::EventDispatcher;
using engine::EventListener;
using engine::EventListenerKeyboard;
using engine::EventListenerTouchOneByOne;
using engine::KeyCode;
using engine::MouseButton;
using engine::Node;
using engine::RefPtr;
using engine::Scene;
using engine::Vec2;

// Base of the parameterised fixtures below and also used directly by the plain tests. Its helpers
// are public where case tables and free-standing objects need to reach them.
class Dispatcher : public enginetest::HeadlessEngineTest {
 public:
  // Static, so that an object without a fixture, such as one acting in its destructor, can find
  // the dispatcher too.
  static EventDispatcher* dispatcher() { return director()->getEventDispatcher(); }
  // Drops the test's own references, so that the dispatcher holds the only one.
  static void drainPool() { engine::PoolManager::getInstance()->getCurrentPool()->clear(); }

  // A keyboard listener that writes its name into the log on every press, then runs
  // `action` (if any).
  EventListenerKeyboard* keyListener(char name, std::function<void()> action = nullptr) {
    // The listener belongs to the pool at first, so register it before the pool is drained.
    EventListenerKeyboard* listener = EventListenerKeyboard::create();
    // `name` and `action` are copied into the callback, which outlives this call. The letter is
    // logged before the action, so a listener that removes itself still leaves its mark.
    listener->onKeyPressed = [this, name, action](KeyCode, engine::Event*) {
      log += name;
      if (action) action();
    };
    return listener;
  }
  // The log of one key press.
  std::string press() {
    // Cleared first, so each result covers one press only. No release is sent, so onKeyReleased
    // callbacks stay silent.
    log.clear();
    dispatcher()->onKey(KeyCode::KEY_SPACE, true);
    return log;
  }

 protected:
  // A running scene for listeners registered with nodes. Call it before making nodes:
  // the frame it runs drains the autorelease pool.
  Scene* runningScene() {
    // Made on first use. The frame is needed because runWithScene() takes effect only then, and
    // node listeners are heard only in the running scene.
    if (scene_ == nullptr) {
      scene_ = Scene::create();
      director()->runWithScene(scene_);
      frames(1);
    }
    return scene_;
  }

  // Only press() empties this. Tests that call the dispatcher directly rely on googletest making a
  // new fixture object, with an empty log, for each test.
  std::string log;

 private:
  // Not an owning pointer: the director keeps the scene alive while it runs.
  Scene* scene_ = nullptr;
};

// --- Order ---

struct FixedOrderCase {
  const char* name;
  std::vector<int> priorities;  // in registration order; the listeners are 'a', 'b', ...
  // The log of a single press, one letter per listener called.
  const char* expected;
};

class FixedPriorityOrder : public Dispatcher, public ::testing::WithParamInterface<FixedOrderCase> {};

// Lower numbers are called first, and equal ones keep the order in which they were added.
TEST_P(FixedPriorityOrder, AscendingPriorityThenRegistrationOrder) {
  char name = 'a';
  for (int priority : GetParam().priorities) {
    dispatcher()->addEventListenerWithFixedPriority(keyListener(name++), priority);
  }
  EXPECT_EQ(press(), GetParam().expected);
}

// The last case gives a=1, b=-5, c=0, d=1, e=-5. Sorted, that is b and e at -5, c at 0, then a and
// d at 1, hence "becad".
const FixedOrderCase kFixedOrderCases[] = {
    {"AscendingPriority", {3, 1, 2}, "bca"},
    {"EqualPrioritiesInRegistrationOrder", {1, 1, 1}, "abc"},
    {"NegativeAndZeroAmongThem", {1, -5, 0, 1, -5}, "becad"},
};
// The case name becomes part of the test's name, so it must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, FixedPriorityOrder, ::testing::ValuesIn(kFixedOrderCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Listeners registered with nodes: 'a' with the first node, 'b' with the second.
struct NodeOrderCase {
  const char* name;
  // Places the two nodes in the scene before any listener is added; a case may leave one of them
  // out.
  std::function<void(Scene*, Node* first, Node* second)> arrange;
  const char* expected;
};

class NodeListenerOrder : public Dispatcher, public ::testing::WithParamInterface<NodeOrderCase> {};

// The listener of `first` is added before that of `second` in every case, so a result of "ba" can
// come only from the nodes' places in the scene.
TEST_P(NodeListenerOrder, TopmostNodeFirst) {
  Scene* scene = runningScene();
  // Both nodes start in the autorelease pool. No frame runs in this test after this point, so a
  // node that a case leaves without a parent still exists when its listener is registered.
  Node* first = Node::create();
  Node* second = Node::create();
  GetParam().arrange(scene, first, second);
  dispatcher()->addEventListenerWithSceneGraphPriority(keyListener('a'), first);
  dispatcher()->addEventListenerWithSceneGraphPriority(keyListener('b'), second);
  EXPECT_EQ(press(), GetParam().expected);
}

// What is drawn later lies on top and hears the event earlier. In the first case `second` is drawn
// over `first`, which gives "ba".
const NodeOrderCase kNodeOrderCases[] = {
    {"LaterSiblingIsOnTop",
     [](Scene* scene, Node* first, Node* second) {
       scene->addChild(first);
       scene->addChild(second);
     },
     "ba"},
    {"HigherLocalZIsOnTop",
     [](Scene* scene, Node* first, Node* second) {
       scene->addChild(first, 2);
       scene->addChild(second, 1);
     },
     "ab"},
    {"ChildIsOverItsParent",
     [](Scene* scene, Node* first, Node* second) {
       scene->addChild(second);
       second->addChild(first);
     },
     "ab"},
    {"ChildWithNegativeZIsUnderItsParent",
     [](Scene* scene, Node* first, Node* second) {
       scene->addChild(second);
       second->addChild(first, -1);
     },
     "ba"},
    {"HigherGlobalZWinsOverVisitOrder",
     [](Scene* scene, Node* first, Node* second) {
       scene->addChild(first);
       scene->addChild(second);
       // By tree order alone `second` would come first; a global Z of 1 against 0 turns that
       // round.
       first->setGlobalZOrder(1.0f);
     },
     "ab"},
    {"LaterCameraWinsOverGlobalZ",
     [](Scene* scene, Node* first, Node* second) {
       engine::Camera* camera = engine::Camera::createOrthographic(1136, 640, -1, 1);
       camera->setCameraFlag(CameraFlag::USER2);
       camera->setDepth(100);
       scene->addChild(camera);
       scene->addChild(first);
       scene->addChild(second);
       // Puts `first` under the camera of depth 100, while `second` stays with the default camera.
       first->setCameraMask(static_cast<unsigned short>(CameraFlag::USER2));
       // Under a single camera this would bring 'b' to the front, so "ab" shows that the camera's
       // order is compared before global Z.
       second->setGlobalZOrder(5.0f);
     },
     "ab"},
    {"NodeOutsideTheRunningSceneIsSkipped", [](Scene* scene, Node*, Node* second) { scene->addChild(second); }, "b"},
};
INSTANTIATE_TEST_SUITE_P(Cases, NodeListenerOrder, ::testing::ValuesIn(kNodeOrderCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A plain test on a parameterised fixture, so GetParam() must not be called here. The listeners
// are added out of order on purpose: -1 comes first, then the node, then 0 and 1. Fixed priority 0
// therefore counts as after the nodes.
TEST_F(NodeListenerOrder, NodesComeBetweenNegativeAndOtherFixedPriorities) {
  Scene* scene = runningScene();
  Node* node = Node::create();
  scene->addChild(node);
  dispatcher()->addEventListenerWithFixedPriority(keyListener('p'), 1);
  dispatcher()->addEventListenerWithFixedPriority(keyListener('z'), 0);
  dispatcher()->addEventListenerWithSceneGraphPriority(keyListener('n'), node);
  dispatcher()->addEventListenerWithFixedPriority(keyListener('m'), -1);
  EXPECT_EQ(press(), "mnzp");
}

TEST_F(NodeListenerOrder, FollowsTheTreeAsItChanges) {
  Scene* scene = runningScene();
  Node* first = Node::create();
  Node* second = Node::create();
  scene->addChild(first);
  scene->addChild(second);
  dispatcher()->addEventListenerWithSceneGraphPriority(keyListener('a'), first);
  dispatcher()->addEventListenerWithSceneGraphPriority(keyListener('b'), second);
  EXPECT_EQ(press(), "ba");
  // Nothing is registered anew: the next press has to pick up the changed Z order by itself.
  first->setLocalZOrder(3);
  EXPECT_EQ(press(), "ab");
  // The pool still holds the node, as no frame has run since it was made. Its listener falls
  // silent because the node has left the running scene, not because the node is gone.
  first->removeFromParent();
  EXPECT_EQ(press(), "b");
}

// --- Changes during a dispatch ---

// Listeners 'a', 'b', 'c' at priorities 1, 2, 3; `action` runs once, inside the callback
// of `actor`, and may use the fixture's listeners.
class Mutation;
// `firstPress` is the log of the press during which the action runs, `secondPress` that of the one
// after it. Together they separate what changes at once from what waits.
struct MutationCase {
  const char* name;
  char actor;
  std::function<void(Mutation&)> action;
  const char* firstPress;
  const char* secondPress;
};

class Mutation : public Dispatcher, public ::testing::WithParamInterface<MutationCase> {
 public:
  // Takes 'a' to 'c' only; listeners made through add() are not recorded. The pointer holds no
  // reference, so take one before a removal if the listener is needed afterwards.
  EventListener* listener(char name) { return listeners_[name - 'a']; }
  void add(char name, int priority) { dispatcher()->addEventListenerWithFixedPriority(keyListener(name), priority); }

 protected:
  void SetUp() override {
    Dispatcher::SetUp();
    const MutationCase& c = GetParam();
    for (char name : {'a', 'b', 'c'}) {
      bool acts = name == c.actor;
      // The lambda is wrapped explicitly because the conditional operator finds no common type for
      // a bare lambda and nullptr. The listeners that do not act get an empty function, which
      // keyListener() skips.
      EventListenerKeyboard* created = keyListener(name, acts ? std::function<void()>([this] { runOnce(); }) : nullptr);
      listeners_.push_back(created);
      // The letter gives the priority: 'a' is 1, 'b' is 2 and 'c' is 3. This leaves 0 free for a
      // newcomer at the front and 9 for one at the end.
      dispatcher()->addEventListenerWithFixedPriority(created, name - 'a' + 1);
    }
    // From here the dispatcher alone keeps the listeners alive, so removing one drops its last
    // reference. The self-removal case depends on this.
    drainPool();
  }

 private:
  // The acting listener may be called again by the second press. The flag keeps the change to one,
  // so that press shows the outcome and nothing new.
  void runOnce() {
    if (done_) return;
    done_ = true;
    GetParam().action(*this);
  }
  // Plain pointers, used only to name listeners in the cases; the dispatcher owns the objects.
  std::vector<EventListener*> listeners_;
  bool done_ = false;
};

TEST_P(Mutation, TakesEffectAtOnceForRemovalsAndNextTimeForAdditions) {
  EXPECT_EQ(press(), GetParam().firstPress);
  EXPECT_EQ(press(), GetParam().secondPress);
}

// A listener removed before its turn is not called even in the running press: 'a' removes 'b' and
// the log is "ac". A listener added during a press waits for the next one, even at the front: 'd'
// at priority 0 gives "abc", then "dabc".
const MutationCase kMutationCases[] = {
    {"RemoveALaterListener", 'a', [](Mutation& m) { m.dispatcher()->removeEventListener(m.listener('b')); }, "ac",
     "ac"},
    {"RemoveAnEarlierListener", 'b', [](Mutation& m) { m.dispatcher()->removeEventListener(m.listener('a')); }, "abc",
     "bc"},
    // The dispatcher held the last reference: the callback still runs to its end.
    {"RemoveItself", 'a', [](Mutation& m) { m.dispatcher()->removeEventListener(m.listener('a')); }, "abc", "bc"},
    {"AddAListenerThatComesFirst", 'b', [](Mutation& m) { m.add('d', 0); }, "abc", "dabc"},
    {"RemoveAndAddItselfAgainLast", 'a',
     [](Mutation& m) {
       // Without this reference the removal would drop the last one, and there would be no
       // listener to add again. The first log is "abc" and not "abca", since the renewed
       // registration counts only from the next press.
       RefPtr<EventListener> keep(m.listener('a'));
       m.dispatcher()->removeEventListener(keep.get());
       m.dispatcher()->addEventListenerWithFixedPriority(keep.get(), 9);
     },
     "abc", "bca"},
    {"AddThenRemoveTheNewListener", 'a',
     [](Mutation& m) {
       // The newcomer is removed while its addition is still waiting for the dispatch to end, so
       // 'd' must not turn up in either press.
       EventListenerKeyboard* added = m.keyListener('d');
       m.dispatcher()->addEventListenerWithFixedPriority(added, 0);
       m.dispatcher()->removeEventListener(added);
     },
     "abc", "abc"},
    {"RemoveEveryListener", 'b', [](Mutation& m) { m.dispatcher()->removeAllEventListeners(); }, "ab", ""},
};
INSTANTIATE_TEST_SUITE_P(Cases, Mutation, ::testing::ValuesIn(kMutationCases),
                         [](const auto& info) { return std::string(info.param.name); });

// An object whose end removes a listener, as a game object held by a callback may do.
class RemovesOnDestruction : public engine::Ref {
 public:
  explicit RemovesOnDestruction(EventListener* victim) : victim_(victim) {}
  // Runs while its holder is being released, so one removal takes place inside another. The victim
  // must still exist at that moment.
  ~RemovesOnDestruction() override { Dispatcher::dispatcher()->removeEventListener(victim_); }

 private:
  // Holds no reference; the test keeps the victim registered, and so alive, until the destructor
  // has used it.
  EventListener* victim_;
};

struct ReleaseCase {
  const char* name;
  // When true, the holder removes itself from its own callback; otherwise the test removes it
  // between dispatches.
  bool insideADispatch;
};

class ListenerRelease : public Dispatcher, public ::testing::WithParamInterface<ReleaseCase> {};

// The chain is: the holder is removed, its callbacks are destroyed, the captured object goes with
// them, and its destructor removes the victim. The neighbours 'a' and 'z' must come through this
// unharmed.
TEST_P(ListenerRelease, MayRemoveOtherListeners) {
  EventListenerKeyboard* victim = keyListener('v');
  EventListenerKeyboard* holder = keyListener('h');
  RefPtr<RemovesOnDestruction> held(new RemovesOnDestruction(victim));
  // Gives back the reference that came with `new`, so that `held` is the only owner.
  held->release();
  // Never called, as only presses are sent. The callback serves as a store whose captured
  // reference ends with the listener.
  holder->onKeyReleased = [held](KeyCode, engine::Event*) {};
  if (GetParam().insideADispatch) {
    // The holder is captured as a plain pointer. A counted reference to itself would keep the
    // listener alive for ever, and the chain would never start.
    holder->onKeyPressed = [this, holder](KeyCode, engine::Event*) {
      log += 'h';
      dispatcher()->removeEventListener(holder);
    };
  }
  // Now the copy inside the callback is the last reference to the object.
  held.reset();
  dispatcher()->addEventListenerWithFixedPriority(keyListener('a'), 1);
  dispatcher()->addEventListenerWithFixedPriority(holder, 2);
  dispatcher()->addEventListenerWithFixedPriority(victim, 3);
  dispatcher()->addEventListenerWithFixedPriority(keyListener('z'), 4);
  // Without this the pool would still hold the holder, and removing it would destroy nothing.
  drainPool();
  if (!GetParam().insideADispatch) dispatcher()->removeEventListener(holder);
  // In the inside case this press triggers the removals, so its log is ignored and only the next
  // press is compared.
  press();
  EXPECT_EQ(press(), "az");
}

const ReleaseCase kReleaseCases[] = {{"Outside", false}, {"Inside", true}};
INSTANTIATE_TEST_SUITE_P(Cases, ListenerRelease, ::testing::ValuesIn(kReleaseCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The second registration is turned down as a whole: the listener is called once per press, and a
// single removal is enough to unregister it.
TEST_F(Dispatcher, RefusesAListenerRegisteredTwice) {
  EventListenerKeyboard* listener = keyListener('a');
  dispatcher()->addEventListenerWithFixedPriority(listener, 1);
  dispatcher()->addEventListenerWithFixedPriority(listener, 2);
  EXPECT_EQ(press(), "a");
  dispatcher()->removeEventListener(listener);
  EXPECT_FALSE(listener->isRegistered());
  EXPECT_EQ(press(), "");
}

// --- Touches: claims and swallowing ---

struct TouchListenerSpec {
  // The value that onTouchBegan returns: true asks for the moves and the end of this touch.
  bool claims;
  // Takes effect only together with a claim, as the last case below shows.
  bool swallows;
};
struct ClaimCase {
  const char* name;
  std::vector<TouchListenerSpec> listeners;  // 'a', 'b', ... at priorities 1, 2, ...
  const char* expected;                      // "x+": offered the touch; "x~": a move; "x.": the end
};

class TouchClaims : public Dispatcher, public ::testing::WithParamInterface<ClaimCase> {};

// One press, move and release of the left button take a single touch through its whole life. The
// marks show who was offered it and who followed it.
TEST_P(TouchClaims, MovesAndEndsReachOnlyClaimersUntilOneSwallows) {
  char name = 'a';
  int priority = 1;
  for (const TouchListenerSpec& spec : GetParam().listeners) {
    EventListenerTouchOneByOne* listener = EventListenerTouchOneByOne::create();
    listener->setSwallowTouches(spec.swallows);
    // `name` and `spec` are captured by value because both change or end with the loop, while the
    // callbacks run after it.
    listener->onTouchBegan = [this, name, spec](engine::Touch*, engine::Event*) {
      log += std::string(1, name) + "+";
      return spec.claims;
    };
    listener->onTouchMoved = [this, name](engine::Touch*, engine::Event*) { log += std::string(1, name) + "~"; };
    listener->onTouchEnded = [this, name](engine::Touch*, engine::Event*) { log += std::string(1, name) + "."; };
    dispatcher()->addEventListenerWithFixedPriority(listener, priority++);
    ++name;
  }
  dispatcher()->onMouseButton(MouseButton::LEFT, true, Vec2(10, 10));
  dispatcher()->onMouseMove(Vec2(20, 20));
  dispatcher()->onMouseButton(MouseButton::LEFT, false, Vec2(20, 20));
  EXPECT_EQ(log, GetParam().expected);
}

// In the swallowing case 'a' claims and lets the touch pass, then 'b' claims and swallows it, so
// 'c' is not even offered it. The moves and the end then go to 'a' and 'b' alone: "a+b+a~b~a.b.".
const ClaimCase kClaimCases[] = {
    {"NobodyClaims", {{false, false}, {false, false}}, "a+b+"},
    {"EveryoneClaimsWithoutSwallowing", {{true, false}, {true, false}}, "a+b+a~b~a.b."},
    {"OnlyTheClaimerHearsTheRest", {{false, false}, {true, false}, {false, false}}, "a+b+c+b~b."},
    {"ASwallowingClaimerHidesTheTouchFromLaterOnes", {{true, false}, {true, true}, {true, false}}, "a+b+a~b~a.b."},
    {"ASwallowerThatDeclinesHidesNothing", {{false, true}, {true, false}}, "a+b+b~b."},
};
INSTANTIATE_TEST_SUITE_P(Cases, TouchClaims, ::testing::ValuesIn(kClaimCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The claim must end with the registration. The first move logs "~" and removes the listener, so
// the second move and the release find nobody to tell.
TEST_F(Dispatcher, AListenerRemovedDuringATouchHearsNoMoreOfIt) {
  EventListenerTouchOneByOne* listener = EventListenerTouchOneByOne::create();
  listener->onTouchBegan = [](engine::Touch*, engine::Event*) { return true; };
  listener->onTouchMoved = [this, listener](engine::Touch*, engine::Event*) {
    log += "~";
    dispatcher()->removeEventListener(listener);
  };
  listener->onTouchEnded = [this](engine::Touch*, engine::Event*) { log += "."; };
  dispatcher()->addEventListenerWithFixedPriority(listener, 1);
  // Registered after the touch began: it claimed nothing.
  EventListenerTouchOneByOne* late = EventListenerTouchOneByOne::create();
  late->onTouchBegan = [](engine::Touch*, engine::Event*) { return true; };
  late->onTouchMoved = [this](engine::Touch*, engine::Event*) { log += "late"; };

  dispatcher()->onMouseButton(MouseButton::LEFT, true, Vec2(10, 10));
  // Added between the press and the first move. It would claim any touch offered to it, but the
  // offer was made at the press, so "late" must not appear.
  dispatcher()->addEventListenerWithFixedPriority(late, 2);
  dispatcher()->onMouseMove(Vec2(20, 20));
  dispatcher()->onMouseMove(Vec2(30, 20));
  dispatcher()->onMouseButton(MouseButton::LEFT, false, Vec2(30, 20));
  EXPECT_EQ(log, "~");
}

// --- The window's input ---

// The headless view is 1136 × 640 design points: GL y = 640 − view y.
TEST_F(Dispatcher, TheLeftButtonIsATouchWithLocationsInBothFrames) {
  std::vector<std::string> steps;
  EventListenerTouchOneByOne* listener = EventListenerTouchOneByOne::create();
  // Writes each position as whole numbers, which is exact for the whole coordinates used here.
  // `steps` is captured by reference and outlives the dispatches below.
  auto record = [&steps](const char* step, engine::Touch* touch) {
    Vec2 at = touch->getLocation();
    Vec2 view = touch->getLocationInView();
    Vec2 previous = touch->getPreviousLocation();
    Vec2 start = touch->getStartLocation();
    steps.push_back(std::string(step) + " id " + std::to_string(touch->getID()) + " at " + std::to_string(int(at.x)) +
                    "," + std::to_string(int(at.y)) + " view " + std::to_string(int(view.x)) + "," +
                    std::to_string(int(view.y)) + " previous " + std::to_string(int(previous.x)) + "," +
                    std::to_string(int(previous.y)) + " start " + std::to_string(int(start.x)) + "," +
                    std::to_string(int(start.y)));
  };
  listener->onTouchBegan = [&](engine::Touch* touch, engine::Event*) {
    record("began", touch);
    // Without the claim the moves and the end would not reach this listener.
    return true;
  };
  listener->onTouchMoved = [&](engine::Touch* touch, engine::Event*) { record("moved", touch); };
  listener->onTouchEnded = [&](engine::Touch* touch, engine::Event*) { record("ended", touch); };
  dispatcher()->addEventListenerWithFixedPriority(listener, 1);

  dispatcher()->onMouseMove(Vec2(5, 5));  // no button held: no touch
  dispatcher()->onMouseButton(MouseButton::LEFT, true, Vec2(100, 40));
  dispatcher()->onMouseButton(MouseButton::LEFT, true, Vec2(101, 40));  // a second press: nothing
  dispatcher()->onMouseMove(Vec2(150, 90));
  dispatcher()->onMouseButton(MouseButton::LEFT, false, Vec2(160, 100));
  dispatcher()->onMouseButton(MouseButton::LEFT, false, Vec2(160, 100));  // no touch to end
  // The press at view y 40 gives GL y 640 - 40 = 600. The move still reports 100,600 as its
  // previous place and not 101,600, so the second press left no trace. At the end "previous" has
  // advanced to 150,550, while "start" stays where the touch began.
  EXPECT_EQ(steps, (std::vector<std::string>{
                       "began id 0 at 100,600 view 100,40 previous 100,600 start 100,600",
                       "moved id 0 at 150,550 view 150,90 previous 100,600 start 100,600",
                       "ended id 0 at 160,540 view 160,100 previous 150,550 start 100,600",
                   }));
}

struct ButtonCase {
  const char* name;
  MouseButton button;
  // The digit after "down" or "up" is the numeric value of the button.
  const char* expected;
};

class MouseButtons : public Dispatcher, public ::testing::WithParamInterface<ButtonCase> {};

// Both listeners have the same priority, so the expected order, touch before mouse event, does not
// come from the priorities.
TEST_P(MouseButtons, EveryButtonIsAMouseEventAndOnlyTheLeftATouch) {
  EventListenerTouchOneByOne* touches = EventListenerTouchOneByOne::create();
  touches->onTouchBegan = [this](engine::Touch*, engine::Event*) {
    log += "touch+ ";
    return true;
  };
  touches->onTouchEnded = [this](engine::Touch*, engine::Event*) { log += "touch. "; };
  engine::EventListenerMouse* mouse = engine::EventListenerMouse::create();
  mouse->onMouseDown = [this](engine::EventMouse* event) {
    log += "down" + std::to_string(static_cast<int>(event->getMouseButton())) + " ";
  };
  mouse->onMouseUp = [this](engine::EventMouse* event) {
    log += "up" + std::to_string(static_cast<int>(event->getMouseButton())) + " ";
  };
  dispatcher()->addEventListenerWithFixedPriority(touches, 1);
  dispatcher()->addEventListenerWithFixedPriority(mouse, 1);
  dispatcher()->onMouseButton(GetParam().button, true, Vec2(1, 1));
  dispatcher()->onMouseButton(GetParam().button, false, Vec2(1, 1));
  EXPECT_EQ(log, GetParam().expected);
}

const ButtonCase kButtonCases[] = {
    {"Left", MouseButton::LEFT, "touch+ down0 touch. up0 "},
    {"Right", MouseButton::RIGHT, "down1 up1 "},
    {"Middle", MouseButton::MIDDLE, "down2 up2 "},
};
INSTANTIATE_TEST_SUITE_P(Cases, MouseButtons, ::testing::ValuesIn(kButtonCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Dispatcher, MouseEventsCarryTheCursorWithYUpAndTheScrollAsItCame) {
  std::vector<std::string> events;
  // std::to_string prints six decimals and the scroll keeps four characters of them: 1.500000
  // becomes "1.50" and -2.000000 becomes "-2.0".
  auto describe = [&events](const char* what, engine::EventMouse* event) {
    events.push_back(
        std::string(what) + " button " + std::to_string(static_cast<int>(event->getMouseButton())) + " cursor " +
        std::to_string(int(event->getCursorX())) + "," + std::to_string(int(event->getCursorY())) + " view " +
        std::to_string(int(event->getLocationInView().x)) + "," + std::to_string(int(event->getLocationInView().y)) +
        " scroll " + std::to_string(event->getScrollX()).substr(0, 4) + "," +
        std::to_string(event->getScrollY()).substr(0, 4));
  };
  engine::EventListenerMouse* mouse = engine::EventListenerMouse::create();
  mouse->onMouseDown = [&](engine::EventMouse* event) { describe("down", event); };
  mouse->onMouseUp = [&](engine::EventMouse* event) { describe("up", event); };
  mouse->onMouseMove = [&](engine::EventMouse* event) { describe("move", event); };
  mouse->onMouseScroll = [&](engine::EventMouse* event) { describe("scroll", event); };
  dispatcher()->addEventListenerWithFixedPriority(mouse, 1);

  dispatcher()->onMouseMove(Vec2(0, 0));
  dispatcher()->onMouseButton(MouseButton::RIGHT, true, Vec2(30, 640));
  dispatcher()->onMouseButton(MouseButton::RIGHT, false, Vec2(30, 640));
  dispatcher()->onMouseScroll(1.5f, -2.0f, Vec2(200, 100));
  // Cursor y is 640 minus view y: 0 becomes 640, 640 becomes 0 and 100 becomes 540. The scroll
  // amounts keep their sign. Moves and scrolls belong to no button and report -1.
  EXPECT_EQ(events, (std::vector<std::string>{
                        "move button -1 cursor 0,640 view 0,0 scroll 0.00,0.00",
                        "down button 1 cursor 30,0 view 30,640 scroll 0.00,0.00",
                        "up button 1 cursor 30,0 view 30,640 scroll 0.00,0.00",
                        "scroll button -1 cursor 200,540 view 200,100 scroll 1.50,-2.0",
                    }));
}

TEST_F(Dispatcher, KeysArriveWithTheEngineNumbersAsPressAndRelease) {
  std::vector<std::string> keys;
  EventListenerKeyboard* listener = EventListenerKeyboard::create();
  listener->onKeyPressed = [&keys](KeyCode code, engine::Event* event) {
    // The cast is unchecked; it relies on a keyboard listener being called with keyboard events
    // only.
    EXPECT_TRUE(static_cast<engine::EventKeyboard*>(event)->isPressed());
    keys.push_back("press " + std::to_string(static_cast<int>(code)));
  };
  listener->onKeyReleased = [&keys](KeyCode code, engine::Event*) {
    keys.push_back("release " + std::to_string(static_cast<int>(code)));
  };
  dispatcher()->addEventListenerWithFixedPriority(listener, 1);
  // Backspace is the input controller's back key, Insert its "highlight down".
  dispatcher()->onKey(KeyCode::KEY_BACKSPACE, true);
  dispatcher()->onKey(KeyCode::KEY_INSERT, true);
  dispatcher()->onKey(KeyCode::KEY_INSERT, false);
  // This key was never pressed, yet its release is delivered: the dispatcher does not pair
  // releases with presses.
  dispatcher()->onKey(KeyCode::KEY_A, false);
  // These numbers are fixed on purpose, so that a reordering of the key codes fails here.
  EXPECT_EQ(keys, (std::vector<std::string>{"press 7", "press 20", "release 20", "release 124"}));
}

TEST_F(Dispatcher, AnAccelerationListenerRegistersAndTheWindowNeverFeedsIt) {
  int calls = 0;
  // An own reference is needed because isRegistered() is still asked after the dispatcher has let
  // go and the frames below have drained the pool.
  RefPtr<engine::EventListenerAcceleration> listener(
      engine::EventListenerAcceleration::create([&calls](engine::Acceleration*, engine::Event*) { ++calls; }));
  dispatcher()->addEventListenerWithFixedPriority(listener.get(), 1);
  EXPECT_TRUE(listener->isRegistered());
  // One input of each kind follows, then three whole frames, so neither direct input nor the frame
  // loop may reach the callback.
  dispatcher()->onKey(KeyCode::KEY_A, true);
  dispatcher()->onMouseButton(MouseButton::LEFT, true, Vec2(1, 1));
  dispatcher()->onMouseMove(Vec2(2, 2));
  dispatcher()->onMouseButton(MouseButton::LEFT, false, Vec2(2, 2));
  dispatcher()->onMouseScroll(0, 1, Vec2(2, 2));
  frames(3);
  EXPECT_EQ(calls, 0);
  dispatcher()->removeEventListener(listener.get());
  EXPECT_FALSE(listener->isRegistered());
}

// The director links its dispatcher to the view it is given and must undo the link on the view it
// gives up, or input from the old window would still arrive.
TEST_F(Dispatcher, IsTheViewsInputHandler) {
  EXPECT_EQ(director()->getOpenGLView()->getInputHandler(), dispatcher());
  engine::GLView* other = engine::GLView::createHeadless("other", engine::Size(100, 100));
  engine::GLView* first = director()->getOpenGLView();
  // The director may hold the last reference to the old view. Keeping one here allows the view to
  // be questioned after the change; the release at the end balances it.
  first->retain();
  director()->setOpenGLView(other);
  EXPECT_EQ(first->getInputHandler(), nullptr);
  EXPECT_EQ(other->getInputHandler(), dispatcher());
  first->release();
}

}  // namespace
