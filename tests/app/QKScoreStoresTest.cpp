// The score, checkpoint and lock-state tables and their texts.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/settings/QKScoreStores.h"

namespace {

// Drives the record tables through their text form and back: a test fills a table, formats it,
// parses the text or a hand-written one, then looks records up again by name. The tables and the
// listener list are shared by the whole process, so the fixture empties them before and after a
// test. Parsing replaces a table's contents, which is why references taken earlier are not used
// after it. The two strings here stand behind the name sources that some tests install to choose
// the current world and checkpoint.
std::string gWorld;
std::string gCheckpoint;
// Takes no arguments, so a test changes the answer by assigning gWorld, even after the source is
// installed. An empty string means no world is being played.
std::string worldName() { return gWorld; }
std::string checkpointName() { return gCheckpoint; }

class ScoreStores : public ::testing::Test {
 protected:
  void SetUp() override { clearAll(); }
  // Listeners left behind would hold references to a finished test's locals, and installed name
  // sources would change what the next test sees as current, so both go along with the tables.
  void TearDown() override {
    clearAll();
    installWorldNameSources(nullptr, nullptr);
  }
  static void clearAll() {
    scoreRecords.clear();
    checkpointRecords.clear();
    lockStates().clear();
    lockStateListeners.clear();
    gWorld.clear();
    gCheckpoint.clear();
  }
};

// The empty key is the global record and is written as <qkp_score_global>. Each counter writes
// best, total and a snapshot flag, followed by three numbers when the flag is 1. Here distance
// gives "12.5 30.25 0", points "3 7 1 1 2 3" and coins "0 9 0".
TEST_F(ScoreStores, ARecordWritesAndReadsBackInTheCurrentLayout) {
  QKScoreRecord& global = scoresForWorld("");
  global.distance.best = 12.5f;
  global.distance.total = 30.25f;
  global.points.best = 3;
  global.points.total = 7;
  global.points.snapshot = std::array<int, 3>{1, 2, 3};
  global.coins.total = 9;
  const std::string text = scoreStoreFormat();
  EXPECT_EQ(text, "<qkp_score_global>:12.5 30.25 0 3 7 1 1 2 3 0 9 0");

  // The marker name has to turn back into the empty key, or the global scores would end up under a
  // world of that name.
  scoreStoreParse("1.0", text, true);
  ASSERT_EQ(scoreRecords.count(""), 1u);
  const QKScoreRecord& read = scoreRecords.at("");
  EXPECT_FLOAT_EQ(read.distance.best, 12.5f);
  EXPECT_FLOAT_EQ(read.distance.total, 30.25f);
  // A flag of 0 reads back as no snapshot at all, which differs from a snapshot of three zeros.
  EXPECT_FALSE(read.distance.snapshot.has_value());
  EXPECT_EQ(read.points.best, 3);
  EXPECT_EQ(read.points.total, 7);
  EXPECT_EQ(read.points.snapshot, (std::array<int, 3>{1, 2, 3}));
  EXPECT_EQ(read.coins.best, 0);
  EXPECT_EQ(read.coins.total, 9);
}

// The best distance is rounded to 1234.5679, eight digits counted across the decimal point. The
// other eight fields are the remaining totals, bests and flags, all 0.
TEST_F(ScoreStores, FloatsKeepEightSignificantDigits) {
  scoresForWorld("Moon").distance.best = 1234.56789f;
  EXPECT_EQ(scoreStoreFormat(), "Moon:1234.5679 0 0 0 0 0 0 0 0");
}

// One stored text and what it must read as. The total distance is 2.5 in each row, so the test
// holds that number itself.
struct LegacyCase {
  const char* name;
  const char* version;
  const char* text;
  float distanceBest;
  int pointsTotal;
  int coinsTotal;
  // Concerns the distance counter only; points and coins have no snapshot in these rows.
  bool snapshot;
};

// Both layouts carry the same scores at different positions. With six numbers, points are the
// third and fourth. With twelve, distance takes "1.5 2.5 1 7 8 9", points "3 4 0" and coins "5 6
// 0". Reading one layout as the other would therefore give a wrong points or coins total.
const LegacyCase kLayouts[] = {
    // Five blanks after the name: six numbers without snapshots.
    {"LegacyWithoutVersion", "", "World:1.5 2.5 3 4 5 6", 1.5f, 4, 6, false},
    // More blanks: the current layout, whatever the version says.
    {"CurrentWithoutVersion", "", "World:1.5 2.5 1 7 8 9 3 4 0 5 6 0", 1.5f, 4, 6, true},
    {"CurrentWithVersion", "2.0", "World:1.5 2.5 1 7 8 9 3 4 0 5 6 0", 1.5f, 4, 6, true},
};

class ScoreLayout : public ScoreStores, public ::testing::WithParamInterface<LegacyCase> {};

TEST_P(ScoreLayout, TheLayoutFollowsTheVersionAndTheNumberOfFields) {
  scoreStoreParse(GetParam().version, GetParam().text, false);
  ASSERT_EQ(scoreRecords.size(), 1u);
  const QKScoreRecord& world = scoreRecords.at("World");
  EXPECT_FLOAT_EQ(world.distance.best, GetParam().distanceBest);
  EXPECT_FLOAT_EQ(world.distance.total, 2.5f);
  EXPECT_EQ(world.points.total, GetParam().pointsTotal);
  EXPECT_EQ(world.coins.total, GetParam().coinsTotal);
  EXPECT_EQ(world.distance.snapshot.has_value(), GetParam().snapshot);
}

INSTANTIATE_TEST_SUITE_P(ScoreStores, ScoreLayout, ::testing::ValuesIn(kLayouts),
                         [](const auto& info) { return std::string(info.param.name); });

// With the last argument false, the running game's current values survive the parse, and stored
// bests and totals are lifted to at least the current value. For Desert, points of 50 beat the
// stored 10 and 20, so both become 50, while a distance of 80 leaves the stored best of 100 alone.
TEST_F(ScoreStores, AReloadKeepsCurrentValuesAndRaisesBestAndTotal) {
  QKScoreRecord& world = scoresForWorld("Desert");
  world.points.current = 50;
  world.distance.current = 80.0f;
  scoresForWorld("Sea").coins.current = 2;
  scoreStoreParse("1", "Desert:100 200 0 10 20 0 0 0 0;Sea:0 0 0 0 0 0 5 9 0", false);
  const QKScoreRecord& desert = scoreRecords.at("Desert");
  EXPECT_EQ(desert.points.current, 50);
  EXPECT_EQ(desert.points.best, 50);
  EXPECT_EQ(desert.points.total, 50);
  EXPECT_FLOAT_EQ(desert.distance.current, 80.0f);
  EXPECT_FLOAT_EQ(desert.distance.best, 100.0f);
  EXPECT_EQ(scoreRecords.at("Sea").coins.current, 2);
  EXPECT_EQ(scoreRecords.at("Sea").coins.best, 5);

  // Asked to, the reload starts every current value at 0; a name read twice keeps the first.
  scoreStoreParse("1", "Desert:1 1 0 1 1 0 1 1 0;Desert:9 9 0 9 9 0 9 9 0;:5 5 0 5 5 0 5 5 0", true);
  // Only Desert remains: the record with an empty name is dropped, since the global record is
  // stored under its own marker and not under a blank name.
  ASSERT_EQ(scoreRecords.size(), 1u);
  EXPECT_EQ(scoreRecords.at("Desert").points.current, 0);
  EXPECT_EQ(scoreRecords.at("Desert").points.best, 1);
}

// An empty text still empties the table, so Old is gone. A name without a colon becomes a record
// of zeros, and in "3 x" the best is read as 3 while the unreadable total becomes 0.
TEST_F(ScoreStores, EmptyOrDamagedTextsGiveEmptyTablesOrZeros) {
  scoresForWorld("Old");
  scoreStoreParse("1", "", false);
  EXPECT_TRUE(scoreRecords.empty());
  scoreStoreParse("1", "NoColon;Half:3 x", false);
  EXPECT_EQ(scoreRecords.at("NoColon").points.best, 0);
  EXPECT_FLOAT_EQ(scoreRecords.at("Half").distance.best, 3.0f);
  EXPECT_FLOAT_EQ(scoreRecords.at("Half").distance.total, 0.0f);
}

TEST_F(ScoreStores, SnapshotsRestartsAndResets) {
  QKScoreRecord& world = scoresForWorld("Hills");
  world.points.current = 7;
  world.points.best = 9;
  world.coins.current = 2;
  // Copies the current values into the snapshots. Distance gets one too although it is still 0, so
  // afterwards a snapshot exists for it.
  world.syncStored();
  EXPECT_EQ(world.points.stored(), 7);
  EXPECT_EQ(world.coins.stored(), 2);
  EXPECT_EQ(world.distance.snapshot, (std::array<float, 3>{0.0f, 0.0f, 0.0f}));

  // With false, the current and stored values return to 0 but the best of 9 stays; passing true
  // below clears the best as well.
  world.reset(false);
  EXPECT_EQ(world.points.current, 0);
  EXPECT_EQ(world.points.stored(), 0);
  EXPECT_EQ(world.points.best, 9);
  world.resetCurrent(true);
  EXPECT_EQ(world.points.best, 0);

  scoresForWorld("").coins.current = 4;
  scoresForWorld("").coins.best = 6;
  scoresForWorld("Hills").points.current = 3;
  // These flags reach the global record's coins, both current and best, while the points of Hills
  // stay at 3. The last flag on its own leaves those points alone too.
  resetScoreCounters(false, false, true, true);
  EXPECT_EQ(scoresForWorld("").coins.current, 0);
  EXPECT_EQ(scoresForWorld("").coins.best, 0);
  EXPECT_EQ(scoresForWorld("Hills").points.current, 3);
  resetScoreCounters(false, false, false, true);
  EXPECT_EQ(scoresForWorld("Hills").points.current, 3);
}

// The global 100 must stay out of the sum, or points would be counted beside the worlds they came
// from: 3 + 4 gives 7.
TEST_F(ScoreStores, SumsLeaveTheGlobalRecordOutAndTheCurrentWorldComesFromTheScreens) {
  scoresForWorld("").points.current = 100;
  scoresForWorld("A").points.current = 3;
  scoresForWorld("B").points.current = 4;
  scoresForWorld("B").distance.current = 2.5f;
  scoresForWorld("B").coins.current = 1;
  EXPECT_EQ(sumCurrentPoints(), 7);
  EXPECT_FLOAT_EQ(sumCurrentDistance(), 2.5f);
  EXPECT_EQ(sumCurrentCoins(), 1);

  // The global record is the fallback twice over: when no source is installed, and when the
  // installed source returns an empty name.
  EXPECT_EQ(&currentWorldScores(), &scoreRecords.at(""));
  installWorldNameSources(worldName, checkpointName);
  EXPECT_EQ(&currentWorldScores(), &scoreRecords.at(""));
  gWorld = "A";
  EXPECT_EQ(&currentWorldScores(), &scoreRecords.at("A"));
}

// A checkpoint writes position, camera position, distance and index, in that order, then three
// numbers for each paid power-up: its number and its origin.
TEST_F(ScoreStores, CheckpointsWriteReadAndBelongToThePlayedWorld) {
  QKCheckpointRecord& cave = checkpointRecords["Cave"];
  cave.position = engine::Vec2(10.5f, -2.0f);
  cave.cameraPosition = engine::Vec2(3.0f, 4.0f);
  cave.distance = 1400.0f;
  cave.index = 12;
  const std::string text = checkpointStoreFormat();
  EXPECT_EQ(text, "Cave:10.5 -2 3 4 1400 12");
  // The nameless record is dropped and the second Cave, all zeros, does not replace the first, so
  // the index stays 12.
  checkpointStoreParse(text + ";:1 2 3 4 5 6;Cave:0 0 0 0 0 0");
  ASSERT_EQ(checkpointRecords.size(), 1u);
  EXPECT_EQ(checkpointRecords.at("Cave").index, 12);
  EXPECT_EQ(checkpointRecords.at("Cave").position, engine::Vec2(10.5f, -2.0f));
  EXPECT_TRUE(checkpointRecords.at("Cave").paidPowerups.empty());

  // The power-ups paid before the checkpoint read back exactly (an origin far along a level
  // needs every digit of a float); kept ones are not kept twice, and a list cut short ends where
  // its last whole entry does.
  QKCheckpointRecord& kept = checkpointRecords.at("Cave");
  const engine::Vec2 far(123456.79f, -0.1f);
  kept.keepPaid({7, far});
  kept.keepPaid({3, engine::Vec2::ZERO});
  kept.keepPaid({7, far});
  checkpointStoreParse(checkpointStoreFormat());
  const QKCheckpointRecord& read = checkpointRecords.at("Cave");
  ASSERT_EQ(read.paidPowerups.size(), 2u);
  EXPECT_EQ(read.paidPowerups[1].origin, far);
  // Origins match within a tolerance: half a unit away is still the same power-up, two units away
  // is another. The number has to match as well, as the check with 4 shows.
  EXPECT_TRUE(read.paidBefore(7, far + engine::Vec2(0.5f, 0.0f)));
  EXPECT_FALSE(read.paidBefore(7, far + engine::Vec2(2.0f, 0.0f)));
  EXPECT_TRUE(read.paidBefore(3, engine::Vec2::ZERO));
  EXPECT_FALSE(read.paidBefore(4, engine::Vec2::ZERO));
  // After the index come the whole entry "3 0 0" and then "7 5 x", which breaks off at the x.
  // Reading stops there, so "9 1" is not taken as the start of another entry, and the checkpoint
  // itself is kept.
  checkpointStoreParse("Cave:10.5 -2 3 4 1400 12 3 0 0 7 5 x 9 1");
  EXPECT_EQ(checkpointRecords.at("Cave").index, 12);
  ASSERT_EQ(checkpointRecords.at("Cave").paidPowerups.size(), 1u);
  EXPECT_TRUE(checkpointRecords.at("Cave").paidBefore(3, engine::Vec2::ZERO));
  // A list longer than a record keeps is read no further, repeated entries counted too.
  std::string repeated = "Cave:10.5 -2 3 4 1400 12";
  // Fills the limit with copies of one entry. They collapse into a single kept power-up, yet the 6
  // that follows is still not read, so a long text cannot prolong the parse by repeating itself.
  for (std::size_t entry = 0; entry < QKCheckpointRecord::kMostPaidPowerups; ++entry) repeated += " 5 0 0";
  checkpointStoreParse(repeated + " 6 0 0");
  EXPECT_TRUE(checkpointRecords.at("Cave").paidBefore(5, engine::Vec2::ZERO));
  EXPECT_FALSE(checkpointRecords.at("Cave").paidBefore(6, engine::Vec2::ZERO));
  checkpointStoreParse("Cave:10.5 -2 3 4 1400 12");

  // Null means no checkpoint world is known, either without a source or with an empty name. Once a
  // name is given, a missing record is created with index -1 and zero positions, so callers get a
  // pointer into the table that clearing it invalidates.
  EXPECT_EQ(currentCheckpoint(), nullptr);
  installWorldNameSources(worldName, checkpointName);
  EXPECT_EQ(currentCheckpoint(), nullptr);
  gCheckpoint = "Forest";
  QKCheckpointRecord* forest = currentCheckpoint();
  ASSERT_NE(forest, nullptr);
  EXPECT_EQ(forest->index, -1);
  EXPECT_EQ(forest->position, engine::Vec2::ZERO);
  clearCheckpointRecords();
  EXPECT_TRUE(checkpointRecords.empty());
}

// A record that would place the hero, the camera or the sections beyond what the physics world
// holds is set aside by name; the records beside it, and one just within the bound, are kept.
TEST_F(ScoreStores, ACheckpointBeyondWhatTheWorldHoldsIsSetAsideByName) {
  // Six numbers in stored order and whether the record survives. The refused rows put the excess
  // in the position, the camera or the distance, so a check of the position alone would not be
  // enough. 1e7 passes with either sign and 2e7 does not.
  struct Case {
    const char* values;
    bool kept;
  };
  const Case cases[] = {
      {"1e20 1e20 0 0 0 -1", false},      {"3e38 3e38 0 0 0 -1", false},      {"-3e38 5 0 0 0 -1", false},
      {"5 1e8 0 0 0 -1", false},          {"5 5 2e7 0 0 -1", false},          {"5 5 0 -1e30 0 -1", false},
      {"5 5 0 0 1e12 2", false},          {"1e9 1e9 0 0 0 -1", false},        {"1e7 -1e7 1e7 -1e7 1e7 3", true},
      {"9999999 5 120 0 350.25 2", true}, {"120.5 -40 100 0 350.25 2", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.values);
    std::string setAside;
    // The doubtful record sits between two good ones, which shows that parsing carries on after
    // setting one aside.
    checkpointStoreParse(std::string("Cave:1 2 3 4 5 6;World1:") + c.values + ";Sea:7 8 9 10 11 12", &setAside);
    EXPECT_EQ(checkpointRecords.count("World1"), c.kept ? 1u : 0u);
    EXPECT_EQ(setAside, c.kept ? "" : "PQK_Checkpoints record \"World1\" beyond what the world holds");
    ASSERT_EQ(checkpointRecords.count("Cave"), 1u);
    EXPECT_EQ(checkpointRecords.at("Cave").index, 6);
    EXPECT_EQ(checkpointRecords.at("Sea").position, engine::Vec2(7.0f, 8.0f));
    // Not written again by the next save.
    EXPECT_EQ(checkpointStoreFormat().find("World1") != std::string::npos, c.kept);
  }
  std::string setAside;
  // Several records set aside are listed in one string, joined by a comma and a space.
  checkpointStoreParse("A:1e20 0 0 0 0 0;B:0 1e20 0 0 0 0", &setAside);
  EXPECT_EQ(setAside,
            "PQK_Checkpoints record \"A\" beyond what the world holds, PQK_Checkpoints record \"B\" beyond what "
            "the world holds");
}

// A record with a value missing, or one that is no number the world can use, is set aside by
// name as a far one is; before, the values from there on read as 0 and put the hero at the
// world's origin, under its ground.
TEST_F(ScoreStores, ACheckpointWithAValueMissingOrUnreadableIsSetAside) {
  // Starts with no values at all and goes on to lists that are too short. The long indexes do not
  // fit an int and 1e39 does not fit a float, so both are refused rather than clamped.
  std::vector<std::string> damaged = {"",
                                      "100",
                                      "100 100 0",
                                      "100 100 0 0",
                                      "100 100 0 0 0",
                                      "100 x 0 0 0 -1",
                                      "100 100 0 0 0 99999999999",
                                      "100 100 0 0 0 -99999999999",
                                      "1e39 100 0 0 0 -1"};
  const std::vector<std::string> fields = {"100", "200", "-3", "4", "350", "-1"};
  // Puts each of five spellings into each of six fields, adding 30 texts to the nine above. Number
  // parsers commonly accept these words, so being parsed is not enough for a value to count as
  // usable.
  for (std::size_t field = 0; field < fields.size(); ++field) {
    for (const char* unreadable : {"inf", "-inf", "nan", "INF", "NaN"}) {
      std::vector<std::string> values = fields;
      values[field] = unreadable;
      std::string text;
      for (const std::string& value : values) text += (text.empty() ? "" : " ") + value;
      damaged.push_back(text);
    }
  }
  for (const std::string& values : damaged) {
    SCOPED_TRACE(values);
    std::string setAside;
    checkpointStoreParse("Cave:1 2 3 4 5 6;World1:" + values + ";Sea:7 8 9 10 11 12", &setAside);
    EXPECT_EQ(checkpointRecords.count("World1"), 0u);
    EXPECT_EQ(setAside, "PQK_Checkpoints record \"World1\" beyond what the world holds");
    ASSERT_EQ(checkpointRecords.count("Cave"), 1u);
    EXPECT_EQ(checkpointRecords.at("Cave").index, 6);
    EXPECT_EQ(checkpointRecords.at("Sea").position, engine::Vec2(7.0f, 8.0f));
    EXPECT_EQ(checkpointStoreFormat().find("World1"), std::string::npos);
  }
  // What a save writes reads back, a cleared record and the longest index too.
  for (const char* values : {"100 200 -3 4 350 -1", "0 0 0 0 0 -1", "1 2 3 4 5 2147483647", "1 2 3 4 5 -2147483648"}) {
    SCOPED_TRACE(values);
    std::string setAside;
    checkpointStoreParse(std::string("World1:") + values, &setAside);
    EXPECT_EQ(setAside, "");
    ASSERT_EQ(checkpointRecords.count("World1"), 1u);
    EXPECT_EQ(checkpointStoreFormat(), std::string("World1:") + values);
  }
}

// Once the worlds are known, a record whose section the world does not have is set aside too.
TEST_F(ScoreStores, ACheckpointOfASectionTheWorldDoesNotHaveIsSetAside) {
  // Answers whether a world has a section. Worlds other than World1 accept any index, so Cave
  // stays; World1 accepts only 7 and -1, the index a new record starts with.
  const QKCheckpointSectionHeld sections = [](const std::string& name, int index) {
    return name != "World1" || index == -1 || index == 7;
  };
  for (const auto& [index, kept] : std::vector<std::pair<const char*, bool>>{
           {"7", true}, {"-1", true}, {"5", false}, {"2147483647", false}, {"-7", false}}) {
    SCOPED_TRACE(index);
    std::string setAside;
    checkpointStoreParse(std::string("Cave:1 2 3 4 5 6;World1:100 100 0 0 0 ") + index, &setAside, sections);
    EXPECT_EQ(checkpointRecords.count("World1"), kept ? 1u : 0u);
    EXPECT_EQ(setAside, kept ? "" : "PQK_Checkpoints record \"World1\" beyond what the world holds");
    EXPECT_EQ(checkpointRecords.count("Cave"), 1u);
  }
}

// Listeners are told in the order they were added, and one owner may add several. The third, also
// owned by first, removes both of that owner's entries during the call; second must still be told
// exactly once, and the next parse reaches only second.
TEST_F(ScoreStores, LockStatesReadTellEveryListenerEvenWhenTheTextIsEmpty) {
  std::vector<std::string> calls;
  int first = 0;
  int second = 0;
  addLockStateListener(&first, [&calls] { calls.push_back("first"); });
  addLockStateListener(&second, [&calls] { calls.push_back("second"); });
  // A listener that leaves while the others are told.
  addLockStateListener(&first, [&first] { removeLockStateListeners(&first); });

  lockStates()["Gate"] = true;
  lockStateStoreParse("");
  EXPECT_TRUE(lockStates().empty());
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "second"}));

  calls.clear();
  lockStateStoreParse("Gate:1;Door:0;:1");
  EXPECT_EQ(calls, std::vector<std::string>{"second"});
  EXPECT_TRUE(lockStates().at("Gate"));
  EXPECT_FALSE(lockStates().at("Door"));
  // Unlike scores and checkpoints, a lock state with an empty name is kept. It is erased along
  // with Door so that the formatted text holds a single record.
  EXPECT_TRUE(lockStates().at(""));
  lockStates().erase("");
  lockStates().erase("Door");
  EXPECT_EQ(lockStateStoreFormat(), "Gate:1");
}

// Stored files separate names from values with ":" and records with ";"; a name holding either
// does not come back as it was written.
TEST_F(ScoreStores, NamesWithTheSeparatorsDoNotReadBackAsWritten) {
  // The text is cut at ";" before names are looked for, so "A;B:1" falls apart into A and "B:1",
  // and neither piece has the old name.
  lockStates()["Area:North"] = false;
  lockStates()["A;B"] = true;
  lockStateStoreParse(lockStateStoreFormat());
  EXPECT_EQ(lockStates().count("Area:North"), 0u);
  EXPECT_EQ(lockStates().count("A;B"), 0u);

  checkpointRecords["Level:2"].index = 4;
  checkpointStoreParse(checkpointStoreFormat());
  EXPECT_EQ(checkpointRecords.count("Level:2"), 0u);
  // "Level" with "2:0 0 0 0 0 4": no record a world can use.
  EXPECT_EQ(checkpointRecords.count("Level"), 0u);

  // Scores lose such a name in the same way: the text splits into World, without values, and a
  // record named 1 that takes the numbers.
  scoresForWorld("World;1").points.best = 5;
  scoreStoreParse("1", scoreStoreFormat(), true);
  EXPECT_EQ(scoreRecords.count("World;1"), 0u);
}

}  // namespace
