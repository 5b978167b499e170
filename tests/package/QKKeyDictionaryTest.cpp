/*
 * Checks how key names turn into numeric ids and back, and how the scrambled key list "Keys.pack"
 * is read and written. Most reading tests scramble a text with a chosen seed, unscramble it
 * through `read` with a key made from the current user id, and compare the resulting map of names
 * to 0-based line numbers. Other tests load a name list or such a map into the shared dictionary
 * and then query the lookup functions, so the dictionary must be rebuilt before the lookups. The
 * last group covers the writer, which must keep four names at the fixed ids 10, 33, 42 and 50.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <set>
#include <stdexcept>

#include "package/QKKeyDictionary.h"
#include "support/KeysPackScrambler.h"
#include "support/LogCapture.h"
#include "support/TestModels.h"

namespace {

// The user id that the key dictionary reads through its seam.
std::string gUserId;
// Returns the id held at the moment of the call, so a test can change `gUserId` after `SetUp`
// without setting the source again.
std::string testUserId() { return gUserId; }

class KeyDictionary : public DataLayerTest {
 protected:
  void SetUp() override {
    DataLayerTest::SetUp();
    // Tests that keep this id scramble their text with seed 1; the two must agree or the text does
    // not unscramble.
    gUserId = "1";
    setKeysUserIdSource(&testUserId);
  }

  QKKeyNameMap read(const std::vector<std::uint8_t>& bytes) { return readKeysDictionary(bytes.data(), bytes.size()); }
};

TEST_F(KeyDictionary, FallbackIdsBeforeTheRebuild) {
  EXPECT_EQ(keyIdOrDefault("id"), 42);
  EXPECT_EQ(keyIdOrDefault("Class Name"), 33);
  EXPECT_EQ(keyIdOrDefault("value"), 10);
  EXPECT_EQ(keyIdOrDefault("User ID"), 50);
  // "Name" has no fallback id, and the match is exact: other case or a trailing blank gives -1.
  EXPECT_EQ(keyIdOrDefault("Name"), -1);
  EXPECT_EQ(keyIdOrDefault("ID"), -1);
  EXPECT_EQ(keyIdOrDefault("id "), -1);
}

TEST_F(KeyDictionary, FallbackIdIsWithdrawnWhenAnotherNameHoldsIt) {
  // 60 names occupy ids 0 to 59, which covers all four fallback ids.
  std::vector<std::string> names(60);
  for (std::size_t i = 0; i < names.size(); ++i) names[i] = "key" + std::to_string(i);
  names[42] = "id";
  useKeys(names);
  EXPECT_EQ(keyIdOrDefault("id"), 42);
  EXPECT_EQ(keyIdOrDefault("Class Name"), -1);  // "key33" holds 33
  // Id 42 now belongs to a different name, so falling back to it would confuse the two keys.
  names[42] = "not id";
  useKeys(names);
  EXPECT_EQ(keyIdOrDefault("id"), -1);
  useKeys({"a", "b"});
  EXPECT_EQ(keyIdOrDefault("User ID"), 50);  // 50 is free
}

TEST_F(KeyDictionary, NamesAndIdsConvertBothWays) {
  useKeys({"Name", "Orientation", "Jump Timeout"});
  EXPECT_EQ(keyIdFor("Orientation"), 1);
  EXPECT_EQ(keyNameFor(2), "Jump Timeout");
  // Three names have ids 0 to 2, so 3 is the first one out of range.
  EXPECT_THROW(keyNameFor(3), std::out_of_range);
  EXPECT_THROW(keyNameFor(-1), std::out_of_range);
  EXPECT_EQ(keyIdOrDefault("Jump Timeout"), 2);
  EXPECT_EQ(keyIdOrDefault("jump timeout"), -1);
}

TEST_F(KeyDictionary, KeyIdForLogsAndThrowsForAMissingName) {
  LogCapture log;
  try {
    (void)keyIdFor("Missing Key");
    FAIL() << "no exception";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "A key is not present");
  }
  // The exception text stays general; only the log line carries the missing name.
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"A key is not present: Missing Key"}));
  EXPECT_THROW((void)keyIdFor("id"), std::runtime_error);  // fallbacks are for readers only
}

struct LinesCase {
  // Becomes part of the test's name, where GoogleTest takes only letters, digits and underscores.
  const char* label;
  std::string text;
  QKKeyNameMap expected;
};

class KeysPackLines : public KeyDictionary, public ::testing::WithParamInterface<LinesCase> {};

TEST_P(KeysPackLines, GiveEachLineItsLineNumber) {
  EXPECT_EQ(read(scrambleKeysText(GetParam().text, 1)), GetParam().expected);
}

// The text is split at line feeds, so n of them give n + 1 lines, the last possibly empty. A
// repeated name keeps its first number but its second line still counts, which puts "value" at 2.
// The 70-character name is longer than the 64-byte key, so the key has to start over within it.
INSTANTIATE_TEST_SUITE_P(
    KeyDictionary, KeysPackLines,
    ::testing::Values(LinesCase{"final_line_feed", "Name\nvalue\n", {{"Name", 0}, {"value", 1}, {"", 2}}},
                      LinesCase{"no_final_line_feed", "Name\nvalue", {{"Name", 0}, {"value", 1}}},
                      LinesCase{"repeated_name", "Name\nName\nvalue", {{"Name", 0}, {"value", 2}}},
                      LinesCase{"empty_data", "", {{"", 0}}},
                      LinesCase{"carriage_return_kept", "Name\r\nvalue", {{"Name\r", 0}, {"value", 1}}},
                      LinesCase{"empty_line_inside", "a\n\nb", {{"a", 0}, {"", 1}, {"b", 2}}},
                      LinesCase{
                          "longer_than_the_key", std::string(70, 'x') + "\ny", {{std::string(70, 'x'), 0}, {"y", 1}}}),
    [](const auto& info) { return std::string(info.param.label); });

struct SeedCase {
  const char* label;
  std::string userId;
  std::uint32_t seed;
};

class KeysPackSeed : public KeyDictionary, public ::testing::WithParamInterface<SeedCase> {};

TEST_P(KeysPackSeed, ComesFromTheUserId) {
  gUserId = GetParam().userId;
  EXPECT_EQ(read(scrambleKeysText("Name\nvalue", GetParam().seed)), (QKKeyNameMap{{"Name", 0}, {"value", 1}}));

  std::array<std::uint8_t, 64> key{};
  makeKeysScrambleKey(key);
  // Scrambling is an XOR, so 64 zero bytes come out as the key itself, which can then be compared
  // byte by byte.
  std::vector<std::uint8_t> zeros = scrambleKeysText(std::string(64, '\0'), GetParam().seed);
  EXPECT_TRUE(std::equal(key.begin(), key.end(), zeros.begin()));
}

// A leading number in the user id is the seed: "42abc" gives 42, and -7 wraps to 4294967296 - 7 =
// 4294967289. Where a non-empty id yields 0, with or without a digit, the seed is the checksum of
// the whole id, so "0" and "0abc" differ.
INSTANTIATE_TEST_SUITE_P(
    KeyDictionary, KeysPackSeed,
    ::testing::Values(SeedCase{"number", "12345", 12345u}, SeedCase{"number_then_text", "42abc", 42u},
                      SeedCase{"leading_blanks", "  7", 7u}, SeedCase{"negative", "-7", 4294967289u},
                      SeedCase{"too_large_is_clamped", "99999999999", 2147483647u}, SeedCase{"zero", "0", crcOf("0")},
                      SeedCase{"zero_then_text", "0abc", crcOf("0abc")}, SeedCase{"empty", "", 0u},
                      SeedCase{"text", "a1b2-c3", crcOf("a1b2-c3")}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(KeyDictionary, WrongUserIdGivesWrongNames) {
  gUserId = "2";
  QKKeyNameMap map = read(scrambleKeysText("Name\nvalue", 1));
  EXPECT_EQ(map.count("Name"), 0u);
}

TEST_F(KeyDictionary, WithoutAUserIdSourceTheKeyUsesAnEmptyUserId) {
  // `SetUp` installs the source again before the next test of this fixture.
  setKeysUserIdSource(nullptr);
  EXPECT_EQ(read(scrambleKeysText("Name", 0)), (QKKeyNameMap{{"Name", 0}}));
}

// A "Keys.pack" as the tool writes it: the four fixed names at their fixed lines.
TEST_F(KeyDictionary, RebuiltFromKeysPackFindsTheFixedNamesAtTheirIds) {
  gUserId = "2024";
  std::vector<std::string> names(64);
  for (std::size_t i = 0; i < names.size(); ++i) names[i] = "Attribute " + std::to_string(i);
  names[10] = "value";
  names[33] = "Class Name";
  names[42] = "id";
  names[50] = "User ID";
  names[0] = "Name";
  std::string text;
  // The last name gets a line feed too, so 64 names make 65 lines.
  for (const std::string& name : names) text += name + "\n";
  rebuildKeyDictionary(read(scrambleKeysText(text, 2024)));

  EXPECT_EQ(keyIdOrDefault("Name"), 0);
  EXPECT_EQ(keyIdOrDefault("value"), 10);
  EXPECT_EQ(keyIdOrDefault("Class Name"), 33);
  EXPECT_EQ(keyIdOrDefault("id"), 42);
  EXPECT_EQ(keyIdOrDefault("User ID"), 50);
  EXPECT_EQ(keyNameFor(63), "Attribute 63");
  EXPECT_EQ(keyNameFor(64), "");  // the empty line after the last line feed
  EXPECT_THROW(keyNameFor(65), std::out_of_range);
}

}  // namespace

namespace {

// --- the writer's side -----------------------------------------------------------------------------

TEST_F(KeyDictionary, LayOutPutsTheFixedNamesOnTheirLinesAndFillsTheRest) {
  const std::vector<std::string> few = layOutKeyNames({"id", "Name", "children", "value"});
  ASSERT_EQ(few.size(), 51u);  // up to "User ID"
  EXPECT_EQ(few[0], "Name");
  EXPECT_EQ(few[1], "children");
  EXPECT_EQ(few[10], "value");
  EXPECT_EQ(few[33], "Class Name");
  EXPECT_EQ(few[42], "id");
  EXPECT_EQ(few[50], "User ID");
  EXPECT_EQ(few[2], "");

  std::set<std::string> many;
  // Starting at 100 keeps every number three digits long, so the set's byte order is also the
  // numeric order.
  for (int i = 0; i < 60; ++i) many.insert("key " + std::to_string(100 + i));
  const std::vector<std::string> lines = layOutKeyNames(many);
  EXPECT_EQ(lines.size(), 64u);  // 60 names and the 4 fixed ones, no empty line
  EXPECT_EQ(std::count(lines.begin(), lines.end(), ""), 0);
  EXPECT_EQ(lines[9], "key 109");
  EXPECT_EQ(lines[10], "value");
  EXPECT_EQ(lines[11], "key 110");
}

TEST_F(KeyDictionary, WrittenKeysPackReadsBackAsItsLines) {
  // This id has no leading number, so its seed comes from the checksum of the text.
  gUserId = "Project 9";
  const std::vector<std::string> lines = layOutKeyNames({"Name", "children", "Jump Timeout"});
  const QKKeyNameMap map = read(writeKeysDictionary(lines));
  EXPECT_EQ(map.at("Jump Timeout"), 0);  // in the set's (byte) order
  EXPECT_EQ(map.at("Name"), 1);
  EXPECT_EQ(map.at("children"), 2);
  EXPECT_EQ(map.at("User ID"), 50);
  EXPECT_TRUE(hasFixedKeyIds(map));
  // The same bytes read for another project are noise.
  std::vector<std::uint8_t> bytes = writeKeysDictionary(lines);
  gUserId = "Project 8";
  EXPECT_FALSE(hasFixedKeyIds(read(bytes)));
}

TEST_F(KeyDictionary, RebuildForNamesMakesTheirDictionary) {
  rebuildKeyDictionaryFor({"Name", "children"});
  EXPECT_EQ(keyIdFor("Name"), 0);
  // `keyIdFor` ignores fallbacks, so this shows that "id" was really added to the dictionary.
  EXPECT_EQ(keyIdFor("id"), 42);
  EXPECT_EQ(keyNameFor(1), "children");
}

TEST_F(KeyDictionary, FixedIdsMustAllStandAtTheirLines) {
  QKKeyNameMap map = {{"value", 10}, {"Class Name", 33}, {"id", 42}, {"User ID", 50}};
  EXPECT_TRUE(hasFixedKeyIds(map));
  // One fixed name a single line off is enough to reject the map, as is a missing one.
  map["id"] = 41;
  EXPECT_FALSE(hasFixedKeyIds(map));
  map.erase("id");
  EXPECT_FALSE(hasFixedKeyIds(map));
}

// A line feed inside a name would read back as two names and shift the id of each name after it.
TEST_F(KeyDictionary, NameWithALineFeedCannotBeWritten) {
  EXPECT_THROW(writeKeysDictionary({"two\nlines"}), std::invalid_argument);
}

}  // namespace
