// The character, power-up and unit objects: the asset values they answer for their asset's
// exact class, the unit's "Object Type" presets, its wake-up and spawner children, its spawn
// rate, and a unit carried through the project packs.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/math/Vec2.h"
#include "model/QKAttributeFundamental.h"
#include "model/QKAttributePoint.h"
#include "model/QKAttributeReferences.h"
#include "model/QKAttributeString.h"
#include "models/QKAttributeAnimation.h"
#include "models/QKModelAssets.h"
#include "models/QKModelObjectAssetKinds.h"
#include "models/QKModelResources.h"
#include "models/QKModelSpriteContainers.h"
#include "models/components/QKModelCharacterComponents.h"
#include "models/components/QKModelMovementComponents.h"
#include "support/AttributeLines.h"
#include "support/AttributeText.h"
#include "support/ProjectPacks.h"
#include "support/ScriptedDraws.h"
#include "support/TestModels.h"

namespace {

using engine::Vec2;

// Builds character, power-up and unit objects, gives them assets and component children, and
// compares what the objects answer with what those assets and children hold. The fixture's filler
// makes an asset's values distinct, so a getter that reads the wrong attribute shows up as a
// mismatch. The unit tests then change one setting and watch a recording consumer for the
// notifications that follow, or script the random draws and count how many were used. The last
// tests take a unit through cloning and through a write and load of the project packs.
// Parameterized suites derive from the same fixture, and their tables hold the expected answers.
class ObjectAssetKinds : public DataLayerTest {
 protected:
  // Gives every value and reference of the asset its own: a new registered animation or sound
  // per reference, serial + 0.5 per float, alternating bools, "text <serial>" per text.
  static void fillAsset(QKModel& asset) {
    // Counts each attribute, including kinds that none of the branches fill, so a value depends on
    // the attribute's position in the asset. The first attribute has serial 1.
    int serial = 0;
    for (QKBaseAttribute* attribute : asset.attributes()) {
      ++serial;
      if (auto* animation = dynamic_cast<QKAttributeAnimation*>(attribute)) {
        // A new model for each reference means that two getters swapped by mistake return
        // different pointers. One shared model would let such a swap pass.
        animation->setReferencedModel(controller()->createModel<QKModelAnimation>(), true);
      } else if (auto* sound = dynamic_cast<QKAttributeSound*>(attribute)) {
        sound->setReferencedModel(controller()->createModel<QKModelSound>(), true);
      } else if (dynamic_cast<QKAttributeFloat*>(attribute)) {
        // The third attribute, if it is a float, becomes "3.5". No two floats of one asset get the
        // same value.
        setByText(*attribute, std::to_string(serial) + ".5");
      } else if (dynamic_cast<QKAttributeBool*>(attribute)) {
        // Even serials give true and odd ones false. Two bools therefore differ only when their
        // positions have different parity; with the same parity they hold equal values, and
        // comparing them proves nothing about a swap.
        setByText(*attribute, serial % 2 == 0 ? "1" : "0");
      } else if (dynamic_cast<QKAttributeStringList*>(attribute)) {
        setByText(*attribute, "text " + std::to_string(serial));
      }
    }
  }
};

// --- typed asset getters ---------------------------------------------------------------------------

struct TypedAssetCase {
  // Becomes the last part of the test's name, so it must be unique in its table and consist of
  // letters, digits and underscores, as GoogleTest requires.
  const char* label;
  // The registry's key for the object's class. The test calls the factory stored under it.
  const char* objectClass;
  const char* assetClass;  // empty: no asset
  bool typed;              // the object's typed getter answers the asset
};

class TypedAsset : public ObjectAssetKinds, public ::testing::WithParamInterface<TypedAssetCase> {
 protected:
  // Tries the exact classes in turn, because the three getters have different names and answer
  // different asset classes; the common QKModel pointer lets one test compare them all. The unit
  // branch dereferences its cast without a test, so the object must be one of these three classes.
  static std::shared_ptr<QKModel> typedAssetOf(const std::shared_ptr<QKModel>& object) {
    if (auto character = modelCastExact<QKModelObjectAssetCharacter>(object)) return character->characterAsset();
    if (auto powerup = modelCastExact<QKModelObjectAssetPowerup>(object)) return powerup->powerupAsset();
    return modelCastExact<QKModelObjectAssetUnit>(object)->obstacleAsset();
  }
};

// Makes both models by class name through the registry, so a new pairing needs only a new row in
// the table.
TEST_P(TypedAsset, AnswersOnlyAnAssetOfItsExactClass) {
  const TypedAssetCase& c = GetParam();
  // The result of find is dereferenced at once, so a class name in the table must have a registry
  // entry. A misspelt one would not fail as an expectation but read past the end of the registry.
  auto object = modelCast<QKModelObjectAsset>(controller()->registry().find(c.objectClass)->second());
  std::shared_ptr<QKModelAsset> asset;
  // With an empty class name the pointer stays null and setAsset is still called with it, which
  // covers an object whose asset is explicitly none.
  if (*c.assetClass) asset = modelCast<QKModelAsset>(controller()->registry().find(c.assetClass)->second());
  object->setAsset(asset);
  // Compares identity, not content: a typed getter must hand back the very asset that was set. The
  // cast to the base class gives both sides of the comparison one type.
  EXPECT_EQ(typedAssetOf(object), c.typed ? std::static_pointer_cast<QKModel>(asset) : nullptr);
}

// Each object class appears with its own asset class and with at least one foreign one, so both
// the match and the refusal are covered for it.
INSTANTIATE_TEST_SUITE_P(
    ObjectAssetKinds, TypedAsset,
    ::testing::Values(
        TypedAssetCase{"character_of_a_character", "QKModelObjectAssetCharacter", "QKModelAssetCharacter", true},
        TypedAssetCase{"character_of_a_powerup", "QKModelObjectAssetCharacter", "QKModelAssetPowerup", false},
        TypedAssetCase{"character_without_asset", "QKModelObjectAssetCharacter", "", false},
        TypedAssetCase{"powerup_of_a_powerup", "QKModelObjectAssetPowerup", "QKModelAssetPowerup", true},
        TypedAssetCase{"powerup_of_an_obstacle", "QKModelObjectAssetPowerup", "QKModelAssetObstacle", false},
        TypedAssetCase{"unit_of_an_obstacle", "QKModelObjectAssetUnit", "QKModelAssetObstacle", true},
        TypedAssetCase{"unit_of_a_character", "QKModelObjectAssetUnit", "QKModelAssetCharacter", false},
        TypedAssetCase{"unit_of_an_actor", "QKModelObjectAssetUnit", "QKModelAssetUnitActorUi", false}),
    [](const auto& info) { return std::string(info.param.label); });

// --- the asset values the objects answer ---------------------------------------------------------------

TEST_F(ObjectAssetKinds, ACharacterAnswersItsCharactersValues) {
  // The asset is the reference for the whole test: the expectations read each value once through
  // the object and once directly from the asset, so no filler value is written out here.
  auto asset = controller()->createModel<QKModelAssetCharacter>();
  fillAsset(*asset);
  auto object = controller()->createModel<QKModelObjectAssetCharacter>();
  object->setAsset(asset);

  EXPECT_EQ(object->assetDefaultAnimation(), asset->defaultAnimation());
  EXPECT_EQ(object->assetShootingAnimation(), asset->shootingAnimation());
  EXPECT_EQ(object->assetBulletAnimation(), asset->bulletAnimation());
  EXPECT_EQ(object->assetJumpAnimation(), asset->jumpAnimation());
  EXPECT_EQ(object->assetMoveAnimation(), asset->moveAnimation());
  EXPECT_EQ(object->assetDefeatedAnimation(), asset->defeatedAnimation());
  EXPECT_EQ(object->assetGroundCollision(), asset->groundCollision());
  EXPECT_EQ(object->assetJumpSound(), asset->jumpSound());
  EXPECT_EQ(object->assetShootSound(), asset->shootSound());
  EXPECT_EQ(object->assetDefeatedSound(), asset->defeatedSound());
  EXPECT_EQ(object->assetCameraShake(), asset->cameraShake());
  EXPECT_EQ(object->assetCameraFlash(), asset->cameraFlash());
  EXPECT_EQ(object->assetFallAttribute(), asset->fallAttribute());
  EXPECT_EQ(object->assetCastShadow(), asset->castShadow());
  EXPECT_EQ(object->assetAutoTilt(), asset->autoTilt());
  // Relies on the order of the asset's attributes: one of these two has an even serial and holds
  // true, the other an odd one and holds false. Adding an attribute between them can make them
  // equal and fail this check although both getters are right.
  EXPECT_NE(object->assetCastShadow(), object->assetAutoTilt());  // the filler told them apart
  // Two null references would also satisfy the equality above, so this proves that the filler
  // really set one.
  EXPECT_NE(object->assetDefaultAnimation(), nullptr);
  EXPECT_EQ(object->idleSound(), nullptr);  // a character has none
}

TEST_F(ObjectAssetKinds, APowerupAnswersItsPowerupsValues) {
  auto asset = controller()->createModel<QKModelAssetPowerup>();
  fillAsset(*asset);
  auto object = controller()->createModel<QKModelObjectAssetPowerup>();
  object->setAsset(asset);

  EXPECT_EQ(object->idleSound(), asset->idleSound());
  EXPECT_EQ(object->assetIdleAnimation(), asset->idleAnimation());
  EXPECT_EQ(object->assetStartAnimation(), asset->startAnimation());
  EXPECT_EQ(object->assetStartSound(), asset->startSound());
  EXPECT_EQ(object->assetEndSound(), asset->endSound());
  // Both sides come from the same filled attribute here. How a fraction becomes a count is checked
  // against written numbers in the PowerupCount suite.
  EXPECT_EQ(object->assetRewardCoins(), asset->rewardCoins());
  EXPECT_EQ(object->assetRewardPoints(), asset->rewardPoints());
  EXPECT_EQ(object->assetAppearanceChance(), asset->appearanceChance());
  EXPECT_EQ(object->assetShowCoinReward(), asset->showCoinReward());
  EXPECT_EQ(object->assetShowPointsReward(), asset->showPointsReward());
  EXPECT_EQ(object->assetCameraShake(), asset->cameraShake());
  EXPECT_EQ(object->assetCameraFlash(), asset->cameraFlash());
  EXPECT_EQ(object->assetDuration(), asset->duration());
  EXPECT_EQ(object->assetPowerupType(), asset->powerupType());
  EXPECT_EQ(object->assetAnimationPlacement(), asset->animationPlacement());
  EXPECT_EQ(object->assetAnimationBehaviour(), asset->animationBehaviour());
  // As for the character, this and the next check rule out that the equalities above held only
  // because both sides were empty.
  EXPECT_NE(object->idleSound(), nullptr);
  EXPECT_NE(object->assetPowerupType(), "");
}

TEST_F(ObjectAssetKinds, AUnitAnswersItsObstaclesValues) {
  auto asset = controller()->createModel<QKModelAssetObstacle>();
  fillAsset(*asset);
  auto object = controller()->createModel<QKModelObjectAssetUnit>();
  object->setAsset(asset);

  // The power-up and the unit answer idleSound from different asset classes, a power-up and an
  // obstacle, while a character answers null. Each of the three classes is therefore checked in
  // its own test.
  EXPECT_EQ(object->idleSound(), asset->idleSound());
  EXPECT_EQ(object->assetIdleAnimation(), asset->idleAnimation());
  EXPECT_EQ(object->assetDefeatedAnimation(), asset->defeatedAnimation());
  EXPECT_EQ(object->assetDeathSound(), asset->deathSound());
  EXPECT_EQ(object->assetWakeUpSound(), asset->wakeUpSound());
  EXPECT_NE(object->idleSound(), nullptr);
}

// An asset of another class is never read through: every value is empty.
TEST_F(ObjectAssetKinds, WithAnAssetOfAnotherClassEveryValueIsEmpty) {
  auto obstacle = controller()->createModel<QKModelAssetObstacle>();
  // The obstacle is filled before it is handed out. If a getter read through it in spite of the
  // class, the result would be a filler value and not the empty one expected below.
  fillAsset(*obstacle);
  auto character = controller()->createModel<QKModelObjectAssetCharacter>();
  auto powerup = controller()->createModel<QKModelObjectAssetPowerup>();
  character->setAsset(obstacle);
  powerup->setAsset(obstacle);
  auto unit = controller()->createModel<QKModelObjectAssetUnit>();
  unit->setAsset(controller()->createModel<QKModelAssetPowerup>());

  // Empty depends on the type: null for animations and sounds, zero for numbers, false for bools
  // and an empty string for texts. Callers get these without having to check the asset's class
  // first.
  EXPECT_EQ(character->assetDefaultAnimation(), nullptr);
  EXPECT_EQ(character->assetJumpSound(), nullptr);
  EXPECT_EQ(character->assetCameraShake(), 0.0f);
  EXPECT_FALSE(character->assetCastShadow());
  EXPECT_EQ(powerup->idleSound(), nullptr);
  EXPECT_EQ(powerup->assetRewardCoins(), 0);
  EXPECT_FALSE(powerup->assetShowCoinReward());
  EXPECT_EQ(powerup->assetDuration(), 0.0f);
  EXPECT_EQ(powerup->assetPowerupType(), "");
  EXPECT_EQ(powerup->assetAnimationBehaviour(), "");
  EXPECT_EQ(unit->idleSound(), nullptr);
  EXPECT_EQ(unit->assetDeathSound(), nullptr);
  EXPECT_EQ(unit->assetIdleAnimation(), nullptr);
}

struct TruncatedCountCase {
  const char* label;
  // The text put into the float attribute, fraction included. The object's getter has to turn the
  // resulting float into a whole number.
  const char* text;
  std::int32_t expected;
};

class PowerupCount : public ObjectAssetKinds, public ::testing::WithParamInterface<TruncatedCountCase> {};

TEST_P(PowerupCount, IsTheAssetsValueTruncatedTowardZero) {
  auto asset = controller()->createModel<QKModelAssetPowerup>();
  // The three attributes get the same text, so one expected number serves three getters. The names
  // must match the asset's attribute names exactly, since the result of findAttribute is
  // dereferenced without a check.
  for (const char* name : {"Reward Coins", "Reward Points", "Appearance Chance"}) {
    setByText(*asset->findAttribute(name), GetParam().text);
  }
  auto object = controller()->createModel<QKModelObjectAssetPowerup>();
  object->setAsset(asset);
  EXPECT_EQ(object->assetRewardCoins(), GetParam().expected);
  EXPECT_EQ(object->assetRewardPoints(), GetParam().expected);
  EXPECT_EQ(object->assetAppearanceChance(), GetParam().expected);
}

// The negative row tells truncation from rounding down: -2.9 gives -2, where a floor would give
// -3. The positive row excludes rounding to the nearest, which would give 3 for 2.9.
INSTANTIATE_TEST_SUITE_P(ObjectAssetKinds, PowerupCount,
                         ::testing::Values(TruncatedCountCase{"positive", "2.9", 2},
                                           TruncatedCountCase{"negative", "-2.9", -2},
                                           TruncatedCountCase{"whole", "7", 7}),
                         [](const auto& info) { return std::string(info.param.label); });

// --- the unit's "Object Type" presets ------------------------------------------------------------------

struct PresetCase {
  const char* objectType;
  const char* collision;
  const char* destroy;
  const char* movement;
  // The velocity expected afterwards. It equals the starting value (5, 6) for the types that leave
  // the motion alone; the spin in the next field follows the same scheme with 3.
  Vec2 velocity;
  float angular;
  // Attribute names in the order in which their notifications must arrive. An empty list means
  // that the type's own change is the only event.
  std::vector<std::string> events;  // after the type's own
};

class UnitPreset : public ObjectAssetKinds, public ::testing::WithParamInterface<PresetCase> {};

// From a unit moving at (5, 6) ± (1, 1) and spinning at 3 ± 2.
TEST_P(UnitPreset, SetsTheTypesSettingsInOrderEachNotified) {
  const PresetCase& c = GetParam();
  auto unit = QKModelObjectAssetUnit::create();
  auto& velocity = attributeExactly<QKAttributePoint>(*unit, "Linear Velocity");
  auto& angular = attributeExactly<QKAttributeFloat>(*unit, "Angular Velocity");
  // Starts from values that no preset in the table writes, so a row that expects (5, 6) and 3
  // shows they were left alone, and a bullet row shows they were replaced.
  velocity.setValue(Vec2(5, 6), true);
  velocity.setVariableValue(Vec2(1, 1), true);
  angular.setValue(3.0f, true);
  angular.setVariableValue(2.0f, true);
  RecordingConsumer consumer;
  // Attached only after the starting values are in place, so the record begins with the type
  // change itself.
  unit->addConsumer(&consumer);

  // Passing false lets the change be notified, and the presets follow from that change. Writing
  // the type with setByText, as the pack test at the end does, runs no preset.
  attributeExactly<QKAttributeStringList>(*unit, "Object Type").setValue(c.objectType, false);

  EXPECT_EQ(unit->objectType(), c.objectType);
  EXPECT_EQ(unit->collisionType(), c.collision);
  EXPECT_EQ(unit->destroyType(), c.destroy);
  EXPECT_EQ(unit->movementType(), c.movement);
  EXPECT_EQ(unit->linearVelocity(), c.velocity);
  EXPECT_EQ(unit->angularVelocity(), c.angular);
  // Presets write the base values only. The variances of (1, 1) and 2 stay, even for bullets,
  // whose spin itself becomes 0.
  EXPECT_EQ(unit->linearVelocityVariable(), Vec2(1, 1));
  EXPECT_EQ(unit->angularVelocityVariable(), 2.0f);
  std::vector<std::string> expected{"attributeChanged Object Type 0"};
  for (const std::string& name : c.events) expected.push_back("attributeChanged " + name + " 0");
  // Comparing the whole sequence catches a wrong order, a missing notification and an extra one
  // alike. A kEnemyObjectType row expects four events: the type, then collision, destroy and
  // movement.
  EXPECT_EQ(consumer.events, expected);
  // The consumer is declared after the unit and so is destroyed before it. Detaching it here keeps
  // the unit from holding a pointer to a consumer that no longer exists.
  unit->removeConsumer(&consumer);
}

// The order is part of the expectation. kPhysicsObjectType is the one row that sets the same three
// attributes with the movement type first, so it spells out its own list.
const std::vector<std::string> kTypeEvents{"Collision Type", "Destroy Type", "Movement Type"};
// Bullets also set their motion, velocity before spin. Both are notified in this suite because
// they really change, from (5, 6) and from 3.
const std::vector<std::string> kBulletEvents{"Collision Type", "Destroy Type", "Movement Type", "Linear Velocity",
                                             "Angular Velocity"};

// The two bullet types mirror each other: -20 on x for kBulletObjectType and 20 for
// kBulletCharacterObjectType. The last two rows differ from a real type by one added letter and by
// the case of one letter, so they show that the match is exact and case-sensitive.
INSTANTIATE_TEST_SUITE_P(ObjectAssetKinds, UnitPreset,
                         ::testing::Values(PresetCase{"kDecorationObjectType", "kNoCollision", "kDestroyNo",
                                                      "kMovementLinear", Vec2(5, 6), 3.0f, kTypeEvents},
                                           PresetCase{"kPlatformObjectType", "kCharacterCollision", "kDestroyNo",
                                                      "kMovementLinear", Vec2(5, 6), 3.0f, kTypeEvents},
                                           PresetCase{"kPhysicsObjectType",
                                                      "kCharacterCollision",
                                                      "kDestroyNo",
                                                      "kMovementPhysics",
                                                      Vec2(5, 6),
                                                      3.0f,
                                                      {"Movement Type", "Collision Type", "Destroy Type"}},
                                           PresetCase{"kEnemyObjectType", "kCharacterCollision", "kDestroyCollision",
                                                      "kMovementLinear", Vec2(5, 6), 3.0f, kTypeEvents},
                                           PresetCase{"kBulletObjectType", "kNoCollision", "kDestroyCollision",
                                                      "kMovementLinear", Vec2(-20, 0), 0.0f, kBulletEvents},
                                           PresetCase{"kBulletCharacterObjectType", "kNoCollision",
                                                      "kDestroyEnemyCollision", "kMovementLinear", Vec2(20, 0), 0.0f,
                                                      kBulletEvents},
                                           PresetCase{"kWheelObjectType", "kCharacterCollision", "kDestroyNo",
                                                      "kMovementPhysics", Vec2(5, 6), 3.0f, kTypeEvents},
                                           // Other texts, a near miss among them, preset nothing.
                                           PresetCase{"kBulletObjectTypes", "", "", "", Vec2(5, 6), 3.0f, {}},
                                           PresetCase{"kdecorationObjectType", "", "", "", Vec2(5, 6), 3.0f, {}}),
                         [](const auto& info) {
                           // Copied into a std::string because two character pointers cannot be
                           // joined with +. The index keeps the test names distinct even if a type
                           // appears twice in the table.
                           std::string name = info.param.objectType;
                           return name + "_" + std::to_string(info.index);
                         });

// A preset goes through setters that stay quiet when nothing changes. A fresh unit's spin is
// already 0, so the bullet's spin of 0 adds no event, unlike in the suite above, where it started
// at 3.
TEST_F(ObjectAssetKinds, ABulletPresetOnAFreshUnitLeavesItsZeroSpinUnnotified) {
  auto unit = QKModelObjectAssetUnit::create();
  RecordingConsumer consumer;
  unit->addConsumer(&consumer);
  attributeExactly<QKAttributeStringList>(*unit, "Object Type").setValue("kBulletObjectType", false);
  EXPECT_EQ(unit->linearVelocity(), Vec2(-20, 0));
  EXPECT_EQ(unit->angularVelocity(), 0.0f);
  // The spin is set after the velocity, so an unwanted notification for it would be the last entry
  // here.
  EXPECT_EQ(consumer.events.back(), "attributeChanged Linear Velocity 0");
  unit->removeConsumer(&consumer);
}

TEST_F(ObjectAssetKinds, TheSameObjectTypeAgainPresetsNothing) {
  auto unit = QKModelObjectAssetUnit::create();
  auto& type = attributeExactly<QKAttributeStringList>(*unit, "Object Type");
  type.setValue("kEnemyObjectType", false);
  // The enemy preset has just set kCharacterCollision. Overriding it leaves a trace that a second
  // run of the preset would wipe out.
  unit->setCollisionType("kNoCollision");
  RecordingConsumer consumer;
  unit->addConsumer(&consumer);
  type.setValue("kEnemyObjectType", false);
  // Neither the type nor any preset attribute is notified: the presets hang on a change of the
  // type, not on each call that sets it.
  EXPECT_TRUE(consumer.events.empty());
  EXPECT_EQ(unit->collisionType(), "kNoCollision");
  unit->removeConsumer(&consumer);
}

TEST_F(ObjectAssetKinds, ALoadedUnitKeepsItsStoredSettings) {
  auto unit = QKModelObjectAssetUnit::create();
  // The settings below differ on purpose from the enemy preset, which would give
  // kCharacterCollision, kDestroyCollision, kMovementLinear. If reading the type ran the preset
  // after the others were read, these stored values would be lost.
  setByText(attributeExactly<QKAttributeStringList>(*unit, "Object Type"), "kEnemyObjectType");
  unit->setCollisionType("kNoCollision");
  unit->setDestroyType("kDestroyAllCollision");
  unit->setMovementType("kMovementPhysics");
  unit->setLinearVelocity(Vec2(3, -4));
  auto loaded = QKModelObjectAssetUnit::create();
  attributelines::readAttributesPass(*unit, *loaded);
  EXPECT_EQ(loaded->objectType(), "kEnemyObjectType");
  EXPECT_EQ(loaded->collisionType(), "kNoCollision");
  EXPECT_EQ(loaded->destroyType(), "kDestroyAllCollision");
  EXPECT_EQ(loaded->movementType(), "kMovementPhysics");
  EXPECT_EQ(loaded->linearVelocity(), Vec2(3, -4));
}

TEST_F(ObjectAssetKinds, UnitSettersNotifyOnlyChanges) {
  auto unit = QKModelObjectAssetUnit::create();
  RecordingConsumer consumer;
  unit->addConsumer(&consumer);
  // Six setter calls follow but only four events are expected: the repeated movement type and the
  // repeated velocity add nothing.
  unit->setMovementType("kMovementPhysics");
  unit->setMovementType("kMovementPhysics");
  unit->setCollisionType("kCharacterCollision");
  unit->setDestroyType("kDestroyCollision");
  unit->setLinearVelocity(Vec2(1, 2));
  unit->setLinearVelocity(Vec2(1, 2));
  EXPECT_EQ(consumer.events,
            (std::vector<std::string>{"attributeChanged Movement Type 0", "attributeChanged Collision Type 0",
                                      "attributeChanged Destroy Type 0", "attributeChanged Linear Velocity 0"}));
  unit->removeConsumer(&consumer);
}

// --- the unit's wake-up and spawner children -------------------------------------------------------------

TEST_F(ObjectAssetKinds, WithoutAWakeupComponentAUnitNeverWakesOrSleeps) {
  auto unit = QKModelObjectAssetUnit::create();
  EXPECT_EQ(unit->wakeUpType(), "kNoWakeup");
  // Without the component the sleep type answers the same text as the wake-up type, "kNoWakeup".
  // Code that compares sleep types must expect that word.
  EXPECT_EQ(unit->sleepType(), "kNoWakeup");
  EXPECT_EQ(unit->wakeupDistance(), 0.0f);
  EXPECT_EQ(unit->sleepDistance(), 0.0f);
  EXPECT_FALSE(unit->hasSpawner());
  EXPECT_EQ(unit->spawnAction(), "");
}

TEST_F(ObjectAssetKinds, TheWakeupChildGivesItsRulesUntilItIsRemoved) {
  auto unit = QKModelObjectAssetUnit::create();
  auto wakeup = QKModelComponentWakeup::create();
  setByText(*wakeup->findAttribute("Wake Up"), "kTimeBasedWakeup");
  setByText(*wakeup->findAttribute("Wakeup Distance"), "120");
  setByText(*wakeup->findAttribute("Sleep"), "kDistanceBasedSleep");
  setByText(*wakeup->findAttribute("Sleep Distance"), "900");
  unit->addChild(wakeup, true);
  EXPECT_EQ(unit->wakeUpType(), "kTimeBasedWakeup");
  EXPECT_EQ(unit->wakeupDistance(), 120.0f);
  EXPECT_EQ(unit->sleepType(), "kDistanceBasedSleep");
  EXPECT_EQ(unit->sleepDistance(), 900.0f);

  // The unit must drop its link to the component together with the child. The local pointer still
  // keeps the component alive, so a stale link would go on answering its old settings here.
  unit->removeChild(wakeup, true);
  EXPECT_EQ(unit->wakeUpType(), "kNoWakeup");
  EXPECT_EQ(unit->sleepType(), "kNoWakeup");
  EXPECT_EQ(unit->sleepDistance(), 0.0f);

  unit->addChild(wakeup, true);
  // Removing the children all at once is a second way to lose the component, and it has to reset
  // the unit's answers just as removing the single child does.
  unit->removeAllChildren(true);
  EXPECT_EQ(unit->wakeUpType(), "kNoWakeup");
}

struct SpawnRateDrawCase {
  const char* label;
  const char* rate;
  const char* variable;
  // The raw random number handed to the code. The table uses 0 and 32767 as the two ends of its
  // range.
  int draw;
  float expected;
};

class UnitSpawnRate : public ObjectAssetKinds, public ::testing::WithParamInterface<SpawnRateDrawCase> {};

// A sample lies between rate minus variance and rate plus variance. With 2 and 0.5, draw 0 gives
// 1.5 and draw 32767 gives 2.5.
TEST_P(UnitSpawnRate, IsOneSampleOfTheSpawnersRate) {
  auto unit = QKModelObjectAssetUnit::create();
  auto spawner = QKModelComponentSpawner::create();
  auto& rate = attributeExactly<QKAttributeFloat>(*spawner, "Spawn Rate");
  setByText(rate, GetParam().rate);
  rate.setVariableValue(std::stof(GetParam().variable), true);
  unit->addChild(spawner, true);
  // Scripted only after the unit is set up, so the single draw is there for the rate alone.
  ScriptedDraws draws({GetParam().draw});
  EXPECT_TRUE(unit->hasSpawner());
  EXPECT_FLOAT_EQ(unit->spawnRate(), GetParam().expected);
  // One draw is used up even when the variance is 0. Skipping it in that case would shift the
  // draws of whatever samples next. The count also shows that hasSpawner draws nothing.
  EXPECT_EQ(draws.used(), 1u);
}

INSTANTIATE_TEST_SUITE_P(ObjectAssetKinds, UnitSpawnRate,
                         ::testing::Values(SpawnRateDrawCase{"lowest_draw", "2", "0.5", 0, 1.5f},
                                           SpawnRateDrawCase{"highest_draw", "2", "0.5", 32767, 2.5f},
                                           SpawnRateDrawCase{"no_variance", "3", "0", 12345, 3.0f}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(ObjectAssetKinds, WithoutASpawnerTheRateIsOneAndNothingIsDrawn) {
  auto unit = QKModelObjectAssetUnit::create();
  // The script is empty, so the rate of 1 has to come back without asking for a random number.
  ScriptedDraws draws({});
  EXPECT_EQ(unit->spawnRate(), 1.0f);
  EXPECT_EQ(QKModelObjectAsset::create()->spawnRate(), 0.0f);  // the object family's default
  EXPECT_EQ(draws.used(), 0u);
}

TEST_F(ObjectAssetKinds, EnablingTheSpawnerTwiceMakesOneRegisteredSpawner) {
  // Created through the controller so that the unit is registered. The spawner it makes for itself
  // must then be found in the controller too.
  auto unit = controller()->createModel<QKModelObjectAssetUnit>();
  unit->setSpawnerEnabled(true);
  unit->setSpawnerEnabled(true);
  std::vector<std::shared_ptr<QKModelComponentSpawner>> spawners = childrenCastExact<QKModelComponentSpawner>(*unit);
  // Stops the test when the count is wrong, because the checks below index the first element.
  ASSERT_EQ(spawners.size(), 1u);
  EXPECT_EQ(spawners[0]->name(), "Spawner");
  EXPECT_EQ(controller()->getModel(spawners[0]->id()), spawners[0]);
  EXPECT_TRUE(unit->hasSpawner());

  unit->setSpawnAction("kShootingSpawning");
  // The maximum lies below the rate set next, so 9 is cut to 4. The unit's setter therefore obeys
  // the limits of the spawner's attribute.
  attributeExactly<QKAttributeFloat>(*spawners[0], "Spawn Rate").setMaximum(4.0f);
  unit->setSpawnRate(9.0f);
  EXPECT_EQ(unit->spawnAction(), "kShootingSpawning");
  EXPECT_EQ(spawners[0]->spawnAction(), "kShootingSpawning");
  // Reads the stored value from the attribute. Asking the unit for spawnRate would return a sample
  // and use up a draw.
  EXPECT_EQ(attributeExactly<QKAttributeFloat>(*spawners[0], "Spawn Rate").value(), 4.0f);

  // Disabling removes the child itself and does not merely switch it off, so a spawner enabled
  // later would not bring back these settings.
  unit->setSpawnerEnabled(false);
  EXPECT_FALSE(unit->hasSpawner());
  EXPECT_TRUE(unit->children().empty());
  EXPECT_EQ(unit->spawnRate(), 1.0f);
}

TEST_F(ObjectAssetKinds, WithoutASpawnerDisablingAndTheSpawnerSettersChangeNothing) {
  auto unit = QKModelObjectAssetUnit::create();
  // A component of another kind is present, so disabling has a child that it could remove by
  // mistake.
  auto other = QKModelComponentWakeup::create();
  unit->addChild(other, true);
  RecordingConsumer consumer;
  unit->addConsumer(&consumer);
  unit->setSpawnerEnabled(false);
  unit->setSpawnAction("kPermanentSpawning");
  unit->setSpawnRate(4.0f);
  EXPECT_TRUE(consumer.events.empty());
  EXPECT_EQ(unit->children().size(), 1u);
  // The setters do not create a spawner on demand. A value set before the spawner is enabled is
  // dropped, so enabling has to come first.
  EXPECT_EQ(unit->spawnAction(), "");
  unit->removeConsumer(&consumer);
}

TEST_F(ObjectAssetKinds, ALaterSpawnerChildReplacesTheEarlierOne) {
  auto unit = QKModelObjectAssetUnit::create();
  auto first = QKModelComponentSpawner::create();
  auto second = QKModelComponentSpawner::create();
  first->setSpawnAction("kPermanentSpawning");
  second->setSpawnAction("kJumpingSpawning");
  unit->addChild(first, true);
  unit->addChild(second, true);
  EXPECT_EQ(unit->spawnAction(), "kJumpingSpawning");
  // The unit must compare the removed child with the spawner it uses. Clearing its link on the
  // removal of just any spawner would leave it without an action here.
  unit->removeChild(first, true);  // not the unit's spawner: it stays
  EXPECT_EQ(unit->spawnAction(), "kJumpingSpawning");
}

// --- copies and the project packs -------------------------------------------------------------------

TEST_F(ObjectAssetKinds, ACopyFindsItsComponentsAmongTheChildrenItIsGiven) {
  auto unit = QKModelObjectAssetUnit::create();
  auto wakeup = QKModelComponentWakeup::create();
  setByText(*wakeup->findAttribute("Wake Up"), "kCollisionBasedWakeup");
  unit->addChild(wakeup, true);
  unit->setSpawnerEnabled(true);
  unit->setSpawnAction("kShootingSpawning");

  // Runs both kinds of clone, since the copy has to link up with its components either way. The
  // flag is added to the failure message to show which kind went wrong.
  for (bool deep : {false, true}) {
    auto copy = modelCastExact<QKModelObjectAssetUnit>(unit->clone(deep, false));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->wakeUpType(), "kCollisionBasedWakeup") << deep;
    EXPECT_EQ(copy->spawnAction(), "kShootingSpawning") << deep;
  }
}

TEST_F(ObjectAssetKinds, AUnitComesBackFromTheProjectPacksWithItsAssetAndComponents) {
  auto obstacle = controller()->createModel<QKModelAssetObstacle>();
  setByText(*obstacle->findAttribute("Collision Group"), "-1");  // an empty group does not load
  auto unit = controller()->createModel<QKModelObjectAssetUnit>();
  unit->setAsset(obstacle);
  // Written without a preset, so the movement type stays empty instead of becoming
  // kMovementLinear. The check after loading uses that gap to see whether the load ran one.
  setByText(attributeExactly<QKAttributeStringList>(*unit, "Object Type"), "kPlatformObjectType");
  unit->setCollisionType("kCharacterCollision");
  attributeExactly<QKAttributePoint>(*unit, "Linear Velocity").setVariableValue(Vec2(0.5f, 0.25f), true);
  attributeExactly<QKAttributeFloat>(*unit, "Angular Velocity").setVariableValue(1.5f, true);
  auto wakeup = controller()->createModel<QKModelComponentWakeup>();
  setByText(*wakeup->findAttribute("Sleep"), "kDistanceBasedSleep");
  unit->addChild(wakeup, true);
  // The unit is registered, so this spawner is as well, and it goes into the packs like the
  // wake-up component that was created through the controller.
  unit->setSpawnerEnabled(true);
  unit->setSpawnAction("kNonResetShootingSpawning");
  // The ids are taken while the models are still at hand. They are the only link between what was
  // written and what is looked up after loading.
  const std::uint32_t unitId = unit->id();
  const std::uint32_t obstacleId = obstacle->id();
  // Lets go of the test's own pointers, so the checks that follow can only use models fetched from
  // the controller after the load.
  unit.reset();
  obstacle.reset();
  wakeup.reset();

  ProjectPacks packs;
  packs.write();
  ASSERT_TRUE(packs.load());
  auto loaded = controller()->getModel<QKModelObjectAssetUnit>(unitId);
  ASSERT_NE(loaded, nullptr);
  ASSERT_NE(loaded->obstacleAsset(), nullptr);
  // Compares ids because the loaded obstacle is looked up afresh and the test kept no pointer to
  // the one it wrote.
  EXPECT_EQ(loaded->obstacleAsset()->id(), obstacleId);
  EXPECT_EQ(loaded->objectType(), "kPlatformObjectType");
  EXPECT_EQ(loaded->collisionType(), "kCharacterCollision");
  EXPECT_EQ(loaded->movementType(), "");  // set silently above: no preset ran, none runs on load
  EXPECT_EQ(loaded->linearVelocityVariable(), Vec2(0.5f, 0.25f));
  EXPECT_EQ(loaded->angularVelocityVariable(), 1.5f);
  EXPECT_EQ(loaded->sleepType(), "kDistanceBasedSleep");
  EXPECT_TRUE(loaded->hasSpawner());
  EXPECT_EQ(loaded->spawnAction(), "kNonResetShootingSpawning");
}

}  // namespace
