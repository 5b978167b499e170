/*
 * These tests hold the text, text list, text map, rect and size attributes to shared rules for
 * identity, copying, wire shape and dictionary text. Values are set directly, unpacked from a
 * received map or read from a dictionary, then compared with what the attribute holds and what the
 * model's recorder saw. Identity and malformed input run as parameterized suites, where a table
 * row supplies a factory and the expectation or bad value. Unpacking and dictionary reading are
 * expected to be silent, so events come only from the setter when it is asked to notify.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/base/Dictionary.h"
#include "model/QKAttributeRect.h"
#include "model/QKAttributeSize.h"
#include "model/QKAttributeString.h"
#include "model/QKAttributeStringMap.h"
#include "model/QKPackedMap.h"
#include "support/AttributeText.h"
#include "support/PackWire.h"
#include "support/TestModels.h"

namespace {

class ValueKinds : public DataLayerTest {
 protected:
  void SetUp() override {
    DataLayerTest::SetUp();
    useKeys({"overridden", "value"});
    model = makeModel("m");
    model->addConsumer(&events);
  }

  // A new attribute in the model; its attach notification is not part of any case.
  template <class A>
  A* make(const std::string& name) {
    // The clear empties the whole log, not just the attach event, so make the attributes before
    // the changes a test wants to count.
    auto* made = new A(name, model.get());
    events.events.clear();
    return made;
  }

  // A received map whose "value" is the object.
  QKPackedMap valueMap(const msgpack::object& value) { return wire.receivedEntry("value", value); }

  // The dictionary form of a value round trip: written, read back by a new attribute,
  // and left alone by an empty or missing "value".
  template <class A>
  void checkTextForm(const typename A::ValueType& sample, const std::string& text) {
    auto* source = make<A>("Source");
    // Set silently, so the empty log checked at the end speaks for the dictionary reads.
    source->setValue(sample, true);
    EXPECT_EQ(source->dictionary()->valueForKey("value")->getString(), text);
    auto* target = make<A>("Target");
    target->initWithDictionary(*source->dictionary());
    EXPECT_EQ(target->value(), sample);
    // The target already holds the sample, so a read that reset the value on an empty or missing
    // entry would show up below.
    target->initWithDictionary(*dictionaryWithValue(""));
    target->initWithDictionary(*engine::__Dictionary::create());
    EXPECT_EQ(target->value(), sample);
    EXPECT_TRUE(events.events.empty());
    // Both are deleted so that a test can call this helper again with the same two names in the
    // same model.
    delete source;
    delete target;
  }

  RecordingConsumer events;  // outlives the model it observes
  std::shared_ptr<QKModel> model;
  PackWire wire;
  msgpack::zone zone;
};

// --- identity ----------------------------------------------------------------------------------

struct IdentityCase {
  // The name is compared with className() and also becomes the test's name suffix, so it must be
  // unique among the rows and a valid identifier.
  const char* className;
  std::function<QKBaseAttribute*(QKModel*)> make;
  // A pointer to the class's static function, so the expected id is read when the test runs and
  // not copied into the table.
  std::uint32_t (*staticTypeId)();
};

class ValueKindIdentity : public ValueKinds, public ::testing::WithParamInterface<IdentityCase> {};

TEST_P(ValueKindIdentity, EachKindHasItsOwnNameIdAndCopies) {
  QKBaseAttribute* attribute = GetParam().make(model.get());
  EXPECT_STREQ(attribute->className(), GetParam().className);
  EXPECT_EQ(attribute->typeId(), GetParam().staticTypeId());
  // A kind that forgot to declare its own id would report the one of the base class and fail here.
  EXPECT_NE(attribute->typeId(), QKAttribute::staticTypeId());
  EXPECT_EQ(attribute->flags(), 0);
  EXPECT_EQ(attribute->connectionKind(), kConnectionNone);
  auto other = makeModel("other");
  // The three ways to copy differ in name and home: cloneWithName stays in the same model under a
  // new name, cloneInto keeps the name "A" in another model, and cloneAs changes both.
  for (QKBaseAttribute* copy :
       {attribute->cloneWithName("Copy"), attribute->cloneInto(other.get()), attribute->cloneAs("As", other.get())}) {
    EXPECT_EQ(copy->typeId(), GetParam().staticTypeId());
  }
  // The copies are looked up by name in the model they should have joined, which shows that
  // cloning attaches them.
  EXPECT_EQ(other->findAttribute("A")->model(), other.get());
  EXPECT_NE(other->findAttribute("As"), nullptr);
  EXPECT_EQ(model->findAttribute("Copy")->model(), model.get());
}

INSTANTIATE_TEST_SUITE_P(
    ValueKinds, ValueKindIdentity,
    ::testing::Values(IdentityCase{"QKAttributeString", [](QKModel* m) { return new QKAttributeString("A", m); },
                                   &QKAttributeString::staticTypeId},
                      IdentityCase{"QKAttributeStringList",
                                   [](QKModel* m) { return new QKAttributeStringList("A", m); },
                                   &QKAttributeStringList::staticTypeId},
                      IdentityCase{"QKAttributeStringMap", [](QKModel* m) { return new QKAttributeStringMap("A", m); },
                                   &QKAttributeStringMap::staticTypeId},
                      IdentityCase{"QKAttributeRect", [](QKModel* m) { return new QKAttributeRect("A", m); },
                                   &QKAttributeRect::staticTypeId},
                      IdentityCase{"QKAttributeSize", [](QKModel* m) { return new QKAttributeSize("A", m); },
                                   &QKAttributeSize::staticTypeId}),
    [](const ::testing::TestParamInfo<IdentityCase>& info) { return std::string(info.param.className); });

TEST(ValueKindIds, AreDistinctFromEachOtherAndFromTheTextTheyExtend) {
  // A set drops duplicates, so two classes sharing an id would leave fewer than six entries.
  std::set<std::uint32_t> ids{QKAttribute::staticTypeId(),           QKAttributeString::staticTypeId(),
                              QKAttributeStringList::staticTypeId(), QKAttributeStringMap::staticTypeId(),
                              QKAttributeRect::staticTypeId(),       QKAttributeSize::staticTypeId()};
  EXPECT_EQ(ids.size(), 6u);
}

// --- pack forms --------------------------------------------------------------------------------

TEST_F(ValueKinds, EachKindWritesValueInItsWireShape) {
  auto* rect = make<QKAttributeRect>("Frame");
  // The samples here are exact in binary floating point, so they can be compared with plain
  // equality after the trip.
  rect->setValue(engine::Rect(1.5f, -2.25f, 3.5f, 4.75f), true);
  auto* size = make<QKAttributeSize>("Design");
  size->setValue(engine::Size(64.5f, 32.25f), true);
  auto* text = make<QKAttributeStringList>("Choice");
  text->setValue("Easy", true);
  auto* texts = make<QKAttributeStringMap>("Texts");
  texts->setValue({{"en", "Hello"}, {"fr", "Salut"}}, true);

  struct Case {
    const char* label;
    QKBaseAttribute* attribute;
    std::function<void(const msgpack::object&)> check;
  };
  auto floats = [](const msgpack::object& o, std::vector<float> expected) {
    // A failed ASSERT leaves only this lambda, and the loop over the cases goes on. The type and
    // size checks must come first, because the union is read as an array below.
    ASSERT_EQ(o.type, msgpack::type::ARRAY);
    ASSERT_EQ(o.via.array.size, expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(o.via.array.ptr[i].type, msgpack::type::FLOAT32);
      // msgpack keeps a 32-bit float widened in the double member f64, so casting back gives the
      // original value.
      EXPECT_EQ(static_cast<float>(o.via.array.ptr[i].via.f64), expected[i]);
    }
  };
  const Case cases[] = {
      {"rect", rect,
       [&](const msgpack::object& o) {
         floats(o, {1.5f, -2.25f, 3.5f, 4.75f});
       }},
      {"size", size,
       [&](const msgpack::object& o) {
         floats(o, {64.5f, 32.25f});
       }},
      {"string_list", text,
       [](const msgpack::object& o) {
         ASSERT_EQ(o.type, msgpack::type::STR);
         EXPECT_EQ(std::string(o.via.str.ptr, o.via.str.size), "Easy");
       }},
      {"string_map", texts,
       [](const msgpack::object& o) {
         ASSERT_EQ(o.type, msgpack::type::MAP);
         std::map<std::string, std::string> entries;
         // The pairs are gathered in a std::map, so the check does not depend on the order in
         // which they were written.
         for (std::uint32_t i = 0; i < o.via.map.size; ++i) {
           const msgpack::object_kv& kv = o.via.map.ptr[i];
           // The type is checked before converting, because as<std::string>() would accept bin
           // data as well.
           ASSERT_EQ(kv.key.type, msgpack::type::STR);
           ASSERT_EQ(kv.val.type, msgpack::type::STR);
           entries[kv.key.as<std::string>()] = kv.val.as<std::string>();
         }
         EXPECT_EQ(entries, (std::map<std::string, std::string>{{"en", "Hello"}, {"fr", "Salut"}}));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    QKPackedMap map(zone);
    c.attribute->pack(map);
    // Two entries, "overridden" and "value", and nothing else.
    EXPECT_EQ(map.entries().size(), 2u);
    EXPECT_EQ(wire.raw(map, "overridden").type, msgpack::type::BOOLEAN);
    c.check(wire.raw(map, "value"));
  }
}

TEST_F(ValueKinds, RectAndSizeAcceptAnyNumberElements) {
  msgpack::zone objects;
  // Two integers, a float and a double stand in one array, and each ends up as a float of the
  // rect.
  std::vector<msgpack::object> mixed{msgpack::object(1), msgpack::object(2), msgpack::object(3.5f),
                                     msgpack::object(4.0)};
  auto* rect = make<QKAttributeRect>("Frame");
  rect->unpack(valueMap(msgpack::object(mixed, objects)));
  EXPECT_EQ(rect->value(), engine::Rect(1, 2, 3.5f, 4));

  // The negative integer matters because msgpack gives it a type of its own, apart from positive
  // integers.
  std::vector<msgpack::object> integers{msgpack::object(64), msgpack::object(-32)};
  auto* size = make<QKAttributeSize>("Design");
  size->unpack(valueMap(msgpack::object(integers, objects)));
  EXPECT_EQ(size->value(), engine::Size(64, -32));
  EXPECT_TRUE(events.events.empty());
}

struct WrongValueCase {
  const char* label;
  std::function<QKBaseAttribute*(QKModel*)> make;
  // Builds the bad value. Arrays, maps and strings take their storage from the zone passed in, so
  // the object is valid only while that zone lives.
  std::function<msgpack::object(msgpack::zone&)> value;
};

class ValueKindWrongShape : public ValueKinds, public ::testing::WithParamInterface<WrongValueCase> {};

TEST_P(ValueKindWrongShape, ThrowsTypeError) {
  QKBaseAttribute* attribute = GetParam().make(model.get());
  // Must stay alive until unpack has read the object, which points into it.
  msgpack::zone objects;
  // Only the exception is checked, not what the attribute holds afterwards.
  EXPECT_THROW(attribute->unpack(valueMap(GetParam().value(objects))), msgpack::type_error);
}

QKBaseAttribute* makeRect(QKModel* m) { return new QKAttributeRect("A", m); }
QKBaseAttribute* makeSize(QKModel* m) { return new QKAttributeSize("A", m); }
QKBaseAttribute* makeString(QKModel* m) { return new QKAttributeString("A", m); }
QKBaseAttribute* makeStringMap(QKModel* m) { return new QKAttributeStringMap("A", m); }

INSTANTIATE_TEST_SUITE_P(
    ValueKinds, ValueKindWrongShape,
    ::testing::Values(
        WrongValueCase{"rect_of_three", makeRect,
                       [](msgpack::zone& z) {
                         // A rect takes exactly four numbers: three are refused here and five in
                         // the next row, so surplus elements are not ignored either.
                         return msgpack::object(std::vector<float>{1, 2, 3}, z);
                       }},
        WrongValueCase{"rect_of_five", makeRect,
                       [](msgpack::zone& z) {
                         return msgpack::object(std::vector<float>{1, 2, 3, 4, 5}, z);
                       }},
        WrongValueCase{"rect_with_a_text", makeRect,
                       [](msgpack::zone& z) {
                         // The count of four is right, so the refusal has to come from the last
                         // element: the text "4" is not turned into a number.
                         return msgpack::object(
                             std::vector<msgpack::object>{msgpack::object(1), msgpack::object(2), msgpack::object(3),
                                                          msgpack::object(std::string("4"), z)},
                             z);
                       }},
        WrongValueCase{"rect_as_a_map", makeRect,
                       [](msgpack::zone& z) {
                         return msgpack::object(std::map<int, float>{{0, 1.0f}}, z);
                       }},
        WrongValueCase{"size_of_three", makeSize,
                       [](msgpack::zone& z) {
                         return msgpack::object(std::vector<float>{1, 2, 3}, z);
                       }},
        WrongValueCase{
            "size_with_a_flag", makeSize,
            [](msgpack::zone& z) {
              // Two elements are the right count for a size, but a boolean does not pass as a
              // number.
              return msgpack::object(std::vector<msgpack::object>{msgpack::object(1), msgpack::object(true)}, z);
            }},
        WrongValueCase{"size_as_a_number", makeSize, [](msgpack::zone&) { return msgpack::object(64); }},
        WrongValueCase{"string_as_an_integer", makeString, [](msgpack::zone&) { return msgpack::object(3); }},
        WrongValueCase{"string_as_an_array", makeString,
                       [](msgpack::zone& z) { return msgpack::object(std::vector<std::string>{"a"}, z); }},
        WrongValueCase{"string_map_as_an_array", makeStringMap,
                       [](msgpack::zone& z) { return msgpack::object(std::vector<std::string>{"a"}, z); }},
        WrongValueCase{"string_map_with_an_integer_value", makeStringMap,
                       [](msgpack::zone& z) {
                         // The key is a proper text and only the value is wrong. The next row
                         // turns this round, so both halves of a pair are covered.
                         return msgpack::object(std::map<std::string, int>{{"a", 1}}, z);
                       }},
        WrongValueCase{"string_map_with_an_integer_key", makeStringMap,
                       [](msgpack::zone& z) {
                         return msgpack::object(std::map<int, std::string>{{1, "a"}}, z);
                       }}),
    [](const ::testing::TestParamInfo<WrongValueCase>& info) { return std::string(info.param.label); });

TEST_F(ValueKinds, TextAcceptsBinAndStoresItWhole) {
  auto* text = make<QKAttributeString>("Text");
  text->setMaximumLength(4);
  // msgpack stores a vector of char as bin and not as str, which is what makes this a different
  // case from a plain text.
  std::vector<char> bytes{'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
  msgpack::zone objects;
  text->unpack(valueMap(msgpack::object(bytes, objects)));
  // The limit of 4 is not applied when unpacking, so the eight characters stay.
  EXPECT_EQ(text->value(), "abcdefgh");
  EXPECT_TRUE(events.events.empty());
}

TEST_F(ValueKinds, TextMapIsReplacedWholeAndARepeatedKeyKeepsItsLastValue) {
  auto* texts = make<QKAttributeStringMap>("Texts");
  texts->setValue({{"old", "gone"}, {"en", "Hi"}}, true);
  // A msgpack map that names "en" twice (and a bin key), which no std::map can hold.
  msgpack::zone objects;
  msgpack::object map;
  map.type = msgpack::type::MAP;
  map.via.map.size = 3;
  // The array belongs to the zone and is not freed by hand. Its length must match the size set
  // above, and each slot is filled below before the map is read.
  map.via.map.ptr = static_cast<msgpack::object_kv*>(objects.allocate_align(3 * sizeof(msgpack::object_kv)));
  map.via.map.ptr[0] = {msgpack::object(std::string("en"), objects), msgpack::object(std::string("first"), objects)};
  map.via.map.ptr[1] = {msgpack::object(std::vector<char>{'d', 'e'}, objects),
                        msgpack::object(std::string("Hallo"), objects)};
  map.via.map.ptr[2] = {msgpack::object(std::string("en"), objects), msgpack::object(std::string("last"), objects)};
  texts->unpack(valueMap(map));
  // "old" is gone because the map is replaced and not merged, "en" went from "first" to "last",
  // and the bin key arrived as the text "de".
  EXPECT_EQ(texts->value(), (QKStringMap{{"en", "last"}, {"de", "Hallo"}}));
  EXPECT_TRUE(events.events.empty());
}

TEST_F(ValueKinds, AbsentValueLeavesEveryKind) {
  auto* rect = make<QKAttributeRect>("Frame");
  rect->setValue(engine::Rect(1, 2, 3, 4), true);
  auto* text = make<QKAttributeString>("Text");
  text->setValue("kept", true);
  // One map without "value" is given to each of the two kinds, which must keep what the setter
  // stored.
  for (QKBaseAttribute* attribute : std::vector<QKBaseAttribute*>{rect, text}) {
    attribute->unpack(wire.received(QKPackedMap(zone)));
  }
  EXPECT_EQ(rect->value(), engine::Rect(1, 2, 3, 4));
  EXPECT_EQ(text->value(), "kept");
}

TEST_F(ValueKinds, ValueSetterNotifiesOnlyOnChange) {
  auto* size = make<QKAttributeSize>("Design");
  size->setValue(engine::Size(640, 1136), false);
  size->setValue(engine::Size(640, 1136), false);
  size->setValue(engine::Size(1, 1), true);
  // The first call changes the value and notifies, the second brings an equal size, and the third
  // changes it silently, so one event remains.
  EXPECT_EQ(events.events, (std::vector<std::string>{"attributeChanged Design 0"}));
}

// --- dictionary forms --------------------------------------------------------------------------

TEST_F(ValueKinds, KindsWithATextFormWriteItAndReadItBackSilently) {
  {
    SCOPED_TRACE("rect");
    checkTextForm<QKAttributeRect>(engine::Rect(1, 2, 3, 4), "{{1.00,2.00},{3.00,4.00}}");
    // The text form has two decimals, so -1.5 becomes "-1.50". Samples need to fit in two
    // decimals, or the value read back would differ from the one written.
    checkTextForm<QKAttributeRect>(engine::Rect(-1.5f, 2.25f, 0.5f, 100), "{{-1.50,2.25},{0.50,100.00}}");
  }
  {
    SCOPED_TRACE("size");
    checkTextForm<QKAttributeSize>(engine::Size(64, 32), "{64.00,32.00}");
  }
  {
    SCOPED_TRACE("string");
    checkTextForm<QKAttributeString>("Menu", "Menu");
    // The list kind stores its chosen text in the same plain form as a string.
    checkTextForm<QKAttributeStringList>("Hard", "Hard");
  }
}

TEST_F(ValueKinds, TextDictionaryWritesAnEmptyTextAndCutsWhatItReads) {
  auto* text = make<QKAttributeString>("Text");
  engine::RefPtr<engine::__Dictionary> form = text->dictionary();
  // An empty text still gets an entry. The pointer is asserted first because a missing key would
  // otherwise be hard to tell from an empty value.
  ASSERT_NE(form->objectForKey("value"), nullptr);
  EXPECT_EQ(form->valueForKey("value")->getString(), "");
  text->setMaximumLength(2);
  text->initWithDictionary(*dictionaryWithValue("Menu"));
  // Reading from a dictionary applies the limit, so "Menu" is cut to "Me", unlike unpacking, which
  // keeps the whole text.
  EXPECT_EQ(text->value(), "Me");
  EXPECT_TRUE(events.events.empty());
}

TEST_F(ValueKinds, TextMapHasNoDictionaryForm) {
  auto* texts = make<QKAttributeStringMap>("Texts");
  texts->setValue({{"en", "Hi"}}, true);
  // Nothing at all is written for this kind, even though it holds a pair.
  EXPECT_EQ(texts->dictionary()->count(), 0u);
  texts->initWithDictionary(*dictionaryWithValue("{en,Ho}"));
  // A "value" text is ignored on reading too, so the map keeps "Hi" and is neither parsed into nor
  // cleared.
  EXPECT_EQ(texts->value(), (QKStringMap{{"en", "Hi"}}));
}

}  // namespace
