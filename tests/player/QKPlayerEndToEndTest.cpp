// The real player, end to end: the sample game played in an Xvfb window through xdotool,
// checked by the colours of regions of the screen (the fixture: PlayerEndToEnd.h); and the
// player's exit on games it cannot load.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <memory>
#include <pugixml.hpp>
#include <regex>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

#include "app/settings/QKScoreStores.h"
#include "package/QKModelController.h"
#include "package/QKPackageWriter.h"
#include "package/TestGame.h"
#include "player/PlayerEndToEnd.h"
#include "player/PlayerTestSupport.h"
#include "player/ProgramRun.h"
#include "qkpack/QKPackCommands.h"

namespace {

// --- models of the 3D scenes on the screen: a lit model shows its colour in several shades -----

// A screenshot of a rectangle of the window (window points, y up; its left and bottom edge given).
struct WindowShot {
  int left = 0;
  int bottom = 0;
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // RGB, top row first
};

WindowShot shootWindow(const XvfbServer& xvfb, int left, int bottom, int width, int height) {
  return {left, bottom, width, height,
          xvfb.screenshot(kWindowX + left, kWindowY + kWindowHeight - bottom - height, width, height)};
}

using ColourTest = bool (*)(const Rgb&);

// The pixels of a shot whose colour passes the test: which, how many, and the box around them.
struct SeenPixels {
  std::vector<bool> mask;  // the shot's pixels, top row first
  int count = 0;
  int left = 0;
  int right = 0;
  int bottom = 0;
  int top = 0;
};

SeenPixels seenIn(const WindowShot& shot, ColourTest test) {
  SeenPixels seen;
  seen.mask.assign(shot.pixels.size() / 3, false);
  for (std::size_t i = 0; i < seen.mask.size(); ++i) {
    if (!test(Rgb{shot.pixels[3 * i], shot.pixels[3 * i + 1], shot.pixels[3 * i + 2]})) continue;
    seen.mask[i] = true;
    const int x = shot.left + static_cast<int>(i % static_cast<std::size_t>(shot.width));
    const int y = shot.bottom + shot.height - 1 - static_cast<int>(i / static_cast<std::size_t>(shot.width));
    if (seen.count++ == 0) {
      seen.left = seen.right = x;
      seen.bottom = seen.top = y;
    }
    seen.left = std::min(seen.left, x);
    seen.right = std::max(seen.right, x);
    seen.bottom = std::min(seen.bottom, y);
    seen.top = std::max(seen.top, y);
  }
  return seen;
}

std::string text(const SeenPixels& seen) {
  std::string out = std::to_string(seen.count);
  out += " pixels, x " + std::to_string(seen.left) + " to " + std::to_string(seen.right);
  out += ", y " + std::to_string(seen.bottom) + " to " + std::to_string(seen.top);
  return out;
}

// The sample 3D scene's falling boxes (green, lit, in shadow or against the sky) and its fountain's
// sparks (orange).
bool boxGreen(const Rgb& c) { return c.g > c.r + 20 && c.g > c.b + 10; }
bool sparkOrange(const Rgb& c) { return c.r > 200 && c.g > 90 && c.g < 190 && c.b < 60; }
// The arena's coins (gold) and its player (blue).
bool arenaGold(const Rgb& c) { return c.r > 150 && c.g > 110 && c.b < 80 && c.r > c.g; }
bool arenaBlue(const Rgb& c) { return c.b > c.r + 80 && c.b > c.g + 50; }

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

// The frame counts the sample scene's crates write, in the order of the lines ("JS Log: frame 60").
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
  // Two crates share one script, each with its own count of the frames it ran, written once every
  // 60 frames: 60, 60, then 120, 120... (180 frames: a few seconds, or a minute on a busy machine).
  const PaceDeadline deadline(360s);
  while (deadline.pending() && frameCounts(player_->standardError()).size() < 6) {
    if (player_->wait(0ms)) break;
    std::this_thread::sleep_for(5ms);
  }
  const std::string output = player_->standardError();
  const std::vector<int> counts = frameCounts(output);
  ASSERT_GE(counts.size(), 6u) << output;
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(counts[i], static_cast<int>(i / 2 + 1) * 60) << "line " << i;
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
    EXPECT_TRUE(waitFor(place, colour, 15s).has_value());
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

// Sees the files renamed into a folder (inotify): the store's save writes a temporary file
// beside it, then renames it over the store.
class RenamesInto {
 public:
  explicit RenamesInto(const std::filesystem::path& folder)
      : fd_(inotify_init1(IN_CLOEXEC | IN_NONBLOCK)),
        watch_(fd_ >= 0 ? inotify_add_watch(fd_, folder.c_str(), IN_MOVED_TO) : -1) {}
  ~RenamesInto() {
    if (fd_ >= 0) close(fd_);
  }
  RenamesInto(const RenamesInto&) = delete;
  RenamesInto& operator=(const RenamesInto&) = delete;

  bool watching() const { return watch_ >= 0; }
  // Whether a file was renamed to the name since the last call.
  bool renamedTo(const std::string& name) {
    bool renamed = false;
    alignas(inotify_event) char events[4096];
    for (ssize_t length; (length = read(fd_, events, sizeof events)) > 0;) {
      for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= length;) {
        const auto* event = reinterpret_cast<const inotify_event*>(events + at);
        if (event->len > 0 && name == event->name) renamed = true;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return renamed;
  }

 private:
  int fd_;
  int watch_;
};

TEST_F(PlayerEndToEnd, AKillInTheMiddleOfASaveLeavesTheOldOrTheNewStore) {
  const std::filesystem::path game = makeGame(PlayerGame::sampleDescription(), false);
  // A store with a large entry of its own, which every save writes again: a save lasts a while.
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
  RenamesInto saves(storePath().parent_path());
  ASSERT_TRUE(saves.watching()) << "inotify: " << std::strerror(errno);
  constexpr int kRuns = 20;
  int inSave = 0;
  int inWrite = 0;
  int savesOver = 0;
  for (int run = 0; run < kRuns; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    startPlayer(game);
    ASSERT_TRUE(waitFor(kBackground, kMenu).has_value());
    // The store's temporary file of this player's save (FileUtils::writePiecesToFile names it).
    const std::string temporary = "UserDefault.xml.tmp-" + std::to_string(player_->pid()) + "-";
    const auto writing = [&] {
      for (const auto& entry : std::filesystem::directory_iterator(storePath().parent_path())) {
        if (entry.path().filename().string().rfind(temporary, 0) == 0) return true;
      }
      return false;
    };
    // Every click switches the music and saves. The player's main thread, traced from the click
    // on, is held where it has made the save's temporary file and gone a few system calls on (the
    // file's pieces written, its sync to the disk; at most four come before the rename: at least
    // one write, the sync, the close and the rename itself), and the kill comes there: in the
    // middle of the write, whatever the machine's pace.
    bool caught = false;
    const Program::Hold traced = player_->traceUntilFileMade(temporary, run % 5, 120s, [this] { click(kMusicButton); });
    if (traced == Program::Hold::kHeld) caught = writing();
    // Where the machine lets no test trace its child, the player runs in short steps from the
    // click on, stopped after each: a stop that finds the temporary file came in the middle of the
    // write (one asked for while the file is synced to the disk comes before the rename). A save
    // that was over within one step is seen renamed, and the next click tries again.
    saves.renamedTo("UserDefault.xml");
    for (PaceDeadline deadline(240s);
         traced == Program::Hold::kNotAllowed && !caught && deadline.pending() && !player_->wait(0ms);) {
      click(kMusicButton);
      for (PaceDeadline stepping(60s); stepping.pending(); std::this_thread::sleep_for(1ms)) {
        if (!player_->stop()) break;
        caught = writing();
        if (caught) break;
        const bool over = saves.renamedTo("UserDefault.xml");
        player_->resume();
        if (over) {
          ++savesOver;
          break;
        }
      }
    }
    ASSERT_TRUE(caught) << "no stop came in the middle of the store's write\n" << player_->standardError();
    player_->kill();
    // A killed process ends once a write to the disk it is in returns: on a busy disk, seconds.
    ASSERT_TRUE(player_->wait(60s).has_value());
    // The log of a save the kill cut short ends without its last line.
    const std::string log = player_->standardError();
    const std::size_t started = log.rfind("[QKPSettingsController] - save\n");
    if (started != std::string::npos &&
        log.find("[QKPSettingsController] - save complete", started) == std::string::npos) {
      ++inSave;
    }
    player_.reset();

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
  std::cout << "[          ] kills in the middle of a save: " << inSave << " of " << kRuns << ", " << inWrite
            << " of them while the file was written (" << savesOver << " saves were over between two stops)\n";
  EXPECT_GT(inSave, 0) << "no kill landed in a save";
  EXPECT_EQ(inWrite, kRuns) << "a kill in the middle of the write left no unfinished copy";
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
    EXPECT_TRUE(waitFor(place, colour, 15s).has_value());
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

TEST_F(PlayerEndToEnd, TheSample3DScenesFountainSparksOverItsBackground) {
  startPlayer(makeGame(PlayerGame::sampleDescription(), false));
  ASSERT_TRUE(waitFor(kBackground, kMenu).has_value());
  click(kSpaceButton);
  ASSERT_TRUE(waitFor(kBackground, kSpace).has_value());
  // The fountain entity's place as the scene's camera sees it: orange sparks keep coming out.
  constexpr Place kFountain{568, 362};
  const PaceDeadline deadline(90s);
  Rgb seen = colorAt(kFountain);
  while (deadline.pending() && !(seen.r > 200 && seen.g > 90 && seen.g < 190 && seen.b < 60)) {
    std::this_thread::sleep_for(20ms);
    seen = colorAt(kFountain);
  }
  EXPECT_GT(seen.r, 200) << text(seen);
  EXPECT_GT(seen.g, 90) << text(seen);
  EXPECT_LT(seen.g, 190) << text(seen);
  EXPECT_LT(seen.b, 60) << text(seen);
  EXPECT_TRUE(near(colorAt(Place{300, 450}), kSpace)) << "the sky beside the fountain";
  // The sparks above the fountain change from one look to the next, with no falling box among them
  // (the boxes come to rest below this rectangle).
  bool sparking = false;
  std::optional<SeenPixels> last;
  for (PaceDeadline until(30s); !sparking && until.pending(); std::this_thread::sleep_for(50ms)) {
    const WindowShot shot = shootWindow(*xvfb_, 520, 380, 96, 60);
    SeenPixels sparks = seenIn(shot, sparkOrange);
    if (seenIn(shot, boxGreen).count > 0 || sparks.count == 0) {
      last.reset();
      continue;
    }
    sparking = last && sparks.mask != last->mask;
    last = std::move(sparks);
  }
  EXPECT_TRUE(sparking) << "the sparks stand still: " << (last ? text(*last) : std::string("none seen"));
  endPlayer();
}

// --- the character selector ---------------------------------------------------------------------

// How many columns of the character selector's name line (centred at (568, 410)) hold a letter's
// pixel: 20 of the 24 points of every letter of the sample's font.
int nameWidth(const XvfbServer& xvfb) {
  constexpr int kLeft = 268;
  constexpr int kWidth = 600;
  constexpr int kHeight = 40;
  const std::vector<std::uint8_t> pixels =
      xvfb.screenshot(kWindowX + kLeft, kWindowY + kWindowHeight - 410 - kHeight / 2, kWidth, kHeight);
  int columns = 0;
  for (int x = 0; x < kWidth; ++x) {
    for (int y = 0; y < kHeight; ++y) {
      const std::size_t at = (static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)) * 3;
      if (at + 2 < pixels.size() && near(Rgb{pixels[at], pixels[at + 1], pixels[at + 2]}, Rgb{255, 255, 255})) {
        ++columns;
        break;
      }
    }
  }
  return columns;
}

TEST_F(PlayerEndToEnd, AClickOnTheCharacterSelectorSelectsTheNextCharacterForTheWorld) {
  // The second screen's selector shows the hero (pink) in its middle and the runner (in its own
  // blue) one spread of 200 to the right; its touch area is 600 × 200. Above them,
  // the name of the one in the middle, every letter of it: "Hero", then "Runner".
  constexpr Place kSelectorLeft{368, 350};
  startPlayer(makeGame(PlayerGame::sampleDescription(), false));
  ASSERT_TRUE(waitFor(kBackground, kMenu).has_value());
  click(kPlay);
  ASSERT_TRUE(waitFor(kBackground, kSecond).has_value());
  ASSERT_TRUE(waitFor(kSelectorMiddle, kCharacter).has_value());
  EXPECT_GE(nameWidth(*xvfb_), 4 * 20 - 8);

  // A tap right of the middle moves the carousel on by one: the runner comes to the middle.
  click(kSelectorRightTap);
  ASSERT_TRUE(waitFor(kSelectorMiddle, kRunnerLook, 15s).has_value());
  EXPECT_TRUE(waitFor(kSelectorLeft, kCharacter, 15s).has_value());
  EXPECT_GE(nameWidth(*xvfb_), 6 * 20 - 8);

  // The world plays the selected character.
  click(kLow);
  ASSERT_TRUE(waitFor(kBackground, kMenu).has_value());
  click(kArcadeButton);
  ASSERT_TRUE(waitFor(kBackground, kWorld).has_value());
  EXPECT_TRUE(waitFor(kCharacterPlace, kRunnerLook, 15s).has_value());
  endPlayer();
}

// --- the shop ---------------------------------------------------------------------------------

class ShopEndToEnd : public PlayerEndToEnd {
 protected:
  // The mean colour of a rectangle of the game given by its bottom-left corner (design points).
  static Rgb meanAt(const Place& bottomLeft, int width, int height) {
    return xvfb_->meanColor(kWindowX + bottomLeft.x, kWindowY + kWindowHeight - bottomLeft.y - height, width, height)
        .value_or(Rgb{-1, -1, -1});
  }
};

TEST_F(ShopEndToEnd, CoinsFromTheSaveDataBuyAPowerUpAndTheCoinLabelShowsWhatIsLeft) {
  const std::filesystem::path game = makeGame(PlayerGame::sampleDescription(), false);
  // 150 coins in the wallet, as an earlier run would have saved them.
  scoreRecords.clear();
  scoresForWorld("").coins.total = 150;
  std::filesystem::create_directories(storePath().parent_path());
  {
    pugi::xml_document store;
    pugi::xml_node root = store.append_child("userDefault");
    for (const auto& [key, value] : {std::pair<std::string, std::string>{"KW_Version", "1"},
                                     std::pair<std::string, std::string>{"QKP_Scores", scoreStoreFormat()}}) {
      pugi::xml_node entry = root.append_child("entry");
      entry.append_attribute("key") = key.c_str();
      entry.append_attribute("value") = value.c_str();
    }
    ASSERT_TRUE(store.save_file(storePath().c_str()));
  }
  scoreRecords.clear();

  // The shop: its coin label (left-aligned at (520, 560), one glyph cell 24 points wide), the
  // yellow purchase button for 100 coins, the line between them that says when BUY cannot buy
  // (at (568, 520)) and the way back to the menu beside BUY.
  constexpr Place kShopButton{960, 535};
  constexpr Place kBuy{568, 300};
  constexpr Place kBuyFace{430, 325};
  const auto noteShown = [] { return pixelsNear(*xvfb_, 240, 502, 656, 36, Rgb{255, 255, 255}) > 500; };
  // The line at the bottom that says what BUY bought (at (568, 45)).
  const auto boughtShown = [] { return pixelsNear(*xvfb_, 200, 27, 736, 36, Rgb{255, 255, 255}) > 500; };
  // The third digit's cell of the coin label: a "0" while it shows 150, the background once it
  // shows 50.
  constexpr Place kThirdDigit{568, 548};
  startPlayer(game);
  ASSERT_TRUE(waitFor(kBackground, kMenu).has_value());
  click(kShopButton);
  ASSERT_TRUE(waitFor(kBackground, kSecond).has_value());
  ASSERT_TRUE(waitFor(kBuyFace, kYellow).has_value());
  const Rgb before = meanAt(kThirdDigit, 20, 24);
  EXPECT_FALSE(near(before, kSecond)) << "150 coins: " << text(before);

  click(kBuy);
  const PaceDeadline deadline(120s);
  while (deadline.pending() && !near(meanAt(kThirdDigit, 20, 24), kSecond)) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(near(meanAt(kThirdDigit, 20, 24), kSecond)) << "50 coins: " << text(meanAt(kThirdDigit, 20, 24));
  EXPECT_FALSE(noteShown()) << "a purchase that was made is not refused";
  bool bought = false;
  for (PaceDeadline until(15s); !bought && until.pending(); std::this_thread::sleep_for(20ms)) {
    bought = boughtShown();
  }
  EXPECT_TRUE(bought) << "no word of the purchase\n" << player_->standardError();
  EXPECT_NE(player_->standardError().find("JS Log: bought: 50 coins left"), std::string::npos);

  // 50 coins buy nothing more, and the shop says so for a while.
  const Rgb firstDigit = meanAt(Place{520, 548}, 20, 24);
  click(kBuy);
  bool refused = false;
  for (PaceDeadline until(60s); !refused && until.pending(); std::this_thread::sleep_for(20ms)) {
    refused = noteShown();
  }
  EXPECT_TRUE(refused) << player_->standardError();
  EXPECT_TRUE(near(meanAt(Place{520, 548}, 20, 24), firstDigit));
  EXPECT_FALSE(boughtShown()) << "a refusal still says a purchase was made";
  EXPECT_NE(player_->standardError().find("JS Log: not enough coins: 50 of 100"), std::string::npos);
  bool cleared = false;
  // The script clears it after 3 s of frames; a busy machine's frames come slower.
  for (PaceDeadline until(60s); !cleared && until.pending(); std::this_thread::sleep_for(50ms)) {
    cleared = !noteShown();
  }
  EXPECT_TRUE(cleared) << "the refusal stays";
  click(kShopBack);
  EXPECT_TRUE(waitFor(kBackground, kMenu).has_value());
  endPlayer();

  // The purchase was saved: 50 coins left and the power-up in the inventory.
  pugi::xml_document store;
  ASSERT_TRUE(store.load_file(storePath().c_str()));
  scoreStoreParse(storedValue(store, "KW_Version"), storedValue(store, "QKP_Scores"), true);
  EXPECT_EQ(scoresForWorld("").coins.total, 50);
  scoreRecords.clear();
  // The sample's coin power-up (174), one of it.
  EXPECT_EQ(storedValue(store, "QKP_Inventory_0"), "174:1");
}

// The falling boxes of the sample's 3D scene pass through its trigger zone onto the floor: the
// zone's script logs every "Collide" it hears, true as a box enters, false once none is inside;
// on the screen the green boxes show above the zone and come to rest on the floor below it.
TEST_F(PlayerEndToEnd, TheSample3DScenesBoxesFallThroughTheTriggerZone) {
  // The column the boxes fall in, from the floor up to the window's top; the height at which the
  // zone's middle shows (where its beacon hangs) and the floor's, in front of the fountain.
  constexpr int kColumnLeft = 440;
  constexpr int kColumnBottom = 250;
  constexpr int kZoneY = 470;
  constexpr int kFloorY = 330;
  const auto boxesInTheColumn = [] {
    return seenIn(shootWindow(*xvfb_, kColumnLeft, kColumnBottom, 260, kWindowHeight - kColumnBottom), boxGreen);
  };
  startPlayer(makeGame(PlayerGame::sampleDescription(), true, QKPackageEncryption::kTraditional));
  ASSERT_TRUE(waitFor(kBackground, kMenu).has_value());
  click(kSpaceButton);
  ASSERT_TRUE(waitFor(kBackground, kSpace).has_value());
  static const std::regex kCollide("JS Log: Collide Hit (true|false)");
  std::vector<std::string> heard;
  int highest = 0;  // the top of the boxes, the highest it was seen
  const PaceDeadline deadline(240s);
  while (deadline.pending()) {
    if (player_->wait(0ms)) break;
    const SeenPixels boxes = boxesInTheColumn();
    if (boxes.count > 0) highest = std::max(highest, boxes.top);
    const std::string output = player_->standardError();
    heard.clear();
    for (auto match = std::sregex_iterator(output.begin(), output.end(), kCollide); match != std::sregex_iterator();
         ++match) {
      heard.push_back((*match)[1]);
    }
    if (std::count(heard.begin(), heard.end(), "true") >= 2 && heard.back() == "false") break;
    std::this_thread::sleep_for(20ms);
  }
  const std::string output = player_->standardError();
  ASSERT_FALSE(heard.empty()) << output;
  EXPECT_EQ(heard.front(), "true") << output;
  EXPECT_EQ(heard.back(), "false") << output;
  // Each box enters once; "false" follows the last box out, one for each time the zone emptied.
  EXPECT_EQ(std::count(heard.begin(), heard.end(), "true"), 2) << output;
  EXPECT_GE(std::count(heard.begin(), heard.end(), "false"), 1) << output;
  EXPECT_EQ(output.find("JS Error"), std::string::npos) << output;
  // Seen above the zone, then on the floor under it.
  EXPECT_GT(highest, kZoneY + 30) << "the boxes were never seen above the trigger zone";
  const auto onTheFloor = [](const SeenPixels& boxes) {
    return boxes.count > 0 && boxes.top < kZoneY - 30 && boxes.bottom < kFloorY;
  };
  SeenPixels boxes = boxesInTheColumn();
  for (PaceDeadline until(120s); !onTheFloor(boxes) && until.pending(); boxes = boxesInTheColumn()) {
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_TRUE(onTheFloor(boxes)) << "the boxes are not on the floor: " << text(boxes);
  endPlayer();
}

// --- a run of the 2D world to its end ----------------------------------------------------------

// The sample whose character is carried forward at the world's game speed and lands without
// bouncing: gameplay settings in place of the components of the hero's asset.
QKJson sampleWithForcedRun() {
  QKJson game = PlayerGame::sampleDescription();
  for (QKJson& model : game["models"]) {
    if (model["id"] == 41) {
      model["attributes"]["Game Speed Min"] = 0.2;
      model["attributes"]["Game Speed Max"] = 0.2;
    }
    if (model["id"] == 172) model["children"] = QKJson::array({900});
  }
  game["models"].push_back(
      QKJson{{"id", 900},
             {"class", "QKModelComponentCharacterGameplaySettings"},
             {"attributes", {{"Max Speed", {5.0, 0.0}}, {"Bounce Force", {0.0, 0.0}}, {"Forced Movement", true}}}});
  return game;
}

// The 2D world's own END button, which the game over leaves working, and the game-over screen's
// background it leads to.
constexpr Place kWorldEnd{1040, 515};
const Rgb kGameOverScreen{110, 30, 60};

TEST_F(PlayerEndToEnd, TheCharacterRunsIntoTheGroundEnemyAndTheGameIsOver) {
  // The world runs: the character is carried forward at the world's game speed (it has no keys
  // of its own to be steered by), and lands without bouncing.
  startPlayer(makeGame(sampleWithForcedRun(), false));
  ASSERT_TRUE(waitFor(kBackground, kMenu).has_value());
  click(kArcadeButton);
  ASSERT_TRUE(waitFor(kBackground, kWorld).has_value());

  // The character leaves its place: it, or the level under it, moves across the window.
  const std::optional<int> startCharacter = runStripColumn(*xvfb_, kCharacterPlace.y, kCharacter);
  const std::optional<int> startEnemy = runStripColumn(*xvfb_, 64, kEnemy);
  ASSERT_TRUE(startEnemy.has_value());
  bool moved = false;
  for (PaceDeadline deadline(30s); !moved && deadline.pending(); std::this_thread::sleep_for(50ms)) {
    const std::optional<int> character = runStripColumn(*xvfb_, kCharacterPlace.y, kCharacter);
    const std::optional<int> enemy = runStripColumn(*xvfb_, 64, kEnemy);
    moved = (character && startCharacter && std::abs(*character - *startCharacter) > 40) ||
            (enemy && std::abs(*enemy - *startEnemy) > 40);
  }
  ASSERT_TRUE(moved) << player_->standardError();

  // It runs into the enemy on the ground and is gone; the game is over: the world stands and
  // its HUD no longer answers.
  bool gone = false;
  for (PaceDeadline deadline(120s); !gone && deadline.pending(); std::this_thread::sleep_for(50ms)) {
    gone = !runStripColumn(*xvfb_, kCharacterPlace.y, kCharacter).has_value();
  }
  ASSERT_TRUE(gone) << player_->standardError();
  // The enemy comes to rest in the window (the camera stops with the character gone), and stays
  // there in every picture for a second more. At rest: at one place in every picture of a second
  // (a busy machine may show one frame for a good part of a second).
  std::optional<int> stoodEnemy;
  bool rests = false;
  Clock::time_point stoodSince = Clock::now();
  for (PaceDeadline deadline(60s); !rests && deadline.pending(); std::this_thread::sleep_for(50ms)) {
    const std::optional<int> seen = runStripColumn(*xvfb_, 64, kEnemy);
    if (!seen.has_value() || seen != stoodEnemy) stoodSince = Clock::now();
    stoodEnemy = seen;
    rests = seen.has_value() && Clock::now() - stoodSince >= 1s;
  }
  ASSERT_TRUE(rests) << "the enemy is not seen at rest; last seen at " << stoodEnemy.value_or(-1);
  for (auto until = Clock::now() + 1s; Clock::now() < until; std::this_thread::sleep_for(50ms)) {
    const std::optional<int> seen = runStripColumn(*xvfb_, 64, kEnemy);
    ASSERT_TRUE(seen.has_value() && *seen == *stoodEnemy)
        << "the enemy stood at " << *stoodEnemy << ", then was seen at " << seen.value_or(-1);
  }
  // The HUD's button is greyed out and a click on it leads nowhere: the world's own END, clicked
  // after it, still finds the world and leads from it to the game-over screen.
  EXPECT_FALSE(near(colorAt(kLowFace), kRed));
  click(kLow);
  click(kWorldEnd);
  EXPECT_TRUE(waitFor(kBackground, kGameOverScreen).has_value()) << "the greyed-out button led away from the world";
  endPlayer();
}

// --- the sample 3D scene's pilot, steered by the keyboard and the mouse -----------------------

// The pilot's key-move and mouse-button components signal its script, which keeps a position of
// its own in steps, writes it every frame it changes, and moves the pilot's body (a magenta box
// high at the right of the scene) a twentieth of a unit a step.

// What the sample scene's pilot script writes, without the prefix ("X 1", "Fire true", "at 2 0"),
// in order.
std::vector<std::string> pilotLines(const std::string& output) {
  static const std::regex kPilot("JS Log: pilot ([^\\r\\n]*)");
  std::vector<std::string> lines;
  for (auto match = std::sregex_iterator(output.begin(), output.end(), kPilot); match != std::sregex_iterator();
       ++match) {
    std::string line = (*match)[1];
    line.erase(line.find_last_not_of(' ') + 1);  // the log's line ends with a space
    lines.push_back(line);
  }
  return lines;
}

TEST_F(PlayerEndToEnd, TheSample3DScenesPilotsScriptIsSteeredByTheKeyboardAndTheMouse) {
  startPlayer(makeGame(PlayerGame::sampleDescription(), true, QKPackageEncryption::kTraditional));
  ASSERT_TRUE(waitFor(kBackground, kMenu).has_value());
  click(kSpaceButton);
  ASSERT_TRUE(waitFor(kBackground, kSpace).has_value());
  // Waits until the pilot has written the line after the first `from` lines; its index.
  auto waitForLine = [this](const std::string& line, std::size_t from = 0) -> std::optional<std::size_t> {
    const PaceDeadline deadline(60s);
    while (deadline.pending()) {
      const std::vector<std::string> lines = pilotLines(player_->standardError());
      for (std::size_t i = from; i < lines.size(); ++i) {
        if (lines[i] == line) return i;
      }
      if (player_->wait(0ms)) break;
      std::this_thread::sleep_for(5ms);
    }
    ADD_FAILURE() << "the pilot never wrote \"" << line << "\"\n" << player_->standardError();
    return std::nullopt;
  };

  // The right arrow held: X 1, and the script's x goes up every frame; let go: X 0, it stops.
  key("Right", "keydown");
  std::optional<std::size_t> right = waitForLine("X 1");
  ASSERT_TRUE(right.has_value());
  ASSERT_TRUE(waitForLine("at 3 0", *right).has_value());
  key("Right", "keyup");
  std::optional<std::size_t> stopped = waitForLine("X 0", *right);
  ASSERT_TRUE(stopped.has_value());
  // W held: up is negative Y, and the script's position goes on from where it stopped.
  key("w", "keydown");
  std::optional<std::size_t> up = waitForLine("Y -1", *stopped);
  ASSERT_TRUE(up.has_value());
  key("w", "keyup");
  ASSERT_TRUE(waitForLine("Y 0", *up).has_value());
  // A and the left arrow held together add up.
  key("a", "keydown");
  key("Left", "keydown");
  std::optional<std::size_t> both = waitForLine("X -2", *up);
  ASSERT_TRUE(both.has_value());
  key("Left", "keyup");
  key("a", "keyup");
  ASSERT_TRUE(waitForLine("X 0", *both).has_value());
  // The left mouse button, away from the interface's button.
  click({200, 500});
  std::optional<std::size_t> fire = waitForLine("Fire true", *both);
  ASSERT_TRUE(fire.has_value());
  ASSERT_TRUE(waitForLine("Fire false", *fire).has_value());

  // The movement as the log tells it: x from 1 up while right was held, nothing while no key
  // was, then y -1 at the x reached.
  const std::vector<std::string> lines = pilotLines(player_->standardError());
  EXPECT_EQ(lines[*right + 2], "at 1 0");  // after "X 1" and "Y 0"
  std::string lastBeforeStop;
  for (std::size_t i = *right; i < *stopped; ++i) {
    if (lines[i].rfind("at ", 0) == 0) lastBeforeStop = lines[i];
  }
  for (std::size_t i = *stopped; i < *up; ++i) EXPECT_NE(lines[i].rfind("at ", 0), 0u) << lines[i];
  ASSERT_GT(lines.size(), *up + 1);
  const std::string reached = lastBeforeStop.substr(3, lastBeforeStop.find(' ', 3) - 3);
  EXPECT_EQ(lines[*up + 1], "at " + reached + " -1");
  EXPECT_EQ(player_->standardError().find("JS Error"), std::string::npos);
  endPlayer();
}

// Where the pilot's body shows: the mean place (window points, y up) of its lit magenta in the
// right half of the window above the floor (the sky, the sparks and the lights have none);
// empty while none shows.
std::optional<Place> pilotBody(const XvfbServer& xvfb) {
  constexpr int kLeft = 568;
  constexpr int kBottom = 300;
  constexpr int kWidth = 568;
  constexpr int kHeight = 340;
  const std::vector<std::uint8_t> pixels =
      xvfb.screenshot(kWindowX + kLeft, kWindowY + kWindowHeight - kBottom - kHeight, kWidth, kHeight);
  long sumX = 0;
  long sumY = 0;
  long count = 0;
  for (std::size_t i = 0; i + 2 < pixels.size(); i += 3) {
    const int r = pixels[i];
    const int g = pixels[i + 1];
    const int b = pixels[i + 2];
    if (r < 2 * g + 40 || b < 2 * g + 40) continue;
    sumX += static_cast<long>((i / 3) % kWidth);
    sumY += static_cast<long>((i / 3) / kWidth);
    ++count;
  }
  if (count < 50) return std::nullopt;
  return Place{kLeft + static_cast<int>(sumX / count), kBottom + kHeight - static_cast<int>(sumY / count)};
}

TEST_F(PlayerEndToEnd, TheSample3DScenesPilotIsSeenToMoveOnTheArrowKeys) {
  startPlayer(makeGame(PlayerGame::sampleDescription(), false));
  ASSERT_TRUE(waitFor(kBackground, kMenu).has_value());
  click(kSpaceButton);
  ASSERT_TRUE(waitFor(kBackground, kSpace).has_value());
  std::optional<Place> start;
  ASSERT_TRUE(eventually([&] { return (start = pilotBody(*xvfb_)).has_value(); }, 60s)) << "no pilot seen";
  // Held, each arrow moves it its way on the screen, until let go.
  const auto moves = [&](const char* arrow, auto gone) {
    key(arrow, "keydown");
    std::optional<Place> seen;
    const bool moved = eventually([&] { return (seen = pilotBody(*xvfb_)).has_value() && gone(*seen); }, 60s);
    key(arrow, "keyup");
    return moved;
  };
  EXPECT_TRUE(moves("Right", [&](const Place& seen) { return seen.x > start->x + 40; })) << "not to the right";
  EXPECT_TRUE(moves("Up", [&](const Place& seen) { return seen.y > start->y + 30; })) << "not up";
  EXPECT_TRUE(moves("Left", [&](const Place& seen) { return seen.x < start->x - 40; })) << "not to the left";
  EXPECT_EQ(player_->standardError().find("JS Error"), std::string::npos) << player_->standardError();
  endPlayer();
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
  const PaceDeadline deadline(60s);
  Rgb shadow;
  Rgb lit;
  do {
    std::this_thread::sleep_for(50ms);
    shadow = colorAt(kCrateShadow);
    lit = colorAt(kLitFloor);
  } while (deadline.pending() && !(brightness(lit) > 150 && brightness(shadow) * 10 < brightness(lit) * 7));
  EXPECT_GT(brightness(lit), 150) << text(lit);
  EXPECT_LT(brightness(shadow) * 10, brightness(lit) * 7) << "shadow " << text(shadow) << ", lit " << text(lit);
  EXPECT_EQ(player_->standardError().find("JS Error"), std::string::npos);
  endPlayer();
}

// --- the sample 2D world's parallax background ----------------------------------------------

// The left edges of the runs of the colour along the window row at y (window points, y up).
std::vector<int> stripEdges(const XvfbServer& xvfb, int y, const Rgb& colour) {
  const std::vector<std::uint8_t> pixels = xvfb.screenshot(kWindowX, kWindowY + (kWindowHeight - y), 1136, 1);
  std::vector<int> edges;
  bool inside = false;
  for (std::size_t i = 0; i + 2 < pixels.size(); i += 3) {
    const bool seen = near(Rgb{pixels[i], pixels[i + 1], pixels[i + 2]}, colour);
    if (seen && !inside && i > 0) edges.push_back(static_cast<int>(i / 3));
    inside = seen;
  }
  return edges;
}

TEST_F(PlayerEndToEnd, TheSample2DWorldsBackgroundStripMovesWhileTheCharacterRuns) {
  // The strip's tiles with the gaps between them, high over the level.
  const Rgb kStrip{90, 150, 220};
  constexpr int kStripY = 470;
  startPlayer(makeGame(sampleWithForcedRun(), false));
  ASSERT_TRUE(waitFor(kBackground, kMenu).has_value());
  click(kArcadeButton);
  ASSERT_TRUE(waitFor(kBackground, kWorld).has_value());

  std::vector<int> start;
  for (PaceDeadline deadline(15s); start.empty() && deadline.pending(); std::this_thread::sleep_for(50ms)) {
    start = stripEdges(*xvfb_, kStripY, kStrip);
  }
  ASSERT_GE(start.size(), 3u) << player_->standardError();
  // The tiles are evenly spaced, a gap apart.
  EXPECT_NEAR(start[1] - start[0], start[2] - start[1], 2);
  bool moved = false;
  for (PaceDeadline deadline(30s); !moved && deadline.pending(); std::this_thread::sleep_for(50ms)) {
    const std::vector<int> now = stripEdges(*xvfb_, kStripY, kStrip);
    moved = !now.empty() && std::abs(now.front() - start.front()) > 8;
  }
  EXPECT_TRUE(moved) << player_->standardError();
  endPlayer();
}

// --- the sample 2D world's lamp ------------------------------------------------------------

TEST_F(PlayerEndToEnd, TheSample2DWorldsLampGlowsOverTheBackdropAroundIt) {
  // The lamp stands at (1000, 200) with a reach of 60 points each way, warm white.
  constexpr Place kLamp{1000, 200};
  constexpr Place kBesideLamp{1100, 200};
  startPlayer(makeGame(PlayerGame::sampleDescription(), false));
  ASSERT_TRUE(waitFor(kBackground, kMenu).has_value());
  click(kArcadeButton);
  ASSERT_TRUE(waitFor(kBackground, kWorld).has_value());
  bool lit = false;
  Rgb seen{};
  for (PaceDeadline deadline(15s); !lit && deadline.pending(); std::this_thread::sleep_for(50ms)) {
    seen = colorAt(kLamp);
    lit = seen.r > kWorld.r + 60 && seen.g > kWorld.g + 60 && seen.r >= seen.b;
  }
  EXPECT_TRUE(lit) << text(seen) << player_->standardError();
  EXPECT_TRUE(near(colorAt(kBesideLamp), kWorld)) << text(colorAt(kBesideLamp));
  endPlayer();
}

// --- the sample runner ----------------------------------------------------------------------

// The distances the runner's script writes, in the order of the lines ("JS Log: travelled 480").
std::vector<int> travelledDistances(const std::string& output) {
  static const std::regex kTravelled("JS Log: travelled ([0-9]+)");
  std::vector<int> distances;
  for (auto match = std::sregex_iterator(output.begin(), output.end(), kTravelled); match != std::sregex_iterator();
       ++match) {
    distances.push_back(std::stoi((*match)[1]));
  }
  return distances;
}

TEST_F(PlayerEndToEnd, TheSampleRunnerStreamsItsTexturedTrackAndLogsTheTravelledDistance) {
  constexpr Place kRunnerButton{190, 290};
  const Rgb kRunnerSky{120, 170, 220};
  // The track's orange, lit by the runner's sun.
  const Rgb kTrack{255, 131, 34};
  startPlayer(makeGame(PlayerGame::sampleDescription(), true, QKPackageEncryption::kTraditional));
  ASSERT_TRUE(waitFor(kBackground, kMenu).has_value());
  click(kRunnerButton);
  ASSERT_TRUE(waitFor(kBackground, kRunnerSky).has_value());
  // The script logs the distance its anchor has travelled every 30 frames.
  // Six lines take about 6 s of play; a machine busy with other work draws far fewer frames.
  const PaceDeadline deadline(330s);
  while (deadline.pending() && travelledDistances(player_->standardError()).size() < 6) {
    if (player_->wait(0ms)) break;
    std::this_thread::sleep_for(20ms);
  }
  const std::string output = player_->standardError();
  const std::vector<int> distances = travelledDistances(output);
  ASSERT_GE(distances.size(), 6u) << output;
  for (std::size_t i = 1; i < distances.size(); ++i) EXPECT_GT(distances[i], distances[i - 1]) << "line " << i;
  // Past the first section: the path streamed more sections in.
  EXPECT_NE(output.find("adding level section withID"), std::string::npos);
  // The track's texture fills much of the lower middle of the window, in front of the camera, once
  // the path has streamed sections in.
  int track = 0;
  for (PaceDeadline until(30s); track < 2000 && until.pending(); std::this_thread::sleep_for(50ms)) {
    track = pixelsNear(*xvfb_, 368, 0, 400, 200, kTrack);
  }
  EXPECT_GE(track, 2000) << output;
  EXPECT_EQ(output.find("JS Error"), std::string::npos) << output;
  endPlayer();
}

// --- the sample arena: a script moves the player on keys, the camera follows, coins are counted
// and shown

using samplescreen::kArenaSky;

// What the arena's script writes when the player reaches a coin ("JS Log: arena coins 2 camera
// 4"): the count and the camera's x, in order.
std::vector<std::pair<int, int>> arenaCoins(const std::string& output) {
  static const std::regex kArenaCoin("JS Log: arena coins ([0-9]+) camera (-?[0-9]+)");
  std::vector<std::pair<int, int>> coins;
  for (auto match = std::sregex_iterator(output.begin(), output.end(), kArenaCoin); match != std::sregex_iterator();
       ++match) {
    coins.emplace_back(std::stoi((*match)[1]), std::stoi((*match)[2]));
  }
  return coins;
}

TEST_F(PlayerEndToEnd, TheArenasScriptMovesThePlayerOnKeysAndCountsTheCoinsItReaches) {
  // The row of the window the player (blue) and the coins (gold) stand in.
  const auto arenaRow = [] { return shootWindow(*xvfb_, 0, 285, 1136, 100); };
  startPlayer(makeGame(PlayerGame::sampleDescription(), true, QKPackageEncryption::kTraditional));
  ASSERT_TRUE(waitFor(kBackground, kMenu).has_value());
  click(kArenaButton);
  ASSERT_TRUE(waitFor(kBackground, kArenaSky).has_value());
  // The script found the three coins of the scene.
  bool ready = false;
  for (PaceDeadline deadline(30s); !ready && deadline.pending(); std::this_thread::sleep_for(20ms)) {
    ready = player_->standardError().find("JS Log: arena ready 3") != std::string::npos;
  }
  ASSERT_TRUE(ready) << player_->standardError();
  // The player in the window's middle, the coins in a row to its right.
  SeenPixels player;
  SeenPixels coins;
  for (PaceDeadline deadline(60s); !(player.count > 0 && coins.count > 0) && deadline.pending();
       std::this_thread::sleep_for(20ms)) {
    const WindowShot row = arenaRow();
    player = seenIn(row, arenaBlue);
    coins = seenIn(row, arenaGold);
  }
  ASSERT_GT(player.count, 0) << "no player: " << text(player);
  ASSERT_GT(coins.count, 0) << "no coins: " << text(coins);
  EXPECT_GT(coins.left, player.right) << "player " << text(player) << "; coins " << text(coins);
  const int playerMiddle = (player.left + player.right) / 2;
  EXPECT_NEAR(playerMiddle, 568, 40) << text(player);
  // Nothing is counted, and nothing moves, while no key is held.
  std::this_thread::sleep_for(300ms);
  coins = seenIn(arenaRow(), arenaGold);
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(arenaCoins(player_->standardError()).empty());
  const SeenPixels standing = seenIn(arenaRow(), arenaGold);
  EXPECT_TRUE(standing.count > 0 && standing.left == coins.left && standing.right == coins.right)
      << "before " << text(coins) << ", after " << text(standing);
  // The count shows at the top right, its first digit left-aligned at (1020, 600): a "0" now.
  const auto digit = [] { return pixelsNear(*xvfb_, 1020, 582, 22, 36, Rgb{255, 255, 255}); };
  const int zero = digit();
  EXPECT_GT(zero, 100) << "no coin count";
  // The right arrow held: the player walks along the row of coins, the camera with it, so that
  // on the screen the coins come to the player; each it reaches is gone.
  key("Right", "keydown");
  int nearest = coins.left;  // the left edge of the nearest coin, the nearest it was seen
  for (PaceDeadline deadline(150s);
       arenaCoins(player_->standardError()).size() < 3 && deadline.pending() && !player_->wait(0ms);
       std::this_thread::sleep_for(20ms)) {
    const SeenPixels gold = seenIn(arenaRow(), arenaGold);
    if (gold.count > 0) nearest = std::min(nearest, gold.left);
  }
  key("Right", "keyup");
  const std::string output = player_->standardError();
  const std::vector<std::pair<int, int>> counted = arenaCoins(output);
  ASSERT_EQ(counted.size(), 3u) << output;
  for (std::size_t i = 0; i < counted.size(); ++i) EXPECT_EQ(counted[i].first, static_cast<int>(i) + 1);
  // The count shows 3: another digit, as wide.
  int three = digit();
  for (PaceDeadline until(30s); !(three > 100 && three != zero) && until.pending(); three = digit()) {
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_GT(three, 100);
  EXPECT_NE(three, zero);
  // The camera was where the player was: past the first coin (x 2) and on to the last (x 6).
  EXPECT_GE(counted[0].second, 1);
  EXPECT_GT(counted[2].second, counted[0].second);
  EXPECT_EQ(output.find("JS Error"), std::string::npos) << output;
  // On the screen: the coins came nearer, none is left, and the player is still in the middle.
  EXPECT_LT(nearest, coins.left - 20) << "the coins never came nearer than x " << nearest;
  SeenPixels remaining = seenIn(arenaRow(), arenaGold);
  for (PaceDeadline until(15s); remaining.count > 0 && until.pending(); remaining = seenIn(arenaRow(), arenaGold)) {
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(remaining.count, 0) << "coins still shown: " << text(remaining);
  const SeenPixels walked = seenIn(arenaRow(), arenaBlue);
  ASSERT_GT(walked.count, 0) << "the player is gone";
  EXPECT_NEAR((walked.left + walked.right) / 2, playerMiddle, 20) << text(walked);
  endPlayer();
}

// The arena's floor ends 11.5 units left of the player's start: the left arrow held, the player
// walks to the edge and stops there, on the floor (the camera with it, so the coins go off to the
// right), and does not walk on into the void around it.
TEST_F(PlayerEndToEnd, TheArenasPlayerStopsAtTheEdgeOfTheFloor) {
  const auto arenaRow = [] { return shootWindow(*xvfb_, 0, 285, 1136, 100); };
  startPlayer(makeGame(PlayerGame::sampleDescription(), false));
  ASSERT_TRUE(waitFor(kBackground, kMenu).has_value());
  click(kArenaButton);
  ASSERT_TRUE(waitFor(kBackground, kArenaSky).has_value());
  SeenPixels player;
  SeenPixels coins;
  for (PaceDeadline deadline(120s); !(player.count > 0 && coins.count > 0) && deadline.pending();
       std::this_thread::sleep_for(20ms)) {
    player = seenIn(arenaRow(), arenaBlue);
    coins = seenIn(arenaRow(), arenaGold);
  }
  ASSERT_GT(player.count, 0) << "no player: " << text(player);
  ASSERT_GT(coins.count, 0) << "no coins: " << text(coins);
  // Held until the view stands still: the player has stopped (or the floor has left the view).
  // Still: the same picture in every look of two seconds (a busy machine may show one frame for
  // a good part of a second while the player still walks).
  key("Left", "keydown");
  std::vector<std::uint8_t> last = xvfb_->screenshot(kWindowX, kWindowY, 1136, 640);
  Clock::time_point stillSince = Clock::now();
  bool still = false;
  for (PaceDeadline deadline(120s); !still && deadline.pending() && !player_->wait(0ms);) {
    std::this_thread::sleep_for(200ms);
    std::vector<std::uint8_t> now = xvfb_->screenshot(kWindowX, kWindowY, 1136, 640);
    if (now != last) stillSince = Clock::now();
    still = Clock::now() - stillSince >= 2s;
    last = std::move(now);
  }
  key("Left", "keyup");
  EXPECT_TRUE(still) << "the view never stood still";
  const SeenPixels stopped = seenIn(arenaRow(), arenaBlue);
  ASSERT_GT(stopped.count, 0) << "the player is gone";
  EXPECT_EQ(seenIn(arenaRow(), arenaGold).count, 0) << "the player did not walk left";
  // Right under the player's middle: the floor, not the arena's sky.
  const int middle = (stopped.left + stopped.right) / 2;
  const Rgb below = colorAt(Place{middle, 270});
  EXPECT_FALSE(near(below, kArenaSky)) << "under the player " << text(below);
  // And at the floor's far left, beyond the player, the void.
  EXPECT_TRUE(near(colorAt(Place{middle - 200, 330}), kArenaSky)) << text(colorAt(Place{middle - 200, 330}));
  EXPECT_EQ(player_->standardError().find("JS Error"), std::string::npos);
  endPlayer();
}

// The boxes of the sample's 3D scene read their bodies' collision data through the script class:
// once a box rests on the floor (or on the other box) its script logs the first record with an
// impulse, naming the entity it touches, its contact points and the total impulse.
TEST_F(PlayerEndToEnd, TheSample3DScenesBoxesLogTheCollisionDataOfTheirBodies) {
  startPlayer(makeGame(PlayerGame::sampleDescription(), true, QKPackageEncryption::kTraditional));
  ASSERT_TRUE(waitFor(kBackground, kMenu).has_value());
  click(kSpaceButton);
  ASSERT_TRUE(waitFor(kBackground, kSpace).has_value());
  static const std::regex kContact("JS Log: Contact Box on (Floor|Box): ([0-9]+) points, impulse ([0-9.]+)");
  std::vector<std::smatch> contacts;
  std::string output;
  const PaceDeadline deadline(150s);
  while (deadline.pending()) {
    if (player_->wait(0ms)) break;
    output = player_->standardError();
    contacts.assign(std::sregex_iterator(output.begin(), output.end(), kContact), std::sregex_iterator());
    if (contacts.size() >= 2) break;
    std::this_thread::sleep_for(20ms);
  }
  ASSERT_EQ(contacts.size(), 2u) << output;
  for (const std::smatch& contact : contacts) {
    EXPECT_GE(std::stoi(contact[2]), 1) << contact.str();
    EXPECT_GT(std::stod(contact[3]), 0.0) << contact.str();
  }
  EXPECT_EQ(output.find("JS Error"), std::string::npos) << output;
  endPlayer();
}

// --- the sample 3D scene's scripted interface button -------------------------------------------

// How many times the line occurs in the output.
std::size_t pingLineCount(const std::string& output, const std::string& line) {
  std::size_t count = 0;
  for (std::size_t at = output.find(line); at != std::string::npos; at = output.find(line, at + 1)) ++count;
  return count;
}

TEST_F(PlayerEndToEnd, TheSample3DScenesScriptedButtonChangesItsLabelWhenClicked) {
  // The button and its label in the corner of the scene's interface, away from what the other
  // tests of the scene look at.
  constexpr Place kPing{960, 80};
  constexpr Place kPingFace{830, 100};
  constexpr int kPingTextLeft = 860;
  constexpr int kPingTextTop = 100;
  startPlayer(makeGame(PlayerGame::sampleDescription(), true, QKPackageEncryption::kTraditional));
  ASSERT_TRUE(waitFor(kBackground, kMenu).has_value());
  click(kSpaceButton);
  ASSERT_TRUE(waitFor(kBackground, kSpace).has_value());
  ASSERT_TRUE(waitFor(kPingFace, kYellow).has_value());
  // The scene's script finds the button and its label on the interface and sets the handler.
  for (PaceDeadline deadline(30s);
       deadline.pending() && player_->standardError().find("JS Log: Ping wired") == std::string::npos;
       std::this_thread::sleep_for(10ms)) {
    if (player_->wait(0ms)) break;
  }
  ASSERT_NE(player_->standardError().find("JS Log: Ping wired"), std::string::npos) << player_->standardError();
  std::this_thread::sleep_for(300ms);
  const std::vector<std::uint8_t> before =
      xvfb_->screenshot(kWindowX + kPingTextLeft, kWindowY + kWindowHeight - kPingTextTop, 200, 40);
  EXPECT_EQ(player_->standardError().find("JS Log: Ping clicked"), std::string::npos);

  click(kPing);
  // The label shows its new text.
  bool changed = false;
  for (PaceDeadline deadline(60s); !changed && deadline.pending(); std::this_thread::sleep_for(20ms)) {
    changed = xvfb_->screenshot(kWindowX + kPingTextLeft, kWindowY + kWindowHeight - kPingTextTop, 200, 40) != before;
  }
  EXPECT_TRUE(changed) << player_->standardError();
  std::this_thread::sleep_for(300ms);
  const std::string output = player_->standardError();
  EXPECT_EQ(pingLineCount(output, "JS Log: Ping clicked"), 1u) << output;
  EXPECT_EQ(output.find("JS Error"), std::string::npos) << output;
  endPlayer();
}

TEST_F(PlayerEndToEnd, TheSample2DWorldIsPlayedFromTheKeyboardUntilTheCharacterRunsIntoTheEnemy) {
  // The sample as it is: the character stands until the right arrow is held (the HUD's control
  // button with that key starts the hero's move component), then runs past the checkpoint,
  // through a portal pair and into the ground enemy.
  constexpr int kMovingPlatformY = 190;
  startPlayer(makeGame(PlayerGame::sampleDescription(), false));
  ASSERT_TRUE(waitFor(kBackground, kMenu).has_value());
  click(kArcadeButton);
  ASSERT_TRUE(waitFor(kBackground, kWorld).has_value());

  // The platform on its path moves to and fro while the character stands.
  std::optional<int> startCharacter;
  std::optional<int> startPlatform;
  for (PaceDeadline deadline(15s); !(startCharacter && startPlatform) && deadline.pending();
       std::this_thread::sleep_for(50ms)) {
    startCharacter = runStripColumn(*xvfb_, kCharacterPlace.y, kCharacter);
    startPlatform = runStripColumn(*xvfb_, kMovingPlatformY, kPlatform);
  }
  ASSERT_TRUE(startCharacter && startPlatform) << player_->standardError();
  bool platformMoved = false;
  for (PaceDeadline deadline(60s); !platformMoved && deadline.pending(); std::this_thread::sleep_for(50ms)) {
    const std::optional<int> platform = runStripColumn(*xvfb_, kMovingPlatformY, kPlatform);
    platformMoved = platform && std::abs(*platform - *startPlatform) > 20;
  }
  EXPECT_TRUE(platformMoved) << player_->standardError();
  const std::optional<int> stood = runStripColumn(*xvfb_, kCharacterPlace.y, kCharacter);
  ASSERT_TRUE(stood.has_value());
  EXPECT_NEAR(*stood, *startCharacter, 4);

  // Held, the right arrow runs the character forward until the enemy takes it. It has two lives:
  // the first brings it back at the checkpoint it ran past, the second ends the game.
  for (int life = 1; life <= 2; ++life) {
    SCOPED_TRACE("life " + std::to_string(life));
    bool back = life == 1;
    for (PaceDeadline deadline(60s); !back && deadline.pending(); std::this_thread::sleep_for(20ms)) {
      back = runStripColumn(*xvfb_, kCharacterPlace.y, kCharacter).has_value();
    }
    ASSERT_TRUE(back) << player_->standardError();
    key("Right", "keydown");
    bool gone = false;
    for (PaceDeadline deadline(180s); !gone && deadline.pending(); std::this_thread::sleep_for(20ms)) {
      gone = !runStripColumn(*xvfb_, kCharacterPlace.y, kCharacter).has_value();
    }
    key("Right", "keyup");
    ASSERT_TRUE(gone) << player_->standardError();
  }
  // The game is over: the HUD's button is greyed out.
  bool over = false;
  for (PaceDeadline deadline(30s); !over && deadline.pending(); std::this_thread::sleep_for(50ms)) {
    over = !near(colorAt(kLowFace), kRed);
  }
  EXPECT_TRUE(over) << player_->standardError();
  // Each life went through the portal pair once: the world made the character at the start, at
  // the exit, at the checkpoint and at the exit again.
  const std::string log = player_->standardError();
  std::size_t made = 0;
  for (std::size_t at = log.find("character created"); at != std::string::npos;
       at = log.find("character created", at + 1)) {
    ++made;
  }
  EXPECT_EQ(made, 4u) << log;
  EXPECT_NE(log.find("deathAnimationDidEnd"), std::string::npos);
  endPlayer();
}

// --- the sample 3D scene's trigger zone: its sound and its beacon -------------------------------

class TriggerZoneEndToEnd : public PlayerEndToEnd {
 protected:
  // The player on the sample, in its 3D scene.
  void openSampleScene() {
    startPlayer(makeGame(PlayerGame::sampleDescription(), true, QKPackageEncryption::kTraditional));
    ASSERT_TRUE(waitFor(kBackground, kMenu).has_value());
    click(kSpaceButton);
    ASSERT_TRUE(waitFor(kBackground, kSpace).has_value());
  }
  // The matches of the pattern in the player's standard error, read again until `enough` holds
  // of them, the player ends or a minute is up.
  std::vector<std::string> logUntil(const std::regex& pattern,
                                    const std::function<bool(const std::vector<std::string>&)>& enough) {
    std::vector<std::string> found;
    const PaceDeadline deadline(270s);
    while (deadline.pending() && !player_->wait(0ms)) {
      const std::string output = player_->standardError();
      found.clear();
      for (auto match = std::sregex_iterator(output.begin(), output.end(), pattern); match != std::sregex_iterator();
           ++match) {
        found.push_back(match->str());
      }
      if (enough(found)) break;
      std::this_thread::sleep_for(20ms);
    }
    return found;
  }
};

// The zone also starts the click through its sound component, which says so in its log line:
// one start right after each "Collide" true that the zone's script logs, none before the first.
// And the click is heard: SDL's disk audio driver writes what the player plays to a file of the
// case's own, which holds sound once the zone has started it. The game's other sounds (the menu's
// music, the buttons' clicks) are left out, so that nothing else could have made that sound.
TEST_F(TriggerZoneEndToEnd, TheSample3DScenesTriggerZonePlaysItsSoundOnEachCollision) {
  QKJson game = PlayerGame::sampleDescription();
  for (QKJson& model : game["models"]) {
    if (!model.contains("attributes")) continue;
    model["attributes"].erase("Click Sound");
    model["attributes"].erase("Music");
  }
  const std::filesystem::path played = folder_ / "played.raw";
  std::vector<std::string> variables = environment(true);
  for (std::string& variable : variables) {
    if (variable.rfind("SDL_AUDIODRIVER=", 0) == 0) variable = "SDL_AUDIODRIVER=disk";
  }
  variables.push_back("SDL_DISKAUDIOFILE=" + played.string());
  ASSERT_TRUE(xvfb_->running()) << "Xvfb did not start (scripts/setup.sh installs it)";
  player_ = std::make_unique<Program>(makeGame(game, true, QKPackageEncryption::kTraditional) / "qkplayer",
                                      std::vector<std::string>{}, variables, folder_);
  ASSERT_TRUE(player_->started());
  ASSERT_TRUE(waitFor(kBackground, kMenu).has_value());
  click(kSpaceButton);
  ASSERT_TRUE(waitFor(kBackground, kSpace).has_value());

  static const std::regex kZoneEvent("JS Log: Collide Hit true|\\[QKComponentSound\\] playing Click");
  const std::string kPlay = "[QKComponentSound] playing Click";
  const std::string kCollide = "JS Log: Collide Hit true";
  const std::vector<std::string> events =
      logUntil(kZoneEvent, [&kPlay](const auto& seen) { return std::count(seen.begin(), seen.end(), kPlay) >= 2; });
  const std::vector<std::string> expected = {kCollide, kPlay, kCollide, kPlay};
  EXPECT_EQ(events, expected) << player_->standardError();

  // The samples written (signed 16 bits, two channels): the sound shows as samples well away from
  // zero, which the driver writes within its next buffers.
  const auto loudSamples = [&played] {
    std::ifstream in(played, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    int loud = 0;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
      const auto sample = static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[i]) |
                                                    (static_cast<std::uint8_t>(bytes[i + 1]) << 8));
      if (std::abs(static_cast<int>(sample)) > 1000) ++loud;
    }
    return loud;
  };
  int loud = 0;
  for (PaceDeadline deadline(60s); loud == 0 && deadline.pending() && !player_->wait(0ms);
       std::this_thread::sleep_for(50ms)) {
    loud = loudSamples();
  }
  EXPECT_GT(loud, 0) << "nothing but silence written to " << played << "\n" << player_->standardError();
  endPlayer();
}

// The zone's beacon, a sprite animation of one second, shows the coin as a billboard and sends
// "End" after every run: its script logs it with the count of the frames the script has run, one
// for each scene frame since the scene's first, as the beacon's clock runs.
TEST_F(TriggerZoneEndToEnd, TheSample3DScenesBeaconEndsItsAnimationEverySecondOfTheScene) {
  ASSERT_NO_FATAL_FAILURE(openSampleScene());
  static const std::regex kBeaconEnd("JS Log: beacon End true at frame ([0-9]+)");
  const std::vector<std::string> lines = logUntil(kBeaconEnd, [](const auto& seen) { return seen.size() >= 3; });
  // Its one frame, the coin, faces the camera over the zone's middle.
  constexpr Place kBeacon{568, 470};
  EXPECT_TRUE(waitFor(kBeacon, kCoin, 15s).has_value());
  const std::string output = player_->standardError();
  ASSERT_GE(lines.size(), 3u) << output;
  std::vector<int> ends;
  for (const std::string& line : lines) ends.push_back(std::stoi(line.substr(line.rfind(' ') + 1)));
  for (std::size_t i = 0; i < ends.size(); ++i) {
    const int run = ends[i] - (i > 0 ? ends[i - 1] : 0);
    EXPECT_GE(run, 59) << output;
    EXPECT_LE(run, 61) << output;
  }
  EXPECT_EQ(output.find("JS Error"), std::string::npos) << output;
  endPlayer();
}

}  // namespace
