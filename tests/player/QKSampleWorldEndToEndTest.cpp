// The sample's 2D world and runner played end to end by the real player: the hero runs and
// jumps on the keyboard, takes a coin, dies on the enemy, comes back at the checkpoint (without
// the coin taken before it, which it cannot take again) and ends the game with its last life;
// the world's own buttons lead out of the game over to a game-over screen, to a retry from the
// checkpoint, to the menu and to a new game; the hero may jump right behind the portals; the
// kite's trail and flag and the backdrop stay while the camera scrolls; the runner's sun throws a
// beam's shadow on the track. Places and colours are those of samples/sample-game (game.json,
// make_media.py).
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "player/PlayerEndToEnd.h"

namespace {

// The hero's jump button (the space bar) and run button (the right arrow) on the HUD.
const char kJumpKey[] = "space";
const char kRunKey[] = "Right";
// The coin counter of the HUD: its first glyph cell, and the strip its digits take.
constexpr Place kCounterCell{150, 588};
constexpr int kCounterWidth = 100;
constexpr int kCounterHeight = 24;
const Rgb kGlyph{255, 255, 255};
// The coin that hangs over the hero's head at the start.
constexpr Place kCoinOverHead{568, 150};
// Where the hero stands at the start, and the ground enemy's height.
constexpr int kHeroStartX = 568;
constexpr int kGroundEnemyY = 64;
// The kite's trail and flag (make_media.py).
const Rgb kTrail{20, 230, 210};
const Rgb kFlagBand{220, 30, 60};
// The world's own buttons, which the game over leaves working: END (yellow) leads to the
// game-over screen, NEW GAME (blue) starts the world again without its checkpoint. Each with a
// place on its face away from its text.
constexpr Place kEnd{1040, 515};
constexpr Place kEndFace{975, 505};
constexpr Place kNewGame{392, 560};
constexpr Place kNewGameFace{290, 550};
const Rgb kNewGameBlue{40, 96, 200};
// The HUD's RUN button (red, bound to the run key): a place on its face away from its text.
constexpr Place kRunFace{1010, 590};
// The game-over screen: its background, RETRY (green) and MENU (red, at the place of the HUD's
// QUIT).
const Rgb kGameOver{110, 30, 60};
constexpr Place kRetry{568, 300};
constexpr Place kRetryFace{430, 325};
// The ground enemy's x in the window: at 1000 from the start; 42 points further left when the
// world is rebuilt at the checkpoint, whose camera shows the checkpoint where the hero started.
constexpr int kEnemyFromStart = 1000;
constexpr int kEnemyFromCheckpoint = 958;
// The exit of the portals, in the level.
constexpr int kPortalExitX = 820;
// The extras screen, its TRIAL button and the trial's background; the HUD's BACK.
const Rgb kExtrasBackground{30, 110, 70};
const Rgb kTrialBackground{70, 40, 90};
constexpr Place kToExtras{960, 290};
constexpr Place kToTrial{568, 208};
constexpr Place kWorldHudBack{200, 560};

class SampleWorldEndToEnd : public PlayerEndToEnd {
 protected:
  // The player on the sample, in its 2D world.
  void enterWorld() {
    startPlayer(makeGame(PlayerGame::sampleDescription(), false));
    ASSERT_TRUE(waitFor(kBackground, kMenu).has_value());
    click(kArcadeButton);
    ASSERT_TRUE(waitFor(kBackground, kWorld).has_value());
  }
  // The coin that hangs over the hero's head at the start is seen there (at x on the window when
  // the camera has moved).
  bool coinOverHead(int x = kCoinOverHead.x) const {
    return pixelsNear(*xvfb_, x - 30, kCoinOverHead.y - 30, 60, 60, kCoin) > 20;
  }
  // The pixels of the counter's glyphs (white) in its picture.
  static int glyphPixels(const std::vector<std::uint8_t>& counter) {
    int count = 0;
    for (std::size_t i = 0; i + 2 < counter.size(); i += 3) {
      if (near(Rgb{counter[i], counter[i + 1], counter[i + 2]}, kGlyph)) ++count;
    }
    return count;
  }
  std::vector<std::uint8_t> counterPixels() const {
    return xvfb_->screenshot(kWindowX + kCounterCell.x, kWindowY + kWindowHeight - kCounterCell.y - kCounterHeight,
                             kCounterWidth, kCounterHeight);
  }
  // The hero's x on the window at its standing height, by the colour of its look; empty while it
  // is not there.
  std::optional<int> heroX(const Rgb& look = kCharacter) const {
    return runStripColumn(*xvfb_, kCharacterPlace.y, look);
  }
  // Waits until the player's log has the line the number of times.
  bool logged(const std::string& line, std::size_t times, std::chrono::milliseconds timeout) {
    return eventually([&] { return count(player_->standardError(), line) >= times; }, timeout);
  }
  // The ground enemy's x in the window; empty while it is not there.
  std::optional<int> enemyX() const { return runStripColumn(*xvfb_, kGroundEnemyY, kEnemy); }
  // Whether the ground enemy comes nearer than `by` points to its place at the start within 120 s:
  // the hero runs on (the camera follows it).
  bool enemyComesNearer(int by) {
    return eventually(
        [this, by] {
          const std::optional<int> enemy = enemyX();
          return enemy.has_value() && *enemy < kEnemyFromStart - by;
        },
        120s);
  }
  // Whether the hero or the enemy (its x on the window) comes within 8 points of x in 30 s; the
  // last x seen when it does not.
  enum class Piece { kHero, kEnemy };
  ::testing::AssertionResult settlesNear(Piece piece, int x) {
    std::optional<int> seen;
    const bool settled = eventually(
        [&] {
          seen = piece == Piece::kHero ? heroX() : enemyX();
          return seen.has_value() && std::abs(*seen - x) <= 8;
        },
        120s);
    if (settled) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "seen at " << (seen ? *seen : -1) << ", not near " << x;
  }
  // Holds the run key until the game is over (the HUD's QUIT turns grey): the first life ends on
  // the ground enemy and brings the hero back at the checkpoint, the second ends the game.
  void playToGameOver() {
    ASSERT_TRUE(eventually([this] { return heroX().has_value(); }, 60s)) << player_->standardError();
    key(kRunKey, "keydown");
    const bool rebuilt = logged("Restore Camera Positon", 1, 150s);
    key(kRunKey, "keyup");
    ASSERT_TRUE(rebuilt) << player_->standardError();
    // It runs again at once: the checkpoint stands on the ground, so the hero brought back there
    // stands on the ground too (one placed above it that ran before it landed sank through it).
    ASSERT_TRUE(eventually([this] { return heroX().has_value(); }, 120s)) << player_->standardError();
    key(kRunKey, "keydown");
    const bool over = eventually([] { return !near(colorAt(kLowFace), kRed); }, 120s);
    key(kRunKey, "keyup");
    ASSERT_TRUE(over) << player_->standardError();
  }
  static std::size_t count(const std::string& output, const std::string& line) {
    std::size_t found = 0;
    for (std::size_t at = output.find(line); at != std::string::npos; at = output.find(line, at + 1)) ++found;
    return found;
  }
};

TEST_F(SampleWorldEndToEnd, TheHeroJumpsToACoinDiesComesBackAtTheCheckpointAndLosesItsLastLife) {
  ASSERT_NO_FATAL_FAILURE(enterWorld());
  ASSERT_TRUE(eventually([this] { return heroX().has_value(); }, 60s));
  // The counter before the jump: read while it shows its digit and the coin still hangs over the
  // hero's head, so that no coin is counted in it.
  std::vector<std::uint8_t> noCoins;
  ASSERT_TRUE(eventually(
      [&] {
        noCoins = counterPixels();
        return glyphPixels(noCoins) > 0 && coinOverHead();
      },
      60s))
      << "the counter's digit and the coin over the hero's head are not seen\n"
      << player_->standardError();

  // The hero jumps to the coin over its head: the coin is gone, the counter shows another digit,
  // and the hero lands again.
  key(kJumpKey);
  EXPECT_TRUE(eventually([&] { return !coinOverHead(); }, 60s)) << "the coin is still there";
  EXPECT_TRUE(eventually(
      [&] {
        const std::vector<std::uint8_t> counter = counterPixels();
        return counter != noCoins && glyphPixels(counter) > 0;
      },
      60s))
      << "the coin counter did not change\n"
      << player_->standardError();
  ASSERT_TRUE(eventually([this] { return heroX().has_value(); }, 60s)) << player_->standardError();
  const std::vector<std::uint8_t> oneCoin = counterPixels();

  // It runs right, past the checkpoint, through the portals and the gate into the ground enemy:
  // the first life is lost, and the world is built again from the checkpoint.
  key(kRunKey, "keydown");
  const bool rebuilt = logged("Restore Camera Positon", 1, 150s);
  key(kRunKey, "keyup");
  ASSERT_TRUE(rebuilt) << player_->standardError();
  EXPECT_EQ(count(player_->standardError(), "deathAnimationDidEnd"), 1u);

  // The camera is placed to show the checkpoint where the hero started: the hero stands there
  // again with the coin it had there, and the HUD still answers.
  std::optional<int> back;
  ASSERT_TRUE(eventually(
      [&] {
        back = heroX();
        return back.has_value();
      },
      120s))
      << player_->standardError();
  EXPECT_NEAR(*back, kHeroStartX, 8);
  static const std::regex kRestored("Restore Camera Positon: (-?[0-9.]+) (-?[0-9.]+)");
  std::smatch restored;
  const std::string afterFirst = player_->standardError();
  ASSERT_TRUE(std::regex_search(afterFirst, restored, kRestored));
  // The checkpoint's post stands 42 points right of the hero's start.
  EXPECT_NEAR(std::stod(restored[1]), -42.0, 1.0) << restored.str();
  EXPECT_TRUE(counterPixels() == oneCoin) << "the coin taken before the checkpoint is kept";
  EXPECT_TRUE(near(colorAt(kLowFace), kRed));
  // The coin is drawn only while it can be taken: taken before the checkpoint, whose scores hold
  // it, it is not laid again, and no screenshot of the world built again shows it where the
  // camera would put it (the hero is drawn, so the world's objects are laid).
  const int coinX = kCoinOverHead.x + static_cast<int>(std::lround(std::stod(restored[1])));
  for (int shot = 0; shot < 5; ++shot) {
    EXPECT_FALSE(coinOverHead(coinX)) << "the coin counted before the life was lost is drawn again";
  }

  // The last life: run into the enemy again, and the game is over.
  key(kRunKey, "keydown");
  const bool over = eventually([] { return !near(colorAt(kLowFace), kRed); }, 120s);
  key(kRunKey, "keyup");
  EXPECT_TRUE(over) << player_->standardError();
  EXPECT_FALSE(heroX().has_value());
  const std::string log = player_->standardError();
  EXPECT_EQ(count(log, "Restore Camera Positon"), 1u) << log;
  // The world made the hero at the start, at the portal's exit, at the checkpoint and at the exit
  // again.
  EXPECT_EQ(count(log, "character created"), 4u) << log;
  EXPECT_EQ(log.find("JS Error"), std::string::npos) << log;
  endPlayer();
}

TEST_F(SampleWorldEndToEnd, TheWorldsEndButtonLeadsOutOfTheGameOverToARetryTheMenuAndANewGame) {
  ASSERT_NO_FATAL_FAILURE(enterWorld());
  ASSERT_NO_FATAL_FAILURE(playToGameOver());
  // The game is over: the HUD no longer answers, the world's own END does.
  std::this_thread::sleep_for(1s);
  EXPECT_TRUE(near(colorAt(kBackground), kWorld));
  EXPECT_TRUE(near(colorAt(kEndFace), kYellow)) << text(colorAt(kEndFace));
  click(kEnd);
  ASSERT_TRUE(waitFor(kBackground, kGameOver).has_value());
  EXPECT_TRUE(near(colorAt(kRetryFace), kGreen)) << text(colorAt(kRetryFace));
  EXPECT_TRUE(near(colorAt(kLowFace), kRed)) << text(colorAt(kLowFace));

  // RETRY: the world again, rebuilt at the checkpoint that the game over kept, the HUD answering.
  click(kRetry);
  ASSERT_TRUE(waitFor(kBackground, kWorld).has_value());
  EXPECT_TRUE(waitFor(kLowFace, kRed, 15s).has_value());
  EXPECT_TRUE(settlesNear(Piece::kEnemy, kEnemyFromCheckpoint)) << player_->standardError();
  EXPECT_TRUE(settlesNear(Piece::kHero, kHeroStartX));

  // END in the middle of a run leads to the same screen; its MENU goes back to the menu.
  click(kEnd);
  ASSERT_TRUE(waitFor(kBackground, kGameOver).has_value());
  click(kLow);
  ASSERT_TRUE(waitFor(kBackground, kMenu).has_value());

  // The checkpoint lasts into the next entry of the world, as the game-over screen says, until
  // NEW GAME, which builds the world from its start.
  click(kArcadeButton);
  ASSERT_TRUE(waitFor(kBackground, kWorld).has_value());
  EXPECT_TRUE(settlesNear(Piece::kEnemy, kEnemyFromCheckpoint));
  EXPECT_TRUE(near(colorAt(kNewGameFace), kNewGameBlue)) << text(colorAt(kNewGameFace));
  click(kNewGame);
  EXPECT_TRUE(settlesNear(Piece::kEnemy, kEnemyFromStart)) << player_->standardError();
  EXPECT_TRUE(settlesNear(Piece::kHero, kHeroStartX));
  EXPECT_TRUE(near(colorAt(kLowFace), kRed));
  const std::string log = player_->standardError();
  EXPECT_EQ(count(log, "Restore Camera Positon"), 3u) << log;
  EXPECT_EQ(log.find("JS Error"), std::string::npos) << log;
  endPlayer();
}

// The gate stands in the mouth of the first portal, which takes the hero on at once: the hero
// passes it once. A hero that jumps right behind the portals runs on into the ground enemy and
// dies there, as anywhere else (a gate there took the new body that a jump, a turn or letting go
// gives the hero for a second pass, and removed the hero on the spot, without its death).
TEST_F(SampleWorldEndToEnd, AHeroThatJumpsRightBehindThePortalsRunsOnIntoTheEnemy) {
  ASSERT_NO_FATAL_FAILURE(enterWorld());
  ASSERT_TRUE(eventually([this] { return heroX().has_value(); }, 60s));
  // The hero's place in the level, read from the window: the ground enemy stands still at
  // kEnemyFromStart, and the camera moves both the same. Empty while either is not seen.
  const auto levelX = [this](std::optional<int> hero) -> std::optional<int> {
    const std::optional<int> enemy = enemyX();
    if (!hero || !enemy) return std::nullopt;
    return *hero - *enemy + kEnemyFromStart;
  };
  // It runs through the portals, and is seen standing behind them: the jump then.
  key(kRunKey, "keydown");
  const bool through = eventually(
      [&] {
        const std::optional<int> at = levelX(heroX());
        return at && *at >= kPortalExitX - 20;
      },
      60s);
  // The player stands still while the jump is sent: it comes at the place seen, however long the
  // key takes to reach it.
  if (through) {
    const bool stopped = player_->stop();
    key(kJumpKey);
    player_->resume();
    EXPECT_TRUE(stopped) << player_->standardError();
  }
  key(kRunKey, "keyup");
  ASSERT_TRUE(through) << "the hero is not seen behind the portals\n" << player_->standardError();
  // It leaves the ground right behind them, where a gate there would take its new body.
  std::optional<int> leftAt;
  ASSERT_TRUE(eventually(
      [&] {
        if (heroX().has_value()) return false;
        for (int y = 100; y <= 190 && !leftAt; y += 30) leftAt = levelX(runStripColumn(*xvfb_, y, kCharacter));
        return leftAt.has_value();
      },
      60s))
      << "the hero is not seen jumping";
  EXPECT_LE(*leftAt, kPortalExitX + 60) << "the jump came too late to be right behind the portals";
  // It runs on into the enemy and dies there: the world is built again at the checkpoint.
  EXPECT_TRUE(logged("deathAnimationDidEnd", 1, 150s)) << player_->standardError();
  EXPECT_TRUE(settlesNear(Piece::kEnemy, kEnemyFromCheckpoint)) << player_->standardError();
  EXPECT_TRUE(settlesNear(Piece::kHero, kHeroStartX));
  endPlayer();
}

TEST_F(SampleWorldEndToEnd, TheKitesTrailAndFlagStayVisibleAfterTheCameraHasScrolled) {
  ASSERT_NO_FATAL_FAILURE(enterWorld());
  // The kite flies to and fro between its two logic triggers, its trail and flag behind it.
  ASSERT_TRUE(eventually([] { return pixelsNear(*xvfb_, 0, 250, 1136, 100, kTrail) > 40; }, 60s))
      << player_->standardError();
  ASSERT_TRUE(eventually([] { return pixelsNear(*xvfb_, 0, 250, 1136, 100, kFlagBand) > 10; }, 60s))
      << player_->standardError();
  // The hero runs right until the camera has followed it far (the ground enemy, at 1000 in the
  // level, shows 370 points further left).
  key(kRunKey, "keydown");
  const bool scrolled = eventually(
      [] {
        const std::optional<int> enemy = runStripColumn(*xvfb_, kGroundEnemyY, kEnemy);
        return enemy.has_value() && *enemy < 1000 - 370;
      },
      240s);
  key(kRunKey, "keyup");
  ASSERT_TRUE(scrolled) << player_->standardError();
  EXPECT_TRUE(eventually([] { return pixelsNear(*xvfb_, 0, 250, 1136, 100, kTrail) > 40; }, 30s))
      << pixelsNear(*xvfb_, 0, 250, 1136, 100, kTrail);
  EXPECT_TRUE(eventually([] { return pixelsNear(*xvfb_, 0, 250, 1136, 100, kFlagBand) > 10; }, 30s))
      << pixelsNear(*xvfb_, 0, 250, 1136, 100, kFlagBand);
  // The right of the window shows the second level section, under a backdrop of its own.
  constexpr Place kSecondSection{1120, 620};
  EXPECT_TRUE(near(colorAt(kSecondSection), kWorld)) << text(colorAt(kSecondSection));
  endPlayer();
}

TEST_F(SampleWorldEndToEnd, TheRunnersSunThrowsABeamsShadowOnTheTrack) {
  constexpr Place kRunnerButton{190, 290};
  const Rgb kRunnerSky{120, 170, 220};
  // The track's orange lit by the sun, and in the shadow of a beam (ambient light alone).
  const Rgb kLitTrack{255, 131, 34};
  const Rgb kShadowedTrack{134, 68, 18};
  startPlayer(makeGame(PlayerGame::sampleDescription(), true, QKPackageEncryption::kTraditional));
  ASSERT_TRUE(waitFor(kBackground, kMenu).has_value());
  click(kRunnerButton);
  ASSERT_TRUE(waitFor(kBackground, kRunnerSky).has_value());
  // Each section's beam hangs over the track: as the camera rides on, a beam comes near and its
  // shadow lies on the lit track in the lower half of the window.
  int lit = 0;
  int shadowed = 0;
  eventually(
      [&] {
        lit = pixelsNear(*xvfb_, 200, 0, 736, 320, kLitTrack);
        shadowed = pixelsNear(*xvfb_, 200, 0, 736, 320, kShadowedTrack);
        return lit > 20000 && shadowed > 1000;
      },
      150s);
  EXPECT_GT(lit, 20000) << player_->standardError();
  EXPECT_GT(shadowed, 1000) << player_->standardError();
  EXPECT_EQ(player_->standardError().find("JS Error"), std::string::npos);
  endPlayer();
}

// NEW GAME at the game over gives a world that plays: the HUD and the keyboard answer again (RUN,
// whose key was let go while the HUD was off, drawn released), the hero jumps to the coin over
// its head and runs. A RETRY then enters the world with its coin counter at 0 again, as the
// game-over screen says.
TEST_F(SampleWorldEndToEnd, NewGameAtTheGameOverGivesAWorldThatPlaysAndRetryCountsFromNone) {
  ASSERT_NO_FATAL_FAILURE(enterWorld());
  ASSERT_TRUE(eventually([this] { return heroX().has_value(); }, 60s));
  // The counter before any coin: read once its digit shows.
  std::vector<std::uint8_t> noCoins;
  ASSERT_TRUE(eventually(
      [&] {
        noCoins = counterPixels();
        return glyphPixels(noCoins) > 0;
      },
      60s))
      << "the counter's digit is not seen\n"
      << player_->standardError();
  ASSERT_NO_FATAL_FAILURE(playToGameOver());
  EXPECT_FALSE(near(colorAt(kLowFace), kRed)) << "the HUD answers at the game over";

  click(kNewGame);
  EXPECT_TRUE(settlesNear(Piece::kHero, kHeroStartX)) << player_->standardError();
  EXPECT_TRUE(waitFor(kLowFace, kRed, 15s).has_value()) << "the HUD's QUIT stays grey";
  // The run key was let go while the HUD was off: RUN is drawn released again, not pressed.
  EXPECT_TRUE(waitFor(kRunFace, kRed, 15s).has_value()) << "RUN stays drawn pressed";
  EXPECT_TRUE(counterPixels() == noCoins) << "a new game counts its coins from none";
  // The keyboard answers: a jump takes the coin over the hero's head, then a run moves the camera
  // on, which brings the ground enemy nearer on the screen.
  key(kJumpKey);
  EXPECT_TRUE(eventually([&] { return counterPixels() != noCoins; }, 60s)) << "no jump after NEW GAME\n"
                                                                           << player_->standardError();
  ASSERT_TRUE(eventually([this] { return heroX().has_value(); }, 60s)) << player_->standardError();
  key(kRunKey, "keydown");
  const bool ran = enemyComesNearer(100);
  key(kRunKey, "keyup");
  EXPECT_TRUE(ran) << "no run after NEW GAME\n" << player_->standardError();

  // END, then RETRY: the world again, its counter at 0 though a coin was taken.
  click(kEnd);
  ASSERT_TRUE(waitFor(kBackground, kGameOver).has_value());
  click(kRetry);
  ASSERT_TRUE(waitFor(kBackground, kWorld).has_value());
  ASSERT_TRUE(eventually([this] { return heroX().has_value(); }, 60s)) << player_->standardError();
  EXPECT_TRUE(eventually([&] { return counterPixels() == noCoins; }, 60s)) << "the counter after RETRY is not 0";
  EXPECT_EQ(player_->standardError().find("JS Error"), std::string::npos);
  endPlayer();
}

// With the run key still held through NEW GAME, the world built again acts on no held key: its
// hero stands, and RUN is drawn released as it acts; a new press runs the hero.
TEST_F(SampleWorldEndToEnd, RunHeldThroughNewGameIsDrawnReleasedWhileTheHeroStands) {
  ASSERT_NO_FATAL_FAILURE(enterWorld());
  ASSERT_TRUE(eventually([this] { return heroX().has_value(); }, 60s)) << player_->standardError();
  key(kRunKey, "keydown");
  const bool ran = enemyComesNearer(60);
  if (!ran) key(kRunKey, "keyup");
  ASSERT_TRUE(ran) << "no run before NEW GAME\n" << player_->standardError();
  EXPECT_FALSE(near(colorAt(kRunFace), kRed)) << "RUN is not drawn pressed while its key is held";

  click(kNewGame);
  EXPECT_TRUE(settlesNear(Piece::kEnemy, kEnemyFromStart)) << player_->standardError();
  EXPECT_TRUE(waitFor(kRunFace, kRed, 15s).has_value()) << "RUN stays drawn pressed while the hero stands";
  // The hero stands though the key is still down: the enemy stays where the new world put it.
  std::this_thread::sleep_for(1s);
  EXPECT_TRUE(settlesNear(Piece::kEnemy, kEnemyFromStart));
  EXPECT_TRUE(near(colorAt(kRunFace), kRed)) << text(colorAt(kRunFace));
  key(kRunKey, "keyup");

  // A new press runs the new hero, and RUN is drawn pressed while it does.
  key(kRunKey, "keydown");
  const bool again = enemyComesNearer(60);
  const bool drawnPressed = !near(colorAt(kRunFace), kRed);
  key(kRunKey, "keyup");
  EXPECT_TRUE(again) << "no run after NEW GAME\n" << player_->standardError();
  EXPECT_TRUE(drawnPressed) << "RUN is not drawn pressed while it runs the hero";
  EXPECT_EQ(player_->standardError().find("JS Error"), std::string::npos);
  endPlayer();
}

// Every character the second screen's selector offers runs, jumps and takes coins: in the world,
// and in the trial and the world beyond it. Each has a look of its own colour, by which the case
// finds it on the screen.
struct Character {
  const char* name;
  int taps;  // taps right of the selector's middle that bring it there
  Rgb look;
};

void PrintTo(const Character& character, std::ostream* out) { *out << character.name; }

const Character kCharacters[] = {
    {"Hero", 0, kCharacter},
    {"Runner", 1, kRunnerLook},
};

class EveryCharacterEndToEnd : public SampleWorldEndToEnd, public ::testing::WithParamInterface<Character> {
 protected:
  std::optional<int> lookX() const { return heroX(GetParam().look); }
  // Whether the look shows above the standing height: the character in a jump.
  bool inTheAir() const {
    for (int y = 100; y <= 190; y += 30) {
      if (runStripColumn(*xvfb_, y, GetParam().look).has_value()) return true;
    }
    return false;
  }
};

TEST_P(EveryCharacterEndToEnd, RunsJumpsAndTakesCoinsInTheWorldAndInTheTrial) {
  const Character& character = GetParam();
  startPlayer(makeGame(PlayerGame::sampleDescription(), false));
  ASSERT_TRUE(waitFor(kBackground, kMenu).has_value());
  // PLAY: the selector brings the character to its middle, and the way back keeps the choice.
  click(kPlay);
  ASSERT_TRUE(waitFor(kBackground, kSecond).has_value());
  ASSERT_TRUE(waitFor(kSelectorMiddle, kCharacter).has_value());
  for (int tap = 0; tap < character.taps; ++tap) click(kSelectorRightTap);
  ASSERT_TRUE(waitFor(kSelectorMiddle, character.look, 15s).has_value());
  click(kLow);
  ASSERT_TRUE(waitFor(kBackground, kMenu).has_value());

  // The world: it stands in its look, jumps to the coin over its head, which the counter counts,
  // and runs on the right arrow (the camera follows it, which brings the ground enemy nearer).
  click(kArcadeButton);
  ASSERT_TRUE(waitFor(kBackground, kWorld).has_value());
  ASSERT_TRUE(eventually([this] { return lookX().has_value(); }, 60s)) << player_->standardError();
  std::vector<std::uint8_t> noCoins;
  ASSERT_TRUE(eventually(
      [&] {
        noCoins = counterPixels();
        return glyphPixels(noCoins) > 0 && coinOverHead();
      },
      60s));
  key(kJumpKey);
  EXPECT_TRUE(eventually([&] { return !coinOverHead() && counterPixels() != noCoins; }, 60s))
      << "no coin taken in a jump\n"
      << player_->standardError();
  ASSERT_TRUE(eventually([this] { return lookX().has_value(); }, 60s)) << player_->standardError();
  key(kRunKey, "keydown");
  const bool ran = enemyComesNearer(100);
  key(kRunKey, "keyup");
  EXPECT_TRUE(ran) << "no run in the world\n" << player_->standardError();

  // The trial: it runs from its place into the screen jump, to the world beyond.
  click(kWorldHudBack);
  ASSERT_TRUE(waitFor(kBackground, kMenu).has_value());
  click(kToExtras);
  ASSERT_TRUE(waitFor(kBackground, kExtrasBackground).has_value());
  click(kToTrial);
  ASSERT_TRUE(waitFor(kBackground, kTrialBackground).has_value());
  ASSERT_TRUE(waitFor(kCharacterPlace, character.look, 60s).has_value());
  key(kRunKey, "keydown");
  const bool beyond = waitFor(kBackground, kWorld, 180s).has_value();
  key(kRunKey, "keyup");
  ASSERT_TRUE(beyond) << "no run in the trial";

  // The world beyond: it jumps, and runs on to the coins ahead, which the counter counts.
  ASSERT_TRUE(eventually([this] { return lookX().has_value(); }, 60s)) << player_->standardError();
  key(kJumpKey);
  EXPECT_TRUE(eventually([this] { return inTheAir(); }, 60s)) << "no jump in the world beyond";
  ASSERT_TRUE(eventually([this] { return lookX().has_value(); }, 60s)) << player_->standardError();
  const std::vector<std::uint8_t> before = counterPixels();
  key(kRunKey, "keydown");
  const bool took = eventually([&] { return counterPixels() != before; }, 120s);
  key(kRunKey, "keyup");
  EXPECT_TRUE(took) << "no coin taken in the world beyond\n" << player_->standardError();
  EXPECT_EQ(player_->standardError().find("JS Error"), std::string::npos);
  endPlayer();
}

INSTANTIATE_TEST_SUITE_P(Characters, EveryCharacterEndToEnd, ::testing::ValuesIn(kCharacters),
                         [](const ::testing::TestParamInfo<Character>& info) { return std::string(info.param.name); });

}  // namespace
