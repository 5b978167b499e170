// The parts of the game field: the camera's scrolling and frame edges, the contact listener,
// the depth sort of groups, the asset factory and the physics debug drawer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "engine/2d/SpriteFrame.h"
#include "engine/2d/SpriteFrameCache.h"
#include "engine/SceneTestSupport.h"
#include "models/QKAttributeAnimation.h"
#include "models/QKModelInterfaceObjects.h"
#include "models/QKModelLinker.h"
#include "models/QKModelObjectImages.h"
#include "support/AttributeText.h"
#include "support/LogCapture.h"
#include "support/StandInCharacter.h"
#include "world2d/GLESDebugDraw.h"
#include "world2d/QKPAnimationObject.h"
#include "world2d/QKPAssetFactory.h"
#include "world2d/QKPContactListener.h"
#include "world2d/QKPGameFieldCamera.h"
#include "world2d/QKPObjectAssetKinds.h"
#include "world2d/QKPObjectGroup.h"
#include "world2d/World2dTestSupport.h"

namespace {

using engine::Vec2;
using world2dtest::set;

// Adds nothing to the shared fixture. It gives the loose tests a suite name, and the fixtures that
// derive from it must call its SetUp first and its TearDown last.
class WorldParts : public world2dtest::World2dTest {};

// --- Camera ---

class Camera : public WorldParts {
 protected:
  // One camera, one screen model and one character are enough for the edge rules. The camera is
  // never handed the character: it reaches it through the current input controller, so the
  // character has to be added there.
  void SetUp() override {
    WorldParts::SetUp();
    screen_ = QKModelScreenScene::create();
    camera_ = QKPGameFieldCamera::create();
    camera_->setScreenModel(screen_);
    input_ = new QKPInputController();
    character_ = StandInCharacter::create();
    input_->addCharacter(character_);
  }
  void TearDown() override {
    // Members are destroyed only after TearDown returns, so without this line the camera would
    // outlive whatever the base class takes down.
    camera_ = nullptr;
    WorldParts::TearDown();
  }
  // Sets what happens at one edge of the frame. In these tests index 1 is the top and 3 the
  // bottom; rule 0 lets the camera follow, 1 blocks the character and 2 kills it. The value goes
  // in as text, so the attribute parses it itself.
  void edge(int index, int rule) {
    setByText(*screen_->findAttribute("Object Frame State " + std::to_string(index)), std::to_string(rule));
  }

  std::shared_ptr<QKModelScreenScene> screen_;
  engine::RefPtr<QKPGameFieldCamera> camera_;
  QKPInputController* input_ = nullptr;  // current: destroyed with the globals
  StandInCharacter* character_ = nullptr;
};

// The layer moves against the scroll: at speed 2 one update puts it at -2 while the scroll delta
// reads +2. The second half stops the scroll, so that any further movement comes from following
// alone.
TEST_F(Camera, ScrollsAlongTheGameDirectionAndFollowsPartOfTheOvershoot) {
  QKPGameplaySettings::getInstance()->setCurrentSpeed(2.0f);
  camera_->setFollowTarget(Vec2(500, 300));  // inside the frame
  camera_->update(1.0f / 60.0f);
  EXPECT_NEAR(camera_->getPositionX(), -2.0f, 1e-4f);
  EXPECT_NEAR(camera_->scrollDelta().x, 2.0f, 1e-4f);
  QKPGameplaySettings::getInstance()->setCurrentSpeed(0.0f);
  camera_->setFollowFactor(0.5f);
  // The frame now spans x 2 to 1138 in the level, so 1158 overshoots by 20. With a follow factor
  // of 0.5 the camera takes 10 of them and goes from -2 to -12.
  camera_->setFollowTarget(Vec2(1136 + 2 + 20, 300));  // 20 right of the frame after the scroll
  camera_->update(1.0f / 60.0f);
  EXPECT_NEAR(camera_->getPositionX(), -12.0f, 1e-4f);
  // Exactly (0, 0) keeps the previous target.
  camera_->setFollowTarget(Vec2::ZERO);
  // The target set before the second update is still there, so a caller cannot use the origin
  // itself as a target.
  EXPECT_EQ(camera_->followTarget(), Vec2(1158, 300));
}

// The target at y 650 is 10 above the frame's top at 640. Blocking keeps the camera still and
// hands those 10 points to the character as a push down; following moves the layer down by the
// same 10.
TEST_F(Camera, TopEdgeBlocksOrFollows) {
  QKPGameplaySettings::getInstance()->setCurrentSpeed(0.0f);
  edge(1, 1);  // block
  camera_->setFollowTarget(Vec2(500, 650));
  camera_->update(1.0f / 60.0f);
  EXPECT_FLOAT_EQ(camera_->getPositionY(), 0.0f);
  // Calling back() on an empty vector is undefined, so the test has to stop here when nothing was
  // recorded.
  ASSERT_FALSE(character_->calls.empty());
  EXPECT_EQ(character_->calls.back(), "physics 0,-10");
  edge(1, 0);  // follow
  // The follow target is still the one set above, so the changed edge rule is the only difference
  // between the two updates.
  camera_->update(1.0f / 60.0f);
  EXPECT_FLOAT_EQ(camera_->getPositionY(), -10.0f);
}

// The target leaves the frame on both axes, 100 below and 64 to the right of 1136. The right edge
// alone would make the camera follow, so a position still at zero shows that the kill also cancels
// the sideways movement.
TEST_F(Camera, AKillEdgeKillsAndStopsFollowingOnBothAxes) {
  QKPGameplaySettings::getInstance()->setCurrentSpeed(0.0f);
  edge(3, 2);                                  // bottom kills
  camera_->setFollowTarget(Vec2(1200, -100));  // below and right
  camera_->update(1.0f / 60.0f);
  EXPECT_EQ(camera_->getPosition(), Vec2::ZERO);
  EXPECT_EQ(character_->currentState, 4);
}

TEST_F(Camera, VisibleBoxHoldsFixturesInsideTheFrame) {
  camera_->setPosition(Vec2(-100, 0));
  const b2AABB box = camera_->visibleWorldBox();
  EXPECT_FLOAT_EQ(box.lowerBound.x, (100.0f - 10.0f) * 0.05f);
  EXPECT_FLOAT_EQ(box.upperBound.y, (-10.0f + 660.0f) * 0.05f);
  b2BodyDef definition;
  b2PolygonShape square;
  // SetAsBox takes half extents, so the square is 2 units wide. Centred at 10 it covers x 9 to 11,
  // inside the box; centred at 1 it covers 0 to 2 and lies wholly left of 4.5.
  square.SetAsBox(1.0f, 1.0f);
  definition.position.Set(10.0f, 10.0f);
  b2Fixture* inside = world()->CreateBody(&definition)->CreateFixture(&square, 0.0f);
  definition.position.Set(1.0f, 10.0f);
  b2Fixture* outside = world()->CreateBody(&definition)->CreateFixture(&square, 0.0f);
  EXPECT_TRUE(camera_->containsFixture(inside));
  EXPECT_FALSE(camera_->containsFixture(outside));
}

// --- Contacts ---

// An asset object that records its contact calls.
class ContactRecorder final : public QKPObjectAssetUnit {
 public:
  // The log is kept by reference and must outlive every contact call. The object is autoreleased,
  // so a caller that needs it beyond the current pool has to retain it.
  static ContactRecorder* create(std::vector<std::string>& log, const std::string& name) {
    auto* made = new ContactRecorder(log, name);
    made->init();
    made->autorelease();
    return made;
  }
  void onBeginContact(QKPObject* other, b2Contact* contact, int real) override {
    // The cast is unchecked, so whatever touches a recorder must be a recorder too. An entry reads
    // "a begin b1", with the last argument at the end; a missing contact would add " null" before
    // it.
    log_.push_back(name_ + " begin " + static_cast<ContactRecorder*>(other)->name_ + (contact ? "" : " null") +
                   std::to_string(real));
  }
  // The listener calls this hook when a contact ends, which is why it is logged as "end".
  void onContactHook(QKPObject* other, b2Contact*) override {
    log_.push_back(name_ + " end " + static_cast<ContactRecorder*>(other)->name_);
  }
  void onPreSolve(QKPObject* other, b2Contact*, const b2Manifold*) override {
    log_.push_back(name_ + " presolve " + static_cast<ContactRecorder*>(other)->name_);
  }

 private:
  ContactRecorder(std::vector<std::string>& log, std::string name)
      : QKPObjectAssetUnit(QKModelObjectAssetUnit::create()), log_(log), name_(std::move(name)) {}
  std::vector<std::string>& log_;
  std::string name_;
};

// Every change of the world that can leave a dynamic body without mass gives it a weight of 1,
// its centre at its origin and no rotational inertia, so that gravity pulls it (the world's
// gravity is 50 units a second squared); a fixture with density keeps its own mass, and a
// kinematic body none.
TEST_F(WorldParts, EveryChangeLeavesADynamicBodyAWeight) {
  // Each case builds a body and makes one change through QKPWorldChanges. The expected mass and
  // fall speed are then read from the body, whichever change made it.
  struct WeightCase {
    const char* what;
    std::function<b2Body*(b2World*)> made;
    float mass;
    float fallSpeed;  // after one second, in world units a second
  };
  // A 2 × 2 box one unit right of the body's origin, so that a centre left there shows.
  static b2PolygonShape offBox;
  // The box has an area of 4 and its centre at (1, 0). A fixture definition holds only a pointer
  // to its shape, so the shape must outlive the definitions returned below; being static, it also
  // needs no capture.
  offBox.SetAsBox(1.0f, 1.0f, b2Vec2(1.0f, 0.0f), 0.0f);
  auto fixture = [](float density) {
    b2FixtureDef definition;
    definition.shape = &offBox;
    definition.density = density;
    return definition;
  };
  // Builds the starting body with plain Box2D calls, so that the weight can only come from the one
  // QKPWorldChanges call under test. A negative density means no fixture, while zero gives a
  // fixture that adds no mass.
  auto raw = [&fixture](b2World* world, b2BodyType type, float density) {
    b2BodyDef definition;
    definition.type = type;
    b2Body* body = world->CreateBody(&definition);
    b2FixtureDef made = fixture(density);
    if (density >= 0.0f) body->CreateFixture(&made);
    return body;
  };
  const WeightCase cases[] = {
      {"made dynamic",
       [](b2World* world) {
         b2BodyDef definition;
         definition.type = b2_dynamicBody;
         return QKPWorldChanges::createBody(world, definition);
       },
       1.0f, 50.0f},
      {"made dynamic without fixtures",
       [&raw](b2World* world) {
         // Begins static and bare: the change of type alone has to bring the weight, as there is
         // no fixture to take a mass from.
         b2Body* body = raw(world, b2_staticBody, -1.0f);
         QKPWorldChanges::setType(body, b2_dynamicBody);
         return body;
       },
       1.0f, 50.0f},
      {"given a fixture without density",
       [&raw, &fixture](b2World* world) {
         b2Body* body = raw(world, b2_dynamicBody, -1.0f);
         QKPWorldChanges::addFixture(body, fixture(0.0f));
         return body;
       },
       1.0f, 50.0f},
      {"its only fixture destroyed",
       [&raw](b2World* world) {
         // With density 1 the body begins with a mass of 4 centred at (1, 0). Once the fixture is
         // gone, neither that mass nor that centre may remain.
         b2Body* body = raw(world, b2_dynamicBody, 1.0f);
         QKPWorldChanges::destroyFirstFixture(body);
         return body;
       },
       1.0f, 50.0f},
      {"its fixture swapped for one without density",
       [&raw, &fixture](b2World* world) {
         b2Body* body = raw(world, b2_dynamicBody, 1.0f);
         // The mass of 4 from the old fixture must not survive the swap: the new fixture adds
         // none, so the body falls back to the weight of 1.
         QKPWorldChanges::replaceFirstFixture(body, fixture(0.0f));
         return body;
       },
       1.0f, 50.0f},
      {"its rotation fixed, its fixture without density",
       [&raw](b2World* world) {
         b2Body* body = raw(world, b2_dynamicBody, 0.0f);
         // Box2D recomputes a body's mass when its rotation is fixed or freed, so this change has
         // to leave the weight in place as well.
         QKPWorldChanges::setFixedRotation(body, true);
         return body;
       },
       1.0f, 50.0f},
      {"its fixture swapped for one with density",
       [&raw, &fixture](b2World* world) {
         b2Body* body = raw(world, b2_dynamicBody, 0.0f);
         // A 2 × 2 box at density 2 weighs 8. That real mass must win over the substitute of 1.
         QKPWorldChanges::replaceFirstFixture(body, fixture(2.0f));
         return body;
       },
       8.0f, 50.0f},
      {"made kinematic",
       [&raw](b2World* world) {
         b2Body* body = raw(world, b2_staticBody, 0.0f);
         // A kinematic body has no mass and gravity does not act on it, so both expected values
         // are 0.
         QKPWorldChanges::setType(body, b2_kinematicBody);
         return body;
       },
       0.0f, 0.0f},
  };
  for (const WeightCase& c : cases) {
    SCOPED_TRACE(c.what);
    b2Body* body = c.made(world());
    ASSERT_NE(body, nullptr);
    EXPECT_FLOAT_EQ(body->GetMass(), c.mass);
    // A mass of 1 marks the substitute weight here. The body of mass 8 is left out because its
    // real centre is the box's own, one unit right of the origin.
    if (c.mass == 1.0f) {
      EXPECT_EQ(body->GetLocalCenter(), b2Vec2(0.0f, 0.0f));
      EXPECT_EQ(body->GetInertia(), 0.0f);
    }
    // Sixty steps of 1/60 second under a gravity of 50 give a speed of 50. A body without weight
    // would stay at 0.
    for (int i = 0; i < 60; ++i) world()->Step(1.0f / 60.0f, 6, 6);
    EXPECT_NEAR(-body->GetLinearVelocity().y, c.fallSpeed, 1e-3f);
    // The world is shared by the cases, so a body left behind could meet the next one and disturb
    // its fall.
    world()->DestroyBody(body);
  }
}

// Squares 2 units wide stand at -1.5, 0 and 1.5. Each outer one overlaps the middle one by half a
// unit, and the outer two are a full unit apart, so exactly two pairs touch and only one of them
// has an object on both sides.
TEST_F(WorldParts, ContactsReachBothObjectsAFirstAndOnlyWithUserData) {
  QKPContactListener listener;
  world()->SetContactListener(&listener);
  std::vector<std::string> log;
  engine::RefPtr<ContactRecorder> a(ContactRecorder::create(log, "a"));
  engine::RefPtr<ContactRecorder> b(ContactRecorder::create(log, "b"));
  b2PolygonShape square;
  square.SetAsBox(1.0f, 1.0f);
  // The owner is stored on the fixture, which is where the listener finds the object to tell.
  // Gravity is switched off so that the squares stay where they are put.
  auto body = [&](QKPObject* owner, float x, b2BodyType type) {
    b2BodyDef definition;
    definition.type = type;
    definition.position.Set(x, 0.0f);
    definition.gravityScale = 0.0f;
    b2Body* made = world()->CreateBody(&definition);
    b2FixtureDef fixture;
    fixture.shape = &square;
    fixture.density = 1.0f;
    fixture.userData.pointer = QKPWorldChanges::userData(owner);
    made->CreateFixture(&fixture);
    return made;
  };
  body(a.get(), 0.0f, b2_staticBody);
  b2Body* moving = body(b.get(), 1.5f, b2_dynamicBody);
  body(nullptr, -1.5f, b2_dynamicBody);  // touches a, carries nothing
  world()->Step(1.0f / 60.0f, 6, 6);
  // The entries are read by index below, so fewer than four has to stop the test. There may be
  // more, which is why this is not an exact count.
  ASSERT_GE(log.size(), 4u);
  // Box2D may order the pair either way; the first told is fixture A's object.
  const bool aFirst = log[0] == "a begin b1";
  // Both objects hear of the beginning before either hears of the pre-solve, and the order within
  // a pair is the same in both rounds.
  EXPECT_EQ(log[0], aFirst ? "a begin b1" : "b begin a1");
  EXPECT_EQ(log[1], aFirst ? "b begin a1" : "a begin b1");
  EXPECT_EQ(log[2], aFirst ? "a presolve b" : "b presolve a");
  EXPECT_EQ(log[3], aFirst ? "b presolve a" : "a presolve b");
  log.clear();
  // Moving b far away ends its contact in the next step. The third square still overlaps a, so a
  // total of exactly two entries also shows that a contact with an ownerless fixture is reported
  // to neither side.
  moving->SetTransform(b2Vec2(10.0f, 0.0f), 0.0f);
  world()->Step(1.0f / 60.0f, 6, 6);
  EXPECT_EQ(log.size(), 2u);
  EXPECT_NE(std::find(log.begin(), log.end(), "a end b"), log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "b end a"), log.end());
  // The listener is a local object and the world lives on after it, so the world must let go of it
  // before the test returns.
  world()->SetContactListener(nullptr);
}

// Two identical falls onto a static square whose filter mask is 2, one inside the camera's frame
// and one outside it. The only difference is x, so the different outcomes come from the camera's
// visible area.
TEST_F(WorldParts, PreSolveKeepsMaskTwoContactsOnlyInsideTheCamera) {
  QKPContactListener listener;
  world()->SetContactListener(&listener);
  engine::RefPtr<QKPGameFieldCamera> camera(QKPGameFieldCamera::create());
  std::shared_ptr<QKModelScreenScene> screen = QKModelScreenScene::create();
  camera->setScreenModel(screen);
  b2PolygonShape square;
  square.SetAsBox(1.0f, 1.0f);
  // Here the owner goes on the body, not on the fixture: the camera is found through the body's
  // user data. The fixtures carry no object, so no contact calls are made to one.
  auto body = [&](float x, float y, b2BodyType type, std::uint16_t category, std::uint16_t mask, engine::Node* owner) {
    b2BodyDef definition;
    definition.type = type;
    definition.position.Set(x, y);
    definition.gravityScale = 0.0f;
    definition.userData.pointer = QKPWorldChanges::userData(owner);
    b2Body* made = world()->CreateBody(&definition);
    b2FixtureDef fixture;
    fixture.shape = &square;
    fixture.density = 1.0f;
    // Box2D lets a pair collide when each category is in the other's mask. Category 1 with mask 2
    // against category 2 with mask 0xFFFF passes both ways, so only the listener can switch the
    // contact off.
    fixture.filter.categoryBits = category;
    fixture.filter.maskBits = mask;
    made->CreateFixture(&fixture);
    return made;
  };
  // Inside the frame (world units 0..56.8 × 0..32): the contact holds the falling box.
  body(10.0f, 10.0f, b2_staticBody, 1, 2, camera.get());
  // The falling square's lower side is at 10.9 and the static one's upper side at 11, so they
  // touch from the first step.
  b2Body* inside = body(10.0f, 11.9f, b2_dynamicBody, 2, 0xFFFF, nullptr);
  inside->SetLinearVelocity(b2Vec2(0.0f, -5.0f));
  // Beyond the frame's right edge: the contact is switched off and the box passes through.
  body(80.0f, 10.0f, b2_staticBody, 1, 2, camera.get());
  b2Body* outside = body(80.0f, 11.9f, b2_dynamicBody, 2, 0xFFFF, nullptr);
  outside->SetLinearVelocity(b2Vec2(0.0f, -5.0f));
  // Half a second at 5 units a second is a fall of 2.5. A free square goes from 11.9 to about 9.4,
  // below the limit of 10, while a held one stays near 12.
  for (int i = 0; i < 30; ++i) world()->Step(1.0f / 60.0f, 6, 6);
  EXPECT_GT(inside->GetPosition().y, 11.5f);
  EXPECT_LT(outside->GetPosition().y, 10.0f);
  world()->SetContactListener(nullptr);
}

// --- Groups ---

class Groups : public WorldParts {
 protected:
  // Puts a unit on the field at depth z. With child false its model stays out of the group, which
  // makes it a stranger that the sort must leave alone.
  QKPObjectAsset* member(const std::shared_ptr<QKModelObjectGroup>& group, Vec2 position, int z, bool child = true) {
    std::shared_ptr<QKModelObjectAssetUnit> model = unit(obstacle(), position);
    if (child) group->addChild(model, true);
    QKPObjectAsset* object = QKPObjectAssetUnit::create(model);
    field_->addChild(object, z);
    return object;
  }
  // A plain node is enough for a field: the group only needs its children and their depths.
  engine::RefPtr<engine::Node> field_{engine::Node::create()};
};

// The members hold depths 5, 7, 8 and 9. The sort hands out consecutive depths from the smallest,
// 5 to 8, so the group keeps its place in the field; the stranger's depth of 1 does not lower the
// start.
TEST_F(Groups, MembersTakeTheSmallestDepthsInSortedOrder) {
  std::shared_ptr<QKModelObjectGroup> model = QKModelObjectGroup::create();
  set<QKAttributeBool>(*model, "Auto Depth Sorting", true);
  // With these two values the members are ordered by y, the largest first: 300 takes depth 5, the
  // two at 200 take 6 and 7, and 100 takes 8. All x are equal, so x decides nothing.
  set<QKAttributeStringList>(*model, "Sort Direction", std::string("gAxisX"));
  set<QKAttributeStringList>(*model, "Sort Order", std::string("gSortAsc"));
  QKPObject* low = member(model, Vec2(0, 100), 5);
  QKPObject* high = member(model, Vec2(0, 300), 9);
  QKPObject* middle = member(model, Vec2(0, 200), 7);
  QKPObject* level = member(model, Vec2(0, 200), 8);  // same y as middle: stays after it
  QKPObject* stranger = member(model, Vec2(0, 900), 1, false);
  QKPObjectGroup* group = QKPObjectGroup::create(model);
  group->setGameField(field_.get());
  group->update(0.0f);
  EXPECT_EQ(high->getLocalZOrder(), 5);
  EXPECT_EQ(middle->getLocalZOrder(), 6);
  EXPECT_EQ(level->getLocalZOrder(), 7);
  EXPECT_EQ(low->getLocalZOrder(), 8);
  EXPECT_EQ(stranger->getLocalZOrder(), 1);
  // Off: nothing moves.
  set<QKAttributeBool>(*model, "Auto Depth Sorting", false);
  // A depth that a sort would have corrected: if it is still 40 after the update, the switch is
  // read anew at each update.
  high->setLocalZOrder(40);
  group->update(0.0f);
  EXPECT_EQ(high->getLocalZOrder(), 40);
}

TEST_F(Groups, CharactersJoinOnlyWithACharacterPlaceholder) {
  std::shared_ptr<QKModelObjectGroup> model = QKModelObjectGroup::create();
  set<QKAttributeBool>(*model, "Auto Depth Sorting", true);  // by x, descending with "gSortAsc" absent: ascending x
  QKPObject* right = member(model, Vec2(300, 0), 3);
  std::shared_ptr<QKModelAssetCharacter> asset = QKModelAssetCharacter::create();
  asset->setCollisionBox(engine::Size(20, 20), Vec2::ZERO);
  std::shared_ptr<QKModelObjectAssetCharacter> placed = QKModelObjectAssetCharacter::create();
  placed->setAsset(asset);
  // The character wears a copy of the placed model, so it can never be matched to the group by its
  // model. It has to join because it is a character and the group contains a character
  // placeholder.
  QKPObjectAssetCharacter* character =
      QKPObjectAssetCharacter::create(modelCastExact<QKModelObjectAssetCharacter>(placed->clone(true, false)));
  character->setPosition(Vec2(100, 0));
  field_->addChild(character, 9);
  QKPObjectGroup* group = QKPObjectGroup::create(model);
  group->setGameField(field_.get());
  group->update(0.0f);
  EXPECT_EQ(character->getLocalZOrder(), 9);
  // Now the character counts as a member. The smallest depth among the two is 3, and it goes to
  // the character at x 100, which leaves 4 for the unit at x 300.
  model->addChild(placed, true);
  group->update(0.0f);
  EXPECT_EQ(character->getLocalZOrder(), 3);
  EXPECT_EQ(right->getLocalZOrder(), 4);
}

// Membership kept through the changes of a running game. Members a, b and c (x 100, 200 and
// 300) and a stranger s (x 50) stand on the field at depth 10; the group sorts once and the
// field is drawn, then each case changes the world and the next sort must give depths to
// exactly the objects it names, left to right (those whose depth was set, by their depth).
class GroupMembership : public WorldParts {
 public:
  // Brings each case to the same settled state. The group has already sorted once, so whatever it
  // remembers between sorts exists before the case changes anything.
  void SetUp() override {
    WorldParts::SetUp();
    model_ = QKModelObjectGroup::create();
    set<QKAttributeBool>(*model_, "Auto Depth Sorting", true);  // by x, smaller x first
    for (auto [name, x] : {std::pair{"a", 100.0f}, {"b", 200.0f}, {"c", 300.0f}}) make(name, x, true);
    // The group must be held here before the next object is placed, because place() clears the
    // autorelease pool and an unheld group would be gone.
    group_ = QKPObjectGroup::create(model_);
    group_->setGameField(field_.get());
    make("s", 50.0f, false);
    sortAndDraw();
  }
  // Releases the group, the lifted object and the field before the base class takes its part down.
  // The raw pointers in the map may dangle from here on and must not be used.
  void TearDown() override {
    group_ = nullptr;
    kept_ = nullptr;
    field_ = nullptr;
    WorldParts::TearDown();
  }
  // A unit of a new model (a child of the group's when `child`), on the field.
  void make(const std::string& name, float x, bool child) {
    std::shared_ptr<QKModelObjectAssetUnit> model = unit(obstacle(), Vec2(x, 0));
    if (child) model_->addChild(model, true);
    place(name, QKPObjectAssetUnit::create(model));
  }
  // Another object of the model of `of`.
  void copy(const std::string& name, const std::string& of, float x) {
    // Both objects now share one model, whose position would put them on the same spot, so the
    // copy is moved afterwards on the object alone.
    place(name, QKPObjectAssetUnit::create(modelCastExact<QKModelObjectAssetUnit>(objects_.at(of)->model())));
    objects_.at(name)->setPositionX(x);
  }
  // Hands the object over to the field. Once the pool is cleared the field's reference is the last
  // one, so taking the object off the field really destroys it, as the cases about destroyed
  // members need.
  void place(const std::string& name, QKPObject* object) {
    field_->addChild(object, 10);
    objects_[name] = object;
    engine::PoolManager::getInstance()->getCurrentPool()->clear();  // the field holds it alone
  }
  void destroy(const std::string& name) {
    objects_.at(name)->removeFromParent();
    // The pointer is dead at this point. Leaving the name in the map would make the next sorted()
    // read freed memory.
    objects_.erase(name);
  }
  // Off the field, alive.
  void lift(const std::string& name) {
    // The reference has to be taken before the removal, or the field would release the last one.
    // There is room for one object only: lifting a second would destroy the first while its name
    // is still in the map.
    kept_ = objects_.at(name);
    kept_->removeFromParentAndCleanup(false);
  }
  // Stands for one frame: the group gives out depths, then the field reorders its list of children
  // as drawing would. That order matters to later sorts, since it decides between equal positions.
  void sortAndDraw() {
    group_->update(0.0f);
    field_->sortAllChildren();
  }
  std::shared_ptr<QKModel> modelOf(const std::string& name) const { return objects_.at(name)->model(); }
  QKPObject* object(const std::string& name) const { return objects_.at(name); }
  // Adds only a model and no object. It makes the group accept characters and takes no depth
  // itself.
  void addCharacterPlaceholder() {
    std::shared_ptr<QKModelObjectAssetCharacter> placeholder = QKModelObjectAssetCharacter::create();
    placeholder->setAsset(QKModelAssetCharacter::create());
    model_->addChild(placeholder, true);
  }
  // The names the next sort gives a depth, by depth; the depths must follow one another.
  std::vector<std::string> sorted() {
    // A member is recognised by a new order of arrival, not by a changed depth. When nothing has
    // changed, a, b and c are given the depths 10, 11 and 12 they already have, and comparing
    // depths would miss them.
    std::map<std::string, std::uint64_t> arrivals;
    for (const auto& [name, object] : objects_) arrivals[name] = object->getOrderOfArrival();
    group_->update(0.0f);
    std::vector<std::pair<int, std::string>> given;
    for (const auto& [name, object] : objects_) {
      if (object->getOrderOfArrival() != arrivals[name]) given.emplace_back(object->getLocalZOrder(), name);
    }
    std::sort(given.begin(), given.end());
    std::vector<std::string> names;
    for (const auto& [z, name] : given) {
      // The number of names collected so far is the expected distance from the first depth, so
      // both a gap and a depth given twice fail here.
      EXPECT_EQ(z, given.front().first + static_cast<int>(names.size())) << name;
      names.push_back(name);
    }
    return names;
  }

  std::shared_ptr<QKModelObjectGroup> model_;
  engine::RefPtr<engine::Node> field_{engine::Node::create()};
  engine::RefPtr<QKPObjectGroup> group_;
  engine::RefPtr<QKPObject> kept_;
  // Raw pointers, owned by the field. An object that is destroyed must be taken out at the same
  // time, while one that is only lifted stays in, so that a depth wrongly given to it would show.
  std::map<std::string, QKPObject*> objects_;
};

// One change to the settled world, and the names that the next sort must give depths to, from the
// smallest depth up. A name missing from the list is as much an expectation as one that is in it.
struct MembershipCase {
  const char* name;
  std::function<void(GroupMembership&)> change;
  std::vector<std::string> sorted;
};

// Without this, GoogleTest would print a failing case as raw bytes.
void PrintTo(const MembershipCase& value, std::ostream* out) { *out << value.name; }

class GroupMembershipChanges : public GroupMembership, public ::testing::WithParamInterface<MembershipCase> {};

TEST_P(GroupMembershipChanges, TheNextSortOrdersExactlyTheMembersOnTheField) {
  GetParam().change(*this);
  EXPECT_EQ(sorted(), GetParam().sorted);
}

using G = GroupMembership;
const MembershipCase kMembershipCases[] = {
    {"NothingChanged", [](G&) {}, {"a", "b", "c"}},
    {"AnObjectMadeAfterTheGroup", [](G& g) { g.make("d", 250, true); }, {"a", "b", "d", "c"}},
    {"AModelThatJoins", [](G& g) { g.model_->addChild(g.modelOf("s"), true); }, {"s", "a", "b", "c"}},
    {"AModelThatLeaves", [](G& g) { g.model_->removeChild(g.modelOf("b"), true); }, {"a", "c"}},
    {"AllModelsLeaveAndOneComesBack",
     [](G& g) {
       g.model_->removeAllChildren(true);
       // A sort with no members at all in between: the group has to cope with being empty and
       // still pick up c when its model returns.
       g.sortAndDraw();
       g.model_->addChild(g.modelOf("c"), true);
     },
     {"c"}},
    {"AMemberDestroyed", [](G& g) { g.destroy("b"); }, {"a", "c"}},
    {"AMemberOffTheField", [](G& g) { g.lift("b"); }, {"a", "c"}},
    {"AMemberBackOnTheField",
     [](G& g) {
       g.lift("b");
       // The group sorts once while b is away, so it has let go of b and must find it again
       // instead of relying on an old list.
       g.sortAndDraw();
       g.field_->addChild(g.kept_.get(), 10);
     },
     {"a", "b", "c"}},
    {"AMemberUnderAnotherObject",
     [](G& g) {
       g.lift("b");
       // The object b is in the scene again but is not a direct child of the field, so its depth
       // would only count among the children of a. The group has to leave it out.
       g.object("a")->addChild(g.kept_.get());
     },
     {"a", "c"}},
    {"CopiesOfAMembersModel",
     [](G& g) {
       // Membership belongs to the model, so every object that wears it is a member. The copies
       // are sorted by their own positions: 0 before a at 100, and 250 between b and c.
       g.copy("a2", "a", 250);
       g.copy("a3", "a", 0);
     },
     {"a3", "a", "b", "a2", "c"}},
    {"DestroyedAndMadeAgainInOneFrame",
     [](G& g) {
       // The model is fetched first because modelOf() needs the object alive. The new object e
       // takes the model's x of 200 and so comes between a and c; no sort runs between the two
       // steps.
       const std::shared_ptr<QKModel> model = g.modelOf("b");
       g.destroy("b");
       g.place("e", QKPObjectAssetUnit::create(modelCastExact<QKModelObjectAssetUnit>(model)));
     },
     {"a", "e", "c"}},
    {"MostMembersLeaveThenMoreComeAndGo",
     [](G& g) {
       g.destroy("a");
       g.destroy("b");
       // The sort leaves c as the only member. After it two objects arrive and c goes, so none of
       // the first three may appear in the result.
       g.sortAndDraw();
       g.make("d", 400, true);
       g.make("f", 20, true);
       g.destroy("c");
     },
     {"f", "d"}},
    {"ACharacterAtRunTime",
     [](G& g) {
       g.addCharacterPlaceholder();
       // The model of s never joins the group, so its new kind alone must make it a member. At x
       // 50 it comes first.
       g.object("s")->setObjectKind(QKPObject::kKindCharacter);
     },
     {"s", "a", "b", "c"}},
    {"ACharacterThatStopsBeingOne",
     [](G& g) {
       g.addCharacterPlaceholder();
       g.object("s")->setObjectKind(QKPObject::kKindCharacter);
       // The group has to sort s as a character once, so that the change back tests leaving and
       // not merely never joining.
       g.sortAndDraw();
       g.object("s")->setObjectKind(QKPObject::kKindUnit);
     },
     {"a", "b", "c"}},
    {"EqualPositionsFollowTheFieldsOrder",
     [](G& g) {
       g.object("b")->setPositionX(100);
       g.object("b")->setLocalZOrder(1);  // the draw puts b before a
       // The tie at x 100 is decided by the order of the field's children. Without this call a
       // would still stand before b in that list, whatever the depth of b says.
       g.field_->sortAllChildren();
     },
     {"b", "a", "c"}},
    {"APositionThatIsNotANumberGoesLast", [](G& g) { g.object("a")->setPositionX(std::nanf("")); }, {"b", "c", "a"}},
};

// The case names become part of the test names, so they must be unique and made of letters and
// digits only.
INSTANTIATE_TEST_SUITE_P(Groups, GroupMembershipChanges, ::testing::ValuesIn(kMembershipCases),
                         [](const ::testing::TestParamInfo<MembershipCase>& info) { return info.param.name; });

// --- Factory ---

TEST_F(WorldParts, FactoryBuildsExactClassesOnly) {
  // No model gives no object and no failure. The next two cases have a model but are refused as
  // well: one is of the base class even though its asset is good, the other is a unit holding an
  // asset of another kind.
  EXPECT_EQ(createObjectFromModel(nullptr), nullptr);
  std::shared_ptr<QKModelObjectAsset> plain = QKModelObjectAsset::create();
  plain->setAsset(obstacle());
  EXPECT_EQ(createObjectFromModel(plain), nullptr);
  EXPECT_EQ(createObjectFromModel(unit(QKModelAssetPowerup::create())), nullptr);
  QKPObject* made = createObjectFromModel(unit(obstacle()));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->objectKind(), QKPObject::kKindUnit);
  // An entity proxy makes a harmless actor on the units' side.
  auto* actor = dynamic_cast<QKPObjectAssetUnitActor*>(createObjectFromModel(QKModelObjectEntityProxy::create()));
  ASSERT_NE(actor, nullptr);
  EXPECT_EQ(actor->objectKind(), QKPObject::kKindUnit);
  EXPECT_EQ(actor->collidesFlag(), 0);
  EXPECT_EQ(actor->destroyMode(), QKPObjectAsset::kDestroyNo);
}

// The made object wears the model of the target but stands at the instance's position: (70, 80),
// not the target's (5, 5). An instance that refers to nothing makes no object.
TEST_F(WorldParts, InstancesPlaceTheReferencedObject) {
  std::shared_ptr<QKModelObjectAssetUnit> target = unit(obstacle(), Vec2(5, 5));
  std::shared_ptr<QKModelObjectInstance> instance = QKModelObjectInstance::create();
  instance->findAttributeOfType<QKAttributeObjectAsset>("Reference")->setReferencedModel(target, true);
  instance->setPosition(Vec2(70, 80));
  QKPObject* made = createObjectFromModel(instance);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->getPosition(), Vec2(70, 80));
  EXPECT_EQ(made->model(), target);
  instance->findAttributeOfType<QKAttributeObjectAsset>("Reference")->setReferencedModel(nullptr, true);
  EXPECT_EQ(createObjectFromModel(instance), nullptr);
}

// Read by the random source that replaces the real one. It lives outside the test so that a lambda
// without captures can use it.
int rollOf = 0;

// The power-up appears when the roll is not above the chance: a chance of 50 accepts 50 and
// refuses 51. A chance of 0 therefore still lets a roll of 0 through, and one above 100 behaves
// like a certainty.
TEST_F(WorldParts, PowerupsAppearByTheirChance) {
  struct Case {
    float chance;
    int roll;
    bool created;
  };
  for (const Case& c : {Case{0, 0, true}, Case{0, 1, false}, Case{50, 50, true}, Case{50, 51, false},
                        Case{100, 99, true}, Case{250, 99, true}}) {
    std::shared_ptr<QKModelAssetPowerup> asset = QKModelAssetPowerup::create();
    set<QKAttributeFloat>(*asset, "Appearance Chance", c.chance);
    std::shared_ptr<QKModelObjectAssetPowerup> model = QKModelObjectAssetPowerup::create();
    model->setAsset(asset);
    rollOf = c.roll;
    engine::setRand15SourceForTesting([] { return rollOf; });
    QKPObject* made = createObjectFromModel(model);
    EXPECT_EQ(made != nullptr, c.created) << c.chance << " " << c.roll;
    if (made != nullptr) {
      EXPECT_EQ(made->objectKind(), QKPObject::kKindPowerup);
    }
  }
}

// Goes through three states of the selection in one run: none registered, a usable character, and
// one without a collision box. The same placed model is used throughout, so it must come out of
// each step unchanged.
TEST_F(WorldParts, CharactersFollowTheSelectedCharacter) {
  std::shared_ptr<QKModelAssetCharacter> designed = QKModelAssetCharacter::create();
  designed->setCollisionBox(engine::Size(20, 20), Vec2::ZERO);
  std::shared_ptr<QKModelObjectAssetCharacter> placed = QKModelObjectAssetCharacter::create();
  placed->setAsset(designed);
  // No registered character: the selected index names none and the design stands.
  QKPObject* made = createObjectFromModel(placed);
  ASSERT_NE(made, nullptr);
  EXPECT_NE(made->model(), placed);  // a private copy
  EXPECT_EQ(modelCast<QKModelObjectAsset>(made->model())->asset(), designed);
  // Making the character also registers it with the input controller, without a separate call.
  EXPECT_EQ(QKPInputController::getInstance()->characters().size(), 1u);
  // The selected character replaces the designed one.
  std::shared_ptr<QKModelAssetCharacter> chosen = QKModelAssetCharacter::create();
  chosen->setCollisionBox(engine::Size(30, 30), Vec2::ZERO);
  // Registering the asset is enough to select it: the selected index named nothing before and now
  // finds this one.
  QKModelController::getInstance()->addModel(chosen, QKModel::kAppend);
  made = createObjectFromModel(placed);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(modelCast<QKModelObjectAsset>(made->model())->asset(), chosen);
  // The replacement went into the private copy. Were it written to the placed model, the design
  // would be lost for the next object made from it.
  EXPECT_EQ(placed->asset(), designed);
  // A selected character without a shape leaves the slot empty.
  QKModelController::getInstance()->clear();
  // The controller was cleared first so that the selection falls on this asset and not on the
  // usable one. The designed character is not used as a fallback.
  QKModelController::getInstance()->addModel(QKModelAssetCharacter::create(), QKModel::kAppend);
  EXPECT_EQ(createObjectFromModel(placed), nullptr);
}

// A loaded asset refers to its animation only (no sprite container is stored): the object's
// look comes from the animation's frame.
TEST_F(WorldParts, FactoryObjectsShowTheirAnimationsFrameAsLoaded) {
  std::shared_ptr<QKModelSprite> sprite = QKModelSprite::create();
  // The frame is cached under the name the sprite model asks for, so the look can be built without
  // an image file.
  engine::SpriteFrameCache::getInstance()->addSpriteFrame(
      engine::SpriteFrame::createWithTexture(enginetest::whiteTexture().get(), engine::Rect(0, 0, 24, 12)),
      sprite->frameName());
  std::shared_ptr<QKModelSpriteContainer> container = QKModelSpriteContainer::create();
  container->addChild(sprite, true);
  // Gives each asset an animation of its own with a single frame, while all of them share the one
  // sprite container.
  auto look = [&container] {
    std::shared_ptr<QKModelObjectImage> frame = QKModelObjectImage::create();
    frame->setImage(container);
    std::shared_ptr<QKModelAnimation> animation = QKModelAnimation::create();
    animation->addChild(frame, true);
    return animation;
  };
  auto refer = [](QKModel& asset, const char* attribute, const std::shared_ptr<QKModelAnimation>& animation) {
    asset.findAttributeOfType<QKAttributeAnimation>(attribute)->setReferencedModel(animation, true);
  };

  std::shared_ptr<QKModelAssetObstacle> obstacleAsset = obstacle();
  refer(*obstacleAsset, "Idle Animation", look());
  std::shared_ptr<QKModelAssetPowerup> powerupAsset = QKModelAssetPowerup::create();
  // Keeps the appearance roll from leaving the power-up out, which would look like a missing
  // animation below.
  set<QKAttributeFloat>(*powerupAsset, "Appearance Chance", 100.0f);
  refer(*powerupAsset, "Idle Animation", look());
  std::shared_ptr<QKModelObjectAssetPowerup> powerup = QKModelObjectAssetPowerup::create();
  powerup->setAsset(powerupAsset);
  std::shared_ptr<QKModelAssetCharacter> characterAsset = QKModelAssetCharacter::create();
  characterAsset->setCollisionBox(engine::Size(20, 20), Vec2::ZERO);
  // Characters take their look from a different attribute than obstacles and power-ups do.
  refer(*characterAsset, "Default Animation", look());
  std::shared_ptr<QKModelObjectAssetCharacter> character = QKModelObjectAssetCharacter::create();
  character->setAsset(characterAsset);
  // An animation without frames shows nothing.
  std::shared_ptr<QKModelAssetObstacle> blankAsset = obstacle();
  // The object still wears an animation as its first child, and it is visible; it merely holds no
  // items. This sets an empty look apart from a look that was never attached.
  refer(*blankAsset, "Idle Animation", QKModelAnimation::create());

  struct Case {
    const char* what;
    std::shared_ptr<QKModelObject> model;
    int items;  // of the animation the object wears as its first child
  };
  for (const Case& c : {Case{"unit", unit(obstacleAsset), 1}, Case{"power-up", powerup, 1},
                        Case{"character", character, 1}, Case{"blank unit", unit(blankAsset), 0}}) {
    QKPObject* made = createObjectFromModel(c.model);
    ASSERT_NE(made, nullptr) << c.what;
    // Calling front() on an empty list is undefined, so this check has to end the test before the
    // next line.
    ASSERT_FALSE(made->getChildren().empty()) << c.what;
    auto* animation = dynamic_cast<QKPAnimationObject*>(made->getChildren().front());
    ASSERT_NE(animation, nullptr) << c.what;
    EXPECT_TRUE(animation->isVisible()) << c.what;
    EXPECT_EQ(animation->itemCount(), c.items) << c.what;
    if (c.items > 0) {
      EXPECT_NE(animation->nodeAt(0), nullptr) << c.what;
    }
  }
}

// --- Debug drawing ---

// --- Linkers ---

class Linkers : public world2dtest::World2dRunTest {};

// The linkers of a section, each joining two units (or one unit to itself) as the section is
// completed: a moving B rides on A, two still ones get a joint, and a linker of one object with
// itself is left out, the object staying in the world as it was.
TEST_F(Linkers, JoinTwoObjectsAndSkipAnObjectLinkedToItself) {
  // The first two flags describe what is built, the last two what must come of it. A linked pair
  // ends up riding or jointed, and an object linked to itself ends up as neither.
  struct LinkerCase {
    const char* what;
    bool same;     // "Object B" is "Object A"
    bool bMoves;   // B is a linear-movement unit
    bool rides;    // B becomes A's child
    bool jointed;  // a revolute joint ties their bodies
  };
  const LinkerCase cases[] = {
      {"a moving object with itself", true, true, false, false},
      {"a still object with itself", true, false, false, false},
      {"a moving object on a still one", false, true, true, false},
      {"two still objects", false, false, false, true},
  };
  struct Placed {
    std::shared_ptr<QKModelObjectAssetUnit> a;
    std::shared_ptr<QKModelObjectAssetUnit> b;
  };
  std::vector<Placed> placed;
  // The cases stand 200 points apart and a pair only 60, so objects of different cases keep clear
  // of each other.
  float x = 300.0f;
  for (const LinkerCase& c : cases) {
    Placed p;
    p.a = unit(obstacle(), Vec2(x, 200));
    p.b = c.same ? p.a : unit(obstacle(), Vec2(x + 60, 200));
    if (c.bMoves) {
      // When both ends are the same object this makes A itself a moving one, the very case in
      // which A would be asked to ride on itself.
      p.b->setMovementType("kMovementLinear");
      p.b->setLinearVelocity(Vec2(1, 0));
    }
    start_->addChild(p.a, true);
    // With one object for both ends the model is already in the section and must not be added
    // twice.
    if (!c.same) start_->addChild(p.b, true);
    std::shared_ptr<QKModelLinker> linker = QKModelLinker::create();
    // The name appears in the log message, which lets the check below tell which linker was
    // skipped.
    linker->setName(c.what);
    linker->findAttributeOfType<QKAttributeObject>("Object A")->setReferencedModel(p.a, true);
    linker->findAttributeOfType<QKAttributeObject>("Object B")->setReferencedModel(p.b, true);
    start_->addChild(linker, true);
    placed.push_back(p);
    x += 200.0f;
  }
  // Capturing has to begin before the run, since the linkers are handled while the section is
  // being completed.
  LogCapture log;
  QKPScreenScene* field = run();
  ASSERT_NE(field, nullptr);
  // Finds an object by its tag, which is its model's id. It also looks one level below the
  // camera's children, because a riding B is no longer a child of the camera but of A.
  auto objectOf = [field](const std::shared_ptr<QKModelObjectAssetUnit>& model) -> QKPObjectAsset* {
    const int tag = static_cast<int>(model->id());
    for (engine::Node* child : field->camera()->getChildren()) {
      if (child->getTag() == tag) return dynamic_cast<QKPObjectAsset*>(child);
      for (engine::Node* grandchild : child->getChildren()) {
        if (grandchild->getTag() == tag) return dynamic_cast<QKPObjectAsset*>(grandchild);
      }
    }
    return nullptr;
  };
  for (std::size_t i = 0; i < placed.size(); ++i) {
    const LinkerCase& c = cases[i];
    QKPObjectAsset* a = objectOf(placed[i].a);
    QKPObjectAsset* b = objectOf(placed[i].b);
    ASSERT_NE(a, nullptr) << c.what;
    ASSERT_NE(b, nullptr) << c.what;
    // A stays directly in the world in every case; only B may change its parent.
    EXPECT_EQ(a->getParent(), field->camera()) << c.what;
    EXPECT_EQ(b->getParent() == a, c.rides) << c.what;
    ASSERT_NE(a->body(), nullptr) << c.what;
    EXPECT_EQ(a->body()->GetJointList() != nullptr, c.jointed) << c.what;
    const std::string skipped =
        std::string("Linker \"") + c.what + "\": \"Object A\" and \"Object B\" are the same object; skipped";
    EXPECT_EQ(log.contains(skipped), c.same) << c.what;
  }
  // A few frames later the objects are looked up afresh, so one that was removed or lost its body
  // after the section was built would be noticed.
  frames(5);
  for (std::size_t i = 0; i < placed.size(); ++i) {
    QKPObjectAsset* a = objectOf(placed[i].a);
    ASSERT_NE(a, nullptr) << cases[i].what;
    EXPECT_NE(a->body(), nullptr) << cases[i].what;
  }
}

// Replaces the one call that would reach OpenGL, so the shapes can be checked as plain numbers.
// The points are copied because the caller's array is only lent for the call.
class RecordingDraw final : public GLESDebugDraw {
 public:
  struct Draw {
    GLenum mode;
    std::vector<b2Vec2> points;
    float r, g, b, a;
  };
  std::vector<Draw> draws;

 protected:
  void drawVertices(GLenum mode, const b2Vec2* points, int count, float r, float g, float b, float a) override {
    draws.push_back({mode, std::vector<b2Vec2>(points, points + count), r, g, b, a});
  }
};

// One world unit is 20 pixels. A solid circle takes three draws: a fill at half the colour and
// half opacity (green 0.5 becomes 0.25), an outline of 16 points at radius 20, and a line from the
// centre along the axis.
TEST(DebugDraw, CirclesAndTransformsInDesignPixels) {
  RecordingDraw draw;
  draw.DrawSolidCircle(b2Vec2(0.0f, 0.0f), 1.0f, b2Vec2(1.0f, 0.0f), b2Color(1.0f, 0.5f, 0.0f));
  ASSERT_EQ(draw.draws.size(), 3u);
  EXPECT_EQ(draw.draws[0].mode, static_cast<GLenum>(GL_TRIANGLE_FAN));
  EXPECT_FLOAT_EQ(draw.draws[0].a, 0.5f);
  EXPECT_FLOAT_EQ(draw.draws[0].g, 0.25f);
  ASSERT_EQ(draw.draws[1].points.size(), 16u);
  for (const b2Vec2& point : draw.draws[1].points) EXPECT_NEAR(point.Length(), 20.0f, 1e-4f);
  EXPECT_EQ(draw.draws[2].mode, static_cast<GLenum>(GL_LINES));
  EXPECT_NEAR(draw.draws[2].points[1].x, 20.0f, 1e-4f);
  draw.draws.clear();
  // The origin (1, 1) lands on pixel (20, 20) and each axis is 8 pixels long: the red one ends at
  // (28, 20) and the green one at (20, 28).
  b2Transform transform(b2Vec2(1.0f, 1.0f), b2Rot(0.0f));
  draw.DrawTransform(transform);
  ASSERT_EQ(draw.draws.size(), 2u);
  EXPECT_FLOAT_EQ(draw.draws[0].r, 1.0f);
  EXPECT_NEAR(draw.draws[0].points[1].x, 28.0f, 1e-4f);
  EXPECT_NEAR(draw.draws[0].points[1].y, 20.0f, 1e-4f);
  EXPECT_FLOAT_EQ(draw.draws[1].g, 1.0f);
  EXPECT_NEAR(draw.draws[1].points[1].x, 20.0f, 1e-4f);
  EXPECT_NEAR(draw.draws[1].points[1].y, 28.0f, 1e-4f);
}

}  // namespace
