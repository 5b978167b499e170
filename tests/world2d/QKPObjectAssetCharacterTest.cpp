// The player character: its jump rules, landing and the bounce, the ground test, movement and
// the air drag, turning round, protection by power-ups, death with and without a fall, the
// mouse joint of direct movement, and the bullet spawner it carries.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/2d/SpriteFrame.h"
#include "engine/2d/SpriteFrameCache.h"
#include "engine/SceneTestSupport.h"
#include "model/QKAttributePoint.h"
#include "models/QKAttributeAnimation.h"
#include "models/QKModelObjectImages.h"
#include "models/QKModelShapes.h"
#include "models/QKModelSpriteContainers.h"
#include "models/components/QKModelCharacterComponents.h"
#include "models/components/QKModelMovementComponents.h"
#include "world2d/QKPContactListener.h"
#include "world2d/QKPObjectAssetCharacter.h"
#include "world2d/QKPObjectAssetKinds.h"
#include "world2d/World2dTestSupport.h"

namespace {

using engine::Vec2;
using world2dtest::set;

// Builds single characters and platforms in a bare world and drives them by hand, through direct
// calls, update() or world steps, to see one rule at a time. A test first sets attributes on the
// shared settings component and asset, then calls character(), which builds from them. Positions
// and boxes are in design pixels, while bodies and velocities are in Box2D units, with 0.05 units
// to a pixel. Objects are held in RefPtr so that they outlive the release pool, which loops clear
// between cases.
class CharacterObjects : public world2dtest::World2dTest {
 protected:
  void SetUp() override {
    World2dTest::SetUp();
    settings_ = QKModelComponentCharacterGameplaySettings::create();
    asset_ = QKModelAssetCharacter::create();
    // The box is one Box2D unit wide and high. A character at y 100 therefore has its bottom at y
    // 90, which the platform heights in the tests rely on.
    asset_->setCollisionBox(engine::Size(20, 20), Vec2::ZERO);
    asset_->addChild(settings_, true);
    // Still air and no scrolling, so that velocities show only what the character adds.
    set<QKAttributeBool>(*settings_, "Forced Movement", false);
    // Rays reach a fifth of a unit (4 pixels) above and below the character's bottom.
    set<QKAttributeFloat>(*settings_, "Ground Threshold", 0.2f);
  }

  // A character at the position built from the current settings, its body made.
  QKPObjectAssetCharacter* character(Vec2 position = Vec2(100, 100)) {
    std::shared_ptr<QKModelObjectAssetCharacter> placed = QKModelObjectAssetCharacter::create();
    placed->setAsset(asset_);
    placed->setPosition(position);
    QKPObjectAssetCharacter* made = QKPObjectAssetCharacter::create(placed);
    // The body has to exist before the tests read velocities, fixtures or joints from it.
    made->createBody(world(), false);
    return made;
  }
  // A static platform unit (box in design pixels) centred at the position.
  QKPObjectAssetUnit* platform(Vec2 position, engine::Size box = engine::Size(400, 20)) {
    QKPObjectAssetUnit* made = QKPObjectAssetUnit::create(unit(obstacle(box), position));
    // The ground test passes over a unit whose collides value is 0, so a platform needs this to
    // carry a character.
    made->setCollides(1);
    made->createBody(world(), false);
    return made;
  }
  // Lets the objects of a finished case go, with their bodies.
  static void dropReleasedObjects() { engine::PoolManager::getInstance()->getCurrentPool()->clear(); }
  // Gives the velocity in Box2D units, not in design pixels. The object must have a body.
  static Vec2 velocityOf(const QKPObject& object) {
    const b2Vec2& v = object.body()->GetLinearVelocity();
    return Vec2(v.x, v.y);
  }

  // A child of the asset below, so an attribute set here reaches the characters built afterwards.
  std::shared_ptr<QKModelComponentCharacterGameplaySettings> settings_;
  std::shared_ptr<QKModelAssetCharacter> asset_;
};

TEST_F(CharacterObjects, JumpRulesCountJumpsFromTheGroundAndInTheAir) {
  struct CharacterJumpCase {
    const char* name;
    bool fromGround;
    // The number of jumps allowed before the next landing; 0 sets no limit.
    float counter;
    float force;
    bool startsGrounded;
    int presses;
    int expectedJumps;
  };
  const CharacterJumpCase cases[] = {
      {"from ground, in the air before any jump", true, 0, 30, false, 3, 0},
      {"from ground, then in the air up to the counter", true, 2, 30, true, 4, 2},
      {"counter 0 is unlimited", false, 0, 30, false, 6, 6},
      {"counter 3 in the air", false, 3, 30, false, 5, 3},
      {"a zero force never jumps", false, 0, 0, true, 2, 0},
  };
  for (const CharacterJumpCase& c : cases) {
    SCOPED_TRACE(c.name);
    set<QKAttributeBool>(*settings_, "Jump From Ground", c.fromGround);
    set<QKAttributeFloat>(*settings_, "Jump Counter", c.counter);
    set<QKAttributePoint>(*settings_, "Jump Force", Vec2(0, c.force));
    // The reference keeps the character alive when the pool is cleared below, before its results
    // are read.
    engine::RefPtr<QKPObjectAssetCharacter> made(character());
    if (c.startsGrounded) made->setGrounded(true);
    // In the second case the first press jumps from the ground, the second jumps in the air
    // because one jump was already made, and the third and fourth meet the counter of 2. In the
    // first case no jump ever starts from the ground, so all three presses are refused.
    for (int i = 0; i < c.presses; ++i) {
      made->jump();
      made->setGrounded(false);  // each jump leaves the ground
    }
    dropReleasedObjects();
    EXPECT_EQ(made->jumpCount(), c.expectedJumps);
    // A refused press must leave no trace: neither the boost flag nor the jumping state may be set
    // when no jump was counted.
    EXPECT_EQ((made->controlFlags() & QKPObjectAssetCharacter::kControlJumpBoost) != 0, c.expectedJumps > 0);
    EXPECT_EQ(made->state(), c.expectedJumps > 0 ? QKPObjectAssetCharacter::kStateJumping : QKPObject::kStateIdle);
  }
}

TEST_F(CharacterObjects, TheJumpBoostHoldsTheUpForceUntilItsTimeOrTheRelease) {
  set<QKAttributePoint>(*settings_, "Jump Force", Vec2(0, 12));
  // Three frames of a sixtieth of a second make up these 0.05 seconds, so the boost is over after
  // the third update. The first update gives 12 + 12 = 24. The world is not stepped, so gravity
  // has no part in that number.
  set<QKAttributeFloat>(*settings_, "Jump Timeout", 0.05f);
  set<QKAttributePoint>(*settings_, "Bounce Force", Vec2::ZERO);
  set<QKAttributePoint>(*settings_, "Max Speed", Vec2(27, 0));
  engine::RefPtr<QKPObjectAssetCharacter> made(character());
  made->jump();
  made->update(1.0f / 60.0f);
  // The boost's own velocity plus the frame's added up force.
  EXPECT_FLOAT_EQ(velocityOf(*made).y, 24.0f);
  made->update(1.0f / 60.0f);
  made->update(1.0f / 60.0f);
  EXPECT_EQ(made->controlFlags() & QKPObjectAssetCharacter::kControlJumpBoost, 0u);
  // No update runs between this jump and the release, so it cannot be the timeout that ends this
  // boost.
  made->jump();
  made->releaseJump();
  EXPECT_EQ(made->controlFlags() & QKPObjectAssetCharacter::kControlJumpBoost, 0u);
}

TEST_F(CharacterObjects, LandingArmsTheBounceWhichTheNextUpdateApplies) {
  set<QKAttributePoint>(*settings_, "Bounce Force", Vec2(0, 30));
  set<QKAttributePoint>(*settings_, "Jump Force", Vec2(0, 12));
  engine::RefPtr<QKPObjectAssetCharacter> made(character());
  made->jump();
  // Landing does three things at once: it marks the bounce as pending, ends the boost of the jump
  // and sets the jump count back to 0. The velocity itself waits for the update.
  made->setGrounded(true);
  EXPECT_NE(made->controlFlags() & QKPObjectAssetCharacter::kControlBouncePending, 0u);
  EXPECT_EQ(made->controlFlags() & QKPObjectAssetCharacter::kControlJumpBoost, 0u);
  EXPECT_EQ(made->jumpCount(), 0);
  made->update(1.0f / 60.0f);
  // The result is the bounce force alone; nothing of the jump's 12 is added to it.
  EXPECT_FLOAT_EQ(velocityOf(*made).y, 30.0f);
  EXPECT_EQ(made->controlFlags() & QKPObjectAssetCharacter::kControlBouncePending, 0u);

  // Without a bounce force landing only lands.
  set<QKAttributePoint>(*settings_, "Bounce Force", Vec2::ZERO);
  engine::RefPtr<QKPObjectAssetCharacter> flat(character());
  flat->setGrounded(true);
  EXPECT_EQ(flat->controlFlags() & QKPObjectAssetCharacter::kControlBouncePending, 0u);
  EXPECT_TRUE(flat->isGrounded());
}

TEST_F(CharacterObjects, AChangedBounceForceUngroundsUntilTheGroundTestFindsGround) {
  set<QKAttributePoint>(*settings_, "Bounce Force", Vec2::ZERO);
  engine::RefPtr<QKPObjectAssetUnit> ground(platform(Vec2(100, 80)));
  engine::RefPtr<QKPObjectAssetCharacter> made(character());
  // The platform's top and the character's bottom both lie at y 90, within reach of the ground
  // rays, so the first update finds ground.
  made->update(1.0f / 60.0f);
  EXPECT_TRUE(made->isGrounded());
  // Set on the running settings, not on the component, because the character is already built. The
  // next update notices the change and lifts the grounded state; the one after finds the same
  // platform again and counts it as a new landing, which now has a force to bounce with.
  QKPGameplaySettings::getInstance()->setBounceForce(Vec2(0, 70));
  made->update(1.0f / 60.0f);
  EXPECT_FALSE(made->isGrounded());
  made->update(1.0f / 60.0f);
  EXPECT_TRUE(made->isGrounded());
  EXPECT_NE(made->controlFlags() & QKPObjectAssetCharacter::kControlBouncePending, 0u);
}

TEST_F(CharacterObjects, TheGroundTestAcceptsOnlySolidCarryingObjects) {
  struct CharacterGroundCase {
    const char* name;
    int collides;
    int destroyMode;
    int objectType;
    bool sensor;
    bool expectGrounded;
  };
  // Each refused case differs from the solid platform in what its name says, so one wrong
  // condition in the ground test fails one named case.
  const CharacterGroundCase cases[] = {
      {"a solid platform", 1, QKPObjectAsset::kDestroyNo, 1, false, true},
      {"an object that does not collide", 0, QKPObjectAsset::kDestroyNo, 1, false, false},
      {"a decoration", 1, QKPObjectAsset::kDestroyNo, 3, false, false},
      {"an enemy that kills on contact", 1, QKPObjectAsset::kDestroyCollision, 2, false, false},
      {"a sensor", 1, QKPObjectAsset::kDestroyNo, 1, true, false},
  };
  set<QKAttributePoint>(*settings_, "Bounce Force", Vec2::ZERO);
  for (const CharacterGroundCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The character's bottom (y 90) rests on the platform's top (y 90).
    engine::RefPtr<QKPObjectAssetUnit> ground(platform(Vec2(100, 80)));
    ground->setCollides(c.collides);
    ground->setDestroyMode(c.destroyMode);
    ground->setObjectType(c.objectType);
    // The flag is set on the live fixture, after the body was made, so the unit's other values
    // stay those of a solid platform.
    ground->body()->GetFixtureList()->SetSensor(c.sensor);
    engine::RefPtr<QKPObjectAssetCharacter> made(character());
    // Called directly on a newly built character, so the answer comes from this one test and not
    // from an earlier grounded state.
    made->testGround();
    EXPECT_EQ(made->isGrounded(), c.expectGrounded);
    // The platform must leave the world before the next case puts another at the same place. Box2D
    // frees the body here, so the unit's pointer is cleared at once and cannot be used or
    // destroyed a second time.
    world()->DestroyBody(ground->body());
    ground->setBody(nullptr);
    dropReleasedObjects();
  }
}

TEST_F(CharacterObjects, MovementIsBoostedClampedAndDraggedInTheAir) {
  struct CharacterMoveCase {
    const char* name;
    Vec2 input;
    Vec2 maxSpeed;
    Vec2 airDrag;
    bool grounded;
    Vec2 expected;
  };
  // The speed is input × top speed × 1.25: 0.5 × 27 × 1.25 = 16.875. A full input would give 33.75
  // and is held at 27. Air drag comes after that limit, as 27 × 0.5 = 13.5 shows; dragging first
  // would give 16.875. With a top speed of 0 the product is 0 already.
  const CharacterMoveCase cases[] = {
      {"boosted by a quarter", Vec2(0.5f, 0), Vec2(27, 0), Vec2(1, 1), true, Vec2(16.875f, 0)},
      {"clamped to the top speed", Vec2(1, 0), Vec2(27, 0), Vec2(1, 1), true, Vec2(27, 0)},
      {"dragged in the air", Vec2(1, 0), Vec2(27, 0), Vec2(0.5f, 1), false, Vec2(13.5f, 0)},
      {"no clamp without a top speed", Vec2(-1, 0), Vec2(0, 0), Vec2(1, 1), true, Vec2(0, 0)},
  };
  set<QKAttributePoint>(*settings_, "Bounce Force", Vec2::ZERO);
  for (const CharacterMoveCase& c : cases) {
    SCOPED_TRACE(c.name);
    set<QKAttributePoint>(*settings_, "Max Speed", c.maxSpeed);
    set<QKAttributePoint>(*settings_, "Air Drag", c.airDrag);
    // Ground under the grounded cases so that the update's ground test keeps them grounded.
    engine::RefPtr<QKPObjectAssetUnit> ground(c.grounded ? platform(Vec2(100, 80)) : nullptr);
    engine::RefPtr<QKPObjectAssetCharacter> made(character());
    made->setMoveDirection(c.input);
    made->update(1.0f / 60.0f);
    EXPECT_EQ(made->isGrounded(), c.grounded);
    EXPECT_NEAR(velocityOf(*made).x, c.expected.x, 1e-4f);
    // The state follows the input and not the speed: the case with no top speed counts as moving
    // although it stands still.
    EXPECT_EQ(made->state(), QKPObjectAssetCharacter::kStateMoving);
    if (ground) {
      world()->DestroyBody(ground->body());
      ground->setBody(nullptr);
    }
    dropReleasedObjects();
  }
}

TEST_F(CharacterObjects, TurningRoundFlipsPastATenthAndMirrorsTheFixture) {
  // Turning round depends on this setting, so it is switched on before any character is built.
  set<QKAttributeBool>(*settings_, "Image Direction", true);
  // A box off the centre (the offset moves it left), so that its mirror lies to the right.
  asset_->collisionShape()->clearPoints(true);
  asset_->setCollisionBox(engine::Size(20, 20), Vec2(10, 0));
  struct CharacterFlipCase {
    float x;
    bool flips;
  };
  // An input of -0.05 is too weak to turn the character, -0.2 is past the tenth and turns it. A
  // positive input leaves it as it is, since it faces right from the start.
  for (const CharacterFlipCase c :
       {CharacterFlipCase{-0.05f, false}, CharacterFlipCase{-0.2f, true}, CharacterFlipCase{0.05f, false}}) {
    SCOPED_TRACE(c.x);
    engine::RefPtr<QKPObjectAssetCharacter> made(character());
    // Measures how far the fixture's middle lies from the body's position, in Box2D units. The 10
    // pixel offset gives -0.5, and a mirrored fixture gives +0.5.
    auto centreOffset = [&made] {
      const b2AABB& box = made->body()->GetFixtureList()->GetAABB(0);
      return (box.lowerBound.x + box.upperBound.x) / 2.0f - made->body()->GetPosition().x;
    };
    const float before = centreOffset();
    EXPECT_NEAR(before, -0.5f, 1e-4f);
    // The turn happens inside this call; no update or world step is needed before the checks.
    made->setMoveDirection(Vec2(c.x, 0));
    EXPECT_EQ(made->getScaleX() < 0.0f, c.flips);
    EXPECT_NEAR(centreOffset(), c.flips ? 0.5f : -0.5f, 1e-4f);
    // The collision category must survive the mirroring, or a character that has turned would meet
    // other things than before.
    EXPECT_EQ(made->body()->GetFixtureList()->GetFilterData().categoryBits, 0x0002);
    dropReleasedObjects();
  }
}

TEST_F(CharacterObjects, APowerupProtectsFromDeathFromEverySource) {
  engine::RefPtr<QKPObjectAssetCharacter> made(character());
  engine::RefPtr<QKPObjectAssetUnit> shield(platform(Vec2(900, 900)));
  made->addPowerup(shield.get());
  // Death is asked for in two ways, by the state and by a request that the update carries out.
  // With a power-up attached, both leave the character idle.
  made->setState(QKPObject::kStateDestroyed);
  made->requestDestroy();
  made->update(1.0f / 60.0f);
  EXPECT_EQ(made->state(), QKPObject::kStateIdle);
  EXPECT_FLOAT_EQ(made->powerupWeight(), 100.0f);
  // An enemy that kills on contact does not either.
  engine::RefPtr<QKPObjectAssetUnit> enemy(platform(Vec2(900, 0)));
  enemy->setDestroyMode(QKPObjectAsset::kDestroyCollision);
  // Contact and damage are separate paths to the same death, so both are tried. The contact
  // pointer is null here, which the handler has to accept.
  made->onBeginContact(enemy.get(), nullptr, 1);
  QKPObjectAsset::applyDamage(enemy.get(), made.get());
  made->update(1.0f / 60.0f);
  EXPECT_EQ(made->state(), QKPObject::kStateIdle);
  made->removePowerup(shield.get());
  EXPECT_FALSE(made->hasActivePowerups());
  // The same damage as before, now without the power-up: this shows that the protection, not the
  // enemy, made the difference.
  QKPObjectAsset::applyDamage(enemy.get(), made.get());
  made->update(1.0f / 60.0f);
  // Without a defeated look the character is removed at once.
  EXPECT_EQ(made->state(), QKPObject::kStateRemoved);
}

TEST_F(CharacterObjects, ADeadCharacterTakesNoOtherStateAndLeavesTheLiving) {
  QKPInputController* input = QKPInputController::getInstance();
  // A defeated look with an item keeps the character dead (4) while it plays.
  std::shared_ptr<QKModelAnimation> defeated = QKModelAnimation::create();
  // The defeated look needs at least one item to play. Without it the character would go straight
  // to the removed state and the dead state could not be observed.
  defeated->addChild(QKModelObjectAsset::create(), true);
  asset_->findAttributeOfType<QKAttributeAnimation>("Defeated Animation")->setReferencedModel(defeated, true);
  engine::RefPtr<QKPObjectAssetCharacter> made(character());
  input->addCharacter(made.get());
  EXPECT_TRUE(input->hasLivingCharacter());
  made->setActionPressed(true);
  made->setState(QKPObject::kStateDestroyed);
  EXPECT_EQ(made->state(), QKPObject::kStateDestroyed);
  EXPECT_EQ(made->controlFlags() & QKPObjectAssetCharacter::kControlMoving, 0u);
  // While dead, each of the states 0 to 3 is refused, so late input or a landing cannot bring the
  // character back.
  for (int other : {0, 1, 2, 3}) {
    made->setState(other);
    EXPECT_EQ(made->state(), QKPObject::kStateDestroyed);
  }
  // The character is still registered with the controller and not yet removed, but being dead is
  // enough for it not to count as living.
  EXPECT_FALSE(input->hasLivingCharacter());
  // The end of the defeated look is what moves the character on from dead to removed, and removed
  // is just as final: the idle state set next is refused too.
  made->deathAnimationDidEnd();
  EXPECT_EQ(made->state(), QKPObject::kStateRemoved);
  made->setState(QKPObject::kStateIdle);
  EXPECT_EQ(made->state(), QKPObject::kStateRemoved);
  EXPECT_FALSE(input->hasLivingCharacter());
}

TEST_F(CharacterObjects, AFallSendsTheCharacterAndItsJoinedBodiesThroughEverything) {
  struct CharacterFallCase {
    float fall;
    bool falls;
  };
  // A fall value of 0 means death without a fall. A value of 2 throws the character up at 40 units
  // a second, which is 20 for each unit of the value, while its fixtures let everything through.
  for (const CharacterFallCase c : {CharacterFallCase{0.0f, false}, CharacterFallCase{2.0f, true}}) {
    SCOPED_TRACE(c.fall);
    set<QKAttributeFloat>(*asset_, "Fall Attribute", c.fall);
    // A defeated look that plays keeps the character in the world while it falls.
    std::shared_ptr<QKModelAnimation> defeated = QKModelAnimation::create();
    defeated->addChild(QKModelObjectAsset::create(), true);
    asset_->findAttributeOfType<QKAttributeAnimation>("Defeated Animation")->setReferencedModel(defeated, true);
    engine::RefPtr<QKPObjectAssetCharacter> made(character());
    engine::RefPtr<QKPObjectAssetUnit> wheel(platform(Vec2(100, 60), engine::Size(10, 10)));
    // platform() makes a static body; as a dynamic one it can move with the character it is joined
    // to.
    wheel->body()->SetType(b2_dynamicBody);
    b2RevoluteJointDef joint;
    joint.Initialize(made->body(), wheel->body(), made->body()->GetPosition());
    world()->CreateJoint(&joint);
    made->setState(QKPObject::kStateDestroyed);
    // The state change only notes the fall. The fixtures and the velocity change in the update
    // that follows, so the checks on them come after it.
    EXPECT_EQ(made->isFallPending(), c.falls);
    made->update(1.0f / 60.0f);
    EXPECT_EQ(made->body()->GetFixtureList()->IsSensor(), c.falls);
    EXPECT_EQ(wheel->body()->GetFixtureList()->IsSensor(), c.falls);
    if (c.falls) {
      EXPECT_FLOAT_EQ(velocityOf(*made).y, 40.0f);
    }
    // Box2D destroys the joint together with the body, so none is left tied to the character when
    // that goes.
    world()->DestroyBody(wheel->body());
    wheel->setBody(nullptr);
    dropReleasedObjects();
  }
}

TEST_F(CharacterObjects, DirectMovementPullsByAMouseJointThatGoesSlackWhenInactive) {
  set<QKAttributeBool>(*settings_, "Direct Movement", true);
  engine::RefPtr<QKPObjectAssetCharacter> made(character());
  b2MouseJoint* joint = made->mouseJoint();
  ASSERT_NE(joint, nullptr);
  EXPECT_FLOAT_EQ(joint->GetMaxForce(), QKPObjectAssetCharacter::kMouseJointForce);
  EXPECT_TRUE(made->isDirectMovement());
  // The joint stays in place while the character is inactive. Only its force drops to 0, so the
  // same pointer can be checked again after reactivation.
  made->setActive(false);
  EXPECT_FLOAT_EQ(joint->GetMaxForce(), 0.0f);
  // This target is set while inactive and must not survive: on reactivation the target becomes the
  // character's position of that moment, (120, 90). Otherwise the joint would drag it towards
  // (500, 500) as soon as it woke.
  made->setMoveTarget(Vec2(500, 500));
  made->setPosition(Vec2(120, 90));
  made->setActive(true);
  EXPECT_EQ(made->moveTarget(), Vec2(120, 90));
  EXPECT_FLOAT_EQ(joint->GetMaxForce(), QKPObjectAssetCharacter::kMouseJointForce);
  // The joystick moves the target and the box follows it.
  made->joystickMove(Vec2(1, 0));
  EXPECT_EQ(made->state(), QKPObjectAssetCharacter::kStateMoving);
  made->update(1.0f / 60.0f);
  // The joystick moved the target 27 pixels on from 120, which gives 147 × 0.05 = 7.35 units.
  EXPECT_NEAR(joint->GetTarget().x, (120.0f + 27.0f) * 0.05f, 1e-4f);
  // The world is not stepped, so the joint has not pulled the body yet; the box is nevertheless
  // already centred on the target.
  const b2AABB box = made->bodyAABB();
  EXPECT_NEAR((box.lowerBound.x + box.upperBound.x) / 2.0f, joint->GetTarget().x, 1e-4f);
}

TEST_F(CharacterObjects, TheMouseJointStiffensAgainWhenAFixtureSwapChangesTheMass) {
  set<QKAttributeBool>(*settings_, "Direct Movement", true);
  engine::RefPtr<QKPObjectAssetCharacter> made(character());
  b2MouseJoint* joint = made->mouseJoint();
  ASSERT_NE(joint, nullptr);
  const float before = joint->GetStiffness();
  b2PolygonShape big;
  // SetAsBox takes half sizes, so this is a box of 4 × 4 units. At a density of 0.1 it weighs 1.6.
  big.SetAsBox(2.0f, 2.0f);
  b2FixtureDef heavier;
  heavier.shape = &big;
  heavier.density = 0.1f;
  QKPWorldChanges::replaceFirstFixture(made->body(), heavier);
  // The joint keeps its old values through the swap; it is this update that adapts them to the new
  // mass.
  made->update(1.0f / 60.0f);
  float stiffness = 0.0f;
  float damping = 0.0f;
  // Box2D works out stiffness and damping from the masses of the two bodies, here for 10 hertz and
  // a damping ratio of 1. With the old values a heavier body would follow its target more
  // sluggishly.
  b2LinearStiffness(stiffness, damping, 10.0f, 1.0f, joint->GetBodyA(), made->body());
  EXPECT_GT(stiffness, before);
  EXPECT_FLOAT_EQ(joint->GetStiffness(), stiffness);
  EXPECT_FLOAT_EQ(joint->GetDamping(), damping);
}

TEST_F(CharacterObjects, PreSolveScalesFrictionByTheSlopeAndIgnoresCharacterUnits) {
  set<QKAttributeFloat>(*settings_, "Platform Friction", 0.8f);
  // At y 92 the character's bottom is at 82, 8 pixels inside the platform whose top is at 90, so
  // the very first step has a contact to solve.
  engine::RefPtr<QKPObjectAssetCharacter> made(character(Vec2(100, 92)));
  engine::RefPtr<QKPObjectAssetUnit> ground(platform(Vec2(100, 80)));
  // Passes the contact on to the character and records what it made of it, before the solver uses
  // the values. It holds bare pointers, so both objects have to outlive the steps.
  struct FrictionProbe : b2ContactListener {
    void PreSolve(b2Contact* contact, const b2Manifold* oldManifold) override {
      character->onPreSolve(other, contact, oldManifold);
      friction = contact->GetFriction();
      enabled = contact->IsEnabled();
    }
    QKPObjectAssetCharacter* character = nullptr;
    QKPObject* other = nullptr;
    // A friction of -1 cannot come from the contact, so it would show that the callback never ran.
    float friction = -1.0f;
    bool enabled = true;
  } probe;
  probe.character = made.get();
  probe.other = ground.get();
  world()->SetContactListener(&probe);
  world()->Step(1.0f / 60.0f, 6, 6);
  EXPECT_NEAR(probe.friction, 0.8f, 1e-4f);  // flat ground: full friction
  EXPECT_TRUE(probe.enabled);
  // Only the kind changes between the two steps. Box2D enables a contact again each time before it
  // calls PreSolve, so a disabled contact after the second step is that step's own decision.
  ground->setObjectKind(QKPObject::kKindCharacter | QKPObject::kKindUnit);
  world()->Step(1.0f / 60.0f, 6, 6);
  EXPECT_FALSE(probe.enabled);
  // The probe is a local object, so the world must let go of it before the test ends.
  world()->SetContactListener(nullptr);
}

TEST_F(CharacterObjects, TheStateChoosesTheLookThatShows) {
  using Look = QKPObjectAssetCharacter::Look;
  // Each look an animation with one image, so that every look has content.
  auto look = [this](const char* attribute) {
    std::shared_ptr<QKModelAnimation> model = QKModelAnimation::create();
    model->addChild(QKModelObjectImage::create(), true);
    asset_->findAttributeOfType<QKAttributeAnimation>(attribute)->setReferencedModel(model, true);
  };
  for (const char* attribute :
       {"Default Animation", "Shooting Animation", "Jump Animation", "Move Animation", "Defeated Animation"}) {
    look(attribute);
  }
  // A zero force never jumps, and the jump look would then have no chance to show.
  set<QKAttributePoint>(*settings_, "Jump Force", Vec2(0, 10));
  engine::RefPtr<QKPObjectAssetCharacter> made(character(Vec2(100, 500)));
  // Lists all visible looks, not just the first, so two showing at once would fail a check with a
  // text such as "default move". The labels must follow the order of the Look values, and a look
  // that is not made yet is skipped.
  auto shown = [&made] {
    std::string names;
    const char* labels[] = {"default", "shooting", "jump", "move", "defeated"};
    for (int i = 0; i < QKPObjectAssetCharacter::kLookCount; ++i) {
      engine::Node* node = made->look(static_cast<Look>(i));
      if (node != nullptr && node->isVisible()) names += std::string(names.empty() ? "" : " ") + labels[i];
    }
    return names;
  };
  EXPECT_EQ(made->look(QKPObjectAssetCharacter::kLookDefeated), nullptr);  // made at death
  EXPECT_EQ(shown(), "default");
  made->setMoveDirection(Vec2(1, 0));
  // Asking for visibility makes the character choose its look again from its present state, so it
  // is repeated after each change of state here.
  made->setVisible(true);
  EXPECT_EQ(shown(), "move");
  made->setMoveDirection(Vec2::ZERO);
  made->setVisible(true);
  EXPECT_EQ(shown(), "default");
  made->setActionPressed(true);
  made->setVisible(true);
  EXPECT_EQ(shown(), "shooting");
  made->setActionPressed(false);
  made->jump();
  made->setVisible(true);
  EXPECT_EQ(shown(), "jump");
  // A state animation in front hides every look.
  std::shared_ptr<QKModelAssetObstacle> shape = obstacle();
  engine::RefPtr<engine::Node> overlay(engine::Node::create());
  made->addStateAnimation(QKPObjectAsset::kAnimationPowerup, overlay.get(), shape->collisionShape());
  EXPECT_EQ(shown(), "");
  // The overlay has to go first, since it would hide the defeated look as well. Death then makes
  // that look and shows it without another call to setVisible().
  made->removeStateAnimation(QKPObjectAsset::kAnimationPowerup, overlay.get(), shape->collisionShape());
  made->setState(QKPObject::kStateDestroyed);
  EXPECT_EQ(made->state(), QKPObject::kStateDestroyed);
  EXPECT_EQ(shown(), "defeated");
}

// A state animation's shape is built without density; the character keeps its weight on it,
// falls onto the platform under it and rests there, whether the animation came in the air or
// on the ground.
TEST_F(CharacterObjects, OnAStateAnimationsShapeTheCharacterFallsAndRestsOnTheGround) {
  struct StateShapeCase {
    const char* what;
    float startY;  // of the character's centre, in design pixels; the platform's top is at 110
  };
  // Both cases end at the same height: the platform's top at 110 plus half of the 30 pixel shape
  // is 125. In the second case the new shape reaches down to 105 at first, so the solver also has
  // to push it 5 pixels out of the platform.
  const StateShapeCase cases[] = {{"added in the air", 200.0f}, {"added on the ground", 120.0f}};
  for (const StateShapeCase& c : cases) {
    SCOPED_TRACE(c.what);
    engine::RefPtr<QKPObjectAssetUnit> ground(platform(Vec2(100, 100)));
    engine::RefPtr<QKPObjectAssetCharacter> made(character(Vec2(100, c.startY)));
    // 30 × 30: its bottom 15 pixels under the character's centre.
    std::shared_ptr<QKModelAssetObstacle> shape = obstacle(engine::Size(30, 30));
    engine::RefPtr<engine::Node> look(engine::Node::create());
    made->addStateAnimation(QKPObjectAsset::kAnimationMove, look.get(), shape->collisionShape());
    // Confirms the premise: a fixture without density adds no mass in Box2D, so the weight must
    // come from the character.
    ASSERT_EQ(made->body()->GetFixtureList()->GetDensity(), 0.0f);
    for (int frame = 0; frame < 120; ++frame) world()->Step(1.0f / 60.0f, 6, 6);
    EXPECT_NEAR(made->body()->GetPosition().y / 0.05f, 125.0f, 0.5f);
    EXPECT_NEAR(made->body()->GetLinearVelocity().y, 0.0f, 0.1f);
    made->removeStateAnimation(QKPObjectAsset::kAnimationMove, look.get(), shape->collisionShape());
    // The character is removed and both references are dropped before the pool is cleared, so that
    // nothing holds the objects any longer and the next case starts with an empty place.
    made->setState(QKPObject::kStateRemoved);
    made = nullptr;
    ground = nullptr;
    dropReleasedObjects();
  }
}

TEST_F(CharacterObjects, AOneWayPlatformLetsTheCharacterUpThroughAndCarriesItAfterwards) {
  // Without rotation the box lands flat, and its centre rests exactly half its height above the
  // platform.
  set<QKAttributeBool>(*settings_, "Fixed Rotation", true);
  std::shared_ptr<QKModelAssetObstacle> shape = obstacle(engine::Size(400, 20));
  shape->collisionShape()->setOneWayCollisionVector(Vec2(0, 1));
  engine::RefPtr<QKPObjectAssetUnit> platform(QKPObjectAssetUnit::create(unit(shape, Vec2(100, 200))));
  platform->setCollides(1);
  platform->createBody(world(), false);
  engine::RefPtr<QKPObjectAssetCharacter> made(character(Vec2(100, 150)));
  // The rise is 30² / (2 × 50) = 9 units, or 180 pixels, from y 150 to about 330. The platform
  // covers y 190 to 210, so the character passes all of it on the way up.
  made->body()->SetLinearVelocity(b2Vec2(0.0f, 30.0f));  // peaks 180 pixels higher, well above the platform
  QKPContactListener listener;
  world()->SetContactListener(&listener);
  float highest = 0.0f;
  for (int frame = 0; frame < 150; ++frame) {
    world()->Step(1.0f / 60.0f, 6, 6);
    // Box2D locks its world during a step, so changes asked for in contact callbacks have to wait.
    // They are carried out here, between two steps.
    QKPWorldChanges::runPending(world());
    highest = std::max(highest, made->body()->GetPosition().y / 0.05f);
  }
  // The listener is a local object and must be detached before it goes out of scope.
  world()->SetContactListener(nullptr);
  EXPECT_GT(highest, 300.0f);  // it went through from below
  // Then it landed on the top (y 210) and stays there: half its height above it.
  EXPECT_NEAR(made->body()->GetPosition().y / 0.05f, 220.0f, 1.0f);
  EXPECT_NEAR(made->body()->GetLinearVelocity().y, 0.0f, 0.1f);
  // Once the character has passed through, the platform must forget it; an entry left behind would
  // let it drop through instead of landing.
  EXPECT_TRUE(platform->passThroughIds().empty());
  EXPECT_TRUE(platform->isGround());
}

TEST_F(CharacterObjects, TheOneWayRuleComparesTheNormalWithTheVector) {
  std::shared_ptr<QKModelAssetObstacle> shape = obstacle(engine::Size(400, 20));
  shape->collisionShape()->setOneWayCollisionVector(Vec2(0, 1));
  engine::RefPtr<QKPObjectAssetUnit> platform(QKPObjectAssetUnit::create(unit(shape, Vec2(100, 0))));
  platform->createBody(world(), false);
  engine::RefPtr<QKPObjectAssetCharacter> made(character(Vec2(100, 300)));
  struct OneWayCase {
    Vec2 normal;
    bool solid;
  };
  // The normal meets the platform solid when it points to the same side as the vector (0, 1),
  // however slightly: (1, 0.01) has a dot product of 0.01 and is solid, (-1, -0.01) has -0.01 and
  // passes.
  for (const OneWayCase c : {OneWayCase{Vec2(0, 1), true}, OneWayCase{Vec2(0, -1), false},
                             OneWayCase{Vec2(1, 0.01f), true}, OneWayCase{Vec2(-1, -0.01f), false}}) {
    EXPECT_EQ(platform->meetsSolid(*made, c.normal), c.solid) << c.normal.x << "," << c.normal.y;
  }
  // Without a normal the other's velocity decides: falling onto it meets it solid.
  made->body()->SetLinearVelocity(b2Vec2(0.0f, -5.0f));
  // Moving against the vector, here down at 5, counts as landing on the platform. Moving along it,
  // as in the next check, counts as coming through from below.
  EXPECT_TRUE(platform->meetsSolid(*made, Vec2::ZERO));
  made->body()->SetLinearVelocity(b2Vec2(0.0f, 5.0f));
  EXPECT_FALSE(platform->meetsSolid(*made, Vec2::ZERO));
  // A platform without a one-way vector is solid from every side.
  engine::RefPtr<QKPObjectAssetUnit> solid(QKPObjectAssetUnit::create(unit(obstacle(), Vec2(500, 0))));
  EXPECT_TRUE(solid->meetsSolid(*made, Vec2(0, -1)));
}

}  // namespace

namespace {

// A bullet look: one image of a 24 × 12 sprite; and how to find what fires it.
struct CharacterBulletLook {
  static std::shared_ptr<QKModelAnimation> make() {
    std::shared_ptr<QKModelSprite> sprite = QKModelSprite::create();
    set<QKAttributeSize>(*sprite, "Size", engine::Size(24, 12));
    // The frame is registered under the sprite's own frame name, by which the look finds its image
    // and with it the size of 24 × 12. The texture itself is a plain white one.
    engine::SpriteFrameCache::getInstance()->addSpriteFrame(
        engine::SpriteFrame::createWithTexture(enginetest::whiteTexture().get(), engine::Rect(0, 0, 24, 12)),
        sprite->frameName());
    std::shared_ptr<QKModelSpriteContainer> container = QKModelSpriteContainer::create();
    container->addChild(sprite, true);
    std::shared_ptr<QKModelObjectImage> frame = QKModelObjectImage::create();
    frame->setImage(container);
    std::shared_ptr<QKModelAnimation> animation = QKModelAnimation::create();
    animation->addChild(frame, true);
    return animation;
  }
  // Replaces whatever animation the asset referred to before; null leaves it without one. It has
  // to be called before the character is built.
  static void give(QKModel& asset, const std::shared_ptr<QKModelAnimation>& animation) {
    asset.findAttributeOfType<QKAttributeAnimation>("Bullet Animation")->setReferencedModel(animation, true);
  }
  // The character's child units: its bullet spawner, when it has one.
  static std::vector<QKPObjectAssetUnit*> spawnersOf(const QKPObjectAssetCharacter& character) {
    std::vector<QKPObjectAssetUnit*> found;
    for (engine::Node* child : character.getChildren()) {
      // The looks are children of the character too, so the cast picks out the units among them.
      if (auto* unit = dynamic_cast<QKPObjectAssetUnit*>(child)) found.push_back(unit);
    }
    return found;
  }
};

TEST_F(CharacterObjects, OnlyABulletAnimationWithFramesGivesTheCharacterASpawner) {
  struct BulletCase {
    const char* what;
    std::shared_ptr<QKModelAnimation> bullet;
    bool spawner;
  };
  const BulletCase cases[] = {
      {"no bullet animation", nullptr, false},
      {"an empty bullet animation", QKModelAnimation::create(), false},
      {"a bullet animation with a frame", CharacterBulletLook::make(), true},
  };
  for (const BulletCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The asset is shared by all cases, so each sets its own animation, null included, before its
    // character is built.
    CharacterBulletLook::give(*asset_, c.bullet);
    engine::RefPtr<QKPObjectAssetCharacter> made(character());
    std::vector<QKPObjectAssetUnit*> spawners = CharacterBulletLook::spawnersOf(*made);
    ASSERT_EQ(spawners.size(), c.spawner ? 1u : 0u);
    // The remaining checks look into the spawner, which only the last case has.
    if (!c.spawner) continue;
    QKPObjectAssetUnit* spawner = spawners.front();
    // An invisible, harmless shooter of the character's kind, behind the character's looks.
    EXPECT_TRUE(spawner->isSpawnFlagSet());
    EXPECT_EQ(spawner->objectKind(), QKPObject::kKindCharacter);
    EXPECT_FALSE(spawner->idleAnimation()->isVisible());
    EXPECT_EQ(spawner->getLocalZOrder(), made->getLocalZOrder() - 1);
    EXPECT_EQ(spawner->getPosition(), Vec2::ZERO);
    // Its bullets fly on their own (60, 0), pass through the ground and destroy enemies.
    EXPECT_TRUE(spawner->isVelocityDriven());
    EXPECT_EQ(spawner->collidesFlag(), 0);
    EXPECT_EQ(spawner->destroyMode(), QKPObjectAsset::kDestroyEnemyCollision);
    // A quarter of a second between two bullets.
    EXPECT_EQ(spawner->unitModel()->spawnRate(), 0.25f);
    // The body is a sensor the size of the bullet's first frame.
    ASSERT_NE(spawner->body(), nullptr);
    const b2Fixture* fixture = spawner->body()->GetFixtureList();
    ASSERT_NE(fixture, nullptr);
    EXPECT_TRUE(fixture->IsSensor());
    // The fixture's box is in Box2D units; dividing by 0.05 turns it back into pixels to compare
    // with the 24 × 12 image.
    const b2AABB box = fixture->GetAABB(0);
    EXPECT_NEAR((box.upperBound.x - box.lowerBound.x) / 0.05f, 24.0f, 0.5f);
    EXPECT_NEAR((box.upperBound.y - box.lowerBound.y) / 0.05f, 12.0f, 0.5f);
    // The bullet shows the whole bullet animation.
    std::shared_ptr<QKModelAssetObstacle> bullet = spawner->unitModel()->obstacleAsset();
    ASSERT_TRUE(bullet);
    // Shared pointers compare by address, so the bullet refers to the very animation given above
    // and not to a copy.
    EXPECT_EQ(bullet->idleAnimation(), c.bullet);
  }
}

TEST_F(CharacterObjects, TheBulletCarriesACopyOfTheCharactersDamage) {
  CharacterBulletLook::give(*asset_, CharacterBulletLook::make());
  // Builds a new character on each call, because the bullet takes its damage over while the
  // character is made. The component it returns is a shared pointer and stays valid after that
  // character is gone.
  auto bulletDamage = [this]() -> std::shared_ptr<QKModelComponentDamage> {
    engine::RefPtr<QKPObjectAssetCharacter> made(character());
    std::vector<QKPObjectAssetUnit*> spawners = CharacterBulletLook::spawnersOf(*made);
    if (spawners.size() != 1) return nullptr;
    for (const std::shared_ptr<QKModelComponent>& component :
         spawners.front()->unitModel()->obstacleAsset()->componentList()) {
      if (auto damage = std::dynamic_pointer_cast<QKModelComponentDamage>(component)) return damage;
    }
    return nullptr;
  };
  // Without a damage of its own the bullet deals the asset rule's default.
  EXPECT_EQ(bulletDamage(), nullptr);
  std::shared_ptr<QKModelComponentDamage> damage = QKModelComponentDamage::create();
  damage->setDamage(3);
  damage->setDamageDelay(0.5f);
  asset_->addChild(damage, true);
  std::shared_ptr<QKModelComponentDamage> copied = bulletDamage();
  ASSERT_NE(copied, nullptr);
  // A different object with equal values: the bullet has its own damage component and does not
  // share the character's.
  EXPECT_NE(copied, damage);
  EXPECT_EQ(copied->damage(), 3);
  EXPECT_EQ(copied->damageDelay(), 0.5f);
}

// A character of the running world with a bullet look, shooting while it runs right.
class CharacterShooting : public world2dtest::World2dRunTest {
 protected:
  void SetUp() override {
    World2dRunTest::SetUp();
    std::shared_ptr<QKModelComponentCharacterGameplaySettings> gameplay =
        QKModelComponentCharacterGameplaySettings::create();
    set<QKAttributeBool>(*gameplay, "Forced Movement", false);
    // Slow enough for the bullets to draw away from the running character.
    set<QKAttributePoint>(*gameplay, "Max Speed", Vec2(10, 0));
    set<QKAttributePoint>(*gameplay, "Bounce Force", Vec2::ZERO);
    character_->addChild(gameplay, true);
    CharacterBulletLook::give(*character_, CharacterBulletLook::make());
  }

  // Action codes for the input controller: the first keeps the character running, the second makes
  // it shoot.
  static constexpr int kShootingRight = 3;
  static constexpr int kShootingAction = 8;

  // The copies the spawner fired, in the order they came.
  static std::vector<QKPObjectAssetUnit*> bulletsIn(QKPScreenScene* field) {
    std::vector<QKPObjectAssetUnit*> found;
    // Fired bullets hang under the camera, not under the character. The kind must match exactly,
    // which leaves out the spawner, whose kind is the character's alone.
    for (engine::Node* child : field->camera()->getChildren()) {
      auto* unit = dynamic_cast<QKPObjectAssetUnit*>(child);
      if (unit != nullptr && unit->objectKind() == (QKPObject::kKindCharacter | QKPObject::kKindSpawned)) {
        found.push_back(unit);
      }
    }
    return found;
  }
};

TEST_F(CharacterShooting, TheActionFiresBulletsFromTheCharactersPlaceAtTheRate) {
  QKPScreenScene* field = run();
  ASSERT_NE(field, nullptr);
  QKPObjectAssetCharacter* hero = firstCharacter(field);
  ASSERT_NE(hero, nullptr);
  ASSERT_EQ(CharacterBulletLook::spawnersOf(*hero).size(), 1u);
  // The spawner belongs to the character, so the pointer stays good while the character lives.
  QKPObjectAssetUnit* spawner = CharacterBulletLook::spawnersOf(*hero).front();
  QKPInputController* input = field->inputController();
  // Firing only while the action is held, once on its first frame and then every quarter second;
  // each time from wherever the character has got to. Between rounds the bullets fly off the
  // screen and go.
  input->pressAction(kShootingRight, nullptr);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    frames(60);
    const float startX = hero->getPosition().x;
    EXPECT_GT(startX, 100.0f + 50.0f * static_cast<float>(round));  // the character runs
    // The action was released at the end of the round before, so an empty field shows both that
    // firing stopped and that the old bullets are gone.
    EXPECT_TRUE(bulletsIn(field).empty());
    input->pressAction(kShootingAction, nullptr);
    frames(1);
    std::vector<QKPObjectAssetUnit*> bullets = bulletsIn(field);
    ASSERT_EQ(bullets.size(), 1u);
    EXPECT_FALSE(bullets.front()->isSpawnFlagSet());
    EXPECT_TRUE(bullets.front()->isVisible());
    // The tolerance along x leaves room for what the character and the bullet each move within the
    // frame; along y neither should stray.
    EXPECT_NEAR(bullets.front()->getPosition().x, hero->getPosition().x, 12.0f);
    EXPECT_NEAR(bullets.front()->getPosition().y, hero->getPosition().y, 2.0f);
    // The spawner's own body travels with the character.
    EXPECT_NEAR(spawner->body()->GetPosition().x / 0.05f, hero->getPosition().x, 12.0f);
    EXPECT_NEAR(spawner->body()->GetPosition().y / 0.05f, hero->getPosition().y, 2.0f);
    // At sixty frames a second this makes 14 frames since the press, about 0.233 seconds, just
    // short of the next bullet. Three more make 17, about 0.283 seconds, and the second bullet is
    // out.
    frames(13);
    EXPECT_EQ(bulletsIn(field).size(), 1u);
    frames(3);
    bullets = bulletsIn(field);
    ASSERT_EQ(bullets.size(), 2u);
    // The first bullet flies right at (60, 0), faster than the character runs.
    EXPECT_NEAR(bullets.front()->body()->GetLinearVelocity().x, 60.0f * 0.05f * QKPObjectAsset::kVelocityUnit, 0.01f);
    EXPECT_NEAR(bullets.front()->body()->GetLinearVelocity().y, 0.0f, 0.01f);
    EXPECT_GT(bullets.front()->getPosition().x, bullets.back()->getPosition().x + 30.0f);
    // Released while the run action stays held, so the character keeps moving and the next round
    // fires from a new place.
    input->releaseAction(kShootingAction, nullptr);
  }
}

}  // namespace
