// The components on 2D objects, built through the 2D world's factory hook: the move started by
// controls, contacts and the level start with its velocity operations, and the hit points with
// their invulnerability and delayed death, the motor, the rotation mapper, the slide and
// the jump.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "app/util/QKObjectModelHolder.h"
#include "components/QKFieldObjectComponents.h"
#include "components/QKMotionComponents.h"
#include "model/QKAttributeReferences.h"
#include "models/QKModelMotionObjects.h"
#include "models/QKModelObjectButtons.h"
#include "models/QKModelObjectImages.h"
#include "support/LogCapture.h"
#include "support/SoundFiles.h"
#include "world2d/QKPObjectAsset.h"
#include "world2d/QKPWorldChanges.h"
#include "world2d/World2dTestSupport.h"

namespace {

using engine::Vec2;

// An asset object of the given kind with nothing of its own.
class FieldTestObject final : public QKPObjectAsset {
 public:
  FieldTestObject(const std::shared_ptr<QKModelObjectAssetUnit>& model, int kind) : QKPObjectAsset(model) {
    setObjectKind(kind);
  }
};

// The width, in design pixels, of the object's first fixture (a polygon).
long slideFixtureWidth(QKPObjectAsset* object) {
  const auto* shape = static_cast<const b2PolygonShape*>(object->body()->GetFixtureList()->GetShape());
  float low = 1e9f, high = -1e9f;
  for (int i = 0; i < shape->m_count; ++i) {
    low = std::min(low, shape->m_vertices[i].x);
    high = std::max(high, shape->m_vertices[i].x);
  }
  return std::lround((high - low) / QKPObjectAsset::kWorldScale);
}

class FieldObjectComponents : public world2dtest::World2dTest {
 protected:
  void SetUp() override {
    World2dTest::SetUp();
    installFieldObjectComponents();
    QKPGameplaySettings::getInstance()->setVelocityScale(1.0f);
  }

  // A move component model with the event, velocity (both axes set) and operation.
  static std::shared_ptr<QKModelComponentMove> moveModel(const std::string& event, Vec2 velocity = Vec2(2, 2),
                                                         const std::string& operation = "") {
    std::shared_ptr<QKModelComponentMove> move = QKModelComponentMove::create();
    set<QKAttributeStringList>(*move, "Event", event);
    set<QKAttributeStringList>(*move, "Mathematical Operation", operation);
    QKAttributePoint* linear = move->findAttributeOfType<QKAttributePoint>("Linear Velocity");
    linear->setValue(velocity, true);
    linear->setEmpty(false, true);
    return move;
  }

  // A prepared object of an obstacle holding the component models, with a dynamic body moving
  // at the velocity.
  QKPObjectAsset* objectWith(const std::vector<std::shared_ptr<QKModelComponent>>& components,
                             Vec2 velocity = Vec2(3, -1), int kind = QKPObject::kKindUnit) {
    std::shared_ptr<QKModelAssetObstacle> asset = obstacle();
    for (const auto& component : components) asset->addChild(component, true);
    auto* object = new FieldTestObject(unit(asset), kind);
    object->init();
    object->autorelease();
    object->createBody(world(), false);
    object->body()->SetType(b2_dynamicBody);
    object->body()->SetLinearVelocity(b2Vec2(velocity.x, velocity.y));
    object->prepare();
    return object;
  }

  template <class Component>
  static Component* nth(QKPObjectAsset* object, std::size_t index) {
    return fieldComponentOf<Component>(object->components().at(index));
  }

  // An interface control of the model kind named `name`, as the input controller's source.
  template <class ControlModel>
  static engine::RefPtr<engine::Node> control(const std::string& name) {
    std::shared_ptr<ControlModel> model = ControlModel::create();
    model->setName(name);
    engine::RefPtr<engine::Node> node(engine::Node::create());
    node->setUserObject(QKObjectModelHolder::create(model));
    return node;
  }

  static Vec2 bodyVelocity(QKPObjectAsset* object) {
    const b2Vec2 v = object->body()->GetLinearVelocity();
    return Vec2(v.x, v.y);
  }
};

TEST_F(FieldObjectComponents, ControlEventsBindTheirActions) {
  struct FieldEventCase {
    const char* event;
    bool onRelease;
    bool swipe;
    int action;
    bool moves;
  };
  const FieldEventCase cases[] = {
      {"kButton-Run-0", false, false, 11, true},   {"kButton-Run-0", true, false, 11, false},
      {"kButton-Run-0", true, false, 12, true},    {"kButton-Run-1", false, false, 12, true},
      {"kButton-Run-1", false, false, 11, false},  {"kSwitch-Run-0", false, false, 11, true},
      {"kButton-Walk-0", false, false, 11, false}, {"kSwipe-Run-2", false, true, 15, true},
      {"kSwipe-Run-2", false, true, 13, false},    {"kSwipe-Run-", false, true, 13, false},
      {"kEventNone", false, false, 11, false},
  };
  for (const FieldEventCase& row : cases) {
    SCOPED_TRACE(std::string(row.event) + " action " + std::to_string(row.action));
    std::shared_ptr<QKModelComponentMove> model = moveModel(row.event);
    set<QKAttributeBool>(*model, "Activate On Release", row.onRelease);
    QKPObjectAsset* object = objectWith({model});
    engine::RefPtr<engine::Node> source =
        row.swipe ? control<QKModelObjectSwipeControl>("Run") : control<QKModelObjectButtonControl>("Run");
    QKPInputController::getInstance()->pressAction(row.action, source.get());
    object->update(0.0f);
    EXPECT_EQ(nth<QKComponentMove>(object, 0)->isMoving(), row.moves);
    QKPInputController::destroyInstance();
  }
}

TEST_F(FieldObjectComponents, PressMovesReleaseStopsAndAnEarlyReleaseCancels) {
  QKPObjectAsset* object = objectWith({moveModel("kButton-Run-0", Vec2(4, 0))});
  QKComponentMove* move = nth<QKComponentMove>(object, 0);
  engine::RefPtr<engine::Node> run = control<QKModelObjectButtonControl>("Run");
  QKPInputController* input = QKPInputController::getInstance();

  input->pressAction(11, run.get());
  EXPECT_FALSE(move->isMoving());  // applied at the next update
  object->update(1.0f / 60);
  EXPECT_TRUE(move->isMoving());
  EXPECT_FALSE(object->isActive());
  EXPECT_EQ(bodyVelocity(object), Vec2(4, 0));
  input->releaseAction(12, run.get());
  object->update(1.0f / 60);
  EXPECT_FALSE(move->isMoving());
  EXPECT_TRUE(object->isActive());

  // A release before the next update takes the pending start back.
  input->pressAction(11, run.get());
  input->releaseAction(12, run.get());
  object->update(1.0f / 60);
  EXPECT_FALSE(move->isMoving());
}

TEST_F(FieldObjectComponents, OperationsCombineTheModelsVelocityWithTheBodys) {
  struct FieldOperationCase {
    const char* operation;
    Vec2 expected;
  };
  const FieldOperationCase cases[] = {{"", Vec2(2, 2)}, {"kAdd", Vec2(5, 1)}, {"kMultiply", Vec2(6, -2)}};
  for (const FieldOperationCase& row : cases) {
    SCOPED_TRACE(row.operation);
    QKPObjectAsset* object = objectWith({moveModel("kEventStart", Vec2(2, 2), row.operation)}, Vec2(3, -1));
    object->update(1.0f / 60);
    QKComponentMove* move = nth<QKComponentMove>(object, 0);
    ASSERT_TRUE(move->isMoving());
    EXPECT_EQ(Vec2(move->velocityX(), move->velocityY()), row.expected);
    EXPECT_EQ(bodyVelocity(object), row.expected);
  }
  // With every velocity empty, the body keeps its own.
  std::shared_ptr<QKModelComponentMove> empty = moveModel("kEventStart");
  empty->findAttributeOfType<QKAttributePoint>("Linear Velocity")->setEmpty(true, true);
  QKPObjectAsset* object = objectWith({empty}, Vec2(3, -1));
  object->update(1.0f / 60);
  EXPECT_TRUE(nth<QKComponentMove>(object, 0)->isMoving());
  EXPECT_EQ(bodyVelocity(object), Vec2(3, -1));
}

TEST_F(FieldObjectComponents, AStartStopsTheObjectsOtherMoves) {
  QKPObjectAsset* object = objectWith({moveModel("kButton-A-0", Vec2(1, 0)), moveModel("kButton-B-0", Vec2(0, 1))});
  QKPInputController* input = QKPInputController::getInstance();
  engine::RefPtr<engine::Node> a = control<QKModelObjectButtonControl>("A");
  engine::RefPtr<engine::Node> b = control<QKModelObjectButtonControl>("B");
  input->pressAction(11, a.get());
  object->update(1.0f / 60);
  ASSERT_TRUE(nth<QKComponentMove>(object, 0)->isMoving());
  input->pressAction(11, b.get());
  object->update(1.0f / 60);
  EXPECT_FALSE(nth<QKComponentMove>(object, 0)->isMoving());
  EXPECT_TRUE(nth<QKComponentMove>(object, 1)->isMoving());
  EXPECT_EQ(bodyVelocity(object), Vec2(0, 1));
}

TEST_F(FieldObjectComponents, TimeoutAndTheObjectsDeathEndAMove) {
  std::shared_ptr<QKModelComponentMove> timed = moveModel("kEventStart");
  set<QKAttributeFloat>(*timed, "Timeout", 0.5f);
  QKPObjectAsset* object = objectWith({timed});
  QKComponentMove* move = nth<QKComponentMove>(object, 0);
  object->update(0.25f);  // starts, 0.25 s left
  object->update(0.25f);  // runs out: the stop comes with the next update
  EXPECT_TRUE(move->isMoving());
  object->update(0.25f);
  EXPECT_FALSE(move->isMoving());

  QKPObjectAsset* dying = objectWith({moveModel("kEventStart")});
  dying->update(0.0f);
  ASSERT_TRUE(nth<QKComponentMove>(dying, 0)->isMoving());
  dying->setActive(false);
  dying->setState(QKPObject::kStateDestroyed);
  EXPECT_FALSE(nth<QKComponentMove>(dying, 0)->isMoving());
  EXPECT_TRUE(dying->isActive());
  // A dead object starts no move.
  nth<QKComponentMove>(dying, 0)->moveStep(true, false);
  EXPECT_FALSE(nth<QKComponentMove>(dying, 0)->isMoving());
}

TEST_F(FieldObjectComponents, ContactsStartAMoveByTheAffectedAsset) {
  struct FieldContactCase {
    const char* affected;
    int otherKind;
    bool moves;
  };
  const FieldContactCase cases[] = {
      {"-1", QKPObject::kKindUnit, true}, {"-2", QKPObject::kKindCharacter, true}, {"-2", QKPObject::kKindUnit, false},
      {"-3", QKPObject::kKindUnit, true}, {"-1", QKPObject::kKindPowerup, false},
  };
  for (const FieldContactCase& row : cases) {
    SCOPED_TRACE(std::string(row.affected) + " kind " + std::to_string(row.otherKind));
    std::shared_ptr<QKModelComponentMove> model = moveModel("kEventCollision");
    set<QKAttributeStringList>(*model, "Affected asset", std::string(row.affected));
    QKPObjectAsset* object = objectWith({model});
    QKPObjectAsset* other = objectWith({}, Vec2::ZERO, row.otherKind);
    object->onBeginContact(other, nullptr, 1);
    object->update(0.0f);
    EXPECT_EQ(nth<QKComponentMove>(object, 0)->isMoving(), row.moves);
  }
}

TEST_F(FieldObjectComponents, HealthCountsHitsOutsideTheInvulnerability) {
  std::shared_ptr<QKModelComponentHealth> model = QKModelComponentHealth::create();
  set<QKAttributeFloat>(*model, "Health", 0.0f);
  QKPObjectAsset* fragile = objectWith({model});
  EXPECT_EQ(nth<QKComponentHealth>(fragile, 0)->health(), 1);

  set<QKAttributeFloat>(*model, "Health", 3.0f);
  QKPObjectAsset* object = objectWith({model});
  QKComponentHealth* health = nth<QKComponentHealth>(object, 0);
  EXPECT_TRUE(health->takeDamage(1, 10.0f));
  EXPECT_FALSE(health->takeDamage(1, 10.0f));
  EXPECT_EQ(health->health(), 2);
  QKPObjectAsset* other = objectWith({model});
  QKComponentHealth* open = nth<QKComponentHealth>(other, 0);
  EXPECT_TRUE(open->takeDamage(1, 0.0f));
  EXPECT_TRUE(open->takeDamage(1, 0.0f));
  EXPECT_EQ(open->health(), 1);
}

TEST_F(FieldObjectComponents, ALastHitKillsAfterTheDeathDelay) {
  std::shared_ptr<QKModelComponentHealth> model = QKModelComponentHealth::create();
  set<QKAttributeFloat>(*model, "Health", 2.0f);
  set<QKAttributeFloat>(*model, "Death Delay", 0.5f);
  QKPObjectAsset* object = objectWith({model});
  QKComponentHealth* health = nth<QKComponentHealth>(object, 0);
  // Through the object's damage rule: the hit goes to the component, not to a destroy.
  std::shared_ptr<QKModelAssetObstacle> hurting = obstacle();
  std::shared_ptr<QKModelComponentDamage> damage = QKModelComponentDamage::create();
  damage->setDamage(5);
  hurting->addChild(damage, true);
  auto* attacker = new FieldTestObject(unit(hurting), QKPObject::kKindUnit);
  attacker->init();
  attacker->autorelease();
  attacker->setDestroyMode(QKPObjectAsset::kDestroyAllCollision);
  QKPObjectAsset::applyDamage(attacker, object);
  EXPECT_EQ(health->health(), 0);
  EXPECT_TRUE(health->isDying());
  EXPECT_FALSE(object->isDestroyRequested());
  EXPECT_FALSE(health->takeDamage(1, 0.0f));
  object->update(0.25f);
  EXPECT_NE(object->state(), QKPObject::kStateDestroyed);
  object->update(0.25f);  // the request is applied at the end of the same update
  EXPECT_EQ(object->state(), QKPObject::kStateDestroyed);
}

TEST_F(FieldObjectComponents, TheMotorDrivesTheAxesItSetsAndCompoundsItsMultipliers) {
  std::shared_ptr<QKModelComponentMotor> model = QKModelComponentMotor::create();
  set<QKAttributePoint>(*model, "Linear Velocity", Vec2(0, 5));
  set<QKAttributeStringList>(*model, "Event", std::string("kEventButton"));
  set<QKAttributePoint>(*model, "Linear Multiplier", Vec2(1, 2));
  QKPObjectAsset* object = objectWith({model}, Vec2(3, -1));
  object->body()->SetAngularVelocity(2.0f);
  for (int step = 0; step < 2; ++step) {
    object->update(1.0f / 60);
    EXPECT_EQ(bodyVelocity(object), Vec2(3, 5));
    object->body()->SetLinearVelocity(b2Vec2(3, -1));
  }
  EXPECT_EQ(object->body()->GetAngularVelocity(), 0.0f);
  engine::RefPtr<engine::Node> any = control<QKModelObjectButtonControl>("Any");
  QKPInputController::getInstance()->pressAction(11, any.get());
  QKPInputController::getInstance()->pressAction(11, any.get());
  object->update(1.0f / 60);
  EXPECT_EQ(bodyVelocity(object), Vec2(3, 20));

  // A static body and an object without a body are left alone.
  QKPObjectAsset* fixed = objectWith({model}, Vec2::ZERO);
  fixed->body()->SetType(b2_staticBody);
  fixed->update(1.0f / 60);
  EXPECT_EQ(bodyVelocity(fixed), Vec2::ZERO);
  std::shared_ptr<QKModelAssetObstacle> asset = obstacle();
  asset->addChild(model, true);
  auto* bodiless = new FieldTestObject(unit(asset), QKPObject::kKindUnit);
  bodiless->init();
  bodiless->autorelease();
  nth<QKComponentMotor>(bodiless, 0)->update(1.0f / 60);
  EXPECT_EQ(bodiless->body(), nullptr);
}

TEST_F(FieldObjectComponents, TheRotationMapperShowsTheFrameOfTheBodysAngle) {
  struct FieldAngleCase {
    float degrees;
    int frame;
  };
  const FieldAngleCase cases[] = {{0, 0}, {90, 7}, {-90, 23}, {-1, 30}, {370, 0}};
  std::shared_ptr<QKModelAnimation> animation = QKModelAnimation::create();
  set<QKAttributeFloat>(*animation, "Duration", 1.0f);
  std::shared_ptr<QKModelComponentRotationMapper> model = QKModelComponentRotationMapper::create();
  model->findAttributeOfType<QKAttributeAnimation>("Animation")->setReferencedModel(animation, true);
  QKPObjectAsset* object = objectWith({model});
  QKComponentRotationMapper* mapper = nth<QKComponentRotationMapper>(object, 0);
  object->update(0.0f);
  EXPECT_FALSE(mapper->isEnabled());  // on from the first update that takes time
  for (const FieldAngleCase& row : cases) {
    SCOPED_TRACE(row.degrees);
    object->body()->SetTransform(object->body()->GetPosition(), row.degrees / 57.29578f);
    object->update(1.0f / 60);
    EXPECT_TRUE(mapper->isEnabled());
    EXPECT_EQ(mapper->shownFrame(), row.frame);
  }
  object->setSpawnFlag(true);
  object->update(1.0f / 60);
  EXPECT_FALSE(mapper->isEnabled());
}

TEST_F(FieldObjectComponents, ASlideSwapsTheFixtureWhileItsButtonIsHeld) {
  auto fixtureWidth = [](QKPObjectAsset* object) { return slideFixtureWidth(object); };
  std::shared_ptr<QKModelComponentSlide> model = QKModelComponentSlide::create();
  set<QKAttributeStringList>(*model, "Event", std::string("kEventButton"));
  std::shared_ptr<QKModelAssetObstacle> flat = obstacle(engine::Size(80, 10));
  model->findAttributeOfType<QKAttributeShape>("Collision Shape")->setReferencedModel(flat->collisionShape(), true);
  QKPObjectAsset* object = objectWith({model});
  QKComponentSlide* slide = nth<QKComponentSlide>(object, 0);
  QKPInputController* input = QKPInputController::getInstance();
  engine::RefPtr<engine::Node> button = control<QKModelObjectButtonControl>("Any");

  input->pressAction(11, button.get());
  EXPECT_TRUE(slide->isSliding());
  EXPECT_FALSE(object->isActive());
  EXPECT_EQ(fixtureWidth(object), 80);
  input->releaseAction(12, button.get());
  EXPECT_FALSE(slide->isSliding());
  EXPECT_TRUE(object->isActive());
  EXPECT_EQ(fixtureWidth(object), 40);

  // Pressed while the object is busy: the slide waits for it to be active again.
  object->setActive(false);
  input->pressAction(11, button.get());
  EXPECT_FALSE(slide->isSliding());
  EXPECT_TRUE(slide->isHeld());
  object->setActive(true);
  object->update(1.0f / 60);
  EXPECT_TRUE(slide->isSliding());
  // The object's death ends it.
  object->setState(QKPObject::kStateDestroyed);
  EXPECT_FALSE(slide->isSliding());
  EXPECT_FALSE(slide->isHeld());
}

// A second of a slide over the ground (gravity 50 units a second squared), from rest and on
// the move along and down. The slide's fixture is built without density and the body keeps its
// weight on it: it drops onto the ground and slides along it. Without a slide shape the body
// has no fixture while it slides and falls through the ground under gravity. When the slide
// ends the body has its own shape again, built without density as well: a weight of 1.
TEST_F(FieldObjectComponents, ASlidingBodyKeepsItsWeight) {
  struct SlideCase {
    const char* what;
    bool shaped;
    Vec2 velocity;      // the body's as the slide starts, in world units a second
    long slidingWidth;  // of the fixture while it slides; 0: no fixture
  };
  SoundFiles files;
  // The ground: its top one world unit (20 pixels) below the objects' place, where their
  // bottom is; the slide shape's bottom is a quarter of a unit under their place.
  constexpr float kGroundTop = -1.0f;
  b2BodyDef groundDefinition;
  groundDefinition.position.Set(0.0f, kGroundTop - 0.5f);
  b2Body* ground = world()->CreateBody(&groundDefinition);
  b2PolygonShape groundShape;
  groundShape.SetAsBox(100.0f, 0.5f);
  ground->CreateFixture(&groundShape, 0.0f);
  const SlideCase cases[] = {
      {"with a slide shape, resting", true, Vec2(0, 0), 80},
      {"with a slide shape, moving", true, Vec2(3, -1), 80},
      {"without a slide shape, resting", false, Vec2(0, 0), 0},
      {"without a slide shape, moving", false, Vec2(3, -1), 0},
  };
  for (const SlideCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::shared_ptr<QKModelComponentSlide> model = QKModelComponentSlide::create();
    set<QKAttributeStringList>(*model, "Event", std::string("kEventButton"));
    model->findAttributeOfType<QKAttributeSound>("Slide Sound")->setReferencedModel(files.sound("blip.mp3"), true);
    if (c.shaped) {
      std::shared_ptr<QKModelAssetObstacle> flat = obstacle(engine::Size(80, 10));
      model->findAttributeOfType<QKAttributeShape>("Collision Shape")->setReferencedModel(flat->collisionShape(), true);
    }
    QKPObjectAsset* object = objectWith({model}, c.velocity);
    // A solid object, as a character is, weighed by its own fixture.
    object->setCollides(1);
    object->body()->GetFixtureList()->SetSensor(false);
    const float weight = object->body()->GetMass();
    ASSERT_GT(weight, 0.0f);
    QKComponentSlide* slide = nth<QKComponentSlide>(object, 0);
    ASSERT_NE(slide->sound(), nullptr);
    QKPInputController* input = QKPInputController::getInstance();
    engine::RefPtr<engine::Node> button = control<QKModelObjectButtonControl>("Any");

    input->pressAction(11, button.get());
    EXPECT_TRUE(slide->isSliding());
    EXPECT_EQ(slide->sound()->state(), QKSound::kPlaying);
    const b2Fixture* sliding = object->body()->GetFixtureList();
    if (c.slidingWidth == 0) {
      EXPECT_EQ(sliding, nullptr);
    } else if (sliding == nullptr) {
      ADD_FAILURE() << "no fixture while it slides";
    } else {
      EXPECT_EQ(sliding->GetNext(), nullptr);
      EXPECT_EQ(slideFixtureWidth(object), c.slidingWidth);
    }
    const b2Vec2 start = object->body()->GetPosition();
    for (int i = 0; i < 60; ++i) world()->Step(1.0f / 60.0f, 6, 6);
    const b2Vec2 moved = object->body()->GetPosition() - start;
    const b2Vec2 velocity = object->body()->GetLinearVelocity();
    if (c.shaped) {
      // On the ground, half the slide shape's height above its top; a moving body slid on.
      EXPECT_NEAR(object->body()->GetPosition().y, kGroundTop + 0.25f, 0.02f);
      EXPECT_NEAR(velocity.y, 0.0f, 0.05f);
      if (c.velocity.x > 0) {
        EXPECT_GT(moved.x, 0.1f);
      } else {
        EXPECT_NEAR(moved.x, 0.0f, 1e-3f);
      }
    } else {
      // A second's fall, far under the ground's top, its own velocity kept along the ground.
      EXPECT_NEAR(velocity.x, c.velocity.x, 1e-3f);
      EXPECT_NEAR(velocity.y, c.velocity.y - 50.0f, 1e-2f);
      EXPECT_LT(object->body()->GetPosition().y, kGroundTop - 20.0f);
    }

    input->releaseAction(12, button.get());
    EXPECT_FALSE(slide->isSliding());
    ASSERT_NE(object->body()->GetFixtureList(), nullptr);
    EXPECT_EQ(object->body()->GetFixtureList()->GetNext(), nullptr);
    EXPECT_EQ(slideFixtureWidth(object), 40);
    EXPECT_FLOAT_EQ(weight, 0.4f);  // 2 × 2 units at a density of 0.1, as the body was made
    EXPECT_FLOAT_EQ(object->body()->GetMass(), 1.0f);
    EXPECT_EQ(slide->sound()->state(), QKSound::kStopped);
    object->setState(QKPObject::kStateRemoved);
    object->body()->SetEnabled(false);
  }
}

// A hero of 40 × 80 pixels (2 × 4 units) with a slide and its animation: the slide shows the
// object (its visibility set) and the animation, drawn over the hero's own look (at the hero's
// depth, 3; made before the look, at 0, the animation was hidden under it). When the slide ends
// the object is hidden until its next update and the hero stands on its own shape as the shape
// builds it: no density, so a weight of 1 and not the 0.8 of the body's making, and the shape's
// friction of 0.2 and no restitution rather than the gameplay values; still the hero's, with
// its collision filter.
TEST_F(FieldObjectComponents, ASlideShowsItsAnimationAndGivesBackTheHerosShapeAsTheShapeBuildsIt) {
  QKPGameplaySettings::getInstance()->setFriction(0.7f);
  QKPGameplaySettings::getInstance()->setRestitution(0.5f);
  std::shared_ptr<QKModelAnimation> animation = QKModelAnimation::create();
  set<QKAttributeFloat>(*animation, "Duration", 1.0f);
  animation->addChild(QKModelObjectImage::create(), true);
  std::shared_ptr<QKModelComponentSlide> model = QKModelComponentSlide::create();
  set<QKAttributeStringList>(*model, "Event", std::string("kEventButton"));
  model->findAttributeOfType<QKAttributeShape>("Collision Shape")
      ->setReferencedModel(obstacle(engine::Size(80, 10))->collisionShape(), true);
  model->findAttributeOfType<QKAttributeAnimation>("Animation")->setReferencedModel(animation, true);
  std::shared_ptr<QKModelAnimation> look = QKModelAnimation::create();
  look->addChild(QKModelObjectImage::create(), true);
  std::shared_ptr<QKModelAssetCharacter> asset = QKModelAssetCharacter::create();
  asset->setCollisionBox(engine::Size(40, 80), Vec2::ZERO);
  asset->findAttributeOfType<QKAttributeAnimation>("Default Animation")->setReferencedModel(look, true);
  asset->addChild(model, true);
  std::shared_ptr<QKModelObjectAssetCharacter> placed = QKModelObjectAssetCharacter::create();
  placed->setAsset(asset);
  placed->setPosition(Vec2(100, 100));
  placed->setZDepth(3);
  engine::RefPtr<QKPObjectAssetCharacter> hero(QKPObjectAssetCharacter::create(placed));
  hero->createBody(world(), false);
  ASSERT_NE(hero->body(), nullptr);
  QKComponentSlide* slide = nth<QKComponentSlide>(hero.get(), 0);
  ASSERT_NE(slide->slideNode(), nullptr);
  QKPInputController* input = QKPInputController::getInstance();
  engine::RefPtr<engine::Node> button = control<QKModelObjectButtonControl>("Any");
  // The size of the body's first fixture in world units, from its corners.
  auto extent = [&hero]() {
    const auto* shape = static_cast<const b2PolygonShape*>(hero->body()->GetFixtureList()->GetShape());
    b2Vec2 low(1e9f, 1e9f);
    b2Vec2 high(-1e9f, -1e9f);
    for (int i = 0; i < shape->m_count; ++i) {
      low = b2Min(low, shape->m_vertices[i]);
      high = b2Max(high, shape->m_vertices[i]);
    }
    return Vec2(high.x - low.x, high.y - low.y);
  };
  ASSERT_LT(extent().distance(Vec2(2, 4)), 1e-4f);
  EXPECT_FLOAT_EQ(hero->body()->GetMass(), 0.8f);

  hero->update(1.0f / 60);
  EXPECT_FALSE(slide->slideNode()->isVisible());
  hero->setVisible(false);
  input->pressAction(11, button.get());
  ASSERT_TRUE(slide->isSliding());
  EXPECT_TRUE(hero->isVisible());
  hero->update(1.0f / 60);
  EXPECT_TRUE(slide->slideNode()->isVisible());
  hero->update(1.0f / 60);
  EXPECT_TRUE(slide->slideNode()->isVisible());
  // Drawn last of the hero's children, over its look.
  hero->sortAllChildren();
  std::vector<engine::Node*> drawn;
  for (engine::Node* child : hero->getChildren()) {
    if (child != nullptr) drawn.push_back(child);
  }
  ASSERT_GE(drawn.size(), 2u);
  EXPECT_EQ(drawn.back(), slide->slideNode());

  input->releaseAction(12, button.get());
  EXPECT_FALSE(slide->isSliding());
  EXPECT_FALSE(hero->isVisible());
  hero->update(1.0f / 60);
  EXPECT_TRUE(hero->isVisible());
  EXPECT_FALSE(slide->slideNode()->isVisible());
  b2Fixture* own = hero->body()->GetFixtureList();
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->GetNext(), nullptr);
  EXPECT_LT(extent().distance(Vec2(2, 4)), 1e-4f);
  EXPECT_FLOAT_EQ(hero->body()->GetMass(), 1.0f);
  EXPECT_FLOAT_EQ(own->GetDensity(), 0.0f);
  EXPECT_FLOAT_EQ(own->GetFriction(), 0.2f);
  EXPECT_FLOAT_EQ(own->GetRestitution(), 0.0f);
  EXPECT_FALSE(own->IsSensor());
  EXPECT_EQ(own->GetUserData().pointer, QKPWorldChanges::userData(hero.get()));
  EXPECT_EQ(own->GetFilterData().categoryBits, 0x0002);
  EXPECT_EQ(own->GetFilterData().maskBits, 0x0001);
  EXPECT_EQ(own->GetFilterData().groupIndex, -1);
  hero->setState(QKPObject::kStateRemoved);
}

TEST_F(FieldObjectComponents, AJumpRisesThenFallsAndLandsAfterItsDuration) {
  std::shared_ptr<QKModelAnimation> animation = QKModelAnimation::create();
  set<QKAttributeFloat>(*animation, "Duration", 1.0f);
  animation->addChild(QKModelObjectImage::create(), true);
  auto jumpModel = [&animation](float count) {
    std::shared_ptr<QKModelComponentIsoJump> model = QKModelComponentIsoJump::create();
    set<QKAttributeStringList>(*model, "Event", std::string("kButton-Jump-0"));
    set<QKAttributeFloat>(*model, "Jump Count", count);
    model->findAttributeOfType<QKAttributeAnimation>("Animation")->setReferencedModel(animation, true);
    return model;
  };
  constexpr float kJumpStep = 1.0f / 64;  // exact in binary
  engine::RefPtr<engine::Node> button = control<QKModelObjectButtonControl>("Jump");
  QKPInputController* input = QKPInputController::getInstance();

  QKPObjectAsset* object = objectWith({jumpModel(1.0f)});
  QKComponentIsoJump* jump = nth<QKComponentIsoJump>(object, 0);
  const std::size_t animations = object->stateAnimationCount();
  input->pressAction(11, button.get());
  for (int step = 0; step < 16; ++step) object->update(kJumpStep);
  ASSERT_TRUE(jump->isJumping());
  EXPECT_TRUE(jump->isEnabled());
  EXPECT_FALSE(object->isActive());
  EXPECT_EQ(jump->jumpNode()->getPositionY(), 12.5f);  // 0.25 s at 50 units a second
  for (int step = 16; step < 20; ++step) object->update(kJumpStep);
  EXPECT_LT(jump->velocity().y, 50.0f);  // gravity after the timeout
  for (int step = 20; step < 48; ++step) object->update(kJumpStep);
  EXPECT_TRUE(jump->isJumping());
  EXPECT_NEAR(jump->jumpNode()->getPositionY(), 25.0f, 1.5f);
  object->update(kJumpStep);  // past 0.75 s of airtime
  EXPECT_FALSE(jump->isJumping());
  EXPECT_EQ(jump->jumpNode()->getPosition(), Vec2::ZERO);
  EXPECT_TRUE(object->isActive());
  EXPECT_EQ(object->stateAnimationCount(), animations);
  // One jump allowed: a press in the air changes nothing.
  input->pressAction(11, button.get());
  object->update(kJumpStep);
  input->pressAction(11, button.get());
  object->update(kJumpStep);
  EXPECT_EQ(jump->jumpCount(), 1);
  EXPECT_EQ(jump->lastSound(), 1);

  // Two jumps: the second in the air plays the double-jump sound, keeps the airtime and adds the
  // state animation again; landing takes both away.
  QKPObjectAsset* twice = objectWith({jumpModel(2.0f)});
  QKComponentIsoJump* doubled = nth<QKComponentIsoJump>(twice, 0);
  input->pressAction(11, button.get());
  for (int step = 0; step < 8; ++step) twice->update(kJumpStep);
  input->pressAction(11, button.get());
  twice->update(kJumpStep);
  EXPECT_EQ(doubled->jumpCount(), 2);
  EXPECT_EQ(doubled->lastSound(), 2);
  EXPECT_EQ(doubled->airtime(), 9 * kJumpStep);
  EXPECT_EQ(twice->stateAnimationCount(), animations + 2);
  while (doubled->isJumping()) twice->update(kJumpStep);
  EXPECT_EQ(twice->stateAnimationCount(), animations);

  // Without an animation there is no jump.
  std::shared_ptr<QKModelComponentIsoJump> bare = jumpModel(1.0f);
  bare->findAttributeOfType<QKAttributeAnimation>("Animation")->setReferencedModel(nullptr, true);
  QKPObjectAsset* grounded = objectWith({bare});
  input->pressAction(11, button.get());
  grounded->update(kJumpStep);
  EXPECT_FALSE(nth<QKComponentIsoJump>(grounded, 0)->isJumping());
}

// An object that goes mid-jump comes down to its shadow's height on the ground: the body moves
// up by the jump's height, through the world's changes. A height beyond what the world holds
// leaves the body where it is and names the model once; a fall while the world steps waits for
// the step to end.
TEST_F(FieldObjectComponents, AnObjectThatGoesMidJumpMovesItsBodyWithinTheWorldAndOutsideItsStep) {
  std::shared_ptr<QKModelAnimation> animation = QKModelAnimation::create();
  set<QKAttributeFloat>(*animation, "Duration", 1.0f);
  animation->addChild(QKModelObjectImage::create(), true);
  engine::RefPtr<engine::Node> button = control<QKModelObjectButtonControl>("Jump");
  QKPInputController* input = QKPInputController::getInstance();
  // A jumping object, 12.5 points up or (at that velocity) far beyond the bound.
  auto jumping = [&](float velocity) {
    std::shared_ptr<QKModelComponentIsoJump> model = QKModelComponentIsoJump::create();
    set<QKAttributeStringList>(*model, "Event", std::string("kButton-Jump-0"));
    model->findAttributeOfType<QKAttributeAnimation>("Animation")->setReferencedModel(animation, true);
    model->findAttributeOfType<QKAttributePoint>("Jump Velocity")->setValue(Vec2(0, velocity), true);
    QKPObjectAsset* object = objectWith({model});
    input->pressAction(11, button.get());
    for (int step = 0; step < 16; ++step) object->update(1.0f / 64);
    return object;
  };

  QKPObjectAsset* far = jumping(1e30f);
  ASSERT_GT(nth<QKComponentIsoJump>(far, 0)->jumpNode()->getPositionY(), 1e7f);
  const b2Vec2 farPlace = far->body()->GetPosition();
  far->model()->setName("Far jumper");  // apart from other tests' models of the same id
  LogCapture log;
  far->setState(QKPObject::kStateDestroyed);
  EXPECT_EQ(far->body()->GetPosition(), farPlace);
  const std::vector<std::string> lines = log.lines();
  EXPECT_EQ(lines.size(), 1u);
  const std::string line = lines.empty() ? std::string() : lines[0];
  EXPECT_NE(line.find("(id " + std::to_string(far->model()->id()) + ")"), std::string::npos) << line;
  EXPECT_NE(line.find("its position lies beyond"), std::string::npos) << line;

  // A ball on the object: the object goes from inside the step, at the contact.
  QKPObjectAsset* object = jumping(50.0f);
  ASSERT_EQ(nth<QKComponentIsoJump>(object, 0)->jumpNode()->getPositionY(), 12.5f);
  const b2Vec2 place = object->body()->GetPosition();
  ballAt(place);
  struct Going : b2ContactListener {
    QKPObjectAsset* object;
    void BeginContact(b2Contact*) override {
      if (object->state() != QKPObject::kStateDestroyed) object->setState(QKPObject::kStateDestroyed);
    }
  } listener;
  listener.object = object;
  world()->SetContactListener(&listener);
  world()->Step(1.0f / 60.0f, 6, 6);
  world()->SetContactListener(nullptr);
  ASSERT_EQ(object->state(), QKPObject::kStateDestroyed);
  EXPECT_GE(QKPWorldChanges::pendingCount(world()), 1);
  QKPWorldChanges::runPending(world());
  EXPECT_FLOAT_EQ(object->body()->GetPosition().x, place.x);
  EXPECT_FLOAT_EQ(object->body()->GetPosition().y, place.y + 12.5f * QKPObjectAsset::kWorldScale);
}

}  // namespace
