// Sound files on their way to the decoders: damaged ones are refused by their header with one
// log line that names them, however often and as whatever they are played; files as tools
// write them play as effects and as music; chunks beside the sound never reach a decoder.
#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <ostream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "engine/audio/AudioDevice.h"
#include "engine/audio/AudioEngine.h"
#include "engine/audio/AudioTestSupport.h"
#include "engine/audio/ModuleCheck.h"
#include "engine/audio/SimpleAudioEngine.h"
#include "engine/audio/SoundFileCheck.h"
#include "support/LogCapture.h"
#include "support/SoundFileBytes.h"
#include "support/ThreadProcessorTime.h"
#include "support/UnderSanitizers.h"

// Its own namespace: the unity build puts this file beside the other audio tests.
namespace {
namespace soundfile {

using namespace std::chrono_literals;
using engine::AudioEngine;
using engine::SimpleAudioEngine;
using namespace soundbytes;

const std::filesystem::path kFixtures = std::filesystem::path(QK_TEST_SOURCE_DIR) / "engine/fixtures/audio";

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string fixture(const char* name) { return readFile(kFixtures / name); }

std::string patched(std::string bytes, std::size_t at, const std::string& with) {
  return bytes.replace(at, with.size(), with);
}

// The fixtures' layouts: blip.ogg's first page holds one segment, its Vorbis identification
// header (channels at 39, rate at 40); blip.mp3 begins with a frame; the FLAC stream
// information's rate is in bytes 18 to 20.
constexpr std::size_t kOggHeaderType = 5;
constexpr std::size_t kVorbisChannels = 28 + 11;
constexpr std::size_t kVorbisRate = 28 + 12;

// --- the damaged files ---

struct DamagedSound {
  const char* name;
  std::string (*bytes)();
  // The reason the header check gives; null when the check lets it through and the decoders
  // refuse it.
  const char* problem;
};

const DamagedSound kDamagedSounds[] = {
    {"Empty", [] { return std::string(); }, "it is empty"},
    {"FewerBytesThanAHeader", [] { return std::string("RIFF\x10\0\0\0", 8); }, "it holds only 8 bytes"},
    {"RandomBytes", noise, "it is not a WAV, AIFF, Ogg, FLAC, MP3 or module file"},
    {"RiffOfAnotherKind", [] { return patched(wave({}), 8, "RMID"); },
     "it is not a WAV, AIFF, Ogg, FLAC, MP3 or module file"},
    // Kinds the mixer decodes that are not taken: a MIDI file (as an effect the mixer decodes it
    // whole, for as long as its timing asks) and a VOC file (the mixer has no VOC music decoder
    // and hands it to the module decoder).
    {"Midi",
     [] {
       const std::string track = std::string("\x00\x90\x3C\x64\x60\x80\x3C\x00\x00\xFF\x2F\x00", 12);
       return "MThd" + be32(6) + be16(0) + be16(1) + be16(96) + "MTrk" +
              be32(static_cast<std::uint32_t>(track.size())) + track;
     },
     "it is not a WAV, AIFF, Ogg, FLAC, MP3 or module file"},
    // The same padded to hold a module's tag at 1080: the mixer goes by "MThd" and hands it to
    // its MIDI decoder, not to the module decoder.
    {"MidiHoldingAModuleTag",
     [] {
       const std::string track = std::string("\x00\x90\x3C\x64\x60\x80\x3C\x00\x00\xFF\x2F\x00", 12);
       const std::string midi = "MThd" + be32(6) + be16(0) + be16(1) + be16(96) + "MTrk" +
                                be32(static_cast<std::uint32_t>(track.size())) + track;
       return patched(module({}), 0, midi);
     },
     "it is not a WAV, AIFF, Ogg, FLAC, MP3 or module file"},
    {"Voc",
     [] {
       return std::string("Creative Voice File\x1A", 20) + le16(26) + le16(0x010A) + le16(0x1129) + "\x01" +
              std::string("\x42\x06\x00", 3) + "\x83" + std::string(1, '\0') + kSamples + std::string(1, '\0');
     },
     "it is not a WAV, AIFF, Ogg, FLAC, MP3 or module file"},
    // Modules the module decoder does not read: a ProTracker module shorter than 1536 bytes, one of
    // a tag it does not know that does not read as a 15-sample Soundtracker module (here its title
    // holds a line feed), an XM module cut inside its header.
    {"ModuleCutInsideItsPatterns", [] { return module({}).substr(0, 1500); },
     "it is not a WAV, AIFF, Ogg, FLAC, MP3 or module file"},
    {"ModuleOfAnUnknownTag", [] { return patched(module({.tag = "FA08"}), 0, "a\nb"); },
     "it is not a WAV, AIFF, Ogg, FLAC, MP3 or module file"},
    {"XmCutInsideItsHeader", [] { return xmModule({}).substr(0, 300); },
     "it is not a WAV, AIFF, Ogg, FLAC, MP3 or module file"},
    // An Unreal package whose name table lies a gigabyte on ends the module decoder's reader
    // (SIGSEGV), which the mixer's own load of music runs in the player: the check asks the
    // decoder in a program of its own, which it ends.
    {"UnrealPackageOfANameTablePastTheFile", [] { return patched(umxPackage(xmModule({})), 16, le32(0x40000BA2)); },
     "the module decoder fails on it (Segmentation fault)"},
    // WAV
    {"WavOfNoChannels", [] { return wave({.channels = 0, .blockAlign = 2}); }, "it declares 0 channels"},
    {"WavOf256Channels", [] { return wave({.channels = 256, .blockAlign = 512}); },
     "it declares 256 channels, more than the 8 a sound may have"},
    {"WavOfNoRate", [] { return wave({.rate = 0}); }, "it declares a rate of 0 Hz, below the 1000 Hz"},
    {"WavOfOneHertz", [] { return wave({.rate = 1}); }, "it declares a rate of 1 Hz, below the 1000 Hz"},
    {"WavOfARateBeyondAnyDevice", [] { return wave({.rate = 0xFFFFFFFF}); }, "more than can be played"},
    {"WavOfARatePastTheDevice", [] { return wave({.rate = 2000000}); },
     "it declares a rate of 2000000 Hz, more than can be played (768000 Hz at most): convert the file to a lower rate"},
    {"WavOf12BitSamples", [] { return wave({.bits = 12, .blockAlign = 2}); },
     "it declares 12-bit integer samples, which cannot be played"},
    {"WavOf0BitSamples", [] { return wave({.bits = 0, .blockAlign = 2}); }, "it declares 0-bit integer samples"},
    {"WavOf16BitFloats", [] { return wave({.format = 3}); }, "it declares 16-bit floating-point samples"},
    {"WavOfAnUnknownFormat", [] { return wave({.format = 0x55}); }, "its sample format 0x0055 is not one"},
    {"WavOfAWrongBlockAlignment", [] { return wave({.blockAlign = 4}); },
     "its block alignment of 4 bytes does not fit 1 channels of 16-bit samples"},
    {"WavOfAShortExtensibleFormat", [] { return wave({.format = 0xFFFE}); },
     "its extensible format chunk is cut short"},
    {"WavOfAShortFormatChunk",
     [] {
       return riff({chunk("fmt ", std::string(14, '\1')), chunk("data", kSamples)});
     },
     "its format chunk is cut short"},
    {"WavDataBeyondTheFile",
     [] {
       return riff({formatChunk({}), chunk("data", kSamples, 0x7FFFFF00)});
     },
     "its data chunk claims 2147483392 bytes, the file holds 1600 after it"},
    {"WavCutInsideItsSamples", [] { return wave({}).substr(0, 100); },
     "its data chunk claims 1600 bytes, the file holds 56"},
    {"WavCutInsideItsFormat", [] { return wave({}).substr(0, 30); }, "its format chunk is cut short"},
    {"WavOfAHeaderOnly", [] { return riff({formatChunk({})}); }, "it has no data chunk"},
    {"WavOfAStreamedLengthAndLessThanAFrame",
     [] {
       return riff({formatChunk({}), "data" + le32(0xFFFFFFFF) + std::string(1, '\0')});
     },
     "it holds no whole sample"},
    {"WavOfEmptyData",
     [] {
       return riff({formatChunk({}), chunk("data", "")});
     },
     "its data chunk is empty"},
    {"WavOfDataBeforeItsFormat",
     [] {
       return riff({chunk("data", kSamples), formatChunk({})});
     },
     "its sample data comes before its format chunk"},
    {"WavWithoutAFormat", [] { return riff({chunk("LIST", "INFO")}); }, "it has no format chunk"},
    // AIFF
    {"AiffOfNoChannels", [] { return aiff({.channels = 0}); }, "it declares 0 channels"},
    {"AiffOfNoRate", [] { return aiff({.rate = 0}); }, "it declares a rate of 0 Hz"},
    {"AiffOfARatePastEveryInteger", [] { return aiff({.rate = 1e30}); },
     "it declares a rate of 1e+30 Hz, more than can be played"},
    // The music decoder fell silent with no line, the effect was refused as its decoder's "rate of 0 Hz".
    {"AiffOfARatePastTheDevice", [] { return aiff({.rate = 2000000}); },
     "it declares a rate of 2000000 Hz, more than can be played (768000 Hz at most): convert the file to a lower rate"},
    {"AiffOf12BitSamples", [] { return aiff({.bits = 12}); },
     "it declares 12-bit samples, which cannot be played: convert the file to 16-bit samples"},
    {"AiffSoundBeyondTheFile", [] { return aiff({.soundLength = 0x7FFFFF00}); },
     "its sound data chunk claims 2147483392 bytes, the file holds 1608 after it"},
    {"AiffOfMoreFramesThanItsSound", [] { return aiff({.frames = 0x7FFFFFFF}); },
     "it declares 2147483647 sample frames, its sound data holds 800"},
    // AIFF-C samples neither the music decoder nor the player's decoder of AIFF effects reads, named
    // by their compression: the check counted a compressed file's frames as 16-bit ones, and the
    // music decoder said "Unknown samplesize in data format".
    {"AifcOfAnUnknownCompression", [] { return aiff({.compression = "ima4"}); },
     "its compression \"ima4\" cannot be played: convert the file to 16-bit samples"},
    {"AifcOfACompressionHoldingAThirdOfItsFrames",
     [] { return aiff({.frames = 44100, .compression = "MAC3", .samples = std::string(14700 * 2, '\0')}); },
     "its compression \"MAC3\" cannot be played: convert the file to 16-bit samples"},
    {"AifcOfAnUnprintableCompression", [] { return aiff({.compression = "\x01\xFFz\n"}); },
     "its compression \"??z?\" cannot be played"},
    {"AifcOfFloatsDeclaredAs16Bit", [] { return aiff({.bits = 16, .compression = "fl32"}); },
     "it declares 16-bit samples of the compression \"fl32\", which cannot be played: convert the file to 16-bit "
     "samples"},
    {"AifcOfMuLawDeclaredAs24Bit", [] { return aiff({.bits = 24, .compression = "ulaw"}); },
     "it declares 24-bit samples of the compression \"ulaw\""},
    {"AifcOfUnsigned16BitSamples", [] { return aiff({.bits = 16, .compression = "raw "}); },
     "it declares 16-bit samples of the compression \"raw \""},
    // Ogg
    {"OggCutInsideItsFirstPage", [] { return fixture("blip.ogg").substr(0, 40); }, "it ends inside its first Ogg page"},
    {"OggOfNoFirstPage", [] { return patched(fixture("blip.ogg"), kOggHeaderType, std::string(1, '\0')); },
     "its first Ogg page is damaged"},
    {"OggOfNoChannels", [] { return patched(fixture("blip.ogg"), kVorbisChannels, std::string(1, '\0')); },
     "it declares 0 channels"},
    {"OggOfNoRate", [] { return patched(fixture("blip.ogg"), kVorbisRate, le32(0)); }, "it declares a rate of 0 Hz"},
    {"OggOfAnotherCodec", [] { return patched(fixture("blip.ogg"), 28, "\x80theora"); },
     "its Ogg stream is not Vorbis, Opus or FLAC"},
    {"OggOfItsFirstPageOnly", [] { return fixture("blip.ogg").substr(0, 58); }, nullptr},
    {"OggCutInHalf", [] { return fixture("blip.ogg").substr(0, 2000); }, nullptr},
    // FLAC
    {"FlacCutInsideItsStreamInformation", [] { return fixture("formats/flac-s16-44k.flac").substr(0, 20); },
     "its stream information block is cut short"},
    {"FlacOfNoRate", [] { return patched(fixture("formats/flac-s16-44k.flac"), 18, std::string("\0\0\x02", 3)); },
     "it declares a rate of 0 Hz"},
    // MP3
    {"Mp3OfATagOnly", [] { return "ID3\x03" + std::string(5, '\0') + "\x0a" + std::string(10, '\0'); },
     "it holds nothing after its ID3 tag"},
    {"Mp3OfADamagedTagSize", [] { return "ID3\x03" + std::string(2, '\0') + "\xff\xff\xff\xff" + fixture("blip.mp3"); },
     "its ID3 tag header is damaged"},
    {"Mp3OfAReservedRate", [] { return patched(fixture("blip.mp3"), 2, "\x4c"); },
     "its first MPEG frame header is damaged"},
    {"Mp3CutToOneFrameHeader", [] { return fixture("blip.mp3").substr(0, 100); }, nullptr},
};

void PrintTo(const DamagedSound& sound, std::ostream* out) { *out << sound.name; }

// A folder of its own for the files of one test.
class ScratchSounds {
 public:
  ScratchSounds() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qk-sound-files-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "no scratch folder";
    root_ = pattern;
  }
  ~ScratchSounds() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  ScratchSounds(const ScratchSounds&) = delete;
  ScratchSounds& operator=(const ScratchSounds&) = delete;

  // The bytes written under a sound model's name: every game's sound file ends in ".mp3".
  std::string write(const std::string& bytes, const char* name = "QKModelSound_ID8.mp3") const {
    std::ofstream(root_ / name, std::ios::binary | std::ios::trunc) << bytes;
    return (root_ / name).string();
  }

 private:
  std::filesystem::path root_;
};

// The check with the audio output open, as the player makes it: the kinds the mixer decodes
// are known then.
engine::SoundFileCheck checkFile(const std::string& path) {
  engine::SoundFileCheck check;
  SDL_RWops* file = SDL_RWFromFile(path.c_str(), "rb");
  if (file == nullptr) {
    check.problem = "the test cannot open it";
    return check;
  }
  engine::AudioDevice::acquire();
  check = engine::checkSoundFile(file);
  engine::AudioDevice::release();
  SDL_RWclose(file);
  return check;
}

std::vector<std::string> linesNaming(const LogCapture& log, const std::string& path) {
  std::vector<std::string> lines;
  for (const std::string& line : log.lines()) {
    if (line.find(path) != std::string::npos) lines.push_back(line);
  }
  return lines;
}

SimpleAudioEngine* music() { return SimpleAudioEngine::getInstance(); }

class DamagedSoundFile : public AudioTest, public ::testing::WithParamInterface<DamagedSound> {};

// As the menu's music and as a button's click, pressed and released several times, with the
// music unmuted in between: never a crash, never a sound, one line.
TEST_P(DamagedSoundFile, IsRefusedOnceWhateverPlaysItAndHowOften) {
  const DamagedSound& sound = GetParam();
  ScratchSounds files;
  const std::string path = files.write(sound.bytes());
  const engine::SoundFileCheck check = checkFile(path);
  if (sound.problem != nullptr) {
    EXPECT_NE(check.problem.find(sound.problem), std::string::npos) << check.problem;
  } else {
    EXPECT_EQ(check.problem, "");
  }

  LogCapture log;
  for (int round = 0; round < 3; ++round) {
    AudioTest::playMusicReady(path.c_str(), true);
    EXPECT_EQ(AudioTest::playReady(path), AudioEngine::INVALID_AUDIO_ID);  // press
    EXPECT_EQ(AudioTest::playReady(path), AudioEngine::INVALID_AUDIO_ID);  // release
  }
  EXPECT_FALSE(music()->isBackgroundMusicPlaying());
  const std::vector<std::string> lines = linesNaming(log, path);
  ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(log.lines());
  if (sound.problem != nullptr) {
    EXPECT_EQ(lines[0], "[AudioEngine] cannot load sound " + path + ": " + check.problem);
  }
  // Sound goes on.
  EXPECT_NE(AudioTest::playReady("audio/blip.wav"), AudioEngine::INVALID_AUDIO_ID);
  AudioTest::playMusicReady("audio/tune.mp3");
  EXPECT_TRUE(music()->isBackgroundMusicPlaying());
}

INSTANTIATE_TEST_SUITE_P(SoundFile, DamagedSoundFile, ::testing::ValuesIn(kDamagedSounds),
                         [](const auto& info) { return std::string(info.param.name); });

// --- files that play ---

// Plays the file as an effect and as music, each to its end; no line names it.
void expectPlaysAsEffectAndMusic(const std::string& path) {
  LogCapture log;
  int finished = 0;
  const int id = AudioTest::playReady(path);
  ASSERT_NE(id, AudioEngine::INVALID_AUDIO_ID) << ::testing::PrintToString(log.lines());
  AudioEngine::setFinishCallback(id, [&finished](int, const std::string&) { ++finished; });
  EXPECT_TRUE(AudioTest::runFramesUntil([&] { return finished == 1; }, 3s));

  AudioTest::playMusicReady(path.c_str(), false);
  EXPECT_TRUE(music()->isBackgroundMusicPlaying()) << ::testing::PrintToString(log.lines());
  // A track that could not be decoded would stop at once, but so does a short one that
  // plays: its end, within the time it could take, is what can be checked.
  EXPECT_TRUE(AudioTest::runFramesUntil([] { return !music()->isBackgroundMusicPlaying(); }, 3s));
  EXPECT_TRUE(linesNaming(log, path).empty()) << ::testing::PrintToString(log.lines());
}

const char* const kToolMadeSounds[] = {
    "wav-u8-mono-8k.wav",     "wav-s16-stereo-11k.wav", "wav-s24-mono-48k.wav", "wav-s24-plain-32k.wav",
    "wav-s32-stereo-96k.wav", "wav-f32-stereo-44k.wav", "wav-s16-quad-22k.wav", "wav-ulaw-8k.wav",
    "wav-odd-chunks.wav",     "wav-odd-data.wav",       "espeak-speech.wav",    "aiff-s16-22k.aiff",
    "ogg-mono-22k.ogg",       "mp3-stereo-48k.mp3",     "mp3-mono-8k.mp3",      "mp3-id3-8k.mp3",
    "flac-s16-44k.flac",      "flac-s24-96k.flac",
};

class ToolMadeSoundFile : public AudioTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(ToolMadeSoundFile, PassesTheCheckAndPlaysAsAnEffectAndAsMusic) {
  const std::string bytes = fixture((std::string("formats/") + GetParam()).c_str());
  ASSERT_FALSE(bytes.empty());
  ScratchSounds files;
  // Under a sound model's name, as a game holds it: the decoders go by the bytes.
  const std::string path = files.write(bytes);
  EXPECT_EQ(checkFile(path).problem, "");
  expectPlaysAsEffectAndMusic(path);
}

INSTANTIATE_TEST_SUITE_P(SoundFile, ToolMadeSoundFile, ::testing::ValuesIn(kToolMadeSounds), [](const auto& info) {
  std::string name;
  for (const char* c = info.param; *c != '\0' && *c != '.'; ++c) {
    if (std::isalnum(static_cast<unsigned char>(*c)) != 0) name += *c;
  }
  return name;
});

// Files the tools of sound write that the mixer plays as they are: a WAV whose data chunk has
// the streamed length (a converter writing to a pipe leaves 2^32 - 1: the samples run to the end
// of the file, here with a tag list neither before nor after them), and ProTracker modules under
// a sound's name.
struct MadeSound {
  const char* name;
  std::string bytes;
};

const MadeSound kMadeSounds[] = {
    {"WavOfAStreamedLength", riff({formatChunk({}), chunk("data", kSamples, 0xFFFFFFFF)})},
    {"WavOfAStreamedLengthAndSize",
     patched(riff({formatChunk({}), chunk("data", kSamples, 0xFFFFFFFF)}), 4, le32(0xFFFFFFFF))},
    // AIFF and AIFF-C samples the music decoder reads; as effects the player converts them (the
    // mixer's loader of effects took 8 and 16-bit AIFF only, and no AIFF-C).
    {"AiffOf8BitSamples", aiff({.bits = 8})},
    {"AiffOf24BitSamples", aiff({.bits = 24, .samples = kSamples + std::string(2, '\0')})},
    {"AiffOf32BitSamples", aiff({.bits = 32})},
    {"AiffOf64BitFloats", aiff({.bits = 64})},
    {"AifcOf16BitSamples", aiff({.compression = "NONE"})},
    {"AifcOf16BitLittleEndianSamples", aiff({.channels = 2, .compression = "sowt"})},
    {"AifcOf24BitLittleEndianSamples", aiff({.bits = 24, .compression = "sowt", .samples = std::string(1602, '\0')})},
    {"AifcOf32BitFloats", aiff({.bits = 32, .compression = "fl32"})},
    {"AifcOf64BitFloats", aiff({.bits = 64, .compression = "fl64"})},
    {"AifcOf8BitUnsignedSamples", aiff({.bits = 8, .compression = "raw ", .samples = std::string(1600, '\x80')})},
    {"AifcOfMuLaw", aiff({.bits = 16, .compression = "ULAW", .samples = std::string(1600, '\xFF')})},
    {"AifcOfALaw", aiff({.bits = 8, .compression = "alaw", .samples = std::string(1600, '\xD5')})},
    // A NaN in every sample: silence, or the output's clipping.
    {"AifcOf64BitFloatsOfNaN",
     [] {
       std::string samples;
       for (int i = 0; i < 200; ++i) samples += bigEndian(0x7FF8000000000000, 8);
       return aiff({.bits = 64, .compression = "fl64", .samples = samples});
     }()},
    {"Module", module({})},
    {"ModuleOfEightChannels",
     [] {
       // The pattern's bytes read as 8 channels a row, made up to the wider pattern's size.
       std::string bytes = module({.tag = "8CHN"});
       return bytes.insert(1084 + 1024, std::string(1024, '\0'));
     }()},
    {"ModuleOfTwelveChannels",
     [] {
       std::string bytes = module({.tag = "12CH"});
       return bytes.insert(1084 + 1024, std::string(2048, '\0'));
     }()},
    // Jumps that never lead back: on to a later position with a break to one of its rows, past
    // the song's end (which ends it), and a break alone.
    {"ModuleJumpingForward",
     module({.positions = 3, .orders = {0, 1, 2}, .effects = {{0, 10, 1, 0xB, 2}, {0, 10, 2, 0xD, 0x32}}})},
    {"ModuleJumpingPastItsEnd", module({.positions = 2, .orders = {0, 1}, .effects = {{1, 20, 1, 0xB, 0x7F}}})},
    {"ModuleOfAPatternBreak", module({.positions = 2, .orders = {0, 1}, .effects = {{0, 8, 2, 0xD, 0x10}}})},
};

void PrintTo(const MadeSound& sound, std::ostream* out) { *out << sound.name; }

class MadeSoundFile : public AudioTest, public ::testing::WithParamInterface<MadeSound> {};

TEST_P(MadeSoundFile, PassesTheCheckAndPlaysAsAnEffectAndAsMusic) {
  ScratchSounds files;
  const std::string path = files.write(GetParam().bytes);
  EXPECT_EQ(checkFile(path).problem, "");
  expectPlaysAsEffectAndMusic(path);
}

INSTANTIATE_TEST_SUITE_P(SoundFile, MadeSoundFile, ::testing::ValuesIn(kMadeSounds),
                         [](const auto& info) { return std::string(info.param.name); });

// --- AIFF files of every compression, as the tools spell it ---

// A tenth of a second of a square wave at the rate, mono, of the compression given (null: a plain
// AIFF file): each sample the high or the low one, as the file stores it.
struct AiffKind {
  const char* name;
  unsigned bits;
  const char* compression;
  std::string high;
  std::string low;
  double rate = 44100;

  std::string bytes() const {
    std::string samples;
    const auto frames = static_cast<unsigned>(rate / 10);
    const auto halfPeriod = static_cast<unsigned>(rate / 200);  // 100 Hz
    for (unsigned frame = 0; frame < frames; ++frame) samples += (frame / halfPeriod) % 2 != 0 ? high : low;
    return aiff({.rate = rate, .bits = bits, .compression = compression, .samples = samples});
  }
};

void PrintTo(const AiffKind& kind, std::ostream* out) { *out << kind.name; }

// Half the full scale, as each storage holds it: big-endian integers, little-endian ones ("sowt"),
// unsigned bytes ("raw "), floating point, and the laws' codes of their loudest values.
const std::string kHalf8 = "\x40", kLessHalf8 = "\xC0";
const std::string kHalf16 = be16(0x4000), kLessHalf16 = be16(0xC000);
const std::string kHalf24 = bigEndian(0x400000, 3), kLessHalf24 = bigEndian(0xC00000, 3);
const std::string kHalf32 = be32(0x40000000), kLessHalf32 = be32(0xC0000000);
const std::string kHalfFloat = be32(0x3F000000), kLessHalfFloat = be32(0xBF000000);
const std::string kHalfDouble = bigEndian(0x3FE0000000000000, 8), kLessHalfDouble = bigEndian(0xBFE0000000000000, 8);
const std::string kLoudMuLaw = "\x80", kLessLoudMuLaw = std::string(1, '\0');
const std::string kLoudALaw = "\xAA", kLessLoudALaw = "\x2A";

// Every kind the player converts as an effect, and the music decoder reads once its compression
// is written as that decoder spells it for the sample size: the tools' other spellings ("twos",
// "in24", "in32", "FL32", "FL64", the laws declared at the other size) were refused as effects
// and as music failed with "Unknown samplesize in data format", as did 8-bit "NONE".
const AiffKind kAiffKinds[] = {
    {"Aiff8Bit", 8, nullptr, kHalf8, kLessHalf8},
    {"Aiff16Bit", 16, nullptr, kHalf16, kLessHalf16},
    {"Aiff24Bit", 24, nullptr, kHalf24, kLessHalf24},
    {"Aiff32Bit", 32, nullptr, kHalf32, kLessHalf32},
    {"Aiff64BitFloat", 64, nullptr, kHalfDouble, kLessHalfDouble},
    {"Aiff16BitAtTheHighestRate", 16, nullptr, kHalf16, kLessHalf16, 768000},
    {"AifcNone8Bit", 8, "NONE", kHalf8, kLessHalf8},
    {"AifcNone16Bit", 16, "NONE", kHalf16, kLessHalf16},
    {"AifcNone24Bit", 24, "NONE", kHalf24, kLessHalf24},
    {"AifcNone32Bit", 32, "NONE", kHalf32, kLessHalf32},
    {"AifcTwos8Bit", 8, "twos", kHalf8, kLessHalf8},
    {"AifcTwos16Bit", 16, "twos", kHalf16, kLessHalf16},
    {"AifcTwos24Bit", 24, "twos", kHalf24, kLessHalf24},
    {"AifcTwos32Bit", 32, "twos", kHalf32, kLessHalf32},
    {"AifcIn24", 24, "in24", kHalf24, kLessHalf24},
    {"AifcIn32", 32, "in32", kHalf32, kLessHalf32},
    {"AifcSowt8Bit", 8, "sowt", kHalf8, kLessHalf8},
    {"AifcSowt16Bit", 16, "sowt", le16(0x4000), le16(0xC000)},
    {"AifcSowt24Bit", 24, "sowt", littleEndian(0x400000, 3), littleEndian(0xC00000, 3)},
    {"AifcSowt32Bit", 32, "sowt", le32(0x40000000), le32(0xC0000000)},
    {"AifcRaw", 8, "raw ", "\xC0", "\x40"},
    {"AifcFl32", 32, "fl32", kHalfFloat, kLessHalfFloat},
    {"AifcFL32", 32, "FL32", kHalfFloat, kLessHalfFloat},
    {"AifcFl64", 64, "fl64", kHalfDouble, kLessHalfDouble},
    {"AifcFL64", 64, "FL64", kHalfDouble, kLessHalfDouble},
    {"AifcMuLaw8Bit", 8, "ulaw", kLoudMuLaw, kLessLoudMuLaw},
    {"AifcMuLaw16Bit", 16, "ulaw", kLoudMuLaw, kLessLoudMuLaw},
    {"AifcMuLawCapitals8Bit", 8, "ULAW", kLoudMuLaw, kLessLoudMuLaw},
    {"AifcMuLawCapitals16Bit", 16, "ULAW", kLoudMuLaw, kLessLoudMuLaw},
    {"AifcALaw8Bit", 8, "alaw", kLoudALaw, kLessLoudALaw},
    {"AifcALaw16Bit", 16, "alaw", kLoudALaw, kLessLoudALaw},
    {"AifcALawCapitals8Bit", 8, "ALAW", kLoudALaw, kLessLoudALaw},
    {"AifcALawCapitals16Bit", 16, "ALAW", kLoudALaw, kLessLoudALaw},
};

class AiffOfAKind : public AudioTest, public ::testing::WithParamInterface<AiffKind> {};

// Heard as a button's click to its end, then as the menu's music, with no line: the output mixes
// samples of half the full scale at least (a music decoder that falls silent mixes none).
TEST_P(AiffOfAKind, IsHeardAsAnEffectAndAsMusic) {
  ScratchSounds files;
  const std::string path = files.write(GetParam().bytes());
  ASSERT_EQ(checkFile(path).problem, "");
  ASSERT_TRUE(engine::AudioDevice::acquire());
  LogCapture log;
  {
    OutputPeak output;
    constexpr int kHalfScale = 16000;
    int finished = 0;
    const int id = AudioEngine::play2d(path);
    ASSERT_NE(id, AudioEngine::INVALID_AUDIO_ID) << ::testing::PrintToString(log.lines());
    AudioEngine::setFinishCallback(id, [&finished](int, const std::string&) { ++finished; });
    EXPECT_TRUE(runFramesUntil([&] { return finished == 1 && output.peak() >= kHalfScale; }, 3s)) << output.peak();

    output.clear();
    music()->playBackgroundMusic(path.c_str(), false);
    EXPECT_TRUE(runFramesUntil([&] { return output.peak() >= kHalfScale; }, 3s))
        << output.peak() << " " << ::testing::PrintToString(log.lines());
    music()->stopBackgroundMusic();
  }
  engine::AudioDevice::release();
  EXPECT_TRUE(linesNaming(log, path).empty()) << ::testing::PrintToString(log.lines());
}

INSTANTIATE_TEST_SUITE_P(SoundFile, AiffOfAKind, ::testing::ValuesIn(kAiffKinds),
                         [](const auto& info) { return std::string(info.param.name); });

// The music decoder reads 24-bit little-endian samples as noise: they are handed on big-endian,
// under the compression "NONE", whatever a read's offset and length, and a last sample the file
// cuts short as it is.
TEST(AiffLayout, Hands24BitLittleEndianSamplesOnBigEndianFromAnyOffset) {
  std::string samples;
  for (int i = 0; i < 602; ++i) samples += static_cast<char>(i * 7 + 1);  // 100 stereo frames and 2 bytes
  const std::string bytes = aiff({.channels = 2, .bits = 24, .compression = "sowt", .samples = samples});
  SDL_RWops* file = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  engine::SoundFileCheck check = engine::checkSoundFile(file);
  ASSERT_EQ(check.problem, "");
  const std::string header = check.layout.header;
  EXPECT_NE(header.find("NONE"), std::string::npos);
  std::string expected = header;
  for (std::size_t at = 0; at + 3 <= samples.size(); at += 3)
    expected += {samples[at + 2], samples[at + 1], samples[at]};
  expected += samples.substr(600);
  SDL_RWops* laidOut = engine::openLaidOutFile(file, std::move(check.layout));
  ASSERT_NE(laidOut, nullptr);
  ASSERT_EQ(SDL_RWsize(laidOut), static_cast<Sint64>(expected.size()));
  const auto readAt = [laidOut](std::size_t at, std::size_t length) {
    std::string read(length, '\0');
    if (SDL_RWseek(laidOut, static_cast<Sint64>(at), RW_SEEK_SET) != static_cast<Sint64>(at)) return std::string();
    read.resize(SDL_RWread(laidOut, read.data(), 1, length));
    return read;
  };
  EXPECT_EQ(readAt(0, expected.size()), expected);
  for (const std::size_t length : {1u, 2u, 4u, 7u}) {
    for (std::size_t at = 0; at < expected.size(); ++at) {
      ASSERT_EQ(readAt(at, length), expected.substr(at, length)) << "at " << at << ", " << length << " bytes";
    }
  }
  SDL_RWclose(laidOut);
}

// --- modules, as the module decoder reads them ---

// The mixer plays the bytes as music with its module decoder: what the module check says of them.
// The audio output is open.
bool mixerPlaysAsAModule(const std::string& bytes) {
  Mix_Music* music = Mix_LoadMUS_RW(SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size())), 1);
  const bool module = music != nullptr && Mix_GetMusicType(music) == MUS_MOD;
  Mix_FreeMusic(music);
  return module;
}

struct DecodedModule {
  const char* name;
  std::string bytes;
};

void PrintTo(const DecodedModule& module, std::ostream* out) { *out << module.name; }

const DecodedModule kModulesTheDecoderReads[] = {
    // The check counted 3 patterns of 8 channels (6144 bytes) where the file holds 6096, and
    // refused it for every use.
    {"OfTheTagFLT8StoredInHalves", flt8Module()},
    // Its title in Latin-1: without its tag, it is no module to the decoder (a Soundtracker
    // module's title is ASCII).
    {"OfTheTagMAndK", patched(module({.tag = "M&K!"}), 0, "Caf\xE9")},
    {"OfTheTagFA08ReadAsASoundtrackerModule", fa08Module()},
    {"OfTheTagNT", patched(module({.tag = "N.T."}), 0, "Caf\xE9")},
    {"OfTheTagTDZ6", patched(module({.tag = "TDZ6", .channels = 6}), 0, "Caf\xE9")},
    {"OfSoundtrackerWithoutATag", module({.tag = nullptr})},
    // The decoder counts the positions the song names, reads the patterns and the samples the
    // file holds, and plays what it read.
    {"OfASongOfNoPositions", module({.positions = 0})},
    {"NamingMorePatternsThanItHolds", patched(module({}), 952 + 127, "\x40")},
    {"CutInsideItsSample", module({}).substr(0, 2500)},
    // The other tracker formats it reads, which the check refused for every use ("it is not a WAV,
    // AIFF, Ogg, FLAC, MP3 or module file"), an XM module packed by MMCMP, and one in an Unreal
    // package.
    {"OfTheFormatXM", xmModule({})},
    {"OfTheFormatS3M", s3mModule({})},
    {"OfTheFormatIT", itModule({})},
    {"OfTheFormatXMPackedByMMCMP", mmcmpPacked(xmModule({}))},
    {"OfTheFormatXMInAnUnrealPackage", umxPackage(xmModule({}))},
    // A ProTracker module whose title begins as a VOC file does: the mixer hands it to the module
    // decoder, which reads the module.
    {"TitledAsAVocFileBegins", patched(module({}), 0, "Creative Voice File")},
};

class ModuleTheDecoderReads : public AudioTest, public ::testing::WithParamInterface<DecodedModule> {};

// As a click and as the menu's music: taken, without a line.
TEST_P(ModuleTheDecoderReads, IsTakenAsAnEffectAndAsMusic) {
  const std::string& bytes = GetParam().bytes;
  ASSERT_TRUE(engine::AudioDevice::acquire());
  EXPECT_TRUE(mixerPlaysAsAModule(bytes));
  engine::AudioDevice::release();
  ScratchSounds files;
  const std::string path = files.write(bytes);
  const engine::SoundFileCheck check = checkFile(path);
  EXPECT_EQ(check.problem, "");
  EXPECT_EQ(check.kind, engine::SoundKind::kModule);
  LogCapture log;
  const int id = AudioTest::playReady(path);
  EXPECT_NE(id, AudioEngine::INVALID_AUDIO_ID);
  AudioEngine::stop(id);
  AudioTest::playMusicReady(path.c_str(), true);
  EXPECT_TRUE(music()->isBackgroundMusicPlaying());
  EXPECT_TRUE(linesNaming(log, path).empty()) << ::testing::PrintToString(log.lines());
}

INSTANTIATE_TEST_SUITE_P(SoundFile, ModuleTheDecoderReads, ::testing::ValuesIn(kModulesTheDecoderReads),
                         [](const auto& info) { return std::string(info.param.name); });

// Whether a file of no other kind is a module, the check says as the mixer's module decoder says:
// for every tag at 1080, known to the decoder or not, on modules of 4 and of 8 channels, on one
// whose bytes also read as a Soundtracker module and on one whose title does not (a byte past
// ASCII); for Soundtracker modules (no tag) with each field of their header at and past what the
// decoder takes; for XM, S3M and IT modules, one packed by MMCMP and one in an Unreal package,
// whole, cut, and with fields of their headers at and past what the decoder takes; and for
// modules under the first bytes of a kind the mixer gives another decoder.
using ModuleFile = AudioTest;

TEST_F(ModuleFile, IsOneWhenTheModuleDecoderReadsOne) {
  std::vector<std::pair<std::string, std::string>> files;
  std::vector<std::string> tags = {"M.K.", "M!K!", "M&K!", "N.T.", "CD81", "CD61", "OKTA", "OCTA", "16CN",
                                   "32CN", "10CN", "FA04", "FA06", "FA08", "EXO8", "M.K!", "m.k.", "2chn"};
  for (int i = 0; i <= 9; ++i) {
    for (const char* form : {"FLT%d", "TDZ%d", "%dCHN"}) {
      char tag[8];
      std::snprintf(tag, sizeof tag, form, i);
      tags.emplace_back(tag);
    }
  }
  for (int i = 0; i <= 39; ++i) {
    char tag[8];
    std::snprintf(tag, sizeof tag, "%02dCH", i);
    tags.emplace_back(tag);
  }
  for (const std::string& tag : tags) {
    files.emplace_back(tag + " of 4 channels", module({.tag = tag.c_str()}));
    files.emplace_back(tag + " of 8 channels", module({.tag = tag.c_str(), .channels = 8}));
    files.emplace_back(tag + " without loops", module({.tag = tag.c_str(), .channels = 8, .emptyLoopWords = 0}));
    files.emplace_back(tag + " titled in Latin-1", patched(module({.tag = tag.c_str()}), 0, "Caf\xE9"));
  }
  // Soundtracker modules: the bytes at `at` made `with`, on a file padded to 20000 bytes, where
  // the samples may be 4 times as long.
  std::string soundtracker = module({.tag = nullptr});
  soundtracker.resize(20000, '\0');
  const struct {
    const char* name;
    std::size_t at;
    std::string with;
  } changes[] = {
      {"a title of a space", 3, " "},
      {"a title of a line feed", 3, "\n"},
      {"a title of a byte past 127", 3, "\x80"},
      {"a title ending before a letter", 2, std::string("\0b", 2)},
      {"a title beginning with a NUL", 0, std::string("\0", 1)},
      {"a sample name of the byte 14", 50, "\x0E"},
      {"a sample name of the byte 13", 50, "\x0D"},
      {"a sample name of a byte past 127", 50, "\xC3"},
      {"a fine tune of 15", 44, "\x0F"},
      {"a fine tune of 16", 44, "\x10"},
      {"a volume of 64", 45, "\x40"},
      {"a volume of 65", 45, "\x41"},
      {"a sample of 32768 words", 42, be16(32768)},
      {"a sample of 32769 words", 42, be16(32769)},
      {"a sample of 30000 words", 42, be16(30000)},
      {"a song of 128 positions", 470, "\x80"},
      {"a song of 129 positions", 470, "\x81"},
      {"a song of no positions", 470, std::string(1, '\0')},
      {"no order below 128", 472, std::string(128, '\x80')},
      {"a pattern named past the song", 472 + 5, "\x07"},
  };
  for (const auto& change : changes) {
    files.emplace_back(std::string("Soundtracker of ") + change.name, patched(soundtracker, change.at, change.with));
  }
  files.emplace_back("Soundtracker of a sample of 30000 words and another of 10001",
                     patched(patched(soundtracker, 42, be16(30000)), 72, be16(10001)));
  files.emplace_back("Soundtracker of a pattern named past the song and samples past the file",
                     patched(patched(soundtracker, 477, "\x07"), 42, be16(12000)));
  files.emplace_back("Soundtracker as long as 8 channels a pattern after \"M.K.\"",
                     patched(module({.tag = nullptr}), 600, "M.K.") + std::string(1024, '\0'));
  for (std::size_t size : {1535u, 1536u, 2000u, 4999u}) {
    files.emplace_back("Soundtracker cut to " + std::to_string(size) + " bytes", soundtracker.substr(0, size));
    files.emplace_back("M.K. cut to " + std::to_string(size) + " bytes", module({}).substr(0, size));
  }
  const std::string xm = xmModule({});
  const std::string s3m = s3mModule({});
  const std::string it = itModule({});
  const std::string packed = mmcmpPacked(xm);
  const std::string unreal = umxPackage(xm);
  for (const auto& [format, bytes] : std::vector<std::pair<std::string, std::string>>{
           {"XM", xm}, {"S3M", s3m}, {"IT", it}, {"XM packed by MMCMP", packed}, {"XM in an Unreal package", unreal}}) {
    files.emplace_back(format, bytes);
    for (std::size_t size : {12u, 240u, 511u, 512u, 1000u}) {
      files.emplace_back(format + " cut to " + std::to_string(size) + " bytes", bytes.substr(0, size));
    }
    files.emplace_back(format + " cut inside its sample", bytes.substr(0, bytes.size() - 1000));
  }
  const struct {
    const char* name;
    std::string bytes;
  } nearMisses[] = {
      {"XM of \"Extended module:\"", patched(xm, 9, "m")},
      {"XM of \"Extended Module\" without its colon", patched(xm, 15, " ")},
      {"XM of a header of 0 bytes", patched(xm, 60, le32(0))},
      {"XM of a header past the file", patched(xm, 60, le32(100000))},
      {"XM of no positions", patched(xm, 64, le16(0))},
      {"XM of 256 positions", patched(xm, 64, le16(256))},
      {"XM of 257 positions", patched(xm, 64, le16(257))},
      {"XM of no channels", patched(xm, 68, le16(0))},
      {"XM of 64 channels", patched(xm, 68, le16(64))},
      {"XM of 65 channels", patched(xm, 68, le16(65))},
      {"S3M of \"SCRm\"", patched(s3m, 47, "m")},
      {"S3M of 100 samples and 156 patterns", patched(s3m, 34, le16(100) + le16(156))},
      {"S3M of 100 samples and 157 patterns", patched(s3m, 34, le16(100) + le16(157))},
      {"IT of \"IMPm\"", patched(it, 3, "m")},
      {"IT of no positions", patched(it, 32, le16(0))},
      {"IT of no samples", patched(it, 36, le16(0))},
      {"IT of 239 instruments", patched(it, 34, le16(239))},
      {"IT of 240 instruments", patched(it, 34, le16(240))},
      {"IT of 240 samples", patched(it, 36, le16(240))},
      {"MMCMP of a header of 13 bytes", patched(packed, 8, le16(13))},
      {"MMCMP of no blocks", patched(packed, 12, le16(0))},
      {"MMCMP unpacking to 15 bytes", patched(packed, 14, le32(15))},
      {"MMCMP unpacking to 128 MiB and a byte", patched(packed, 14, le32(0x8000001))},
      {"Unreal package of another tag", patched(unreal, 0, "\xC2")},
      {"Unreal package of a WAV", umxPackage(xm, "WAV")},
      {"Unreal package of an IT named XM", umxPackage(it, "XM")},
      {"Unreal package of an IT named S3M", umxPackage(it, "S3M")},
      {"Unreal package cut under 2 KB", unreal.substr(0, 2047)},
      {"XM under a MIDI file's first bytes", patched(xm, 0, "MThd")},
      {"XM under an IFF file's first bytes", patched(xm, 0, "FORM")},
      {"XM under a RIFF file's first bytes", patched(xm, 0, "RIFF")},
      {"M.K. under a VOC file's first bytes", patched(module({}), 0, "Creative Voice File\x1A")},
      {"M.K. under a RIFF file's first bytes", patched(module({}), 0, "RIFF\x10\0\0\0RMID")},
  };
  for (const auto& nearMiss : nearMisses) files.emplace_back(nearMiss.name, nearMiss.bytes);

  ASSERT_TRUE(engine::AudioDevice::acquire());
  int modules = 0;
  for (const auto& [name, bytes] : files) {
    SDL_RWops* file = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    const engine::SoundFileCheck check = engine::checkSoundFile(file);
    SDL_RWclose(file);
    const bool decoded = mixerPlaysAsAModule(bytes);
    modules += decoded ? 1 : 0;
    EXPECT_EQ(check.problem.empty() && check.kind == engine::SoundKind::kModule, decoded)
        << name << ": " << check.problem;
  }
  engine::AudioDevice::release();
  std::cout << modules << " of " << files.size() << " files played as modules\n";
}

// --- files of many chunks ---

// A second of sound (8 kHz, 8-bit) after 4,000,000 empty chunks: 32 MB.
constexpr std::uint32_t kManyChunks = 4000000;

// `count` copies of the empty chunk, a thousand at a time.
std::string emptyChunks(const std::string& empty, std::uint32_t count) {
  std::string thousand;
  for (int i = 0; i < 1000; ++i) thousand += empty;
  std::string bytes;
  bytes.reserve(std::size_t{count} * empty.size());
  for (std::uint32_t i = 0; i < count / 1000; ++i) bytes += thousand;
  return bytes;
}

std::string wavOfManyChunks() {
  std::string bytes = riff({formatChunk({.bits = 8})}) + emptyChunks("junk" + le32(0), kManyChunks) +
                      chunk("data", std::string(8000, '\x80'));
  return patched(bytes, 4, le32(static_cast<std::uint32_t>(bytes.size() - 8)));
}

std::string aiffOfManyChunks() {
  const std::string common = be16(1) + be32(8000) + be16(8) + extended80(8000);
  std::string bytes = "FORM" + be32(0) + "AIFFCOMM" + be32(static_cast<std::uint32_t>(common.size())) + common +
                      emptyChunks("APPL" + be32(0), kManyChunks) + "SSND" + be32(8008) + be32(0) + be32(0) +
                      std::string(8000, '\0');
  return patched(bytes, 4, be32(static_cast<std::uint32_t>(bytes.size() - 8)));
}

// The bytes this process has read from files so far (Linux).
std::uint64_t bytesRead() {
  std::ifstream io("/proc/self/io");
  std::string key;
  std::uint64_t value = 0;
  while (io >> key >> value) {
    if (key == "rchar:") return value;
  }
  ADD_FAILURE() << "no rchar in /proc/self/io";
  return 0;
}

struct ManyChunks {
  const char* name;
  std::string (*bytes)();
};

void PrintTo(const ManyChunks& sound, std::ostream* out) { *out << sound.name; }

const ManyChunks kManyChunkFiles[] = {{"Wav", wavOfManyChunks}, {"Aiff", aiffOfManyChunks}};

class ManyChunkFile : public AudioTest, public ::testing::WithParamInterface<ManyChunks> {};

// The sanitizers of the check build make the walk about ten times slower.
constexpr double kMostCheckSeconds = kUnderSanitizers ? 2.0 : 0.2;

// Walked at the speed of memory: within 0.2 s of processor time (2 s under the sanitizers), where
// a seek and a read a chunk took 8.7 s and froze the screen. Checked once: as a click and as a
// screen's music, entered three times, the file is read once.
TEST_P(ManyChunkFile, IsCheckedAtTheSpeedOfMemoryOnce) {
  ScratchSounds files;
  const std::string path = files.write(GetParam().bytes());

  ASSERT_TRUE(engine::AudioDevice::acquire());
  SDL_RWops* file = SDL_RWFromFile(path.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  const auto wallStart = std::chrono::steady_clock::now();
  const std::chrono::nanoseconds start = threadProcessorTime();
  const engine::SoundFileCheck check = engine::checkSoundFile(file);
  const double seconds = std::chrono::duration<double>(threadProcessorTime() - start).count();
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  SDL_RWclose(file);
  engine::AudioDevice::release();
  EXPECT_EQ(check.problem, "");
  EXPECT_EQ(check.layout.sampleBytes, 8000u);
  std::cout << GetParam().name << " of 4,000,000 chunks: checked in " << seconds << " s (" << wall
            << " s on the clock)\n";
  EXPECT_LT(seconds, kMostCheckSeconds);

  LogCapture log;
  const std::uint64_t before = bytesRead();
  const int id = AudioTest::playReady(path);
  EXPECT_NE(id, AudioEngine::INVALID_AUDIO_ID);
  const std::uint64_t afterTheClick = bytesRead();
  for (int entry = 0; entry < 3; ++entry) {
    AudioTest::playMusicReady(path.c_str(), true);
    EXPECT_TRUE(music()->isBackgroundMusicPlaying());
    music()->stopBackgroundMusic(true);  // as a screen leaves
  }
  const std::uint64_t afterTheEntries = bytesRead();
  EXPECT_GE(afterTheClick - before, 32000000u);
  EXPECT_LT(afterTheEntries - afterTheClick, 1000000u);
  EXPECT_TRUE(linesNaming(log, path).empty()) << ::testing::PrintToString(log.lines());
}

INSTANTIATE_TEST_SUITE_P(SoundFile, ManyChunkFile, ::testing::ValuesIn(kManyChunkFiles),
                         [](const auto& info) { return std::string(info.param.name); });

// Chunks beside the format and the samples that the music decoder took in and read past
// (loop points, tags): the decoders never see them, and the sound plays.
struct ForeignChunk {
  const char* name;
  std::string chunk;
};

const ForeignChunk kForeignChunks[] = {
    // A sampler chunk of 2^31 loops in 36 bytes (the music decoder read them all).
    {"SamplerLoopsBeyondTheChunk", chunk("smpl", std::string(28, '\0') + le32(0x7FFFFFFF) + le32(0))},
    // A tag list whose title claims more bytes than the list holds.
    {"TagFieldBeyondTheList", chunk("LIST", "INFOINAM" + le32(0xFFFF) + "abcd")},
    {"TagListOfTwoBytes", chunk("LIST", "IN")},
};

void PrintTo(const ForeignChunk& foreign, std::ostream* out) { *out << foreign.name; }

class ForeignChunkInAWav : public AudioTest, public ::testing::WithParamInterface<ForeignChunk> {};

TEST_P(ForeignChunkInAWav, NeverReachesADecoder) {
  ScratchSounds files;
  const std::string& foreign = GetParam().chunk;
  for (const std::string& bytes : {riff({formatChunk({}), foreign, chunk("data", kSamples)}),
                                   riff({formatChunk({}), chunk("data", kSamples), foreign})}) {
    const std::string path = files.write(bytes);
    EXPECT_EQ(checkFile(path).problem, "");
    expectPlaysAsEffectAndMusic(path);
  }
}

INSTANTIATE_TEST_SUITE_P(SoundFile, ForeignChunkInAWav, ::testing::ValuesIn(kForeignChunks),
                         [](const auto& info) { return std::string(info.param.name); });

// --- what a refusal is kept for ---

// 64-bit floating-point samples: the music decoder takes them, the effect decoder does not. As
// an effect the file is refused by the check, with the player's own line, and plays as music.
struct DoubleWav {
  const char* name;
  std::string bytes;
};

const DoubleWav kDoubleWavs[] = {
    {"Plain", riff({formatChunk({.format = 3, .bits = 64}), chunk("data", kSamples)})},
    // The extensible form: the sub-format GUID's first two bytes give the format.
    {"Extensible",
     riff({chunk("fmt ", le16(0xFFFE) + le16(1) + le32(8000) + le32(64000) + le16(8) + le16(64) + le16(22) + le16(64) +
                             le32(4) + le16(3) + std::string("\0\0\0\0\x10\0\x80\0\0\xAA\0\x38\x9B\x71", 14)),
           chunk("data", kSamples)})},
};

void PrintTo(const DoubleWav& sound, std::ostream* out) { *out << sound.name; }

class DoubleWavFile : public AudioTest, public ::testing::WithParamInterface<DoubleWav> {};

TEST_P(DoubleWavFile, IsRefusedAsAnEffectWithItsLineAndPlaysAsMusic) {
  ScratchSounds files;
  const std::string path = files.write(GetParam().bytes);
  LogCapture log;
  EXPECT_EQ(AudioTest::playReady(path), AudioEngine::INVALID_AUDIO_ID);
  AudioTest::playMusicReady(path.c_str(), true);
  EXPECT_TRUE(music()->isBackgroundMusicPlaying());
  EXPECT_EQ(AudioTest::playReady(path), AudioEngine::INVALID_AUDIO_ID);
  EXPECT_EQ(linesNaming(log, path),
            std::vector<std::string>{"[AudioEngine] cannot load sound " + path +
                                     ": its 64-bit floating-point samples play as music, not as an effect"});
}

INSTANTIATE_TEST_SUITE_P(SoundFile, DoubleWavFile, ::testing::ValuesIn(kDoubleWavs),
                         [](const auto& info) { return std::string(info.param.name); });

using SoundFileRefusal = AudioTest;

// A sound that decodes to less than one sample of each channel: SDL_mixer would not play it
// and would say so at every play.
TEST_F(SoundFileRefusal, AnEffectOfNoWholeSampleIsRefusedOnce) {
  ScratchSounds files;
  const std::string path = files.write(riff({formatChunk({}), chunk("data", std::string(1, '\0'))}));
  LogCapture log;
  for (int press = 0; press < 3; ++press) EXPECT_EQ(AudioTest::playReady(path), AudioEngine::INVALID_AUDIO_ID);
  EXPECT_EQ(linesNaming(log, path),
            std::vector<std::string>{"[AudioEngine] cannot load sound " + path + ": it holds no whole sample"});
}

// The mixer holds an effect decoded whole: a module whose song plays for longer than an effect
// may last is refused as an effect, once, when its decode reaches the bound, and plays as music
// (streamed). Its song may be long: here 128 positions at the slowest tempo (F21 is the tempo
// 33), hours in a few kilobytes; or endless: most tracker songs loop by a jump (Bxx) back to a
// position they played, with or without a break to a row (Dxx), which the decoder follows for
// ever.
struct LongModule {
  const char* name;
  std::string bytes;
};

const LongModule kLongModules[] = {
    {"OfHours", module({.positions = 128, .speed = 0x20, .tempo = 0x21})},
    {"JumpingBackToItsStart", module({.effects = {{0, 63, 1, 0xB, 0}}})},
    {"OfAnIntroThenALoop", module({.positions = 2, .orders = {0, 1}, .effects = {{1, 63, 1, 0xB, 1}}})},
    {"JumpingBackWithABreak",
     module({.positions = 3, .orders = {0, 1, 2}, .effects = {{2, 40, 1, 0xB, 1}, {2, 40, 2, 0xD, 0x16}}})},
    {"JumpingBackWithinItsPattern", module({.effects = {{0, 40, 3, 0xB, 0}, {0, 40, 2, 0xD, 0x10}}})},
    // An XM module, which the check refused for every use, jumping back on its last row.
    {"XmJumpingBackToItsStart", xmModule({.jumpBack = true})},
};

void PrintTo(const LongModule& sound, std::ostream* out) { *out << sound.name; }

class LongModuleFile : public AudioTest, public ::testing::WithParamInterface<LongModule> {};

TEST_P(LongModuleFile, IsRefusedAsAnEffectAndPlaysAsMusic) {
  ScratchSounds files;
  const std::string path = files.write(GetParam().bytes);
  ASSERT_EQ(checkFile(path).problem, "");
  LogCapture log;
  for (int press = 0; press < 2; ++press) EXPECT_EQ(AudioTest::playReady(path), AudioEngine::INVALID_AUDIO_ID);
  AudioTest::playMusicReady(path.c_str(), true);
  EXPECT_TRUE(music()->isBackgroundMusicPlaying());
  EXPECT_EQ(linesNaming(log, path), std::vector<std::string>{"[AudioEngine] cannot load sound " + path + ": " +
                                                             engine::effectTooLongProblem()});
}

INSTANTIATE_TEST_SUITE_P(SoundFile, LongModuleFile, ::testing::ValuesIn(kLongModules),
                         [](const auto& info) { return std::string(info.param.name); });

// --- what the module decoder takes to read a module ---

// The address space this process holds, now and at its most so far (/proc/self/status), in bytes.
struct AddressSpace {
  std::uint64_t now = 0;
  std::uint64_t peak = 0;
};

AddressSpace addressSpace() {
  AddressSpace space;
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmSize:", 0) == 0) space.now = std::stoull(line.substr(7)) * 1024;
    if (line.rfind("VmPeak:", 0) == 0) space.peak = std::stoull(line.substr(7)) * 1024;
  }
  return space;
}

// What was taken since `before`: up to the new peak when the peak rose.
std::uint64_t spaceTakenSince(const AddressSpace& before) {
  const AddressSpace after = addressSpace();
  return after.peak > before.peak ? after.peak - before.now : 0;
}

// libmodplug takes a sample's length from its header and holds that much memory for it: an IT
// module of 3 KB whose 239 samples each ask for 16,000,000 frames asks it for 3.8 GB (and one of a
// megabyte whose samples share their bytes has 239 MB written).
// The decoder reads a module in a process of its own, bounded: this one is refused for every use
// with one line, and the player's own address space does not grow by it.
TEST_F(SoundFileRefusal, AModuleAskingForGigabytesTakesThemFromNoneOfThePlayer) {
  ScratchSounds files;
  const std::string path = files.write(itModule({.samples = 239, .sampleFrames = 16000000}));
  LogCapture log;
  const AddressSpace before = addressSpace();
  AudioTest::playMusicReady(path.c_str(), true);
  EXPECT_FALSE(music()->isBackgroundMusicPlaying());
  EXPECT_EQ(AudioTest::playReady(path), AudioEngine::INVALID_AUDIO_ID);
  EXPECT_LT(spaceTakenSince(before), std::uint64_t{1} << 30);
  EXPECT_EQ(linesNaming(log, path),
            std::vector<std::string>{"[AudioEngine] cannot load sound " + path +
                                     ": reading it takes the module decoder more than the 268435456 bytes of memory a "
                                     "module may take"});
}

// When the module check's program cannot answer, the file is refused with a line that says why:
// a player laid out without the program, a program ended by a signal, or one past its processor
// time (which the player bounds, whatever the program does).
struct FaultyCheck {
  const char* name;
  const char* script;  // null: no program
  const char* problem;
};

void PrintTo(const FaultyCheck& check, std::ostream* out) { *out << check.name; }

const FaultyCheck kFaultyChecks[] = {
    {"Missing", nullptr,
     ": No such file or directory: lay the player out whole again (cmake --install BUILD --prefix FOLDER puts "
     "qkplayer-module-check beside qkplayer)"},
    {"EndedBySignal", "#!/bin/sh\nkill -SEGV $$\n", "the module decoder fails on it (Segmentation fault)"},
    {"Spinning", "#!/bin/sh\nwhile :; do :; done\n",
     "reading it takes the module decoder more than the 5 s of processor time a module may take"},
    // The decoder read it, but took more memory than a module may at its peak (an allocation it
    // was refused and passed over).
    {"ReportingMoreMemoryThanTheBound", "#!/bin/sh\necho 1 268435457\n",
     "reading it takes the module decoder more than the 268435456 bytes of memory a module may take"},
};

class ModuleCheckFault : public AudioTest, public ::testing::WithParamInterface<FaultyCheck> {
 protected:
  void TearDown() override {
    engine::setModuleCheckProgram(QK_MODULE_CHECK_PROGRAM);
    AudioTest::TearDown();
  }
};

TEST_P(ModuleCheckFault, RefusesTheFileWithWhatWentWrong) {
  ScratchSounds files;
  const std::string path = files.write(xmModule({}));
  std::string program = files.write("", "no-program");
  std::filesystem::remove(program);
  if (GetParam().script != nullptr) {
    program = files.write(GetParam().script, "program");
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  }
  engine::setModuleCheckProgram(program);
  const engine::SoundFileCheck check = checkFile(path);
  EXPECT_NE(check.problem.find(GetParam().problem), std::string::npos) << check.problem;
}

INSTANTIATE_TEST_SUITE_P(SoundFile, ModuleCheckFault, ::testing::ValuesIn(kFaultyChecks),
                         [](const auto& info) { return std::string(info.param.name); });

// A WAV whose samples end inside a frame (a streamed length runs to the end of the file, which a
// converter may cut anywhere): the decoders get whole frames. Music that loops seeks back by the
// length, and a length inside a frame left it silent after its first pass.
struct CutWav {
  const char* name;
  std::string bytes;
  std::uint64_t sampleBytes;
};

// A data chunk of the streamed length whose samples end the file, unpadded.
std::string streamed(const Wave& format, const std::string& samples) {
  return riff({formatChunk(format), "data" + le32(0xFFFFFFFF) + samples});
}

const CutWav kCutWavs[] = {
    {"StreamedOf16BitSamples", streamed({}, kSamples + "\x7F"), 1600},
    {"StreamedOf24BitStereo", streamed({.channels = 2, .bits = 24}, kSamples + std::string(5, '\x7F')), 1602},
    {"StreamedOf8BitSamples", streamed({.bits = 8}, kSamples + "\x7F"), 1601},
    {"OfAnOddLength", riff({formatChunk({}), chunk("data", kSamples + "\x7F")}), 1600},
};

void PrintTo(const CutWav& sound, std::ostream* out) { *out << sound.name; }

class CutWavFile : public AudioTest, public ::testing::WithParamInterface<CutWav> {};

TEST_P(CutWavFile, HandsOnWholeFramesAndPlays) {
  ScratchSounds files;
  const std::string path = files.write(GetParam().bytes);
  const engine::SoundFileCheck check = checkFile(path);
  ASSERT_EQ(check.problem, "");
  EXPECT_EQ(check.layout.sampleBytes, GetParam().sampleBytes);
  // The rewritten header's data chunk says as much.
  const std::size_t data = check.layout.header.rfind("data");
  ASSERT_NE(data, std::string::npos);
  EXPECT_EQ(check.layout.header.substr(data + 4, 4), le32(static_cast<std::uint32_t>(GetParam().sampleBytes)));
  expectPlaysAsEffectAndMusic(path);
}

INSTANTIATE_TEST_SUITE_P(SoundFile, CutWavFile, ::testing::ValuesIn(kCutWavs),
                         [](const auto& info) { return std::string(info.param.name); });

// The refusals last while the audio output is open; a new output reads the files again.
TEST_F(SoundFileRefusal, IsForgottenWhenTheOutputCloses) {
  ScratchSounds files;
  const std::string path = files.write("");
  for (int opening = 0; opening < 2; ++opening) {
    LogCapture log;
    EXPECT_EQ(AudioTest::playReady(path), AudioEngine::INVALID_AUDIO_ID);
    EXPECT_EQ(AudioTest::playReady(path), AudioEngine::INVALID_AUDIO_ID);
    EXPECT_EQ(linesNaming(log, path).size(), 1u);
    AudioEngine::end();
  }
  // A file put right meanwhile plays.
  files.write(fixture("blip.wav"));
  EXPECT_NE(AudioTest::playReady(path), AudioEngine::INVALID_AUDIO_ID);
}

// The music's worker, the effects' workers and a screen's entry meet a file side by side, and which
// gets there first is the machine's choice: the line is the same whichever use met it.
TEST_F(SoundFileRefusal, IsNamedInTheSameWordsWhicheverUseMeetsItFirst) {
  ScratchSounds files;
  const std::string damaged = wave({.channels = 0, .blockAlign = 2});
  const std::string musicFirst = files.write(damaged, "QKModelSound_ID8.mp3");
  const std::string effectFirst = files.write(damaged, "QKModelSound_ID9.mp3");
  LogCapture log;
  AudioTest::playMusicReady(musicFirst.c_str(), true);
  EXPECT_EQ(AudioTest::playReady(musicFirst), AudioEngine::INVALID_AUDIO_ID);
  EXPECT_EQ(AudioTest::playReady(effectFirst), AudioEngine::INVALID_AUDIO_ID);
  AudioTest::playMusicReady(effectFirst.c_str(), true);
  for (const std::string& path : {musicFirst, effectFirst}) {
    EXPECT_EQ(linesNaming(log, path),
              std::vector<std::string>{"[AudioEngine] cannot load sound " + path + ": it declares 0 channels"});
  }
}

// A file's check is kept while the file is the same: written again in its place (here of the
// same size, its modification time set back), it is checked again.
TEST_F(SoundFileRefusal, AFileWrittenAgainIsCheckedAgain) {
  ScratchSounds files;
  const std::string path = files.write(wave({}));
  AudioTest::playMusicReady(path.c_str(), true);
  EXPECT_TRUE(music()->isBackgroundMusicPlaying());
  music()->stopBackgroundMusic(true);
  const auto written = std::filesystem::last_write_time(path);
  const std::string damaged = wave({.channels = 0, .blockAlign = 2});
  ASSERT_EQ(damaged.size(), wave({}).size());
  files.write(damaged);
  std::filesystem::last_write_time(path, written - 1s);
  LogCapture log;
  AudioTest::playMusicReady(path.c_str(), true);
  EXPECT_FALSE(music()->isBackgroundMusicPlaying());
  EXPECT_EQ(linesNaming(log, path),
            std::vector<std::string>{"[AudioEngine] cannot load sound " + path + ": it declares 0 channels"});
}

}  // namespace soundfile
}  // namespace
