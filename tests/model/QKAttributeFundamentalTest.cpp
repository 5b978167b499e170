/*
 * Runs one set of cases over five attribute kinds, then single cases for what differs between them
 * and for animation curves. Each kind struct supplies sample values, limits, expected wire types
 * and texts, and malformed entries; the typed fixture builds its attribute from that struct. The
 * cases pin down three ways in: setters clamp and may notify, unpack stores what it reads without
 * clamping, and dictionary reading clamps in silence. Both fixtures record the model's events and
 * drop those raised by attaching an attribute, so a case counts its own.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/base/Array.h"
#include "engine/base/Dictionary.h"
#include "engine/base/String.h"
#include "model/QKAttributeFundamental.h"
#include "model/QKPackedMap.h"
#include "support/PackWire.h"
#include "support/PackedRecords.h"
#include "support/ScriptedDraws.h"
#include "support/TestModels.h"

namespace {

using Type = msgpack::type::object_type;

// An entry of a shape the kind does not accept.
struct WrongEntry {
  // Goes into the failure trace, which tells the entries of the loop apart.
  const char* label;
  const char* key;
  // Takes a zone because texts and arrays keep their contents there; the object is valid as long
  // as that zone lives.
  std::function<msgpack::object(msgpack::zone&)> make;
};

// What the shared cases need to know of each kind. Sample values are chosen so that their
// wire form is unambiguous (msgpack-c writes whole-number floats as integers).
struct IntKind {
  using Attribute = QKAttributeInt;
  using T = std::int32_t;
  // Doubles as the expected className() and, through KindNames, as the name of the typed suite.
  static constexpr const char* kClassName = "QKAttributeInt";
  // The limits a new attribute starts with, before a case narrows them.
  static constexpr T kLowest = INT32_MIN, kHighest = INT32_MAX;
  // Opposite signs, so that one kind meets both integer wire types.
  static constexpr T kValue = -7, kVariable = 3;
  static constexpr Type kValueWire = msgpack::type::NEGATIVE_INTEGER, kVariableWire = msgpack::type::POSITIVE_INTEGER;
  // The texts the dictionary form must hold for kValue and kVariable.
  static constexpr const char* kValueText = "-7";
  static constexpr const char* kVariableText = "3";
  // Limits, a start inside them, and values below and above.
  static constexpr T kMin = 0, kMax = 10, kStart = 5, kBelow = -5, kAbove = 20;
  // Each entry is unpacked in a map of its own, so a throw can come from that key alone. The two
  // range entries fit msgpack's 64-bit integers but not the field: 3000000000 is above 2147483647,
  // and -3000000000 is below -2147483648.
  static std::vector<WrongEntry> wrongEntries() {
    return {{"value_float32", "value", [](msgpack::zone&) { return msgpack::object(1.5f); }},
            {"value_bool", "value", [](msgpack::zone&) { return msgpack::object(true); }},
            {"value_above_int_range", "value", [](msgpack::zone&) { return msgpack::object(3000000000u); }},
            {"value_below_int_range", "value", [](msgpack::zone&) { return msgpack::object(-3000000000LL); }},
            {"value_text", "value", [](msgpack::zone& z) { return text(z, "1"); }},
            {"variable_float32", "variableValue", [](msgpack::zone&) { return msgpack::object(0.5f); }},
            {"is_empty_integer", "isEmpty", [](msgpack::zone&) { return msgpack::object(1); }},
            {"animations_not_a_list", "animations", [](msgpack::zone&) { return msgpack::object(3); }},
            {"animation_record_not_a_map", "animations",
             [](msgpack::zone& z) { return msgpack::object(std::vector<int>{3}, z); }}};
  }
};

// Takes every sample from IntKind; the two names declared here hide the inherited ones, while T
// stays a 32-bit signed integer.
struct KeyKind : IntKind {
  using Attribute = QKAttributeKey;
  static constexpr const char* kClassName = "QKAttributeKey";
};

// The unsigned kind: its samples sit where signed handling would give another result.
struct UIntKind {
  using Attribute = QKAttributeUInt;
  using T = std::uint32_t;
  static constexpr const char* kClassName = "QKAttributeUInt";
  static constexpr T kLowest = 0, kHighest = UINT32_MAX;
  // 4000000000 is above INT32_MAX, so a detour through a signed 32-bit number would change both
  // the value and its text.
  static constexpr T kValue = 4000000000u, kVariable = 5;
  static constexpr Type kValueWire = msgpack::type::POSITIVE_INTEGER, kVariableWire = msgpack::type::POSITIVE_INTEGER;
  static constexpr const char* kValueText = "4000000000";
  static constexpr const char* kVariableText = "5";
  // The minimum has to be above 0 here: an unsigned value cannot be less than 0, so kBelow = 3
  // needs room under kMin = 10.
  static constexpr T kMin = 10, kMax = 20, kStart = 15, kBelow = 3, kAbove = 25;
  static std::vector<WrongEntry> wrongEntries() {
    // A negative number must be refused rather than wrapped, and 1 << 33 (8589934592) must be
    // refused rather than cut down to its low 32 bits.
    return {{"value_negative", "value", [](msgpack::zone&) { return msgpack::object(-1); }},
            {"value_float32", "value", [](msgpack::zone&) { return msgpack::object(1.5f); }},
            {"value_above_32_bits", "value", [](msgpack::zone&) { return msgpack::object(std::uint64_t{1} << 33); }},
            {"variable_negative", "variableValue", [](msgpack::zone&) { return msgpack::object(-3); }},
            {"is_empty_text", "isEmpty", [](msgpack::zone& z) { return text(z, "true"); }}};
  }
};

// The float kind. Its samples are sums of powers of two, so they survive float32 and decimal text
// exactly and can be compared with EXPECT_EQ.
struct FloatKind {
  using Attribute = QKAttributeFloat;
  using T = float;
  static constexpr const char* kClassName = "QKAttributeFloat";
  // The lowest float is -FLT_MAX; FLT_MIN is the smallest positive normal number and would shut
  // out 0.
  static constexpr T kLowest = -FLT_MAX, kHighest = FLT_MAX;
  static constexpr T kValue = -2.5f, kVariable = 0.25f;
  static constexpr Type kValueWire = msgpack::type::FLOAT32, kVariableWire = msgpack::type::FLOAT32;
  // Six decimals, as printf's %f writes them by default.
  static constexpr const char* kValueText = "-2.500000";
  static constexpr const char* kVariableText = "0.250000";
  static constexpr T kMin = 0.0f, kMax = 1.0f, kStart = 0.5f, kBelow = -1.0f, kAbove = 2.0f;
  static std::vector<WrongEntry> wrongEntries() {
    // No integer is listed for the value, because a float accepts one; see
    // FloatReadsIntegersAndFloat64.
    return {{"value_bool", "value", [](msgpack::zone&) { return msgpack::object(false); }},
            {"value_text", "value", [](msgpack::zone& z) { return text(z, "1.5"); }},
            {"variable_pair", "variableValue",
             [](msgpack::zone& z) {
               return msgpack::object(std::vector<float>{1, 2}, z);
             }},
            {"is_empty_integer", "isEmpty", [](msgpack::zone&) { return msgpack::object(0); }}};
  }
};

// The flag kind, where the two possible values leave little room for samples.
struct BoolKind {
  using Attribute = QKAttributeBool;
  using T = bool;
  static constexpr const char* kClassName = "QKAttributeBool";
  static constexpr T kLowest = false, kHighest = true;
  // Both are true because false is what a new attribute holds: a value lost on the way would go
  // unnoticed with false.
  static constexpr T kValue = true, kVariable = true;
  static constexpr Type kValueWire = msgpack::type::BOOLEAN, kVariableWire = msgpack::type::BOOLEAN;
  static constexpr const char* kValueText = "1";
  static constexpr const char* kVariableText = "1";
  // Only narrowed limits clamp a flag: with both limits true, false is raised to true.
  static constexpr T kMin = true, kMax = true, kStart = true, kBelow = false, kAbove = true;
  static std::vector<WrongEntry> wrongEntries() {
    // The integers 0 and 1 are not taken for flags, though the dictionary form writes flags as
    // those digits.
    return {{"value_integer", "value", [](msgpack::zone&) { return msgpack::object(1); }},
            {"value_text", "value", [](msgpack::zone& z) { return text(z, "true"); }},
            {"variable_integer", "variableValue", [](msgpack::zone&) { return msgpack::object(0); }}};
  }
};

// Fixture of the typed cases. They reach its members through this-> because the base class depends
// on the type parameter, and plain names would not be looked up there.
template <class Kind>
class FundamentalKinds : public DataLayerTest {
 protected:
  using Attribute = typename Kind::Attribute;
  using T = typename Kind::T;

  void SetUp() override {
    DataLayerTest::SetUp();
    // The first five are the names registerKeys gives for the attribute itself; "state" and
    // "animation" belong to the records of its curve list.
    useKeys(
        {"overridden", "value", "variableValue", "isEmpty", "animations", "state", "animation", "points", "preset"});
    model = makeModel("m");
    model->addConsumer(&events);
    attribute = new Attribute("A", model.get());
    // Attaching the attribute notifies the model's consumer, which was added first; the cases
    // expect to start from an empty list.
    events.events.clear();
  }

  // A new attribute of the kind; its attach notification is not part of any case.
  Attribute* fresh(const std::string& name) {
    // Empties the whole event list, including events of other attributes, so call it before the
    // step whose events are to be counted.
    auto* made = new Attribute(name, model.get());
    events.events.clear();
    return made;
  }

  RecordingConsumer events;  // outlives the model it observes
  std::shared_ptr<QKModel> model;
  Attribute* attribute = nullptr;
  PackWire wire;
  msgpack::zone zone;
};

// googletest calls GetName for each type in Kinds, so results carry the class name in place of a
// bare index.
struct KindNames {
  template <class Kind>
  static std::string GetName(int) {
    return Kind::kClassName;
  }
};

using Kinds = ::testing::Types<IntKind, KeyKind, UIntKind, FloatKind, BoolKind>;
TYPED_TEST_SUITE(FundamentalKinds, Kinds, KindNames);

// T{} is 0, 0.0f or false depending on the kind. The last check makes sure that the class has a
// type id of its own and does not inherit the base's.
TYPED_TEST(FundamentalKinds, StartsAtZeroWithTheTypesWholeRange) {
  using Kind = TypeParam;
  auto* a = this->attribute;
  EXPECT_EQ(a->value(), typename Kind::T{});
  EXPECT_EQ(a->variableValue(), typename Kind::T{});
  EXPECT_EQ(a->minimum(), Kind::kLowest);
  EXPECT_EQ(a->maximum(), Kind::kHighest);
  EXPECT_FALSE(a->canBeEmpty());
  EXPECT_FALSE(a->isEmpty());
  EXPECT_TRUE(a->curves().empty());
  EXPECT_EQ(a->flags(), 0);
  EXPECT_STREQ(a->className(), Kind::kClassName);
  EXPECT_EQ(a->typeId(), Kind::Attribute::staticTypeId());
  EXPECT_NE(a->typeId(), QKAttribute::staticTypeId());
}

TYPED_TEST(FundamentalKinds, PackWritesEachKeyWithItsWireType) {
  using Kind = TypeParam;
  auto* a = this->attribute;
  // Passing true as the second argument stores the value without an event.
  a->setValue(Kind::kValue, true);
  a->setVariableValue(Kind::kVariable, true);
  QKPackedMap map(this->zone);
  a->pack(map);

  EXPECT_EQ(this->wire.raw(map, "overridden").type, msgpack::type::BOOLEAN);
  EXPECT_EQ(this->wire.raw(map, "value").type, Kind::kValueWire);
  EXPECT_EQ(this->wire.raw(map, "variableValue").type, Kind::kVariableWire);
  const msgpack::object& isEmpty = this->wire.raw(map, "isEmpty");
  EXPECT_EQ(isEmpty.type, msgpack::type::BOOLEAN);
  EXPECT_FALSE(isEmpty.via.boolean);
  EXPECT_FALSE(this->wire.holds(map, "animations"));  // only with curves
  // Four entries are the four keys checked above, so nothing else was written.
  EXPECT_EQ(map.entries().size(), 4u);
}

TYPED_TEST(FundamentalKinds, UnpackReadsBackWhatPackWrote) {
  using Kind = TypeParam;
  auto* a = this->attribute;
  a->setValue(Kind::kValue, true);
  a->setVariableValue(Kind::kVariable, true);
  // The flag needs this permission first: pack writes isEmpty as readers see it, which is false
  // while the attribute may not be empty.
  a->setCanBeEmpty(true);
  a->setEmpty(true);
  QKPackedMap map(this->zone);
  a->pack(map);

  auto* restored = this->fresh("B");
  restored->unpack(this->wire.received(map));
  EXPECT_EQ(restored->value(), Kind::kValue);
  EXPECT_EQ(restored->variableValue(), Kind::kVariable);
  // The permission is not among the packed keys, so the restored attribute must be given it before
  // isEmpty() can show the stored flag.
  restored->setCanBeEmpty(true);
  EXPECT_TRUE(restored->isEmpty());
  // fresh() emptied the list, so this covers the unpack and the permission change after it.
  EXPECT_TRUE(this->events.events.empty());
}

TYPED_TEST(FundamentalKinds, UnpackLeavesFieldsOfAbsentKeys) {
  using Kind = TypeParam;
  auto* a = this->attribute;
  a->setValue(Kind::kValue, true);
  a->setVariableValue(Kind::kVariable, true);
  // A map without entries is valid input and changes neither field, so a sender may leave out what
  // has not changed.
  a->unpack(this->wire.received(QKPackedMap(this->zone)));
  EXPECT_EQ(a->value(), Kind::kValue);
  EXPECT_EQ(a->variableValue(), Kind::kVariable);
}

TYPED_TEST(FundamentalKinds, WrongMsgpackTypesThrowTypeError) {
  for (const WrongEntry& entry : TypeParam::wrongEntries()) {
    SCOPED_TRACE(entry.label);
    // The object may point into the fixture's zone, which outlives the map made here.
    QKPackedMap map = this->wire.receivedEntry(entry.key, entry.make(this->zone));
    EXPECT_THROW(this->attribute->unpack(map), msgpack::type_error);
  }
}

TYPED_TEST(FundamentalKinds, SetValueClampsAndNotifiesOnlyOnChange) {
  using Kind = TypeParam;
  using T = typename Kind::T;
  auto* a = this->attribute;
  // kStart lies within the limits set next, so narrowing them moves nothing: for the unsigned kind
  // 15 stays between 10 and 20.
  a->setValue(Kind::kStart, true);
  a->setMinimum(Kind::kMin);
  a->setMaximum(Kind::kMax);
  ASSERT_TRUE(this->events.events.empty());

  std::size_t expectedEvents = 0;
  T previous = a->value();
  // For int, -5 gives 0 and 20 gives 10, each a change, then 10 gives 10 and no event: two events.
  // For bool the value is true from the start and stays so, which makes none. kMax comes last to
  // repeat the value just stored.
  for (T input : {Kind::kBelow, Kind::kAbove, Kind::kMax}) {
    a->setValue(input, false);
    // The comparison is between clamped values, not inputs: an input that clamps to the value
    // already held counts as no change.
    T expected = input < Kind::kMin ? Kind::kMin : (input > Kind::kMax ? Kind::kMax : input);
    EXPECT_EQ(a->value(), expected);
    if (expected != previous) ++expectedEvents;
    previous = expected;
    EXPECT_EQ(this->events.events.size(), expectedEvents);
  }
  for (const std::string& event : this->events.events) EXPECT_EQ(event, "attributeChanged A 0");

  // The variable part has no limits of its own and is clamped to those of the value.
  a->setVariableValue(Kind::kBelow, true);
  EXPECT_EQ(a->variableValue(), Kind::kMin);
}

TYPED_TEST(FundamentalKinds, UnpackStoresValuesOutsideTheLimits) {
  using Kind = TypeParam;
  auto* a = this->attribute;
  a->setMinimum(Kind::kMin);
  a->setMaximum(Kind::kMax);
  // This attribute keeps its kind's whole range, so it can hold kBelow, which the receiving
  // attribute's setter would raise.
  auto* source = this->fresh("Source");
  source->setValue(Kind::kBelow, true);
  source->setVariableValue(Kind::kBelow, true);
  QKPackedMap map(this->zone);
  source->pack(map);
  this->events.events.clear();
  // With the unsigned samples, 3 arrives at an attribute whose minimum is 10 and stays 3. Code
  // that reads value() can therefore not take the limits for granted after an unpack.
  a->unpack(this->wire.received(map));
  EXPECT_EQ(a->value(), Kind::kBelow);
  EXPECT_EQ(a->variableValue(), Kind::kBelow);
  EXPECT_TRUE(this->events.events.empty());
}

TYPED_TEST(FundamentalKinds, DictionaryWritesTextsAndReadsThemBack) {
  using Kind = TypeParam;
  auto* a = this->attribute;
  a->setValue(Kind::kValue, true);
  a->setVariableValue(Kind::kVariable, true);
  engine::RefPtr<engine::__Dictionary> form = a->dictionary();
  EXPECT_EQ(form->valueForKey("value")->getString(), Kind::kValueText);
  EXPECT_EQ(form->valueForKey("variableValue")->getString(), Kind::kVariableText);
  EXPECT_EQ(form->valueForKey("isEmpty")->getString(), "0");
  EXPECT_EQ(form->objectForKey("animations"), nullptr);
  // The dictionary form leaves this key out, though the pack form writes it.
  EXPECT_EQ(form->objectForKey("overridden"), nullptr);

  auto* restored = this->fresh("B");
  this->events.events.clear();
  // Reading a dictionary is silent, like unpack, even where it changes the values.
  restored->initWithDictionary(*form);
  EXPECT_EQ(restored->value(), Kind::kValue);
  EXPECT_EQ(restored->variableValue(), Kind::kVariable);
  EXPECT_TRUE(this->events.events.empty());
}

TYPED_TEST(FundamentalKinds, DictionaryReadingClampsAndSkipsEmptyTexts) {
  using Kind = TypeParam;
  auto* source = this->fresh("Source");
  source->setValue(Kind::kBelow, true);
  engine::RefPtr<engine::__Dictionary> form = source->dictionary();
  // An empty text stands for nothing to read; were it parsed as a number, the variable part would
  // move away from kStart.
  form->setObject(engine::__String::create(""), "variableValue");

  auto* a = this->attribute;
  a->setValue(Kind::kStart, true);
  a->setVariableValue(Kind::kStart, true);
  a->setMinimum(Kind::kMin);
  a->setMaximum(Kind::kMax);
  // The same kBelow that an unpack would store as it stands is raised to kMin here.
  a->initWithDictionary(*form);
  EXPECT_EQ(a->value(), Kind::kMin);
  EXPECT_EQ(a->variableValue(), Kind::kStart);
}

TYPED_TEST(FundamentalKinds, CopyCarriesValuesLimitsAndCurvesUnderItsOwnClass) {
  using Kind = TypeParam;
  auto* a = this->attribute;
  a->setMinimum(Kind::kMin);
  a->setMaximum(Kind::kMax);
  // Value and variable part sit at opposite ends of the limits, so a copy that mixed them up would
  // show, except for bool, where both are true.
  a->setValue(Kind::kMax, true);
  a->setVariableValue(Kind::kMin, true);
  a->setCanBeEmpty(true);
  a->setEmpty(true);
  auto* curve = QKAnimationCurve::newDefaultCurve().release();
  // addPoint takes the value before the time: this point is 4 at time 1.
  curve->addPoint(4, 1, true);
  // The attribute takes the curve over, so the case does not delete it.
  a->addAnimationCurve({curve}, 2);

  // cloneWithName returns a less specific pointer; the cast relies on the copy having the same
  // class, which the next check confirms.
  auto* copy = static_cast<typename Kind::Attribute*>(a->cloneWithName("Copy"));
  EXPECT_EQ(copy->typeId(), Kind::Attribute::staticTypeId());
  EXPECT_EQ(copy->value(), Kind::kMax);
  EXPECT_EQ(copy->variableValue(), Kind::kMin);
  EXPECT_EQ(copy->minimum(), Kind::kMin);
  EXPECT_EQ(copy->maximum(), Kind::kMax);
  EXPECT_TRUE(copy->isEmpty());
  ASSERT_EQ(copy->animationCurves(2).size(), 1u);
  EXPECT_NE(copy->animationCurves(2)[0], curve);  // a copy of its own
  EXPECT_EQ(copy->animationCurves(2)[0]->valueAt(1), 4.0f);
}

// "animations" is registered although the attribute has no curves, whereas pack leaves that key
// out then.
TYPED_TEST(FundamentalKinds, RegistersTheFamilysKeysAlways) {
  keyNameSet().clear();
  this->attribute->registerKeys();
  EXPECT_EQ(keyNameSet(), (std::set<std::string>{"overridden", "value", "variableValue", "isEmpty", "animations"}));
  // The set outlives this case, so it is left empty for the next one.
  keyNameSet().clear();
}

// --- the cases of one kind ---------------------------------------------------------------------

class FundamentalAttribute : public DataLayerTest {
 protected:
  // Creates no attribute, unlike the typed fixture, since each case picks its own class through
  // make().
  void SetUp() override {
    DataLayerTest::SetUp();
    useKeys(
        {"overridden", "value", "variableValue", "isEmpty", "animations", "state", "animation", "points", "preset"});
    model = makeModel("m");
    model->addConsumer(&events);
  }

  // A new attribute in the model; its attach notification is not part of any case.
  template <class A>
  A* make(const std::string& name, std::int32_t flags = 0) {
    // Held by a plain pointer that the cases never delete. The event list is emptied after this,
    // so make() in the middle of a case drops the events so far.
    auto* made = new A(name, model.get(), flags);
    events.events.clear();
    return made;
  }

  // A curve with one point: constant `value`.
  static QKAnimationCurve* constantCurve(float value) {
    // release() gives up ownership: the caller must hand the curve to an attribute or put it in a
    // unique_ptr.
    QKAnimationCurve* curve = QKAnimationCurve::newDefaultCurve().release();
    curve->addPoint(value, 0, true);
    return curve;
  }

  // A pack record {"state": id, "animation": the curve's map}; no "state" when id is null.
  msgpack::object record(const int* animationId, const QKAnimationCurve& curve) {
    // Everything is built in the fixture's zone, so the record remains usable after this function
    // returns and after the curve is gone.
    QKPackedMap curveMap(zone);
    curve.pack(curveMap);
    QKPackedMap entry(zone);
    // The id comes as a pointer so that null can mean no "state" entry, which is different from a
    // state of 0.
    if (animationId) entry.addInt("state", *animationId);
    entry.addMap("animation", curveMap);
    return entry.toObject();
  }

  RecordingConsumer events;
  std::shared_ptr<QKModel> model;
  PackWire wire;
  msgpack::zone zone;
};

TEST_F(FundamentalAttribute, IntClampingEdgeCase) {
  auto* a = make<QKAttributeInt>("Count");
  a->setMinimum(0);
  a->setMaximum(10);
  a->setValue(5, true);
  events.events.clear();
  // The value goes from 5 to 0, one event; setting 0 again changes nothing and adds none.
  a->setValue(-5, false);
  EXPECT_EQ(a->value(), 0);
  a->setValue(0, false);
  EXPECT_EQ(events.events, (std::vector<std::string>{"attributeChanged Count 0"}));

  QKPackedMap map(zone);
  map.addInt("value", -5);
  // Unpack goes past the minimum of 0 and leaves the event count at 1.
  a->unpack(wire.received(map));
  EXPECT_EQ(a->value(), -5);
  EXPECT_EQ(events.events.size(), 1u);
}

TEST_F(FundamentalAttribute, RaisingTheMinimumReclampsValueAndVariablePartSilently) {
  auto* a = make<QKAttributeInt>("Count");
  a->setValue(3, true);
  a->setVariableValue(2, true);
  // Both parts are below the new minimum and rise to it, 3 to 5 and 2 to 5.
  a->setMinimum(5);
  EXPECT_EQ(a->value(), 5);
  EXPECT_EQ(a->variableValue(), 5);
  a->setMaximum(4);  // below the minimum: the maximum wins, as the clamp lowers last
  EXPECT_EQ(a->value(), 4);
  EXPECT_TRUE(events.events.empty());
}

// A NaN compares false with every number, so a clamp made of plain comparisons could let it
// through. It has to end at the minimum, here the default one and then 1.
TEST_F(FundamentalAttribute, NaNIsClampedToTheMinimum) {
  auto* a = make<QKAttributeFloat>("Speed");
  a->setValue(std::nanf(""), false);
  EXPECT_EQ(a->value(), -FLT_MAX);
  a->setMinimum(1.0f);
  a->setValue(std::nanf(""), false);
  EXPECT_EQ(a->value(), 1.0f);
}

// Whole-number floats arrive as integers after the byte packer, so a float field has to read them.
// Both samples are exact in float32.
TEST_F(FundamentalAttribute, FloatReadsIntegersAndFloat64) {
  auto* a = make<QKAttributeFloat>("Speed");
  QKPackedMap map(zone);
  map.addInt("value", 7);
  map.addDouble("variableValue", 0.5);
  a->unpack(wire.received(map));
  EXPECT_EQ(a->value(), 7.0f);
  EXPECT_EQ(a->variableValue(), 0.5f);
}

TEST_F(FundamentalAttribute, FloatSamplesWithinTheVariablePart) {
  auto* a = make<QKAttributeFloat>("Speed", 1);
  EXPECT_EQ(a->flags(), 1);
  a->setValue(10, true);
  a->setVariableValue(2, true);
  {
    // A draw of 0 maps to -1 and the highest to +1 times the variable part: 10 - 2 = 8 and 10 + 2
    // = 12. 16384 is just above the middle of the range, about 0.00006 over 10, hence the
    // tolerance. The block ends this script before the next begins.
    ScriptedDraws draws({0, engine::kRand15Max, 16384});
    EXPECT_EQ(a->randomizedValue(), 8.0f);
    EXPECT_EQ(a->randomizedValue(), 12.0f);
    EXPECT_NEAR(a->randomizedValue(), 10.0f, 1e-3f);
  }

  a->setVariableValue(0, true);
  ScriptedDraws still({123});
  EXPECT_EQ(a->randomizedValue(), 10.0f);
  EXPECT_EQ(still.used(), 1u);  // a number is drawn all the same
}

TEST_F(FundamentalAttribute, StoredEmptyFlagCountsOnlyWhenTheAttributeMayBeEmpty) {
  auto* a = make<QKAttributeFloat>("Threshold");
  QKPackedMap map(zone);
  map.addBool("isEmpty", true);
  // Unpack stores the flag without asking whether the attribute may be empty; isEmpty() holds it
  // back until it may.
  a->unpack(wire.received(map));
  EXPECT_FALSE(a->isEmpty());
  QKPackedMap packed(zone);
  a->pack(packed);
  // What goes out is the flag as readers see it, not as stored.
  EXPECT_FALSE(wire.raw(packed, "isEmpty").via.boolean);
  EXPECT_EQ(a->dictionary()->valueForKey("isEmpty")->getString(), "0");

  auto* copy = static_cast<QKAttributeFloat*>(a->cloneWithName("Copy"));
  // The permission is given to both after the copy was made, which brings the two stored flags to
  // light.
  a->setCanBeEmpty(true);
  copy->setCanBeEmpty(true);
  EXPECT_TRUE(a->isEmpty());      // the stored flag was kept
  EXPECT_FALSE(copy->isEmpty());  // the copy took only what readers saw
}

TEST_F(FundamentalAttribute, EmptyFlagInTheDictionaryForm) {
  auto* a = make<QKAttributeFloat>("Threshold");
  a->setCanBeEmpty(true);
  a->setEmpty(true);
  EXPECT_EQ(a->dictionary()->valueForKey("isEmpty")->getString(), "1");
  engine::RefPtr<engine::__Dictionary> form = engine::__Dictionary::create();
  // The flag set above does not survive a dictionary that lacks the key.
  a->initWithDictionary(*form);  // missing: false
  EXPECT_FALSE(a->isEmpty());
  form->setObject(engine::__String::create("true"), "isEmpty");
  a->initWithDictionary(*form);
  EXPECT_TRUE(a->isEmpty());
}

TEST_F(FundamentalAttribute, BoolDictionaryTexts) {
  auto* a = make<QKAttributeBool>("Loop");
  a->setValue(true, true);
  EXPECT_EQ(a->dictionary()->valueForKey("value")->getString(), "1");
  for (const char* text : {"1", "true"}) {
    SCOPED_TRACE(text);
    // A new attribute for each text, because a true left over from the first would hide a failure
    // to read the second.
    auto* b = make<QKAttributeBool>(std::string("B") + text);
    engine::RefPtr<engine::__Dictionary> form = engine::__Dictionary::create();
    form->setObject(engine::__String::create(text), "value");
    b->initWithDictionary(*form);
    EXPECT_TRUE(b->value());
  }
}

TEST_F(FundamentalAttribute, WireFormOfBoolAndWholeNumberValues) {
  // Decoded from the bytes: an int keeps its sign's type, a flag stays a boolean.
  auto* count = make<QKAttributeInt>("Count");
  count->setValue(5, true);
  auto* flag = make<QKAttributeBool>("Flag");
  flag->setValue(true, true);
  // Two separate maps, as both attributes write under the same key.
  QKPackedMap countMap(zone), flagMap(zone);
  count->pack(countMap);
  flag->pack(flagMap);
  EXPECT_EQ(wire.raw(countMap, "value").type, msgpack::type::POSITIVE_INTEGER);
  EXPECT_EQ(wire.raw(countMap, "value").via.u64, 5u);
  EXPECT_EQ(wire.raw(flagMap, "value").type, msgpack::type::BOOLEAN);
  EXPECT_TRUE(wire.raw(flagMap, "value").via.boolean);

  // A float is written as float32 even when it is a whole number (the object the add
  // operation made; msgpack-c's byte packer would shorten it to an integer).
  auto* speed = make<QKAttributeFloat>("Speed");
  speed->setValue(3, true);
  QKPackedMap speedMap(zone);
  speed->pack(speedMap);
  EXPECT_EQ(speedMap.find("value")->type, msgpack::type::FLOAT32);
}

// --- curves ------------------------------------------------------------------------------------

TEST_F(FundamentalAttribute, CurveListRecordGivesTheCurveOfItsState) {
  auto* a = make<QKAttributeFloat>("Opacity");
  QKAnimationCurve ramp;
  // Value 0 at time 0 and 10 at time 2. Sampling at -1 and 3 also covers times outside the points,
  // and comparing with valueAt() keeps the case independent of how a curve continues there.
  ramp.addPoint(0, 0, true);
  ramp.addPoint(10, 2, true);
  const int three = 3;
  QKPackedMap map(zone);
  map.addArray("animations", {record(&three, ramp)});
  a->unpack(wire.received(map));
  ASSERT_EQ(a->curves().size(), 1u);
  for (float t : {-1.0f, 0.5f, 1.0f, 3.0f}) {
    EXPECT_EQ(a->curveOffset(t, 3), ramp.valueAt(t));
    // An animation id without a curve adds nothing.
    EXPECT_EQ(a->curveOffset(t, 4), 0.0f);
  }
  EXPECT_TRUE(events.events.empty());
}

TEST_F(FundamentalAttribute, CurveListKeepsTheLastRecordOfAnIdAndDropsRecordsWithoutState) {
  auto* a = make<QKAttributeFloat>("Opacity");
  const int three = 3;
  QKPackedMap map(zone);
  // Each temporary curve lives until the end of this statement; by then record() has packed it.
  // Ids are 3, 3 and none: the second record wins and the third is dropped, where a dictionary
  // would file it under 0.
  map.addArray("animations", {record(&three, *std::unique_ptr<QKAnimationCurve>(constantCurve(1))),
                              record(&three, *std::unique_ptr<QKAnimationCurve>(constantCurve(2))),
                              record(nullptr, *std::unique_ptr<QKAnimationCurve>(constantCurve(5)))});
  a->unpack(wire.received(map));
  ASSERT_EQ(a->curves().size(), 1u);
  EXPECT_EQ(a->curveOffset(0, 3), 2.0f);
}

TEST_F(FundamentalAttribute, AnEmptyCurveListKeepsTheCurvesAndAFullOneReplacesThem) {
  auto* a = make<QKAttributeFloat>("Opacity");
  a->addAnimationCurve({constantCurve(1)}, 0);
  a->addAnimationCurve({constantCurve(6)}, 1);
  QKPackedMap empty(zone);
  empty.addArray("animations", {});
  // An empty list in a pack means no news; in a dictionary it clears the curves instead.
  a->unpack(wire.received(empty));
  EXPECT_EQ(a->curves().size(), 2u);

  const int five = 5;
  QKPackedMap full(zone);
  full.addArray("animations", {record(&five, *std::unique_ptr<QKAnimationCurve>(constantCurve(9)))});
  // The list replaces the whole set rather than merging: ids 0 and 1 go and 5 is the one left.
  a->unpack(wire.received(full));
  ASSERT_EQ(a->curves().size(), 1u);
  EXPECT_EQ(a->curveOffset(0, 5), 9.0f);
  EXPECT_EQ(a->curveOffset(0, 0), 0.0f);
}

TEST_F(FundamentalAttribute, CurvesTravelThroughPackAndDictionary) {
  auto* a = make<QKAttributeFloat>("Opacity");
  // Added with the higher id first, so that the ascending order below cannot be mistaken for the
  // order of adding.
  a->addAnimationCurve({constantCurve(1)}, 4);
  a->addAnimationCurve({constantCurve(2)}, 1);

  QKPackedMap map(zone);
  a->pack(map);
  const msgpack::object& list = wire.raw(map, "animations");
  ASSERT_EQ(list.type, msgpack::type::ARRAY);
  ASSERT_EQ(list.via.array.size, 2u);
  // Records in ascending animation id, each a map keyed by key ids.
  QKPackedMap first = QKPackedMap::fromObject(list.via.array.ptr[0]);
  // Starts at a value no record holds, so a read that stores nothing would show.
  int state = -1;
  EXPECT_TRUE(first.read("state", state));
  EXPECT_EQ(state, 1);
  ASSERT_NE(first.find("animation"), nullptr);
  EXPECT_EQ(first.find("animation")->type, msgpack::type::MAP);

  auto* packed = make<QKAttributeFloat>("Packed");
  packed->unpack(wire.received(map));
  EXPECT_EQ(packed->curveOffset(0, 4), 1.0f);
  EXPECT_EQ(packed->curveOffset(0, 1), 2.0f);

  engine::RefPtr<engine::__Dictionary> form = a->dictionary();
  // The cast gives null when the entry is missing or is not an array, and the assertion then stops
  // the case before it is used.
  auto* records = dynamic_cast<engine::__Array*>(form->objectForKey("animations"));
  ASSERT_NE(records, nullptr);
  ASSERT_EQ(records->count(), 2u);
  EXPECT_EQ(static_cast<engine::__Dictionary*>(records->getObjectAtIndex(0))->valueForKey("state")->getString(), "1");
  auto* fromDictionary = make<QKAttributeFloat>("Dictionary");
  fromDictionary->initWithDictionary(*form);
  EXPECT_EQ(fromDictionary->curveOffset(0, 4), 1.0f);
  EXPECT_EQ(fromDictionary->curveOffset(0, 1), 2.0f);
}

TEST_F(FundamentalAttribute, DictionaryRecordWithoutStateIsStoredUnderZero) {
  auto* a = make<QKAttributeFloat>("Opacity");
  // This curve must be gone after the read: the list in the dictionary replaces the set.
  a->addAnimationCurve({constantCurve(1)}, 7);
  engine::RefPtr<engine::__Dictionary> form = engine::__Dictionary::create();
  engine::__Array* records = engine::__Array::create();
  engine::__Dictionary* withoutState = engine::__Dictionary::create();
  withoutState->setObject(std::unique_ptr<QKAnimationCurve>(constantCurve(3))->dictionary().get(), "animation");
  records->addObject(withoutState);
  // A record with a state but no curve is skipped, so one curve remains, filed under 0.
  engine::__Dictionary* withoutAnimation = engine::__Dictionary::create();
  withoutAnimation->setObject(engine::__String::create("8"), "state");
  records->addObject(withoutAnimation);
  form->setObject(records, "animations");
  a->initWithDictionary(*form);
  ASSERT_EQ(a->curves().size(), 1u);
  EXPECT_EQ(a->curveOffset(0, 0), 3.0f);

  form->setObject(engine::__Array::create(), "animations");
  a->initWithDictionary(*form);  // an empty list clears
  EXPECT_TRUE(a->curves().empty());
}

TEST_F(FundamentalAttribute, AddAnimationCurveNotifiesAlwaysAndReplacesOnlyAnotherCurve) {
  auto* a = make<QKAttributeFloat>("Opacity");
  QKAnimationCurve* curve = constantCurve(1);
  a->addAnimationCurve({curve}, 0);
  a->addAnimationCurve({curve}, 0);  // the same curve: kept, still notified
  EXPECT_EQ(a->animationCurves(0), (std::vector<QKAnimationCurve*>{curve}));
  QKAnimationCurve* other = constantCurve(2);
  // From here on curve must not be used, as the attribute has deleted it.
  a->addAnimationCurve({other}, 0);  // the first is deleted (the sanitizer build checks)
  EXPECT_EQ(a->animationCurves(0), (std::vector<QKAnimationCurve*>{other}));
  a->addAnimationCurve({}, 0);  // nothing to take
  a->setAnimationCurve(nullptr, 0, true);
  EXPECT_TRUE(a->animationCurves(0).empty());
  EXPECT_EQ(events.events, (std::vector<std::string>(4, "attributeChanged Opacity 0")));
}

}  // namespace
