// A screen of 200 module sounds through the real player: the menu's ARENA button leads to the
// sample's arena, whose player asset holds sound components, each of its own module file; its script
// starts 200 of them at its first frame and 200 more a little later. The module check (a program,
// about 50 ms a file) and the decode of each run beside the frame loop: the arena comes about as
// soon as the same arena without the sounds, and no frame waits for them. The script measures its
// frames itself (the longest gap between its updates) and shows the figure as the arena's colour,
// which the test reads from the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "player/PaceDeadline.h"
#include "player/PlayerEndToEnd.h"
#include "player/PlayerTestSupport.h"
#include "player/ProgramRun.h"
#include "player/SampleGameScreen.h"
#include "support/SoundFileBytes.h"
#include "support/UnderSanitizers.h"

// Its own namespace: the unity build puts this file beside the other end-to-end tests.
namespace {
namespace soundscreen {

using namespace std::chrono_literals;
using ScreenClock = std::chrono::steady_clock;

// The arena's colour once its script ran its first update.
constexpr Rgb kArenaEntered{70, 60, 24};
// The arena's player asset, its script, and the first model id free in the sample game.
constexpr int kArenaPlayerId = 1404;
constexpr int kArenaBrainId = 1407;
constexpr int kFirstFreeId = 6001;
// The sound components: the first half started at the entry, the second half later.
constexpr int kSounds = 400;

// At its first update the script starts the first 200 sounds (its output "Play" reaches their
// components' "Enable") and turns the arena's colour: the screen has entered when that colour is
// drawn, after the frame that started them. The arena's first frames build and draw what it shows
// for the first time, with or without the sounds (0.3 s on a busy machine), so the frames are
// measured from the 20th update on, and at the 30th the script starts the other 200 sounds
// ("Again"), whose checks and decodes then run, with those of the entry not yet done, while the
// frames are measured. The script keeps the longest time between two of its updates; once 2
// seconds and 60 frames have passed since the second start, it shows that time in steps of 4 ms (up
// to 1020 ms) as the red of the arena's colour, its green 200 saying that the figure is there.
constexpr char kFrameMeter[] =
    "var frames = 0, last = -1, longest = 0, again = -1, shown = false;\n"
    "function update(dt) {\n"
    "  var now = Date.now();\n"
    "  frames++;\n"
    "  if (frames == 1) {\n"
    "    component.emitSignal('Play', true);\n"
    "    component.scene().setBackgroundColor(70, 60, 24);\n"
    "  }\n"
    "  if (frames > 20) longest = Math.max(longest, now - last);\n"
    "  last = now;\n"
    "  if (frames == 30) {\n"
    "    again = now;\n"
    "    component.emitSignal('Again', true);\n"
    "  }\n"
    "  if (shown || again < 0 || frames < 90 || now - again < 2000) return;\n"
    "  shown = true;\n"
    "  component.scene().setBackgroundColor(Math.min(255, Math.ceil(longest / 4)), 200, 24);\n"
    "  log('frames: ' + frames + ', longest gap ' + longest + ' ms');\n"
    "}\n";

QKJson scriptOutput(const char* name) {
  QKJson output = QKJson::parse(
      R"({"$map": {"className": "QKAttributeBool", "connectionType": 2, "editable": false, "essential": false,
          "hasEmpty": false, "hasVariance": false, "listItems": [], "name": "", "overidden": false}})");
  output["$map"]["name"] = name;
  return output;
}

std::string soundFile(int soundId) { return "QKModelSound_ID" + std::to_string(soundId) + ".mp3"; }

// An XM module of its own: its song's name holds the number, so that no two files are alike.
// It lasts 1.3 s (230 KB decoded).
std::string numberedModule(int number) {
  std::string bytes = soundbytes::xmModule({.speed = 1});
  const std::string name = "sound " + std::to_string(number);
  bytes.replace(17, name.size(), name);
  return bytes;
}

// The sample game with the arena brain's script the frame meter; with the sounds, its asset holds
// the sound components (ids from kFirstFreeId) and their sounds (the next 200 ids).
QKJson arenaGame(bool withSounds) {
  QKJson description = PlayerGame::sampleDescription();
  for (QKJson& model : description["models"]) {
    if (model["id"] == kArenaBrainId) {
      model["entries"]["script"] = kFrameMeter;
      model["entries"]["attributes"].push_back(scriptOutput("Play"));
      model["entries"]["attributes"].push_back(scriptOutput("Again"));
      if (withSounds) {
        QKJson entry = QKJson::array();
        QKJson later = QKJson::array();
        for (int i = 0; i < kSounds; ++i) {
          (i < kSounds / 2 ? entry : later).push_back(QKJson::array({kFirstFreeId + i, "Enable"}));
        }
        model["connections"]["Play"] = entry;
        model["connections"]["Again"] = later;
      }
    }
    if (model["id"] == kArenaPlayerId && withSounds) {
      for (int i = 0; i < kSounds; ++i) model["children"].push_back(kFirstFreeId + i);
    }
  }
  if (!withSounds) return description;
  for (int i = 0; i < kSounds; ++i) {
    const int component = kFirstFreeId + i;
    const int sound = kFirstFreeId + kSounds + i;
    QKJson model = QKJson::object();
    model["id"] = component;
    model["class"] = "QKModelComponentSound";
    model["attributes"] = QKJson::object();
    model["attributes"]["Name"] = "Sound " + std::to_string(i);
    model["attributes"]["Sound"] = sound;
    description["models"].push_back(model);
    QKJson soundModel = QKJson::object();
    soundModel["id"] = sound;
    soundModel["class"] = "QKModelSound";
    soundModel["attributes"] = QKJson::object();
    soundModel["attributes"]["Name"] = "Module " + std::to_string(i);
    description["models"].push_back(soundModel);
  }
  for (QKJson& model : description["models"]) {
    if (model["class"] == "QKModelGeneralSettings") model["attributes"]["Last ID"] = kFirstFreeId + 2 * kSounds;
  }
  return description;
}

// One run of a game: from the ARENA click to the arena on the screen, and the longest frame the
// script measured there.
struct ArenaRun {
  std::chrono::milliseconds entry{0};
  int longestFrameMs = 0;
};

class SoundScreenEndToEnd : public samplescreen::PlayerCasesOnScreen<int> {
 protected:
  static void SetUpTestSuite() { startScreen("sound-screen"); }

  std::filesystem::path layOut(const char* name, const QKJson& description) {
    const std::filesystem::path game = folder_ / name;
    QKPackBuildOptions options;
    options.folder = true;
    layOutPlayerGame(game, description, options);
    return game;
  }

  std::optional<Rgb> sky() const {
    // The menu's background and the arena's sky, away from their objects.
    return xvfb_->meanColor(samplescreen::screenX(samplescreen::kBackground) - 3,
                            samplescreen::screenY(samplescreen::kBackground) - 3, 6, 6);
  }

  // Polls the sky's colour until the condition holds; the colour then, or none.
  template <class Condition>
  std::optional<Rgb> waitForSky(Condition condition, const char* what) {
    std::optional<Rgb> seen;
    for (PaceDeadline deadline(240s); deadline.pending(); std::this_thread::sleep_for(5ms)) {
      seen = sky();
      if (seen && condition(*seen)) return seen;
      if (player_->wait(0ms)) break;
    }
    ADD_FAILURE() << "expected " << what << ", saw " << (seen ? text(*seen) : "nothing") << "\n"
                  << player_->standardError();
    return std::nullopt;
  }

  std::optional<ArenaRun> run(const std::filesystem::path& game) {
    player_ = std::make_unique<Program>(game / "qkplayer", std::vector<std::string>{}, environment(), folder_);
    if (!player_->started()) return std::nullopt;
    if (!waitForSky([](const Rgb& c) { return near(c, samplescreen::kMenu); }, "the menu")) return std::nullopt;
    const auto clicked = ScreenClock::now();
    EXPECT_EQ(runToEnd("/usr/bin/xdotool",
                       {"mousemove", std::to_string(samplescreen::screenX(samplescreen::kArenaButton)),
                        std::to_string(samplescreen::screenY(samplescreen::kArenaButton)), "click", "1"},
                       environment(), 30s),
              0);
    if (!waitForSky([](const Rgb& c) { return near(c, kArenaEntered); }, "the arena")) return std::nullopt;
    ArenaRun figures;
    figures.entry = std::chrono::duration_cast<std::chrono::milliseconds>(ScreenClock::now() - clicked);
    const std::optional<Rgb> shown = waitForSky(
        [](const Rgb& c) { return std::abs(c.g - 200) <= 2 && std::abs(c.b - 24) <= 2; }, "the frame meter's figure");
    if (!shown) return std::nullopt;
    figures.longestFrameMs = shown->r * 4;
    player_->terminate();
    const std::optional<int> code = player_->wait(60s);
    EXPECT_TRUE(code.has_value()) << "SIGTERM did not end the player";
    EXPECT_EQ(code.value_or(-1), 0) << player_->standardError();
    return figures;
  }
};

template <class T>
T median(std::vector<T> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Three runs of each game, one after the other in turn, so that a busy spell of the machine falls
// on both. The entry is compared by the median of the rounds' differences: with the checks on the
// frame it came 200 checks later (3 to 10 s); with the work beside the frame at the frame's own
// priority, 0.26 s later on two busy cores; now within 0.2 s (-0.12 to +0.14 s single runs on two
// cores, quiet or busy). Under the sanitizers the main thread's compiling of the arena's shaders at
// its first draw slows while the workers decode (its time in the kernel doubles, as their allocator
// maps and unmaps memory for each decode): 0.3 to 1.1 s later on quiet cores, up to 1.4 s on two
// busy ones, so the bound there is 3 s, still well short of the checks on the frame (200 of them,
// at least 50 ms each).
//
// The frames: on a busy machine the arena's frames, drawn by the software renderer, take 35 to 90
// ms without any sound, so a fixed 50 ms would fail for the machine's load, not for the player.
// What the frames must not do is wait for the work: a check on the frame holds it for about 50 ms a
// file, 200 files at once for seconds, and a module's decode for 0.1 to 1.5 s. So the bound is the
// same machine's own pace: the shortest of the three runs' longest frames with the sounds stays
// within 25 ms (or half again, whichever is more) of the longest frame without them, and within
// 50 ms where that is shorter.
TEST_F(SoundScreenEndToEnd, TwoHundredModuleSoundsHoldNeitherTheEntryNorAFrame) {
  ASSERT_TRUE(xvfb_->running()) << "Xvfb did not start (scripts/setup.sh installs it)";
  folder_ = caseFolder(output_);
  std::filesystem::remove_all(folder_);
  std::filesystem::create_directories(folder_ / "home");
  const std::filesystem::path without = layOut("without", arenaGame(false));
  const std::filesystem::path with = layOut("with", arenaGame(true));
  for (int i = 0; i < kSounds; ++i) {
    std::ofstream(with / "data/sounds" / soundFile(kFirstFreeId + kSounds + i), std::ios::binary | std::ios::trunc)
        << numberedModule(i);
  }

  std::vector<std::chrono::milliseconds> entryWithout;
  std::vector<std::chrono::milliseconds> entryWith;
  std::vector<int> frameWithout;
  std::vector<int> frameWith;
  for (int round = 0; round < 3; ++round) {
    const std::optional<ArenaRun> plain = run(without);
    ASSERT_TRUE(plain.has_value());
    entryWithout.push_back(plain->entry);
    frameWithout.push_back(plain->longestFrameMs);
    const std::optional<ArenaRun> sounding = run(with);
    ASSERT_TRUE(sounding.has_value());
    entryWith.push_back(sounding->entry);
    frameWith.push_back(sounding->longestFrameMs);
    // Every sound was started (the component names each start), none refused.
    const std::string output = player_->standardError();
    std::size_t started = 0;
    for (std::size_t at = output.find("[QKComponentSound] playing Module "); at != std::string::npos;
         at = output.find("[QKComponentSound] playing Module ", at + 1)) {
      ++started;
    }
    EXPECT_EQ(started, static_cast<std::size_t>(kSounds)) << output;
    // None is refused for itself, and a check the quit cuts short is no news of its file (a busy
    // machine's clock may cut one short: it is said so).
    for (std::size_t at = output.find("cannot load sound"); at != std::string::npos;
         at = output.find("cannot load sound", at + 1)) {
      const std::string line = output.substr(at, output.find('\n', at) - at);
      EXPECT_NE(line.find(": the module decoder took more than "), std::string::npos) << line;
    }
    std::cout << "round " << round << ": entry " << plain->entry.count() << " ms without, " << sounding->entry.count()
              << " ms with; longest frame " << plain->longestFrameMs << " ms without, " << sounding->longestFrameMs
              << " ms with\n";
  }
  // Each round's runs are next to each other in time: the difference of a round, then their median.
  std::vector<std::chrono::milliseconds> later;
  for (std::size_t i = 0; i < entryWith.size(); ++i) later.push_back(entryWith[i] - entryWithout[i]);
  EXPECT_LT(median(later), kUnderSanitizers ? 3000ms : 200ms)
      << "the entry with the sounds later by " << ::testing::PrintToString(later) << " ms than without";
  const int longestWithout = *std::max_element(frameWithout.begin(), frameWithout.end());
  const int shortestWith = *std::min_element(frameWith.begin(), frameWith.end());
  // On a machine busy beyond its cores the frames without the sounds already reach 220 to 310 ms
  // under the sanitizers, and vary by as much again from one run to the next: the bound grows
  // with them.
  const int bound = std::max({50, longestWithout + 25, longestWithout * 3 / 2});
  EXPECT_LE(shortestWith, bound) << "the longest frame of each run: " << ::testing::PrintToString(frameWith)
                                 << " ms with the sounds, " << ::testing::PrintToString(frameWithout) << " ms without";
}

}  // namespace soundscreen
}  // namespace
