// Damaged sound files through the real player: the sample game's menu music is the damaged file,
// and so are the click and release sounds of the menu's music button, which is clicked four times
// (each click mutes or unmutes the music, and unmuting starts it again). The player stays up and
// draws the menu, names the file in exactly one line, and ends with 0 on SIGTERM. Then long sounds
// (looping modules, an Ogg of minutes) as the click sound of a button that leads to another
// screen. Then module sounds whose check takes its time: the menu and the click do not wait.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "player/PlayerEndToEnd.h"
#include "player/PlayerTestSupport.h"
#include "player/ProgramRun.h"
#include "player/SampleGameScreen.h"
#include "support/SoundFileBytes.h"

// Its own namespace: the unity build puts this file beside the other end-to-end tests.
namespace {
namespace badsound {

using namespace soundbytes;

// The menu's music (sound 8) and its music button (19), which plays sound 6 when clicked.
constexpr int kMusicSoundId = 8;
constexpr int kMusicButtonId = 19;
constexpr char kMusicFile[] = "QKModelSound_ID8.mp3";

std::string fixtureOgg() {
  std::ifstream in(std::filesystem::path(QK_TEST_SOURCE_DIR) / "engine/fixtures/audio/blip.ogg", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct BadSound {
  const char* name;
  std::string (*bytes)();
  // The words after the file's name in its line: "" for the decoder's own, null when the file
  // plays and no line may name it.
  const char* refusal;
};

void PrintTo(const BadSound& sound, std::ostream* out) { *out << sound.name; }

const BadSound kBadSounds[] = {
    // Each of these two ended the player with SIGFPE as music.
    {"WavOfNoChannels", [] { return wave({.channels = 0, .blockAlign = 2}); }, "it declares 0 channels"},
    {"AiffOfNoChannels", [] { return aiff({.channels = 0}); }, "it declares 0 channels"},
    {"WavDataBeyondTheFile",
     [] {
       return riff({formatChunk({}), chunk("data", kSamples, 0x7FFFFF00)});
     },
     "its data chunk claims 2147483392 bytes, the file holds 1600 after it"},
    {"RandomBytes", noise, "it is not a WAV, AIFF, Ogg, FLAC, MP3 or module file"},
    {"OggCutInHalf", [] { return fixtureOgg().substr(0, 2000); }, ""},
    // The music decoder read 2^31 loop points from this 36-byte chunk (SIGSEGV); now it never sees
    // the chunk, and the music plays.
    {"WavOfAnOverlongSamplerChunk",
     [] {
       return riff({formatChunk({}), chunk("smpl", std::string(28, '\0') + le32(0x7FFFFFFF) + le32(0)),
                    chunk("data", kSamples)});
     },
     nullptr},
    // Files the mixer played before the header check, and plays again: a WAV of the streamed
    // length (its samples run to the end of the file) and a ProTracker module.
    {"WavOfAStreamedLength",
     [] {
       return riff({formatChunk({}), chunk("data", kSamples, 0xFFFFFFFF)});
     },
     nullptr},
    {"Module", [] { return module({}); }, nullptr},
    // Modules the module decoder reads that the check refused for every use: "FLT8" stored in
    // halves of 4 channels, "M&K!", and "FA08", which the decoder reads as a Soundtracker module.
    {"ModuleOfTheTagFLT8", flt8Module, nullptr},
    {"ModuleOfTheTagMAndK", [] { return module({.tag = "M&K!"}).replace(0, 4, "Caf\xE9"); }, nullptr},
    {"ModuleOfTheTagFA08", fa08Module, nullptr},
    // An XM module, which the check refused for every use ("it is not a WAV, AIFF, Ogg, FLAC, MP3 or
    // module file"): the module decoder reads every tracker format it knows.
    {"ModuleOfTheFormatXM", [] { return xmModule({}); }, nullptr},
    // 24-bit AIFF: the mixer's loader of effects refused the button's click ("Unsupported AIFF
    // samplesize"); the player converts it.
    {"AiffOf24BitSamples", [] { return aiff({.bits = 24, .samples = kSamples + std::string(2, '\0')}); }, nullptr},
};

std::vector<std::string> linesNaming(const std::string& output, const std::string& name) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < output.size()) {
    std::size_t end = output.find('\n', start);
    if (end == std::string::npos) end = output.size();
    const std::string line = output.substr(start, end - start);
    if (line.find(name) != std::string::npos) lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// A line that says the module check's clock cut it short: nothing of the file yet.
bool cutByTheClock(const std::string& line) {
  return line.find(": the module decoder took more than ") != std::string::npos;
}

class BadSoundEndToEnd : public samplescreen::PlayerCasesOnScreen<BadSound> {
 protected:
  static void SetUpTestSuite() { startScreen("bad-sound"); }

  // The sample game whose music button sounds the menu's music at its click and release.
  std::filesystem::path makeGame() {
    QKJson description = PlayerGame::sampleDescription();
    for (QKJson& model : description["models"]) {
      if (model["id"] == kMusicButtonId) {
        model["attributes"]["Click Sound"] = kMusicSoundId;
        model["attributes"]["Release Sound"] = kMusicSoundId;
      }
    }
    return layOutCase(description);
  }

  bool waitFor(const Place& place, const Rgb& expected) {
    Rgb seen{-1, -1, -1};
    for (PaceDeadline deadline(90s); deadline.pending(); std::this_thread::sleep_for(20ms)) {
      seen = xvfb_->meanColor(kWindowX + place.x - 3, kWindowY + (kWindowHeight - place.y) - 3, 6, 6).value_or(seen);
      if (near(seen, expected)) return true;
      if (player_->wait(0ms)) break;
    }
    ADD_FAILURE() << "expected " << text(expected) << " at (" << place.x << ", " << place.y << "), saw " << text(seen)
                  << "\n"
                  << player_->standardError();
    return false;
  }

  void click(const Place& place) {
    EXPECT_EQ(runToEnd("/usr/bin/xdotool",
                       {"mousemove", std::to_string(kWindowX + place.x),
                        std::to_string(kWindowY + kWindowHeight - place.y), "click", "1"},
                       environment(), 30s),
              0);
  }
};

TEST_P(BadSoundEndToEnd, TheMenuGoesOnAndTheFileIsNamedOnce) {
  const BadSound& sound = GetParam();
  ASSERT_TRUE(xvfb_->running()) << "Xvfb did not start (scripts/setup.sh installs it)";
  const std::filesystem::path game = makeGame();
  std::ofstream(game / "data/sounds" / kMusicFile, std::ios::binary | std::ios::trunc) << sound.bytes();
  player_ = std::make_unique<Program>(game / "qkplayer", std::vector<std::string>{}, environment(), folder_);
  ASSERT_TRUE(player_->started());

  ASSERT_TRUE(waitFor(kBackground, kMenu));
  ASSERT_TRUE(waitFor(kMusicButton, kMusicOn));
  for (int clicks = 1; clicks <= 4; ++clicks) {
    click(kMusicButton);
    ASSERT_TRUE(waitFor(kMusicButton, clicks % 2 == 1 ? kMusicMuted : kMusicOn)) << "click " << clicks;
  }
  std::this_thread::sleep_for(500ms);  // a few frames more
  EXPECT_TRUE(waitFor(kBackground, kMenu));
  // The check runs beside the frames at the lowest priority: on a busy machine a module's check
  // answers long after the clicks, or its clock cuts it short (a line of its own) and the next
  // play checks again. The quit would cut it short with no word: the answer is waited for first.
  const auto answers = [](const std::vector<std::string>& lines) {
    return std::count_if(lines.begin(), lines.end(), [](const std::string& line) { return !cutByTheClock(line); });
  };
  auto clicked = std::chrono::steady_clock::now();
  for (PaceDeadline deadline(240s); sound.refusal != nullptr && deadline.pending() && !player_->wait(0ms);
       std::this_thread::sleep_for(50ms)) {
    const std::vector<std::string> lines = linesNaming(player_->standardError(), kMusicFile);
    if (answers(lines) > 0) break;
    if (!lines.empty() && std::chrono::steady_clock::now() - clicked > 5s) {
      click(kMusicButton);  // a play, which checks the file again
      clicked = std::chrono::steady_clock::now();
    }
  }
  player_->terminate();
  const std::optional<int> code = player_->wait(60s);
  ASSERT_TRUE(code.has_value()) << "SIGTERM did not end the player";
  EXPECT_EQ(*code, 0) << player_->standardError();

  const std::vector<std::string> lines = linesNaming(player_->standardError(), kMusicFile);
  if (sound.refusal == nullptr) {
    // Nothing refuses it (a busy machine's clock may cut its check short, said once).
    EXPECT_EQ(answers(lines), 0) << player_->standardError();
    EXPECT_LE(lines.size(), 1u) << player_->standardError();
    return;
  }
  // The file's own answer in one line, the same whichever use met the file first; a check the
  // clock cut short before it is said once.
  ASSERT_EQ(answers(lines), 1) << player_->standardError();
  EXPECT_LE(lines.size(), 2u) << player_->standardError();
  const std::string named = std::string("/data/sounds/") + kMusicFile + ": ";
  for (const std::string& line : lines) {
    EXPECT_EQ(line.rfind("[AudioEngine] cannot load sound ", 0), 0u) << line;
    if (!cutByTheClock(line)) {
      EXPECT_NE(line.find(named + sound.refusal), std::string::npos) << line;
    }
    std::cout << line << "\n";
  }
}

INSTANTIATE_TEST_SUITE_P(Sounds, BadSoundEndToEnd, ::testing::ValuesIn(kBadSounds),
                         [](const ::testing::TestParamInfo<BadSound>& info) { return std::string(info.param.name); });

// A long sound as the click sound of the menu's Play button (sound 6): the mixer holds an effect
// decoded whole, and followed a looping song (most tracker songs loop by a jump back, Bxx, on
// their last row; an "M.K." module as long as patterns of 8 channels is read with 8, the "WOW"
// layout) or decoded an hour of Ogg while the menu stayed, until memory ran out. The click is
// refused as an effect with one line once its decode reaches an effect's 60 seconds, and the
// button leads on at once to the second screen.
struct LongClick {
  const char* name;
  std::string (*bytes)(const std::filesystem::path& scratch);
};

void PrintTo(const LongClick& sound, std::ostream* out) { *out << sound.name; }

// Twenty minutes of 8 kHz Ogg made by sox (1 MB: 200 MB as an effect decoded whole).
std::string longOgg(const std::filesystem::path& scratch) {
  const std::filesystem::path path = scratch / "long.ogg";
  const std::string command = "sox -q -n -r 8000 -c 1 '" + path.string() + "' synth 1200 sine 300-900 2> /dev/null";
  EXPECT_EQ(std::system(command.c_str()), 0) << "sox did not make the Ogg (scripts/setup.sh installs it)";
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

const LongClick kLongClicks[] = {
    {"ModuleJumpingBackToItsStart",
     [](const std::filesystem::path&) {
       return module({.effects = {{0, 63, 1, 0xB, 0}}});
     }},
    {"ModuleOfAnIntroThenALoop",
     [](const std::filesystem::path&) {
       return module({.positions = 2, .orders = {0, 1}, .effects = {{1, 63, 1, 0xB, 1}}});
     }},
    {"ModuleOfTheWowLayoutJumpingBack",
     [](const std::filesystem::path&) {
       return module({.channels = 8, .effects = {{0, 63, 5, 0xB, 0}}});
     }},
    {"OggOfTwentyMinutes", longOgg},
};

constexpr int kPlayButtonId = 12;
constexpr char kClickFile[] = "QKModelSound_ID6.mp3";
// Above what the sanitized player takes on the menu and the second screen (about 300 MiB), far
// below what the decoder took following the jump (over 1.5 GiB in a minute).
constexpr long kMostMemoryKib = 600L * 1024;

class LongClickEndToEnd : public samplescreen::PlayerCasesOnScreen<LongClick> {
 protected:
  static void SetUpTestSuite() { startScreen("long-click"); }
};

TEST_P(LongClickEndToEnd, IsRefusedAndTheButtonLeadsOn) {
  ASSERT_TRUE(xvfb_->running()) << "Xvfb did not start (scripts/setup.sh installs it)";
  QKJson description = PlayerGame::sampleDescription();
  bool found = false;
  for (const QKJson& model : description["models"]) found = found || model["id"] == kPlayButtonId;
  ASSERT_TRUE(found) << "the sample game has no Play button";
  const std::filesystem::path game = layOutCase(description);
  const std::string bytes = GetParam().bytes(folder_);
  ASSERT_FALSE(bytes.empty());
  std::ofstream(game / "data/sounds" / kClickFile, std::ios::binary | std::ios::trunc) << bytes;
  player_ = std::make_unique<Program>(game / "qkplayer", std::vector<std::string>{}, environment(), folder_);
  ASSERT_TRUE(player_->started());

  const auto colorAt = [](const Place& place) {
    return xvfb_->meanColor(kWindowX + place.x - 3, kWindowY + (kWindowHeight - place.y) - 3, 6, 6);
  };
  const auto waitFor = [&](const Place& place, const Rgb& expected) {
    std::optional<Rgb> seen;
    for (PaceDeadline deadline(240s); deadline.pending(); std::this_thread::sleep_for(20ms)) {
      seen = colorAt(place);
      if (seen && near(*seen, expected)) return true;
      if (player_->wait(0ms)) break;
    }
    ADD_FAILURE() << "expected " << text(expected) << " at (" << place.x << ", " << place.y << "), saw "
                  << (seen ? text(*seen) : "nothing") << "\n"
                  << player_->standardError();
    return false;
  };

  ASSERT_TRUE(waitFor(kBackground, kMenu));
  EXPECT_EQ(runToEnd("/usr/bin/xdotool",
                     {"mousemove", std::to_string(kWindowX + kPlay.x),
                      std::to_string(kWindowY + kWindowHeight - kPlay.y), "click", "1"},
                     environment(), 30s),
            0);
  ASSERT_TRUE(waitFor(kBackground, kSecond));
  // The click's decode runs beside the frames: its refusal comes when it reaches the bound.
  for (PaceDeadline deadline(240s);
       deadline.pending() && linesNaming(player_->standardError(), kClickFile).empty() && !player_->wait(0ms);
       std::this_thread::sleep_for(50ms)) {
  }
  const long peak = player_->peakMemoryKib();
  EXPECT_GT(peak, 0);
  EXPECT_LT(peak, kMostMemoryKib) << "the player took " << peak / 1024 << " MiB";
  player_->terminate();
  const std::optional<int> code = player_->wait(60s);
  ASSERT_TRUE(code.has_value()) << "SIGTERM did not end the player";
  EXPECT_EQ(*code, 0) << player_->standardError();

  const std::vector<std::string> lines = linesNaming(player_->standardError(), kClickFile);
  ASSERT_EQ(lines.size(), 1u) << player_->standardError();
  EXPECT_EQ(lines[0].rfind("[AudioEngine] cannot load sound ", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find(std::string("/data/sounds/") + kClickFile +
                          ": it plays for more than the 60 seconds an effect may last: it plays as music, not as "
                          "an effect"),
            std::string::npos)
      << lines[0];
  std::cout << lines[0] << " (peak " << peak / 1024 << " MiB)\n";
}

INSTANTIATE_TEST_SUITE_P(Sounds, LongClickEndToEnd, ::testing::ValuesIn(kLongClicks),
                         [](const auto& info) { return std::string(info.param.name); });

// The menu's music and the Play button's click sound as modules whose check takes 20 seconds (the
// check program sleeps): the menu comes, and the click leads on to the second screen, about as soon
// as with a plain WAV click and the music of the sample, in the same run; a quit then ends the player
// at once and takes the sleeping check programs with it, without a line about their files.
// Makes the game's module check one that sleeps, writing its process id to the file it answers
// first, and the menu's music and the Play button's click modules.
std::filesystem::path withSlowModuleChecks(const std::filesystem::path& game) {
  const std::filesystem::path pids = game.parent_path() / "check-pids";
  const std::filesystem::path check = game / "qkplayer-module-check";
  std::filesystem::remove(check);  // a link to the build's program: written anew, not through it
  std::ofstream(check) << "#!/bin/sh\necho $$ >> '" << pids.string() << "'\nexec sleep 20\n";
  std::filesystem::permissions(check, std::filesystem::perms::owner_all);
  std::ofstream(game / "data/sounds" / kClickFile, std::ios::binary | std::ios::trunc) << xmModule({});
  std::ofstream(game / "data/sounds" / kMusicFile, std::ios::binary | std::ios::trunc) << xmModule({});
  return pids;
}

// Every check program that wrote its id to the file has ended, and one at least did.
void expectNoCheckLeft(const std::filesystem::path& pids, const std::string& log) {
  std::ifstream written(pids);
  int started = 0;
  for (long pid = 0; written >> pid; ++started) {
    EXPECT_TRUE(kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
        << "the check " << pid << " is still there: " << PlayerGame::readText("/proc/" + std::to_string(pid) + "/stat")
        << "\n"
        << log;
  }
  EXPECT_GE(started, 1) << "no module check ran";
}

struct SlowCheckRun {
  std::chrono::milliseconds toMenu{0};
  std::chrono::milliseconds clickToSecond{0};
  std::chrono::milliseconds quit{0};
};

class SlowModuleCheckEndToEnd : public samplescreen::PlayerCasesOnScreen<int> {
 protected:
  static void SetUpTestSuite() { startScreen("slow-module-check"); }

  std::optional<std::chrono::milliseconds> waitFor(const Place& place, const Rgb& expected) {
    const auto started = std::chrono::steady_clock::now();
    std::optional<Rgb> seen;
    for (PaceDeadline deadline(240s); deadline.pending(); std::this_thread::sleep_for(10ms)) {
      seen = xvfb_->meanColor(kWindowX + place.x - 3, kWindowY + (kWindowHeight - place.y) - 3, 6, 6);
      if (seen && near(*seen, expected)) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
      }
      if (player_->wait(0ms)) break;
    }
    ADD_FAILURE() << "expected " << text(expected) << ", saw " << (seen ? text(*seen) : "nothing") << "\n"
                  << player_->standardError();
    return std::nullopt;
  }

  // Starts the game, waits for the menu, clicks Play, waits for the second screen and quits.
  std::optional<SlowCheckRun> run(const std::filesystem::path& game) {
    SlowCheckRun timing;
    player_ = std::make_unique<Program>(game / "qkplayer", std::vector<std::string>{}, environment(), folder_);
    if (!player_->started()) return std::nullopt;
    const std::optional<std::chrono::milliseconds> menu = waitFor(kBackground, kMenu);
    if (!menu) return std::nullopt;
    timing.toMenu = *menu;
    EXPECT_EQ(runToEnd("/usr/bin/xdotool",
                       {"mousemove", std::to_string(kWindowX + kPlay.x),
                        std::to_string(kWindowY + kWindowHeight - kPlay.y), "click", "1"},
                       environment(), 30s),
              0);
    const std::optional<std::chrono::milliseconds> second = waitFor(kBackground, kSecond);
    if (!second) return std::nullopt;
    timing.clickToSecond = *second;
    const auto quitting = std::chrono::steady_clock::now();
    player_->terminate();
    const std::optional<int> code = player_->wait(60s);
    timing.quit = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - quitting);
    EXPECT_TRUE(code.has_value()) << "SIGTERM did not end the player";
    EXPECT_EQ(code.value_or(-1), 0) << player_->standardError();
    return timing;
  }
};

TEST_F(SlowModuleCheckEndToEnd, NeitherTheMenuNorTheClickWaitsForTheCheck) {
  ASSERT_TRUE(xvfb_->running()) << "Xvfb did not start (scripts/setup.sh installs it)";
  const QKJson description = PlayerGame::sampleDescription();

  // Without: the sample's music and a plain WAV click, the build's module check.
  std::filesystem::path game = layOutCase(description);
  std::ofstream(game / "data/sounds" / kClickFile, std::ios::binary | std::ios::trunc) << wave({});
  const std::optional<SlowCheckRun> plain = run(game);
  ASSERT_TRUE(plain.has_value());

  // With: modules whose check sleeps, each writing its process id first.
  game = layOutCase(description);
  const std::filesystem::path pids = withSlowModuleChecks(game);
  const std::optional<SlowCheckRun> slow = run(game);
  ASSERT_TRUE(slow.has_value());

  std::cout << "menu " << plain->toMenu.count() << " ms without, " << slow->toMenu.count()
            << " ms with; click to second screen " << plain->clickToSecond.count() << " ms without, "
            << slow->clickToSecond.count() << " ms with; quit " << slow->quit.count() << " ms\n";
  // Generous beside the run without, far below the check's 20 seconds that a wait would take.
  EXPECT_LT(slow->toMenu, plain->toMenu + 5s);
  EXPECT_LT(slow->clickToSecond, plain->clickToSecond + 5s);
  EXPECT_LT(slow->quit, plain->quit + 5s);
  expectNoCheckLeft(pids, player_->standardError());
  // A check the quit cut short says nothing of its file, whether the quit or the end of the sound
  // work reached it first.
  for (const char* file : {kMusicFile, kClickFile}) {
    EXPECT_TRUE(linesNaming(player_->standardError(), file).empty()) << player_->standardError();
  }
}

// The display is lost while the menu's music is checked (its program sleeps): the player ends with
// 1, and the check's program with it.
class SlowModuleCheckDisplayLostEndToEnd : public samplescreen::PlayerCasesOnScreen<int> {
 protected:
  // Its own X server, which the case ends.
  static void SetUpTestSuite() { startScreen("slow-module-check-display-lost"); }
};

TEST_F(SlowModuleCheckDisplayLostEndToEnd, TheCheckProgramEndsWithThePlayer) {
  ASSERT_TRUE(xvfb_->running()) << "Xvfb did not start (scripts/setup.sh installs it)";
  const std::filesystem::path game = layOutCase(PlayerGame::sampleDescription());
  const std::filesystem::path pids = withSlowModuleChecks(game);
  player_ = std::make_unique<Program>(game / "qkplayer", std::vector<std::string>{}, environment(), folder_);
  ASSERT_TRUE(player_->started());
  bool checking = false;
  for (PaceDeadline deadline(240s); !checking && deadline.pending(); std::this_thread::sleep_for(10ms)) {
    checking = !PlayerGame::readText(pids).empty();
    if (player_->wait(0ms)) break;
  }
  ASSERT_TRUE(checking) << "no module check ran\n" << player_->standardError();
  delete xvfb_;
  xvfb_ = nullptr;
  const std::optional<int> code = player_->wait(60s);
  ASSERT_TRUE(code.has_value()) << "the player did not end without its display";
  EXPECT_EQ(*code, 1) << player_->standardError();
  expectNoCheckLeft(pids, player_->standardError());
}

}  // namespace badsound
}  // namespace
