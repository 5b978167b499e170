// Effects of the kinds that stream are decoded in pieces, as the mixer's own decoders decode
// them, and never past the bound of an effect, whatever the file claims: a long sound of every
// kind (a module read as another layout than its tag says, an endless song, an hour of Ogg) is
// refused as an effect with one line and plays as music; a module the song of which ends
// within the bound is taken.
#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include "engine/audio/AudioDevice.h"
#include "engine/audio/AudioEngine.h"
#include "engine/audio/AudioTestSupport.h"
#include "engine/audio/EffectDecoder.h"
#include "engine/audio/SimpleAudioEngine.h"
#include "engine/audio/SoundFileCheck.h"
#include "support/LogCapture.h"
#include "support/SoundFileBytes.h"

// Its own namespace: the unity build puts this file beside the other audio tests.
namespace {
namespace effectdecode {

using namespace std::chrono_literals;
using engine::AudioEngine;
using namespace soundbytes;

// The output's bytes a second: 44.1 kHz, 16-bit stereo.
constexpr double kOutputBytesASecond = 44100.0 * 4;

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string fixture(const char* name) {
  return readFile(std::filesystem::path(QK_TEST_SOURCE_DIR) / "engine/fixtures/audio" / name);
}

// The audio output, open for the test's length.
class OpenOutput {
 public:
  OpenOutput() { opened_ = engine::AudioDevice::acquire(); }
  ~OpenOutput() { engine::AudioDevice::release(); }
  OpenOutput(const OpenOutput&) = delete;
  OpenOutput& operator=(const OpenOutput&) = delete;
  bool opened() const { return opened_; }

 private:
  bool opened_ = false;
};

// The bytes decoded as the player decodes an effect of them, of the kind the check gives.
engine::EffectDecode decode(const std::string& bytes, std::uint64_t bound) {
  SDL_RWops* file = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  const engine::SoundFileCheck check = engine::checkSoundFile(file);
  EXPECT_EQ(check.problem, "");
  SDL_RWseek(file, 0, RW_SEEK_SET);
  return engine::decodeEffect(file, check.kind, bound);
}

// What the mixer's own loader of effects makes of the bytes: its length in bytes.
std::uint32_t mixerLength(const std::string& bytes) {
  Mix_Chunk* chunk = Mix_LoadWAV_RW(SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size())), 1);
  EXPECT_NE(chunk, nullptr) << Mix_GetError();
  const std::uint32_t length = chunk != nullptr ? chunk->alen : 0;
  Mix_FreeChunk(chunk);
  return length;
}

// --- files of every kind that streams, decoded as the mixer decodes them ---

struct StreamedSound {
  const char* name;
  std::string (*bytes)();
};

void PrintTo(const StreamedSound& sound, std::ostream* out) { *out << sound.name; }

const StreamedSound kStreamedSounds[] = {
    {"Ogg", [] { return fixture("formats/ogg-mono-22k.ogg"); }},
    {"Flac", [] { return fixture("formats/flac-s16-44k.flac"); }},
    {"FlacOf24BitSamples", [] { return fixture("formats/flac-s24-96k.flac"); }},
    {"Mp3", [] { return fixture("formats/mp3-stereo-48k.mp3"); }},
    {"Mp3WithATag", [] { return fixture("formats/mp3-id3-8k.mp3"); }},
    {"Module", [] { return module({}); }},
};

class StreamedSoundFile : public AudioTest, public ::testing::WithParamInterface<StreamedSound> {};

// As long as the mixer's loader makes it (the converters of a stream and of a whole buffer
// end a few frames apart), and refused as too long, with nothing kept, by a bound below it.
TEST_P(StreamedSoundFile, DecodesAsTheMixerDoesAndStopsAtTheBound) {
  const OpenOutput output;
  ASSERT_TRUE(output.opened());
  const std::string bytes = GetParam().bytes();
  ASSERT_FALSE(bytes.empty());
  const double mixer = mixerLength(bytes);
  engine::EffectDecode whole = decode(bytes, engine::effectBoundBytes());
  ASSERT_NE(whole.chunk, nullptr) << whole.problem;
  EXPECT_NEAR(whole.chunk->alen, mixer, mixer * 0.02 + 4096);
  EXPECT_EQ(whole.chunk->alen % 4, 0u);
  Mix_FreeChunk(whole.chunk);

  const engine::EffectDecode cut = decode(bytes, static_cast<std::uint64_t>(mixer / 2));
  EXPECT_EQ(cut.chunk, nullptr);
  EXPECT_TRUE(cut.tooLong);
  EXPECT_EQ(cut.problem, engine::effectTooLongProblem());
}

INSTANTIATE_TEST_SUITE_P(Effect, StreamedSoundFile, ::testing::ValuesIn(kStreamedSounds),
                         [](const auto& info) { return std::string(info.param.name); });

// --- modules, as the module decoder reads them ---

struct ModuleSong {
  const char* name;
  std::string bytes;
  bool ends;  // within the bound: taken, as long as the mixer makes it; else refused at the bound
};

void PrintTo(const ModuleSong& sound, std::ostream* out) { *out << sound.name; }

const ModuleSong kModuleSongs[] = {
    // One row held for 7 more rows (EE7) at speed 6: 8.5 seconds, where the longest row delay
    // on every row, as an estimate, made 61.
    {"OfOneDelayedRow", module({.speed = 6, .effects = {{0, 10, 1, 0xE, 0xE7}}}), true},
    // Speed 1 (F01): 10 seconds, where the slowest speed of 6, as an estimate, made 61.
    {"OfEightPositionsAtSpeedOne", module({.positions = 8, .speed = 1}), true},
    // A jump back (B00) the song never reaches: a break (D00) on an earlier row of its pattern
    // leads on to the next position, and the song ends.
    {"OfAJumpBackNeverReached",
     module({.positions = 2, .orders = {0, 1}, .effects = {{0, 10, 2, 0xD, 0}, {0, 40, 2, 0xB, 0}}}), true},
    // F20 and F7D on one row: the decoder plays it in 42 seconds, where the speed 32 read from
    // F20, as an estimate, made 82.
    {"OfTwoPositionsSettingTheTempoTo32", module({.positions = 2, .speed = 0x20}), true},
    // Each of 32 channels asks for its pattern 15 more times (E6F): the decoder plays it in 30
    // seconds, where a loop of each channel, as an estimate, made 16^32 times its length.
    {"LoopingOnEveryChannel",
     [] {
       std::string bytes = module({.tag = "32CH"});
       bytes.insert(1084 + 1024, std::string(7168, '\0'));
       for (int channel = 0; channel < 32; ++channel) bytes.replace(1084 + (2 * 32 + channel) * 4 + 2, 2, "\x0E\x6F");
       return bytes;
     }(),
     true},
    // A jump back (B00) with a break (D30) on its row to a later row: the song goes on from row
    // 30 of the same position, past the jump, and ends.
    {"OfAJumpBackTurnedForwardByABreak", module({.effects = {{0, 20, 1, 0xB, 0}, {0, 20, 2, 0xD, 0x30}}}), true},
    {"JumpingBackToItsStart", module({.effects = {{0, 63, 1, 0xB, 0}}}), false},
    // A tag of "02CH" to "09CH", which the decoder does not take for one: it reads a 15-sample
    // Soundtracker module of 118 patterns from the same bytes, minutes long.
    {"OfATagTheDecoderDoesNotKnow", module({.tag = "04CH", .effects = {{0, 63, 1, 0xB, 0}}}), false},
    // "M.K." says 4 channels, but the file is as long as a pattern of 8: the decoder reads 8
    // channels (the "WOW" layout), and the jump back on row 63 is in the fifth.
    {"OfTheWowLayoutJumpingBack", module({.channels = 8, .effects = {{0, 63, 5, 0xB, 0}}}), false},
};

class ModuleSongFile : public AudioTest, public ::testing::WithParamInterface<ModuleSong> {};

TEST_P(ModuleSongFile, IsTakenWhenItsSongEndsWithinTheBound) {
  const OpenOutput output;
  ASSERT_TRUE(output.opened());
  const ModuleSong& song = GetParam();
  const auto start = std::chrono::steady_clock::now();
  engine::EffectDecode decoded = decode(song.bytes, engine::effectBoundBytes());
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!song.ends) {
    EXPECT_EQ(decoded.chunk, nullptr);
    EXPECT_TRUE(decoded.tooLong) << decoded.problem;
    std::cout << song.name << ": refused after " << seconds << " s of decoding\n";
    return;
  }
  ASSERT_NE(decoded.chunk, nullptr) << decoded.problem;
  const double mixer = mixerLength(song.bytes);
  EXPECT_NEAR(decoded.chunk->alen, mixer, mixer * 0.02 + 4096);
  std::cout << song.name << ": " << decoded.chunk->alen / kOutputBytesASecond << " s\n";
  Mix_FreeChunk(decoded.chunk);
}

INSTANTIATE_TEST_SUITE_P(Effect, ModuleSongFile, ::testing::ValuesIn(kModuleSongs),
                         [](const auto& info) { return std::string(info.param.name); });

// --- through the player's effects and music ---

class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qk-effect-files-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "no scratch folder";
    root_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  std::filesystem::path path(const char* name) const { return root_ / name; }

 private:
  std::filesystem::path root_;
};

// A sound of the seconds given, 8 kHz mono, made by sox in the format its name ends in.
std::string madeBySox(const ScratchFolder& folder, const char* name, int seconds) {
  const std::filesystem::path path = folder.path(name);
  const std::string command =
      "sox -q -n -r 8000 -c 1 '" + path.string() + "' synth " + std::to_string(seconds) + " sine 300-900 2> /dev/null";
  EXPECT_EQ(std::system(command.c_str()), 0) << "sox did not make " << name << " (scripts/setup.sh installs it)";
  return readFile(path);
}

// 8-bit mono samples at 1 kHz, the lowest rate a sound may have: a second a kilobyte.
std::string wavAt1000Hz(int seconds) {
  return riff({formatChunk({.rate = 1000, .bits = 8}), chunk("data", std::string(seconds * 1000u, '\x80'))});
}

struct LongSound {
  const char* name;
  std::string (*bytes)(const ScratchFolder&);
  bool taken;
};

void PrintTo(const LongSound& sound, std::ostream* out) { *out << sound.name; }

const LongSound kLongSounds[] = {
    {"OggOfOneMinuteAndOneSecond", [](const ScratchFolder& f) { return madeBySox(f, "long.ogg", 61); }, false},
    {"FlacOfOneMinuteAndOneSecond", [](const ScratchFolder& f) { return madeBySox(f, "long.flac", 61); }, false},
    {"Mp3OfOneMinuteAndOneSecond", [](const ScratchFolder& f) { return madeBySox(f, "long.mp3", 61); }, false},
    {"OggOf59Seconds", [](const ScratchFolder& f) { return madeBySox(f, "short.ogg", 59); }, true},
    // Its header tells its length: refused before a decoder sees it.
    {"WavOfOneMinuteAndOneSecondAt1000Hz", [](const ScratchFolder&) { return wavAt1000Hz(61); }, false},
    {"WavOf59SecondsAt1000Hz", [](const ScratchFolder&) { return wavAt1000Hz(59); }, true},
    {"ModuleOfTheWowLayoutJumpingBack",
     [](const ScratchFolder&) {
       return module({.channels = 8, .effects = {{0, 63, 5, 0xB, 0}}});
     },
     false},
    // 8.6 seconds as the decoder plays it.
    {"ModuleOfOneDelayedRow",
     [](const ScratchFolder&) {
       return module({.speed = 6, .effects = {{0, 10, 1, 0xE, 0xE7}}});
     },
     true},
};

class LongSoundFile : public AudioTest, public ::testing::WithParamInterface<LongSound> {};

// Pressed three times as a click sound: one line, or none for a sound within the bound; as the
// menu's music it plays.
TEST_P(LongSoundFile, IsRefusedAsAnEffectOnceAndPlaysAsMusic) {
  const LongSound& sound = GetParam();
  const ScratchFolder folder;
  const std::string bytes = sound.bytes(folder);
  ASSERT_FALSE(bytes.empty());
  const std::string path = folder.path("QKModelSound_ID8.mp3").string();
  std::ofstream(path, std::ios::binary) << bytes;

  LogCapture log;
  const auto start = std::chrono::steady_clock::now();
  for (int press = 0; press < 3; ++press) {
    const int id = AudioEngine::play2d(path);
    EXPECT_EQ(id != AudioEngine::INVALID_AUDIO_ID, sound.taken);
    AudioEngine::stop(id);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::vector<std::string> lines;
  for (const std::string& line : log.lines()) {
    if (line.find(path) != std::string::npos) lines.push_back(line);
  }
  if (sound.taken) {
    EXPECT_TRUE(lines.empty()) << ::testing::PrintToString(lines);
  } else {
    EXPECT_EQ(lines, std::vector<std::string>{"[AudioEngine] cannot load sound " + path + ": " +
                                              engine::effectTooLongProblem()});
  }
  std::cout << sound.name << ": three presses in " << seconds << " s\n";

  engine::SimpleAudioEngine::getInstance()->playBackgroundMusic(path.c_str(), true);
  EXPECT_TRUE(engine::SimpleAudioEngine::getInstance()->isBackgroundMusicPlaying());
  runFramesFor(200ms);
  EXPECT_TRUE(engine::SimpleAudioEngine::getInstance()->isBackgroundMusicPlaying());
}

INSTANTIATE_TEST_SUITE_P(Effect, LongSoundFile, ::testing::ValuesIn(kLongSounds),
                         [](const auto& info) { return std::string(info.param.name); });

// A sound file the game's copy lacks, as the menu's music and as a click sound, pressed again
// and again: one line, with its full path, the reason and what to do.
TEST_F(AudioTest, AMissingSoundFileIsNamedOnceWithWhatToDo) {
  const ScratchFolder folder;
  const std::string path = folder.path("data/sounds/QKModelSound_ID8.mp3").string();
  LogCapture log;
  for (int round = 0; round < 3; ++round) {
    engine::SimpleAudioEngine::getInstance()->playBackgroundMusic(path.c_str(), true);
    EXPECT_EQ(AudioEngine::play2d(path), AudioEngine::INVALID_AUDIO_ID);
  }
  std::vector<std::string> lines;
  for (const std::string& line : log.lines()) {
    if (line.find("QKModelSound_ID8") != std::string::npos) lines.push_back(line);
  }
  EXPECT_EQ(lines, std::vector<std::string>{"[SimpleAudioEngine] cannot load music " + path +
                                            ": No such file or directory: copy the export's data/sounds again"});
}

}  // namespace effectdecode
}  // namespace
