// Effects of the kinds that stream are decoded in pieces, as the mixer's own decoders decode
// them, and never past the bound of an effect, whatever the file claims: a long sound of every
// kind (a module read as another layout than its tag says, an endless song, an hour of Ogg) is
// refused as an effect with one line and plays as music; a module the song of which ends
// within the bound is taken.
#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>
#include <libmodplug/modplug.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <ostream>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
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

// The output's samples (16-bit, interleaved) of a decoded sound.
std::vector<Sint16> samplesOf(const Mix_Chunk* chunk) {
  std::vector<Sint16> samples(chunk->alen / sizeof(Sint16));
  std::memcpy(samples.data(), chunk->abuf, samples.size() * sizeof(Sint16));
  return samples;
}

// The mean square of a sound's samples: how loud it is.
double power(const std::vector<Sint16>& samples) {
  double sum = 0;
  for (Sint16 sample : samples) sum += static_cast<double>(sample) * sample;
  return samples.empty() ? 0 : sum / static_cast<double>(samples.size());
}

// The mixer's own decode of the bytes as an effect.
std::vector<Sint16> mixerSamples(const std::string& bytes) {
  Mix_Chunk* chunk = Mix_LoadWAV_RW(SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size())), 1);
  EXPECT_NE(chunk, nullptr) << Mix_GetError();
  std::vector<Sint16> samples = chunk != nullptr ? samplesOf(chunk) : std::vector<Sint16>();
  Mix_FreeChunk(chunk);
  return samples;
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
  // About as loud as the mixer makes it (the MP3 file of 48 ms begins a few milliseconds apart):
  // samples at their full scale, where half of it is a quarter of the power.
  EXPECT_NEAR(power(samplesOf(whole.chunk)) / power(mixerSamples(bytes)), 1.0, 0.25);
  const std::uint32_t length = whole.chunk->alen;
  Mix_FreeChunk(whole.chunk);

  // A sound exactly as long as the bound is taken; a frame more is refused, with nothing kept.
  const engine::EffectDecode exact = decode(bytes, length);
  ASSERT_NE(exact.chunk, nullptr) << exact.problem;
  EXPECT_EQ(exact.chunk->alen, length);
  Mix_FreeChunk(exact.chunk);
  for (const std::uint64_t bound : {std::uint64_t{length} - 4, static_cast<std::uint64_t>(mixer / 2)}) {
    const engine::EffectDecode cut = decode(bytes, bound);
    EXPECT_EQ(cut.chunk, nullptr);
    EXPECT_TRUE(cut.tooLong);
    EXPECT_EQ(cut.problem, engine::effectTooLongProblem());
  }
}

// The bound of an effect is 60 seconds of the output (44.1 kHz, 16-bit stereo) to the byte.
TEST_F(AudioTest, AnEffectMayLastSixtySecondsOfTheOutput) {
  const OpenOutput output;
  ASSERT_TRUE(output.opened());
  EXPECT_EQ(engine::effectBoundBytes(), 60u * 44100 * 4);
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
    // Tags the decoder reads: "FLT8" in halves of 4 channels, "M&K!" (with a title in Latin-1,
    // which a Soundtracker module's is not), and "FA08", which it reads as a 15-sample
    // Soundtracker module.
    {"OfTheTagFLT8", flt8Module(), true},
    {"OfTheTagMAndK", module({.tag = "M&K!"}).replace(0, 4, "Caf\xE9"), true},
    {"OfTheTagFA08", fa08Module(), true},
    // The other tracker formats the decoder reads, which the check refused for every use; an XM
    // module jumping back on its last row plays for ever.
    {"OfTheFormatXM", xmModule({}), true},
    {"OfTheFormatS3M", s3mModule({}), true},
    {"OfTheFormatIT", itModule({}), true},
    {"OfTheFormatXMPackedByMMCMP", mmcmpPacked(xmModule({})), true},
    {"OfTheFormatXMJumpingBack", xmModule({.jumpBack = true}), false},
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

// --- decoded values, against the samples the file holds ---

// A stereo ramp of 512 frames over the whole 16-bit scale, the right channel the left's opposite:
// what the output holds of a sound of these samples at its own rate (44.1 kHz), frame by frame.
constexpr int kRampFrames = 512;

Sint16 rampSample(int frame, int channel) {
  const int left = frame * 128 - 32768;
  return static_cast<Sint16>(channel == 0 ? left : -1 - left);
}

// The ramp stored by `store` (each sample as the file holds it), interleaved.
std::string rampOf(const std::function<std::string(Sint16, int)>& store) {
  std::string bytes;
  for (int frame = 0; frame < kRampFrames; ++frame) {
    for (int channel = 0; channel < 2; ++channel) bytes += store(rampSample(frame, channel), frame);
  }
  return bytes;
}

// The decoded samples against the ramp, each within `tolerance`.
void expectTheRamp(const std::vector<Sint16>& samples, int tolerance) {
  ASSERT_EQ(samples.size(), std::size_t{kRampFrames} * 2);
  int worst = 0;
  for (int frame = 0; frame < kRampFrames; ++frame) {
    for (int channel = 0; channel < 2; ++channel) {
      const int off = std::abs(samples[static_cast<std::size_t>(frame * 2 + channel)] - rampSample(frame, channel));
      if (off > worst) {
        worst = off;
        EXPECT_LE(off, tolerance) << "frame " << frame << ", channel " << channel;
      }
    }
  }
}

std::uint64_t bitsOf(double value) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

std::uint32_t bitsOf(float value) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// An AIFF file (AIFF-C when a compression is given) of the samples, stereo at 44.1 kHz.
std::string aiffOfTheRamp(unsigned bits, const char* compression, const std::string& samples) {
  return aiff({.channels = 2, .rate = 44100, .bits = bits, .compression = compression, .samples = samples});
}

// The file decoded as the player decodes an AIFF effect: checked, laid out, converted.
std::vector<Sint16> decodedAiff(const std::string& bytes) {
  SDL_RWops* file = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  engine::SoundFileCheck check = engine::checkSoundFile(file);
  EXPECT_EQ(check.problem, "");
  EXPECT_EQ(check.effectProblem, "");
  EXPECT_EQ(check.kind, engine::SoundKind::kAiff);
  const engine::EffectDecode decoded = engine::decodeEffect(engine::openLaidOutFile(file, std::move(check.layout)),
                                                            check.kind, engine::effectBoundBytes());
  EXPECT_EQ(decoded.problem, "");
  if (decoded.chunk == nullptr) return {};
  std::vector<Sint16> samples = samplesOf(decoded.chunk);
  Mix_FreeChunk(decoded.chunk);
  return samples;
}

struct AiffSamples {
  const char* name;
  unsigned bits;
  const char* compression;  // null: a plain AIFF file
  std::string (*store)(Sint16 sample, int frame);
  int tolerance;  // an 8-bit sample holds the ramp's top byte
};

void PrintTo(const AiffSamples& form, std::ostream* out) { *out << form.name; }

// The low bytes the ramp does not fill hold noise, which the output does not keep.
const AiffSamples kAiffSamples[] = {
    {"Aiff8Bit", 8, nullptr, [](Sint16 s, int) { return bigEndian(static_cast<std::uint8_t>(s >> 8), 1); }, 256},
    {"Aiff16Bit", 16, nullptr, [](Sint16 s, int) { return bigEndian(static_cast<std::uint16_t>(s), 2); }, 2},
    {"Aiff24Bit", 24, nullptr,
     [](Sint16 s, int frame) { return bigEndian(static_cast<std::uint32_t>(s * 256 + frame % 256), 3); }, 2},
    {"Aiff32Bit", 32, nullptr,
     [](Sint16 s, int frame) { return bigEndian(static_cast<std::uint32_t>(s * 65536 + frame), 4); }, 2},
    {"Aiff64BitFloat", 64, nullptr, [](Sint16 s, int) { return bigEndian(bitsOf(s / 32768.0), 8); }, 2},
    {"Aifc16Bit", 16, "NONE", [](Sint16 s, int) { return bigEndian(static_cast<std::uint16_t>(s), 2); }, 2},
    {"Aifc24Bit", 24, "NONE",
     [](Sint16 s, int frame) { return bigEndian(static_cast<std::uint32_t>(s * 256 + frame % 256), 3); }, 2},
    {"Aifc32Bit", 32, "NONE", [](Sint16 s, int) { return bigEndian(static_cast<std::uint32_t>(s * 65536), 4); }, 2},
    {"Aifc8BitLittleEndian", 8, "sowt",
     [](Sint16 s, int) { return littleEndian(static_cast<std::uint8_t>(s >> 8), 1); }, 256},
    {"Aifc16BitLittleEndian", 16, "sowt", [](Sint16 s, int) { return littleEndian(static_cast<std::uint16_t>(s), 2); },
     2},
    {"Aifc24BitLittleEndian", 24, "sowt",
     [](Sint16 s, int frame) { return littleEndian(static_cast<std::uint32_t>(s * 256 + frame % 256), 3); }, 2},
    {"Aifc32BitLittleEndian", 32, "sowt",
     [](Sint16 s, int frame) { return littleEndian(static_cast<std::uint32_t>(s * 65536 + frame), 4); }, 2},
    {"Aifc8BitUnsigned", 8, "raw ", [](Sint16 s, int) { return bigEndian((s >> 8) + 128u, 1); }, 256},
    {"Aifc32BitFloat", 32, "fl32", [](Sint16 s, int) { return bigEndian(bitsOf(s / 32768.0f), 4); }, 2},
    {"Aifc64BitFloat", 64, "fl64", [](Sint16 s, int) { return bigEndian(bitsOf(s / 32768.0), 8); }, 2},
    // The spellings of other tools.
    {"Aifc8BitTwos", 8, "twos", [](Sint16 s, int) { return bigEndian(static_cast<std::uint8_t>(s >> 8), 1); }, 256},
    {"Aifc16BitTwos", 16, "twos", [](Sint16 s, int) { return bigEndian(static_cast<std::uint16_t>(s), 2); }, 2},
    {"Aifc24BitTwos", 24, "twos",
     [](Sint16 s, int frame) { return bigEndian(static_cast<std::uint32_t>(s * 256 + frame % 256), 3); }, 2},
    {"Aifc32BitTwos", 32, "twos",
     [](Sint16 s, int frame) { return bigEndian(static_cast<std::uint32_t>(s * 65536 + frame), 4); }, 2},
    {"AifcIn24", 24, "in24",
     [](Sint16 s, int frame) { return bigEndian(static_cast<std::uint32_t>(s * 256 + frame % 256), 3); }, 2},
    {"AifcIn32", 32, "in32",
     [](Sint16 s, int frame) { return bigEndian(static_cast<std::uint32_t>(s * 65536 + frame), 4); }, 2},
    {"Aifc8BitUncompressed", 8, "NONE", [](Sint16 s, int) { return bigEndian(static_cast<std::uint8_t>(s >> 8), 1); },
     256},
    {"Aifc32BitFloatCapitals", 32, "FL32", [](Sint16 s, int) { return bigEndian(bitsOf(s / 32768.0f), 4); }, 2},
    {"Aifc64BitFloatCapitals", 64, "FL64", [](Sint16 s, int) { return bigEndian(bitsOf(s / 32768.0), 8); }, 2},
};

class AiffEffect : public AudioTest, public ::testing::WithParamInterface<AiffSamples> {};

// Converted by the player: every sample as the file holds it.
TEST_P(AiffEffect, HoldsTheFileSamples) {
  const OpenOutput output;
  ASSERT_TRUE(output.opened());
  const AiffSamples& form = GetParam();
  expectTheRamp(decodedAiff(aiffOfTheRamp(form.bits, form.compression, rampOf(form.store))), form.tolerance);
}

INSTANTIATE_TEST_SUITE_P(Effect, AiffEffect, ::testing::ValuesIn(kAiffSamples),
                         [](const auto& info) { return std::string(info.param.name); });

// Mu-law and A-law samples, each of the 256 values in both channels, of either spelling declared
// as 8 or as 16-bit: as the mixer's loader of effects decodes the same values in a WAV file.
TEST_F(AudioTest, AiffLawSamplesDecodeAsTheMixerDecodesThemInAWav) {
  const OpenOutput output;
  ASSERT_TRUE(output.opened());
  std::string values;
  for (int i = 0; i < 512; ++i) values += static_cast<char>(i / 2);
  const struct {
    unsigned bits;
    const char* compression;
    unsigned waveFormat;
  } laws[] = {{8, "ulaw", 7},  {16, "ULAW", 7}, {8, "alaw", 6},  {16, "ALAW", 6},
              {16, "ulaw", 7}, {8, "ULAW", 7},  {16, "alaw", 6}, {8, "ALAW", 6}};
  for (const auto& law : laws) {
    SCOPED_TRACE(law.compression);
    const std::vector<Sint16> decoded = decodedAiff(aiffOfTheRamp(law.bits, law.compression, values));
    const std::vector<Sint16> mixer = mixerSamples(riff(
        {formatChunk({.format = law.waveFormat, .channels = 2, .rate = 44100, .bits = 8}), chunk("data", values)}));
    ASSERT_EQ(decoded.size(), mixer.size());
    for (std::size_t i = 0; i < decoded.size(); ++i) ASSERT_NEAR(decoded[i], mixer[i], 2) << "value " << i / 2;
  }
}

// Floating-point samples of a NaN among silence, at the output's rate and at another, which the
// stream resamples: silence, where the NaN came out at full scale, or spread over its neighbours.
TEST_F(AudioTest, AiffFloatNaNSamplesDecodeToSilence) {
  const OpenOutput output;
  ASSERT_TRUE(output.opened());
  const struct {
    unsigned bits;
    std::string nan;
    std::string zero;
  } floats[] = {{32, be32(0x7FC00000), be32(0)},
                {64, bigEndian(0x7FF8000000000000, 8), bigEndian(0, 8)},
                {32, be32(0xFFFFFFFF), be32(0)},
                {64, bigEndian(0x7FF0000000000001, 8), bigEndian(0, 8)}};
  for (const auto& form : floats) {
    for (const double rate : {44100.0, 48000.0}) {
      SCOPED_TRACE(std::to_string(form.bits) + "-bit at " + std::to_string(rate));
      std::string samples;
      for (int frame = 0; frame < 1000; ++frame) samples += frame % 100 == 50 ? form.nan : form.zero;
      const std::vector<Sint16> decoded = decodedAiff(aiff(
          {.rate = rate, .bits = form.bits, .compression = form.bits == 32 ? "fl32" : "fl64", .samples = samples}));
      ASSERT_FALSE(decoded.empty());
      int loudest = 0;
      for (Sint16 sample : decoded) loudest = std::max(loudest, std::abs(static_cast<int>(sample)));
      EXPECT_LE(loudest, 1);
    }
  }
}

// FLAC files that sox encodes from the ramp, of 16 and of 24-bit samples (the ramp with noise in
// its low byte): the decoded values are the ramp's.
TEST_F(AudioTest, FlacSamplesDecodeToTheirValues) {
  const OpenOutput output;
  ASSERT_TRUE(output.opened());
  const ScratchFolder folder;
  for (const unsigned bits : {16u, 24u}) {
    SCOPED_TRACE(bits);
    const std::string samples = rampOf([bits](Sint16 s, int frame) {
      return bits == 16 ? littleEndian(static_cast<std::uint16_t>(s), 2)
                        : littleEndian(static_cast<std::uint32_t>(s * 256 + frame % 256), 3);
    });
    const std::filesystem::path wav = folder.path("ramp.wav");
    const std::filesystem::path flac = folder.path("ramp.flac");
    std::ofstream(wav, std::ios::binary | std::ios::trunc)
        << riff({formatChunk({.channels = 2, .rate = 44100, .bits = bits}), chunk("data", samples)});
    const std::string command = "sox -q '" + wav.string() + "' '" + flac.string() + "' 2> /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << "sox did not make the FLAC file (scripts/setup.sh installs it)";
    const engine::EffectDecode decoded = decode(readFile(flac), engine::effectBoundBytes());
    ASSERT_NE(decoded.chunk, nullptr) << decoded.problem;
    expectTheRamp(samplesOf(decoded.chunk), 2);
    Mix_FreeChunk(decoded.chunk);
  }
}

// The module decoder mixes in the bits the mixer set it to: its 8-bit samples are unsigned, and
// decode to the sound its 16-bit ones make, within the 8-bit step.
TEST_F(AudioTest, AModuleDecodedTo8BitSamplesSoundsAsIn16Bit) {
  const OpenOutput output;
  ASSERT_TRUE(output.opened());
  const std::string bytes = module({});
  const engine::EffectDecode sixteen = decode(bytes, engine::effectBoundBytes());
  ASSERT_NE(sixteen.chunk, nullptr) << sixteen.problem;
  ModPlug_Settings settings;
  ModPlug_GetSettings(&settings);
  ModPlug_Settings eightBit = settings;
  eightBit.mBits = 8;
  ModPlug_SetSettings(&eightBit);
  const engine::EffectDecode eight = decode(bytes, engine::effectBoundBytes());
  ModPlug_SetSettings(&settings);
  ASSERT_NE(eight.chunk, nullptr) << eight.problem;
  const std::vector<Sint16> wide = samplesOf(sixteen.chunk);
  const std::vector<Sint16> narrow = samplesOf(eight.chunk);
  Mix_FreeChunk(sixteen.chunk);
  Mix_FreeChunk(eight.chunk);
  ASSERT_EQ(wide.size(), narrow.size());
  EXPECT_GT(power(wide), 1000.0 * 1000.0);
  for (std::size_t i = 0; i < wide.size(); ++i) ASSERT_NEAR(narrow[i], wide[i], 300) << "sample " << i;
}

// --- module music while a module effect decodes ---

// libmodplug's buffers are shared: module music stands still for the moment a module click decodes,
// taken or refused, and plays on after it; music the game paused stays paused.
TEST_F(AudioTest, ModuleMusicPlaysOnAfterAModuleClickDecodes) {
  const ScratchFolder folder;
  const auto write = [&folder](const char* name, const std::string& bytes) {
    const std::string path = folder.path(name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  };
  const std::string song = write("song.mod", module({.effects = {{0, 63, 1, 0xB, 0}}}));
  const std::string click = write("click.mod", module({}));
  const std::string endless =
      write("endless.mod", module({.positions = 2, .orders = {0, 1}, .effects = {{1, 63, 1, 0xB, 1}}}));
  engine::SimpleAudioEngine* music = engine::SimpleAudioEngine::getInstance();
  AudioTest::playMusicReady(song.c_str(), true);
  ASSERT_TRUE(music->isBackgroundMusicPlaying());
  EXPECT_NE(AudioTest::playReady(click), AudioEngine::INVALID_AUDIO_ID);
  EXPECT_TRUE(music->isBackgroundMusicPlaying());
  EXPECT_EQ(AudioTest::playReady(endless), AudioEngine::INVALID_AUDIO_ID);
  EXPECT_TRUE(music->isBackgroundMusicPlaying());

  AudioEngine::stopAll();
  AudioEngine::end();  // the click's decoded sound is forgotten: the next one decodes again
  music->pauseBackgroundMusic();
  EXPECT_NE(AudioTest::playReady(click), AudioEngine::INVALID_AUDIO_ID);
  EXPECT_FALSE(music->isBackgroundMusicPlaying());
  EXPECT_EQ(Mix_PausedMusic(), 1);
  music->resumeBackgroundMusic();
  EXPECT_TRUE(music->isBackgroundMusicPlaying());
}

// --- the game's pause and resume while a module effect decodes ---

std::atomic<bool> gDecodeHeld{false};
std::atomic<bool> gDecodeLetGo{false};

// A module effect's decode on a thread of its own, held as soon as it has the module library,
// until the test lets it go.
class HeldModuleDecode {
 public:
  explicit HeldModuleDecode(std::string bytes) : bytes_(std::move(bytes)) {
    gDecodeHeld = false;
    gDecodeLetGo = false;
    engine::setModuleLibraryHeldForTesting([] {
      gDecodeHeld = true;
      while (!gDecodeLetGo.load()) std::this_thread::sleep_for(1ms);
    });
    thread_ = std::thread([this] {
      decoded_ = decode(bytes_, engine::effectBoundBytes());
      SDL_TLSCleanup();
    });
  }
  ~HeldModuleDecode() {
    finish();
    engine::setModuleLibraryHeldForTesting(nullptr);
    Mix_FreeChunk(decoded_.chunk);
  }
  HeldModuleDecode(const HeldModuleDecode&) = delete;
  HeldModuleDecode& operator=(const HeldModuleDecode&) = delete;

  // Whether the decode holds the module library (it checks the file first).
  static bool held() {
    return AudioTest::runFramesUntil([] { return gDecodeHeld.load(); }, 120s);
  }
  // Lets the decode go on and waits for its end.
  const engine::EffectDecode& finish() {
    gDecodeLetGo = true;
    if (thread_.joinable()) thread_.join();
    return decoded_;
  }

 private:
  std::string bytes_;
  engine::EffectDecode decoded_;
  std::thread thread_;
};

enum class GameCall { kPause, kResume, kPlayTheModule };

struct GameCallsDuringADecode {
  const char* name;
  const char* before;           // the music playing before the decode: another track, or null for the module
  bool pausedBefore;            // the game paused it before the decode
  std::vector<GameCall> calls;  // what it does while the decode holds the module library
  bool playing;                 // the game's music playing after its calls, during the decode and after
};

void PrintTo(const GameCallsDuringADecode& order, std::ostream* out) { *out << order.name; }

const GameCallsDuringADecode kGameCallsDuringADecode[] = {
    {"NoCall", nullptr, false, {}, true},
    {"Pause", nullptr, false, {GameCall::kPause}, false},
    {"Resume", nullptr, true, {GameCall::kResume}, true},
    {"PauseThenResume", nullptr, false, {GameCall::kPause, GameCall::kResume}, true},
    {"ResumeThenPause", nullptr, false, {GameCall::kResume, GameCall::kPause}, false},
    {"PlayTheModuleAgain", nullptr, true, {GameCall::kPlayTheModule}, true},
    {"PlayTheModuleAfterAnMp3", "audio/tune.mp3", false, {GameCall::kPlayTheModule}, true},
};

class GameCallsDuringAModuleDecode : public AudioTest, public ::testing::WithParamInterface<GameCallsDuringADecode> {};

// The game's pause and resume of module music are its own, whatever a module effect's decode does
// meanwhile: the music mixes nothing while the decode holds the module library (whose buffers it
// shares), and plays or stays paused as the game last left it, during the decode and after it.
TEST_P(GameCallsDuringAModuleDecode, LeaveTheMusicAsTheGameLeftItAndMixNoModuleMeanwhile) {
  const ScratchFolder folder;
  const std::string song = folder.path("song.mod").string();
  // A note of 7 s, started again every 1.3 s: the music sounds without a gap.
  std::ofstream(song, std::ios::binary) << module({.sampleWords = 30000, .effects = {{0, 63, 1, 0xB, 0}}});
  engine::SimpleAudioEngine* music = engine::SimpleAudioEngine::getInstance();
  playMusicReady(GetParam().before == nullptr ? song.c_str() : GetParam().before, true);
  ASSERT_TRUE(music->isBackgroundMusicPlaying());
  OutputPeak output;
  ASSERT_TRUE(runFramesUntil([&output] { return output.peak() > 0; }, 10s));
  if (GetParam().pausedBefore) music->pauseBackgroundMusic();

  HeldModuleDecode click(module({}));
  ASSERT_TRUE(click.held());
  for (const GameCall call : GetParam().calls) {
    if (call == GameCall::kPause) music->pauseBackgroundMusic();
    if (call == GameCall::kResume) music->resumeBackgroundMusic();
    if (call == GameCall::kPlayTheModule) playMusicReady(song.c_str(), true);
  }
  EXPECT_EQ(music->isBackgroundMusicPlaying(), GetParam().playing);
  EXPECT_EQ(Mix_PausedMusic(), GetParam().playing ? 0 : 1);
  output.clear();
  const int mixes = output.mixes();
  ASSERT_TRUE(runFramesUntil([&] { return output.mixes() >= mixes + 3; }, 10s));
  EXPECT_EQ(output.peak(), 0) << "module music mixed while a module effect decoded";

  const engine::EffectDecode& decoded = click.finish();
  EXPECT_NE(decoded.chunk, nullptr) << decoded.problem;
  EXPECT_EQ(music->isBackgroundMusicPlaying(), GetParam().playing);
  EXPECT_EQ(Mix_PausedMusic(), GetParam().playing ? 0 : 1);
  if (GetParam().playing) {
    EXPECT_TRUE(runFramesUntil([&output] { return output.peak() > 0; }, 10s));
  }
}

INSTANTIATE_TEST_SUITE_P(Effect, GameCallsDuringAModuleDecode, ::testing::ValuesIn(kGameCallsDuringADecode),
                         [](const auto& info) { return std::string(info.param.name); });

// A sound of the seconds given, 8 kHz mono, made by sox in the format its name ends in.
std::string madeBySox(const ScratchFolder& folder, const char* name, int seconds) {
  const std::filesystem::path path = folder.path(name);
  const std::string command =
      "sox -q -n -r 8000 -c 1 '" + path.string() + "' synth " + std::to_string(seconds) + " sine 300-900 2> /dev/null";
  EXPECT_EQ(std::system(command.c_str()), 0) << "sox did not make " << name << " (scripts/setup.sh installs it)";
  return readFile(path);
}

// 8-bit mono samples at 1 kHz, the lowest rate a sound may have: a second a kilobyte.
std::string wavAt1000Hz(unsigned frames) {
  return riff({formatChunk({.rate = 1000, .bits = 8}), chunk("data", std::string(frames, '\x80'))});
}

std::string aiffAt1000Hz(unsigned frames) {
  return aiff({.rate = 1000, .bits = 8, .samples = std::string(frames, '\0')});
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
    // Its header tells its length: refused before a decoder sees it. 60 seconds are taken, a
    // hundredth of a second more is refused.
    {"WavOfOneMinuteAndOneSecondAt1000Hz", [](const ScratchFolder&) { return wavAt1000Hz(61000); }, false},
    {"WavOf59SecondsAt1000Hz", [](const ScratchFolder&) { return wavAt1000Hz(59000); }, true},
    {"WavOf60SecondsAt1000Hz", [](const ScratchFolder&) { return wavAt1000Hz(60000); }, true},
    {"WavOf60AndAHundredthSecondsAt1000Hz", [](const ScratchFolder&) { return wavAt1000Hz(60010); }, false},
    {"AiffOf60SecondsAt1000Hz", [](const ScratchFolder&) { return aiffAt1000Hz(60000); }, true},
    {"AiffOf60AndAHundredthSecondsAt1000Hz", [](const ScratchFolder&) { return aiffAt1000Hz(60010); }, false},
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

  // A WAV's or AIFF's header tells how long it plays: the check refuses it as an effect then.
  SDL_RWops* file = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  const engine::SoundFileCheck check = engine::checkSoundFile(file);
  SDL_RWclose(file);
  if (check.kind == engine::SoundKind::kWave || check.kind == engine::SoundKind::kAiff) {
    EXPECT_EQ(check.effectProblem, sound.taken ? "" : engine::effectTooLongProblem());
  }

  LogCapture log;
  const auto start = std::chrono::steady_clock::now();
  for (int press = 0; press < 3; ++press) {
    const int id = AudioTest::playReady(path);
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

  AudioTest::playMusicReady(path.c_str(), true);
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
    AudioTest::playMusicReady(path.c_str(), true);
    EXPECT_EQ(AudioTest::playReady(path), AudioEngine::INVALID_AUDIO_ID);
  }
  std::vector<std::string> lines;
  for (const std::string& line : log.lines()) {
    if (line.find("QKModelSound_ID8") != std::string::npos) lines.push_back(line);
  }
  EXPECT_EQ(lines, std::vector<std::string>{"[AudioEngine] cannot load sound " + path +
                                            ": No such file or directory: copy the export's data/sounds again"});
}

}  // namespace effectdecode
}  // namespace
