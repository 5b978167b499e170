// Particle objects: the emitter's defaults, colours, count and position type, and the
// particles object's emitter list through adds, removals, copies and clones.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "models/QKModelParticleObjects.h"
#include "models/QKModelUnlockerLightLabelObjects.h"
#include "support/AttributeText.h"
#include "support/TestModels.h"

namespace {

using ParticleObjects = DataLayerTest;

TEST_F(ParticleObjects, NewEmitterHasItsDefaultsAndVariableParts) {
  auto emitter = QKModelObjectParticlesEmitter::create();
  EXPECT_EQ(emitter->name(), "");
  // The count is read as an unsigned whole number, while the rate below stays a float.
  EXPECT_EQ(emitter->totalParticlesAsInt(), 150u);
  EXPECT_EQ(emitter->emissionRate(), 50.0f);
  EXPECT_EQ(emitter->speed(), 60.0f);
  EXPECT_EQ(emitter->speedVariable(), 20.0f);
  EXPECT_EQ(emitter->angle(), 90.0f);
  EXPECT_EQ(emitter->angleVariable(), 10.0f);
  EXPECT_EQ(emitter->life(), 3.0f);
  EXPECT_EQ(emitter->lifeVariable(), 0.25f);
  EXPECT_EQ(emitter->startSize(), 50.0f);
  EXPECT_EQ(emitter->endSize(), 50.0f);
  EXPECT_EQ(emitter->contentSize(1.0f), engine::Size(30.0f, 30.0f));
  EXPECT_EQ(emitter->collisionShape(), nullptr);
  // The rows whose variable part the runtime reads, and the inherited position, offer variance.
  for (const char* name : {"Position", "Start Size", "End Size", "Start Spin", "End Spin", "Radial Acceleration",
                           "Speed", "Angle", "Life"}) {
    // Equality, not a bit test: variance has to be the only flag set on these rows.
    EXPECT_EQ(attribute(*emitter, name).flags(), QKBaseAttribute::kVarianceFlag) << name;
  }
  // These rows are fixed values. Rotation belongs here although Position, above, offers variance.
  for (const char* name : {"Total Particles", "Emission Rate", "Gravity", "Rotation"}) {
    EXPECT_EQ(attribute(*emitter, name).flags(), 0) << name;
  }
}

TEST_F(ParticleObjects, EmitterColoursAreTheStopsAtExactlyThatPosition) {
  auto emitter = QKModelObjectParticlesEmitter::create();
  EXPECT_EQ(emitter->colorAt(0.0f), engine::Color4F(1.0f, 1.0f, 1.0f, 1.0f));
  EXPECT_EQ(emitter->colorAt(1.0f), engine::Color4F(0.0f, 0.0f, 0.0f, 1.0f));
  // No stop sits at 0.5, and the answer is opaque black. Blending the white start with the black
  // end would have given a mid grey, so colours between stops are not interpolated.
  EXPECT_EQ(emitter->colorAt(0.5f), engine::Color4F(0.0f, 0.0f, 0.0f, 1.0f));
  EXPECT_EQ(emitter->colorVariationAt(0.0f), engine::Color4F(0.0f, 0.0f, 0.0f, 0.0f));
  EXPECT_EQ(emitter->colorVariationAt(1.0f), engine::Color4F(0.0f, 0.0f, 0.0f, 0.0f));

  // A copy has the stops of its source.
  attributeExactly<QKAttributeGradient>(*emitter, "Color").addStop(1.0f, engine::Color4F(1.0f, 0.0f, 0.0f, 1.0f), true);
  // The clone is taken after the red stop is added, so it can only be red at 1 if it took over the
  // edited gradient and not the black default.
  auto copy = modelCastExact<QKModelObjectParticlesEmitter>(emitter->clone(false, false));
  EXPECT_EQ(copy->colorAt(1.0f), engine::Color4F(1.0f, 0.0f, 0.0f, 1.0f));
}

struct CountCase {
  const char* label;
  // Kept as text because the test sets the attribute through its text form, the way the values
  // 99.9 and 1e20 are written.
  const char* total;
  std::uint32_t count;
};

class EmitterCount : public ParticleObjects, public ::testing::WithParamInterface<CountCase> {};

// The fraction is cut off, not rounded: 99.9 gives 99. Values outside the unsigned 32-bit range
// stop at its ends, so -3 gives 0 and 1e20 gives 4294967295. C++ does not define a direct cast for
// such values, so the limits have to be applied before converting.
TEST_P(EmitterCount, IsTheTotalTruncated) {
  auto emitter = QKModelObjectParticlesEmitter::create();
  setByText(attribute(*emitter, "Total Particles"), GetParam().total);
  EXPECT_EQ(emitter->totalParticlesAsInt(), GetParam().count);
}

INSTANTIATE_TEST_SUITE_P(ParticleObjects, EmitterCount,
                         ::testing::Values(CountCase{"Fraction", "99.9", 99}, CountCase{"Whole", "7", 7},
                                           CountCase{"Negative", "-3", 0}, CountCase{"Huge", "1e20", 4294967295u}),
                         [](const auto& info) { return std::string(info.param.label); });

struct PositionTypeCase {
  const char* label;
  const char* text;
  // 1 for relative and 2 for grouped. 0 stands for free and is also the answer for text that
  // matches neither.
  int type;
};

class EmitterPositionType : public ParticleObjects, public ::testing::WithParamInterface<PositionTypeCase> {};

// The comparison takes the full text, without trimming: "kCCPositionTypeGrouped" gives 2, but one
// trailing blank turns it into 0, as an empty text does.
TEST_P(EmitterPositionType, MapsTheWholeText) {
  auto emitter = QKModelObjectParticlesEmitter::create();
  attributeExactly<QKAttributeStringList>(*emitter, "Position Type").setValue(GetParam().text, true);
  EXPECT_EQ(emitter->positionType(), GetParam().type);
}

INSTANTIATE_TEST_SUITE_P(ParticleObjects, EmitterPositionType,
                         ::testing::Values(PositionTypeCase{"Relative", "kCCPositionTypeRelative", 1},
                                           PositionTypeCase{"Grouped", "kCCPositionTypeGrouped", 2},
                                           PositionTypeCase{"TrailingBlank", "kCCPositionTypeGrouped ", 0},
                                           PositionTypeCase{"Free", "kCCPositionTypeFree", 0},
                                           PositionTypeCase{"Empty", "", 0}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(ParticleObjects, EmitterListFollowsTheEmitterChildren) {
  auto particles = QKModelObjectParticles::create();
  auto a = QKModelObjectParticlesEmitter::create();
  auto b = QKModelObjectParticlesEmitter::create();
  auto c = QKModelObjectParticlesEmitter::create();
  particles->addChild(a, true);
  particles->addChild(b, true);
  // A label is a valid child but not an emitter. It sits between b and c to show that the list
  // skips it and still keeps the emitters in the order they were added.
  particles->addChild(QKModelObjectLabel::create(), true);
  particles->addChild(c, true);
  using Emitters = std::vector<std::shared_ptr<QKModelObjectParticlesEmitter>>;
  EXPECT_EQ(particles->emitters(), (Emitters{a, b, c}));
  // Removing a child also takes it out of the emitter list and leaves the others in order.
  // removeAllChildren has to empty the list in the same way.
  particles->removeChild(b, true);
  EXPECT_EQ(particles->emitters(), (Emitters{a, c}));
  particles->removeAllChildren(true);
  EXPECT_TRUE(particles->emitters().empty());
}

TEST_F(ParticleObjects, CloneRefillsTheEmitterListWithTheClonedEmitters) {
  auto particles = QKModelObjectParticles::create();
  auto a = QKModelObjectParticlesEmitter::create();
  auto b = QKModelObjectParticlesEmitter::create();
  particles->addChild(a, true);
  particles->addChild(b, true);

  // The first argument asks for the children to be cloned too, which the other copies in these
  // tests leave out.
  auto deep = modelCastExact<QKModelObjectParticles>(particles->clone(true, false));
  // This has to stop the test on failure, since elements 0 and 1 are read next.
  ASSERT_EQ(deep->emitters().size(), 2u);
  // The cast to the base type lets the pointers be compared: the clone's list must hold the very
  // objects that are its children, in the same order, and not the source's emitters.
  EXPECT_EQ(std::static_pointer_cast<QKModel>(deep->emitters()[0]), deep->children()[0]);
  EXPECT_EQ(std::static_pointer_cast<QKModel>(deep->emitters()[1]), deep->children()[1]);
  EXPECT_NE(deep->emitters()[0], a);
  // The collision shape is not shared between source and clone either.
  EXPECT_NE(deep->collisionShape(), particles->collisionShape());
  // Cloning leaves the source's list at two. Emitters entered into the wrong list would make it
  // longer.
  EXPECT_EQ(particles->emitters().size(), 2u);
}

}  // namespace
