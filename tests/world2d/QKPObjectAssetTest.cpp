// The 2D runtime and asset objects: visibility and removal of children, pending states, bodies
// and the cases without one, state animations with their fixtures, components through the
// factory hook, the idle sound's level and the damage rule.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/2d/Node.h"
#include "models/components/QKModelCharacterComponents.h"
#include "world2d/QKPObjectAsset.h"
#include "world2d/QKPObjectAssetKinds.h"
#include "world2d/World2dTestSupport.h"

namespace {

using engine::Vec2;
using world2dtest::RecordingComponent;

// An asset object with nothing of its own, so that the asset's own rules show: a unit's kind,
// velocity-driven, neither colliding nor destroying.
class AssetObjectsPlain final : public QKPObjectAsset {
 public:
  explicit AssetObjectsPlain(const std::shared_ptr<QKModelObjectAssetUnit>& model) : QKPObjectAsset(model) {
    setObjectKind(kKindUnit);
    setVelocityDriven(true);
  }
};

// The returned object belongs to the autorelease pool. A test that needs it beyond the pool's life
// must put it in a RefPtr or under a parent.
QKPObjectAsset* plainAsset(const std::shared_ptr<QKModelObjectAssetUnit>& model) {
  auto* object = new AssetObjectsPlain(model);
  object->init();
  object->autorelease();
  return object;
}

class AssetObjects : public world2dtest::World2dTest {
 protected:
  // A plain asset object of a fresh obstacle (box 40 × 40) at the position, its body made.
  QKPObjectAsset* plainObject(Vec2 position = Vec2::ZERO, engine::Size box = engine::Size(40, 40)) {
    QKPObjectAsset* object = plainAsset(unit(obstacle(box), position));
    // With false the body is made even though this object neither collides nor destroys. With true
    // such an object may be left without one, as BodyCasesAndAABB shows.
    object->createBody(world(), false);
    return object;
  }
  // The width in design pixels of the body's first fixture.
  static float fixtureWidth(const QKPObject& object) {
    // The cast holds because the shapes used here are polygons; a circle fixture would make it
    // invalid.
    const auto* shape = static_cast<const b2PolygonShape*>(object.body()->GetFixtureList()->GetShape());
    float low = 1e9f, high = -1e9f;
    for (int i = 0; i < shape->m_count; ++i) {
      low = std::min(low, shape->m_vertices[i].x);
      high = std::max(high, shape->m_vertices[i].x);
    }
    // One design pixel is 0.05 world units, so a fixture 5 units wide gives 5 / 0.05 = 100 pixels.
    return (high - low) / 0.05f;
  }
};

TEST_F(AssetObjects, ObjectsWithoutGameFieldShowAndRemovedChildrenGoAfterTheWalk) {
  engine::RefPtr<QKPObjectAsset> parent(plainObject());
  EXPECT_TRUE(parent->isOnScreen());
  QKPObjectAsset* first = plainAsset(unit(obstacle()));
  QKPObjectAsset* second = plainAsset(unit(obstacle()));
  parent->addChild(first);
  parent->addChild(second);
  first->requestState(QKPObject::kStateRemoved);  // applied in the child's own update
  // The first child turns removed while the parent is still walking its children. Taking it out
  // during the walk would disturb the iteration, so it goes afterwards and the second child must
  // be the one left.
  parent->update(0.0f);
  ASSERT_EQ(parent->getChildrenCount(), 1u);
  EXPECT_EQ(parent->getChildren()[0], second);
}

TEST_F(AssetObjects, OffScreenObjectsHideUnlessTheirLastTaggedChildShows) {
  engine::RefPtr<engine::Node> field(engine::Node::create());
  QKPObjectAsset* object = plainAsset(unit(obstacle(), Vec2(5000, 300)));
  field->addChild(object);
  // The position is tested only once a game field is set; without one an object counts as on
  // screen, as the test above expects. A plain node is enough to stand for the field here.
  object->setGameField(field.get());
  EXPECT_FALSE(object->isOnScreen());
  engine::Node* tagged = engine::Node::create();
  tagged->setTag(3);
  object->addChild(tagged);
  // The tagged child sits at the object's own place, far off at x 5000, so it is its visible flag
  // that counts here and not its position.
  EXPECT_TRUE(object->isOnScreen());
  tagged->setVisible(false);
  EXPECT_FALSE(object->isOnScreen());
  object->setPosition(Vec2(600, 300));
  EXPECT_TRUE(object->isOnScreen());
}

TEST_F(AssetObjects, APendingDestroyIsAppliedBeforeTheComponentsRun) {
  // The factory must be installed before the object is made, since the components already exist
  // when plainAsset returns.
  installComponentFactory(
      [](const std::shared_ptr<QKModelComponent>&) -> QKPObjectComponent* { return new RecordingComponent(); });
  std::shared_ptr<QKModelAssetObstacle> asset = obstacle();
  asset->addChild(QKModelComponentDamage::create(), true);
  QKPObjectAsset* object = plainAsset(unit(asset));
  ASSERT_EQ(object->components().size(), 1u);
  auto* component = static_cast<RecordingComponent*>(object->components()[0]);
  EXPECT_EQ(component->object_, object);
  // This object has no body, and the requested state is applied all the same. requestDestroy()
  // behaves differently: without a body it waits, as BodyCasesAndAABB shows.
  object->requestState(QKPObject::kStateDestroyed);
  object->update(0.0f);
  ASSERT_GE(component->calls.size(), 2u);
  EXPECT_EQ(component->calls[0], "state");
  // The component hears of the state change first and is then updated already in the new state. In
  // the opposite order it would run once more as if the object were alive.
  EXPECT_EQ(component->calls[1], "update in state 4");
  EXPECT_EQ(object->pendingState(), QKPObject::kNoPendingState);
}

TEST_F(AssetObjects, WithoutAFactoryNoComponentIsMade) {
  std::shared_ptr<QKModelAssetObstacle> asset = obstacle();
  asset->addChild(QKModelComponentDamage::create(), true);
  // The test relies on no factory being installed when it starts, so one left behind by another
  // test would make it fail.
  EXPECT_TRUE(plainAsset(unit(asset))->components().empty());
}

TEST_F(AssetObjects, ComponentStatesCopyByPositionAndStopWhereTheSourceEnds) {
  // Every component made here is a movement component.
  installComponentFactory(
      [](const std::shared_ptr<QKModelComponent>&) -> QKPObjectComponent* { return new RecordingComponent(true); });
  std::shared_ptr<QKModelAssetObstacle> small = obstacle();
  small->addChild(QKModelComponentHealth::create(), true);
  std::shared_ptr<QKModelAssetObstacle> large = obstacle();
  for (int i = 0; i < 3; ++i) large->addChild(QKModelComponentHealth::create(), true);
  QKPObjectAsset* source = plainAsset(unit(small));
  QKPObjectAsset* target = plainAsset(unit(large));
  // The source has one component and the target three. Index 0 takes over the disabled flag;
  // indexes 1 and 2 have no counterpart and must keep their own, with no read past the source's
  // end.
  source->components()[0]->setEnabled(false);
  target->copyComponentStates(*source);
  // A movement component enables through its own operation.
  EXPECT_FALSE(target->components()[0]->isEnabled());
  EXPECT_EQ(static_cast<RecordingComponent*>(target->components()[0])->calls.back(), "move off");
  EXPECT_TRUE(target->components()[1]->isEnabled());
  EXPECT_TRUE(target->components()[2]->isEnabled());
}

TEST_F(AssetObjects, BodyCasesAndAABB) {
  QKPObjectAsset* bodiless = plainAsset(unit(obstacle()));
  // Without a body the answer is an empty box at the origin, so callers may ask without checking
  // body() first, but they can't tell this from a real box of no size.
  const b2AABB none = bodiless->bodyAABB();
  EXPECT_EQ(none.lowerBound.x, 0.0f);
  EXPECT_EQ(none.upperBound.y, 0.0f);
  // A still decoration that neither collides nor destroys may go without a body.
  bodiless->createBody(world(), true);
  EXPECT_EQ(bodiless->body(), nullptr);
  bodiless->createBody(world(), false);
  ASSERT_NE(bodiless->body(), nullptr);
  EXPECT_TRUE(bodiless->body()->GetFixtureList()->IsSensor());
  // The box of 40 pixels is 40 × 0.05 = 2 world units wide. The tolerance leaves room for the thin
  // skin that Box2D puts around polygons.
  EXPECT_NEAR(bodiless->bodyAABB().upperBound.x - bodiless->bodyAABB().lowerBound.x, 2.0f, 0.05f);
  // A zero scale makes none.
  QKPObjectAsset* flat = plainAsset(unit(obstacle()));
  // A scale of 0 flattens the shape to no area, which Box2D can't turn into a polygon, so body()
  // has to be checked after createBody even when a body was demanded.
  flat->setScaleY(0.0f);
  flat->createBody(world(), false);
  EXPECT_EQ(flat->body(), nullptr);
  // No body: never prepared, and a destroy request waits.
  bodiless->removeFromParent();
  QKPObjectAsset* waiting = plainAsset(unit(obstacle()));
  waiting->requestDestroy();
  waiting->update(0.1f);
  EXPECT_FALSE(waiting->isPrepared());
  EXPECT_EQ(waiting->state(), 0);
  EXPECT_TRUE(waiting->isDestroyRequested());
}

TEST_F(AssetObjects, PreparedOnlyWithinTheActivityRangeAhead) {
  struct Case {
    float x;
    bool prepared;
  };
  // The game direction is 0: ahead is +x from the tracked position (0, 0).
  for (const Case& c : {Case{999.0f, true}, Case{1000.0f, false}, Case{2000.0f, false}, Case{-3000.0f, true}}) {
    QKPObjectAsset* object = plainObject(Vec2(c.x, 0));
    // The limit ahead is strict: 999 is prepared and 1000 is not. Behind there is no such limit,
    // so -3000 is prepared too. The object needs its body, because without one it is never
    // prepared.
    object->update(1.0f / 60.0f);
    EXPECT_EQ(object->isPrepared(), c.prepared) << c.x;
  }
}

TEST_F(AssetObjects, StateAnimationsSwapFixturesByKey) {
  QKPObjectAsset* object = plainObject(Vec2::ZERO, engine::Size(40, 40));
  std::shared_ptr<QKModelPolygon> wide = createBoxPolygon(engine::Size(100, 20));
  std::shared_ptr<QKModelPolygon> narrow = createBoxPolygon(engine::Size(10, 20));
  engine::Node* moving = engine::Node::create();
  engine::Node* powered = engine::Node::create();
  object->addStateAnimation(QKPObjectAsset::kAnimationMove, moving, wide);
  EXPECT_EQ(object->currentAnimationKey(), 4);
  EXPECT_NEAR(fixtureWidth(*object), 100.0f, 0.01f);
  // Adding the second key hides the first animation but keeps it and its shape in store, which is
  // what makes the return to it below possible.
  object->addStateAnimation(QKPObjectAsset::kAnimationPowerup, powered, narrow);
  EXPECT_EQ(object->currentAnimationNode(), powered);
  EXPECT_FALSE(moving->isVisible());
  EXPECT_NEAR(fixtureWidth(*object), 10.0f, 0.01f);
  // Removal names the same key, node and shape as the adding did. The node leaves the object, and
  // both the look and the fixture fall back to the remaining move entry.
  object->removeStateAnimation(QKPObjectAsset::kAnimationPowerup, powered, narrow);
  EXPECT_EQ(object->currentAnimationNode(), moving);
  EXPECT_TRUE(moving->isVisible());
  EXPECT_EQ(powered->getParent(), nullptr);
  EXPECT_NEAR(fixtureWidth(*object), 100.0f, 0.01f);
  // A second animation of the current key takes over.
  engine::Node* second = engine::Node::create();
  // This entry brings no shape of its own. Removing it must leave the first move entry intact, so
  // that entry can still be removed in the next call.
  object->addStateAnimation(QKPObjectAsset::kAnimationMove, second, nullptr);
  EXPECT_EQ(object->currentAnimationNode(), second);
  object->removeStateAnimation(QKPObjectAsset::kAnimationMove, second, nullptr);
  object->removeStateAnimation(QKPObjectAsset::kAnimationMove, moving, wide);
  // The last one gone: the object's own shape again, a sensor as it was made.
  EXPECT_EQ(object->stateAnimationCount(), 0u);
  EXPECT_NEAR(fixtureWidth(*object), 40.0f, 0.01f);
  EXPECT_TRUE(object->body()->GetFixtureList()->IsSensor());
}

TEST_F(AssetObjects, AFixtureSwapInsideAStepWaitsForTheStepToEnd) {
  QKPObjectAsset* object = plainObject(Vec2::ZERO, engine::Size(40, 40));
  // The ball overlaps the object from the start, so the first step is certain to begin a contact
  // and call the listener.
  ballAt(b2Vec2(0, 0));
  // A contact listener that grounds the object inside the step.
  struct Grounding : b2ContactListener {
    QKPObjectAsset* object;
    std::shared_ptr<QKModelPolygon> shape;
    void BeginContact(b2Contact*) override {
      // Box2D locks its world during Step and forbids creating or destroying fixtures from a
      // callback. The swap must therefore be queued, although the call looks the same as outside a
      // step.
      object->addStateAnimation(QKPObjectAsset::kAnimationMove, nullptr, shape);
    }
  } listener;
  listener.object = object;
  listener.shape = createBoxPolygon(engine::Size(100, 20));
  world()->SetContactListener(&listener);
  world()->Step(1.0f / 60.0f, 6, 6);
  // The listener is a local object, so the world must let go of its pointer before the test
  // returns.
  world()->SetContactListener(nullptr);
  EXPECT_EQ(QKPWorldChanges::pendingCount(world()), 1);
  EXPECT_NEAR(fixtureWidth(*object), 40.0f, 0.01f);
  // Until the queue is run the old 40 pixel fixture stays in place. Whoever steps the world has to
  // run the pending changes afterwards, or the new shape never arrives.
  QKPWorldChanges::runPending(world());
  EXPECT_NEAR(fixtureWidth(*object), 100.0f, 0.01f);
}

TEST_F(AssetObjects, IdleSoundLevelFallsWithTheDistanceFromTheCentre) {
  // The divisor is half the width plus 300: 1136 / 2 + 300 = 868. At a distance of 100 the factor
  // is 1 - 100 / 868, about 0.885, on either side. At 869 the formula would go just below 0 and is
  // held at 0.
  EXPECT_FLOAT_EQ(QKPObjectAsset::idleSoundFactor(100.0f, 1136.0f), 1.0f - 100.0f / 868.0f);
  EXPECT_FLOAT_EQ(QKPObjectAsset::idleSoundFactor(-100.0f, 1136.0f), 1.0f - 100.0f / 868.0f);
  EXPECT_FLOAT_EQ(QKPObjectAsset::idleSoundFactor(0.0f, 1136.0f), 1.0f);
  EXPECT_FLOAT_EQ(QKPObjectAsset::idleSoundFactor(869.0f, 1136.0f), 0.0f);
  // Signed along the game direction.
  EXPECT_FLOAT_EQ(QKPObjectAsset::signedDistanceAlong(Vec2(1, 0), Vec2(568, 320), Vec2(668, 400)), 100.0f);
  // The offset is projected on the direction, so the 80 pixels of difference in y add nothing and
  // 468 - 568 gives -100.
  EXPECT_FLOAT_EQ(QKPObjectAsset::signedDistanceAlong(Vec2(1, 0), Vec2(568, 320), Vec2(468, 400)), -100.0f);
}

TEST_F(AssetObjects, DamageFollowsTheAttackersDestroyMode) {
  constexpr int kCharacter = QKPObject::kKindCharacter;
  constexpr int kUnit = QKPObject::kKindUnit;
  struct Case {
    int attackerMode;
    int victimKind;
    int victimMode;
    bool hit;
  };
  // Mode 0 hurts nobody and mode 3 hurts both kinds. In between the victim matters: mode 1 hits
  // the character, and a unit of mode 2 but not of mode 1 or 3; mode 2 hits a unit of mode 1 but
  // neither a unit of mode 2 nor the character.
  const Case cases[] = {
      {1, kCharacter, 2, true}, {1, kUnit, 2, true},       {1, kUnit, 1, false},      {1, kUnit, 3, false},
      {2, kUnit, 1, true},      {2, kUnit, 2, false},      {2, kCharacter, 1, false}, {3, kUnit, 0, true},
      {3, kCharacter, 0, true}, {0, kCharacter, 2, false}, {0, kUnit, 1, false},
  };
  for (const Case& c : cases) {
    QKPObjectAsset* attacker = plainAsset(unit(obstacle()));
    // A destroy request stays set once made, so each row needs a fresh victim.
    QKPObjectAsset* victim = plainAsset(unit(obstacle()));
    attacker->setDestroyMode(c.attackerMode);
    victim->setDestroyMode(c.victimMode);
    victim->setObjectKind(c.victimKind);
    QKPObjectAsset::applyDamage(attacker, victim);
    EXPECT_EQ(victim->isDestroyRequested(), c.hit) << c.attackerMode << " " << c.victimKind << " " << c.victimMode;
  }
}

TEST_F(AssetObjects, DamageRefusalsAndTheHealthComponent) {
  installComponentFactory([](const std::shared_ptr<QKModelComponent>& model) -> QKPObjectComponent* {
    // A null result means that no component object is made for that model. The damage model gets
    // none here, and yet the attacker deals damage, so the values come from its model.
    return modelCastExact<QKModelComponentHealth>(model) ? new RecordingComponent(false, true) : nullptr;
  });
  std::shared_ptr<QKModelAssetObstacle> hurting = obstacle();
  std::shared_ptr<QKModelComponentDamage> damage = QKModelComponentDamage::create();
  damage->setDamage(3);
  damage->setDamageDelay(0.5f);
  hurting->addChild(damage, true);
  std::shared_ptr<QKModelAssetObstacle> healthy = obstacle();
  healthy->addChild(QKModelComponentHealth::create(), true);

  QKPObjectAsset* attacker = plainAsset(unit(hurting));
  attacker->setDestroyMode(QKPObjectAsset::kDestroyAllCollision);
  QKPObjectAsset* victim = plainAsset(unit(healthy));
  QKPObjectAsset::applyDamage(attacker, victim);
  auto* health = static_cast<RecordingComponent*>(victim->firstHealthComponent());
  ASSERT_NE(health, nullptr);
  ASSERT_EQ(health->calls.size(), 1u);
  EXPECT_EQ(health->calls[0], "hit 3 5");
  // The health component took the hit, so it decides what follows; the rule itself must not
  // request the destroy as well.
  EXPECT_FALSE(victim->isDestroyRequested());

  // A spawner neither deals nor takes damage; a destroyed attacker deals none; a damage of 0 none.
  QKPObjectAsset* plain = plainAsset(unit(obstacle()));
  plain->setSpawnFlag(true);
  QKPObjectAsset::applyDamage(attacker, plain);
  EXPECT_FALSE(plain->isDestroyRequested());
  // The flag is cleared before the attacker is destroyed, so the next refusal can have no cause
  // but the attacker's state.
  plain->setSpawnFlag(false);
  attacker->setState(QKPObject::kStateDestroyed);
  QKPObjectAsset::applyDamage(attacker, plain);
  EXPECT_FALSE(plain->isDestroyRequested());
  // The attackers share this damage model, and its value is read when a hit lands. The object made
  // next is harmless at 0 and deals damage once the value is raised to 2, without being made
  // again.
  damage->setDamage(0);
  QKPObjectAsset* harmless = plainAsset(unit(hurting));
  harmless->setDestroyMode(QKPObjectAsset::kDestroyAllCollision);
  QKPObjectAsset::applyDamage(harmless, plain);
  EXPECT_FALSE(plain->isDestroyRequested());
  // Without a health component the victim dies at its next update (it needs a body for that).
  damage->setDamage(2);
  plain->createBody(world(), false);
  QKPObjectAsset::applyDamage(harmless, plain);
  plain->update(0.0f);
  EXPECT_EQ(plain->state(), QKPObject::kStateDestroyed);
}

TEST_F(AssetObjects, DestroyedPassesToChildObjectsAndRemovedTellsTheDestroyedListeners) {
  engine::RefPtr<QKPObjectAsset> parent(plainAsset(unit(obstacle())));
  QKPObjectAsset* child = plainAsset(unit(obstacle()));
  parent->addChild(child);
  std::vector<std::string> told;
  engine::RefPtr<engine::Node> target(engine::Node::create());
  // The callback gets no other object, which is why a null pointer is recorded as "gone".
  parent->addListener(QKPObjectAsset::kListenerDestroyed, target.get(),
                      [&told](QKPObjectAsset*, QKPObject* other) { told.push_back(other == nullptr ? "gone" : "?"); });
  parent->addListener(QKPObjectAsset::kListenerContact, target.get(),
                      [&told](QKPObjectAsset*, QKPObject*) { told.push_back("contact"); });
  // The child is destroyed inside this call; no update of the parent or the child is needed.
  parent->setState(QKPObject::kStateDestroyed);
  EXPECT_EQ(child->state(), QKPObject::kStateDestroyed);
  parent->setState(QKPObject::kStateRemoved);
  parent->setState(QKPObject::kStateRemoved);  // the list was emptied
  // One entry shows two things: the second change to removed told nobody again, and the contact
  // listener on the same target was left alone.
  EXPECT_EQ(told, std::vector<std::string>({"gone"}));
}

}  // namespace
