/*
 * Checks how JSON values become msgpack values and return, first with a table of cases that each
 * make the whole trip, then with tests for floats, refusals, maps keyed by ids, key names,
 * comparison and layout. Map names go through the key dictionary that the fixture rebuilds before
 * each of its tests. Converted values are built in the fixture's zone. The last test only formats
 * text and needs neither.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "package/QKKeyDictionary.h"
#include "qkpack/QKPackJson.h"
#include "support/TestModels.h"

namespace {

class PackJson : public DataLayerTest {
 protected:
  // A plain JSON object converts only if its names are in the dictionary, so a name used in such a
  // map has to be listed here; "Unknown Key" below relies on being absent.
  void SetUp() override {
    DataLayerTest::SetUp();
    rebuildKeyDictionaryFor({"points", "preset", "state"});
  }

  // JSON to a pack value and back.
  QKJson roundTrip(const QKJson& value) { return packValueToJson(jsonToPackValue(value, zone)); }

  // Owns the memory that converted strings, arrays and maps point into, so a msgpack object must
  // not be used after its test ends.
  msgpack::zone zone;
};

// Each JSON value, the msgpack type it becomes, and the JSON it reads back as.
struct ValueCase {
  // Becomes part of the test's name, so it must be unique and hold only letters, digits and
  // underscores.
  const char* name;
  const char* json;
  msgpack::type::object_type type;
  const char* readBack;
};

const ValueCase kValueCases[] = {
    {"Null", "null", msgpack::type::NIL, "null"},
    {"True", "true", msgpack::type::BOOLEAN, "true"},
    {"Unsigned", "4000000000", msgpack::type::POSITIVE_INTEGER, "4000000000"},
    {"Negative", "-7", msgpack::type::NEGATIVE_INTEGER, "-7"},
    {"WholeFloat", "40.0", msgpack::type::FLOAT32, "40.0"},
    {"FloatOfAFloat", "0.5", msgpack::type::FLOAT32, "0.5"},
    // 0.1 is no float: it travels as float64, and a float attribute reads 0.1f from it.
    {"FloatOfADouble", "0.1", msgpack::type::FLOAT64, "0.1"},
    {"Text", "\"kInGameCurrency\"", msgpack::type::STR, "\"kInGameCurrency\""},
    {"Point", "[1.5, -2.0]", msgpack::type::ARRAY, "[1.5, -2.0]"},
    {"NamedMap", R"({"state": 3, "preset": 4})", msgpack::type::MAP, R"({"preset": 4, "state": 3})"},
    {"TextMap", R"({"$map": {"fr": "Bonjour", "en": "Hello"}})", msgpack::type::MAP,
     R"({"$map": {"en": "Hello", "fr": "Bonjour"}})"},
    {"Binary", R"({"$bin": "AAH/"})", msgpack::type::BIN, R"({"$bin": "AAH/"})"},
    {"Infinity", R"({"$float": "-inf"})", msgpack::type::FLOAT64, R"({"$float": "-inf"})"},
    {"NotANumber", R"({"$float": "nan"})", msgpack::type::FLOAT64, R"({"$float": "nan"})"},
};

class PackJsonValue : public PackJson, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(PackJsonValue, TravelsAsItsMsgpackTypeAndBack) {
  const QKJson value = QKJson::parse(GetParam().json);
  EXPECT_EQ(jsonToPackValue(value, zone).type, GetParam().type);
  const QKJson back = roundTrip(value);
  EXPECT_EQ(back, QKJson::parse(GetParam().readBack)) << back.dump();
  // JSON equality treats 40 and 40.0 as equal, so only this check catches a float that comes back
  // as an integer.
  EXPECT_EQ(back.type(), QKJson::parse(GetParam().readBack).type());
}

INSTANTIATE_TEST_SUITE_P(Values, PackJsonValue, ::testing::ValuesIn(kValueCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Widened to double, 0.1f would print as 0.10000000149011612; the shortest decimal that still
// gives the same float is 0.1.
TEST_F(PackJson, Float32PrintsItsShortestDecimal) {
  EXPECT_EQ(packValueToJson(msgpack::object(0.1f)).dump(), "0.1");
  EXPECT_EQ(packValueToJson(msgpack::object(1.0f / 3.0f)).dump(), "0.33333334");
  EXPECT_EQ(packValueToJson(msgpack::object(std::numeric_limits<float>::max())).dump(), "3.4028235e+38");
  // Whatever the decimal, a float reads back as the same float.
  for (float value :
       {0.1f, 1.0f / 3.0f, std::numeric_limits<float>::max(), std::numeric_limits<float>::denorm_min(), -123456.789f}) {
    // The decimal may go back as float64, as 0.1 does in the table, so the value is read as a
    // float before comparing.
    EXPECT_EQ(jsonToPackValue(packValueToJson(msgpack::object(value)), zone).as<float>(), value);
  }
  EXPECT_EQ(packValueToJson(msgpack::object(std::numeric_limits<float>::infinity())),
            QKJson::parse(R"({"$float": "inf"})"));
}

TEST_F(PackJson, RefusesWhatAPackCannotHold) {
  EXPECT_THROW(jsonToPackValue(QKJson::parse(R"({"Unknown Key": 1})"), zone), std::runtime_error);
  EXPECT_THROW(jsonToPackValue(QKJson::parse(R"({"$bin": "not base64!"})"), zone), std::runtime_error);
  EXPECT_THROW(jsonToPackValue(QKJson::parse(R"({"$float": "huge"})"), zone), std::runtime_error);
}

// Maps keyed by runtime ids (navigation tables, positions along a path) are no key-id maps.
TEST_F(PackJson, IdKeyedMapsTravelByTheirIds) {
  const QKJson ids = QKJson::parse(R"({"$ids": {"516": "qk-nav_Shop", "7": "qk-nav_Quit"}})");
  const msgpack::object map = jsonToPackValue(ids, zone);
  ASSERT_EQ(map.type, msgpack::type::MAP);
  // The id is stored as a number, not as the text "516" that JSON requires for a key.
  EXPECT_EQ(map.via.map.ptr[0].key.as<std::uint32_t>(), 516u);
  EXPECT_EQ(idKeyedMapToJson(map), QKJson::parse(R"({"$ids": {"7": "qk-nav_Quit", "516": "qk-nav_Shop"}})"));
  EXPECT_EQ(idKeyedMapToJson(jsonToPackValue(QKJson::parse(R"({"$ids": {}})"), zone)),
            QKJson::parse(R"({"$ids": {}})"));
  // Ids must fit 32 unsigned bits: 4294967296 is one above the largest, 4294967295.
  for (const char* refused : {R"({"$ids": {"shop": 1}})", R"({"$ids": {"4294967296": 1}})", R"({"$ids": {"-1": 1}})"}) {
    EXPECT_THROW(jsonToPackValue(QKJson::parse(refused), zone), std::runtime_error) << refused;
  }
  std::set<std::string> names;
  // The id "5" and the "$ids" marker are not names, but the value under the id is still searched,
  // which finds "preset".
  collectJsonKeyNames(QKJson::parse(R"({"$ids": {"5": {"preset": 1}}})"), names);
  EXPECT_EQ(names, (std::set<std::string>{"preset"}));
}

TEST_F(PackJson, KeyNamesAreCollectedOutsideTextMaps) {
  std::set<std::string> names;
  // "text" is a key of the text map and is left out, while "preset" inside its value counts.
  collectJsonKeyNames(QKJson::parse(R"([{"state": 1, "animation": {"$map": {"text": {"preset": 1}}}}])"), names);
  EXPECT_EQ(names, (std::set<std::string>{"state", "animation", "preset"}));
}

TEST_F(PackJson, SameValueAsThePlayerReadsIt) {
  EXPECT_TRUE(sameJsonValue(QKJson::parse("40"), QKJson::parse("40.0"), false));
  // With the last argument true, numbers that round to the same float are equal; with false, as
  // next, the same pair differs.
  EXPECT_TRUE(sameJsonValue(QKJson::parse("0.1"), QKJson::parse("0.10000000149011612"), true));
  EXPECT_FALSE(sameJsonValue(QKJson::parse("0.1"), QKJson::parse("0.10000000149011612"), false));
  EXPECT_TRUE(sameJsonValue(QKJson::parse(R"({"a": 1, "b": [2]})"), QKJson::parse(R"({"b": [2], "a": 1})"), false));
  EXPECT_FALSE(sameJsonValue(QKJson::parse("[1, 2]"), QKJson::parse("[2, 1]"), false));
  EXPECT_FALSE(sameJsonValue(QKJson::parse("\"1\""), QKJson::parse("1"), false));
}

TEST(PackJsonFormat, PutsArraysWithoutObjectsOnOneLine) {
  // "a" nests only arrays and stays on one line, while the object in "b" spreads that array over
  // several; empty arrays and objects stay closed up.
  EXPECT_EQ(formatJson(QKJson::parse(R"({"a": [[1, 2], [3]], "b": [{"c": []}], "d": {}})")),
            "{\n  \"a\": [[1,2], [3]],\n  \"b\": [\n    {\n      \"c\": []\n    }\n  ],\n  \"d\": {}\n}\n");
}

}  // namespace
