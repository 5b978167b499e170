// The real player's save data and its quitting, end to end: each game keeps its own save data
// in one data folder, a second copy of a running game does not write over the first's, the save
// data of earlier versions carries over, and SIGINT, SIGTERM or SIGHUP at the start or in the
// middle of a long load end the player at once with exit code 0.
#include <signal.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <thread>
#include <vector>

#include "player/PlayerEndToEnd.h"

namespace {

constexpr char kAlreadyRunning[] = "is already running with the save data";

class SaveDataEndToEnd : public PlayerEndToEnd {
 protected:
  // Waits until the player's standard error holds the text.
  bool waitForLog(const Program& player, const std::string& text, std::chrono::milliseconds timeout = 30s) {
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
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
  Program player(game / "qkplayer", {}, environment(false), folder_);
  ASSERT_TRUE(player.started());
  const char* mask = quit.afterHandler ? "SigCgt:" : "SigBlk:";
  const auto deadline = Clock::now() + 10s;
  while (!hasSignalBit(player.pid(), mask, quit.signal) && Clock::now() < deadline && !player.wait(0ms)) {
    std::this_thread::sleep_for(100us);
  }
  ASSERT_TRUE(hasSignalBit(player.pid(), mask, quit.signal)) << "never reached " << mask;
  std::this_thread::sleep_for(quit.after);
  const bool caughtBefore = hasSignalBit(player.pid(), "SigCgt:", quit.signal);
  player.signal(quit.signal);
  const std::optional<int> code = player.wait(10s);
  ASSERT_TRUE(code.has_value()) << "the player did not end";
  EXPECT_EQ(*code, 0) << player.standardError();
  // The dynamic loader maps the player's libraries for tens of milliseconds, so the signal
  // reaches it before its handler is in place.
  if (!quit.afterHandler) EXPECT_FALSE(caughtBefore) << "sent too late to try the held-back signal";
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
  const std::filesystem::path game = makeGame(largeGame(4000), true, QKPackageEncryption::kNone);
  Program player(game / "qkplayer", {}, environment(false), folder_);
  ASSERT_TRUE(player.started());
  // The loading thread runs once the launch has logged its time; the load goes on for seconds.
  ASSERT_TRUE(waitForLog(player, "[QKPAppDelegate] loading time", 120s)) << player.standardError();
  std::this_thread::sleep_for(500ms);
  const Clock::time_point sent = Clock::now();
  player.signal(SIGTERM);
  const std::optional<int> code = player.wait(10s);
  const double seconds = std::chrono::duration<double>(Clock::now() - sent).count();
  ASSERT_TRUE(code.has_value()) << "the player did not end";
  EXPECT_EQ(*code, 0) << player.standardError();
  EXPECT_LT(seconds, 1.0);
  EXPECT_EQ(player.standardError().find("End loading data"), std::string::npos)
      << "the game loaded before the signal: make it larger";
}

}  // namespace
