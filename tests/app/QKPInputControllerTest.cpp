// The input controller against stand-in characters: held directions and their sum, the
// characters' actions, linker motors on a real Box2D joint, the bindings' filters, listeners,
// the camera's tracking and queries, and the keyboard listener as SDL key events reach it.
#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/input/QKPInputController.h"
#include "app/util/QKObjectModelHolder.h"
#include "engine/EngineTestSupport.h"
#include "engine/events/EventDispatcher.h"
#include "model/QKAttributeFundamental.h"
#include "model/QKAttributePoint.h"
#include "models/QKModelAssets.h"
#include "models/QKModelLevelSection.h"
#include "models/QKModelLinker.h"
#include "models/QKModelObjectAssetKinds.h"
#include "models/QKModelObjectButtons.h"
#include "models/components/QKModelCharacterComponents.h"
#include "package/QKModelController.h"
#include "support/SdlWindow.h"
#include "support/StandInCharacter.h"

namespace {

using engine::Vec2;

class InputController : public enginetest::HeadlessEngineTest {
 protected:
  void TearDown() override {
    // Goes before the engine fixture's own teardown, because destroying the controller also takes
    // its keyboard listener out of the engine's event dispatcher.
    QKPInputController::destroyInstance();
    QKPInputController::installNavigator(nullptr);
    // Level sections left here would be counted by the next call of startCharactersCenter, which
    // reads the models of this shared controller.
    QKModelController::getInstance()->clear();
    enginetest::HeadlessEngineTest::TearDown();
  }
  // Makes the controller when there is none, so the first call in a test also decides when the
  // keyboard listener is registered.
  static QKPInputController* controller() { return QKPInputController::getInstance(); }
  // A stand-in under control, held by the controller.
  static StandInCharacter* controlled(bool character = true) {
    StandInCharacter* made = StandInCharacter::create(character);
    controller()->addCharacter(made);
    return made;
  }
};

// --- held directions ---

struct Step {
  bool press;
  // 1 adds (0, 1) to the direction, 2 adds (0, -1), 3 adds (1, 0) and 4 adds (-1, 0).
  int action;
};

struct DirectionCase {
  // Becomes the end of the generated test's name, so googletest needs it unique in its table and
  // made of letters and digits.
  const char* name;
  std::vector<Step> steps;
  Vec2 expected;
};

// Presses of one direction add up, but a single release clears them all: 1 pressed twice and
// released once gives (0, 0), not (0, 1), while 2 pressed twice gives (0, -2).
const DirectionCase kDirections[] = {
    {"UpTwiceReleasedOnceIsNoDirection", {{true, 1}, {true, 1}, {false, 1}}, {0, 0}},
    {"UpAndRightIsNotNormalised", {{true, 1}, {true, 3}}, {1, 1}},
    {"DownTwiceCountsTwice", {{true, 2}, {true, 2}}, {0, -2}},
    {"LeftThenRightReleased", {{true, 4}, {true, 3}, {false, 3}}, {-1, 0}},
    {"OtherActionsAddNothing", {{true, 10}, {true, 5}, {true, 12}}, {0, 0}},
};

class HeldDirections : public InputController, public ::testing::WithParamInterface<DirectionCase> {};

TEST_P(HeldDirections, SumIntoTheMoveDirectionOfLivingObjects) {
  StandInCharacter* character = controlled();
  StandInCharacter* actor = controlled(false);
  StandInCharacter* dead = controlled();
  // Set after joining, so the object is in the controller's list and is passed over for its state,
  // not for being absent.
  dead->currentState = QKPControlledObject::kStateDead;
  dead->moveDirectionCount = 0;  // the direction given when it joined
  for (const Step& step : GetParam().steps) {
    step.press ? controller()->pressAction(step.action, nullptr) : controller()->releaseAction(step.action, nullptr);
  }
  EXPECT_EQ(controller()->directionVector(), GetParam().expected);
  EXPECT_EQ(character->moveDirection, GetParam().expected);
  EXPECT_EQ(actor->moveDirection, GetParam().expected);
  // The count is checked and not the direction, since a case that expects (0, 0) could not tell a
  // skipped object from one that was given zero.
  EXPECT_EQ(dead->moveDirectionCount, 0);
}

INSTANTIATE_TEST_SUITE_P(InputController, HeldDirections, ::testing::ValuesIn(kDirections),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(InputController, AnObjectAddedLaterTakesTheHeldDirection) {
  // Nothing is under control yet: the controller keeps the held direction itself and hands it over
  // in addCharacter.
  controller()->pressAction(3, nullptr);
  StandInCharacter* late = controlled();
  EXPECT_EQ(late->moveDirection, Vec2(1, 0));
}

TEST_F(InputController, DisabledInputChangesNothingButDispatchStillRunsBindings) {
  StandInCharacter* character = controlled();
  int calls = 0;
  // The address is the key under which unbindComponent would find the binding; the last argument
  // is the source filter, and 0 lets any source through.
  controller()->bindAction(
      11, &calls, [&calls](engine::Ref*) { ++calls; }, 0);
  controller()->setInputEnabled(false);
  controller()->pressAction(1, nullptr);
  controller()->pressAction(5, nullptr);
  controller()->pressAction(11, nullptr);
  controller()->releaseAction(11, nullptr);
  EXPECT_EQ(controller()->directionVector(), Vec2::ZERO);
  // Directions are kept in moveDirection and not in calls, which is why the direction vector has
  // its own check above.
  EXPECT_TRUE(character->calls.empty());
  EXPECT_EQ(calls, 0);
  // Input is still disabled here: the switch stops pressAction and releaseAction, while a direct
  // dispatch goes straight to the bindings.
  controller()->dispatchAction(nullptr, 11, 0);
  EXPECT_EQ(calls, 1);
}

// --- the characters' own actions ---

TEST_F(InputController, CharacterActionsReachLivingCharactersOnly) {
  StandInCharacter* character = controlled();
  StandInCharacter* actor = controlled(false);
  StandInCharacter* dead = controlled();
  dead->currentState = QKPControlledObject::kStateDead;
  for (int action = 5; action <= 8; ++action) controller()->pressAction(action, nullptr);
  for (int action = 5; action <= 8; ++action) controller()->releaseAction(action, nullptr);
  // In the lean entries the first sign tells a press (+) from a release (-) and the last sign the
  // side: 6 gives "+lean+" then "-lean+", 7 gives "+lean-" then "-lean-".
  EXPECT_EQ(character->calls, (std::vector<std::string>{"jump", "+lean+", "+lean-", "action on", "releaseJump",
                                                        "-lean+", "-lean-", "action off"}));
  EXPECT_TRUE(actor->calls.empty());
  EXPECT_TRUE(dead->calls.empty());
}

TEST_F(InputController, ListenersFollowTheirActionUntilTheyLeave) {
  // Made without controlled(), so these two hear the controller as listeners alone and not as
  // controlled objects.
  StandInCharacter* spawner = StandInCharacter::create(false);
  StandInCharacter* other = StandInCharacter::create(false);
  controller()->addActionListener(spawner, 8);
  controller()->addActionListener(other, 5);
  controller()->pressAction(8, nullptr);
  EXPECT_TRUE(spawner->inputActive);
  EXPECT_FALSE(other->inputActive);
  controller()->releaseAction(8, nullptr);
  EXPECT_FALSE(spawner->inputActive);
  controller()->removeActionListener(spawner);
  // The release above left inputActive false, so a listener that was still registered would show
  // up here as true.
  controller()->pressAction(8, nullptr);
  EXPECT_FALSE(spawner->inputActive);
  controller()->clearActionListeners();
  controller()->pressAction(5, nullptr);
  EXPECT_FALSE(other->inputActive);
}

// --- bindings ---

// A node carrying a button model of the runtime id, or no model (id 0).
engine::Node* sourceWithModel(std::uint32_t id) {
  engine::Node* node = engine::Node::create();
  if (id != 0) {
    std::shared_ptr<QKModelObjectButton> model = QKModelObjectButton::create();
    // Set by hand so that the filter tables can name the id.
    model->setId(id);
    node->setUserObject(QKObjectModelHolder::create(model));
  }
  return node;
}

struct FilterCase {
  const char* name;
  std::uint32_t filter;
  // When true, sourceId is not used. No source differs from a source without a model: the first
  // passes filter 5, the second does not.
  bool nullSource;
  std::uint32_t sourceId;  // the source's model id; 0: a source without a model
  bool fires;
};

const FilterCase kFilters[] = {
    {"OwnSource", 5, false, 5, true},           {"NullSource", 5, true, 0, true},
    {"OtherSource", 5, false, 6, false},        {"SourceWithoutModel", 5, false, 0, false},
    {"AnySourceForFilter0", 0, false, 6, true}, {"NullSourceForFilter0", 0, true, 0, true},
};

class BindingFilter : public InputController, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(BindingFilter, FiresForItsSourceAndForNoSourceOnPressAndRelease) {
  std::vector<std::string> calls;
  int target = 0;
  controller()->bindAction(
      11, &target, [&calls](engine::Ref*) { calls.push_back("press"); }, GetParam().filter);
  controller()->bindAction(
      12, &target, [&calls](engine::Ref*) { calls.push_back("release"); }, GetParam().filter);
  engine::Ref* source = GetParam().nullSource ? nullptr : sourceWithModel(GetParam().sourceId);
  // 11 is only pressed and 12 only released, so each entry in calls can be traced to one of the
  // two methods.
  controller()->pressAction(11, source);
  controller()->releaseAction(12, source);
  const std::vector<std::string> expected =
      GetParam().fires ? std::vector<std::string>{"press", "release"} : std::vector<std::string>{};
  EXPECT_EQ(calls, expected);
}

INSTANTIATE_TEST_SUITE_P(InputController, BindingFilter, ::testing::ValuesIn(kFilters),
                         [](const auto& info) { return std::string(info.param.name); });

struct DispatchCase {
  const char* name;
  std::uint32_t filter;
  std::uint32_t id;
  bool fires;
};

// Here 0 is a wildcard on both sides: filter 0 passes id 6, and id 0 passes filter 5. Two ids that
// are not 0 must be equal, so 5 against 6 does not fire.
const DispatchCase kDispatches[] = {
    {"Filter0Id0", 0, 0, true}, {"Id0FiresEveryFilter", 5, 0, true}, {"SameId", 5, 5, true},
    {"OtherId", 5, 6, false},   {"Filter0AnyId", 0, 6, true},
};

class DispatchFilter : public InputController, public ::testing::WithParamInterface<DispatchCase> {};

TEST_P(DispatchFilter, ComparesTheGivenIdNotTheSourcesModel) {
  int calls = 0;
  controller()->bindAction(
      14, &calls, [&calls](engine::Ref*) { ++calls; }, GetParam().filter);
  // The source's model would not pass the filter; only the id counts here.
  controller()->dispatchAction(sourceWithModel(99), 14, GetParam().id);
  EXPECT_EQ(calls, GetParam().fires ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(InputController, DispatchFilter, ::testing::ValuesIn(kDispatches),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(InputController, ACallbackMayUnbindAndBindWhileTheActionRuns) {
  std::vector<std::string> calls;
  int first = 0;
  int second = 0;
  QKPInputController* input = controller();
  input->bindAction(
      11, &first,
      [&](engine::Ref*) {
        calls.push_back("first");
        // The running action works on the bindings as they were when it began: second still gets
        // its call although it is unbound here, and the binding added next waits for another
        // press.
        input->unbindComponent(&second);
        input->bindAction(
            11, &calls, [&calls](engine::Ref*) { calls.push_back("late"); }, 0);
      },
      0);
  input->bindAction(
      11, &second, [&calls](engine::Ref*) { calls.push_back("second"); }, 0);
  input->pressAction(11, nullptr);
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "second"}));
  calls.clear();
  // Left bound, first would run again on the next press, add its own entry and bind another
  // "late".
  input->unbindComponent(&first);
  input->pressAction(11, nullptr);
  EXPECT_EQ(calls, std::vector<std::string>{"late"});
}

// --- linker motors ---

class LinkerMotors : public InputController {
 protected:
  void SetUp() override {
    InputController::SetUp();
    b2BodyDef dynamic;
    dynamic.type = b2_dynamicBody;
    // Dynamic like the wheel, in spite of its name. The world owns both bodies and the joint, so
    // the fixture keeps plain pointers.
    b2Body* ground = world_.CreateBody(&dynamic);
    wheel_ = world_.CreateBody(&dynamic);
    b2RevoluteJointDef definition;
    definition.Initialize(ground, wheel_, b2Vec2(0, 0));
    definition.enableMotor = true;
    joint_ = static_cast<b2RevoluteJoint*>(world_.CreateJoint(&definition));
    linker_ = QKModelLinker::create();
    // The unit of the expected motor speeds: a held press of 10 counts +3 and a held press of 9
    // counts -3.
    linker_->findAttributeOfType<QKAttributeFloat>("Speed")->setValue(3.0f, true);
    controller()->addLinkerMotor(joint_, linker_);
  }

  // Never stepped: the tests read the speed set on the joint, so gravity plays no part. As a
  // member it outlives TearDown, so the controller that drives the joint is gone before the joint
  // is.
  b2World world_{b2Vec2(0, -10)};
  b2Body* wheel_ = nullptr;
  b2RevoluteJoint* joint_ = nullptr;
  std::shared_ptr<QKModelLinker> linker_;
};

TEST_F(LinkerMotors, HeldRotationsSetTheMotorSpeedAndOneReleaseClearsThemAll) {
  // The speed is (presses of 10 - presses of 9) * 3: two presses give 6, one of 9 makes it (2 - 1)
  // * 3 = 3, the release of 10 drops both of its presses and leaves -3, and the release of 9
  // leaves 0.
  controller()->pressAction(10, nullptr);
  controller()->pressAction(10, nullptr);
  EXPECT_FLOAT_EQ(joint_->GetMotorSpeed(), 6.0f);
  controller()->pressAction(9, nullptr);
  EXPECT_FLOAT_EQ(joint_->GetMotorSpeed(), 3.0f);
  controller()->releaseAction(10, nullptr);
  EXPECT_FLOAT_EQ(joint_->GetMotorSpeed(), -3.0f);
  controller()->releaseAction(9, nullptr);
  EXPECT_FLOAT_EQ(joint_->GetMotorSpeed(), 0.0f);
  EXPECT_FLOAT_EQ(controller()->linkerSpeed(*linker_), 0.0f);
}

TEST_F(LinkerMotors, AResetKeepsTheMotorsAndADestroyedBodyTakesItsMotorsAlong) {
  controller()->reset();
  controller()->pressAction(10, nullptr);
  EXPECT_FLOAT_EQ(joint_->GetMotorSpeed(), 3.0f);
  b2BodyDef lone;
  // A body without a joint matches no motor, so the count stays at 1.
  controller()->removeLinkerMotorsOf({world_.CreateBody(&lone)});
  EXPECT_EQ(controller()->linkerMotorCount(), 1u);
  // Box2D destroys a body's joints along with it, so the motors must be dropped for a body that
  // goes. The wheel is only named here and stays in the world, which keeps joint_ readable below.
  controller()->removeLinkerMotorsOf({wheel_});
  EXPECT_EQ(controller()->linkerMotorCount(), 0u);
  // A motor still in the list would be set back to 0 by this release; the 3 from the press shows
  // that it has left.
  controller()->releaseAction(10, nullptr);
  EXPECT_FLOAT_EQ(joint_->GetMotorSpeed(), 3.0f);  // no longer driven
}

// --- characters' lives ---

TEST_F(InputController, ALivingCharacterIsAssumedUntilOneIsAddedAndAgainAfterAReset) {
  EXPECT_TRUE(controller()->hasLivingCharacter());
  StandInCharacter* one = controlled();
  StandInCharacter* two = controlled(false);
  EXPECT_TRUE(controller()->hasLivingCharacter());
  one->currentState = QKPControlledObject::kStateDead;
  // Any living controlled object is enough, character or not: two was made with false and still
  // counts.
  EXPECT_TRUE(controller()->hasLivingCharacter());
  two->currentState = QKPControlledObject::kStateDead;
  EXPECT_FALSE(controller()->hasLivingCharacter());
  // A removed character (one without a defeated look goes on to 7 at once) does not live either.
  one->currentState = QKPControlledObject::kStateRemoved;
  EXPECT_FALSE(controller()->hasLivingCharacter());
  two->currentState = 0;  // idle
  EXPECT_TRUE(controller()->hasLivingCharacter());
  // Empties the list, so the answer goes back to the one given before anything was added.
  controller()->reset();
  EXPECT_TRUE(controller()->hasLivingCharacter());
  EXPECT_TRUE(controller()->characters().empty());
}

TEST_F(InputController, KillingEmptiesTheCharactersPowerupsFirst) {
  StandInCharacter* character = controlled();
  StandInCharacter* actor = controlled(false);
  controller()->killCharacters();
  // The vectors are compared in order, so a state change ahead of the clearing would fail here.
  // The object that is no character gets no clearing at all.
  EXPECT_EQ(character->calls, (std::vector<std::string>{"powerups cleared", "state 4"}));
  EXPECT_EQ(actor->calls, std::vector<std::string>{"state 4"});
}

TEST_F(InputController, PlacingAndShiftingMoveCharactersByTheirMovementKind) {
  StandInCharacter* physical = controlled();
  physical->setPosition(Vec2(100, 200));
  StandInCharacter* direct = controlled();
  direct->directMovement = true;
  direct->target = Vec2(10, 10);
  StandInCharacter* dead = controlled();
  dead->currentState = QKPControlledObject::kStateDead;

  // A character moved by physics gets its position plus the shift, (100 + 5, 200 - 5), as a
  // physics call. One with direct movement has its target shifted instead, from (10, 10) to (15,
  // 5), and the dead one is passed over.
  controller()->shiftControlled(5, -5, false);
  EXPECT_EQ(physical->calls, std::vector<std::string>{"physics 105,195"});
  EXPECT_EQ(direct->target, Vec2(15, 5));
  EXPECT_TRUE(direct->calls.empty());
  EXPECT_TRUE(dead->calls.empty());
  controller()->shiftControlled(0, 0, false);  // no move: the body is left alone
  EXPECT_EQ(physical->calls.size(), 1u);

  // Placing, unlike shifting, reaches the dead too, and sets the target as well as the body.
  controller()->placeCharacters(Vec2(40, 50));
  EXPECT_EQ(dead->calls, (std::vector<std::string>{"physics 40,50", "update"}));
  EXPECT_EQ(dead->target, Vec2(40, 50));
}

TEST_F(InputController, JoystickStepsReachEveryCharacterDeadOrAlive) {
  StandInCharacter* dead = controlled();
  dead->currentState = QKPControlledObject::kStateDead;
  StandInCharacter* actor = controlled(false);
  // Joystick steps are sorted by kind and not by state: the dead character gets them, the living
  // object that is no character does not.
  controller()->joystickInput(2, -1);
  EXPECT_EQ(dead->joystickSteps, std::vector<Vec2>{Vec2(2, -1)});
  EXPECT_TRUE(actor->joystickSteps.empty());
}

// --- the camera's tracking and queries ---

TEST_F(InputController, TheFirstCharacterIsTrackedAtOnceASecondFadesIn) {
  StandInCharacter* first = controlled();
  first->setPosition(Vec2(100, 0));
  controller()->updateCharacterTracking();
  EXPECT_EQ(controller()->trackedPosition(), Vec2(100, 0));

  StandInCharacter* second = controlled();
  second->setPosition(Vec2(300, 0));
  controller()->updateCharacterTracking();
  EXPECT_EQ(controller()->trackedPosition(), Vec2(100, 0));  // weight 0 for now
  // Starts at 1 for the update above, which took the second character in at weight 0.
  int frames = 1;
  // x is 100 + 200 * the second character's share, so 199 is reached at a share of 0.495, just
  // short of equal weights. The limit of 200 ends the loop if the fade stalls.
  while (controller()->trackedPosition().x < 199.0f && frames < 200) {
    controller()->updateCharacterTracking();
    ++frames;
  }
  // Equal weights after about 67 frames: the middle.
  EXPECT_NEAR(frames, 67, 2);
  EXPECT_NEAR(controller()->trackedPosition().x, 200.0f, 1.5f);

  // A dead character fades out and is dropped; the survivor is followed again.
  second->currentState = QKPControlledObject::kStateDead;
  for (int i = 0; i < 200; ++i) controller()->updateCharacterTracking();
  // An exact match needs the dead character to be out of the mean altogether; even a small
  // remaining share would pull x towards 300.
  EXPECT_EQ(controller()->trackedPosition(), Vec2(100, 0));
}

TEST_F(InputController, TheCharactersBoundsAreTheUnionOfTheirBodiesInPixels) {
  // With nothing under control the bounds are empty.
  EXPECT_EQ(controller()->charactersBounds().size, engine::Size(0, 0));
  StandInCharacter* one = controlled();
  one->box = b2AABB{{1, 2}, {3, 4}};
  StandInCharacter* two = controlled(false);
  two->box = b2AABB{{-1, 3}, {2, 5}};
  const engine::Rect bounds = controller()->charactersBounds();
  // The union in metres runs from (-1, 2) to (3, 5). At 20 pixels a metre that is an origin of
  // (-20, 40) and a size of 4 * 20 by 3 * 20.
  EXPECT_EQ(bounds.origin, Vec2(-20, 40));
  EXPECT_EQ(bounds.size, engine::Size(80, 60));
}

TEST_F(InputController, TheFirstCharactersHealthAndDepthComeFromItsAsset) {
  EXPECT_FALSE(controller()->firstCharacterHealth());
  EXPECT_EQ(controller()->firstCharacterZOrder(), 0);
  std::shared_ptr<QKModelAssetCharacter> asset = QKModelAssetCharacter::create();
  std::shared_ptr<QKModelComponentHealth> health = QKModelComponentHealth::create();
  // Added ahead of the health so that the lookup has to pick the component by its type and not
  // take the first child.
  asset->addChild(QKModelComponentDamage::create(), true);
  asset->addChild(health, true);
  std::shared_ptr<QKModelObjectAssetCharacter> placed = QKModelObjectAssetCharacter::create();
  placed->setAsset(asset);
  StandInCharacter* character = controlled();
  // The health is found along this chain: the character's model, that model's asset, then the
  // asset's children.
  character->model = placed;
  character->setLocalZOrder(7);
  EXPECT_EQ(controller()->firstCharacterHealth(), health);
  EXPECT_EQ(controller()->firstCharacterZOrder(), 7);
}

TEST_F(InputController, TheStartCenterIsTheMeanOfTheInitialSectionsCharacters) {
  // Without sections there are no characters to divide by, and the result is zero.
  EXPECT_EQ(QKPInputController::startCharactersCenter(), Vec2::ZERO);
  auto section = [](bool initial, std::vector<Vec2> characters) {
    std::shared_ptr<QKModelLevelSection> made = QKModelLevelSection::create();
    made->findAttributeOfType<QKAttributeBool>("Init Section")->setValue(initial, true);
    for (const Vec2& position : characters) {
      std::shared_ptr<QKModelObjectAssetCharacter> character = QKModelObjectAssetCharacter::create();
      character->findAttributeOfType<QKAttributePoint>("Position")->setValue(position, true);
      made->addChild(character, true);
    }
    made->addChild(QKModelObjectAssetUnit::create(), true);  // not a character
    QKModelController::getInstance()->addModel(made, QKModel::kAppend);
  };
  section(true, {{0, 0}, {100, 40}});
  section(false, {{1000, 1000}});
  section(true, {{50, 20}});
  // Three characters count: (0 + 100 + 50) / 3 = 50 and (0 + 40 + 20) / 3 = 20. The one at (1000,
  // 1000) is in a section that is not initial, and the units are no characters.
  EXPECT_EQ(QKPInputController::startCharactersCenter(), Vec2(50, 20));
}

// --- the keyboard, through the window ---

class KeyboardListener : public InputController {
 protected:
  void SetUp() override {
    InputController::SetUp();
    sdltest::useSharedWindow();
    // The list is static and would otherwise still hold the actions of the test before.
    actions_.clear();
    QKPInputController::installNavigator([](int action) { actions_.push_back(action); });
  }
  static std::size_t keyboardListeners() {
    return director()->getEventDispatcher()->listenerCount(engine::EventListener::Type::KEYBOARD);
  }
  // Static so that the navigator's lambda can reach it without a capture.
  static std::vector<int> actions_;
};

std::vector<int> KeyboardListener::actions_;

TEST_F(KeyboardListener, ReleasesOfTheNavigationKeysReachTheRunningScreen) {
  // Called for its effect: making the controller registers the keyboard listener.
  controller();
  for (SDL_Scancode key : {SDL_SCANCODE_LGUI, SDL_SCANCODE_INSERT, SDL_SCANCODE_HOME, SDL_SCANCODE_PAGEUP,
                           SDL_SCANCODE_DELETE, SDL_SCANCODE_UP, SDL_SCANCODE_LEFT, SDL_SCANCODE_RETURN}) {
    sdltest::pushKey(key, true);
  }
  sdltest::frame();
  EXPECT_TRUE(actions_.empty());  // presses only log
  // The first five keys give 12, 13, 14, 15 and 11 in this order; UP, LEFT and RETURN give no
  // action.
  for (SDL_Scancode key : {SDL_SCANCODE_LGUI, SDL_SCANCODE_INSERT, SDL_SCANCODE_HOME, SDL_SCANCODE_PAGEUP,
                           SDL_SCANCODE_DELETE, SDL_SCANCODE_UP, SDL_SCANCODE_LEFT, SDL_SCANCODE_RETURN}) {
    sdltest::pushKey(key, false);
  }
  sdltest::frame();
  // The arrows have engine codes of their own, which navigate nothing.
  EXPECT_EQ(actions_, (std::vector<int>{12, 13, 14, 15, 11}));
}

TEST_F(KeyboardListener, IsRegisteredOnceAndOnlyWhileAControllerMadeItExists) {
  // Kept because a second controller is about to take over as the shared instance, after which
  // getInstance no longer leads to this one.
  QKPInputController* interfaceController = controller();
  EXPECT_EQ(keyboardListeners(), 1u);
  // The game field's own controller takes over the one listener.
  new QKPInputController();
  EXPECT_EQ(keyboardListeners(), 1u);
  // Destroys the second controller, the current instance, and the listener goes with it although
  // the first controller still exists.
  QKPInputController::destroyInstance();  // the game field goes
  EXPECT_EQ(keyboardListeners(), 0u);
  // destroyInstance did not reach this one, so it has to be released by hand.
  interfaceController->release();
  sdltest::pushKeyStroke(SDL_SCANCODE_DELETE);
  sdltest::frame();
  // With no listener registered, the release of Delete has no way to the navigator.
  EXPECT_TRUE(actions_.empty());
  // A controller the game field makes itself brings no listener...
  auto* next = new QKPInputController();
  EXPECT_EQ(keyboardListeners(), 0u);
  next->release();
  // ...the next one asked for does, once however often it is remade.
  for (int i = 0; i < 3; ++i) {
    QKPInputController::destroyInstance();
    controller();
  }
  EXPECT_EQ(keyboardListeners(), 1u);
  sdltest::pushKeyStroke(SDL_SCANCODE_DELETE);
  sdltest::frame();
  // One entry for one key stroke: a listener left over from an earlier round would have added a
  // second 11.
  EXPECT_EQ(actions_, std::vector<int>{11});
}

}  // namespace
