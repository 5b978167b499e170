// A sliding character through the real player: the sample's world cut down to its ground and
// its hero, placed high above the ground, whose only component is a slide started by any
// button. The space bar (the HUD's Jump button) is held while the hero falls: it slides on its
// slide shape, lands on the ground and stays standing on it, and stands there after the slide.
// With a slide animation (the enemy's purple look), that look shows while the bar is held and
// only then. With a slide sound too long for an effect (a looping module read with 8 channels,
// twenty minutes of Ogg), the sound is refused with one line and the slide goes on at once.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "player/PlayerEndToEnd.h"
#include "support/SoundFileBytes.h"

namespace {

// The start section, its backdrop and ground, the hero's asset and the hero (game.json).
constexpr int kStartSectionId = 180;
constexpr int kBackdropId = 181;
constexpr int kGroundId = 182;
constexpr int kHeroId = 185;
constexpr int kHeroAssetId = 172;
constexpr int kHeroSettingsId = 4080;
constexpr int kHeroHealthId = 4081;
constexpr int kSlideId = 9001;
constexpr int kSlideShapeId = 9002;
// The slide's animation and its one frame, the enemy's image.
constexpr int kSlideAnimationId = 9003;
constexpr int kSlideFrameId = 9004;
constexpr int kEnemyImageId = 143;
// The hero's place: far above the ground, so that the slide starts while it falls.
constexpr float kHeroDropY = 560.0f;

class SlideEndToEnd : public PlayerEndToEnd {
 protected:
  // The sample whose start section holds only the backdrop, the ground and the hero, high up,
  // and whose hero slides while any button is held, on a shape wider than its own and as low.
  static QKJson slidingGame(bool animated = false) {
    QKJson description = PlayerGame::sampleDescription();
    QKJson& models = description["models"];
    for (QKJson& model : models) {
      if (model["id"] == kStartSectionId) {
        model["children"] = QKJson::array({kBackdropId, kGroundId, kHeroId});
      } else if (model["id"] == kHeroId) {
        model["attributes"]["Position"] = QKJson::array({568.0, kHeroDropY});
      } else if (model["id"] == kHeroAssetId) {
        model["children"] = QKJson::array({kHeroSettingsId, kHeroHealthId, kSlideId});
      }
    }
    models.push_back(QKJson::parse(R"({"id": 9001, "class": "QKModelComponentSlide",
        "attributes": {"Name": "Slide", "Event": "kEventButton", "Collision Shape": 9002}})"));
    models.push_back(QKJson::parse(R"({"id": 9002, "class": "QKModelPolygon",
        "entries": {"points": [[-24.0, -24.0], [24.0, -24.0], [24.0, 0.0], [-24.0, 0.0]]}})"));
    static_assert(kSlideId == 9001 && kSlideShapeId == 9002);
    if (animated) {
      for (QKJson& model : models) {
        if (model["id"] == kSlideId) model["attributes"]["Animation"] = kSlideAnimationId;
      }
      models.push_back(QKJson::parse(R"({"id": 9003, "class": "QKModelAnimation",
          "attributes": {"Name": "Slide look"}, "children": [9004]})"));
      models.push_back(QKJson::parse(R"({"id": 9004, "class": "QKModelObjectImage",
          "attributes": {"Name": "Slide frame", "Image": 143}})"));
      static_assert(kSlideAnimationId == 9003 && kSlideFrameId == 9004 && kEnemyImageId == 143);
    }
    return description;
  }
  // The hero's x on the window at its standing height; empty while it is not there.
  std::optional<int> heroX() const { return runStripColumn(*xvfb_, kCharacterPlace.y, kCharacter); }
  // Whether the slide's look (the enemy's colour; there is no enemy in this level) shows
  // anywhere in the lower half of the window, where the hero falls and stands.
  bool slideLookShows() const { return pixelsNear(*xvfb_, 0, 0, 1136, 320, kEnemy) > 0; }
  // Polls until the slide's look shows (or no longer shows) and then stays so through a whole
  // second of screenshots.
  bool slideLookSettles(bool shown) {
    const PaceDeadline deadline(120s);
    while (deadline.pending()) {
      if (slideLookShows() != shown) {
        std::this_thread::sleep_for(20ms);
        continue;
      }
      bool kept = true;
      for (const auto end = Clock::now() + 1s; kept && Clock::now() < end; std::this_thread::sleep_for(50ms)) {
        kept = slideLookShows() == shown;
      }
      if (kept) return true;
    }
    return false;
  }
  // Whether the hero is seen at its standing height through a whole second of screenshots.
  bool standsForASecond() {
    for (const auto end = Clock::now() + 1s; Clock::now() < end; std::this_thread::sleep_for(50ms)) {
      if (!heroX().has_value()) return false;
    }
    return true;
  }
};

TEST_F(SlideEndToEnd, ASlidingHeroLandsOnTheGroundAndStaysOnIt) {
  startPlayer(makeGame(slidingGame(), false));
  ASSERT_TRUE(waitFor(kBackground, kMenu).has_value());
  click(kArcadeButton);
  // The world's first picture, the player stopped on it: the hero is still in the air, and the
  // slide starts while it falls.
  ASSERT_TRUE(stopWhen([] { return near(colorAt(kBackground), kWorld); }, 540s)) << player_->standardError();
  EXPECT_FALSE(heroX().has_value()) << "the hero stands already";
  key("space", "keydown");
  player_->resume();
  // It lands on the ground and stands there while the slide lasts.
  bool landed = false;
  for (PaceDeadline deadline(120s); !landed && deadline.pending(); std::this_thread::sleep_for(20ms)) {
    landed = heroX().has_value();
  }
  EXPECT_TRUE(landed) << "the hero never stood on the ground\n" << player_->standardError();
  EXPECT_TRUE(landed && standsForASecond()) << "the hero did not stay on the ground\n" << player_->standardError();
  EXPECT_TRUE(landed && standsForASecond()) << "the hero left the ground\n" << player_->standardError();
  key("space", "keyup");
  // After the slide it stands on its own shape, in the same place.
  EXPECT_TRUE(landed && standsForASecond()) << "the hero fell after the slide\n" << player_->standardError();
  endPlayer();
}

TEST_F(SlideEndToEnd, TheSlideAnimationShowsWhileTheButtonIsHeldAndOnlyThen) {
  startPlayer(makeGame(slidingGame(true), false));
  ASSERT_TRUE(waitFor(kBackground, kMenu).has_value());
  click(kArcadeButton);
  ASSERT_TRUE(waitFor(kBackground, kWorld).has_value());
  EXPECT_TRUE(slideLookSettles(false)) << "the slide's look shows before any press\n" << player_->standardError();
  key("space", "keydown");
  EXPECT_TRUE(slideLookSettles(true)) << "the slide's look does not show while the button is held\n"
                                      << player_->standardError();
  key("space", "keyup");
  EXPECT_TRUE(slideLookSettles(false)) << "the slide's look stays after the release\n" << player_->standardError();
  endPlayer();
}

// The slide's sound, a sound model of its own.
constexpr int kSlideSoundId = 9005;

struct LongSlideSound {
  const char* name;
  std::string (*bytes)(const std::filesystem::path& scratch);
};

void PrintTo(const LongSlideSound& sound, std::ostream* out) { *out << sound.name; }

const LongSlideSound kLongSlideSounds[] = {
    {"ModuleOfTheWowLayoutJumpingBack",
     [](const std::filesystem::path&) {
       return soundbytes::module({.channels = 8, .effects = {{0, 63, 5, 0xB, 0}}});
     }},
    {"OggOfTwentyMinutes",
     [](const std::filesystem::path& scratch) {
       const std::filesystem::path path = scratch / "long.ogg";
       const std::string command =
           "sox -q -n -r 8000 -c 1 '" + path.string() + "' synth 1200 sine 300-900 2> /dev/null";
       EXPECT_EQ(std::system(command.c_str()), 0) << "sox did not make the Ogg (scripts/setup.sh installs it)";
       std::ifstream in(path, std::ios::binary);
       return std::string(std::istreambuf_iterator<char>(in), {});
     }},
};

// Above what the sanitized player takes in the world (about 300 MiB), far below what a decode of
// the whole sound took (over 1.5 GiB).
constexpr long kMostMemoryKib = 600L * 1024;

class LongSlideSoundEndToEnd : public SlideEndToEnd, public ::testing::WithParamInterface<LongSlideSound> {};

TEST_P(LongSlideSoundEndToEnd, IsRefusedOnceAndTheSlideGoesOn) {
  QKJson description = slidingGame(true);
  for (QKJson& model : description["models"]) {
    if (model["id"] == kSlideId) model["attributes"]["Slide Sound"] = kSlideSoundId;
  }
  description["models"].push_back(
      QKJson::parse(R"({"id": 9005, "class": "QKModelSound", "attributes": {"Name": "Slide"}})"));
  static_assert(kSlideSoundId == 9005);
  const std::filesystem::path game = makeGame(description, false);
  const std::string bytes = GetParam().bytes(folder_);
  ASSERT_FALSE(bytes.empty());
  const std::string file = "QKModelSound_ID" + std::to_string(kSlideSoundId) + ".mp3";
  std::ofstream(game / "data/sounds" / file, std::ios::binary | std::ios::trunc) << bytes;
  startPlayer(game);
  ASSERT_TRUE(waitFor(kBackground, kMenu).has_value());
  click(kArcadeButton);
  ASSERT_TRUE(waitFor(kBackground, kWorld).has_value());
  key("space", "keydown");
  EXPECT_TRUE(slideLookSettles(true)) << "the slide's look does not show while the button is held\n"
                                      << player_->standardError();
  key("space", "keyup");
  EXPECT_TRUE(slideLookSettles(false)) << "the slide's look stays after the release\n" << player_->standardError();
  // The sound's decode runs beside the frames: its refusal comes when it reaches the bound.
  for (PaceDeadline deadline(240s);
       deadline.pending() && player_->standardError().find(file) == std::string::npos && !player_->wait(0ms);
       std::this_thread::sleep_for(50ms)) {
  }
  const long peak = player_->peakMemoryKib();
  EXPECT_GT(peak, 0);
  EXPECT_LT(peak, kMostMemoryKib) << "the player took " << peak / 1024 << " MiB";
  const std::string output = player_->standardError();
  endPlayer();

  std::vector<std::string> lines;
  for (std::size_t start = 0, end; start < output.size(); start = end + 1) {
    end = output.find('\n', start);
    if (end == std::string::npos) end = output.size();
    const std::string line = output.substr(start, end - start);
    if (line.find(file) != std::string::npos) lines.push_back(line);
  }
  ASSERT_EQ(lines.size(), 1u) << output;
  EXPECT_EQ(lines[0].rfind("[AudioEngine] cannot load sound ", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find("/data/sounds/" + file +
                          ": it plays for more than the 60 seconds an effect may last: it plays as music, not as "
                          "an effect"),
            std::string::npos)
      << lines[0];
  std::cout << lines[0] << " (peak " << peak / 1024 << " MiB)\n";
}

INSTANTIATE_TEST_SUITE_P(Sounds, LongSlideSoundEndToEnd, ::testing::ValuesIn(kLongSlideSounds),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
