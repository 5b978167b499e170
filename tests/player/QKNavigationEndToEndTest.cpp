// The real player, end to end, on the sample game's navigation: the way back from every screen
// of the 2D screen flow and from the screens it leads to, also after a 3D scene or the shop, the
// extras screen's vault that a key room's unlocker opens into a room of its own, the spinner that
// a script makes and moves on the extras screen, and the trial world with its own restart button
// and a screen jump that carries the run's distance on to a world beyond, where a hero runs on and
// takes coins; every entry of the trial starts its distance at 0.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "player/PlayerEndToEnd.h"

namespace {

// The extras' own colours (samples/sample-game/make_media.py) and places (game.json).
const Rgb kExtras{30, 110, 70};
const Rgb kKeyRoom{120, 70, 20};
const Rgb kTrial{70, 40, 90};
const Rgb kLocked{110, 110, 110};
const Rgb kVaultRoom{150, 120, 20};
const Rgb kSpinner{255, 0, 90};
const Rgb kWhite{255, 255, 255};
constexpr Place kExtrasButton{960, 290};
constexpr Place kVault{568, 380};
constexpr Place kVaultFace{500, 405};
constexpr Place kKeys{568, 290};
constexpr Place kTrialButton{568, 208};
constexpr Place kExtrasBack{200, 80};
// The two places between which the spinner's script moves it, a second at each.
constexpr Place kSpinnerLeft{200, 440};
constexpr Place kSpinnerRight{936, 440};
constexpr Place kKeyRoomBack{568, 200};
constexpr Place kHudBack{200, 560};
constexpr Place kBottom{568, 250};
constexpr Place kArcadeBack{200, 100};
constexpr Place kWorldBack{200, 200};
constexpr Place kRestart{960, 300};

class NavigationEndToEnd : public PlayerEndToEnd {
 protected:
  void startSample() {
    startPlayer(makeGame(PlayerGame::sampleDescription(), false));
    ASSERT_TRUE(waitFor(kBackground, kMenu).has_value());
  }
  // Clicks the place and waits for the background of the screen it leads to.
  void follow(const Place& place, const Rgb& next) {
    click(place);
    ASSERT_TRUE(waitFor(kBackground, next).has_value()) << "after the click at (" << place.x << ", " << place.y << ")";
  }
  // How many columns of the distance labels' band (around y 560, x 300 to 780, left of the trial's
  // RUN) hold something other than the background: the width of the number shown.
  static int distanceWidth(const Rgb& background) {
    constexpr int kLeft = 300;
    constexpr int kWidth = 480;
    constexpr int kHeight = 30;
    const std::vector<std::uint8_t> pixels =
        xvfb_->screenshot(kWindowX + kLeft, kWindowY + kWindowHeight - 560 - kHeight / 2, kWidth, kHeight);
    int columns = 0;
    for (int x = 0; x < kWidth; ++x) {
      for (int y = 0; y < kHeight; ++y) {
        const std::size_t at = (static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)) * 3;
        if (at + 2 >= pixels.size()) continue;
        if (!near(Rgb{pixels[at], pixels[at + 1], pixels[at + 2]}, background)) {
          ++columns;
          break;
        }
      }
    }
    return columns;
  }
};

TEST_F(NavigationEndToEnd, BackLeadsOutOfEveryScreenOfThe2DFlowAndOfTheScreensItLeadsTo) {
  startSample();
  // The world's HUD goes back to the menu the world was entered from.
  follow(kArcadeButton, kWorld);
  follow(kHudBack, kMenu);

  // Out of the flow to the second screen and back into the flow where it was left.
  follow(kArcadeButton, kWorld);
  follow(kLow, kArcade);
  follow(kBottom, kSecond);
  follow(kLow, kArcade);
  EXPECT_TRUE(near(colorAt(kTopFace), kGreen));
  // The flow's first screen goes back to what was shown before the flow.
  follow(kArcadeBack, kMenu);
  EXPECT_EQ(player_->standardError().find("JS Error"), std::string::npos);
  endPlayer();
}

TEST_F(NavigationEndToEnd, TheKeyRoomsUnlockerOpensTheVaultAndAScriptMadeSpinnerMoves) {
  startSample();
  follow(kExtrasButton, kExtras);
  // The spinner a script made on the screen runs its own script every frame, which moves it to
  // and fro and says where it went; it shows where it is said to be, and not where it was.
  EXPECT_TRUE(waitFor(kSpinnerLeft, kSpinner, 15s).has_value());
  EXPECT_TRUE(waitFor(kSpinnerRight, kSpinner, 15s).has_value());
  EXPECT_TRUE(near(colorAt(kSpinnerLeft), kExtras)) << text(colorAt(kSpinnerLeft));
  const std::string log = player_->standardError();
  EXPECT_NE(log.find("JS Log: spinner made"), std::string::npos) << log;
  EXPECT_NE(log.find("JS Log: spinner at 200"), std::string::npos);
  EXPECT_NE(log.find("JS Log: spinner at 936"), std::string::npos);

  // Locked, the vault shows its locked image and goes nowhere.
  ASSERT_TRUE(waitFor(kVaultFace, kLocked, 15s).has_value());
  click(kVault);
  std::this_thread::sleep_for(500ms);
  EXPECT_TRUE(near(colorAt(kBackground), kExtras));

  // The key room's unlocker opens it, and the room says so in a line of text across its middle;
  // back on the extras screen the vault is green and leads to a room of its own.
  follow(kKeys, kKeyRoom);
  EXPECT_TRUE(eventually([] { return pixelsNear(*xvfb_, 330, 382, 476, 36, kWhite) > 500; }, 30s))
      << "no word of the open vault";
  follow(kKeyRoomBack, kExtras);
  ASSERT_TRUE(waitFor(kVaultFace, kGreen, 15s).has_value());
  follow(kVault, kVaultRoom);
  follow(kLow, kExtras);
  follow(kExtrasBack, kMenu);
  endPlayer();
}

TEST_F(NavigationEndToEnd, TheTrialWorldsRestartButtonStartsAgainAndItsScreenJumpKeepsTheDistance) {
  startSample();
  follow(kExtrasButton, kExtras);
  follow(kTrialButton, kTrial);
  ASSERT_TRUE(waitFor(kCharacterPlace, kCharacter, 15s).has_value());
  const int start = distanceWidth(kTrial);
  EXPECT_GT(start, 0) << "the distance label shows 0";

  // A short run: the hero leaves its place and the distance grows (held until both are seen: a
  // busy machine draws few frames in a second).
  key("Right", "keydown");
  const bool ran =
      eventually([&] { return !near(colorAt(kCharacterPlace), kCharacter) && distanceWidth(kTrial) > start; }, 30s);
  key("Right", "keyup");
  EXPECT_TRUE(ran);
  EXPECT_FALSE(near(colorAt(kCharacterPlace), kCharacter));
  EXPECT_GT(distanceWidth(kTrial), start);

  // The world's own restart button: the hero stands at its start again, the distance is 0.
  click(kRestart);
  EXPECT_TRUE(waitFor(kCharacterPlace, kCharacter, 15s).has_value());
  EXPECT_TRUE(eventually([&] { return distanceWidth(kTrial) == start; }, 30s)) << distanceWidth(kTrial);

  // A run into the screen jump: the world beyond shows the distance the run reached.
  key("Right", "keydown");
  const bool beyond = waitFor(kBackground, kWorld, 90s).has_value();
  key("Right", "keyup");
  ASSERT_TRUE(beyond);
  EXPECT_TRUE(eventually([&] { return distanceWidth(kWorld) > start + 10; }, 30s))
      << "the distance went back to 0: " << distanceWidth(kWorld);

  // The world beyond has a hero of its own, which runs on the right arrow to the coins ahead of it
  // and takes them: the coin counter at the top left changes.
  constexpr int kCounterLeft = 150;
  constexpr int kCounterBottom = 588;
  const auto counter = [] {
    return xvfb_->screenshot(kWindowX + kCounterLeft, kWindowY + kWindowHeight - kCounterBottom - 24, 100, 24);
  };
  ASSERT_TRUE(waitFor(kCharacterPlace, kCharacter, 15s).has_value());
  const std::vector<std::uint8_t> noCoins = counter();
  key("Right", "keydown");
  bool took = false;
  for (PaceDeadline deadline(60s); !took && deadline.pending(); std::this_thread::sleep_for(20ms)) {
    took = counter() != noCoins;
  }
  key("Right", "keyup");
  EXPECT_TRUE(took) << player_->standardError();
  EXPECT_TRUE(near(colorAt(kBackground), kWorld));

  // Back from the world beyond, the first of the flow's screens: the extras screen.
  follow(kWorldBack, kExtras);

  // A new entry of the trial is a new run: its distance starts at 0 again, not at the last run's.
  follow(kTrialButton, kTrial);
  ASSERT_TRUE(waitFor(kCharacterPlace, kCharacter, 15s).has_value());
  EXPECT_TRUE(eventually([&] { return distanceWidth(kTrial) == start; }, 30s))
      << "the trial starts at the last run's distance: " << distanceWidth(kTrial);
  endPlayer();
}

// The interface of a 3D scene (SPACE's, the shop's) is not on the way back, but the menu shown
// over the scene after it is: the 2D screen flow entered from that menu leads back to it.
TEST_F(NavigationEndToEnd, AfterASpaceVisitTheWorldsAndTheArcadeMenusBackLeadToTheMenu) {
  startSample();
  follow(kSpaceButton, kSpace);
  follow(kLow, kMenu);  // the space scene's MENU
  follow(kArcadeButton, kWorld);
  follow(kHudBack, kMenu);
  // The arcade menu reached from the world, and its way back, after the scene too.
  follow(kArcadeButton, kWorld);
  follow(kLow, kArcade);
  follow(kArcadeBack, kMenu);
  const std::string log = player_->standardError();
  EXPECT_EQ(log.find("nothing was shown before"), std::string::npos) << log;
  EXPECT_EQ(log.find("JS Error"), std::string::npos) << log;
  endPlayer();
}

TEST_F(NavigationEndToEnd, AfterAShopVisitTheTrialsAndTheExtrasBackLeadToTheMenu) {
  constexpr Place kShopButton{960, 535};
  const Rgb kShop = kSecond;  // the shop's background is the second screen's
  startSample();
  follow(kShopButton, kShop);
  follow(kShopBack, kMenu);
  follow(kExtrasButton, kExtras);
  follow(kTrialButton, kTrial);
  follow(kWorldBack, kExtras);  // the trial's BACK
  follow(kExtrasBack, kMenu);
  const std::string log = player_->standardError();
  EXPECT_EQ(log.find("nothing was shown before"), std::string::npos) << log;
  endPlayer();
}

}  // namespace
