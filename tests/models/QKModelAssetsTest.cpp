// The asset models' behaviour: the collision group read from its text, the collision box and
// shape, the idle sprite of obstacles, the sprite container that shows an asset, the selected
// character's game-over delay and the power-up's gameplay values.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/settings/QKPSettingsController.h"
#include "model/QKPackedMap.h"
#include "models/QKModelAssets.h"
#include "support/AttributeText.h"
#include "support/PackWire.h"
#include "support/TestModels.h"
#include "world2d/QKPGameplaySettings.h"

namespace {

using engine::Size;
using engine::Vec2;

class Assets : public DataLayerTest {
 protected:
  // The selected character and the gameplay settings live in singletons that outlast a test. Both
  // are put back before the base fixture is torn down; otherwise the next test could start with
  // another character index or with snapshots still pushed.
  void TearDown() override {
    QKPSettingsController::getInstance()->setSelectedCharacter(0);
    QKPGameplaySettings::destroyInstance();
    DataLayerTest::TearDown();
  }

  // The result of the search is dereferenced without a check, so the asset must have an attribute
  // of this name and type.
  static QKAttributeStringList& groupOf(QKModelAsset& asset) {
    return *asset.findAttributeOfType<QKAttributeStringList>("Collision Group");
  }

  // The asset's attributes pass with "Collision Group" set to the text, as the loader receives it.
  QKPackedMap packWithGroup(const std::string& text) {
    auto source = QKModelAsset::create();
    // With true the text is stored without being read as a number. With false, which the tests on
    // changed text use, "kEnemy" would throw here, before the unpacking that is being tested.
    groupOf(*source).setValue(text, true);
    // The keys come first: the asset registers the names it packs under, and useKeys takes the
    // whole set before the map is filled and sent through the wire.
    source->registerKeys();
    useKeys(std::vector<std::string>(keyNameSet().begin(), keyNameSet().end()));
    QKPackedMap map(zone);
    source->packAttributes(map);
    return wire.received(map);
  }

  // A msgpack object points at its data instead of owning it, so the zone is a member and outlives
  // the maps that a test builds from it.
  msgpack::zone zone;
  PackWire wire;
};

// --- collision group --------------------------------------------------------------------------------

enum class GroupOutcome { kNumber, kInvalid, kOutOfRange };

// The number is compared for kNumber rows; the rows that throw carry a 0 that is not looked at.
struct GroupCase {
  const char* label;
  const char* text;
  GroupOutcome outcome;
  int number;
};

// The outcomes match those of std::stoi. Leading spaces and a sign are accepted and reading stops
// at the first character that is not a digit, so "   12abc" gives 12. A text that does not start
// with a number is invalid, and 2147483648 is one more than the largest 32-bit int.
const GroupCase kGroupCases[] = {
    {"minus_three", "-3", GroupOutcome::kNumber, -3},
    {"spaces_digits_letters", "   12abc", GroupOutcome::kNumber, 12},
    {"plus_sign", "+4", GroupOutcome::kNumber, 4},
    {"zero", "0", GroupOutcome::kNumber, 0},
    {"letter_first", "kEnemy", GroupOutcome::kInvalid, 0},
    {"empty", "", GroupOutcome::kInvalid, 0},
    {"beyond_int", "2147483648", GroupOutcome::kOutOfRange, 0},
};

class CollisionGroup : public Assets, public ::testing::WithParamInterface<GroupCase> {};

TEST_P(CollisionGroup, IsReadFromTheTextWhenUnpacked) {
  const GroupCase& c = GetParam();
  // The map is made outside the EXPECT_THROW below, so the exception has to come from
  // unpackAttributes itself.
  QKPackedMap map = packWithGroup(c.text);
  auto asset = QKModelAsset::create();
  switch (c.outcome) {
    case GroupOutcome::kNumber:
      asset->unpackAttributes(map);
      EXPECT_EQ(asset->collisionGroup(), c.number);
      break;
    case GroupOutcome::kInvalid:
      EXPECT_THROW(asset->unpackAttributes(map), std::invalid_argument);
      break;
    case GroupOutcome::kOutOfRange:
      EXPECT_THROW(asset->unpackAttributes(map), std::out_of_range);
      break;
  }
}

TEST_P(CollisionGroup, IsReadAgainWhenTheTextChanges) {
  const GroupCase& c = GetParam();
  auto asset = QKModelAsset::create();
  // No row uses -2, so finding it again after a failed change shows that the earlier number was
  // left alone.
  groupOf(*asset).setValue("-2", false);
  ASSERT_EQ(asset->collisionGroup(), -2);
  switch (c.outcome) {
    case GroupOutcome::kNumber:
      groupOf(*asset).setValue(c.text, false);
      EXPECT_EQ(asset->collisionGroup(), c.number);
      break;
    case GroupOutcome::kInvalid:
      // The number is read while setValue runs, so the exception reaches whoever sets the text.
      // The asset then still answers with the last number that could be read.
      EXPECT_THROW(groupOf(*asset).setValue(c.text, false), std::invalid_argument);
      EXPECT_EQ(asset->collisionGroup(), -2);
      break;
    case GroupOutcome::kOutOfRange:
      EXPECT_THROW(groupOf(*asset).setValue(c.text, false), std::out_of_range);
      EXPECT_EQ(asset->collisionGroup(), -2);
      break;
  }
}

// The labels become part of the test names. GoogleTest accepts letters, digits and underscores
// there, and the names within a suite must differ.
INSTANTIATE_TEST_SUITE_P(Assets, CollisionGroup, ::testing::ValuesIn(kGroupCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(Assets, ACopyKeepsTheGroupNumberAndGetsItsOwnShape) {
  auto asset = QKModelAssetPowerup::create();
  groupOf(*asset).setValue("-3", false);
  asset->setCollisionBox(Size(20, 20), Vec2(0, 0));
  // The clone is shallow, but the shape is not shared: the copy has another polygon with equal
  // points, so the pointers differ while the points match.
  auto copy = std::static_pointer_cast<QKModelAsset>(asset->clone(false, false));
  EXPECT_EQ(copy->collisionGroup(), -3);
  ASSERT_NE(copy->collisionShape(), nullptr);
  EXPECT_NE(copy->collisionShape(), asset->collisionShape());
  EXPECT_EQ(copy->collisionShape()->points(), asset->collisionShape()->points());
}

// --- collision shape ---------------------------------------------------------------------------------

TEST_F(Assets, TheFirstCollisionBoxMakesOneRegisteredPolygonAndLaterOnesAddToIt) {
  auto asset = controller()->createModel<QKModelAssetObstacle>();
  RecordingConsumer events;
  asset->addConsumer(&events);
  asset->setCollisionBox(Size(40, 20), Vec2(0, 0));
  std::shared_ptr<QKModelPolygon> shape = asset->collisionShape();
  ASSERT_NE(shape, nullptr);
  EXPECT_EQ(controller()->getModels<QKModelPolygon>(), std::vector<std::shared_ptr<QKModelPolygon>>{shape});
  // The box is centred on the origin, so a size of 40 by 20 gives x from -20 to 20 and y from -10
  // to 10. The order of the corners is part of the check.
  EXPECT_EQ(shape->points(), (std::vector<Vec2>{{-20, -10}, {20, -10}, {20, 10}, {-20, 10}}));
  EXPECT_EQ(events.events, std::vector<std::string>{"attributeChanged Collision Shape 0"});

  // A second box appends its four corners to the same polygon, which makes eight points. The
  // offset is subtracted: half the size is 1, so the first new corner, at index 4, is -1 - 1 = -2
  // on both axes.
  asset->setCollisionBox(Size(2, 2), Vec2(1, 1));
  EXPECT_EQ(asset->collisionShape(), shape);
  EXPECT_EQ(controller()->getModels<QKModelPolygon>().size(), 1u);
  EXPECT_EQ(shape->pointCount(), 8);
  EXPECT_EQ(shape->pointAt(4), Vec2(-2, -2));
  // The obstacle was given a pointer to a local object, so the consumer is removed before that
  // object goes out of scope.
  asset->removeConsumer(&events);
}

// When withShape is false the points are not used and the asset keeps its empty shape reference,
// which is a different case from a polygon that has no points.
struct UsableShapeCase {
  const char* label;
  bool withShape;
  std::vector<Vec2> points;
  Vec2 scale;
  bool usable;
};

// The three points of "collinear" lie on one line and enclose no area. In "scaled_flat" the y
// scale of 0 moves (0,20) onto (0,0), so a triangle that is usable at scale 1 collapses into a
// line.
const UsableShapeCase kUsableShapeCases[] = {
    {"no_shape", false, {}, {1, 1}, false},
    {"no_points", true, {}, {1, 1}, false},
    {"triangle", true, {{0, 0}, {20, 0}, {0, 20}}, {1, 1}, true},
    {"collinear", true, {{0, 0}, {20, 0}, {40, 0}}, {1, 1}, false},
    {"scaled_flat", true, {{0, 0}, {20, 0}, {0, 20}}, {1, 0}, false},
};

class UsableShape : public Assets, public ::testing::WithParamInterface<UsableShapeCase> {};

TEST_P(UsableShape, NeedsPointsThatMakeABox2DShapeAtTheScale) {
  const UsableShapeCase& c = GetParam();
  auto asset = QKModelAsset::create();
  if (c.withShape) {
    auto shape = QKModelPolygon::create();
    for (const Vec2& point : c.points) shape->addPoint(point, true);
    asset->findAttributeOfType<QKAttributeShape>("Collision Shape")->setReferencedModel(shape, true);
  }
  EXPECT_EQ(asset->hasUsableCollisionShape(c.scale.x, c.scale.y), c.usable);
}

INSTANTIATE_TEST_SUITE_P(Assets, UsableShape, ::testing::ValuesIn(kUsableShapeCases),
                         [](const auto& info) { return std::string(info.param.label); });

// --- idle sprite and sprite container ------------------------------------------------------------------

std::shared_ptr<QKModelSpriteContainer> containerOfSize(const std::string& sizeText, Vec2 shapeOffset) {
  // The container gets one sprite, whose "Size" text is what the collision box is later measured
  // from. Neither model is registered with the controller, since both come from create.
  auto container = QKModelSpriteContainer::create();
  auto sprite = QKModelSprite::create();
  setByText(*sprite->findAttribute("Size"), sizeText);
  container->addChild(sprite, true);
  container->setShapeOffset(shapeOffset);
  return container;
}

TEST_F(Assets, AnIdleSpriteShowsTheContainerAndFitsTheBoxToItsFirstFrame) {
  auto obstacle = controller()->createModel<QKModelAssetObstacle>();
  auto container = containerOfSize("{40,20}", Vec2(2, 3));
  obstacle->setIdleSprite(container);
  ASSERT_NE(obstacle->idleAnimation(), nullptr);
  EXPECT_EQ(obstacle->spriteContainer(), container);
  ASSERT_NE(obstacle->collisionShape(), nullptr);
  // The size {40,20} gives half extents of 20 and 10, and the container's shape offset (2,3) is
  // subtracted: x runs from -20 - 2 = -22 to 20 - 2 = 18, and y from -10 - 3 = -13 to 10 - 3 = 7.
  EXPECT_EQ(obstacle->collisionShape()->points(), (std::vector<Vec2>{{-22, -13}, {18, -13}, {18, 7}, {-22, 7}}));
}

TEST_F(Assets, WithoutAnIdleSpriteTheBoxIsTenByTenAroundTheOrigin) {
  auto obstacle = controller()->createModel<QKModelAssetObstacle>();
  // A null container is valid input. It leaves the idle animation unset, but the obstacle still
  // gets a shape, so it can collide without having a picture.
  obstacle->setIdleSprite(nullptr);
  EXPECT_EQ(obstacle->idleAnimation(), nullptr);
  ASSERT_NE(obstacle->collisionShape(), nullptr);
  EXPECT_EQ(obstacle->collisionShape()->points(), (std::vector<Vec2>{{-5, -5}, {5, -5}, {5, 5}, {-5, 5}}));
}

TEST_F(Assets, SettingTheIdleAnimationNotifiesOnlyAChangeAndMovesTheReference) {
  auto obstacle = QKModelAssetObstacle::create("Bullet");
  EXPECT_EQ(obstacle->name(), "Bullet");
  EXPECT_EQ(controller()->getModel(obstacle->id()), nullptr);
  auto first = QKModelAnimation::create(), second = QKModelAnimation::create();
  RecordingConsumer events;
  obstacle->addConsumer(&events);
  obstacle->setIdleAnimation(first);
  // Setting the same animation again must stay silent: three calls give two events. The last call
  // also has to drop the back reference held by the first animation, or that one would still count
  // as referenced.
  obstacle->setIdleAnimation(first);
  obstacle->setIdleAnimation(second);
  EXPECT_EQ(events.events.size(), 2u);
  EXPECT_EQ(obstacle->idleAnimation(), second);
  EXPECT_TRUE(first->referencingAttributes().empty());
  EXPECT_EQ(second->referencingAttributes().size(), 1u);
  obstacle->removeConsumer(&events);
}

struct ContainerOwnerCase {
  const char* className;
  const char* animation;  // the attribute whose container shows the asset; empty for none
};

// The base asset has no animation that shows it, so its name is empty and the test ends after the
// checks for null.
const ContainerOwnerCase kContainerOwnerCases[] = {
    {"QKModelAsset", ""},
    {"QKModelAssetCharacter", "Default Animation"},
    {"QKModelAssetObstacle", "Idle Animation"},
    {"QKModelAssetPowerup", "Idle Animation"},
};

class ShownContainer : public Assets, public ::testing::WithParamInterface<ContainerOwnerCase> {};

TEST_P(ShownContainer, FollowsTheFirstAnimation) {
  // The asset is made through the registry's factory for the class name. The result of find is
  // used directly, so a class name in the table has to be registered.
  auto asset = std::static_pointer_cast<QKModelAsset>(controller()->registry().find(GetParam().className)->second());
  EXPECT_EQ(asset->spriteContainer(), nullptr);
  auto container = containerOfSize("{8,8}", Vec2(0, 0));
  // Another animation attribute's container does not show the asset.
  for (QKBaseAttribute* attribute : asset->attributes()) {
    auto* animation = dynamic_cast<QKAttributeAnimation*>(attribute);
    // The container goes to the animation attributes other than the expected one. The asset must
    // still report none, which shows that the choice depends on the attribute and not on the first
    // container that happens to be set.
    if (animation && attribute->name() != GetParam().animation) animation->setSpriteContainer(container);
  }
  EXPECT_EQ(asset->spriteContainer(), nullptr);
  if (std::string(GetParam().animation).empty()) return;
  asset->findAttributeOfType<QKAttributeAnimation>(GetParam().animation)->setSpriteContainer(container);
  EXPECT_EQ(asset->spriteContainer(), container);
}

INSTANTIATE_TEST_SUITE_P(Assets, ShownContainer, ::testing::ValuesIn(kContainerOwnerCases),
                         [](const auto& info) { return std::string(info.param.className); });

// --- game-over delay ---------------------------------------------------------------------------------

struct DelayCase {
  const char* label;
  int selected;
  float delay;
};

// The index picks one of the three characters made in the test: 0 has flash 0.5 and delay 2, so 2
// wins; 1 has flash 3 and delay 1, so 3 wins. Index 3 is one past the last character and -1 lies
// before the first; both give 1 second.
const DelayCase kDelayCases[] = {
    {"game_over_delay_larger", 0, 2.0f}, {"camera_flash_larger", 1, 3.0f}, {"equal", 2, 1.0f},
    {"past_the_end", 3, 1.0f},           {"negative", -1, 1.0f},
};

class GameOverDelay : public Assets, public ::testing::WithParamInterface<DelayCase> {};

TEST_P(GameOverDelay, IsTheLargerOfTheSelectedCharactersFlashAndDelay) {
  const std::pair<const char*, const char*> values[] = {{"0.5", "2"}, {"3", "1"}, {"1", "1"}};
  for (const auto& [flash, delay] : values) {
    // The local pointer is gone after each round, so the character has to be registered through
    // createModel to be found later. The order of creation decides which index selects it.
    auto character = controller()->createModel<QKModelAssetCharacter>();
    setByText(*character->findAttribute("Camera Flash"), flash);
    setByText(*character->findAttribute("Game Over Delay"), delay);
  }
  QKPSettingsController::getInstance()->setSelectedCharacter(GetParam().selected);
  EXPECT_EQ(selectedCharacterGameOverDelay(), GetParam().delay);
}

INSTANTIATE_TEST_SUITE_P(Assets, GameOverDelay, ::testing::ValuesIn(kDelayCases),
                         [](const auto& info) { return std::string(info.param.label); });

// With no character to select from, the result is the same 1 second as for an index out of range.
TEST_F(Assets, WithoutCharactersTheGameOverDelayIsOneSecond) { EXPECT_EQ(selectedCharacterGameOverDelay(), 1.0f); }

// --- power-up ------------------------------------------------------------------------------------------

TEST_F(Assets, PowerupCountsAreTruncatedTowardZero) {
  // The values are chosen to tell truncation from its neighbours: rounding down would turn -2.9
  // into -3, and rounding to the nearest would turn 99.99 into 100.
  auto powerup = QKModelAssetPowerup::create();
  setByText(*powerup->findAttribute("Reward Coins"), "2.9");
  setByText(*powerup->findAttribute("Reward Points"), "-2.9");
  setByText(*powerup->findAttribute("Appearance Chance"), "99.99");
  EXPECT_EQ(powerup->rewardCoins(), 2);
  EXPECT_EQ(powerup->rewardPoints(), -2);
  EXPECT_EQ(powerup->appearanceChance(), 99);
}

TEST_F(Assets, APowerupHandsItsGameplayValuesConvertedToTheGameplaySettings) {
  auto powerup = QKModelAssetPowerup::create();
  // Several texts are scaled on the way. Max Speed is divided by 3, so {30,60} becomes (10,20);
  // Jump Force by 4, so {8,40} becomes (2,10); Bounce Force by 2, so {4,-6} becomes (2,-3). The
  // lean forces, Friction and Bounce are read as percentages, and Gravity passes through
  // unchanged.
  const std::pair<const char*, const char*> values[] = {
      {"Max Speed", "{30,60}"},  {"Gravity", "{1,-20}"},     {"Jump Force", "{8,40}"},
      {"Jump Counter", "2"},     {"Jump Timeout", "0.5"},    {"Ground Threshold", "0.25"},
      {"Jump From Ground", "1"}, {"Right Lean Force", "50"}, {"Left Lean Force", "-25"},
      {"Game Speed Min", "50"},  {"Game Speed Max", "100"},  {"Speed Increase", "5"},
      {"Friction", "30"},        {"Time Warp", "25"},        {"Velocity Drag", "0.75"},
      {"Rotation Drag", "0.5"},  {"Bounce Force", "{4,-6}"}, {"Bounce", "80"},
      {"Score Multiplier", "3"}, {"Air Drag", "{10,0}"},     {"Platform Friction", "20"},
      {"Game Direction", "45"},  {"Fixed Rotation", "1"},
  };
  for (const auto& [name, text] : values) setByText(*powerup->findAttribute(name), text);
  // Variable parts play no part.
  powerup->findAttributeOfType<QKAttributeFloat>("Friction")->setVariableValue(10.0f, true);

  powerup->applyGameplaySettings();
  const QKPGameplaySettings& gameplay = *QKPGameplaySettings::getInstance();
  // Applying a power-up pushes one snapshot of the earlier settings, which popSnapshot takes off
  // again when the effect ends.
  EXPECT_EQ(gameplay.snapshotDepth(), 1);
  EXPECT_EQ(gameplay.moveSpeed(), Vec2(10, 20));
  EXPECT_EQ(gameplay.gravity(), Vec2(1, -20));
  EXPECT_EQ(gameplay.upForce(), Vec2(2, 10));
  EXPECT_EQ(gameplay.upForceCounter(), 2.0f);
  EXPECT_EQ(gameplay.upForceDuration(), 0.5f);
  EXPECT_EQ(gameplay.groundThreshold(), 0.25f);
  EXPECT_TRUE(gameplay.upForceFromGround());
  EXPECT_EQ(gameplay.rightLeanForce(), 0.5f);
  EXPECT_EQ(gameplay.leftLeanForce(), -0.25f);
  // The game speeds and the speed increase are divided by 25: 50 gives 2, 100 gives 4 and 5 gives
  // 0.2. EXPECT_EQ compares floats exactly, so even a reordered calculation that changes the last
  // bit would fail here.
  EXPECT_EQ(gameplay.gameSpeedMin(), 2.0f);
  EXPECT_EQ(gameplay.gameSpeedMax(), 4.0f);
  EXPECT_EQ(gameplay.gameSpeedIncrease(), 0.2f);
  // This is 30 / 100. The variable part of 10 that was set above must not be added to it.
  EXPECT_EQ(gameplay.friction(), 0.3f);
  EXPECT_EQ(gameplay.simulationTimeScale(), 0.5f);
  EXPECT_EQ(gameplay.velocityScale(), 0.75f);
  EXPECT_EQ(gameplay.rotationScale(), 0.5f);
  EXPECT_EQ(gameplay.bounceForce(), Vec2(2, -3));
  EXPECT_EQ(gameplay.restitution(), 0.8f);
  EXPECT_EQ(gameplay.scoreMultiplier(), 3.0f);
  // Air drag is a percentage taken away from 1 on each axis: 10 leaves 0.9, and 0 leaves the full
  // 1.
  EXPECT_EQ(gameplay.characterFriction(), Vec2(0.9f, 1.0f));
  EXPECT_EQ(gameplay.platformFriction(), 0.5f);
  EXPECT_EQ(gameplay.gameplayAngleDirection(), 45.0f);
  EXPECT_TRUE(gameplay.fixedRotation());
}

TEST_F(Assets, AnEmptyGroundThresholdKeepsTheCurrentOne) {
  auto powerup = QKModelAssetPowerup::create();
  setByText(*powerup->findAttribute("Max Speed"), "{30,60}");
  setByText(*powerup->findAttribute("Air Drag"), "{10,0}");
  QKPGameplaySettings* gameplay = QKPGameplaySettings::getInstance();
  // The power-up's own threshold is never filled in, so this value has to survive. The speed and
  // the drag are filled in and must still be applied, so one empty attribute does not stop the
  // others.
  gameplay->setGroundThreshold(0.125f);
  powerup->applyGameplaySettings();
  EXPECT_EQ(gameplay->moveSpeed(), Vec2(10, 20));
  EXPECT_EQ(gameplay->characterFriction(), Vec2(0.9f, 1.0f));
  EXPECT_EQ(gameplay->groundThreshold(), 0.125f);
}

TEST_F(Assets, PowerupEffectsPutTheFirstSnapshotBackWhenTheLastEnds) {
  QKPGameplaySettings* gameplay = QKPGameplaySettings::getInstance();
  // Kept as a copy, because the settings object is changed in place by the effects that follow.
  const Vec2 gravity = gameplay->gravity();
  auto first = QKModelAssetPowerup::create(), second = QKModelAssetPowerup::create();
  setByText(*first->findAttribute("Gravity"), "{0,-5}");
  setByText(*second->findAttribute("Gravity"), "{0,-1}");
  first->applyGameplaySettings();
  second->applyGameplaySettings();
  EXPECT_EQ(gameplay->gravity(), Vec2(0, -1));
  // Two effects are active, so the depth is 2. The first pop lowers it to 1 and leaves the gravity
  // at (0,-1); it does not go back to the first power-up's (0,-5). The second pop reaches 0 and
  // restores the gravity from before both effects.
  gameplay->popSnapshot();
  EXPECT_EQ(gameplay->gravity(), Vec2(0, -1));
  gameplay->popSnapshot();
  EXPECT_EQ(gameplay->gravity(), gravity);
}

}  // namespace
