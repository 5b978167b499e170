// The script component: its template text, and the attributes its script declares, made from
// the records of "attributes" with their ports and flags, read and written back.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "model/QKAttributeFundamental.h"
#include "model/QKAttributePoint.h"
#include "model/QKAttributeVector3D.h"
#include "model/QKPackedMap.h"
#include "models/components/QKModelComponentScript.h"
#include "support/PackWire.h"
#include "support/PackedRecords.h"
#include "support/TestModels.h"

namespace {

using Record = std::map<std::string, msgpack::object>;

class ScriptComponents : public DataLayerTest {
 protected:
  void SetUp() override {
    DataLayerTest::SetUp();
    // The script has to exist before useScriptKeys, which asks it to register its keys.
    script = QKModelComponentScript::create();
    useScriptKeys();
  }
  // The keys the script registers (with those of its declared attributes) and the declared names.
  void useScriptKeys() {
    script->registerKeys();
    std::vector<std::string> names(keyNameSet().begin(), keyNameSet().end());
    // At this point the script has not declared these attributes, so registering its keys cannot
    // supply their names. They are added by hand so that entries such as "Speed" can be packed and
    // read.
    for (const char* declared : {"Speed", "Offset", "Hit", "Direction", "Tint"}) names.push_back(declared);
    useKeys(names);
  }
  QKPackedMap attributesEntry(const std::vector<RecordPairs>& records) {
    return wire.receivedEntry("attributes", recordList(zone, records));
  }
  // Packs the script and reads "attributes" back as one map for each record. The msgpack objects
  // in these maps do not own their texts and arrays, so they are to be read while the fixture is
  // alive.
  std::vector<Record> writtenRecords() {
    QKPackedMap written(zone);
    script->packAttributes(written);
    return wire.raw(written, "attributes").as<std::vector<Record>>();
  }

  std::shared_ptr<QKModelComponentScript> script;
  PackWire wire;
  msgpack::zone zone;
};

TEST_F(ScriptComponents, ANewScriptHoldsTheTemplateAndOnlyItsName) {
  std::string text = script->script();
  EXPECT_EQ(text.size(), 101u);
  // The length above follows from the four functions: 21 characters for init, 22 for start, 25 for
  // update and 33 for signal, which ends with a single line break, make 101.
  EXPECT_EQ(text,
            "function init(){\n\n}\n\nfunction start(){\n\n}\n\nfunction update(dt){\n\n}\n\n"
            "function signal(name, value){\n\n}\n");
  EXPECT_EQ(script->attributesCount(), 1u);

  // The attribute "Name" is written as a record too, although the script did not declare it. Its
  // list of items is an empty array, not nil, so a reader can always convert it to a list.
  std::vector<Record> written = writtenRecords();
  ASSERT_EQ(written.size(), 1u);
  const Record& name = written[0];
  EXPECT_EQ(name.size(), 9u);
  EXPECT_EQ(name.at("name").as<std::string>(), "Name");
  EXPECT_EQ(name.at("className").as<std::string>(), "QKAttributeString");
  EXPECT_EQ(name.at("connectionType").as<int>(), 0);
  EXPECT_FALSE(name.at("hasVariance").as<bool>());
  EXPECT_EQ(name.at("listItems").type, msgpack::type::ARRAY);
  EXPECT_EQ(name.at("listItems").via.array.size, 0u);
}

TEST_F(ScriptComponents, TheTextTravelsAsAStringAndAPackWithoutItKeepsTheTemplate) {
  // This pack holds an entry for "Name" and none for "script", so the text stays as it was.
  script->unpackAttributes(wire.receivedEntry("Name", QKPackedMap(zone).toObject()));
  EXPECT_EQ(script->script().size(), 101u);
  script->unpackAttributes(wire.receivedEntry("script", text(zone, "function init(){ log(1); }")));
  EXPECT_EQ(script->script(), "function init(){ log(1); }");
  QKPackedMap written(zone);
  script->packAttributes(written);
  const msgpack::object& stored = wire.raw(written, "script");
  EXPECT_EQ(stored.type, msgpack::type::STR);
  EXPECT_EQ(stored.as<std::string>(), "function init(){ log(1); }");
  // A vector of char is stored by msgpack as binary data, not as a string. Reading accepts both
  // forms, while writing produces a string.
  std::vector<char> bytes{'x', '(', ')'};
  script->unpackAttributes(wire.receivedEntry("script", msgpack::object(bytes, zone)));
  EXPECT_EQ(script->script(), "x()");
  // A number is neither form. The error leaves unpackAttributes, and the text read before it stays
  // in place.
  EXPECT_THROW(script->unpackAttributes(wire.receivedEntry("script", msgpack::object(3))), msgpack::type_error);
  EXPECT_EQ(script->script(), "x()");
  EXPECT_EQ(QKModelComponentScript::createCopy(*script)->script(), "x()");
}

// Describes one record and the attribute expected from it. mayBeEmpty matters for floats, points
// and 3D vectors, the types whose canBeEmpty is asked.
struct DeclaredCase {
  const char* label;
  std::function<RecordPairs(msgpack::zone&)> record;
  const char* className;  // of the attribute made; null: none is made
  QKConnectionKind kind;
  std::int32_t flags;
  bool mayBeEmpty;
};

class DeclaredAttributes : public ScriptComponents, public ::testing::WithParamInterface<DeclaredCase> {};

TEST_P(DeclaredAttributes, AreMadeWithTheirPortAndFlagsAndAllowOverride) {
  const DeclaredCase& check = GetParam();
  // When nothing is to be made, the attribute pointers must be the same as before. That also rules
  // out an existing attribute being replaced by a new one of the same name.
  std::vector<QKBaseAttribute*> before = script->attributes();
  script->unpackAttributes(attributesEntry({check.record(zone)}));
  if (!check.className) {
    EXPECT_EQ(script->attributes(), before);
    return;
  }
  ASSERT_EQ(script->attributesCount(), before.size() + 1);
  // A declared attribute is appended, so it is the last in the list and the script's own name
  // stays in front.
  QKBaseAttribute* made = script->attributes().back();
  EXPECT_STREQ(made->className(), check.className);
  EXPECT_EQ(made->connectionKind(), check.kind);
  EXPECT_EQ(made->flags(), check.flags);
  // This holds even for the record that gives nothing but name and class, so permission to
  // override does not depend on the record's "overidden" entry.
  EXPECT_TRUE(made->overrideAllowed());
  if (auto* number = dynamic_cast<QKAttributeFloat*>(made)) {
    EXPECT_EQ(number->canBeEmpty(), check.mayBeEmpty);
  } else if (auto* point = dynamic_cast<QKAttributePoint*>(made)) {
    EXPECT_EQ(point->canBeEmpty(), check.mayBeEmpty);
  } else if (auto* vector = dynamic_cast<QKAttributeVector3D*>(made)) {
    EXPECT_EQ(vector->canBeEmpty(), check.mayBeEmpty);
  }
}

RecordPairs declared(msgpack::zone& zone, const char* name, const char* className, std::int32_t connectionType,
                     bool hasVariance, bool hasEmpty) {
  // These are the nine keys of a complete record. "overidden" is spelled this way in the pack and
  // has to match exactly.
  return {{"name", text(zone, name)},
          {"className", text(zone, className)},
          {"connectionType", msgpack::object(connectionType)},
          {"editable", msgpack::object(true)},
          {"overidden", msgpack::object(true)},
          {"essential", msgpack::object(false)},
          {"listItems", msgpack::object(std::vector<std::pair<std::string, std::string>>{{"a", "b"}}, zone)},
          {"hasVariance", msgpack::object(hasVariance)},
          {"hasEmpty", msgpack::object(hasEmpty)}};
}

// In the records a connectionType of 0 means no port, 1 an input and 2 an output, and hasVariance
// sets flag 1. So a float with type 1 and variance is expected as an input with flags 1. A record
// named "Name" makes nothing, since the script already has that attribute, and neither does a
// class that cannot be declared.
INSTANTIATE_TEST_SUITE_P(
    ScriptComponents, DeclaredAttributes,
    ::testing::Values(
        DeclaredCase{"FloatInputWithVariance",
                     [](msgpack::zone& z) { return declared(z, "Speed", "QKAttributeFloat", 1, true, false); },
                     "QKAttributeFloat", kConnectionInput, 1, false},
        DeclaredCase{"BoolOutput",
                     [](msgpack::zone& z) { return declared(z, "Hit", "QKAttributeBool", 2, false, false); },
                     "QKAttributeBool", kConnectionOutput, 0, false},
        DeclaredCase{"PointThatMayBeEmpty",
                     [](msgpack::zone& z) { return declared(z, "Offset", "QKAttributePoint", 0, false, true); },
                     "QKAttributePoint", kConnectionNone, 0, true},
        DeclaredCase{"VectorThatMayBeEmpty",
                     [](msgpack::zone& z) { return declared(z, "Direction", "QKAttributeVector3D", 0, true, true); },
                     "QKAttributeVector3D", kConnectionNone, 1, true},
        DeclaredCase{"OnlyNameAndClass",
                     [](msgpack::zone& z) {
                       // Seven of the nine keys are left out. The attribute is still made, with no
                       // port, no flags and no permission to be empty.
                       return RecordPairs{{"name", text(z, "Speed")}, {"className", text(z, "QKAttributeFloat")}};
                     },
                     "QKAttributeFloat", kConnectionNone, 0, false},
        DeclaredCase{"ColourTakesNothingFromHasEmpty",
                     [](msgpack::zone& z) { return declared(z, "Tint", "QKAttributeColor", 0, false, true); },
                     "QKAttributeColor", kConnectionNone, 0, false},
        DeclaredCase{"TheNameAttribute",
                     [](msgpack::zone& z) { return declared(z, "Name", "QKAttributeFloat", 1, true, false); }, nullptr,
                     kConnectionNone, 0, false},
        DeclaredCase{"UnknownClass",
                     [](msgpack::zone& z) { return declared(z, "Speed", "QKAttributeKey", 1, true, false); }, nullptr,
                     kConnectionNone, 0, false},
        DeclaredCase{"ATenthKeyIsIgnored",
                     [](msgpack::zone& z) {
                       RecordPairs made = declared(z, "Speed", "QKAttributeInt", 1, false, false);
                       // An extra key must not disturb the other nine, so the attribute comes out
                       // as if it were absent.
                       made.emplace_back("tooltip", text(z, "how fast"));
                       return made;
                     },
                     "QKAttributeInt", kConnectionInput, 0, false}),
    [](const auto& info) { return std::string(info.param.label); });

// The function returns the complete value stored under "attributes", not a single record, so a
// case can also get the outer type wrong.
struct MalformedDeclarationCase {
  const char* label;
  std::function<msgpack::object(msgpack::zone&)> attributes;
};

class MalformedDeclarations : public ScriptComponents,
                              public ::testing::WithParamInterface<MalformedDeclarationCase> {};

// The count of 1 is the script's own name. A record that fails partway must not leave a half-made
// attribute behind.
TEST_P(MalformedDeclarations, ThrowTheTypeErrorAndMakeNothing) {
  EXPECT_THROW(script->unpackAttributes(wire.receivedEntry("attributes", GetParam().attributes(zone))),
               msgpack::type_error);
  EXPECT_EQ(script->attributesCount(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    ScriptComponents, MalformedDeclarations,
    ::testing::Values(
        MalformedDeclarationCase{"AMapInsteadOfAnArray",
                                 [](msgpack::zone& z) {
                                   // A single record is passed bare, without the array that has to
                                   // surround even one declaration.
                                   return recordObject(z, {{"name", text(z, "Speed")}});
                                 }},
        MalformedDeclarationCase{
            "ConnectionTypeAsText",
            [](msgpack::zone& z) {
              return recordList(z, {{{"name", text(z, "Speed")}, {"connectionType", text(z, "input")}}});
            }},
        MalformedDeclarationCase{
            "ConnectionTypeBeyond32Bits",
            [](msgpack::zone& z) {
              // 1 shifted left by 40 is 1099511627776. It is a valid msgpack integer but does not
              // fit the 32-bit connection type, so it has to be refused instead of cut down to its
              // low bits, which are 0 and would pass as no port.
              return recordList(z, {{{"name", text(z, "Speed")}, {"connectionType", msgpack::object(1ll << 40)}}});
            }},
        MalformedDeclarationCase{
            "AListItemOfThreeTexts",
            [](msgpack::zone& z) {
              // A list item is a pair of texts, so an array of three cannot be converted.
              return recordList(
                  z, {{{"name", text(z, "Speed")},
                       {"listItems", msgpack::object(std::vector<std::vector<std::string>>{{"a", "b", "c"}}, z)}}});
            }},
        MalformedDeclarationCase{
            "AFlagAsNumber",
            [](msgpack::zone& z) {
              // A flag has to be a msgpack bool; the integer 0 is not taken as false.
              return recordList(z, {{{"name", text(z, "Speed")}, {"editable", msgpack::object(0)}}});
            }}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(ScriptComponents, DeclaredAttributesTakeTheirValuesInTheSamePass) {
  QKPackedMap map(zone);
  // The declaration and the value for "Speed" travel in the same map. The attributes have to be
  // made before the values are handed out, or 4.5 would find no attribute to go to.
  map.addArray("attributes", {recordObject(zone, declared(zone, "Speed", "QKAttributeFloat", 1, true, false))});
  QKPackedMap speed(zone);
  speed.addFloat("value", 4.5f);
  map.addMap("Speed", speed);
  script->unpackAttributes(wire.received(map));
  EXPECT_EQ(dynamic_cast<QKAttributeFloat&>(*script->findAttribute("Speed")).value(), 4.5f);
}

TEST_F(ScriptComponents, WritingAndReadingBackKeepsNamesClassesPortsAndFlags) {
  script->unpackAttributes(attributesEntry({declared(zone, "Speed", "QKAttributeFloat", 1, true, true),
                                            declared(zone, "Hit", "QKAttributeBool", 2, false, false),
                                            declared(zone, "Offset", "QKAttributePoint", 0, false, true),
                                            declared(zone, "Direction", "QKAttributeVector3D", 0, true, false)}));
  // The script now has four more attributes, which bring keys of their own. They must be
  // registered and in use before the script is packed again.
  useScriptKeys();
  std::vector<Record> written = writtenRecords();
  // The script's name comes first and the four declared attributes follow in the order of their
  // records, so "Speed" is at index 1.
  ASSERT_EQ(written.size(), 5u);
  EXPECT_EQ(written[1].at("name").as<std::string>(), "Speed");
  EXPECT_TRUE(written[1].at("hasEmpty").as<bool>());

  QKPackedMap map(zone);
  script->packAttributes(map);
  auto reloaded = QKModelComponentScript::create();
  reloaded->unpackAttributes(wire.received(map));
  ASSERT_EQ(reloaded->attributesCount(), script->attributesCount());
  // Index 0 is the name, which both scripts have from the start, so the comparison begins with the
  // first declared attribute. Comparing by index also checks that the order is kept.
  for (std::size_t i = 1; i < script->attributesCount(); ++i) {
    const QKBaseAttribute& original = *script->attributes()[i];
    const QKBaseAttribute& loaded = *reloaded->attributes()[i];
    EXPECT_EQ(loaded.name(), original.name());
    EXPECT_STREQ(loaded.className(), original.className());
    EXPECT_EQ(loaded.connectionKind(), original.connectionKind());
    EXPECT_EQ(loaded.flags(), original.flags());
    // QKScriptAttributeInfo gives one way to ask for hasEmpty whatever the attribute's class is,
    // so no cast to the float, point or vector type is needed.
    EXPECT_EQ(QKScriptAttributeInfo::of(loaded).hasEmpty, QKScriptAttributeInfo::of(original).hasEmpty);
  }
  // createCopy has to carry the declared attributes over as well, ports included; the copy does
  // not read a pack in which it could find them.
  auto copy = QKModelComponentScript::createCopy(*script);
  EXPECT_EQ(copy->attributesCount(), script->attributesCount());
  EXPECT_EQ(copy->findAttribute("Hit")->connectionKind(), kConnectionOutput);
}

}  // namespace
