// The scripts' settings in the save data, on a real script host with the player's start-up
// scripts: a save writes what "SettingsToJSON" gives, a load hands it to "JSONToSettings", a reset
// calls "ResetSettings".
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "app/settings/QKPSettingsController.h"
#include "engine/EngineTestSupport.h"
#include "engine/platform/UserDefault.h"
#include "script/host/QKScriptMemoryGate.h"
#include "scriptclasses/QKScriptSettings.h"
#include "scriptclasses/ScriptSettingsTestSupport.h"
#include "support/LogCapture.h"
#include "support/ScriptTestHost.h"

namespace {

class ScriptSettings : public scripttest::SettingsStoreTest {
 protected:
  void SetUp() override {
    SettingsStoreTest::SetUp();
    scripttest::startHost(scripttest::playerResources());
  }
  static std::string storedSettings() {
    engine::UserDefault::purgeSharedUserDefault();
    return engine::UserDefault::getInstance()->getStringForKey("SettingsJS");
  }
  static std::string scriptSettings() { return scripttest::run("JSON.stringify(Settings)").value; }
  // Puts `text` in the store as the settings a save wrote.
  static void storeText(const std::string& text) {
    engine::UserDefault::getInstance()->setStringForKey("SettingsJS", text);
    ASSERT_TRUE(engine::UserDefault::getInstance()->flush());
  }
  // The load's line: the stored settings were not restored, and why (its start); nothing said of
  // them as unreadable.
  static void expectNotRestored(const LogCapture& log, const std::string& why) {
    EXPECT_TRUE(log.containsFragment("[QKPSettingsController] the scripts' settings stored in " +
                                     engine::UserDefault::getXMLFilePath() + " were not restored (" + why))
        << ::testing::PrintToString(log.lines()).substr(0, 4000);
    EXPECT_FALSE(log.containsFragment("cannot be read"));
  }
  // A stored text the load did not restore is still the store's: no copy of it set aside as
  // damaged, and a save keeps it.
  static void expectKeptNotSetAside(const std::string& text) {
    const std::filesystem::path folder = std::filesystem::path(engine::UserDefault::getXMLFilePath()).parent_path();
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      EXPECT_EQ(entry.path().filename().string().find(".damaged-"), std::string::npos) << entry.path();
    }
    QKPSettingsController::getInstance()->save();
    EXPECT_EQ(storedSettings(), text);
  }
};

TEST_F(ScriptSettings, ASaveKeepsThemALoadGivesThemBackAResetEmptiesThem) {
  QKPSettingsController* settings = QKPSettingsController::getInstance();
  ASSERT_TRUE(scripttest::run("Settings.level = 3; Settings.name = 'Ann'").ok);
  {
    LogCapture log;
    settings->save();
    EXPECT_TRUE(log.contains("save: {\"level\":3,\"name\":\"Ann\"}"));
    EXPECT_FALSE(log.contains("save JS error"));
  }
  EXPECT_EQ(storedSettings(), "{\"level\":3,\"name\":\"Ann\"}");
  settings->reset(false);
  EXPECT_EQ(scriptSettings(), "{}");
  settings->load();
  EXPECT_EQ(scriptSettings(), "{\"level\":3,\"name\":\"Ann\"}");

  // A game script's own function that fails: its error line, and the stored text stays.
  ASSERT_TRUE(scripttest::run("SettingsToJSON = function () { throw new Error('no settings'); }").ok);
  LogCapture log;
  settings->save();
  EXPECT_TRUE(log.contains("save JS error"));
  EXPECT_TRUE(log.containsFragment("no settings"));
  EXPECT_EQ(storedSettings(), "{\"level\":3,\"name\":\"Ann\"}");
}

// What the player's start-up scripts cannot take back: the load says so in one line with the
// scripts' reason (no script error line of its own), keeps the file and starts with no settings.
struct UnreadableTextCase {
  const char* name;
  std::string stored;
  const char* reason;  // the start of the reason the line gives
};

std::string nestedArrays(int depth) { return "{\"a\":" + std::string(depth, '[') + std::string(depth, ']') + "}"; }

const UnreadableTextCase kUnreadableTexts[] = {
    {"NotJson", "level=3", "SyntaxError: JSON.parse: unexpected character"},
    {"AnArray", "[1,2]", "TypeError: the stored settings are an array, not an object"},
    {"ANumber", "5", "TypeError: the stored settings are a number, not an object"},
};

class UnreadableStoredSettings : public ScriptSettings, public ::testing::WithParamInterface<UnreadableTextCase> {
 protected:
  void TearDown() override {
    ScriptSettings::TearDown();
    const std::filesystem::path store = engine::UserDefault::getXMLFilePath();
    for (const auto& entry : std::filesystem::directory_iterator(store.parent_path())) {
      if (entry.path().filename().string().rfind("UserDefault.xml.damaged-", 0) == 0) {
        std::filesystem::remove(entry.path());
      }
    }
  }
};

TEST_P(UnreadableStoredSettings, AreSaidWithTheScriptsReasonAndTheGameStartsWithout) {
  engine::UserDefault::getInstance()->setStringForKey("SettingsJS", GetParam().stored);
  ASSERT_TRUE(engine::UserDefault::getInstance()->flush());
  QKPSettingsController* settings = QKPSettingsController::getInstance();
  ASSERT_TRUE(scripttest::run("Settings.before = 1").ok);
  LogCapture log;
  settings->load();
  const std::vector<std::string> lines = log.lines();
  const std::string said = "[QKPSettingsController] the scripts' settings stored in " +
                           engine::UserDefault::getXMLFilePath() + " cannot be read (" + GetParam().reason;
  EXPECT_EQ(
      std::count_if(lines.begin(), lines.end(), [&said](const std::string& line) { return line.rfind(said, 0) == 0; }),
      1)
      << ::testing::PrintToString(lines);
  EXPECT_EQ(
      std::count_if(lines.begin(), lines.end(), [](const std::string& line) { return line.rfind("E: ", 0) == 0; }), 0)
      << ::testing::PrintToString(lines);
  EXPECT_TRUE(log.containsFragment(": the file is kept as " + engine::UserDefault::getXMLFilePath() + ".damaged-"));
  EXPECT_EQ(scriptSettings(), "{}");
}

INSTANTIATE_TEST_SUITE_P(ScriptSettings, UnreadableStoredSettings, ::testing::ValuesIn(kUnreadableTexts),
                         [](const auto& info) { return std::string(info.param.name); });

// Settings the scripts cannot give as text: the save says why in one line (no script error line of
// its own), is not complete, and the text saved before stays.
struct UnsavableCase {
  const char* name;
  const char* script;
  const char* reason;
};

const UnsavableCase kUnsavable[] = {
    {"ACyclicObject", "Settings.self = Settings", "TypeError: cyclic object value"},
    // Deeper than JSON.stringify reaches on the stack: said as the depth a save keeps.
    {"NestedDeep", "var o = {}; for (var i = 0; i < 100000; i++) o = {a: o}; Settings.deep = o",
     "the settings nest deeper than the 2000 levels a save keeps"},
    {"AFunctionThatGivesANumber", "SettingsToJSON = function () { return 5; }",
     "SettingsToJSON gave number, not a text"},
    {"NoFunction", "SettingsToJSON = undefined", "TypeError: "},
    // A rope of 2^29 characters, read after the call (no script runs): refused by its length,
    // never flattened.
    {"ATextLongerThanASaveKeeps",
     "SettingsToJSON = function () {\n  var x = 'x';\n  for (var i = 0; i < 29; i++) x += x;\n"
     "  return '{\"a\":\"' + x + '\"}';\n}",
     "SettingsToJSON gave a text of 536870920 characters, more than the 33554432 bytes a save keeps"},
    // The player's own text past what a save keeps: said of the settings, not of a function the
    // game never wrote; one byte over (its number is longer in the text than the look over the
    // settings counts it), and past what a save keeps before the text is made.
    {"SettingsOneBytePastWhatASaveKeeps", "Settings.a = 'x'.repeat(33554405); Settings.b = 12345; 0",
     "the settings' text is 33554433 characters, more than the 33554432 bytes a save keeps"},
    {"SettingsPastWhatASaveKeeps", "Settings.big = 'x'.repeat(40 << 20); 0",
     "RangeError: the settings' text would be longer than the 33554432 bytes a save keeps"},
    {"SettingsFarPastWhatASaveKeeps", "var part = 'x'.repeat(1 << 26); Settings.big = [part, part, part, part]; 0",
     "RangeError: the settings' text would be longer than the 33554432 bytes a save keeps"},
    {"AFunctionsTextNestedPastWhatASaveKeeps",
     "SettingsToJSON = function () { return '{\"a\":' + '['.repeat(2000) + ']'.repeat(2000) + '}'; }",
     "SettingsToJSON gave a text that nests deeper than the 2000 levels a save keeps"},
    // Told from the player's own without running a trap of the game's (outside any call's budget).
    {"AProxyInItsPlace",
     "SettingsToJSON = new Proxy(function () {}, {getOwnPropertyDescriptor: function () { for (;;) {} }}); 0",
     "SettingsToJSON gave undefined, not a text"},
    // The store would keep it cut at the NUL, and find it damaged at the next start.
    {"ATextWithANul", "SettingsToJSON = function () { return '{\"a\":\"\\0\"}'; }",
     "SettingsToJSON gave a text with a NUL character at byte 6, which a save cannot keep"},
    // What the next start could not read back within the scripts' bounds. JSON keeps no sharing:
    // one object referred to 400,000 times is read back as 400,000 objects, more than a restore may
    // put in the 16 MiB object heap.
    {"OneObjectReferredToPastWhatTheObjectHeapTakesReadBack",
     "var T = {t: 0}; Settings.grid = new Array(400000).fill(T); 0",
     "its text holds 400002 objects and arrays and 0 strings: about 16 MiB of object heap read back, past the 13 MiB a "
     "restore may take of 16 (a shared object is read back once per reference)"},
    // Reading a list back takes room for the list, for the parse's own list of its elements, and
    // for the text: more than the 256 MiB scripts may hold for 12,000,000 numbers.
    {"AListPastWhatScriptsMayHoldReadBack", "Settings.z = new Array(12000000).fill(0); 0",
     "reading its text back would take about 267 MiB at once (the text, an array of 12000000 elements, the parse's "
     "room), more than the 256 MiB scripts may hold"},
};

class UnsavableSettings : public ScriptSettings, public ::testing::WithParamInterface<UnsavableCase> {
 protected:
  // What is said is the settings' own fault, not the call budget's: the sanitized build on a busy
  // machine takes over 2 s to make the text of 12,000,000 numbers.
  void SetUp() override {
    ScriptSettings::SetUp();
    QKScriptHostSettings host;
    host.callBudget = std::chrono::seconds(30);
    scripttest::startHost(scripttest::playerResources(), host);
  }
};

TEST_P(UnsavableSettings, AreSaidWithTheReasonAndTheSavedOnesStay) {
  QKPSettingsController* settings = QKPSettingsController::getInstance();
  ASSERT_TRUE(scripttest::run("Settings.level = 3").ok);
  settings->save();
  ASSERT_TRUE(scripttest::run(GetParam().script).ok);
  LogCapture log;
  settings->save();
  const std::vector<std::string> lines = log.lines();
  ASSERT_EQ(lines.size(), 3u) << ::testing::PrintToString(lines);
  EXPECT_EQ(lines[1], "save JS error");
  const std::string said =
      "[QKPSettingsController] the scripts' settings were not saved (" + std::string(GetParam().reason);
  EXPECT_EQ(lines[2].rfind(said, 0), 0u) << lines[2];
  EXPECT_TRUE(lines[2].ends_with("): " + engine::UserDefault::getXMLFilePath() + " keeps the ones saved before"))
      << lines[2];
  EXPECT_EQ(storedSettings(), "{\"level\":3}");
}

INSTANTIATE_TEST_SUITE_P(ScriptSettings, UnsavableSettings, ::testing::ValuesIn(kUnsavable),
                         [](const auto& info) { return std::string(info.param.name); });

// Settings nested past what a save keeps are refused for their depth, on every save alike, however
// far past it they go (JSON.stringify reaches some of them on the stack, not others); as deep as a
// save keeps, they are saved, restored and saved again.
class NestedSettings : public ScriptSettings, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    ScriptSettings::SetUp();
    QKScriptHostSettings host;
    host.callBudget = std::chrono::seconds(30);  // the depth, not the time, decides
    scripttest::startHost(scripttest::playerResources(), host);
  }
  // The settings' own object counted: `depth` objects one within another.
  static std::string nest(int depth) {
    return "var o = 1; for (var i = 1; i < " + std::to_string(depth) + "; i++) o = {a: o}; Settings.deep = o; 0";
  }
};

TEST_P(NestedSettings, PastWhatASaveKeepsAreRefusedForTheirDepthEveryTime) {
  QKPSettingsController* settings = QKPSettingsController::getInstance();
  ASSERT_TRUE(scripttest::run("Settings.level = 3").ok);
  settings->save();
  ASSERT_TRUE(scripttest::run(nest(GetParam())).ok);
  {
    LogCapture log;
    settings->save();
    EXPECT_TRUE(
        log.contains("[QKPSettingsController] the scripts' settings were not saved (the settings nest deeper "
                     "than the 2000 levels a save keeps): " +
                     engine::UserDefault::getXMLFilePath() + " keeps the ones saved before"))
        << ::testing::PrintToString(log.lines());
  }
  for (int save = 0; save < 3; ++save) {
    std::string room;
    const QKScriptSettingsText text =
        QKSettingsScripts::current()->settingsToJson([&room]() -> std::string& { return room; });
    EXPECT_FALSE(text.made) << save;
    EXPECT_EQ(text.problem, "the settings nest deeper than the 2000 levels a save keeps") << save;
  }
  EXPECT_EQ(storedSettings(), "{\"level\":3}");
}

INSTANTIATE_TEST_SUITE_P(ScriptSettings, NestedSettings, ::testing::Values(2001, 4000, 10000, 100000));

TEST_F(ScriptSettings, NestedAsDeepAsASaveKeepsAreSavedRestoredAndSavedAgain) {
  QKPSettingsController* settings = QKPSettingsController::getInstance();
  ASSERT_TRUE(scripttest::run("var o = 1; for (var i = 0; i < 2000; i++) o = {a: o}; Settings = o; 0").ok);
  settings->save();
  const std::string saved = storedSettings();
  EXPECT_EQ(saved.size(), 2000u * 6 + 1);
  settings->reset(false);
  settings->load();
  LogCapture log;
  settings->save();
  EXPECT_FALSE(log.containsFragment("were not saved")) << ::testing::PrintToString(log.lines());
  EXPECT_EQ(storedSettings(), saved);
}

// Settings of long strings with what JSON escapes, pairs of surrogates cut by the pieces' bounds,
// the mark the pieces stand as in the text, String objects and toJSON (which counts its reads).
const char kLongStrings[] =
    "var piece = 1 << 18, mark = '\\u0000qk-settings-piece\\u0000'; Settings = {};\n"
    "Settings.escaped = 'a\"b\\\\c\\n\\u0001\\ud83d\\ude00'.repeat(piece / 4);\n"
    "Settings.pair = 'a'.repeat(piece - 1) + '\\ud83d\\ude00' + 'b'.repeat(piece);\n"
    "Settings.lone = 'a'.repeat(piece - 1) + '\\ud83d' + 'b'.repeat(piece);\n"
    "Settings.mark = mark; Settings[mark] = 'k'.repeat(piece + 1);\n"
    "Settings.quotedMark = '\"' + mark; Settings.list = [mark, 'l'.repeat(piece + 1), 3];\n"
    "Settings.boxed = new String('s'.repeat(piece + 1));\n"
    "Settings.made = {toJSON: function () { reads++; return 't'.repeat(piece + 1); }};";

// The player's own text of the settings, whatever they hold, is JSON.stringify's; a long string
// in them is quoted without asking for six times its length at once, so that settings that fit in
// a save are saved while the scripts keep much else within their bound, and restored.
TEST_F(ScriptSettings, ALongStringSavesWhileTheScriptsKeepMoreAndItsTextIsJsonStringifys) {
  QKPSettingsController* settings = QKPSettingsController::getInstance();  // made first: it resets them
  // 60 MiB of buffers: with a text of 32 MiB, one block of six times its length (256 MiB, as the
  // engine rounds it) would take the scripts past a quarter over their bound.
  ASSERT_TRUE(scripttest::run("var kept = [];\n"
                              "for (var i = 0; i < 60; i++) kept.push(new Uint8Array(1 << 20).fill(1));\n"
                              "Settings.counter = 1;\n"
                              "Settings.big = 'x'.repeat(33554432 - 22);\n"
                              "0")
                  .ok);
  {
    // JSON.stringify's block of six times the string's length is refused, and the text made
    // another way: nothing is said of the refusal.
    LogCapture log;
    settings->save();
    EXPECT_FALSE(log.containsFragment("were not saved")) << ::testing::PrintToString(log.lines());
    EXPECT_FALSE(log.containsFragment("memory limit")) << ::testing::PrintToString(log.lines());
  }
  std::string stored = storedSettings();
  EXPECT_EQ(stored.size(), 33554432u);
  EXPECT_EQ(stored.substr(0, 20), "{\"counter\":1,\"big\":\"");
  // Restored, the string is one the scripts did not make: saved again with a change.
  settings->reset(false);
  settings->load();
  ASSERT_EQ(scripttest::run("Settings.counter = Settings.big.length == 33554410 ? 2 : -1").value, "2");
  {
    LogCapture log;
    settings->save();
    EXPECT_FALSE(log.containsFragment("were not saved")) << ::testing::PrintToString(log.lines());
  }
  stored = storedSettings();
  EXPECT_EQ(stored.size(), 33554432u);
  EXPECT_EQ(stored.substr(0, 20), "{\"counter\":2,\"big\":\"");
  ASSERT_TRUE(scripttest::run("kept = null; ResetSettings()").ok);

  // The same text as JSON.stringify, of long strings the player quotes piece by piece.
  ASSERT_TRUE(scripttest::run(std::string("var reads = 0; ") + kLongStrings +
                              "\nvar json = JSON.stringify(Settings); var own = SettingsToJSON(); 0")
                  .ok);
  EXPECT_EQ(scripttest::run("json.length").value, scripttest::run("own.length").value);
  EXPECT_EQ(scripttest::run("json === own").value, "true");
}

// The player's SettingsToJSON gives the text JSON.stringify gives, and reads the settings as
// JSON.stringify alone does: a getter runs once, a Proxy's traps as often, whatever the settings
// are. Each row makes its settings (and a count of reads) anew for each side.
struct SameTextCase {
  const char* name;
  const char* settings;
};

const SameTextCase kSameTexts[] = {
    {"PlainValues",
     "Settings = {a: 1, b: 'x\"y', c: [1, null, true, undefined], d: {e: -0.5}, f: undefined,"
     " g: function () {}, h: new Date(0), i: new Number(2), j: [new Boolean(false)]};"},
    {"LongStrings", kLongStrings},
    {"AGetterThatCountsItsReads",
     "Settings = {}; Object.defineProperty(Settings, 'g', {enumerable: true, get: function () { return ++reads; }});"},
    {"AGetterThatAddsAMember", "Settings = {get a() { reads++; Settings.added = reads; return 1; }};"},
    {"AGetterDeepDown", "Settings = {list: [1, {o: {get g() { return 'r' + (++reads); }}}]};"},
    {"AGetterOfALongString", "Settings = {get big() { reads++; return 'y'.repeat((1 << 18) + 1); }};"},
    {"AProxysTraps",
     "Settings = new Proxy({a: 1, b: {c: 2}}, {get: function (t, k, r) { reads++; return Reflect.get(t, k, r); },"
     " getOwnPropertyDescriptor: function (t, k) { return Reflect.getOwnPropertyDescriptor(t, k); }});"},
    {"SettingsThatAreALongString", "Settings = 'z'.repeat((1 << 18) + 1);"},
    {"SettingsThatAreALongStringObject", "Settings = new String('w'.repeat((1 << 18) + 1));"},
    {"SettingsThatAreTheMark", "Settings = '\\u0000qk-settings-piece\\u0000';"},
};

class SettingsText : public ScriptSettings, public ::testing::WithParamInterface<SameTextCase> {};

TEST_P(SettingsText, IsJsonStringifysAndReadsAsOftenAsItDoes) {
  const std::string make = std::string("var reads = 0; ") + GetParam().settings;
  ASSERT_TRUE(scripttest::run(make + "\nvar own = SettingsToJSON(), ownReads = reads; 0").ok);
  ASSERT_TRUE(scripttest::run(make + "\nvar json = JSON.stringify(Settings), jsonReads = reads; 0").ok);
  EXPECT_EQ(scripttest::run("own.length").value, scripttest::run("json.length").value);
  EXPECT_EQ(scripttest::run("own === json").value, "true") << scripttest::run("own.slice(0, 200)").value;
  EXPECT_EQ(scripttest::run("ownReads").value, scripttest::run("jsonReads").value);
}

INSTANTIATE_TEST_SUITE_P(ScriptSettings, SettingsText, ::testing::ValuesIn(kSameTexts),
                         [](const auto& info) { return std::string(info.param.name); });

// The text of a long save is garbage once the save has read it: it is collected at once, so that
// it does not count against the scripts' bound until some later collection, and the next save's
// text takes the memory it had.
TEST_F(ScriptSettings, ALongTextIsGivenBackOnceTheSaveHasReadIt) {
  QKPSettingsController* settings = QKPSettingsController::getInstance();
  // A flat string (not a rope of repeats), held before the save as after it.
  ASSERT_TRUE(scripttest::run("Settings.big = new Array((16 << 20) + 1).join('x'); 0").ok);
  QKScriptController::getInstance()->collectGarbage();
  const std::uint64_t before = scriptmemorygate::heldBytes();
  settings->save();
  EXPECT_EQ(storedSettings().size(), (16u << 20) + 10);
  EXPECT_LT(scriptmemorygate::heldBytes(), before + (4u << 20)) << before;
}

// The end of loading restores the settings a second time: the first restore's settings, garbage
// once the second empties them, are collected before it, so that it has the room the first had
// (here a text of 28 MiB whose restore takes 57 MiB, beside a bound of 60 MiB).
TEST_F(ScriptSettings, ASecondRestoreHasTheRoomTheFirstHad) {
  QKScriptHostSettings bounds;
  bounds.memoryBytes = 60u << 20;
  scripttest::startHost(scripttest::playerResources(), bounds);
  const std::string text = "{\"big\":\"" + std::string(28u << 20, 'x') + "\"}";
  engine::UserDefault::getInstance()->setStringForKey("SettingsJS", text);
  QKPSettingsController* settings = QKPSettingsController::getInstance();
  for (int load = 1; load <= 2; ++load) {
    LogCapture log;
    settings->load();
    EXPECT_FALSE(log.containsFragment("were not restored")) << load << " " << ::testing::PrintToString(log.lines());
    EXPECT_EQ(scripttest::run("Settings.big.length").value, std::to_string(28u << 20)) << load;
  }
}

// A restore of a long text has time in proportion to it: the call's budget, and as much again for
// each 8 MiB (here 200 ms and 200 ms more; the game's own JSONToSettings takes 250 ms of it).
TEST_F(ScriptSettings, ARestoreOfALongTextHasTimeInProportionToIt) {
  QKScriptHostSettings bounds;
  bounds.callBudget = std::chrono::milliseconds(200);
  scripttest::startHost(scripttest::playerResources(), bounds);
  ASSERT_TRUE(scripttest::run("var restore = JSONToSettings;\n"
                              "JSONToSettings = function (text) {\n"
                              "  var end = Date.now() + 250;\n  while (Date.now() < end) {}\n  restore(text);\n};")
                  .ok);
  engine::UserDefault::getInstance()->setStringForKey("SettingsJS",
                                                      "{\"big\":\"" + std::string((8u << 20) - 10, 'x') + "\"}");
  LogCapture log;
  QKPSettingsController::getInstance()->load();
  EXPECT_FALSE(log.containsFragment("were not restored")) << ::testing::PrintToString(log.lines());
  EXPECT_EQ(scripttest::run("Settings.big.length").value, std::to_string((8u << 20) - 10));
}

// A restore the host stops, or one that runs out of memory, says nothing of the stored text:
// nothing is set aside, the game goes on without it, no save writes over it, and a later load that
// is not stopped restores it.
struct StoppedRestoreCase {
  const char* name;
  const char* restore;  // what the game's "JSONToSettings" does once it has emptied the settings
  bool quitting;
  const char* reason;  // the start of the reason
  bool hostAgain;      // the later load is the next start's, in a host of its own
};

const StoppedRestoreCase kStoppedRestores[] = {
    {"ByTheCallBudget", "for (;;) {}", false, "script ran too long (over 200 ms) and was stopped", false},
    // A host that saw the quit stops every call it finds running from then on.
    {"ByAQuit", "for (;;) {}", true, "script stopped: the player is quitting", false},
    // A block past the scripts' bound: the call gets "out of memory".
    {"ByARefusedBlock", "new ArrayBuffer(1024 * 1024 * 1024);", false, "script memory limit reached: a block of", true},
};

class StoppedRestore : public ScriptSettings, public ::testing::WithParamInterface<StoppedRestoreCase> {
 protected:
  void SetUp() override {
    ScriptSettings::SetUp();
    QKScriptHostSettings host;
    host.callBudget = std::chrono::milliseconds(200);
    scripttest::startHost(scripttest::playerResources(), host);
  }
  void TearDown() override {
    QKScriptController::setQuitProbe(nullptr);
    ScriptSettings::TearDown();
  }
  static std::vector<std::string> keptAside() {
    std::vector<std::string> kept;
    const std::filesystem::path store = engine::UserDefault::getXMLFilePath();
    for (const auto& entry : std::filesystem::directory_iterator(store.parent_path())) {
      if (entry.path().filename().string().rfind("UserDefault.xml.damaged-", 0) == 0) kept.push_back(entry.path());
    }
    return kept;
  }
};

TEST_P(StoppedRestore, SetsNothingAsideAndNoSaveWritesOverTheStoredSettings) {
  const std::string path = engine::UserDefault::getXMLFilePath();
  engine::UserDefault::getInstance()->setStringForKey("SettingsJS", "{\"level\":3}");
  ASSERT_TRUE(engine::UserDefault::getInstance()->flush());
  const std::vector<std::string> keptBefore = keptAside();
  ASSERT_TRUE(scripttest::run(std::string("var restore = JSONToSettings;\n"
                                          "JSONToSettings = function (text) { ResetSettings(); ") +
                              GetParam().restore + " };")
                  .ok);
  if (GetParam().quitting) QKScriptController::setQuitProbe([] { return true; });
  QKPSettingsController* settings = QKPSettingsController::getInstance();
  {
    LogCapture log;
    settings->load();
    EXPECT_TRUE(log.containsFragment("[QKPSettingsController] the scripts' settings stored in " + path +
                                     " were not restored (" + GetParam().reason))
        << ::testing::PrintToString(log.lines());
    EXPECT_TRUE(log.containsFragment(
        "): the game goes on without them, and its saves keep the stored ones until they are restored"))
        << ::testing::PrintToString(log.lines());
    EXPECT_FALSE(log.containsFragment("cannot be read")) << ::testing::PrintToString(log.lines());
  }
  EXPECT_EQ(keptAside(), keptBefore);
  settings->save();
  EXPECT_EQ(storedSettings(), "{\"level\":3}");

  QKScriptController::setQuitProbe(nullptr);
  if (GetParam().quitting || GetParam().hostAgain) {
    scripttest::startHost(scripttest::playerResources());
  } else {
    ASSERT_TRUE(scripttest::run("JSONToSettings = restore").ok);
  }
  settings->load();
  EXPECT_EQ(scriptSettings(), "{\"level\":3}");
  ASSERT_TRUE(scripttest::run("Settings.level = 4").ok);
  settings->save();
  EXPECT_EQ(storedSettings(), "{\"level\":4}");
}

INSTANTIATE_TEST_SUITE_P(ScriptSettings, StoppedRestore, ::testing::ValuesIn(kStoppedRestores),
                         [](const auto& info) { return std::string(info.param.name); });

// A stored text whose objects fill the scripts' object heap (arrays a million deep) is JSON, not
// damage: nothing is set aside, and the saves keep it.
// Without the player's start-up scripts (an installation that lost them) nothing can take the
// stored settings: they are not restored, not set aside as unreadable, and the saves keep them for
// a run that has the scripts.
TEST_F(ScriptSettings, WithoutTheStartupScriptsTheStoredOnesAreKeptNotSetAside) {
  std::string withoutScripts = (std::filesystem::temp_directory_path() / "qk-no-startup-scripts-XXXXXX").string();
  ASSERT_NE(mkdtemp(withoutScripts.data()), nullptr);
  scripttest::startHost(withoutScripts);
  std::filesystem::remove(withoutScripts);
  ASSERT_FALSE(QKScriptController::getInstance()->startupScriptsRead());
  storeText("{\"level\":3}");
  LogCapture log;
  QKPSettingsController::getInstance()->load();
  expectNotRestored(log, "the player's start-up scripts are missing");
  expectKeptNotSetAside("{\"level\":3}");
}

TEST_F(ScriptSettings, AStoredTextThatFillsTheObjectHeapIsKeptNotSetAside) {
  const std::string text = nestedArrays(1000000);
  storeText(text);
  QKPSettingsController* settings = QKPSettingsController::getInstance();
  {
    LogCapture log;
    settings->load();
    expectNotRestored(log, "script object heap full");
  }
  expectKeptNotSetAside(text);
  settings->reset(true);  // the next test's store is a new one
}

// A stored text that the engine cannot make into a string for lack of memory says nothing of the
// text either: nothing is set aside, the saves keep it, and a load once there is room restores it.
// (The load runs as a call into scripts here, whose blocks are weighed against a bound of 8 MiB: a
// text of 16 MiB is refused when made into a string, as one past what the system has would be.)
TEST_F(ScriptSettings, AStoredTextTheEngineHasNoRoomToMakeIsKeptNotSetAside) {
  QKScriptHostSettings small;
  small.memoryBytes = 8u << 20;
  QKScriptController* host = scripttest::startHost(scripttest::playerResources(), small);
  const std::string text = "{\"a\":\"" + std::string(16u << 20, 'x') + "\"}";
  storeText(text);
  QKPSettingsController* settings = QKPSettingsController::getInstance();  // made first: it resets them
  {
    LogCapture log;
    {
      QKScriptController::ValueScope weighed(host);
      settings->load();
    }
    expectNotRestored(log, "");
  }
  expectKeptNotSetAside(text);
  scripttest::startHost(scripttest::playerResources());  // room for it
  settings->load();
  EXPECT_EQ(scripttest::run("Settings.a.length").value, std::to_string(16u << 20));
  settings->reset(true);  // the next test's store is a new one
}

}  // namespace
