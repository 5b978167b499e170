// The double attribute and the attribute factory.
#include <gtest/gtest.h>

#include <cctype>
#include <cfloat>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/base/Dictionary.h"
#include "engine/base/String.h"
#include "model/QKAttributeColor.h"
#include "model/QKAttributeFundamental.h"
#include "model/QKAttributeGradient.h"
#include "model/QKAttributePoint.h"
#include "model/QKAttributeRect.h"
#include "model/QKAttributeReferences.h"
#include "model/QKAttributeSize.h"
#include "model/QKAttributeSprite.h"
#include "model/QKAttributeString.h"
#include "model/QKAttributeVector3D.h"
#include "model/QKPackedMap.h"
#include "models/QKAttributeAnimation.h"
#include "models/QKAttributeFactory.h"
#include "support/PackWire.h"
#include "support/TestModels.h"

namespace {

// Fixture for the double attribute, which is made through the factory instead of its constructor,
// so every test here also depends on the factory knowing that class name. Keys are set up before
// the model and the attribute are created.
class DoubleAttribute : public DataLayerTest {
 protected:
  void SetUp() override {
    DataLayerTest::SetUp();
    useKeys(
        {"overridden", "value", "variableValue", "isEmpty", "animations", "state", "animation", "points", "preset"});
    model = makeModel("m");
    // The factory returns a base pointer; the cast relies on the class name matching the target
    // type. A null result stays null through the cast, which the first test checks for.
    attribute = static_cast<QKAttributeDouble*>(createAttributeByClassName("QKAttributeDouble", "D", model.get()));
  }

  std::shared_ptr<QKModel> model;
  QKAttributeDouble* attribute = nullptr;
  PackWire wire;
  msgpack::zone zone;
};

TEST_F(DoubleAttribute, StartsAtZeroWithinTheDoubleRange) {
  ASSERT_NE(attribute, nullptr);
  EXPECT_EQ(attribute->value(), 0.0);
  // The lower bound is -DBL_MAX because DBL_MIN is the smallest positive normal double, not the
  // most negative one.
  EXPECT_EQ(attribute->minimum(), -DBL_MAX);
  EXPECT_EQ(attribute->maximum(), DBL_MAX);
  EXPECT_FALSE(attribute->canBeEmpty());
}

TEST_F(DoubleAttribute, PacksFloat64WithoutRoundingTo32Bits) {
  // Neither 0.1 nor 0.3 is exact in binary, so a pass through 32 bits would show: 0.1 would come
  // back as about 0.1000000015 and fail the exact comparison.
  attribute->setValue(0.1, true);
  attribute->setVariableValue(0.3, true);
  QKPackedMap map(zone);
  attribute->pack(map);
  EXPECT_EQ(wire.raw(map, "value").type, msgpack::type::FLOAT64);
  EXPECT_EQ(wire.raw(map, "value").via.f64, 0.1);
  EXPECT_EQ(wire.raw(map, "variableValue").via.f64, 0.3);

  auto* loaded = static_cast<QKAttributeDouble*>(createAttributeByClassName("QKAttributeDouble", "L", model.get()));
  loaded->unpack(wire.received(map));
  EXPECT_EQ(loaded->value(), 0.1);
  EXPECT_EQ(loaded->variableValue(), 0.3);
}

TEST_F(DoubleAttribute, AcceptsEveryNumberTypeAndNothingElse) {
  // A 32-bit float, a negative integer and a positive integer are separate msgpack types, and each
  // one must convert to double.
  attribute->unpack(wire.receivedEntry("value", msgpack::object(0.5f)));
  EXPECT_EQ(attribute->value(), 0.5);
  attribute->unpack(wire.receivedEntry("value", msgpack::object(-7)));
  EXPECT_EQ(attribute->value(), -7.0);
  attribute->unpack(wire.receivedEntry("value", msgpack::object(9)));
  EXPECT_EQ(attribute->value(), 9.0);
  // A boolean is not read as 0 or 1, and a numeric string is not parsed, although the dictionary
  // route does read its numbers from strings.
  EXPECT_THROW(attribute->unpack(wire.receivedEntry("value", msgpack::object(true))), msgpack::type_error);
  EXPECT_THROW(attribute->unpack(wire.receivedEntry("variableValue", msgpack::object(std::string("1"), zone))),
               msgpack::type_error);
}

TEST_F(DoubleAttribute, TheDictionaryClampsAndTheUnpackDoesNot) {
  // With the range 0 to 1, the dictionary's "5" is pulled down to 1, while the same 5 unpacked is
  // stored as it is.
  attribute->setMinimum(0);
  attribute->setMaximum(1);
  engine::RefPtr<engine::__Dictionary> form = engine::__Dictionary::create();
  form->setObject(engine::__String::create("5"), "value");
  attribute->initWithDictionary(*form);
  EXPECT_EQ(attribute->value(), 1.0);
  attribute->unpack(wire.receivedEntry("value", msgpack::object(5)));
  EXPECT_EQ(attribute->value(), 5.0);
  // Writing the dictionary does not clamp either: it gives the out-of-range value held. Reading
  // that text back under the same limits would give 1.
  EXPECT_EQ(attribute->dictionary()->valueForKey("value")->getString(), "5.000000");
}

TEST_F(DoubleAttribute, IsEmptyIsPackedOnlyWhenTheAttributeCanBeEmpty) {
  // The flag arrives while the attribute cannot be empty. The first pack therefore writes false,
  // yet the flag is remembered: allowing emptiness makes the second pack write true without
  // another unpack.
  attribute->unpack(wire.receivedEntry("isEmpty", msgpack::object(true)));
  QKPackedMap map(zone);
  attribute->pack(map);
  EXPECT_FALSE(wire.raw(map, "isEmpty").via.boolean);
  attribute->setCanBeEmpty(true);
  QKPackedMap empty(zone);
  attribute->pack(empty);
  EXPECT_TRUE(wire.raw(empty, "isEmpty").via.boolean);
}

TEST_F(DoubleAttribute, AddAnimationCurveStoresTheFirstCurveOnly) {
  // Ownership of the first curve passes to the attribute, hence the release. The second stays with
  // its unique_ptr because the attribute ignores it; if both were to hold it, it would be deleted
  // twice.
  QKAnimationCurve* first = QKAnimationCurve::newDefaultCurve().release();
  std::unique_ptr<QKAnimationCurve> second = QKAnimationCurve::newDefaultCurve();
  attribute->addAnimationCurve({first, second.get()}, 5);
  // The curves are read back with the same number they were added under.
  EXPECT_EQ(attribute->animationCurves(5), (std::vector<QKAnimationCurve*>{first}));
}

// --- the factory ---------------------------------------------------------------------------------

struct FactoryCase {
  // The name is used for the lookup, for the className check and as the suffix of the test's name.
  const char* className;
  // A pointer to the function, not its result, so the type id is asked for when the test runs and
  // not while the cases are being registered during static initialisation.
  std::uint32_t (*staticTypeId)();
};

// DataLayerTest supplies the test base class, so only the parameter interface is added; deriving
// from TestWithParam as well would bring in a second test base.
class AttributeFactory : public DataLayerTest, public ::testing::WithParamInterface<FactoryCase> {
 protected:
  void SetUp() override {
    DataLayerTest::SetUp();
    model = makeModel("m");
  }
  std::shared_ptr<QKModel> model;
};

TEST_P(AttributeFactory, MakesEachKnownClassInTheModelWithoutPortOrOverride) {
  QKBaseAttribute* attribute = createAttributeByClassName(GetParam().className, "Made", model.get());
  // Fatal, since everything below dereferences the attribute.
  ASSERT_NE(attribute, nullptr);
  EXPECT_STREQ(attribute->className(), GetParam().className);
  EXPECT_EQ(attribute->typeId(), GetParam().staticTypeId());
  EXPECT_EQ(attribute->name(), "Made");
  // A new attribute goes to the end of the model's list.
  EXPECT_EQ(model->attributes().back(), attribute);
  EXPECT_EQ(attribute->model(), model.get());
  EXPECT_EQ(attribute->flags(), 0);
  EXPECT_EQ(attribute->connectionKind(), kConnectionNone);
  EXPECT_FALSE(attribute->overrideAllowed());
  EXPECT_EQ(attribute->targetModel(), nullptr);

  // Its name is now taken.
  EXPECT_THROW(createAttributeByClassName(GetParam().className, "Made", model.get()), std::logic_error);
  // The model from makeModel starts with one attribute, as the refusal test shows. One more was
  // made, so a count of two proves that the refused duplicate left nothing behind.
  EXPECT_EQ(model->attributesCount(), 2u);
}

// A class the factory learns to make needs a row here, pairing its exact name with its own
// staticTypeId; a mismatched pair fails the type id check.
INSTANTIATE_TEST_SUITE_P(Factory, AttributeFactory,
                         ::testing::Values(FactoryCase{"QKAttributeAnimation", &QKAttributeAnimation::staticTypeId},
                                           FactoryCase{"QKAttributeAsset", &QKAttributeAsset::staticTypeId},
                                           FactoryCase{"QKAttributeColor", &QKAttributeColor::staticTypeId},
                                           FactoryCase{"QKAttributeEntity", &QKAttributeEntity::staticTypeId},
                                           FactoryCase{"QKAttributeEntityAsset", &QKAttributeEntityAsset::staticTypeId},
                                           FactoryCase{"QKAttributeInt", &QKAttributeInt::staticTypeId},
                                           FactoryCase{"QKAttributeUInt", &QKAttributeUInt::staticTypeId},
                                           FactoryCase{"QKAttributeBool", &QKAttributeBool::staticTypeId},
                                           FactoryCase{"QKAttributeFloat", &QKAttributeFloat::staticTypeId},
                                           FactoryCase{"QKAttributeDouble", &QKAttributeDouble::staticTypeId},
                                           FactoryCase{"QKAttributeGradient", &QKAttributeGradient::staticTypeId},
                                           FactoryCase{"QKAttributeMesh", &QKAttributeMesh::staticTypeId},
                                           FactoryCase{"QKAttributeObject", &QKAttributeObject::staticTypeId},
                                           FactoryCase{"QKAttributeObjectAsset", &QKAttributeObjectAsset::staticTypeId},
                                           FactoryCase{"QKAttributePoint", &QKAttributePoint::staticTypeId},
                                           FactoryCase{"QKAttributeRect", &QKAttributeRect::staticTypeId},
                                           FactoryCase{"QKAttributeShape", &QKAttributeShape::staticTypeId},
                                           FactoryCase{"QKAttributeSize", &QKAttributeSize::staticTypeId},
                                           FactoryCase{"QKAttributeSound", &QKAttributeSound::staticTypeId},
                                           FactoryCase{"QKAttributeSprite", &QKAttributeSprite::staticTypeId},
                                           FactoryCase{"QKAttributeString", &QKAttributeString::staticTypeId},
                                           FactoryCase{"QKAttributeStringList", &QKAttributeStringList::staticTypeId},
                                           FactoryCase{"QKAttributeVector3D", &QKAttributeVector3D::staticTypeId},
                                           FactoryCase{"QKAttribute", &QKAttribute::staticTypeId}),
                         [](const ::testing::TestParamInfo<FactoryCase>& info) {
                           // Test name suffixes must be unique and may hold only letters, digits
                           // and underscores. The class names meet both rules, so no class may be
                           // listed twice.
                           return std::string(info.param.className);
                         });

class AttributeFactoryRefusal : public DataLayerTest, public ::testing::WithParamInterface<const char*> {};

// An unknown class name is reported by a null result, unlike a name already taken in the model,
// which throws.
TEST_P(AttributeFactoryRefusal, GivesNullAndLeavesTheModelAlone) {
  auto model = makeModel("m");
  EXPECT_EQ(createAttributeByClassName(GetParam(), "Made", model.get()), nullptr);
  // One is the count a fresh model has, so nothing was added before the refusal.
  EXPECT_EQ(model->attributesCount(), 1u);
}

// Names must match exactly, including case and surrounding spaces. "QKAttributeVector3" is the
// beginning of a known name and is still refused, and several other class-like names are ones the
// factory does not make.
INSTANTIATE_TEST_SUITE_P(Factory, AttributeFactoryRefusal,
                         ::testing::Values("", "QKAttributePoint ", " QKAttributePoint", "qkattributepoint",
                                           "QKAttributeKey", "QKAttributeStringMap", "QKAttributeFrameEdgeState",
                                           "QKBaseAttribute", "QKAttributeParticlesEmitters", "QKAttributeVector3"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name;
                           // Characters that a test name cannot hold become underscores, so the
                           // entry with a trailing space ends in "QKAttributePoint_".
                           for (const char* c = info.param; *c; ++c) name += std::isalnum(*c) ? *c : '_';
                           // The index keeps the names distinct even if two parameters become the
                           // same text after the replacement.
                           return "Case" + std::to_string(info.index) + "_" + name;
                         });

}  // namespace
