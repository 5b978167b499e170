// The real player's save data and its quitting, end to end: each game keeps its own save data
// in one data folder, a second copy of a running game does not write over the first's, the save
// data of earlier versions carries over, and SIGINT, SIGTERM or SIGHUP at the start or in the
// middle of a long load end the player at once with exit code 0.
#include <signal.h>

#include <cctype>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iostream>
#include <optional>
#include <pugixml.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "player/PlayerEndToEnd.h"

namespace {

constexpr char kAlreadyRunning[] = "is already running with the save data";

class SaveDataEndToEnd : public PlayerEndToEnd {
 protected:
  // Waits until the player's standard error holds the text.
  bool waitForLog(const Program& player, const std::string& text, std::chrono::milliseconds timeout = 90s,
                  const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
    const PaceDeadline deadline(timeout, file, line);
    while (deadline.pending()) {
      if (player.standardError().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }
  // The value of the key in the store file; nullopt when there is no readable file.
  static std::optional<std::string> stored(const std::filesystem::path& path, const char* key) {
    pugi::xml_document store;
    if (!store.load_file(path.c_str())) return std::nullopt;
    return storedValue(store, key);
  }
  // No save's temporary file stays beside the store.
  void expectNoTemporaryFile() const {
    for (const auto& entry : std::filesystem::directory_iterator(storePath().parent_path())) {
      EXPECT_EQ(entry.path().filename().string().rfind("UserDefault.xml.tmp-", 0), std::string::npos) << entry.path();
    }
  }
  // Toggles the music in the window on top and waits for the button to show the colour.
  void toggleMusic(const Rgb& expected) {
    click(kMusicButton);
    ASSERT_TRUE(waitFor(kMusicButton, expected).has_value());
  }
};

TEST_F(SaveDataEndToEnd, ASecondCopyOfARunningGamePlaysWithoutWritingItsSave) {
  const std::filesystem::path game = makeGame(PlayerGame::sampleDescription(), false);
  startPlayer(game);
  ASSERT_TRUE(waitFor(kBackground, kMenu).has_value());
  toggleMusic(kMusicMuted);
  ASSERT_EQ(stored(storePath(), "QKP_muteBackgroundSound"), "true");
  std::unique_ptr<Program> first = std::move(player_);

  // The second copy's window opens over the first's: it reads the first's save (muted) and
  // says in one line that it does not save.
  startPlayer(game);
  ASSERT_TRUE(waitForLog(*player_, "End loading data"));
  EXPECT_TRUE(waitFor(kMusicButton, kMusicMuted).has_value());
  const std::string log = player_->standardError();
  EXPECT_NE(log.find(kAlreadyRunning), std::string::npos) << log;
  EXPECT_EQ(first->standardError().find(kAlreadyRunning), std::string::npos);
  toggleMusic(kMusicOn);
  ASSERT_TRUE(waitForLog(*player_, "[QKPSettingsController] - save\n"));
  endPlayer();
  EXPECT_EQ(stored(storePath(), "QKP_muteBackgroundSound"), "true");

  // The first copy still owns the save: its next choice is written.
  player_ = std::move(first);
  toggleMusic(kMusicOn);
  endPlayer();
  EXPECT_EQ(stored(storePath(), "QKP_muteBackgroundSound"), "false");
}

TEST_F(SaveDataEndToEnd, TwoGamesOnOneDataFolderEachKeepTheirOwnSave) {
  const std::filesystem::path sample = makeGame(PlayerGame::sampleDescription(), false);
  QKJson otherDescription = PlayerGame::sampleDescription();
  otherDescription["models"][0]["attributes"]["Application Name"] = "Other Game";
  folder_ /= "other";
  const std::filesystem::path other = makeGame(otherDescription, false);
  folder_ = folder_.parent_path();

  startPlayer(sample);
  ASSERT_TRUE(waitFor(kBackground, kMenu).has_value());
  toggleMusic(kMusicMuted);
  std::unique_ptr<Program> first = std::move(player_);

  // The other game, at the same time: its own save, fresh (music on), and no lock in its way.
  startPlayer(other);
  ASSERT_TRUE(waitForLog(*player_, "End loading data"));
  EXPECT_TRUE(waitFor(kMusicButton, kMusicOn).has_value());
  EXPECT_EQ(player_->standardError().find(kAlreadyRunning), std::string::npos);
  toggleMusic(kMusicMuted);
  toggleMusic(kMusicOn);
  endPlayer();
  player_ = std::move(first);
  endPlayer();

  EXPECT_EQ(stored(storePath(), "QKP_muteBackgroundSound"), "true");
  EXPECT_EQ(stored(storePath("Other Game"), "QKP_muteBackgroundSound"), "false");
  EXPECT_NE(storePath().parent_path(), storePath("Other Game").parent_path());
}

TEST_F(SaveDataEndToEnd, AGamesFirstRunStartsFromTheSaveEveryGameSharedBefore) {
  const std::filesystem::path game = makeGame(PlayerGame::sampleDescription(), false);
  const std::filesystem::path shared = dataFolder() / "UserDefault.xml";
  std::filesystem::create_directories(dataFolder());
  std::ofstream(shared) << R"(<userDefault><entry key="QKP_muteBackgroundSound" value="true"/></userDefault>)";

  startPlayer(game);
  ASSERT_TRUE(waitFor(kBackground, kMenu).has_value());
  EXPECT_TRUE(waitFor(kMusicButton, kMusicMuted).has_value());
  toggleMusic(kMusicOn);
  endPlayer();
  EXPECT_EQ(stored(storePath(), "QKP_muteBackgroundSound"), "false");
  // The shared file stays as it was, and the game's own save wins from now on.
  EXPECT_EQ(stored(shared, "QKP_muteBackgroundSound"), "true");
  startPlayer(game);
  ASSERT_TRUE(waitFor(kBackground, kMenu).has_value());
  EXPECT_TRUE(waitFor(kMusicButton, kMusicOn).has_value());
  endPlayer();
}

// --- save data that cannot be read or written ------------------------------------------------

// The whole line of the player's standard error that holds the fragment; empty when none does.
std::string lineWith(const std::string& log, const std::string& fragment) {
  const std::size_t found = log.find(fragment);
  if (found == std::string::npos) return std::string();
  const std::size_t start = log.rfind('\n', found) == std::string::npos ? 0 : log.rfind('\n', found) + 1;
  return log.substr(start, log.find('\n', found) - start);
}

std::size_t linesWith(const std::string& log, const std::string& fragment) {
  std::size_t count = 0;
  for (std::size_t at = log.find(fragment); at != std::string::npos; at = log.find(fragment, at + 1)) ++count;
  return count;
}

// Every whole line of the log that holds one of the fragments, in the log's order (a failure's
// message: the lines that tell what the player did, wherever they are in a long log).
std::string everyLineWith(const std::string& log, std::initializer_list<const char*> fragments) {
  std::string lines;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    for (const char* fragment : fragments) {
      if (line.find(fragment) == std::string::npos) continue;
      lines += line.substr(0, 600) + "\n";
      break;
    }
  }
  return lines;
}

std::string fileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  std::string text(in ? static_cast<std::size_t>(in.tellg()) : 0, '\0');
  in.seekg(0);
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  return text;
}

// Script settings of about 100 MB: an object of many keys, more than the scripts may hold.
std::string hundredMegabytesOfSettings() {
  constexpr std::size_t kSize = 100u * 1024u * 1024u;
  std::string text;
  text.reserve(kSize + 32);
  text += '{';
  for (int n = 0; text.size() < kSize; ++n) {
    text += "\"k";
    char digits[16];
    text.append(digits, static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, n).ptr - digits));
    text += "\":1234,";
  }
  text.back() = '}';
  return text;
}

// A megabyte of text cut short: no JSON. (Arrays a million deep are JSON: they fill the scripts'
// object heap, and a restore that runs out of memory is no damage.)
std::string cutShort() { return "{\"a\":\"" + std::string(1000000, 'x'); }

struct StoredSettingsCase {
  const char* name;
  std::string (*make)();
};

const StoredSettingsCase kUnreadableSettings[] = {
    {"OneHundredMegabytes", hundredMegabytesOfSettings},
    {"CutShort", cutShort},
};

class UnreadableScriptSettingsEndToEnd : public SaveDataEndToEnd,
                                         public ::testing::WithParamInterface<StoredSettingsCase> {};

// Stored scripts' settings the player cannot read back: one line names the file, the reason and
// the file kept whole beside it; the game plays with the rest of its save (the music muted), and
// its next save writes a new file.
TEST_P(UnreadableScriptSettingsEndToEnd, AreKeptAsideWholeAndTheGamePlays) {
  const std::filesystem::path game = makeGame(PlayerGame::sampleDescription(), false);
  const std::filesystem::path store = storePath();
  std::filesystem::create_directories(store.parent_path());
  {
    // The value in single quotes: the JSON's own quotes need no escaping.
    std::ofstream file(store, std::ios::binary);
    file << "<?xml version=\"1.0\"?>\n<userDefault>\n\t<entry key=\"QKP_muteBackgroundSound\" value=\"true\" />\n"
         << "\t<entry key=\"SettingsJS\" value='" << GetParam().make() << "' />\n</userDefault>\n";
  }
  const std::string original = fileText(store);
  startPlayer(game);
  const std::string said =
      "[QKPSettingsController] the scripts' settings stored in " + store.string() + " cannot be read (";
  ASSERT_TRUE(waitForLog(*player_, said, 120s)) << player_->standardError().substr(0, 20000);
  ASSERT_TRUE(waitFor(kBackground, kMenu).has_value());
  EXPECT_TRUE(waitFor(kMusicButton, kMusicMuted).has_value());
  const std::string log = player_->standardError();
  EXPECT_EQ(linesWith(log, said), 1u);
  const std::string line = lineWith(log, said);
  const std::string keptAs = ": the file is kept as ";
  const std::size_t kept = line.find(keptAs);
  ASSERT_NE(kept, std::string::npos) << line;
  const std::string keptPath =
      line.substr(kept + keptAs.size(), line.find(", and the game", kept) - kept - keptAs.size());
  EXPECT_EQ(keptPath.rfind(store.string() + ".damaged-", 0), 0u) << line;
  EXPECT_TRUE(line.ends_with(", and the game starts without them")) << line;
  EXPECT_TRUE(fileText(keptPath) == original) << "the kept file is not the original";

  toggleMusic(kMusicOn);
  endPlayer();
  EXPECT_EQ(stored(store, "SettingsJS"), "{}");
  EXPECT_EQ(stored(store, "QKP_muteBackgroundSound"), "false");
  EXPECT_TRUE(fileText(keptPath) == original) << "the kept file changed";
}

INSTANTIATE_TEST_SUITE_P(SaveDataEndToEnd, UnreadableScriptSettingsEndToEnd, ::testing::ValuesIn(kUnreadableSettings),
                         [](const auto& info) { return std::string(info.param.name); });

// The sample's arena brain, whose script runs once the ARENA button is pressed.
constexpr int kSavingArenaBrainId = 1407;
constexpr Place kSavingArenaButton{190, 535};

struct UnsavableSettingsCase {
  const char* name;
  const char* script;  // the arena brain's whole script: it mutes the music and saves
  const char* reason;  // a fragment of the reason the line gives
};

const UnsavableSettingsCase kUnsavableSettings[] = {
    {"ACyclicObject",
     "function start() {\n  System.setMuteBackgroundSound(true);\n  Settings.self = Settings;\n  System.save();\n}",
     "TypeError: cyclic object value"},
    // One string of 64 MiB held 8 times: its text would be 512 MB, more than scripts may take.
    // The player's own text of the settings is refused for its length before it is made.
    {"ATextFarPastWhatASaveKeeps",
     "function start() {\n  System.setMuteBackgroundSound(true);\n  var part = 'x'.repeat(1 << 26);\n"
     "  Settings.big = [];\n  for (var i = 0; i < 8; i++) Settings.big.push(part);\n  System.save();\n}",
     "RangeError: the settings' text would be longer than the 33554432 bytes a save keeps"},
    // The store would keep it cut at the NUL, and find it damaged at the next start.
    {"ATextWithANul",
     "function start() {\n  System.setMuteBackgroundSound(true);\n"
     "  SettingsToJSON = function () { return '{\"a\":\"\\0\"}'; };\n  System.save();\n}",
     "SettingsToJSON gave a text with a NUL character at byte 6, which a save cannot keep"},
    // A text whose length alone says that no save keeps it (a rope of 2^29 characters): refused
    // before a character of it is read.
    {"ATextLongerThanASaveKeeps",
     "function start() {\n  System.setMuteBackgroundSound(true);\n  SettingsToJSON = function () {\n"
     "    var x = 'x';\n    for (var i = 0; i < 29; i++) x += x;\n    return '{\"a\":\"' + x + '\"}';\n  };\n"
     "  System.save();\n}",
     "more than the 33554432 bytes a save keeps"},
    // A conversion that never ends: the call's time budget stops it.
    {"AConversionThatRunsTooLong",
     "function start() {\n  System.setMuteBackgroundSound(true);\n"
     "  Settings.slow = {toJSON: function () { for (;;) {} }};\n  System.save();\n}",
     "script ran too long"},
};

class UnsavableScriptSettingsEndToEnd : public SaveDataEndToEnd,
                                        public ::testing::WithParamInterface<UnsavableSettingsCase> {};

// Scripts' settings that cannot be made text: one line says they were not saved and why, the save
// is not complete, and the rest of it is written (the music muted by the script).
TEST_P(UnsavableScriptSettingsEndToEnd, AreSaidInOneLineAndTheRestIsSaved) {
  QKJson description = PlayerGame::sampleDescription();
  for (QKJson& model : description["models"]) {
    if (model["id"] == kSavingArenaBrainId) model["entries"]["script"] = GetParam().script;
  }
  const std::filesystem::path game = makeGame(description, false);
  startPlayer(game);
  ASSERT_TRUE(waitFor(kBackground, kMenu).has_value());
  click(kSavingArenaButton);
  const std::string said = "[QKPSettingsController] the scripts' settings were not saved (";
  ASSERT_TRUE(waitForLog(*player_, said, 120s)) << player_->standardError();
  // The rest of the save is written after the line: its file, once there, holds the music muted.
  EXPECT_TRUE(eventually([this] { return stored(storePath(), "QKP_muteBackgroundSound") == "true"; }, 60s))
      << player_->standardError();
  std::this_thread::sleep_for(500ms);  // a few frames more: the line is not said again
  const std::string log = player_->standardError();
  EXPECT_EQ(linesWith(log, said), 1u) << log;
  const std::string line = lineWith(log, said);
  EXPECT_NE(line.find(GetParam().reason), std::string::npos) << line;
  EXPECT_TRUE(line.ends_with("): " + storePath().string() + " keeps the ones saved before")) << line;
  // The save's own lines: no "complete" after it.
  const std::string save = log.substr(log.rfind("[QKPSettingsController] - save\n"));
  EXPECT_NE(save.find("\nsave JS error\n" + line + "\n"), std::string::npos) << save.substr(0, 2000);
  EXPECT_EQ(save.find("save complete"), std::string::npos) << save.substr(0, 2000);
  // A first start: nothing stored yet, and no error said for it.
  EXPECT_EQ(log.find("error Loading JS"), std::string::npos);
  EXPECT_EQ(stored(storePath(), "QKP_muteBackgroundSound"), "true");
  EXPECT_EQ(stored(storePath(), "SettingsJS"), "");
  endPlayer();
}

INSTANTIATE_TEST_SUITE_P(SaveDataEndToEnd, UnsavableScriptSettingsEndToEnd, ::testing::ValuesIn(kUnsavableSettings),
                         [](const auto& info) { return std::string(info.param.name); });

// Script settings as large as a save keeps (a text of 32 MiB) save, under the scripts' memory
// bound, and come back at the next start.
TEST_F(SaveDataEndToEnd, ScriptSettingsOfThirtyTwoMiBSaveAndRestore) {
  constexpr long kCharacters = (32l << 20) - 16;  // the text adds {"big":""}
  QKJson description = PlayerGame::sampleDescription();
  for (QKJson& model : description["models"]) {
    if (model["id"] != kSavingArenaBrainId) continue;
    model["entries"]["script"] =
        "function start() {\n  if (Settings.big) {\n    log('restored ' + Settings.big.length);\n    return;\n  }\n"
        "  Settings.big = 'x'.repeat(" +
        std::to_string(kCharacters) + ");\n  System.save();\n  log('kept');\n}";
  }
  const std::filesystem::path game = makeGame(description, false);
  startPlayer(game);
  ASSERT_TRUE(waitFor(kBackground, kMenu).has_value());
  click(kSavingArenaButton);
  ASSERT_TRUE(waitForLog(*player_, "JS Log: kept", 90s)) << player_->standardError().substr(0, 4000);
  EXPECT_EQ(player_->standardError().find("were not saved"), std::string::npos)
      << lineWith(player_->standardError(), "were not saved");
  endPlayer();
  const std::optional<std::string> text = stored(storePath(), "SettingsJS");
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(text->size(), static_cast<std::size_t>(kCharacters) + 10);
  startPlayer(game);
  ASSERT_TRUE(waitFor(kBackground, kMenu).has_value());
  click(kSavingArenaButton);
  EXPECT_TRUE(waitForLog(*player_, "JS Log: restored " + std::to_string(kCharacters), 60s))
      << player_->standardError().substr(0, 4000);
  const std::string log = player_->standardError();
  EXPECT_EQ(log.find("script memory limit"), std::string::npos) << lineWith(log, "script memory limit");
  endPlayer();
}

// What a save writes, the next start reads back. Settings whose text no start could read back
// within the scripts' bounds are refused at the save, each with its line, and the file keeps the
// last good ones, which the next start restores: one object referred to 1,000,000 or 600,000 times
// (JSON keeps no sharing: read back, as many objects, more than the 16 MiB object heap holds), and
// 12,000,000 or 16,000,000 numbers (reading them back takes more than the 256 MiB scripts may
// hold). The settings are made over frames, and saved in a frame of their own, so that each call
// has its own budget.
TEST_F(SaveDataEndToEnd, SettingsThatNoStartCouldReadBackAreRefusedAtTheSaveAndTheLastGoodOnesStay) {
  QKJson description = PlayerGame::sampleDescription();
  for (QKJson& model : description["models"]) {
    if (model["id"] != kSavingArenaBrainId) continue;
    model["entries"]["script"] =
        "var next = 0, filling = null;\n"
        "function start() {\n  if (Settings.good) {\n    log('restored ' + JSON.stringify(Settings));\n    next = -1;\n"
        "    return;\n  }\n  Settings.good = 1;\n  System.save();\n}\n"
        "function save() { System.save(); }\n"
        "// Settings.z made a list of n zeros, for half a second of each frame (a slow player draws few\n"
        "// frames, a quick one needs few); false until it is whole.\n"
        "function fill(n) {\n  if (filling === null) filling = [];\n  var end = Date.now() + 500;\n"
        "  while (filling.length < n && Date.now() < end) {\n"
        "    for (var i = 0; i < 100000 && filling.length < n; i++) filling.push(0);\n  }\n"
        "  if (filling.length < n) return false;\n  Settings.z = filling;\n  filling = null;\n  return true;\n}\n"
        "var actions = [\n"
        "  function () { var T = {t: 0}; Settings.grid = new Array(1000000).fill(T); }, save,\n"
        "  function () { Settings.grid = new Array(600000).fill({t: 0}); }, save,\n"
        "  function () { delete Settings.grid; return fill(16000000); }, save,\n"
        "  function () { delete Settings.z; return fill(12000000); }, save,\n"
        "  function () { delete Settings.z; log('tried ' + JSON.stringify(Settings)); }\n];\n"
        "function update(dt) {\n  if (next < 0 || next >= actions.length) return;\n  var action = actions[next];\n"
        "  if (action === save) next++;\n  if (action() !== false && action !== save) next++;\n}";
  }
  const std::filesystem::path game = makeGame(description, false);
  startPlayer(game);
  ASSERT_TRUE(waitFor(kBackground, kMenu).has_value());
  click(kSavingArenaButton);
  ASSERT_TRUE(waitForLog(*player_, "JS Log: tried {\"good\":1}", 120s)) << player_->standardError().substr(0, 4000);
  const std::string log = player_->standardError();
  const std::string said = "[QKPSettingsController] the scripts' settings were not saved (";
  const std::string told = everyLineWith(log, {"[QKPSettingsController] the scripts'", "JS Error", "JS Log"});
  for (const char* reason : {"its text holds 1000002 objects and arrays and 0 strings: about ",
                             "its text holds 600002 objects and arrays and 0 strings: about "}) {
    const std::string line = lineWith(log, said + reason);
    EXPECT_TRUE(line.ends_with("): " + storePath().string() + " keeps the ones saved before")) << reason << "\n"
                                                                                               << told;
  }
  // Making the text of 16,000,000 numbers (32 MB) takes about a second; on a slow build of a busy
  // machine the call's budget may stop it first, which refuses the save too. A reason is said once
  // until a save is made: both lists' saves stopped so are one line.
  std::size_t weighed = 0;
  for (const char* count : {"16000000", "12000000"}) {
    const std::string line = lineWith(log, std::string("at once (the text, an array of ") + count +
                                               " elements, the parse's room), more than the 256 MiB scripts may hold)");
    if (line.empty()) continue;
    ++weighed;
    EXPECT_EQ(line.rfind(said + "reading its text back would take about ", 0), 0u) << line;
    EXPECT_TRUE(line.ends_with("): " + storePath().string() + " keeps the ones saved before")) << line;
  }
  const std::size_t stoppedForTime = linesWith(log, said + "script ran too long");
  EXPECT_EQ(stoppedForTime, weighed == 2 ? 0u : 1u) << told;
  // Each save once: a save the budget stops is not made again.
  EXPECT_EQ(linesWith(log, said), 2u + weighed + stoppedForTime) << told;
  EXPECT_EQ(log.find("script memory limit"), std::string::npos) << lineWith(log, "script memory limit");
  endPlayer();
  EXPECT_EQ(stored(storePath(), "SettingsJS"), "{\"good\":1}");

  startPlayer(game);
  ASSERT_TRUE(waitFor(kBackground, kMenu).has_value());
  click(kSavingArenaButton);
  EXPECT_TRUE(waitForLog(*player_, "JS Log: restored {\"good\":1}", 60s)) << player_->standardError().substr(0, 4000);
  EXPECT_EQ(player_->standardError().find("were not restored"), std::string::npos);
  endPlayer();
}

// A long string in the scripts' settings, while the scripts keep much else: a text of exactly the
// 33,554,432 bytes a save keeps is saved, restored at the next start, and saved again there.
TEST_F(SaveDataEndToEnd, ALongStringInTheSettingsSavesWhileTheScriptsKeepMoreAndAfterItsRestore) {
  constexpr long kCharacters = (32l << 20) - 22;  // the text adds {"counter":1,"big":""}
  QKJson description = PlayerGame::sampleDescription();
  for (QKJson& model : description["models"]) {
    if (model["id"] != kSavingArenaBrainId) continue;
    model["entries"]["script"] =
        "function start() {\n  globalThis.kept = [];\n"
        "  for (var i = 0; i < 60; i++) kept.push(new Uint8Array(1 << 20).fill(1));\n"
        "  if (Settings.big) {\n    Settings.counter++;\n  } else {\n    Settings.counter = 1;\n"
        "    Settings.big = 'x'.repeat(" +
        std::to_string(kCharacters) + ");\n  }\n  System.save();\n  log('saved ' + Settings.counter);\n}";
  }
  const std::filesystem::path game = makeGame(description, false);
  for (int run = 1; run <= 2; ++run) {
    startPlayer(game);
    ASSERT_TRUE(waitFor(kBackground, kMenu).has_value());
    click(kSavingArenaButton);
    ASSERT_TRUE(waitForLog(*player_, "JS Log: saved " + std::to_string(run), 120s))
        << player_->standardError().substr(0, 4000);
    const std::string log = player_->standardError();
    EXPECT_EQ(log.find("were not saved"), std::string::npos) << lineWith(log, "were not saved");
    EXPECT_EQ(log.find("script memory limit"), std::string::npos) << lineWith(log, "script memory limit");
    endPlayer();
    const std::optional<std::string> text = stored(storePath(), "SettingsJS");
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(text->size(), 33554432u);
    EXPECT_EQ(text->substr(0, 20), "{\"counter\":" + std::to_string(run) + ",\"big\":\"");
  }
}

// A save file larger than any save writes is refused by its size before it is read (a sparse file
// of 400 MB here): one line, the file kept aside, and the game plays.
TEST_F(SaveDataEndToEnd, ASaveFileLargerThanASaveWritesIsRefusedBeforeItIsRead) {
  const std::filesystem::path game = makeGame(PlayerGame::sampleDescription(), false);
  std::filesystem::create_directories(storePath().parent_path());
  std::ofstream(storePath()).put('<');
  std::filesystem::resize_file(storePath(), 400'000'000);
  startPlayer(game);
  ASSERT_TRUE(waitFor(kBackground, kMenu).has_value());
  const std::string said =
      "[UserDefault] " + storePath().string() +
      " is damaged (it is 400000000 bytes, more than the 218103808 bytes a save writes): moved to ";
  EXPECT_TRUE(waitForLog(*player_, said, 30s)) << player_->standardError().substr(0, 4000);
  EXPECT_EQ(linesWith(player_->standardError(), "[UserDefault]"), 1u) << player_->standardError().substr(0, 4000);
  toggleMusic(kMusicMuted);
  endPlayer();
  EXPECT_EQ(stored(storePath(), "QKP_muteBackgroundSound"), "true");
}

// A progress store hand-edited to 50 MB (no save of the sample writes a thousandth of it) is
// damage: one line names the key, the rest of the save loads (the music muted), the game starts
// within a second of its ordinary start, and its saves keep the scripts' settings in their usual
// time. The starts are weighed by the player's processor time, which a busy machine does not
// stretch as it does the time on the clock.
struct LongStoreCase {
  const char* key;
  const char* record;  // after the record's own name; the records fill 50 MB
};

const LongStoreCase kLongStores[] = {
    {"QKP_Scores", ":12.5 40 1 1 2 3 7 9 1 4 5 6 3 3 0"},
    {"QKP_LockStates", ":1"},
    {"PQK_Checkpoints", ":120 40 100 0 300 7 1407 0 0"},
};

// A store of the sample's own keys (the music muted, the scripts' settings) before the entries
// given, and the start of the player on it measured.
class TimedStartEndToEnd : public SaveDataEndToEnd {
 protected:
  void writeStore(const std::function<void(std::ostream&)>& entries) {
    std::filesystem::create_directories(storePath().parent_path());
    std::ofstream file(storePath(), std::ios::binary);
    file << "<?xml version=\"1.0\"?>\n<userDefault>\n\t<entry key='KW_Version' value='1' />\n"
         << "\t<entry key='QKP_muteBackgroundSound' value='true' />\n"
         << "\t<entry key='SettingsJS' value='{\"level\":3}' />\n";
    if (entries) entries(file);
    file << "</userDefault>\n";
  }
  // The sample whose saving arena's script saves and logs how long the save took.
  std::filesystem::path timedSaveGame() {
    QKJson description = PlayerGame::sampleDescription();
    for (QKJson& model : description["models"]) {
      if (model["id"] != kSavingArenaBrainId) continue;
      model["entries"]["script"] =
          "function start() {\n  var t = Date.now();\n  Settings.mark = 'kept';\n  System.save();\n"
          "  log('saved in ' + (Date.now() - t) + ' ms');\n}";
    }
    return makeGame(description, false);
  }
  // Saves through the saving arena; the save's line.
  std::string saveInTheArena() {
    click(kSavingArenaButton);
    EXPECT_TRUE(waitForLog(*player_, "JS Log: saved in ", 60s)) << player_->standardError().substr(0, 4000);
    const std::string log = player_->standardError();
    EXPECT_EQ(log.find("were not saved"), std::string::npos) << lineWith(log, "were not saved");
    EXPECT_EQ(stored(storePath(), "SettingsJS"), "{\"level\":3,\"mark\":\"kept\"}");
    return lineWith(log, "JS Log: saved in ");
  }
  struct Start {
    double seconds = 0;           // from the start to the menu shown
    double processorSeconds = 0;  // the player's, by then
  };
  Start start(const std::filesystem::path& game) {
    Start made;
    const auto started = Clock::now();
    startPlayer(game);
    const std::optional<Clock::time_point> shown = waitFor(kBackground, kMenu, 120s);
    EXPECT_TRUE(shown.has_value());
    if (!shown) return made;
    made.seconds = std::chrono::duration<double>(*shown - started).count();
    made.processorSeconds = player_->processorTime().count();
    return made;
  }
};

class LongStoreEndToEnd : public TimedStartEndToEnd, public ::testing::WithParamInterface<LongStoreCase> {};

TEST_P(LongStoreEndToEnd, IsSetAsideAndTheGameStartsAndSavesInItsUsualTime) {
  const std::filesystem::path game = timedSaveGame();
  writeStore({});
  const Start ordinary = start(game);
  ASSERT_NO_FATAL_FAILURE(endPlayer());

  std::string longValue;
  longValue.reserve(50'000'100);
  for (int n = 0; longValue.size() < 50'000'000; ++n)
    longValue.append("w").append(std::to_string(n)).append(GetParam().record).append(";");
  writeStore([&longValue](std::ostream& file) {
    file << "\t<entry key='" << GetParam().key << "' value='" << longValue << "' />\n";
  });
  const Start damaged = start(game);
  std::printf("%s of %zu bytes: start %.2f s (ordinary %.2f s), processor %.2f s (ordinary %.2f s)\n", GetParam().key,
              longValue.size(), damaged.seconds, ordinary.seconds, damaged.processorSeconds, ordinary.processorSeconds);
  const std::string said = "[QKPSettingsController] the save data's " + std::string(GetParam().key) + " in " +
                           storePath().string() + " is " + std::to_string(longValue.size()) + " bytes, more than the ";
  ASSERT_TRUE(waitForLog(*player_, said, 30s)) << player_->standardError().substr(0, 4000);
  EXPECT_EQ(linesWith(player_->standardError(), "[QKPSettingsController] the save data's "), 1u);
  // The sanitized build's player reads and copies the 50 MB several times slower.
  EXPECT_LT(damaged.processorSeconds - ordinary.processorSeconds, kUnderSanitizers ? 4.0 : 1.0);
  EXPECT_TRUE(waitFor(kMusicButton, kMusicMuted).has_value()) << "the rest of the save loads";

  std::printf("  the first save after it: %s\n", saveInTheArena().c_str());
  const std::optional<std::string> own = stored(storePath(), GetParam().key);
  ASSERT_TRUE(own.has_value());
  EXPECT_LT(own->size(), 1000u) << own->substr(0, 200);
  endPlayer();
}

INSTANTIATE_TEST_SUITE_P(SaveDataEndToEnd, LongStoreEndToEnd, ::testing::ValuesIn(kLongStores),
                         [](const auto& info) { return std::string(info.param.key); });

// Entries the game never reads, hand-added to the store: 52 MB of small keys, or one key of
// 200 MB. Past a small total they are set aside with one line (the file kept aside whole), the
// sample's own keys load (the music muted, the scripts' settings), the game starts within a
// second of its ordinary start, and its saves write none of them.
struct UnreadEntriesCase {
  const char* name;
  std::size_t keys;       // of the file's bytes below
  std::size_t fileBytes;  // of the entries
};

const UnreadEntriesCase kUnreadEntries[] = {
    {"SmallKeysOf52MB", 1'562'500, 52'000'000},
    {"OneKeyOf200MB", 1, 200'000'000},
};

class UnreadEntriesEndToEnd : public TimedStartEndToEnd, public ::testing::WithParamInterface<UnreadEntriesCase> {};

TEST_P(UnreadEntriesEndToEnd, AreSetAsideAndTheGameStartsAndSavesInItsUsualTime) {
  const UnreadEntriesCase& c = GetParam();
  const std::filesystem::path game = timedSaveGame();
  writeStore({});
  const Start ordinary = start(game);
  ASSERT_NO_FATAL_FAILURE(endPlayer());

  writeStore([&c](std::ostream& file) {
    // "<entry key='u0000001' value=''/>": 32 bytes and the value.
    const std::string value(c.fileBytes / c.keys - 32, 'v');
    char key[32];
    for (std::size_t n = 0; n < c.keys; ++n) {
      std::snprintf(key, sizeof key, "u%07zu", n);
      file << "<entry key='" << key << "' value='" << value << "'/>";
    }
    file << '\n';
  });
  const Start unread = start(game);
  std::printf("%s: start %.2f s (ordinary %.2f s), processor %.2f s (ordinary %.2f s)\n", c.name, unread.seconds,
              ordinary.seconds, unread.processorSeconds, ordinary.processorSeconds);
  const std::string said = "[UserDefault] " + storePath().string() + " holds ";
  ASSERT_TRUE(waitForLog(*player_, said, 30s)) << player_->standardError().substr(0, 4000);
  const std::string log = player_->standardError();
  EXPECT_EQ(linesWith(log, said), 1u);
  EXPECT_NE(lineWith(log, said).find("the first \"u0"), std::string::npos) << lineWith(log, said);
  // Reading the file's million and a half entries takes a third of a second to one second of its
  // own on a busy machine (over two as a document of XML nodes), the 200 MB key as much (its read
  // alone, page by page); sanitized two to three and a half seconds. Without the bound the start
  // takes seven seconds more (eleven sanitized), and every save half a second.
  EXPECT_LT(unread.processorSeconds - ordinary.processorSeconds, kUnderSanitizers ? 6.0 : 2.0);
  EXPECT_TRUE(waitFor(kMusicButton, kMusicMuted).has_value()) << "the sample's own keys load";

  std::printf("  the first save after it: %s\n", saveInTheArena().c_str());
  EXPECT_LT(std::filesystem::file_size(storePath()), 64u * 1024u);
  endPlayer();
}

INSTANTIATE_TEST_SUITE_P(SaveDataEndToEnd, UnreadEntriesEndToEnd, ::testing::ValuesIn(kUnreadEntries),
                         [](const auto& info) { return std::string(info.param.name); });

// Every way the window goes away and comes back runs the background step (which saves) before the
// foreground one, and the running game keeps its scripts' settings as they are: the object, the
// values set after its last save, and a reference a script keeps into them. The game's own
// SettingsToJSON notes at each save whether the reference still is the settings' one; the window
// goes away a second time, and that save tells what the return left.
struct WindowAwayCase {
  const char* name;
  const char* away;  // a shell command on the game's window, $W
  const char* back;
};

const WindowAwayCase kWindowAways[] = {
    {"UnmappedAndMapped", "xdotool windowunmap --sync $W", "xdotool windowmap --sync $W"},
    // What a window manager does when it minimises a window and restores it.
    {"MinimisedAndRestored", "xprop -id $W -f _NET_WM_STATE 32a -set _NET_WM_STATE _NET_WM_STATE_HIDDEN",
     "xprop -id $W -remove _NET_WM_STATE"},
};

class WindowAwayEndToEnd : public SaveDataEndToEnd, public ::testing::WithParamInterface<WindowAwayCase> {
 protected:
  void onWindow(const char* command) {
    const std::string script =
        std::string("W=$(xdotool search --sync --name 'Sample Game' | head -n 1) && [ -n \"$W\" ] && ") + command;
    EXPECT_EQ(runToEnd("/bin/sh", {"-c", script}, environment(true), 30s), 0)
        << command << " (scripts/setup.sh installs xdotool and xprop)";
  }
  // Where the text is first in the player's log from `from` on; npos when it does not come.
  std::size_t logAfter(std::size_t from, const std::string& text) {
    const PaceDeadline deadline(60s);
    while (deadline.pending()) {
      const std::size_t at = player_->standardError().find(text, from);
      if (at != std::string::npos) return at;
      std::this_thread::sleep_for(10ms);
    }
    return std::string::npos;
  }
};

TEST_P(WindowAwayEndToEnd, RunsTheBackgroundStepFirstAndTheGameKeepsItsSettings) {
  QKJson description = PlayerGame::sampleDescription();
  for (QKJson& model : description["models"]) {
    if (model["id"] != kSavingArenaBrainId) continue;
    model["entries"]["script"] =
        "function start() {\n  if (!Settings.player) Settings.player = {coins: 0};\n"
        "  globalThis.p = Settings.player;\n  var own = SettingsToJSON;\n"
        "  SettingsToJSON = function () {\n    Settings.same = p === Settings.player;\n    return own();\n  };\n"
        "  Settings.counter = 1;\n  System.save();\n"
        "  Settings.counter = 2;\n  Settings.mem = 'unsaved-progress';\n  log('ready');\n}\n"
        "function update(dt) {\n  p.coins++;\n}";
  }
  const std::filesystem::path game = makeGame(description, false);
  startPlayer(game);
  ASSERT_TRUE(waitFor(kBackground, kMenu).has_value());
  click(kSavingArenaButton);
  ASSERT_TRUE(waitForLog(*player_, "JS Log: ready", 120s)) << player_->standardError().substr(0, 4000);
  std::size_t at = player_->standardError().size();
  for (int away = 1; away <= 2; ++away) {
    onWindow(GetParam().away);
    const std::size_t saved = logAfter(at, "[QKPSettingsController] - save complete\n");
    ASSERT_NE(saved, std::string::npos) << away << "\n" << player_->standardError().substr(at, 4000);
    const std::optional<std::string> text = stored(storePath(), "SettingsJS");
    ASSERT_TRUE(text.has_value());
    EXPECT_NE(text->find("\"counter\":2,"), std::string::npos) << away << " " << *text;
    EXPECT_NE(text->find("\"mem\":\"unsaved-progress\""), std::string::npos) << away << " " << *text;
    EXPECT_NE(text->find("\"same\":true"), std::string::npos) << away << " " << *text;
    onWindow(GetParam().back);
    const std::size_t loaded = logAfter(saved, "[QKPSettingsController] - load complete\n");
    ASSERT_NE(loaded, std::string::npos) << away << "\n" << player_->standardError().substr(saved, 4000);
    at = loaded;
  }
  endPlayer();
}

INSTANTIATE_TEST_SUITE_P(SaveDataEndToEnd, WindowAwayEndToEnd, ::testing::ValuesIn(kWindowAways),
                         [](const auto& info) { return std::string(info.param.name); });

// A quit takes the running scene down with its removal hooks: what a script saves in its onRemove
// at the quit, while the game plays (its thirtieth frame is past), is there at the next start,
// and the player still ends within a few seconds. The hooks run under their own time, not the
// quit's stop: one that works 300 ms before it saves is kept too. And wherever the quit lands: in
// a frame that takes 2 s (the player's main thread held that long, as a busy machine holds the
// scene's first frame, wherever it is, drawing or in a script), the frame ends, the hooks run and
// the player ends within 5 s of the quit.
struct QuitSaveCase {
  const char* name;
  int signal;                          // 0: the window's close, as a desktop's close button sends it
  const char* before = "";             // what the hook does before it counts and saves
  std::chrono::milliseconds frame{0};  // how long the main thread is held from the quit on
};

const QuitSaveCase kQuitSaves[] = {
    {"Term", SIGTERM},
    {"Int", SIGINT},
    {"Hup", SIGHUP},
    {"WindowClosed", 0},
    {"HookBusyFor300ms", SIGTERM, "  var busy = Date.now() + 300;\n  while (Date.now() < busy) {}\n"},
    {"HookSavesThirtyMiB", SIGTERM, "  Settings.big = 'x'.repeat(30 << 20);\n"},
    {"TermInATwoSecondFrame", SIGTERM, "", 2s},
    {"WindowClosedInATwoSecondFrame", 0, "", 2s},
};

class SaveAtTheQuitEndToEnd : public SaveDataEndToEnd, public ::testing::WithParamInterface<QuitSaveCase> {};

TEST_P(SaveAtTheQuitEndToEnd, ASaveInARemovalHookAtTheQuitIsThereAtTheNextStart) {
  QKJson description = PlayerGame::sampleDescription();
  for (QKJson& model : description["models"]) {
    if (model["id"] != kSavingArenaBrainId) continue;
    model["entries"]["script"] =
        "var frames = 0;\nfunction update(dt) {\n  if (++frames == 30) log('quitSaved=' + Settings.quitSaved);\n}\n"
        "function onRemove() {\n" +
        std::string(GetParam().before) + "  Settings.quitSaved = (Settings.quitSaved | 0) + 1;\n  System.save();\n}";
  }
  const std::filesystem::path game = makeGame(description, false);
  for (int run = 0; run < 2; ++run) {
    startPlayer(game);
    ASSERT_TRUE(waitFor(kBackground, kMenu).has_value());
    click(kSavingArenaButton);
    const std::string seen = run == 0 ? "JS Log: quitSaved=undefined" : "JS Log: quitSaved=1";
    ASSERT_TRUE(waitForLog(*player_, seen, 120s)) << player_->standardError().substr(0, 4000);
    Clock::time_point asked;
    const auto quit = [&] {
      asked = Clock::now();
      if (GetParam().signal == 0) {
        EXPECT_TRUE(xvfb_->closeWindow("Sample Game"));
      } else {
        player_->signal(GetParam().signal);
      }
    };
    if (GetParam().frame > 0ms) {
      const Program::Hold hold = player_->holdMainThread(GetParam().frame, quit);
      if (hold == Program::Hold::kNotAllowed) GTEST_SKIP() << "this machine does not let a test trace its own child";
      ASSERT_EQ(hold, Program::Hold::kHeld) << "the player's main thread could not be held";
    } else {
      quit();
    }
    const std::optional<int> code = player_->wait(60s);
    ASSERT_TRUE(code.has_value());
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - asked);
    std::cout << "quit to exit " << took.count() << " ms\n";
    EXPECT_EQ(*code, 0) << player_->standardError();
    // The removal hooks have at most 3.2 s of the quit's deadline, the save after them until 4.2 s,
    // and the process ends 4.3 s after the quit whatever runs: a quit ends within 5 s, the system's
    // teardown of the player included.
    // A frame held long leaves the hooks their time all the same, and its quit is held to that
    // bound (it ends about 2.1 s after the quit, in the sanitized build too); the others, which end
    // within a second or so, keep room for a machine far busier than the tests' shards make it.
    EXPECT_LE(took, GetParam().frame > 0ms ? 5s : 10s) << player_->standardError();
    const std::string log = player_->standardError();
    const std::string end = log.substr(log.size() > 3000 ? log.size() - 3000 : 0);
    // A script the quit stops (an update the quit lands in) did nothing wrong: no line blames it.
    for (const char* unwanted : {"JS Error", "the player is quitting"}) {
      EXPECT_EQ(log.find(unwanted), std::string::npos) << end;
    }
    player_.reset();
    const std::optional<std::string> text = stored(storePath(), "SettingsJS");
    ASSERT_TRUE(text.has_value()) << end;
    EXPECT_NE(text->find("\"quitSaved\":" + std::to_string(run + 1)), std::string::npos) << text->substr(0, 200) << "\n"
                                                                                         << end;
  }
}

INSTANTIATE_TEST_SUITE_P(SaveDataEndToEnd, SaveAtTheQuitEndToEnd, ::testing::ValuesIn(kQuitSaves),
                         [](const auto& info) { return std::string(info.param.name); });

// The X server ends while the game's main thread is busy, so that the close watch's thread meets
// the loss first (the display is killed once the game says it is busy): the loss is a quit like
// any other, whichever thread meets it. The removal hooks run, what the game holds is saved
// with what they changed, no temporary file of a save stays beside it, the player says so in its
// own line, last, and ends with 1 within the quit's deadline. On a game's first run: no earlier
// save hides a lost one. Each script sets `mark` and says so before it is busy.
struct DisplayLostCase {
  const char* name;
  int quit;  // -1: none before the loss; 0: the window's close; else the signal
  const char* script;
};

// Each script holds the main thread (busy, as a long frame or a large save holds it) once it has
// said its mark.
constexpr char kHookSaves[] =
    "var frames = 0;\nfunction update(dt) {\n  if (++frames == 30) log('ready');\n}\n"
    "function onRemove() {\n  Settings.mark = 1;\n  log('mark=1');\n"
    "  var busy = Date.now() + 200;\n  while (Date.now() < busy) {}\n"
    "  Settings.big = 'x'.repeat(30 << 20);\n  System.save();\n}";

const DisplayLostCase kDisplayLosses[] = {
    {"SigtermThenLostWhileARemovalHookSavesThirtyMiB", SIGTERM, kHookSaves},
    {"WindowClosedThenLostWhileARemovalHookSavesThirtyMiB", 0, kHookSaves},
    {"LostInAnEightHundredMillisecondFrame", -1,
     "var frames = 0;\nfunction update(dt) {\n  if (++frames != 30) return;\n  Settings.mark = 1;\n"
     "  log('mark=1');\n  var busy = Date.now() + 800;\n  while (Date.now() < busy) {}\n}"},
    {"LostWhileAScriptSavesThirtyMiBEachFrame", -1,
     "var frames = 0;\nfunction update(dt) {\n  if (++frames < 30) return;\n"
     "  if (!Settings.big) Settings.big = 'x'.repeat(30 << 20);\n  Settings.mark = frames;\n"
     "  log('mark=' + frames);\n  var busy = Date.now() + 500;\n  while (Date.now() < busy) {}\n"
     "  System.save();\n}"},
};

class DisplayLostEndToEnd : public SaveDataEndToEnd, public ::testing::WithParamInterface<DisplayLostCase> {
 protected:
  // Each case ends its X server: the next one has one of its own.
  void SetUp() override {
    SaveDataEndToEnd::SetUp();
    if (xvfb_ == nullptr) xvfb_ = new XvfbServer(kScreenWidth, kScreenHeight, output_);
  }
};

TEST_P(DisplayLostEndToEnd, TheGameEndsWithWhatItHoldsSavedAndNoTemporaryFile) {
  QKJson description = PlayerGame::sampleDescription();
  for (QKJson& model : description["models"]) {
    if (model["id"] == kSavingArenaBrainId) model["entries"]["script"] = GetParam().script;
  }
  const std::filesystem::path game = makeGame(description, false);
  startPlayer(game);
  const std::string display = xvfb_->name();
  ASSERT_TRUE(waitFor(kBackground, kMenu).has_value());
  click(kSavingArenaButton);
  if (GetParam().quit >= 0) {
    ASSERT_TRUE(waitForLog(*player_, "JS Log: ready", 120s)) << player_->standardError().substr(0, 4000);
    if (GetParam().quit == 0) {
      EXPECT_TRUE(xvfb_->closeWindow("Sample Game"));
    } else {
      player_->signal(GetParam().quit);
    }
  }
  ASSERT_TRUE(waitForLog(*player_, "JS Log: mark=", 120s)) << player_->standardError().substr(0, 4000);
  const auto lost = Clock::now();
  delete xvfb_;
  xvfb_ = nullptr;
  const std::optional<int> code = player_->wait(60s);
  ASSERT_TRUE(code.has_value()) << "the player did not end without its display";
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - lost);
  std::cout << "display lost to exit " << took.count() << " ms\n";
  const std::string log = player_->standardError();
  const std::string end = log.substr(log.size() > 3000 ? log.size() - 3000 : 0);
  EXPECT_EQ(*code, 1) << end;
  // The quit's deadline ends it within 5 s of the loss (or of the quit before it).
  EXPECT_LE(took, 10s);
  EXPECT_EQ(end.substr(end.rfind('\n', end.size() - 2) + 1),
            "qkplayer: the display DISPLAY=" + display +
                " closed while the game played (its X server ended, or the connection to it broke): the game ends, "
                "what it holds saved; start it again on a running display\n");
  player_.reset();
  // The last mark the game set (and said) is saved.
  const std::size_t said = log.rfind("JS Log: mark=");
  const std::string mark = log.substr(said + 13, log.find_first_not_of("0123456789", said + 13) - said - 13);
  const std::optional<std::string> text = stored(storePath(), "SettingsJS");
  ASSERT_TRUE(text.has_value()) << "no save at " << storePath() << "\n" << end;
  const std::size_t at = text->find("\"mark\":" + mark);
  ASSERT_NE(at, std::string::npos) << "mark=" << mark << " is not saved\n" << end;
  EXPECT_FALSE(std::isdigit(static_cast<unsigned char>(text->at(at + 7 + mark.size())))) << text->substr(at, 20);
  expectNoTemporaryFile();
}

INSTANTIATE_TEST_SUITE_P(SaveDataEndToEnd, DisplayLostEndToEnd, ::testing::ValuesIn(kDisplayLosses),
                         [](const auto& info) { return std::string(info.param.name); });

// The quit's save held where it has made its temporary file and written to it (the main thread
// stopped there, as a disk that never answers holds it): the deadline's cut ends the player with
// the quit's code and removes the file, so that nothing but the last whole save stays.
TEST_F(SaveDataEndToEnd, TheDeadlinesCutInTheMiddleOfTheQuitsSaveLeavesNoTemporaryFile) {
  const std::filesystem::path game = makeGame(PlayerGame::sampleDescription(), false);
  startPlayer(game);
  ASSERT_TRUE(waitFor(kBackground, kMenu).has_value());
  toggleMusic(kMusicMuted);
  const std::string temporary = "UserDefault.xml.tmp-" + std::to_string(player_->pid()) + "-";
  const Program::Hold traced = player_->traceUntilFileMade(temporary, 1, 120s, [this] { player_->signal(SIGTERM); });
  if (traced == Program::Hold::kNotAllowed) GTEST_SKIP() << "this machine does not let a test trace its own child";
  ASSERT_EQ(traced, Program::Hold::kHeld) << player_->standardError();
  const std::optional<int> code = player_->wait(60s);
  ASSERT_TRUE(code.has_value()) << "the deadline did not end the player";
  EXPECT_EQ(*code, 0) << player_->standardError();
  EXPECT_NE(player_->standardError().find("qkplayer: the game did not end within "), std::string::npos)
      << player_->standardError();
  player_.reset();
  expectNoTemporaryFile();
  EXPECT_EQ(stored(storePath(), "QKP_muteBackgroundSound"), "true");
}

// What the player chose that the save data keeps until its next save is written at the quit,
// whatever quits: the character selector's choice (the second screen's "Runner"), made and left
// with BACK, with no save after it, is the selector's choice at the next start.
struct ChoiceAtTheQuitCase {
  const char* name;
  int signal;  // 0: the window's close
};

const ChoiceAtTheQuitCase kChoicesAtTheQuit[] = {
    {"WindowClosed", 0},
    {"Term", SIGTERM},
    {"Int", SIGINT},
    {"Hup", SIGHUP},
};

class ChoiceAtTheQuitEndToEnd : public SaveDataEndToEnd, public ::testing::WithParamInterface<ChoiceAtTheQuitCase> {};

TEST_P(ChoiceAtTheQuitEndToEnd, TheSelectedCharacterIsTheSelectorsChoiceAtTheNextStart) {
  const std::filesystem::path game = makeGame(PlayerGame::sampleDescription(), false);
  startPlayer(game);
  ASSERT_TRUE(waitFor(kBackground, kMenu).has_value());
  click(kPlay);
  ASSERT_TRUE(waitFor(kBackground, kSecond).has_value());
  ASSERT_TRUE(waitFor(kSelectorMiddle, kCharacter).has_value());
  click(kSelectorRightTap);
  ASSERT_TRUE(waitFor(kSelectorMiddle, kRunnerLook, 15s).has_value());
  click(kLow);
  ASSERT_TRUE(waitFor(kBackground, kMenu).has_value());

  const Clock::time_point asked = Clock::now();
  if (GetParam().signal == 0) {
    ASSERT_TRUE(xvfb_->closeWindow("Sample Game"));
  } else {
    player_->signal(GetParam().signal);
  }
  const std::optional<int> code = player_->wait(60s);
  ASSERT_TRUE(code.has_value());
  std::cout << "quit to exit " << std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - asked).count()
            << " ms\n";
  EXPECT_EQ(*code, 0) << player_->standardError();
  EXPECT_EQ(linesWith(player_->standardError(), "[QKPSettingsController] - save\n"), 1u)
      << everyLineWith(player_->standardError(), {"[QKPSettingsController]"});
  player_.reset();

  startPlayer(game);
  ASSERT_TRUE(waitFor(kBackground, kMenu).has_value());
  click(kPlay);
  ASSERT_TRUE(waitFor(kBackground, kSecond).has_value());
  EXPECT_TRUE(waitFor(kSelectorMiddle, kRunnerLook, 30s).has_value());
  endPlayer();
}

INSTANTIATE_TEST_SUITE_P(SaveDataEndToEnd, ChoiceAtTheQuitEndToEnd, ::testing::ValuesIn(kChoicesAtTheQuit),
                         [](const auto& info) { return std::string(info.param.name); });

// The player's environment with the data folder elsewhere.
std::vector<std::string> withDataHome(std::vector<std::string> environment, const std::string& dataHome) {
  for (std::string& variable : environment) {
    if (variable.rfind("XDG_DATA_HOME=", 0) == 0) variable = "XDG_DATA_HOME=" + dataHome;
  }
  return environment;
}

// A save folder under a regular file: one line with its path and the system's reason; the game
// plays unsaved, with no line for each save.
TEST_F(SaveDataEndToEnd, ASaveFolderThatCannotBeMadeIsSaidOnceWithItsPathAndTheReason) {
  const std::filesystem::path game = makeGame(PlayerGame::sampleDescription(), false);
  std::ofstream(folder_ / "home" / "file") << "a file where the data folder should be";
  const std::string dataHome = (folder_ / "home" / "file" / "data").string();
  player_ = std::make_unique<Program>(game / "qkplayer", std::vector<std::string>{},
                                      withDataHome(environment(true), dataHome), folder_);
  ASSERT_TRUE(player_->started());
  ASSERT_TRUE(waitFor(kBackground, kMenu).has_value());
  toggleMusic(kMusicMuted);
  toggleMusic(kMusicOn);
  const std::string log = player_->standardError();
  const std::string folder = dataHome + "/qkplayer/" + saveFolderName("Sample Game", "20240117") + "/";
  EXPECT_EQ(linesWith(log, "[QKSaveFolder]"), 1u) << log;
  EXPECT_NE(log.find("[QKSaveFolder] the save folder " + folder +
                     " cannot be made (Not a directory): this run is not "
                     "saved; let HOME or XDG_DATA_HOME name a folder that can be written\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("could not save"), std::string::npos);
  EXPECT_EQ(log.find("error Loading JS"), std::string::npos);
  endPlayer();
}

// A full disk: the player runs with its data folder on a small file system of its own (a user and
// mount namespace, so no privilege is needed where the system allows them), filled up. Every save
// fails: one line says so, not one a save, and the game plays on.
TEST_F(SaveDataEndToEnd, AFullDiskIsSaidOnceAndTheGamePlaysOn) {
  if (runToEnd("/usr/bin/unshare", {"--user", "--map-root-user", "--mount", "true"}, environment(false), 30s) != 0) {
    GTEST_SKIP() << "no user and mount namespaces here to make a small file system in";
  }
  const std::filesystem::path game = makeGame(PlayerGame::sampleDescription(), false);
  const std::filesystem::path data = folder_ / "home" / "data";
  std::filesystem::create_directories(data);
  const std::string script =
      "mount -t tmpfs -o size=64k tmpfs \"$1\" && head -c 1000000 /dev/zero > \"$1/fill\"; "
      "exec \"$2\"";
  player_ =
      std::make_unique<Program>("/usr/bin/unshare",
                                std::vector<std::string>{"--user", "--map-root-user", "--mount", "sh", "-c", script,
                                                         "sh", data.string(), (game / "qkplayer").string()},
                                environment(true), folder_);
  ASSERT_TRUE(player_->started());
  ASSERT_TRUE(waitFor(kBackground, kMenu).has_value());
  for (int n = 0; n < 3; ++n) {
    toggleMusic(kMusicMuted);
    toggleMusic(kMusicOn);
  }
  const std::string log = player_->standardError();
  EXPECT_EQ(linesWith(log, "[QKPSettingsController] - save\n"), 6u) << log;
  // The game's first save fails: there is none before it to keep.
  const std::string said = "[UserDefault] could not save " + storePath().string() +
                           ": No space left on device; there is no earlier save, so nothing is kept yet, and later "
                           "saves retry (said again only for another failure)";
  EXPECT_EQ(linesWith(log, said), 1u) << log;
  EXPECT_EQ(linesWith(log, "could not save"), 1u) << log;
  EXPECT_EQ(log.find("save complete"), std::string::npos) << log;
  endPlayer();
}

// A save folder that cannot be written and holds no lock yet (a read-only mount of it, in a user
// and mount namespace as above): one line names the lock, says why and what to do; the game plays
// unsaved.
TEST_F(SaveDataEndToEnd, AReadOnlySaveFolderIsSaidOnceWithWhatToDo) {
  if (runToEnd("/usr/bin/unshare", {"--user", "--map-root-user", "--mount", "true"}, environment(false), 30s) != 0) {
    GTEST_SKIP() << "no user and mount namespaces here to mount the save folder read-only";
  }
  const std::filesystem::path game = makeGame(PlayerGame::sampleDescription(), false);
  const std::filesystem::path folder = storePath().parent_path();
  std::filesystem::create_directories(folder);
  const std::string script = "mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro \"$1\" && exec \"$2\"";
  player_ =
      std::make_unique<Program>("/usr/bin/unshare",
                                std::vector<std::string>{"--user", "--map-root-user", "--mount", "sh", "-c", script,
                                                         "sh", folder.string(), (game / "qkplayer").string()},
                                environment(true), folder_);
  ASSERT_TRUE(player_->started());
  ASSERT_TRUE(waitFor(kBackground, kMenu).has_value());
  toggleMusic(kMusicMuted);
  const std::string log = player_->standardError();
  EXPECT_EQ(linesWith(log, "[QKSaveFolder]"), 1u) << log;
  EXPECT_EQ(linesWith(log, "[QKSaveFolder] the save data's lock " + (folder / "lock").string() +
                               " cannot be opened (Read-only file system): this run is not saved; make its folder "
                               "writable and its lock a file, or let HOME or XDG_DATA_HOME name a folder that can be "
                               "written\n"),
            1u)
      << log;
  EXPECT_EQ(log.find("could not save"), std::string::npos) << log;
  endPlayer();
  EXPECT_FALSE(std::filesystem::exists(folder / "lock"));
}

// --- quitting ---------------------------------------------------------------------------------

// The signal's bit in one of the masks of /proc/PID/status: "SigCgt:" once the process catches
// it (its handler is installed), "SigBlk:" while it is held back (from the launcher's first
// instruction until the handler is installed: the dynamic loader maps the player meanwhile).
bool hasSignalBit(pid_t pid, const char* mask, int signal) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(mask, 0) == 0) return (std::stoull(line.substr(std::strlen(mask)), nullptr, 16) >> (signal - 1)) & 1;
  }
  return false;
}

struct QuitCase {
  const char* name;
  int signal;
  // False: sent while the signal is held back, before any code of the player has run.
  bool afterHandler;
  std::chrono::milliseconds after;
};

const QuitCase kEarlyQuits[] = {
    {"TermWhileTheLibrariesMap", SIGTERM, false, 0ms},
    {"IntWhileTheLibrariesMap", SIGINT, false, 0ms},
    {"TermAtOnce", SIGTERM, true, 0ms},
    {"IntAtOnce", SIGINT, true, 0ms},
    {"TermAfter20Ms", SIGTERM, true, 20ms},
    {"TermAfter100Ms", SIGTERM, true, 100ms},
    {"IntAfter150Ms", SIGINT, true, 150ms},
    {"TermAfter400Ms", SIGTERM, true, 400ms},
    // A terminal that closes.
    {"HupWhileTheLibrariesMap", SIGHUP, false, 0ms},
    {"HupAfter100Ms", SIGHUP, true, 100ms},
};

class EarlyQuit : public SaveDataEndToEnd, public ::testing::WithParamInterface<QuitCase> {};

TEST_P(EarlyQuit, EndsThePlayerWithExitCodeZero) {
  const QuitCase& quit = GetParam();
  const std::filesystem::path game = makeGame(PlayerGame::sampleDescription(), false);
  const char* mask = quit.afterHandler ? "SigCgt:" : "SigBlk:";
  // The player is stopped for each look at its masks, so that it cannot pass the state looked for
  // while the test looks; it stays stopped once the state is there. A signal to be held back
  // needs the player between the two masks: one that was already past them when first seen is
  // tried again in a new player.
  std::unique_ptr<Program> player;
  bool reached = false;
  bool caughtBefore = false;
  for (int attempt = 0; attempt < 20 && !(reached && (quit.afterHandler || !caughtBefore)); ++attempt) {
    player = std::make_unique<Program>(game / "qkplayer", std::vector<std::string>{}, environment(false), folder_);
    ASSERT_TRUE(player->started());
    reached = false;
    for (const auto deadline = Clock::now() + 30s; !reached && Clock::now() < deadline;) {
      if (!player->stop()) break;
      reached = hasSignalBit(player->pid(), mask, quit.signal);
      if (!reached) {
        player->resume();
        std::this_thread::sleep_for(100us);
      }
    }
    ASSERT_TRUE(reached) << "never reached " << mask;
    caughtBefore = hasSignalBit(player->pid(), "SigCgt:", quit.signal);
  }
  if (quit.after > 0ms) {
    player->resume();
    std::this_thread::sleep_for(quit.after);
    caughtBefore = hasSignalBit(player->pid(), "SigCgt:", quit.signal);
    player->signal(quit.signal);
  } else {
    player->signal(quit.signal);
    player->resume();
  }
  const std::optional<int> code = player->wait(60s);
  ASSERT_TRUE(code.has_value()) << "the player did not end";
  EXPECT_EQ(*code, 0) << player->standardError();
  // The dynamic loader maps the player's libraries for tens of milliseconds, so the signal
  // reaches it before its handler is in place.
  if (!quit.afterHandler) {
    EXPECT_FALSE(caughtBefore) << "sent too late to try the held-back signal";
  }
}

INSTANTIATE_TEST_SUITE_P(SaveDataEndToEnd, EarlyQuit, ::testing::ValuesIn(kEarlyQuits),
                         [](const auto& info) { return std::string(info.param.name); });

// A game of many labels on many screens: its load runs for seconds.
QKJson largeGame(int models) {
  QKJson game = PlayerGame::sampleDescription();
  QKJson& list = game["models"];
  std::uint32_t id = 100000;
  list[0]["attributes"]["Last ID"] = id + static_cast<std::uint32_t>(models) + 1;
  QKJson screen;
  for (int n = 0; n < models; ++n) {
    if (n % 100 == 0) {
      if (!screen.is_null()) list.push_back(std::move(screen));
      screen = QKJson{{"id", ++id},
                      {"class", "QKModelScreen"},
                      {"attributes", {{"Name", "Filler"}}},
                      {"children", QKJson::array()}};
      continue;
    }
    list.push_back({{"id", ++id}, {"class", "QKModelObjectLabel"}, {"attributes", {{"Text", "filler"}}}});
    screen["children"].push_back(id);
  }
  list.push_back(std::move(screen));
  return game;
}

TEST_F(SaveDataEndToEnd, SigtermInTheMiddleOfALongLoadEndsThePlayerWithinASecond) {
  // The sanitized player loads several times slower, and the test's own build of the game takes
  // minutes there at the full size: a quarter of it loads as long.
  const std::filesystem::path game =
      makeGame(largeGame(kUnderSanitizers ? 6000 : 24000), true, QKPackageEncryption::kNone);
  Program player(game / "qkplayer", {}, environment(false), folder_);
  ASSERT_TRUE(player.started());
  // The loading thread runs once the launch has logged its time; the load takes about a second
  // of processor time on a quick machine. The signal comes once it has taken a tenth of one.
  ASSERT_TRUE(waitForLog(player, "[QKPAppDelegate] loading time", 120s)) << player.standardError();
  const std::chrono::duration<double> started = player.processorTime();
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while ((player.processorTime() - started).count() < 0.1 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(5ms);
  }
  // The processor time the player takes from the signal to its end, not the clock's: on a
  // machine busy with other work, a second of the player's is several on the clock.
  const std::chrono::duration<double> before = player.processorTime();
  player.signal(SIGTERM);
  const std::optional<int> code = player.wait(60s);
  ASSERT_TRUE(code.has_value()) << "the player did not end";
  EXPECT_EQ(*code, 0) << player.standardError();
  EXPECT_LT((player.processorTime() - before).count(), 1.0) << "processor seconds after the signal";
  EXPECT_EQ(player.standardError().find("End loading data"), std::string::npos)
      << "the game loaded before the signal: make it larger";
}

}  // namespace
