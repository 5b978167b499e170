// Where the end-to-end tests see the sample game: the X server's screen, the player's window in
// its middle, and colours of the sample's screens (samples/sample-game: make_media.py, game.json).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "player/PlayerTestSupport.h"
#include "player/ProgramRun.h"

namespace samplescreen {

// The screen of the X server; the player's window takes half of it, in its middle, which is
// the game's design size: design points are window pixels.
inline constexpr int kScreenWidth = 2272;
inline constexpr int kScreenHeight = 1280;
inline constexpr int kWindowX = 568;
inline constexpr int kWindowY = 320;
inline constexpr int kWindowHeight = 640;

// The menu's background and the sample 3D scene's.
inline const Rgb kMenu{0, 96, 110};
inline const Rgb kSpace{20, 30, 90};
// The arena's sky.
inline const Rgb kArenaSky{70, 24, 24};

// A place of the game in design points (y up from the bottom).
struct Place {
  int x;
  int y;
};
// Where the place is on the X server's screen.
inline constexpr int screenX(Place place) { return kWindowX + place.x; }
inline constexpr int screenY(Place place) { return kWindowY + kWindowHeight - place.y; }

// The background, away from every object; the menu's buttons, each by its middle.
inline constexpr Place kBackground{50, 590};
inline constexpr Place kPlay{568, 535};
inline constexpr Place kArenaButton{190, 535};
inline constexpr Place kSpaceButton{568, 290};
inline constexpr Place kArcadeButton{568, 45};

// A table of end-to-end cases on one X screen: the screen, made for the suite in a folder of the
// test binary's; each case's own folder; and the player a case started, killed at its end.
template <class Param>
class PlayerCasesOnScreen : public ::testing::TestWithParam<Param> {
 protected:
  static void startScreen(const char* folderName) {
    output_ = std::filesystem::path(QK_TEST_BINARY_DIR) / folderName;
    std::filesystem::create_directories(output_);
    xvfb_ = new XvfbServer(kScreenWidth, kScreenHeight, output_);
  }
  static void TearDownTestSuite() {
    delete xvfb_;
    xvfb_ = nullptr;
  }
  void TearDown() override {
    if (player_) {
      player_->kill();
      player_->wait(std::chrono::seconds(10));
    }
  }

  // The game of the description (loose packs, the sample's media and the start-up scripts)
  // beside the player, in a folder of the case's own, named by the case.
  std::filesystem::path layOutCase(const QKJson& description) {
    folder_ = caseFolder(output_);
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_ / "home");
    const std::filesystem::path game = folder_ / "game";
    QKPackBuildOptions options;
    options.folder = true;
    layOutPlayerGame(game, description, options);
    return game;
  }

  // The player's environment: its own home, no sound, the X server's screen.
  std::vector<std::string> environment() const { return screenEnvironment(folder_ / "home", xvfb_->name()); }

  inline static std::filesystem::path output_;
  inline static XvfbServer* xvfb_ = nullptr;
  std::filesystem::path folder_;
  std::unique_ptr<Program> player_;
};

}  // namespace samplescreen
