// The fixture of the end-to-end tests of the real player: the sample game (built with the
// package tool, with its own media) played in an Xvfb window through xdotool, checked by the
// colours of regions of the screen. The colours and places are those of samples/sample-game
// (its make_media.py and game.json).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <thread>
#include <vector>

#include "app/settings/QKSaveFolder.h"
#include "package/QKModelController.h"
#include "package/QKPackageWriter.h"
#include "player/PaceDeadline.h"
#include "player/PlayerTestSupport.h"
#include "player/ProgramRun.h"
#include "player/SampleGameScreen.h"
#include "qkpack/QKPackCommands.h"

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

using samplescreen::kScreenHeight;
using samplescreen::kScreenWidth;
using samplescreen::kWindowHeight;
using samplescreen::kWindowX;
using samplescreen::kWindowY;

inline const Rgb kLoading{210, 110, 40};
using samplescreen::kMenu;
inline const Rgb kSecond{96, 40, 128};
inline const Rgb kWorld{128, 84, 40};
inline const Rgb kArcade{48, 48, 56};
using samplescreen::kSpace;
inline const Rgb kGreen{40, 160, 64};
inline const Rgb kYellow{230, 200, 40};
inline const Rgb kRed{200, 50, 50};
inline const Rgb kHighlighted{150, 40, 170};
inline const Rgb kMusicOn{60, 200, 220};
inline const Rgb kMusicMuted{110, 110, 110};
// The 2D world's level.
inline const Rgb kGround{34, 120, 34};
inline const Rgb kPlatform{150, 150, 176};
inline const Rgb kCharacter{255, 105, 180};
// The second character's look (the selector's "Runner").
inline const Rgb kRunnerLook{0, 200, 255};
inline const Rgb kEnemy{150, 0, 200};
inline const Rgb kCoin{255, 215, 0};

// A button's face, away from its text; the background and the menu's buttons (SampleGameScreen.h).
using samplescreen::kArcadeButton;
using samplescreen::kArenaButton;
using samplescreen::kBackground;
using samplescreen::kPlay;
using samplescreen::kSpaceButton;
using samplescreen::Place;
inline constexpr Place kPlayFace{430, 560};
inline constexpr Place kBonusFace{820, 65};
inline constexpr Place kLowFace{430, 210};  // Back, To Menu and Quit: the button at (568, 200) or (568, 190)
inline constexpr Place kLow{568, 200};
// The shop's BACK, beside its BUY.
inline constexpr Place kShopBack{200, 300};
inline constexpr Place kTopFace{430, 405};
inline constexpr Place kBottomFace{430, 275};
// The menu's music button.
inline constexpr Place kMusicButton{120, 45};
// The second screen's character selector: its middle, and a tap right of it that moves the
// carousel on by one.
inline constexpr Place kSelectorMiddle{568, 350};
inline constexpr Place kSelectorRightTap{718, 350};
// The 2D world's level: the ground, the character standing on it, a platform, the enemy on it
// and the coin above.
inline constexpr Place kGroundPlace{100, 24};
inline constexpr Place kCharacterPlace{568, 72};
inline constexpr Place kPlatformPlace{886 - 100, 300};
inline constexpr Place kEnemyPlace{886, 328};
inline constexpr Place kCoinPlace{886, 360};

inline bool near(const Rgb& a, const Rgb& b) {
  return std::abs(a.r - b.r) <= 12 && std::abs(a.g - b.g) <= 12 && std::abs(a.b - b.b) <= 12;
}

// Appended to a string: a literal plus a temporary string is a false overflow warning of GCC 12
// at -O3 (-Wstringop-overflow in the inlined insert).
inline std::string text(const Rgb& c) {
  std::string out = "(";
  out += std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
  return out;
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
    folder_ = caseFolder(output_);
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_ / "home");
  }
  void TearDown() override {
    if (player_) {
      player_->terminate();
      player_->wait(60s);
    }
  }

  // The player program beside a game of the description (and the sample's media): a package
  // (AES unless told otherwise), or the loose packs.
  std::filesystem::path makeGame(const QKJson& description, bool package = true,
                                 QKPackageEncryption encryption = QKPackageEncryption::kAes256) {
    const std::filesystem::path game = folder_ / "game";
    QKPackBuildOptions options;
    options.folder = !package;
    options.encryption = encryption;
    layOutPlayerGame(game, description, options);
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
                                           std::chrono::milliseconds timeout = 540s,
                                           const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
    const PaceDeadline deadline(timeout, file, line);
    Rgb seen;
    while (deadline.pending()) {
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

  // Polls until the condition holds or the time is up; whether it held.
  template <class Condition>
  bool eventually(Condition condition, std::chrono::milliseconds timeout, const char* file = __builtin_FILE(),
                  int line = __builtin_LINE()) {
    for (PaceDeadline deadline(timeout, file, line); deadline.pending();
         std::this_thread::sleep_for(std::chrono::milliseconds(20))) {
      if (condition()) return true;
      if (player_->wait(std::chrono::milliseconds(0))) return false;
    }
    return condition();
  }

  // Polls as eventually does, with the player stopped for each look: it stays stopped once the
  // condition holds (resume() lets it run on), so that what was seen is still so for what the
  // test does next, however long the test takes. False, with the player running, when the time
  // is up or the player ended.
  template <class Condition>
  bool stopWhen(Condition condition, std::chrono::milliseconds timeout, const char* file = __builtin_FILE(),
                int line = __builtin_LINE()) {
    for (PaceDeadline deadline(timeout, file, line); deadline.pending(); std::this_thread::sleep_for(5ms)) {
      if (!player_->stop()) return false;
      if (condition()) return true;
      player_->resume();
    }
    return false;
  }

  void xdotool(const std::vector<std::string>& arguments) {
    EXPECT_EQ(runToEnd("/usr/bin/xdotool", arguments, environment(true), 30s), 0)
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
    std::optional<int> code = player_->wait(60s);
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 0) << player_->standardError();
    EXPECT_EQ(player_->standardOutput(), "Steam Started: %b0");
    player_.reset();
  }

  // The player's data folder in its home.
  std::filesystem::path dataFolder() const { return folder_ / "home/data/qkplayer"; }
  // A game's save data: the user-defaults file in its own folder of the data folder; the
  // sample game's unless told otherwise.
  std::filesystem::path storePath(const std::string& applicationName = "Sample Game",
                                  const std::string& userId = "20240117") const {
    return dataFolder() / saveFolderName(applicationName, userId) / "UserDefault.xml";
  }
  // The value of a key of a user-defaults document; empty when it has none.
  static std::string storedValue(const pugi::xml_document& store, const char* key) {
    return store.child("userDefault").find_child_by_attribute("entry", "key", key).attribute("value").value();
  }

  inline static std::filesystem::path output_;
  inline static XvfbServer* xvfb_ = nullptr;
  std::filesystem::path folder_;
  std::unique_ptr<Program> player_;
};

// The mean x (design points) of the pixels of the colour in a strip across the window at the
// height; empty when none shows.
inline std::optional<int> runStripColumn(const XvfbServer& xvfb, int y, const Rgb& colour) {
  const std::vector<std::uint8_t> pixels = xvfb.screenshot(kWindowX, kWindowY + (kWindowHeight - y) - 2, 1136, 4);
  long sum = 0;
  long count = 0;
  for (std::size_t i = 0; i + 2 < pixels.size(); i += 3) {
    const Rgb seen{pixels[i], pixels[i + 1], pixels[i + 2]};
    if (!near(seen, colour)) continue;
    sum += static_cast<long>((i / 3) % 1136);
    ++count;
  }
  if (count == 0) return std::nullopt;
  return static_cast<int>(sum / count);
}

// The pixels of the window's rectangle (window points, y up from the bottom, left and bottom
// edge given) that are near the colour.
inline int pixelsNear(const XvfbServer& xvfb, int left, int bottom, int width, int height, const Rgb& colour) {
  const std::vector<std::uint8_t> pixels =
      xvfb.screenshot(kWindowX + left, kWindowY + kWindowHeight - bottom - height, width, height);
  int count = 0;
  for (std::size_t i = 0; i + 2 < pixels.size(); i += 3) {
    if (near(Rgb{pixels[i], pixels[i + 1], pixels[i + 2]}, colour)) ++count;
  }
  return count;
}
