/*
 * Tests a map whose named entries are stored under numeric ids as msgpack objects. The fixture
 * registers three key names and supplies the zone that written objects are allocated in. One table
 * of cases drives the add operations through a shared check of type and content, and a second
 * drives conversions from stored objects to C++ types. The other tests cover duplicate, unknown
 * and zoneless adds, maps built from received objects, and float pairs read into point structs.
 * Key names must be registered before a map is used, because the ids come from that list.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <stdexcept>

#include "model/QKPackedMap.h"
#include "support/LogCapture.h"
#include "support/TestModels.h"

namespace {

// An aggregate with two float members and no constructor, so the vec2 templates are exercised on a
// type that offers nothing but x and y.
struct Point {
  float x;
  float y;
};

class PackedMapTest : public DataLayerTest {
 protected:
  // The base set-up runs before the keys are registered. Ids follow the order of the list: "value"
  // is 0, "other" is 1 and "nested" is 2. Tests that build received maps by hand use these numbers
  // directly, so reordering the list breaks them.
  void SetUp() override {
    DataLayerTest::SetUp();
    useKeys({"value", "other", "nested"});
  }
  // Strings, arrays and maps inside msgpack objects are pointers into this zone, so it has to
  // outlive the maps and objects made from it. Each test gets a new fixture and with it an empty
  // zone.
  msgpack::zone zone;
};

// What one add operation writes under "value".
struct AddCase {
  // Becomes the last part of the test's name, so it must be unique in the table and hold only
  // letters, digits and underscores.
  const char* label;
  std::function<void(QKPackedMap&)> add;
  // Expected both for the object in the map and for the one unpacked from its bytes.
  msgpack::type::object_type type;
  // Looks at the content, and runs on the object in the map, not on the unpacked copy.
  std::function<void(const msgpack::object&)> check;
};

class PackedMapAdd : public PackedMapTest, public ::testing::WithParamInterface<AddCase> {};

// Runs one add on an empty map, then looks the entry up by name. The null check is an ASSERT
// because the lines after it dereference the pointer, while a wrong type is only recorded and the
// content check still runs.
TEST_P(PackedMapAdd, WritesTheExactMsgpackType) {
  QKPackedMap map(zone);
  GetParam().add(map);
  const msgpack::object* value = map.find("value");
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->type, GetParam().type);
  GetParam().check(*value);
  // The object survives a trip through bytes unchanged in type.
  msgpack::sbuffer buffer;
  // Packing picks the byte format from the object's type tag, and unpacking derives the tag again
  // from those bytes. Only the outer type is compared afterwards, so the elements of an array are
  // not checked on this side.
  msgpack::pack(buffer, *value);
  msgpack::object_handle handle = msgpack::unpack(buffer.data(), buffer.size());
  EXPECT_EQ(handle.get().type, GetParam().type);
}

// The type is checked apart from the value because as<float>() also accepts integers and doubles,
// so an array of integers 1 and 2 would pass on value alone. The object must already be known to
// be an array, since via is a union. A size mismatch returns from this helper only, and the
// calling test goes on.
void expectFloats(const msgpack::object& object, std::vector<float> expected) {
  ASSERT_EQ(object.via.array.size, expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(object.via.array.ptr[i].type, msgpack::type::FLOAT32);
    EXPECT_EQ(object.via.array.ptr[i].as<float>(), expected[i]);
  }
}

// The sign decides the integer type, not the add function: 5 and 0 become POSITIVE_INTEGER, -1
// becomes NEGATIVE_INTEGER. The extremes are the lowest 32-bit int and 4294967295, the highest
// 32-bit unsigned value, which would not fit an int. The string with a zero byte is given its
// length of 3, as construction from the bare literal would stop after "a".
INSTANTIATE_TEST_SUITE_P(
    PackedMap, PackedMapAdd,
    ::testing::Values(
        AddCase{"int_negative", [](QKPackedMap& m) { m.addInt("value", -1); }, msgpack::type::NEGATIVE_INTEGER,
                [](const msgpack::object& o) { EXPECT_EQ(o.as<int>(), -1); }},
        AddCase{"int_positive", [](QKPackedMap& m) { m.addInt("value", 5); }, msgpack::type::POSITIVE_INTEGER,
                [](const msgpack::object& o) { EXPECT_EQ(o.as<int>(), 5); }},
        AddCase{"int_zero", [](QKPackedMap& m) { m.addInt("value", 0); }, msgpack::type::POSITIVE_INTEGER,
                [](const msgpack::object& o) { EXPECT_EQ(o.as<int>(), 0); }},
        AddCase{"int_lowest", [](QKPackedMap& m) { m.addInt("value", INT32_MIN); }, msgpack::type::NEGATIVE_INTEGER,
                [](const msgpack::object& o) { EXPECT_EQ(o.as<int>(), INT32_MIN); }},
        AddCase{"uint_largest", [](QKPackedMap& m) { m.addUInt("value", 4294967295u); },
                msgpack::type::POSITIVE_INTEGER,
                [](const msgpack::object& o) { EXPECT_EQ(o.as<std::uint32_t>(), 4294967295u); }},
        AddCase{"float", [](QKPackedMap& m) { m.addFloat("value", 0.5f); }, msgpack::type::FLOAT32,
                [](const msgpack::object& o) { EXPECT_EQ(o.as<float>(), 0.5f); }},
        AddCase{"double", [](QKPackedMap& m) { m.addDouble("value", 0.1); }, msgpack::type::FLOAT64,
                [](const msgpack::object& o) { EXPECT_EQ(o.as<double>(), 0.1); }},
        AddCase{"bool", [](QKPackedMap& m) { m.addBool("value", true); }, msgpack::type::BOOLEAN,
                [](const msgpack::object& o) { EXPECT_TRUE(o.as<bool>()); }},
        AddCase{"c_string", [](QKPackedMap& m) { m.addCString("value", "Start"); }, msgpack::type::STR,
                [](const msgpack::object& o) { EXPECT_EQ(o.as<std::string>(), "Start"); }},
        AddCase{"string_with_zero_byte", [](QKPackedMap& m) { m.addString("value", std::string("a\0b", 3)); },
                msgpack::type::STR,
                [](const msgpack::object& o) { EXPECT_EQ(o.as<std::string>(), std::string("a\0b", 3)); }},
        AddCase{"string_array",
                [](QKPackedMap& m) {
                  m.addStringArray("value", {"a", "b"});
                },
                msgpack::type::ARRAY,
                [](const msgpack::object& o) {
                  ASSERT_EQ(o.via.array.size, 2u);
                  EXPECT_EQ(o.via.array.ptr[0].type, msgpack::type::STR);
                  EXPECT_EQ(o.as<std::vector<std::string>>(), (std::vector<std::string>{"a", "b"}));
                }},
        AddCase{"uint_array",
                [](QKPackedMap& m) {
                  // The numbers are deliberately out of order, so a sorted result would fail the
                  // comparison.
                  m.addUIntArray("value", {3, 1, 2});
                },
                msgpack::type::ARRAY,
                [](const msgpack::object& o) {
                  EXPECT_EQ(o.via.array.ptr[0].type, msgpack::type::POSITIVE_INTEGER);
                  EXPECT_EQ(o.as<std::vector<std::uint32_t>>(), (std::vector<std::uint32_t>{3, 1, 2}));
                }},
        AddCase{"string_map",
                [](QKPackedMap& m) {
                  // The inner keys stay strings and need no ids: neither "windows" nor "linux" is
                  // in the registered list. This differs from a nested QKPackedMap, whose keys are
                  // written as ids.
                  m.addStringMap("value", {{"windows", "x"}, {"linux", "y"}});
                },
                msgpack::type::MAP,
                [](const msgpack::object& o) {
                  // Either pair may come first, so only the types of the first entry are checked
                  // here, and the content is compared as an unordered map.
                  EXPECT_EQ(o.via.map.ptr[0].key.type, msgpack::type::STR);
                  EXPECT_EQ(o.via.map.ptr[0].val.type, msgpack::type::STR);
                  EXPECT_EQ((o.as<std::unordered_map<std::string, std::string>>()),
                            (std::unordered_map<std::string, std::string>{{"windows", "x"}, {"linux", "y"}}));
                }},
        AddCase{"empty_array", [](QKPackedMap& m) { m.addArray("value", {}); }, msgpack::type::ARRAY,
                [](const msgpack::object& o) { EXPECT_EQ(o.via.array.size, 0u); }},
        AddCase{"array_of_objects",
                [](QKPackedMap& m) {
                  // An integer fits inside the object itself and needs no zone. The string's
                  // characters need storage, so they are placed in the map's own zone and live as
                  // long as its other entries.
                  m.addArray("value", {msgpack::object(7), msgpack::object(std::string("deep"), m.zone())});
                },
                msgpack::type::ARRAY,
                [](const msgpack::object& o) {
                  ASSERT_EQ(o.via.array.size, 2u);
                  EXPECT_EQ(o.via.array.ptr[0].as<int>(), 7);
                  EXPECT_EQ(o.via.array.ptr[1].as<std::string>(), "deep");
                }},
        AddCase{"empty_map", [](QKPackedMap& m) { m.addMap("value", QKPackedMap(m.zone())); }, msgpack::type::MAP,
                [](const msgpack::object& o) { EXPECT_EQ(o.via.map.size, 0u); }},
        AddCase{"nested_map",
                [](QKPackedMap& m) {
                  // The nested map shares the outer map's zone, so its entries stay valid after
                  // this local variable is gone.
                  QKPackedMap nested(m.zone());
                  nested.addInt("other", 3);
                  m.addMap("value", nested);
                },
                msgpack::type::MAP,
                [](const msgpack::object& o) {
                  ASSERT_EQ(o.via.map.size, 1u);
                  // The inner key is the id of "other", which is 1 with the fixture's list, and
                  // not the name itself.
                  EXPECT_EQ(o.via.map.ptr[0].key.type, msgpack::type::POSITIVE_INTEGER);
                  EXPECT_EQ(o.via.map.ptr[0].key.as<int>(), keyIdFor("other"));
                  EXPECT_EQ(o.via.map.ptr[0].val.as<int>(), 3);
                }},
        AddCase{"vec2", [](QKPackedMap& m) { m.addVec2("value", 1.5f, -2.0f); }, msgpack::type::ARRAY,
                [](const msgpack::object& o) {
                  expectFloats(o, {1.5f, -2.0f});
                }},
        AddCase{"float4", [](QKPackedMap& m) { m.addFloat4("value", 1, 2, 3.5f, 4); }, msgpack::type::ARRAY,
                [](const msgpack::object& o) {
                  expectFloats(o, {1, 2, 3.5f, 4});
                }},
        AddCase{"vec3", [](QKPackedMap& m) { m.addVec3("value", 0, 1, 2); }, msgpack::type::ARRAY,
                [](const msgpack::object& o) {
                  // Whole numbers such as 0, 1 and 2 must still be stored as FLOAT32, which the
                  // helper checks for each element.
                  expectFloats(o, {0, 1, 2});
                }},
        AddCase{"vec2_array",
                [](QKPackedMap& m) {
                  m.addVec2Array("value", std::vector<Point>{{1, 2}, {3, 4}});
                },
                msgpack::type::ARRAY,
                [](const msgpack::object& o) {
                  // Points become an array of two-element arrays, not one flat list: {1, 2} and
                  // {3, 4} give an outer size of 2, not 4.
                  ASSERT_EQ(o.via.array.size, 2u);
                  expectFloats(o.via.array.ptr[0], {1, 2});
                  expectFloats(o.via.array.ptr[1], {3, 4});
                }},
        AddCase{"empty_vec2_array", [](QKPackedMap& m) { m.addVec2Array("value", std::vector<Point>{}); },
                msgpack::type::ARRAY, [](const msgpack::object& o) { EXPECT_EQ(o.via.array.size, 0u); }}),
    [](const auto& info) { return std::string(info.param.label); });

// The second add has another type as well as another value, so reading back the integer 1 shows
// that neither was replaced. The repeated add is ignored without an exception.
TEST_F(PackedMapTest, AddingAKeyTwiceKeepsTheFirstValue) {
  QKPackedMap map(zone);
  map.addInt("value", 1);
  map.addString("value", "second");
  EXPECT_EQ(map.entries().size(), 1u);
  int value = 0;
  EXPECT_TRUE(map.read("value", value));
  EXPECT_EQ(value, 1);
}

TEST_F(PackedMapTest, EveryAddWithoutAZoneThrows) {
  QKPackedMap map = QKPackedMap::initWithoutZone();
  // This map has a zone, so in the addMap case the exception can only be due to the outer map.
  QKPackedMap nested(zone);
  // The lambdas capture by reference and run later in the loop, all against the same zoneless map.
  // Even an empty array must throw, as do zone() and toObject(), which add nothing.
  const std::vector<std::function<void()>> adds = {
      [&] { map.addInt("value", 1); },
      [&] { map.addUInt("value", 1); },
      [&] { map.addFloat("value", 1); },
      [&] { map.addDouble("value", 1); },
      [&] { map.addBool("value", true); },
      [&] { map.addCString("value", "x"); },
      [&] { map.addString("value", "x"); },
      [&] { map.addStringArray("value", {"x"}); },
      [&] { map.addUIntArray("value", {1}); },
      [&] {
        map.addStringMap("value", {{"a", "b"}});
      },
      [&] { map.addArray("value", {}); },
      [&] { map.addMap("value", nested); },
      [&] { map.addVec2("value", 1, 2); },
      [&] { map.addFloat4("value", 1, 2, 3, 4); },
      [&] { map.addVec3("value", 1, 2, 3); },
      [&] {
        map.addVec2Array("value", std::vector<Point>{{1, 2}});
      },
      [&] { map.zone(); },
      [&] { map.toObject(); },
  };
  for (std::size_t i = 0; i < adds.size(); ++i) {
    // A try block is used instead of EXPECT_THROW so that the message can be compared too. A
    // missing exception is recorded without ending the loop, and the index tells which operation
    // it was.
    try {
      adds[i]();
      ADD_FAILURE() << "operation " << i << " did not throw";
    } catch (const std::logic_error& error) {
      EXPECT_STREQ(error.what(), "Zone not set") << "operation " << i;
    }
  }
  // The throw has to come before anything is stored, or one of the failed adds would have left an
  // entry behind.
  EXPECT_TRUE(map.isEmpty());
}

// "Jump Timeout" is not among the registered keys. The exception text leaves the name out, so the
// log line is the place where the offending key can be found.
TEST_F(PackedMapTest, UnknownKeyNameIsLoggedAndThrowsAndAddsNothing) {
  QKPackedMap map(zone);
  LogCapture log;
  try {
    map.addInt("Jump Timeout", 1);
    FAIL() << "no exception";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "A key is not present");
  }
  EXPECT_TRUE(log.contains("A key is not present: Jump Timeout"));
  EXPECT_TRUE(map.isEmpty());
}

TEST_F(PackedMapTest, KeyCollectionModeRecordsNamesInsteadOfAdding) {
  // The set of names is shared between maps, so it is emptied first to keep names from earlier use
  // out of the exact comparison below.
  keyNameSet().clear();
  keyCollectionMode = true;
  QKPackedMap map(zone);
  map.addInt("Jump Timeout", 1);  // no id needed
  // "value" does have an id, yet in this mode its name is recorded and no entry is made.
  map.addBool("value", true);
  QKPackedMap noZone = QKPackedMap::initWithoutZone();
  // The zone is checked before the name is recorded: "Without Zone" must be missing from the set
  // compared below.
  EXPECT_THROW(noZone.addInt("Without Zone", 1), std::logic_error);
  // The mode is shared state as well, so it is switched off here and the set emptied at the end;
  // otherwise later adds would go on collecting names instead of storing values.
  keyCollectionMode = false;
  EXPECT_TRUE(map.isEmpty());
  EXPECT_EQ(keyNameSet(), (std::set<std::string>{"Jump Timeout", "value"}));
  keyNameSet().clear();
}

// --- reading ----------------------------------------------------------------------------------

TEST_F(PackedMapTest, NamesWithoutAnIdAreAbsentWithoutSearching) {
  QKPackedMap map(zone);
  map.addInt("value", 1);
  // "Name" has no id, so nothing is looked up, whatever the map holds.
  std::string text = "kept";
  EXPECT_FALSE(map.getString("Name", text));
  EXPECT_EQ(text, "kept");
  EXPECT_EQ(map.find("Name"), nullptr);
  EXPECT_FALSE(map.getString("other", text));  // has an id, no entry
  // An absent entry gives false and leaves the output as it was, but an entry of the wrong type
  // throws. Callers can't treat the two alike.
  EXPECT_THROW(map.getString("value", text), msgpack::type_error);
}

// A std::vector<char> converts to BIN while std::string converts to STR, which gives one entry of
// each type. The keys 0 and 1 are the ids of "value" and "other".
TEST_F(PackedMapTest, GetStringAcceptsStrAndBin) {
  std::vector<char> bytes{'b', 'i', 'n'};
  msgpack::object entries(std::map<std::uint32_t, msgpack::object>{{0, msgpack::object(bytes, zone)},
                                                                   {1, msgpack::object(std::string("str"), zone)}},
                          zone);
  QKPackedMap received = QKPackedMap::fromObject(entries);
  // Makes sure the entry really is BIN; without this the test could pass on two STR entries.
  ASSERT_EQ(received.find("value")->type, msgpack::type::BIN);
  std::string text;
  EXPECT_TRUE(received.getString("value", text));
  EXPECT_EQ(text, "bin");
  EXPECT_TRUE(received.getString("other", text));
  EXPECT_EQ(text, "str");
}

// Conversions the readers rely on: which msgpack objects each target type accepts.
struct ConversionCase {
  const char* label;
  // Takes the zone as a parameter because the table is built before any fixture, and so any zone,
  // exists.
  std::function<msgpack::object(msgpack::zone&)> make;
  std::function<void(const msgpack::object&)> read;
  // False means that reading must throw msgpack::type_error, not return a default or a truncated
  // number.
  bool accepted;
};

class PackedMapConversion : public PackedMapTest, public ::testing::WithParamInterface<ConversionCase> {};

TEST_P(PackedMapConversion, AcceptsOnlyItsTypes) {
  QKPackedMap map(zone);
  // The object is wrapped in a one-element array, so what is read is an element as the map stores
  // it. Its make function and the map use the same zone.
  map.addArray("value", {GetParam().make(zone)});
  const msgpack::object& element = map.find("value")->via.array.ptr[0];
  if (GetParam().accepted) {
    EXPECT_NO_THROW(GetParam().read(element));
  } else {
    EXPECT_THROW(GetParam().read(element), msgpack::type_error);
  }
}

// Returns a reader for T that discards the converted value, since these cases only ask whether the
// conversion throws.
template <class T>
std::function<void(const msgpack::object&)> as() {
  return [](const msgpack::object& o) { (void)o.as<T>(); };
}

// The value is captured by copy, as the returned function runs long after this call has ended.
std::function<msgpack::object(msgpack::zone&)> made(auto value) {
  return [value](msgpack::zone& zone) { return msgpack::object(value, zone); };
}

// The range cases sit one step outside the limits: 2147483648 is one above the largest int,
// -2147483649 one below the smallest, and 4294967296 one above the largest 32-bit unsigned value.
// Integers are accepted as floats, but floats are refused as integers, and booleans and integers
// do not convert into each other.
INSTANTIATE_TEST_SUITE_P(
    PackedMap, PackedMapConversion,
    ::testing::Values(ConversionCase{"int_from_float32", made(0.5f), as<int>(), false},
                      ConversionCase{"int_from_negative", made(-3), as<int>(), true},
                      ConversionCase{"int_from_above_int_range", made(2147483648u), as<int>(), false},
                      ConversionCase{"int_from_below_int_range", made(INT64_C(-2147483649)), as<int>(), false},
                      ConversionCase{"int_from_bool", made(true), as<int>(), false},
                      ConversionCase{"uint_from_negative", made(-1), as<std::uint32_t>(), false},
                      ConversionCase{"uint_from_2_to_the_32", made(UINT64_C(4294967296)), as<std::uint32_t>(), false},
                      ConversionCase{"float_from_positive_integer", made(3), as<float>(), true},
                      ConversionCase{"float_from_negative_integer", made(-3), as<float>(), true},
                      ConversionCase{"float_from_float64", made(2.5), as<float>(), true},
                      ConversionCase{"float_from_string", made(std::string("1")), as<float>(), false},
                      ConversionCase{"double_from_float32", made(0.5f), as<double>(), true},
                      ConversionCase{"bool_from_integer", made(1), as<bool>(), false},
                      ConversionCase{"bool_from_bool", made(false), as<bool>(), true},
                      ConversionCase{"string_from_integer", made(1), as<std::string>(), false},
                      ConversionCase{"vector_from_integer", made(1), as<std::vector<int>>(), false}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(PackedMapTest, FloatFromPositiveIntegerGivesThatNumber) {
  QKPackedMap map(zone);
  map.addUInt("value", 7);
  float value = 0;
  EXPECT_TRUE(map.read("value", value));
  EXPECT_EQ(value, 7.0f);
  int integer = 0;
  // The opposite direction throws even for 7.0f, a whole number, because the stored type decides
  // and not the value.
  QKPackedMap floats(zone);
  floats.addFloat("value", 7.0f);
  EXPECT_THROW(floats.read("value", integer), msgpack::type_error);
}

// Refuses a negative key, a string key and an object that is no map at all. Key 0 is accepted and
// answers to "value".
TEST_F(PackedMapTest, ReceivedMapsNeedPositiveIntegerKeys) {
  EXPECT_THROW(QKPackedMap::fromObject(msgpack::object(std::map<int, int>{{-1, 0}}, zone)), msgpack::type_error);
  EXPECT_THROW(QKPackedMap::fromObject(msgpack::object(std::map<std::string, int>{{"a", 0}}, zone)),
               msgpack::type_error);
  EXPECT_THROW(QKPackedMap::fromObject(msgpack::object(std::vector<int>{1}, zone)), msgpack::type_error);
  QKPackedMap received = QKPackedMap::fromObject(msgpack::object(std::map<std::uint32_t, int>{{0, 5}}, zone));
  int value = 0;
  EXPECT_TRUE(received.read("value", value));
  EXPECT_EQ(value, 5);
  // A map made from a received object is for reading: adding fails with the same exception type as
  // a map without a zone.
  EXPECT_THROW(received.addInt("value", 1), std::logic_error);
}

// A received map's keys lie within the key list ("value", "other", "nested": ids 0 to 2); a
// key beyond it names the id and the list's length. Without a list (the first read of the
// general settings) only the fixed ids answer, and any key is taken.
TEST_F(PackedMapTest, ReceivedMapsKeepTheirKeysWithinTheKeyList) {
  // Key 2 is the last listed id, and key 3 the first one beyond. The gap at key 1 does no harm,
  // since a received map need not hold every listed key.
  const msgpack::object lastListed(std::map<std::uint32_t, int>{{0, 5}, {2, 6}}, zone);
  const msgpack::object beyond(std::map<std::uint32_t, int>{{0, 5}, {3, 6}}, zone);
  EXPECT_NO_THROW(QKPackedMap::fromObject(lastListed));
  try {
    QKPackedMap::fromObject(beyond);
    ADD_FAILURE() << "took a key beyond the list";
  } catch (const QKKeyIdBeyondListError& error) {
    // Both numbers are 3 but mean different things: the offending id, and the length of a list
    // whose ids end at 2.
    EXPECT_EQ(error.keyId(), 3u);
    EXPECT_EQ(error.listedKeys(), 3u);
  }
  // An empty list turns the bound off, so the object refused above is now accepted.
  rebuildKeyDictionary({});
  EXPECT_NO_THROW(QKPackedMap::fromObject(beyond));
}

// Goes the whole way from named adds through bytes to named reads. The handle owns the unpacked
// objects and stays in scope until the last read.
TEST_F(PackedMapTest, WrittenMapRoundTripsThroughBytes) {
  QKPackedMap map(zone);
  map.addString("value", "Menu");
  QKPackedMap nested(zone);
  nested.addFloat("other", 2.5f);
  map.addMap("nested", nested);
  msgpack::sbuffer buffer;
  msgpack::pack(buffer, map.toObject());
  msgpack::object_handle handle = msgpack::unpack(buffer.data(), buffer.size());
  QKPackedMap received = QKPackedMap::fromObject(handle.get());
  std::string text;
  EXPECT_TRUE(received.getString("value", text));
  EXPECT_EQ(text, "Menu");
  // The nested entry comes back as a plain msgpack object with ids as keys, so it has to go
  // through fromObject before it can be read by name.
  QKPackedMap nestedReceived = QKPackedMap::fromObject(*received.find("nested"));
  float other = 0;
  EXPECT_TRUE(nestedReceived.read("other", other));
  EXPECT_EQ(other, 2.5f);
}

// --- points -----------------------------------------------------------------------------------

TEST_F(PackedMapTest, Vec2VectorReadsIntegerPairsAsFloats) {
  // The pairs hold integers of both signs, which msgpack stores as two different types; both must
  // convert to float.
  msgpack::object points(std::vector<std::vector<int>>{{1, 2}, {-3, 4}}, zone);
  std::vector<Point> read = vec2VectorFromMsgpack<Point>(points);
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0].x, 1.0f);
  EXPECT_EQ(read[0].y, 2.0f);
  EXPECT_EQ(read[1].x, -3.0f);
  EXPECT_EQ(read[1].y, 4.0f);
}

// Each inner array must hold exactly two numbers: three, one, a bare integer in place of a pair,
// or two strings are refused. The outer object must be an array too, though an empty one is valid
// and gives no points.
TEST_F(PackedMapTest, Vec2VectorRefusesOtherShapes) {
  EXPECT_THROW(vec2VectorFromMsgpack<Point>(msgpack::object(std::vector<std::vector<float>>{{1, 2, 3}}, zone)),
               msgpack::type_error);
  EXPECT_THROW(vec2VectorFromMsgpack<Point>(msgpack::object(std::vector<std::vector<float>>{{1}}, zone)),
               msgpack::type_error);
  EXPECT_THROW(vec2VectorFromMsgpack<Point>(msgpack::object(std::vector<int>{1, 2}, zone)), msgpack::type_error);
  EXPECT_THROW(vec2VectorFromMsgpack<Point>(msgpack::object(7)), msgpack::type_error);
  EXPECT_THROW(vec2VectorFromMsgpack<Point>(msgpack::object(std::vector<std::vector<std::string>>{{"1", "2"}}, zone)),
               msgpack::type_error);
  EXPECT_TRUE(vec2VectorFromMsgpack<Point>(msgpack::object(std::vector<int>{}, zone)).empty());
}

TEST_F(PackedMapTest, Vec2ToMsgpackMakesTwoFloat32) {
  // The 8 is a whole number, yet it must be written as FLOAT32 like the 0.25 beside it.
  msgpack::object object = vec2ToMsgpack(Point{0.25f, 8}, zone);
  ASSERT_EQ(object.type, msgpack::type::ARRAY);
  expectFloats(object, {0.25f, 8});
}

}  // namespace
