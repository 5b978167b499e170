// The real player, end to end: the sample game (built with the package tool, with its own
// media) played in an Xvfb window through xdotool, checked by the colours of regions of the
// screen; and the player's exit on games it cannot load. The colours and places are those of
// samples/sample-game (its make_media.py and game.json).
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <pugixml.hpp>
#include <regex>
#include <sstream>
#include <thread>

#include "package/QKModelController.h"
#include "package/QKPackageWriter.h"
#include "package/TestGame.h"
#include "player/PlayerTestSupport.h"
#include "player/ProgramRun.h"
#include "qkpack/QKPackCommands.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The screen of the X server; the player's window takes half of it, in its middle, which is
// the game's design size: design points are window pixels.
constexpr int kScreenWidth = 2272;
constexpr int kScreenHeight = 1280;
constexpr int kWindowX = 568;
constexpr int kWindowY = 320;
constexpr int kWindowHeight = 640;

const Rgb kLoading{210, 110, 40};
const Rgb kMenu{0, 96, 110};
const Rgb kSecond{96, 40, 128};
const Rgb kWorld{128, 84, 40};
const Rgb kArcade{48, 48, 56};
const Rgb kSpace{20, 30, 90};
const Rgb kGreen{40, 160, 64};
const Rgb kYellow{230, 200, 40};
const Rgb kRed{200, 50, 50};
const Rgb kHighlighted{250, 240, 150};
const Rgb kMusicOn{60, 200, 220};
const Rgb kMusicMuted{110, 110, 110};
// The 2D world's level.
const Rgb kGround{34, 120, 34};
const Rgb kPlatform{150, 150, 176};
const Rgb kCharacter{255, 105, 180};
const Rgb kEnemy{150, 0, 200};
const Rgb kCoin{255, 215, 0};

// A place of the game in design points (y up from the bottom).
struct Place {
  int x;
  int y;
};
// The background, away from every object; a button's face, away from its text; a button's middle.
constexpr Place kBackground{50, 590};
constexpr Place kPlayFace{430, 425};
constexpr Place kPlay{568, 400};
constexpr Place kSpaceButton{568, 300};
constexpr Place kArcadeButton{568, 200};
constexpr Place kBonusFace{820, 100};
constexpr Place kLowFace{430, 225};  // Back, To Menu and Quit: the button at (568, 200)
constexpr Place kLow{568, 200};
constexpr Place kTopFace{430, 425};
constexpr Place kBottomFace{430, 275};
// The menu's music button.
constexpr Place kMusicButton{120, 80};
// The 2D world's level: the ground, the character standing on it, a platform, the enemy on it
// and the coin above.
constexpr Place kGroundPlace{100, 24};
constexpr Place kCharacterPlace{568, 72};
constexpr Place kPlatformPlace{886 - 100, 300};
constexpr Place kEnemyPlace{886, 328};
constexpr Place kCoinPlace{886, 390};

bool near(const Rgb& a, const Rgb& b) {
  return std::abs(a.r - b.r) <= 12 && std::abs(a.g - b.g) <= 12 && std::abs(a.b - b.b) <= 12;
}

std::string text(const Rgb& c) {
  return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

class PlayerEndToEnd : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    output_ = std::filesystem::path(QK_TEST_BINARY_DIR) / "end-to-end";
    std::filesystem::create_directories(output_);
    xvfb_ = new XvfbServer(kScreenWidth, kScreenHeight, output_);
  }
  static void TearDownTestSuite() {
    delete xvfb_;
    xvfb_ = nullptr;
  }

  void SetUp() override {
    folder_ = output_ / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_ / "home");
  }
  void TearDown() override {
    if (player_) {
      player_->terminate();
      player_->wait(10s);
    }
  }

  // The player program beside a game of the description (and the sample's media): a package
  // (AES unless told otherwise), or the loose packs.
  std::filesystem::path makeGame(const QKJson& description, bool package = true,
                                 QKPackageEncryption encryption = QKPackageEncryption::kAes256) {
    const std::filesystem::path game = folder_ / "game";
    std::filesystem::create_directories(game);
    std::error_code linked;
    std::filesystem::create_hard_link(QK_PLAYER_PROGRAM, game / "qkplayer", linked);
    if (linked) std::filesystem::copy_file(QK_PLAYER_PROGRAM, game / "qkplayer");
    QKPackBuildOptions options;
    options.folder = !package;
    options.encryption = encryption;
    buildGame(description, game, options);
    QKModelController::getInstance()->clear();
    std::filesystem::copy(std::filesystem::path(QK_SAMPLE_GAME_DIR) / "media", game,
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    // The script host's start-up scripts lie beside the program.
    std::filesystem::copy(std::filesystem::path(QK_PLAYER_PROGRAM).parent_path() / "scripts", game / "scripts",
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    return game;
  }

  std::vector<std::string> environment(bool onTheXServer) const {
    std::vector<std::string> environment = baseEnvironment(folder_ / "home");
    environment.push_back("SDL_AUDIODRIVER=dummy");
    if (onTheXServer) {
      environment.push_back("SDL_VIDEODRIVER=x11");
      environment.push_back("DISPLAY=" + xvfb_->name());
    } else {
      environment.push_back("SDL_VIDEODRIVER=offscreen");
    }
    return environment;
  }

  void startPlayer(const std::filesystem::path& game) {
    ASSERT_TRUE(xvfb_->running()) << "Xvfb did not start (scripts/setup.sh installs it)";
    player_ = std::make_unique<Program>(game / "qkplayer", std::vector<std::string>{}, environment(true), folder_);
    ASSERT_TRUE(player_->started());
  }

  static Rgb colorAt(const Place& place) {
    const int x = kWindowX + place.x - 3;
    const int y = kWindowY + (kWindowHeight - place.y) - 3;
    return xvfb_->meanColor(x, y, 6, 6).value_or(Rgb{-1, -1, -1});
  }
  // Waits until the colour at the place is the expected one; the time it was first seen.
  std::optional<Clock::time_point> waitFor(const Place& place, const Rgb& expected,
                                           std::chrono::milliseconds timeout = 30s) {
    const auto deadline = Clock::now() + timeout;
    Rgb seen;
    while (Clock::now() < deadline) {
      seen = colorAt(place);
      if (near(seen, expected)) return Clock::now();
      if (player_ && player_->wait(0ms)) break;
      std::this_thread::sleep_for(5ms);
    }
    ADD_FAILURE() << "expected " << text(expected) << " at (" << place.x << ", " << place.y << "), saw " << text(seen)
                  << "\n"
                  << (player_ ? player_->standardError() : std::string());
    return std::nullopt;
  }

  void xdotool(const std::vector<std::string>& arguments) {
    EXPECT_EQ(runToEnd("/usr/bin/xdotool", arguments, environment(true), 10s), 0)
        << "xdotool (scripts/setup.sh installs it)";
  }
  void click(const Place& place) {
    xdotool({"mousemove", std::to_string(kWindowX + place.x), std::to_string(kWindowY + kWindowHeight - place.y),
             "click", "1"});
  }
  // A key stroke, or with "keydown" or "keyup" one half of it.
  void key(const std::string& name, const std::string& command = "key") {
    xdotool({"search", "--sync", "--name", "Sample Game", "windowfocus", "--sync", command, name});
  }

  // Ends the player as closing its window would, and checks its exit and its output.
  void endPlayer() {
    player_->terminate();
    std::optional<int> code = player_->wait(30s);
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 0) << player_->standardError();
    EXPECT_EQ(player_->standardOutput(), "Steam Started: %b0");
    player_.reset();
  }

  // The player's save data: the user-defaults file in the data folder of its home.
  std::filesystem::path storePath() const { return folder_ / "home/data/qkplayer/UserDefault.xml"; }
  // The value of a key of a user-defaults document; empty when it has none.
  static std::string storedValue(const pugi::xml_document& store, const char* key) {
    return store.child("userDefault").find_child_by_attribute("entry", "key", key).attribute("value").value();
  }

  static std::filesystem::path output_;
  static XvfbServer* xvfb_;
  std::filesystem::path folder_;
  std::unique_ptr<Program> player_;
};

std::filesystem::path PlayerEndToEnd::output_;
XvfbServer* PlayerEndToEnd::xvfb_ = nullptr;

TEST_F(PlayerEndToEnd, LoadingScreenMenusButtonsIntervalAndA3DScene) {
  // A package with traditional encryption: the AES key derivation of every entry would make the
  // sanitizer build's load take many seconds (the failure cases below use AES).
  startPlayer(makeGame(PlayerGame::sampleDescription(), true, QKPackageEncryption::kTraditional));
  // The loading picture first, then the menu.
  std::optional<Clock::time_point> loading = waitFor(kBackground, kLoading);
  ASSERT_TRUE(loading.has_value());
  ASSERT_TRUE(waitFor(kBackground, kMenu).has_value());
  EXPECT_TRUE(near(colorAt(kPlayFace), kGreen)) << text(colorAt(kPlayFace));
  EXPECT_TRUE(near(colorAt(kBonusFace), kYellow)) << "first showing: " << text(colorAt(kBonusFace));

  // The click leads on after the menu's close animation (30 frames: 1 s).
  const Clock::time_point clicked = Clock::now();
  click(kPlay);
  std::optional<Clock::time_point> second = waitFor(kBackground, kSecond);
  ASSERT_TRUE(second.has_value());
  EXPECT_GE(std::chrono::duration<double>(*second - clicked).count(), 0.95);
  EXPECT_TRUE(near(colorAt(kLowFace), kRed));

  // The way back, to the menu's second showing: the bonus is still there.
  click(kLow);
  ASSERT_TRUE(waitFor(kBackground, kMenu).has_value());
  EXPECT_TRUE(near(colorAt(kBonusFace), kYellow)) << "second showing: " << text(colorAt(kBonusFace));

  // Into the 3D scene: its background colour around its interface's button.
  click(kSpaceButton);
  ASSERT_TRUE(waitFor(kBackground, kSpace).has_value());
  EXPECT_TRUE(near(colorAt(kLowFace), kRed));

  // Back to the menu, shown over the scene: the third showing has no bonus.
  click(kLow);
  ASSERT_TRUE(waitFor(kBackground, kMenu).has_value());
  EXPECT_TRUE(near(colorAt(kBonusFace), kMenu)) << "third showing: " << text(colorAt(kBonusFace));
  endPlayer();
}

// The frame counts the sample scene's crates write, in the order of the lines ("JS Log: frame 3").
std::vector<int> frameCounts(const std::string& output) {
  static const std::regex kFrame("JS Log: frame ([0-9]+)");
  std::vector<int> counts;
  for (auto match = std::sregex_iterator(output.begin(), output.end(), kFrame); match != std::sregex_iterator();
       ++match) {
    counts.push_back(std::stoi((*match)[1]));
  }
  return counts;
}

TEST_F(PlayerEndToEnd, TheSample3DScenesEntitiesRunTheirScriptsEveryFrame) {
  startPlayer(makeGame(PlayerGame::sampleDescription(), true, QKPackageEncryption::kTraditional));
  ASSERT_TRUE(waitFor(kBackground, kMenu).has_value());
  click(kSpaceButton);
  ASSERT_TRUE(waitFor(kBackground, kSpace).has_value());
  // Two crates share one script, each with its own count: every frame writes 1, 1, then 2, 2...
  const auto deadline = Clock::now() + 30s;
  while (Clock::now() < deadline && frameCounts(player_->standardError()).size() < 60) {
    if (player_->wait(0ms)) break;
    std::this_thread::sleep_for(5ms);
  }
  const std::string output = player_->standardError();
  const std::vector<int> counts = frameCounts(output);
  ASSERT_GE(counts.size(), 60u) << output;
  for (std::size_t i = 0; i < 60; ++i) EXPECT_EQ(counts[i], static_cast<int>(i / 2) + 1) << "line " << i;
  EXPECT_NE(output.find("JS Log: crate ready"), std::string::npos);
  EXPECT_EQ(output.find("JS Error"), std::string::npos) << output;
  endPlayer();
}

TEST_F(PlayerEndToEnd, A2DWorldItsHudAndKeyboardNavigationOnTheScreenFlow) {
  startPlayer(makeGame(PlayerGame::sampleDescription(), false));
  ASSERT_TRUE(waitFor(kBackground, kMenu).has_value());

  // Into the 2D world through its navigation node, with the HUD over it.
  click(kArcadeButton);
  ASSERT_TRUE(waitFor(kBackground, kWorld).has_value());
  EXPECT_TRUE(near(colorAt(kLowFace), kRed));
  // The level under the HUD: each thing in its own colour.
  for (const auto& [place, colour] :
       {std::pair{kGroundPlace, kGround}, std::pair{kCharacterPlace, kCharacter}, std::pair{kPlatformPlace, kPlatform},
        std::pair{kEnemyPlace, kEnemy}, std::pair{kCoinPlace, kCoin}}) {
    EXPECT_TRUE(waitFor(place, colour, 5s).has_value());
  }

  // The HUD's button leads to an interface node of the flow.
  click(kLow);
  ASSERT_TRUE(waitFor(kBackground, kArcade).has_value());
  EXPECT_TRUE(near(colorAt(kTopFace), kGreen));
  EXPECT_TRUE(near(colorAt(kBottomFace), kGreen));

  // Insert moves the highlight down, the Super key up; Delete presses the highlighted button.
  key("Insert");
  ASSERT_TRUE(waitFor(kBottomFace, kHighlighted).has_value());
  EXPECT_TRUE(near(colorAt(kTopFace), kGreen));
  key("super");
  ASSERT_TRUE(waitFor(kTopFace, kHighlighted).has_value());
  EXPECT_TRUE(near(colorAt(kBottomFace), kGreen));
  key("Delete");
  ASSERT_TRUE(waitFor(kBackground, kWorld).has_value());
  endPlayer();
}

TEST_F(PlayerEndToEnd, TheMusicButtonsChoiceHoldsInTheNextRun) {
  const std::filesystem::path game = makeGame(PlayerGame::sampleDescription(), false);
  startPlayer(game);
  ASSERT_TRUE(waitFor(kBackground, kMenu).has_value());
  ASSERT_TRUE(waitFor(kMusicButton, kMusicOn).has_value());
  click(kMusicButton);
  ASSERT_TRUE(waitFor(kMusicButton, kMusicMuted).has_value());
  endPlayer();

  pugi::xml_document store;
  ASSERT_TRUE(store.load_file(storePath().c_str())) << storePath();
  EXPECT_EQ(storedValue(store, "QKP_muteBackgroundSound"), "true");
  EXPECT_EQ(storedValue(store, "QKP_muteEffectsSound"), "false");

  startPlayer(game);
  ASSERT_TRUE(waitFor(kBackground, kMenu).has_value());
  EXPECT_TRUE(waitFor(kMusicButton, kMusicMuted).has_value());
  click(kMusicButton);
  ASSERT_TRUE(waitFor(kMusicButton, kMusicOn).has_value());
  endPlayer();
  ASSERT_TRUE(store.load_file(storePath().c_str()));
  EXPECT_EQ(storedValue(store, "QKP_muteBackgroundSound"), "false");
}

TEST_F(PlayerEndToEnd, AKillInTheMiddleOfASaveLeavesTheOldOrTheNewStore) {
  const std::filesystem::path game = makeGame(PlayerGame::sampleDescription(), false);
  // A store with a large entry of its own, which every save writes again: a save then lasts
  // long enough for the kills to land in it.
  const std::string padding(256 << 10, 'p');
  std::filesystem::create_directories(storePath().parent_path());
  {
    pugi::xml_document store;
    pugi::xml_node root = store.append_child("userDefault");
    pugi::xml_node entry = root.append_child("entry");
    entry.append_attribute("key") = "padding";
    entry.append_attribute("value") = padding.c_str();
    ASSERT_TRUE(store.save_file(storePath().c_str()));
  }
  const std::string x = std::to_string(kWindowX + kMusicButton.x);
  const std::string y = std::to_string(kWindowY + kWindowHeight - kMusicButton.y);
  int inSave = 0;
  int inWrite = 0;
  for (int run = 0; run < 20; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    startPlayer(game);
    ASSERT_TRUE(waitFor(kBackground, kMenu).has_value());
    // Every click switches the music and saves; the kill comes somewhere among them.
    Program clicks("/usr/bin/xdotool", {"mousemove", x, y, "click", "--repeat", "30", "--delay", "20", "1"},
                   environment(true), folder_);
    std::this_thread::sleep_for(std::chrono::milliseconds(100 + (run * 37) % 300));
    player_->kill();
    ASSERT_TRUE(player_->wait(10s).has_value());
    // The log of a save the kill cut short ends without its last line.
    const std::string log = player_->standardError();
    const std::size_t started = log.rfind("[QKPSettingsController] - save\n");
    if (started != std::string::npos &&
        log.find("[QKPSettingsController] - save complete", started) == std::string::npos) {
      ++inSave;
    }
    player_.reset();
    clicks.wait(10s);

    // Whole: the document reads, with every entry of a save and the large entry intact.
    pugi::xml_document store;
    ASSERT_TRUE(store.load_file(storePath().c_str()));
    EXPECT_EQ(storedValue(store, "padding").size(), padding.size());
    // Before the first save: the store as written above.
    const std::string muted = storedValue(store, "QKP_muteBackgroundSound");
    if (!muted.empty()) {
      EXPECT_TRUE(muted == "true" || muted == "false") << muted;
      EXPECT_FALSE(storedValue(store, "QKP_Characters_count").empty());
    }
    // A kill while the file was written leaves the unfinished copy beside the store.
    for (const auto& entry : std::filesystem::directory_iterator(storePath().parent_path())) {
      if (entry.path().filename().string().rfind("UserDefault.xml.tmp-", 0) == 0) {
        ++inWrite;
        std::filesystem::remove(entry.path());
      }
    }
  }
  std::cout << "[          ] kills in the middle of a save: " << inSave << " of 20, " << inWrite
            << " of them while the file was written\n";
  EXPECT_GT(inSave, 0) << "no kill landed in a save";
}

TEST_F(PlayerEndToEnd, AHudButtonWithAKeyboardKeyIsPressedAndActivatedByItsKey) {
  // The HUD's Quit button gets the key Q (the editor's code: the upper-case letter) and a
  // selected image that shows while it is pressed.
  QKJson game = PlayerGame::sampleDescription();
  for (QKJson& model : game["models"]) {
    if (model["id"] == 44) {
      model["attributes"]["Keyboard Key"] = 0x51;
      model["attributes"]["Image Selected"] = 115;
    }
  }
  startPlayer(makeGame(game, false));
  ASSERT_TRUE(waitFor(kBackground, kMenu).has_value());
  click(kArcadeButton);
  ASSERT_TRUE(waitFor(kBackground, kWorld).has_value());
  EXPECT_TRUE(near(colorAt(kLowFace), kRed));
  // The level under the HUD: each thing in its own colour.
  for (const auto& [place, colour] :
       {std::pair{kGroundPlace, kGround}, std::pair{kCharacterPlace, kCharacter}, std::pair{kPlatformPlace, kPlatform},
        std::pair{kEnemyPlace, kEnemy}, std::pair{kCoinPlace, kCoin}}) {
    EXPECT_TRUE(waitFor(place, colour, 5s).has_value());
  }

  // Held down, the key presses the button; let go, it activates it.
  key("q", "keydown");
  ASSERT_TRUE(waitFor(kLowFace, kHighlighted).has_value());
  EXPECT_TRUE(near(colorAt(kBackground), kWorld));
  key("q", "keyup");
  ASSERT_TRUE(waitFor(kBackground, kArcade).has_value());
  endPlayer();
}

// --- games the player cannot load -------------------------------------------------------------

class UnloadableGame : public PlayerEndToEnd {
 protected:
  // Runs the player on the game (offscreen, no display needed) and checks that it ends at
  // once with a failure and one line on standard error that names what it could not load.
  void expectRefused(const std::filesystem::path& game, const std::string& named) {
    Program player(game / "qkplayer", {}, environment(false), folder_);
    ASSERT_TRUE(player.started());
    std::optional<int> code = player.wait(60s);
    ASSERT_TRUE(code.has_value()) << "the player did not end";
    EXPECT_NE(*code, 0);
    std::vector<std::string> ours;
    std::istringstream lines(player.standardError());
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("qkplayer: ", 0) == 0) ours.push_back(line);
    }
    ASSERT_EQ(ours.size(), 1u) << player.standardError();
    EXPECT_NE(ours[0].find(named), std::string::npos) << ours[0];
    // The password is never written out.
    EXPECT_EQ(player.standardError().find(QKModelController::decodeArchivePassword(qkStoredPassword())),
              std::string::npos);
  }
};

TEST_F(UnloadableGame, WithoutADataFolder) {
  std::filesystem::path game = makeGame(PlayerGame::sampleDescription(), false);
  std::filesystem::remove_all(game / "data");
  expectRefused(game, (game / "data").string());
}

TEST_F(UnloadableGame, WithADamagedPackage) {
  std::filesystem::path game = makeGame(PlayerGame::sampleDescription());
  const std::filesystem::path package = game / "data/data.pkg";
  std::filesystem::resize_file(package, std::filesystem::file_size(package) / 2);
  expectRefused(game, package.string());
}

TEST_F(UnloadableGame, WithAPackageOfAnotherPassword) {
  std::filesystem::path game = makeGame(PlayerGame::sampleDescription(), false);
  std::vector<QKPackFile> files;
  for (const auto& entry : std::filesystem::directory_iterator(game / "data")) {
    if (entry.path().extension() != ".pack") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    files.push_back(
        {entry.path().filename().string(), std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {})});
    std::filesystem::remove(entry.path());
  }
  writePackageArchive(game / "data/data.pkg", files, QKPackageEncryption::kAes256, "not the password");
  expectRefused(game, (game / "data/data.pkg").string());
}

TEST_F(PlayerEndToEnd, TheSunThrowsTheLeftCratesShadowOnTheFloorOfTheSample3DScene) {
  // Where the sun's light through the top of the left crate meets the floor, and a lit floor
  // place nearer the camera (the sample's camera, sun and crate; window points, y up).
  constexpr Place kCrateShadow{398, 311};
  constexpr Place kLitFloor{350, 266};
  const auto brightness = [](const Rgb& c) { return c.r + c.g + c.b; };
  startPlayer(makeGame(PlayerGame::sampleDescription(), true, QKPackageEncryption::kTraditional));
  ASSERT_TRUE(waitFor(kBackground, kMenu).has_value());
  click(kSpaceButton);
  ASSERT_TRUE(waitFor(kBackground, kSpace).has_value());
  const auto deadline = Clock::now() + 20s;
  Rgb shadow;
  Rgb lit;
  do {
    std::this_thread::sleep_for(50ms);
    shadow = colorAt(kCrateShadow);
    lit = colorAt(kLitFloor);
  } while (Clock::now() < deadline && !(brightness(lit) > 150 && brightness(shadow) * 10 < brightness(lit) * 7));
  EXPECT_GT(brightness(lit), 150) << text(lit);
  EXPECT_LT(brightness(shadow) * 10, brightness(lit) * 7) << "shadow " << text(shadow) << ", lit " << text(lit);
  EXPECT_EQ(player_->standardError().find("JS Error"), std::string::npos);
  endPlayer();
}

}  // namespace
