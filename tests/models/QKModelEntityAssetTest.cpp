// The entity asset's override attributes: made from the records of "overrides" with their
// class, variance flag and may-be-empty flag, read and written back, copied, and dropped by
// setAsset without leaving anybody a dangling attribute.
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
#include "models/QKModelAssets.h"
#include "models/entities/QKModelEntityAsset.h"
#include "support/PackWire.h"
#include "support/PackedRecords.h"
#include "support/TestModels.h"

namespace {

// Fixture with one entity, a zone for hand-made msgpack objects and a wire that turns them into
// received maps. The helpers build "overrides" lists from records, feed them to the entity and
// read back what it writes, so that a test can check both directions without relying on the
// entity's own reading.
class EntityAssets : public DataLayerTest {
 protected:
  void SetUp() override {
    DataLayerTest::SetUp();
    entity = QKModelEntityAsset::create();
    // Names of override attributes come from the data, so the entity can't register them in
    // advance. They are added here because an override's values travel under its name as a key.
    useEntityKeys({"qk_5_Speed", "qk_5_Offset", "qk_6_Tilt"});
  }
  // The keys the entity registers, and the names given.
  void useEntityKeys(const std::vector<std::string>& extra) {
    // The entity's own keys are registered first and then copied into a list together with the
    // extra names, since useKeys() takes the complete dictionary in one call.
    entity->registerKeys();
    std::vector<std::string> names(keyNameSet().begin(), keyNameSet().end());
    names.insert(names.end(), extra.begin(), extra.end());
    useKeys(names);
  }
  QKPackedMap overridesEntry(const msgpack::object& value) { return wire.receivedEntry("overrides", value); }
  QKPackedMap overridesEntry(const std::vector<RecordPairs>& records) {
    return overridesEntry(recordList(zone, records));
  }
  RecordPairs record(const std::string& name, const std::string& className, bool hasVariance, bool hasEmpty) {
    return {{"name", text(zone, name)},
            {"className", text(zone, className)},
            {"hasVariance", msgpack::object(hasVariance)},
            {"hasEmpty", msgpack::object(hasEmpty)}};
  }
  // The names come in the order of overrideAttributes(), so comparisons with this list check the
  // order as well.
  std::vector<std::string> overrideNames(const QKModelEntityAsset& model) {
    std::vector<std::string> names;
    for (const QKBaseAttribute* attribute : model.overrideAttributes()) names.push_back(attribute->name());
    return names;
  }
  // The "overrides" records that packing the entity writes, by plain msgpack.
  std::vector<std::map<std::string, msgpack::object>> writtenRecords() {
    // msgpack objects point at their text and don't own it. The map is built on the fixture's
    // zone, and the result is meant to be used while the fixture lives.
    QKPackedMap written(zone);
    entity->packAttributes(written);
    return wire.raw(written, "overrides").as<std::vector<std::map<std::string, msgpack::object>>>();
  }

  std::shared_ptr<QKModelEntityAsset> entity;
  PackWire wire;
  msgpack::zone zone;
};

TEST_F(EntityAssets, ANewEntityWritesAnEmptyOverrideList) {
  const msgpack::object* none = nullptr;
  QKPackedMap written(zone);
  entity->packAttributes(written);
  none = &wire.raw(written, "overrides");
  // The type is asserted before the array's size is read, because the size lies in a union and
  // means something only for an array. The entry itself must be there even with no override.
  ASSERT_EQ(none->type, msgpack::type::ARRAY);
  EXPECT_EQ(none->via.array.size, 0u);
}

TEST_F(EntityAssets, NoListOrAnEmptyListMakesNoOverride) {
  std::size_t count = entity->attributesCount();
  // The first pass has an entry but no "overrides" key, the second has the key with an empty list.
  // Neither may add an attribute.
  entity->unpackAttributes(wire.receivedEntry("Name", QKPackedMap(zone).toObject()));
  entity->unpackAttributes(overridesEntry(std::vector<RecordPairs>{}));
  EXPECT_EQ(entity->attributesCount(), count);
  EXPECT_TRUE(entity->overrideAttributes().empty());
}

struct OverrideRecordCase {
  const char* label;
  // A function and not a finished record: the cases are created before any fixture exists, while
  // the record's texts have to live in the zone of the running test.
  std::function<RecordPairs(msgpack::zone&)> record;
  const char* className;  // of the attribute made; null: none is made
  // The cases expect 1 for a record whose "hasVariance" counts as true, and 0 where it is missing.
  std::int32_t flags;
  bool mayBeEmpty;
};

class OverrideRecords : public EntityAssets, public ::testing::WithParamInterface<OverrideRecordCase> {};

TEST_P(OverrideRecords, MakeTheAttributeTheyDescribe) {
  const OverrideRecordCase& check = GetParam();
  // The whole list is kept, not just its size, so a refused record is also shown to leave the
  // existing attributes in place and in order.
  std::vector<QKBaseAttribute*> before = entity->attributes();
  entity->unpackAttributes(overridesEntry(std::vector<RecordPairs>{check.record(zone)}));
  if (!check.className) {
    EXPECT_EQ(entity->attributes(), before);
    EXPECT_TRUE(entity->overrideAttributes().empty());
    return;
  }
  ASSERT_EQ(entity->attributesCount(), before.size() + 1);
  // A new override goes to the end of the attribute list, behind the entity's own attributes. The
  // assertion on the count above makes sure that the last one is indeed new.
  QKBaseAttribute* made = entity->attributes().back();
  EXPECT_EQ(entity->overrideAttributes(), std::vector<QKBaseAttribute*>{made});
  EXPECT_STREQ(made->className(), check.className);
  EXPECT_EQ(made->flags(), check.flags);
  // Whatever the record says, an override attribute takes no connections and can't itself be
  // overridden.
  EXPECT_EQ(made->connectionKind(), kConnectionNone);
  EXPECT_FALSE(made->overrideAllowed());
  // The may-be-empty setting is looked up on the concrete class, so it is compared for floats,
  // points and 3D vectors. For the other classes in the table mayBeEmpty isn't examined.
  if (auto* number = dynamic_cast<QKAttributeFloat*>(made)) {
    EXPECT_EQ(number->canBeEmpty(), check.mayBeEmpty);
  } else if (auto* point = dynamic_cast<QKAttributePoint*>(made)) {
    EXPECT_EQ(point->canBeEmpty(), check.mayBeEmpty);
  } else if (auto* vector = dynamic_cast<QKAttributeVector3D*>(made)) {
    EXPECT_EQ(vector->canBeEmpty(), check.mayBeEmpty);
  }
}

// The flags come as a vector of pairs and not as a map, so that a case can store the same key
// twice and in a fixed order.
RecordPairs pairs(msgpack::zone& zone, const char* name, const char* className,
                  std::vector<std::pair<const char*, bool>> flags) {
  RecordPairs made{{"name", text(zone, name)}, {"className", text(zone, className)}};
  for (auto [key, value] : flags) made.emplace_back(key, msgpack::object(value));
  return made;
}

// A record makes an attribute only with a known class and a name the entity doesn't have yet.
// "Asset" and "Position" are taken, so these records are skipped without an error, as are those
// with an unknown class or none.
INSTANTIATE_TEST_SUITE_P(
    EntityAssets, OverrideRecords,
    ::testing::Values(
        OverrideRecordCase{
            "FloatWithVariance",
            [](msgpack::zone& z) {
              return pairs(z, "qk_5_Speed", "QKAttributeFloat", {{"hasVariance", true}, {"hasEmpty", false}});
            },
            "QKAttributeFloat", 1, false},
        OverrideRecordCase{"WithoutFlagsNoVarianceAndNeverEmpty",
                           [](msgpack::zone& z) { return pairs(z, "qk_5_Speed", "QKAttributeFloat", {}); },
                           "QKAttributeFloat", 0, false},
        OverrideRecordCase{"FloatThatMayBeEmpty",
                           [](msgpack::zone& z) {
                             return pairs(z, "qk_5_Speed", "QKAttributeFloat", {{"hasEmpty", true}});
                           },
                           "QKAttributeFloat", 0, true},
        OverrideRecordCase{"PointThatMayBeEmpty",
                           [](msgpack::zone& z) {
                             return pairs(z, "qk_5_Offset", "QKAttributePoint", {{"hasEmpty", true}});
                           },
                           "QKAttributePoint", 0, true},
        OverrideRecordCase{"VectorThatMayBeEmpty",
                           [](msgpack::zone& z) {
                             return pairs(z, "qk_6_Tilt", "QKAttributeVector3D", {{"hasEmpty", true}});
                           },
                           "QKAttributeVector3D", 0, true},
        OverrideRecordCase{"NameOfTheAsset", [](msgpack::zone& z) { return pairs(z, "Asset", "QKAttributeFloat", {}); },
                           nullptr, 0, false},
        OverrideRecordCase{"NameOfAnEntityAttribute",
                           [](msgpack::zone& z) { return pairs(z, "Position", "QKAttributeFloat", {}); }, nullptr, 0,
                           false},
        OverrideRecordCase{"UnknownClass",
                           [](msgpack::zone& z) { return pairs(z, "qk_5_Speed", "QKAttributeWhatever", {}); }, nullptr,
                           0, false},
        OverrideRecordCase{"WithoutClass",
                           [](msgpack::zone& z) {
                             return RecordPairs{{"name", text(z, "qk_5_Speed")}};
                           },
                           nullptr, 0, false},
        OverrideRecordCase{"AFifthKeyIsIgnored",
                           [](msgpack::zone& z) {
                             // The key "colour" isn't one a record knows. It is skipped, and the
                             // rest of the record still counts: the int attribute is made with the
                             // flag 1.
                             RecordPairs made = pairs(z, "qk_5_Speed", "QKAttributeInt", {{"hasVariance", true}});
                             made.emplace_back("colour", text(z, "blue"));
                             return made;
                           },
                           "QKAttributeInt", 1, false},
        OverrideRecordCase{
            "AKeyStoredTwiceCountsWithItsFirstValue",
            [](msgpack::zone& z) {
              // The first value of a repeated key wins, so true followed by false gives the flag
              // 1.
              return pairs(z, "qk_5_Speed", "QKAttributeBool", {{"hasVariance", true}, {"hasVariance", false}});
            },
            "QKAttributeBool", 1, false},
        OverrideRecordCase{
            "NameAsBin",
            [](msgpack::zone& z) {
              // A vector of char becomes a msgpack object of bytes. A name stored that way is read
              // like text, and the record makes its attribute.
              std::vector<char> bytes{'q', 'k', '_', '5', '_', 'S', 'p', 'e', 'e', 'd'};
              return RecordPairs{{"name", msgpack::object(bytes, z)}, {"className", text(z, "QKAttributeString")}};
            },
            "QKAttributeString", 0, false}),
    [](const auto& info) { return std::string(info.param.label); });

struct MalformedOverridesCase {
  const char* label;
  // Returns a whole object and not a record, because some cases are wrong in the outer shape
  // already.
  std::function<msgpack::object(msgpack::zone&)> overrides;
};

class MalformedOverrides : public EntityAssets, public ::testing::WithParamInterface<MalformedOverridesCase> {};

TEST_P(MalformedOverrides, ThrowTheTypeErrorAndMakeNothing) {
  std::size_t count = entity->attributesCount();
  // These lists differ from the skipped records above: a value of the wrong type is an error of
  // the format and throws, while an unknown class or a taken name passes silently.
  EXPECT_THROW(entity->unpackAttributes(overridesEntry(GetParam().overrides(zone))), msgpack::type_error);
  EXPECT_EQ(entity->attributesCount(), count);
}

INSTANTIATE_TEST_SUITE_P(
    EntityAssets, MalformedOverrides,
    ::testing::Values(MalformedOverridesCase{"AMapInsteadOfAnArray",
                                             [](msgpack::zone& z) {
                                               // One record standing alone, without the array
                                               // around it.
                                               return recordObject(z, {{"name", text(z, "qk_5_Speed")}});
                                             }},
                      MalformedOverridesCase{"AnElementThatIsNoMap",
                                             [](msgpack::zone& z) { return msgpack::object(std::vector<int>{1}, z); }},
                      MalformedOverridesCase{"ANumberForAName",
                                             [](msgpack::zone& z) {
                                               return recordList(z, {{{"name", msgpack::object(5)}}});
                                             }},
                      MalformedOverridesCase{"ANumberForAFlag",
                                             [](msgpack::zone& z) {
                                               // Flags must be real booleans: the number 1 is
                                               // refused and not read as true.
                                               return recordList(z, {{{"name", text(z, "qk_5_Speed")},
                                                                      {"className", text(z, "QKAttributeFloat")},
                                                                      {"hasVariance", msgpack::object(1)}}});
                                             }},
                      MalformedOverridesCase{"ALaterBadRecord",
                                             [](msgpack::zone& z) {
                                               // The first record is complete and correct, yet it
                                               // makes no attribute either. The list must therefore
                                               // be converted as a whole before the first attribute
                                               // is added; otherwise a failure would leave the
                                               // entity half changed.
                                               return recordList(z, {{{"name", text(z, "qk_5_Speed")},
                                                                      {"className", text(z, "QKAttributeFloat")}},
                                                                     {{"hasEmpty", text(z, "yes")}}});
                                             }}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(EntityAssets, TwoRecordsOfOneNameMakeOneAttributeFromTheFirst) {
  // Once the first record has made its attribute, the name is taken and the second record is
  // skipped. The class stays QKAttributeFloat and doesn't change to QKAttributeInt.
  entity->unpackAttributes(overridesEntry(std::vector<RecordPairs>{
      record("qk_5_Speed", "QKAttributeFloat", true, false), record("qk_5_Speed", "QKAttributeInt", false, false)}));
  EXPECT_EQ(overrideNames(*entity), std::vector<std::string>{"qk_5_Speed"});
  EXPECT_STREQ(entity->findAttribute("qk_5_Speed")->className(), "QKAttributeFloat");
}

TEST_F(EntityAssets, TheOverridesTakeTheirValuesInTheSamePass) {
  QKPackedMap map(zone);
  // The map holds both the record that makes the attribute and the entry with its values. Reading
  // must handle "overrides" before the attributes take their values, or the entry for "qk_5_Speed"
  // would find no attribute to go to.
  map.addArray("overrides", {recordObject(zone, record("qk_5_Speed", "QKAttributeFloat", true, false))});
  QKPackedMap speed(zone);
  speed.addFloat("value", 2.5f);
  // The variable part goes with the variance that the record asks for; both numbers must arrive in
  // the one pass.
  speed.addFloat("variableValue", 0.5f);
  map.addMap("qk_5_Speed", speed);
  entity->unpackAttributes(wire.received(map));
  auto* made = dynamic_cast<QKAttributeFloat*>(entity->findAttribute("qk_5_Speed"));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->value(), 2.5f);
  EXPECT_EQ(made->variableValue(), 0.5f);
}

TEST_F(EntityAssets, WritingAndReadingBackKeepsNamesClassesAndFlags) {
  // The three records mix the two flags differently (both, only may-be-empty, only variance), so
  // swapping the flags on writing or reading would show.
  entity->unpackAttributes(overridesEntry(std::vector<RecordPairs>{
      record("qk_5_Speed", "QKAttributeFloat", true, true), record("qk_5_Offset", "QKAttributePoint", false, true),
      record("qk_6_Tilt", "QKAttributeVector3D", true, false)}));
  std::vector<std::map<std::string, msgpack::object>> written = writtenRecords();
  ASSERT_EQ(written.size(), 3u);
  // A written record has all four keys; the flags are written out even when false, as for the
  // second and third record.
  EXPECT_EQ(written[0].size(), 4u);
  EXPECT_EQ(written[0].at("name").as<std::string>(), "qk_5_Speed");
  EXPECT_TRUE(written[0].at("hasEmpty").as<bool>());

  QKPackedMap map(zone);
  entity->packAttributes(map);
  auto reloaded = QKModelEntityAsset::create();
  reloaded->unpackAttributes(wire.received(map));
  ASSERT_EQ(reloaded->overrideAttributes().size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    // Comparing by index works because the order of the overrides is kept through writing and
    // reading.
    const QKBaseAttribute& original = *entity->overrideAttributes()[i];
    const QKBaseAttribute& loaded = *reloaded->overrideAttributes()[i];
    EXPECT_EQ(loaded.name(), original.name());
    EXPECT_STREQ(loaded.className(), original.className());
    EXPECT_EQ(loaded.flags(), original.flags());
    // The base class reference is enough here: the information is derived from the attribute by
    // QKAttributeOverrideInfo::of(), so no cast to the concrete class is needed.
    EXPECT_EQ(QKAttributeOverrideInfo::of(loaded).hasEmpty, QKAttributeOverrideInfo::of(original).hasEmpty);
  }
}

TEST_F(EntityAssets, ACopyListsItsOwnAttributesOfTheSameNames) {
  entity->unpackAttributes(
      overridesEntry(std::vector<RecordPairs>{record("qk_6_Tilt", "QKAttributeVector3D", false, false),
                                              record("qk_5_Speed", "QKAttributeFloat", false, false)}));
  auto copy = QKModelEntityAsset::createCopy(*entity);
  ASSERT_EQ(overrideNames(*copy), (std::vector<std::string>{"qk_6_Tilt", "qk_5_Speed"}));
  // Each listed attribute must belong to the copy. Equal names alone wouldn't reveal a list that
  // still pointed at the source's attributes.
  for (const QKBaseAttribute* attribute : copy->overrideAttributes()) EXPECT_EQ(attribute->model(), copy.get());
}

TEST_F(EntityAssets, SetAssetDropsEveryOverrideAndNotifiesOnlyANewAsset) {
  auto asset = QKModelAsset::create();
  entity->unpackAttributes(
      overridesEntry(std::vector<RecordPairs>{record("qk_5_Speed", "QKAttributeFloat", true, false)}));
  QKBaseAttribute* held = entity->findAttribute("qk_5_Speed");  // as a runtime component holds it
  RecordingConsumer consumer;
  entity->addConsumer(&consumer);
  entity->setAsset(asset);
  EXPECT_EQ(entity->asset(), asset);
  // The reference works in both directions: the asset lists the entity's "Asset" attribute among
  // those that refer to it.
  EXPECT_EQ(asset->referencingAttributes(), std::vector<QKBaseAttribute*>{entity->findAttribute("Asset")});
  EXPECT_TRUE(entity->overrideAttributes().empty());
  EXPECT_EQ(entity->findAttribute("qk_5_Speed"), nullptr);
  EXPECT_EQ(held->name(), "qk_5_Speed");  // still alive, detached
  // Whoever still holds the pointer can recognise a dropped override by its missing model, since
  // the attribute itself can still be read.
  EXPECT_EQ(held->model(), nullptr);
  EXPECT_TRUE(writtenRecords().empty());
  // The new asset is announced first and the dropped override after it, so a consumer that hears
  // of the override can already see the new asset.
  EXPECT_EQ(consumer.events, (std::vector<std::string>{"attributeChanged Asset 0", "attributeChanged qk_5_Speed 5"}));

  entity->unpackAttributes(
      overridesEntry(std::vector<RecordPairs>{record("qk_5_Speed", "QKAttributeFloat", true, false)}));
  // Clears what was recorded so far, including anything the reading above caused, so that the
  // comparison sees the events of the next call alone.
  consumer.events.clear();
  // Setting the same asset again is therefore not without effect: the overrides are dropped each
  // time, and a caller that wants to keep them must not make the call.
  entity->setAsset(asset);  // the same asset: no notification, yet the overrides go
  EXPECT_EQ(consumer.events, std::vector<std::string>{"attributeChanged qk_5_Speed 5"});
  EXPECT_TRUE(entity->overrideAttributes().empty());
  // The consumer is a local variable and the entity lives on in the fixture, so it must be removed
  // before the test body ends or the entity would keep a pointer to a destroyed object.
  entity->removeConsumer(&consumer);
}

TEST_F(EntityAssets, TheConstructorRefersToTheGivenAssetWithoutOverrides) {
  auto asset = QKModelAsset::create();
  // The model goes straight into a shared_ptr because this constructor, which takes a name and an
  // asset, is called directly and not through create().
  std::shared_ptr<QKModelEntityAsset> placed(new QKModelEntityAsset("Placed", asset));
  EXPECT_EQ(placed->asset(), asset);
  EXPECT_TRUE(placed->overrideAttributes().empty());
}

}  // namespace
