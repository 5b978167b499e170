// World objects and the other kinds that own a collision square: the square and the size they
// answer with, what a copy gets; the logic object's presence tests, the mirror's scale clamp and
// colour, and the textures kept out of the atlases.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <msgpack.hpp>
#include <string>
#include <utility>
#include <vector>

#include "model/QKPackedMap.h"
#include "models/QKModelMotionObjects.h"
#include "models/QKModelParticleObjects.h"
#include "models/QKModelShapes.h"
#include "models/QKModelSpriteContainers.h"
#include "models/QKModelUnlockerLightLabelObjects.h"
#include "models/QKModelWorldObjects.h"
#include "support/AttributeText.h"
#include "support/PackWire.h"
#include "support/TestModels.h"

namespace {

using WorldObjects = DataLayerTest;

// --- collision squares --------------------------------------------------------------------------

struct SquareCase {
  // Becomes the last part of the test's name, so it must be unique within the suite and free of
  // spaces.
  const char* label;
  // A function rather than a ready object, so that the object is made inside the test, after the
  // fixture's set-up, and not while the cases are being registered.
  std::function<std::shared_ptr<QKModelObject>()> create;
  // Half the side length: 5 means corners from (-5,-5) to (5,5), a square of 10 by 10.
  float halfSide;
  // True when a clone answers with the very same polygon object, false when it has an equal one of
  // its own.
  bool copySharesSquare;
};

class CollisionSquare : public WorldObjects, public ::testing::WithParamInterface<SquareCase> {};

TEST_P(CollisionSquare, IsOwnedCentredAndGivenToCopiesAsTheKindSays) {
  const SquareCase& c = GetParam();
  std::shared_ptr<QKModelObject> object = c.create();
  std::shared_ptr<QKModelPolygon> square = object->collisionShape();
  ASSERT_NE(square, nullptr);
  const float h = c.halfSide;
  // The comparison is order-sensitive: the corners run from (-h,-h) along the x axis and then
  // round the square. For h = 30 they are (-30,-30), (30,-30), (30,30), (-30,30).
  EXPECT_EQ(square->points(), (std::vector<engine::Vec2>{{-h, -h}, {h, -h}, {h, h}, {-h, h}}));
  EXPECT_EQ(square->id(), object->id() + 1);  // made right after the object
  // The square takes an id, yet the controller cannot find it by that id, and it is not a child
  // either. It is reached through its owner's collisionShape().
  EXPECT_EQ(controller()->getModel(square->id()), nullptr);
  EXPECT_TRUE(object->children().empty());
  // The size does not follow the square. A flag has a 10 by 10 square and still answers 60 by 60,
  // whatever argument is passed.
  EXPECT_EQ(object->contentSize(0.0f), engine::Size(60.0f, 60.0f));
  EXPECT_EQ(object->contentSize(12.5f), engine::Size(60.0f, 60.0f));

  std::shared_ptr<QKModel> copied = object->clone(false, false);
  auto copy = modelCast<QKModelObject>(copied);
  ASSERT_NE(copy->collisionShape(), nullptr);
  // This compares pointers, to tell sharing from owning, while the next check compares corner
  // values, which must agree in both cases.
  EXPECT_EQ(copy->collisionShape() == square, c.copySharesSquare);
  EXPECT_EQ(copy->collisionShape()->points(), square->points());
}

// Teleport is the one case here whose copies share the square. Changing the points of a shared
// square would change it for the source and the copy alike.
INSTANTIATE_TEST_SUITE_P(
    WorldObjects, CollisionSquare,
    ::testing::Values(SquareCase{"Flag", [] { return QKModelObjectFlag::create(); }, 5.0f, false},
                      // A copied gatekeeper gets a square of its own too.
                      SquareCase{"Gatekeeper", [] { return QKModelObjectGatekeeper::create(); }, 30.0f, false},
                      SquareCase{"Logic", [] { return QKModelObjectLogic::create(); }, 30.0f, false},
                      SquareCase{"Mirror", [] { return QKModelObjectMirror::create(); }, 5.0f, false},
                      SquareCase{"Particles", [] { return QKModelObjectParticles::create(); }, 5.0f, false},
                      SquareCase{"ScreenJump", [] { return QKModelObjectScreenJump::create(); }, 30.0f, false},
                      SquareCase{"Teleport", [] { return QKModelObjectTeleport::create(); }, 30.0f, true},
                      SquareCase{"Trail", [] { return QKModelObjectTrail::create(); }, 5.0f, false},
                      SquareCase{"Light", [] { return QKModelObjectLight::create(); }, 5.0f, false}),
    [](const auto& info) { return std::string(info.param.label); });

// Giving the gatekeeper an asset that has a child object leaves its answers as they were: still a
// shape with four points and a size of 60 by 60.
TEST_F(WorldObjects, SquareIsAlsoOwnedWithAnAsset) {
  auto gatekeeper = QKModelObjectGatekeeper::create();
  auto asset = QKModelAssetCharacter::create();
  asset->addChild(QKModelObject::create(), true);
  gatekeeper->setAsset(asset);
  EXPECT_EQ(gatekeeper->collisionShape()->pointCount(), 4);
  EXPECT_EQ(gatekeeper->contentSize(0.0f), engine::Size(60.0f, 60.0f));
}

// --- logic object -------------------------------------------------------------------------------

using Presence = bool (QKBaseModelObjectLogic::*)() const;

struct WorldPresenceCase {
  const char* label;
  // The class of this attribute decides how the clear flags are applied: a point takes both of
  // them, a float only clearX.
  const char* attribute;
  bool clearX;  // for the float modifiers: clears the one empty flag
  bool clearY;
  // The tests that must answer true. The remaining entries of kAllPresenceTests must answer false.
  std::vector<Presence> present;
};

// Every case runs this whole list. A presence test missing from it is not checked by any case, so
// a new one on the logic object belongs here too.
const std::vector<Presence> kAllPresenceTests = {
    &QKBaseModelObjectLogic::hasRotationModifier,        &QKBaseModelObjectLogic::hasAngularVelocityModifier,
    &QKBaseModelObjectLogic::hasLinearVelocityModifier,  &QKBaseModelObjectLogic::hasLinearVelocityModifierX,
    &QKBaseModelObjectLogic::hasLinearVelocityModifierY, &QKBaseModelObjectLogic::hasPositionModifierX,
    &QKBaseModelObjectLogic::hasPositionModifierY,       &QKBaseModelObjectLogic::hasScaleModifierX,
    &QKBaseModelObjectLogic::hasScaleModifierY};

class LogicPresence : public WorldObjects, public ::testing::WithParamInterface<WorldPresenceCase> {};

// Only the modifiers (and axes) whose empty flags were cleared are present.
TEST_P(LogicPresence, FollowsTheEmptyFlags) {
  const WorldPresenceCase& c = GetParam();
  auto logic = QKModelObjectLogic::create();
  // The lookup gives null when the attribute is not a point, which sends the float modifiers to
  // the other branch.
  if (auto* point = logic->findAttributeOfType<QKAttributePoint>(c.attribute)) {
    // The editor's form of a point with a value and its per-axis empty flags.
    engine::RefPtr<engine::__Dictionary> form = dictionaryWithValue("{2,3}");
    // The form stores emptiness, so clearing a flag writes "0". The case PositionX writes isXEmpty
    // "0" and isYEmpty "1", and then only hasPositionModifierX answers true.
    form->setObject(engine::__String::create(c.clearX ? "0" : "1"), "isXEmpty");
    form->setObject(engine::__String::create(c.clearY ? "0" : "1"), "isYEmpty");
    point->initWithDictionary(*form);
  } else if (c.clearX) {
    attributeExactly<QKAttributeFloat>(*logic, c.attribute).setEmpty(false);
  }
  // Running all the tests, not just those of the changed modifier, catches one modifier's flag
  // showing up as another's presence.
  for (Presence test : kAllPresenceTests) {
    bool expected = std::find(c.present.begin(), c.present.end(), test) != c.present.end();
    EXPECT_EQ(((*logic).*test)(), expected) << c.label;
  }
}

// In VelocityY one filled axis is enough for the whole modifier to count as present, so two tests
// are expected. New loads a point with both axes marked empty and expects none.
INSTANTIATE_TEST_SUITE_P(
    WorldObjects, LogicPresence,
    ::testing::Values(
        WorldPresenceCase{"New", "Position Modifier", false, false, {}},
        WorldPresenceCase{
            "PositionX", "Position Modifier", true, false, {&QKBaseModelObjectLogic::hasPositionModifierX}},
        WorldPresenceCase{"ScaleY", "Scale Modifier", false, true, {&QKBaseModelObjectLogic::hasScaleModifierY}},
        WorldPresenceCase{
            "VelocityY",
            "Linear Velocity Modifier",
            false,
            true,
            {&QKBaseModelObjectLogic::hasLinearVelocityModifier, &QKBaseModelObjectLogic::hasLinearVelocityModifierY}},
        WorldPresenceCase{"Rotation", "Rotation Modifier", true, false, {&QKBaseModelObjectLogic::hasRotationModifier}},
        WorldPresenceCase{"AngularVelocity",
                          "Angular Velocity Modifier",
                          true,
                          false,
                          {&QKBaseModelObjectLogic::hasAngularVelocityModifier}}),
    [](const auto& info) { return std::string(info.param.label); });

// No empty flag is cleared here. Forbidding emptiness is enough by itself to make both scale axes
// and the rotation present.
TEST_F(WorldObjects, LogicModifierThatMayNotBeEmptyIsPresent) {
  auto logic = QKModelObjectLogic::create();
  attributeExactly<QKAttributePoint>(*logic, "Scale Modifier").setCanBeEmpty(false, true);
  attributeExactly<QKAttributeFloat>(*logic, "Rotation Modifier").setCanBeEmpty(false);
  EXPECT_TRUE(logic->hasScaleModifierX());
  EXPECT_TRUE(logic->hasScaleModifierY());
  EXPECT_TRUE(logic->hasRotationModifier());
}

// Parsing skips leading blanks and stops at the first character that is not a digit, so " 17x"
// gives 17. Text that does not start with a number, such as "kAll", gives 0.
TEST_F(WorldObjects, LogicAffectedAssetIdReadsTheLeadingNumber) {
  auto logic = QKModelObjectLogic::create();
  // Held by reference, so each setValue in the loop changes the attribute that affectedAssetId()
  // reads.
  auto& affected = attributeExactly<QKAttributeStringList>(*logic, "Affected asset");
  for (const auto& [text, id] :
       std::vector<std::pair<std::string, std::uint32_t>>{{"17", 17}, {" 17x", 17}, {"", 0}, {"kAll", 0}}) {
    affected.setValue(text, true);
    EXPECT_EQ(logic->affectedAssetId(), id) << text;
  }
}

// --- mirror -------------------------------------------------------------------------------------

struct ScaleCase {
  const char* label;
  engine::Vec2 set;
  // What scale() must answer after setScale was given the value above.
  engine::Vec2 held;
};

class MirrorScale : public WorldObjects, public ::testing::WithParamInterface<ScaleCase> {};

// Each axis is limited separately: (50,-1) becomes (40.96,0), with x cut at the top and y at the
// bottom. The consumer must hear of the change in every case, also when the value was cut.
TEST_P(MirrorScale, IsHeldWithinZeroAnd40_96) {
  auto mirror = QKModelObjectMirror::create();
  RecordingConsumer consumer;
  mirror->addConsumer(&consumer);
  mirror->setScale(GetParam().set);
  EXPECT_EQ(mirror->scale(0.0f, 0), GetParam().held);
  EXPECT_FALSE(consumer.events.empty());
  // The consumer is declared after the mirror and so is destroyed first. Without this call the
  // mirror would be left with a pointer to a dead object.
  mirror->removeConsumer(&consumer);
}

// AtTheLimit shows that both bounds are allowed values and come back exactly.
INSTANTIATE_TEST_SUITE_P(WorldObjects, MirrorScale,
                         ::testing::Values(ScaleCase{"Above", {50.0f, -1.0f}, {40.96f, 0.0f}},
                                           ScaleCase{"Inside", {2.0f, 3.0f}, {2.0f, 3.0f}},
                                           ScaleCase{"AtTheLimit", {40.96f, 0.0f}, {40.96f, 0.0f}}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(WorldObjects, MirrorColourStartsWhiteAndPacksAsFourFloats) {
  auto mirror = QKModelObjectMirror::create();
  EXPECT_EQ(mirror->color(), engine::Color4F(255.0f, 255.0f, 255.0f, 255.0f));
  useKeys({"value", "overridden"});
  // The zone owns the memory behind the packed values. It is declared before the map so that it
  // outlives both the map and the value read from it.
  msgpack::zone zone;
  QKPackedMap map(zone);
  attributeExactly<QKAttributeColor>(*mirror, "Color").pack(map);
  PackWire wire;
  const msgpack::object& value = wire.raw(map, "value");
  // Both checks must stop the test on failure: via.array is only meaningful for an array, and the
  // loop reads the elements 0 to 3.
  ASSERT_EQ(value.type, msgpack::type::ARRAY);
  ASSERT_EQ(value.via.array.size, 4u);
  for (std::uint32_t i = 0; i < 4; ++i) EXPECT_EQ(value.via.array.ptr[i].as<float>(), 255.0f);
}

// --- textures kept out of the atlases -----------------------------------------------------------

struct WorldTextureCase {
  const char* label;
  // Returns the base model, which is enough here because the test reaches the object only through
  // its "Texture" attribute.
  std::function<std::shared_ptr<QKModel>()> create;
};

class ExcludedTexture : public WorldObjects, public ::testing::WithParamInterface<WorldTextureCase> {};

// Assigning the sprite has an effect on the other model: the flag is raised on the container, not
// on the object that points to it.
TEST_P(ExcludedTexture, MarksTheContainerItIsPointedAt) {
  std::shared_ptr<QKModel> object = GetParam().create();
  auto container = QKModelSpriteContainer::create();
  // A container starts with the flag down. If it did not, the final check would pass without the
  // assignment having done anything.
  ASSERT_FALSE(container->excludedFromAtlas());
  attributeExactly<QKAttributeSprite>(*object, "Texture").setSprite(container, false);
  EXPECT_TRUE(container->excludedFromAtlas());
}

INSTANTIATE_TEST_SUITE_P(WorldObjects, ExcludedTexture,
                         ::testing::Values(WorldTextureCase{"Flag", [] { return QKModelObjectFlag::create(); }},
                                           WorldTextureCase{"Trail", [] { return QKModelObjectTrail::create(); }},
                                           WorldTextureCase{"ParticlesEmitter",
                                                            [] { return QKModelObjectParticlesEmitter::create(); }}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
