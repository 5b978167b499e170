// Units: the rules their model's texts give them, the wake-up (by distance or by a character's
// touch) and how a woken unit starts to move, the pending changes a logic object hands over, and
// death with or without a defeated look.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/math/MathHelpers.h"
#include "models/QKAttributeAnimation.h"
#include "models/components/QKModelCharacterComponents.h"
#include "models/components/QKModelMovementComponents.h"
#include "world2d/QKPAnimationObject.h"
#include "world2d/QKPObjectAssetKinds.h"
#include "world2d/World2dTestSupport.h"

namespace {

using engine::Vec2;
using world2dtest::set;

// Builds units from the same texts that a level's model holds, so the tests go through the unit's
// own reading of them instead of setting flags directly.
class UnitObjects : public world2dtest::World2dTest {
 protected:
  // A unit model of a fresh obstacle with the movement, collision and destroy texts.
  static std::shared_ptr<QKModelObjectAssetUnit> unitModel(const std::string& movement, const std::string& collision,
                                                           const std::string& destroy, Vec2 position = Vec2(100, 0)) {
    std::shared_ptr<QKModelObjectAssetUnit> model = unit(obstacle(), position);
    model->setMovementType(movement);
    model->setCollisionType(collision);
    model->setDestroyType(destroy);
    return model;
  }
  // Must be called before the unit object is made from the model, because the wake-up mode is
  // already fixed when create returns. The component goes on the placed unit's model, not on its
  // obstacle asset.
  static void wakeUp(QKModelObjectAssetUnit& model, const std::string& wake, float distance) {
    std::shared_ptr<QKModelComponentWakeup> component = QKModelComponentWakeup::create();
    set<QKAttributeStringList>(*component, "Wake Up", wake);
    set<QKAttributeFloat>(*component, "Wakeup Distance", distance);
    model.addChild(component, true);
  }
  QKPObjectAssetUnit* made(const std::shared_ptr<QKModelObjectAssetUnit>& model) {
    QKPObjectAssetUnit* object = QKPObjectAssetUnit::create(model);
    object->createBody(world(), false);
    return object;
  }
  QKPObjectAssetCharacter* character(Vec2 position) {
    std::shared_ptr<QKModelAssetCharacter> asset = QKModelAssetCharacter::create();
    // The asset needs a collision box of some size; the body made below takes its shape from the
    // model.
    asset->setCollisionBox(engine::Size(20, 20), Vec2::ZERO);
    std::shared_ptr<QKModelObjectAssetCharacter> placed = QKModelObjectAssetCharacter::create();
    placed->setAsset(asset);
    placed->setPosition(position);
    QKPObjectAssetCharacter* object = QKPObjectAssetCharacter::create(placed);
    object->createBody(world(), false);
    return object;
  }
  // The result is in Box2D world units a second, not in design pixels.
  static Vec2 velocityOf(const QKPObject& object) {
    const b2Vec2& v = object.body()->GetLinearVelocity();
    return Vec2(v.x, v.y);
  }
};

TEST_F(UnitObjects, TheModelsTextsSetTheUnitsRules) {
  struct UnitRuleCase {
    const char* movement;
    const char* collision;
    const char* destroy;
    const char* wake;  // empty: no wake-up component
    bool velocityDriven;
    int collides;
    int destroyMode;
    int objectType;
    int wakeupMode;
    float activityRange;
  };
  // Texts that the unit does not know count as 0, as the last row shows. The distance of 250
  // becomes the range in the time based row, while the collision based row gets -3000 in its
  // place. The unknown wake-up overrules even valid movement, collision and destroy texts.
  const UnitRuleCase cases[] = {
      {"kMovementLinear", "kCharacterCollision", "kDestroyEnemyCollision", "", true, 1, 2, 0, 0, 3000.0f},
      {"kMovementPhysics", "kNoCollision", "kDestroyAllCollision", "kTimeBasedWakeup", false, 0, 3, 0, 1, 250.0f},
      {"kMovementLinear", "kCharacterCollision", "kDestroyCollision", "kCollisionBasedWakeup", true, 1, 1, 0, 2,
       -3000.0f},
      // A wake-up rule the unit does not know leaves a harmless decoration.
      {"kMovementLinear", "kCharacterCollision", "kDestroyCollision", "kSomeOtherWakeup", false, 0, 0, 3, 0, 3000.0f},
      {"kNoMovement", "kSomething", "kSomething", "", false, 0, 0, 0, 0, 3000.0f},
  };
  for (const UnitRuleCase& c : cases) {
    SCOPED_TRACE(std::string(c.movement) + " " + c.destroy + " " + c.wake);
    std::shared_ptr<QKModelObjectAssetUnit> model = unitModel(c.movement, c.collision, c.destroy);
    // An empty text begins with its terminating zero, so this adds a component only for rows that
    // name a wake-up.
    if (*c.wake) wakeUp(*model, c.wake, 250.0f);
    QKPObjectAssetUnit* object = QKPObjectAssetUnit::create(model);
    EXPECT_EQ(object->isVelocityDriven(), c.velocityDriven);
    EXPECT_EQ(object->collidesFlag(), c.collides);
    EXPECT_EQ(object->destroyMode(), c.destroyMode);
    EXPECT_EQ(object->objectType(), c.objectType);
    EXPECT_EQ(object->wakeupMode(), c.wakeupMode);
    EXPECT_EQ(object->activityRange(), c.activityRange);
    // The shadow follows the collision rule, so the unit that lost its collision to an unknown
    // wake-up casts none either.
    EXPECT_EQ(object->castsShadow(), c.collides == 1);
  }
}

TEST_F(UnitObjects, WokenUnitsStartMovingAsTheirMovementAndDestroyTypeSay) {
  struct UnitStartCase {
    const char* movement;
    const char* destroy;
    b2BodyType type;
    bool bullet;
    Vec2 velocity;  // world units a second after the first update
  };
  // A linear velocity of (10, 0) design pixels per 1/32 s is 16 world units a second.
  const UnitStartCase cases[] = {
      {"kMovementLinear", "kDestroyEnemyCollision", b2_dynamicBody, true, Vec2(16, 0)},
      {"kMovementLinear", "kDestroyAllCollision", b2_dynamicBody, true, Vec2(16, 0)},
      {"kMovementLinear", "kDestroyNo", b2_kinematicBody, false, Vec2(16, 0)},
      {"kMovementPhysics", "kDestroyNo", b2_dynamicBody, false, Vec2(10, 0)},
      // Another movement never starts.
      {"kNoMovement", "kDestroyNo", b2_staticBody, false, Vec2(0, 0)},
  };
  QKPGameplaySettings::getInstance()->setVelocityScale(1.0f);  // no drag
  for (const UnitStartCase& c : cases) {
    SCOPED_TRACE(std::string(c.movement) + " " + c.destroy);
    std::shared_ptr<QKModelObjectAssetUnit> model = unitModel(c.movement, "kCharacterCollision", c.destroy);
    model->setLinearVelocity(Vec2(10, 0));
    // The body starts out static whatever the movement text says. The first update that prepares
    // the unit gives it its real type, so nothing moves before it is woken.
    QKPObjectAssetUnit* object = made(model);
    ASSERT_NE(object->body(), nullptr);
    EXPECT_EQ(object->body()->GetType(), b2_staticBody);
    object->update(1.0f / 60.0f);
    EXPECT_TRUE(object->isPrepared());
    EXPECT_EQ(object->body()->GetType(), c.type);
    // A linear unit that destroys something becomes a dynamic bullet, which Box2D checks
    // continuously so that it can't pass through thin bodies in one step. With kDestroyNo it is
    // kinematic, pushed by nothing.
    EXPECT_EQ(object->body()->IsBullet(), c.bullet);
    // The linear speed is 10 pixels × 32 × 0.05 = 16 world units a second, set by the second
    // update. The physics unit takes the 10 unconverted at its start. The world is never stepped
    // here, so gravity can't alter either value.
    if (std::string(c.movement) == "kMovementLinear") {
      EXPECT_TRUE(object->body()->IsFixedRotation());
      EXPECT_EQ(object->body()->GetGravityScale(), 0.0f);
      object->update(1.0f / 60.0f);  // the asset's update drives it from now on
    }
    EXPECT_NEAR(velocityOf(*object).x, c.velocity.x, 1e-4f);
    EXPECT_NEAR(velocityOf(*object).y, c.velocity.y, 1e-4f);
  }
}

TEST_F(UnitObjects, ACollisionWakeupUnitWaitsForACharacterThenStarts) {
  std::shared_ptr<QKModelObjectAssetUnit> model = unitModel("kMovementPhysics", "kCharacterCollision", "kDestroyNo");
  model->setLinearVelocity(Vec2(10, 0));
  // The distance is 0 because this mode does not use it; a touch is what wakes the unit.
  wakeUp(*model, "kCollisionBasedWakeup", 0.0f);
  engine::RefPtr<QKPObjectAssetUnit> waiting(made(model));
  engine::RefPtr<QKPObjectAssetUnit> other(made(unitModel("kMovementPhysics", "kCharacterCollision", "kDestroyNo")));
  engine::RefPtr<QKPObjectAssetCharacter> hero(character(Vec2(100, 40)));
  // A unit with no wake-up component is prepared by its first update. Ten updates without effect
  // show that neither time nor closeness wakes this one.
  for (int i = 0; i < 10; ++i) waiting->update(1.0f / 60.0f);
  EXPECT_FALSE(waiting->isPrepared());
  // Another unit touches it first, which must change nothing, although both have the same
  // collision text.
  waiting->onBeginContact(other.get(), nullptr, 1);
  EXPECT_FALSE(waiting->isPrepared());
  EXPECT_EQ(waiting->body()->GetType(), b2_staticBody);

  waiting->onBeginContact(hero.get(), nullptr, 1);
  EXPECT_TRUE(waiting->isPrepared());
  // Contacts arrive while Box2D has its world locked, when a body's type can't be changed. The
  // touch therefore only marks the start as pending, and the next update makes the body dynamic
  // and gives it its velocity.
  EXPECT_TRUE(waiting->isStartPending());
  waiting->update(1.0f / 60.0f);
  EXPECT_FALSE(waiting->isStartPending());
  EXPECT_EQ(waiting->body()->GetType(), b2_dynamicBody);
  EXPECT_NEAR(velocityOf(*waiting).x, 10.0f, 1e-4f);
}

TEST_F(UnitObjects, PendingModifiersApplyOnceAtTheNextUpdate) {
  QKPObjectAssetUnit* object = made(unitModel("kNoMovement", "kCharacterCollision", "kDestroyNo", Vec2(100, 50)));
  object->setPositionXModifier(2.0f, "kMultiply");
  // An operation the unit does not know leaves the value alone: y stays at 50 pixels, or 2.5 world
  // units. Beside it, x is doubled from 100 to 200 pixels, or 10 units.
  object->setPositionYModifier(5.0f, "kSomething");
  object->setRotationModifier(30.0f, "kAdd");
  object->update(1.0f / 60.0f);
  EXPECT_NEAR(object->body()->GetPosition().x, 10.0f, 1e-4f);
  EXPECT_NEAR(object->body()->GetPosition().y, 2.5f, 1e-4f);
  // The sign turns because node rotation runs clockwise in degrees and Box2D's angle runs
  // counterclockwise in radians.
  EXPECT_NEAR(object->body()->GetAngle(), -30.0f * engine::kRadiansPerDegree, 1e-4f);
  // The node follows its body at the next update, and the change is not made twice.
  object->update(1.0f / 60.0f);
  // The modifiers move the body, and the node copies it one update later, so after the first
  // update the two still differ. A modifier applied twice would have put the body at 20.
  EXPECT_NEAR(object->getPositionX(), 200.0f, 1e-3f);
  EXPECT_NEAR(object->body()->GetPosition().x, 10.0f, 1e-4f);
  object->setPositionYModifier(7.0f, "kReplace");
  object->update(1.0f / 60.0f);
  // Replacing drops the old 50: 7 pixels × 0.05 = 0.35.
  EXPECT_NEAR(object->body()->GetPosition().y, 0.35f, 1e-4f);
}

TEST_F(UnitObjects, DestroyedUnitsShowTheirDefeatedLookFallThroughAndGo) {
  for (bool withDefeated : {true, false}) {
    SCOPED_TRACE(withDefeated);
    std::shared_ptr<QKModelObjectAssetUnit> model = unitModel("kNoMovement", "kCharacterCollision", "kDestroyNo");
    if (withDefeated) {
      std::shared_ptr<QKModelAnimation> defeated = QKModelAnimation::create();
      set<QKAttributeFloat>(*defeated, "Duration", 1.0f);
      // The look must be in the asset before the unit is made from the model.
      model->obstacleAsset()
          ->findAttributeOfType<QKAttributeAnimation>("Defeated Animation")
          ->setReferencedModel(defeated, true);
    }
    engine::RefPtr<QKPObjectAssetUnit> object(made(model));
    ASSERT_NE(object->idleAnimation(), nullptr);
    EXPECT_EQ(object->idleAnimation()->getParent(), object.get());
    object->setState(QKPObject::kStateDestroyed);
    EXPECT_EQ(object->idleAnimation()->getParent(), nullptr);
    // With no defeated look there is nothing to wait for, so the destroyed state turns into
    // removed within the same setState call. Code that sets destroyed must be ready to find the
    // unit already removed.
    if (!withDefeated) {
      EXPECT_EQ(object->state(), QKPObject::kStateRemoved);
      continue;
    }
    EXPECT_EQ(object->state(), QKPObject::kStateDestroyed);
    EXPECT_EQ(object->defeatedAnimation()->getParent(), object.get());
    EXPECT_TRUE(object->defeatedAnimation()->isVisible());
    // The fixture is still solid straight after the state change and becomes a sensor in the next
    // update, so a destroyed unit can block others for that short time.
    EXPECT_FALSE(object->body()->GetFixtureList()->IsSensor());
    object->update(1.0f / 60.0f);
    // A destroyed platform lets everything through while its look plays.
    EXPECT_TRUE(object->body()->GetFixtureList()->IsSensor());
    EXPECT_EQ(object->state(), QKPObject::kStateDestroyed);
    // The look lasts 1 second. The update of 1/60 s left it playing; this one carries it past its
    // end, which is what removes the unit.
    object->update(1.0f);
    // The look completed a loop: the unit goes.
    EXPECT_EQ(object->state(), QKPObject::kStateRemoved);
    EXPECT_EQ(object->defeatedAnimation()->getParent(), nullptr);
  }
}

TEST_F(UnitObjects, TheCurrentLookAdvancesTwiceAFrame) {
  struct UnitLookCase {
    const char* what;
    int state;
    bool defeatedLook;  // which look the state shows
  };
  for (const UnitLookCase& c : {UnitLookCase{"idle", QKPObject::kStateIdle, false},
                                UnitLookCase{"destroyed", QKPObject::kStateDestroyed, true}}) {
    std::shared_ptr<QKModelObjectAssetUnit> model = unitModel("kNoMovement", "kCharacterCollision", "kDestroyNo");
    std::shared_ptr<QKModelAnimation> idle = QKModelAnimation::create();
    std::shared_ptr<QKModelAnimation> defeated = QKModelAnimation::create();
    for (const std::shared_ptr<QKModelAnimation>& look : {idle, defeated}) {
      // Ten seconds is far longer than the 0.5 s played below, so neither look can end or loop and
      // disturb the times compared.
      set<QKAttributeFloat>(*look, "Duration", 10.0f);
    }
    model->obstacleAsset()->setIdleAnimation(idle);
    model->obstacleAsset()
        ->findAttributeOfType<QKAttributeAnimation>("Defeated Animation")
        ->setReferencedModel(defeated, true);
    engine::RefPtr<QKPObjectAssetUnit> object(made(model));
    object->setState(c.state);
    QKPAnimationObject* shown = c.defeatedLook ? object->defeatedAnimation() : object->idleAnimation();
    QKPAnimationObject* hidden = c.defeatedLook ? object->idleAnimation() : object->defeatedAnimation();
    ASSERT_NE(shown, nullptr) << c.what;
    ASSERT_NE(hidden, nullptr) << c.what;
    object->update(0.25f);
    // One update of 0.25 s moves the shown look by 0.5 s. Anything timed by a unit's look, such as
    // the end of its defeated look, therefore comes after half the set duration. The hidden look
    // stands still and would start from 0.
    EXPECT_FLOAT_EQ(shown->time(), 0.5f) << c.what;
    EXPECT_FLOAT_EQ(hidden->time(), 0.0f) << c.what;
  }
}

TEST_F(UnitObjects, ACopyNeverSpawnsEvenThroughTheUnitsOfItsLook) {
  // The spawner is not the unit under test but a unit inside its idle look, so the ban on spawning
  // has to reach down through the animation.
  std::shared_ptr<QKModelObjectAssetUnit> gun = unit(obstacle());
  std::shared_ptr<QKModelComponentSpawner> rule = QKModelComponentSpawner::create();
  rule->setSpawnAction("kPermanentSpawning");
  gun->addChild(rule, true);
  std::shared_ptr<QKModelAnimation> look = QKModelAnimation::create();
  look->addChild(gun, true);
  std::shared_ptr<QKModelAssetObstacle> asset = obstacle();
  asset->setIdleAnimation(look);
  engine::RefPtr<QKPObjectAssetUnit> holder(QKPObjectAssetUnit::create(unit(asset)));
  ASSERT_NE(holder->idleAnimation(), nullptr);
  // The look builds real unit objects for the units it holds; the cast checks that the first of
  // them is one.
  auto* item = dynamic_cast<QKPObjectAssetUnit*>(holder->idleAnimation()->nodeAt(0));
  ASSERT_NE(item, nullptr);
  EXPECT_TRUE(item->isSpawnFlagSet());
  EXPECT_TRUE(item->inputActive());  // a permanent spawner spawns all the time
  // The spawned bit is added with | so that the other kind bits survive. Setting it must clear the
  // spawn flag inside the look as well, or a copy would go on making copies through its gun.
  holder->setObjectKind(holder->objectKind() | QKPObject::kKindSpawned);
  EXPECT_FALSE(item->isSpawnFlagSet());
}

}  // namespace

namespace {

class UnitSpawners : public world2dtest::World2dRunTest {
 protected:
  // Copies the spawners of the world made, by their kind.
  static int copiesIn(QKPScreenScene* field) {
    int count = 0;
    // Copies are added next to the spawner as children of the camera, and the spawned bit tells
    // them from it.
    for (engine::Node* child : field->camera()->getChildren()) {
      auto* object = dynamic_cast<QKPObjectAssetUnit*>(child);
      if (object != nullptr && (object->objectKind() & QKPObject::kKindSpawned) != 0) {
        // Checked on every count: a copy that could still spawn would multiply with each round and
        // spoil the numbers the tests compare.
        EXPECT_FALSE(object->isSpawnFlagSet());
        ++count;
      }
    }
    return count;
  }
};

TEST_F(UnitSpawners, AShootingSpawnerFiresOnTheFirstUpdateOfItsActionThenAtItsRate) {
  std::shared_ptr<QKModelObjectAssetUnit> spawner = unit(obstacle(), Vec2(300, 100));
  spawner->setMovementType("kMovementLinear");
  spawner->setLinearVelocity(Vec2(5, 0));
  std::shared_ptr<QKModelComponentSpawner> rule = QKModelComponentSpawner::create();
  rule->setSpawnAction("kShootingSpawning");
  // The rate is the time between two copies in seconds, not a number per second: 0.5 means one
  // every 30 frames.
  rule->setSpawnRate(0.5f);
  spawner->addChild(rule, true);
  // The unit has to be in the start scene before run(), which builds the field's objects from the
  // models.
  start_->addChild(spawner, true);
  QKPScreenScene* field = run();
  ASSERT_NE(field, nullptr);
  // The spawner is left in the running field without its action, so a copy here would mean that it
  // fires unasked.
  frames(10);
  EXPECT_EQ(copiesIn(field), 0);
  field->inputController()->pressAction(QKPObjectAssetUnit::kSpawnOnAction, nullptr);
  frames(1);
  EXPECT_EQ(copiesIn(field), 1);
  // With the frame that fired this makes 29 frames, one short of the interval of 30. The 3 frames
  // after it make 32, and the second copy must be there.
  frames(28);
  EXPECT_EQ(copiesIn(field), 1);
  frames(3);
  EXPECT_EQ(copiesIn(field), 2);
  field->inputController()->releaseAction(QKPObjectAssetUnit::kSpawnOnAction, nullptr);
  // Sixty frames would be enough for two more copies if the action still counted as held.
  frames(60);
  EXPECT_EQ(copiesIn(field), 2);
}

// Spawners by their action: each fires on the first update after its own action is pressed,
// never on the other one; pressed again before its rate has passed, a spawner whose timer
// restarts with every press fires at once, the non-reset one only when its time is up.
TEST_F(UnitSpawners, EachSpawnerFiresOnItsOwnActionAndKeepsOrRestartsItsTimer) {
  struct SpawnActionCase {
    const char* action;
    int fires;         // the input action it fires on
    int other;         // an action it ignores
    int afterRepress;  // copies on the update after a second press, 0.1 s after the first
  };
  // The last column separates the timers. After 0.1 s of the 0.5 s, a timer that restarts fires at
  // once and gives 2 copies; the one that keeps running has 0.4 s left and stays at 1.
  const SpawnActionCase cases[] = {
      {"kJumpingSpawning", QKPObjectAssetUnit::kSpawnOnJump, QKPObjectAssetUnit::kSpawnOnAction, 2},
      {"kNonResetShootingSpawning", QKPObjectAssetUnit::kSpawnOnAction, QKPObjectAssetUnit::kSpawnOnJump, 1},
      {"kShootingSpawning", QKPObjectAssetUnit::kSpawnOnAction, QKPObjectAssetUnit::kSpawnOnJump, 2},
  };
  // One rule and one spawner serve all cases. Only the action text changes, and it is set before
  // run() so that the new field's spawner is made with it.
  std::shared_ptr<QKModelComponentSpawner> rule = QKModelComponentSpawner::create();
  rule->setSpawnRate(0.5f);
  std::shared_ptr<QKModelObjectAssetUnit> spawner = unit(obstacle(), Vec2(300, 100));
  spawner->setMovementType("kMovementLinear");
  spawner->setLinearVelocity(Vec2(5, 0));
  spawner->addChild(rule, true);
  start_->addChild(spawner, true);
  for (const SpawnActionCase& c : cases) {
    SCOPED_TRACE(c.action);
    rule->setSpawnAction(c.action);
    QKPScreenScene* field = run();
    ASSERT_NE(field, nullptr);
    QKPInputController* input = field->inputController();
    frames(5);
    input->pressAction(c.other, nullptr);
    frames(3);
    input->releaseAction(c.other, nullptr);
    // The wrong action was held for three frames and the spawner would have fired on the first, so
    // its press must have been ignored.
    EXPECT_EQ(copiesIn(field), 0);
    input->pressAction(c.fires, nullptr);
    frames(1);
    EXPECT_EQ(copiesIn(field), 1);
    // With the frame that fired this makes 6 frames, or 0.1 s. Release and press then follow with
    // no frame between them, so the spawner has to notice the new press itself and can't rely on
    // seeing the action up in an update.
    frames(5);
    input->releaseAction(c.fires, nullptr);
    input->pressAction(c.fires, nullptr);
    frames(1);
    EXPECT_EQ(copiesIn(field), c.afterRepress);
    // Held, it goes on firing at its rate; released, it stops.
    frames(32);
    // A restarted timer is now 33 frames past the second press, and the kept one 39 past the
    // first. Both have passed 30 and not yet 60, so each adds exactly one copy.
    EXPECT_EQ(copiesIn(field), c.afterRepress + 1);
    input->releaseAction(c.fires, nullptr);
    frames(60);
    EXPECT_EQ(copiesIn(field), c.afterRepress + 1);
  }
}

}  // namespace
