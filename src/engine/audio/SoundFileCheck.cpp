#include "engine/audio/SoundFileCheck.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <string_view>

namespace engine {
namespace {

// The longest format chunk a decoder is handed: the longest a format has is an MS ADPCM one
// of 256 coefficients, 1046 bytes.
constexpr std::uint32_t kMaxFormatChunkBytes = 4096;

std::uint16_t le16(const std::uint8_t* bytes) { return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8); }
std::uint32_t le32(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}
std::uint16_t be16(const std::uint8_t* bytes) { return static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]); }
std::uint32_t be32(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16 |
         static_cast<std::uint32_t>(bytes[2]) << 8 | static_cast<std::uint32_t>(bytes[3]);
}

void putLe32(std::string& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((value >> shift) & 0xFF);
}
void putBe32(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
}

// A rewritten header ends where the file's samples begin: its container's size field (after the
// first four bytes) counts the header's chunks and the padded samples, at most 2^32 - 1.
void finishContainer(std::string& header, std::uint64_t sampleBytes, void (*put32)(std::string&, std::uint32_t)) {
  const std::uint64_t size = header.size() - 8 + sampleBytes + sampleBytes % 2;
  std::string field;
  put32(field, size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(size));
  header.replace(4, 4, field);
}

bool is(const std::uint8_t* bytes, std::string_view tag) { return std::memcmp(bytes, tag.data(), tag.size()) == 0; }

std::string number(std::uint64_t value) { return std::to_string(value); }

// A count worked out in floating point, which may pass every integer (or be infinite): whole
// below 2^64, in exponent form above.
std::string figure(double value) {
  if (value < 0x1p64) return number(value > 0 ? static_cast<std::uint64_t>(value) : 0);
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// The file's bytes by offset; a read past its end fails.
class HeaderReader {
 public:
  explicit HeaderReader(SDL_RWops* file) : file_(file) {
    const Sint64 size = SDL_RWsize(file);
    size_ = size > 0 ? static_cast<std::uint64_t>(size) : 0;
  }
  std::uint64_t size() const { return size_; }
  // Exactly `length` bytes from `offset`.
  bool read(std::uint64_t offset, void* into, std::size_t length) const {
    if (offset > size_ || length > size_ - offset) return false;
    if (SDL_RWseek(file_, static_cast<Sint64>(offset), RW_SEEK_SET) < 0) return false;
    return length == 0 || SDL_RWread(file_, into, length, 1) == 1;
  }
  bool read(std::uint64_t offset, std::string& into, std::size_t length) const {
    into.resize(length);
    return read(offset, into.data(), length);
  }

 private:
  SDL_RWops* file_;
  std::uint64_t size_ = 0;
};

// The checks every format shares: the channels and the rate it declares.
std::string checkChannels(std::uint32_t channels) {
  if (channels == 0) return "it declares 0 channels";
  if (channels > kSoundMaxChannels) {
    return "it declares " + number(channels) + " channels, more than the " + number(kSoundMaxChannels) +
           " a sound may have";
  }
  return {};
}

std::string checkRate(double rate) {
  if (!(rate >= kSoundMinRate)) {  // also NaN
    return "it declares a rate of " + number(rate > 0 ? static_cast<std::uint64_t>(rate) : 0) + " Hz, below the " +
           number(kSoundMinRate) + " Hz a sound may have";
  }
  if (rate > std::numeric_limits<int>::max()) {
    // An AIFF rate may be any number up to about 10^4932, or infinite.
    return "it declares a rate of " + figure(rate) + " Hz, more than can be played";
  }
  return {};
}

std::string checkSampleBits(unsigned bits, std::initializer_list<unsigned> sizes, const char* kind) {
  for (unsigned size : sizes) {
    if (bits == size) return {};
  }
  return "it declares " + number(bits) + "-bit " + kind + ", which cannot be played";
}

// An effect of this many sample frames at this rate (both checked) is decoded whole, from the
// header's own length: the refusal when it lasts longer than an effect may.
std::string effectLength(std::uint64_t frames, double rate) {
  return static_cast<double>(frames) > kSoundMaxEffectSeconds * rate ? effectTooLongProblem() : std::string();
}

// --- WAV ---------------------------------------------------------------------------------

constexpr std::uint16_t kWavePcm = 0x0001;
constexpr std::uint16_t kWaveMsAdpcm = 0x0002;
constexpr std::uint16_t kWaveFloat = 0x0003;
constexpr std::uint16_t kWaveALaw = 0x0006;
constexpr std::uint16_t kWaveMuLaw = 0x0007;
constexpr std::uint16_t kWaveImaAdpcm = 0x0011;
constexpr std::uint16_t kWaveExtensible = 0xFFFE;
constexpr std::uint32_t kStreamedLength = 0xFFFFFFFF;

// What the rest of the check needs of a format chunk that passed.
struct WaveFormat {
  std::uint32_t frameBytes = 0;  // one sample of each channel; 0 for a format of blocks (ADPCM)
  bool doubles = false;          // 64-bit floating-point samples
  std::uint32_t rate = 0;
  std::uint32_t blockBytes = 0;   // a block's bytes, and the sample frames it decodes to
  std::uint32_t blockFrames = 0;  // (a frame is a block of its own when it is not ADPCM)
};

std::string checkWaveFormat(const std::string& chunk, WaveFormat& checked) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(chunk.data());
  std::uint16_t format = le16(bytes);
  const std::uint16_t channels = le16(bytes + 2);
  const std::uint32_t rate = le32(bytes + 4);
  const std::uint16_t blockAlign = le16(bytes + 12);
  const std::uint16_t bits = le16(bytes + 14);
  if (format == kWaveExtensible) {
    // The sub-format GUID's first two bytes are the format's code.
    if (chunk.size() < 40) return "its extensible format chunk is cut short";
    format = le16(bytes + 24);
  }
  if (std::string problem = checkChannels(channels); !problem.empty()) return problem;
  if (std::string problem = checkRate(rate); !problem.empty()) return problem;
  std::string problem;
  bool packed = true;  // a block is one sample of each channel
  switch (format) {
    case kWavePcm:
      problem = checkSampleBits(bits, {8, 16, 24, 32}, "integer samples");
      break;
    case kWaveFloat:
      problem = checkSampleBits(bits, {32, 64}, "floating-point samples");
      break;
    case kWaveALaw:
    case kWaveMuLaw:
      problem = checkSampleBits(bits, {8}, "A-law or mu-law samples");
      break;
    case kWaveMsAdpcm:
    case kWaveImaAdpcm:
      problem = checkSampleBits(bits, {4}, "ADPCM samples");
      packed = false;
      break;
    default: {
      char code[8];
      std::snprintf(code, sizeof code, "0x%04x", format);
      return std::string("its sample format ") + code + " is not one that can be played";
    }
  }
  if (!problem.empty()) return problem;
  if (packed ? blockAlign != channels * (bits / 8) : blockAlign == 0) {
    return "its block alignment of " + number(blockAlign) + " bytes does not fit " + number(channels) +
           " channels of " + number(bits) + "-bit samples";
  }
  checked.frameBytes = packed ? blockAlign : 0;
  checked.doubles = format == kWaveFloat && bits == 64;
  checked.rate = rate;
  checked.blockBytes = blockAlign;
  // An ADPCM block begins with a header for each channel (7 bytes of MS ADPCM holding two
  // samples, 4 of IMA holding one), then 4-bit samples.
  const std::int64_t headerBytes = std::int64_t{format == kWaveMsAdpcm ? 7 : 4} * channels;
  const std::int64_t nibbles = std::max<std::int64_t>(0, (blockAlign - headerBytes) * 2 / channels);
  checked.blockFrames = packed ? 1u : static_cast<std::uint32_t>(nibbles + (format == kWaveMsAdpcm ? 2 : 1));
  return {};
}

std::string checkWave(const HeaderReader& in, SoundFileLayout& layout, std::string& effectProblem) {
  std::string format;
  WaveFormat checked;
  std::string fact;
  std::uint8_t head[8];
  for (std::uint64_t at = 12; in.read(at, head, sizeof head);) {
    const std::uint32_t length = le32(head + 4);
    const std::uint64_t body = at + 8;
    const std::uint64_t held = in.size() - body;  // what the file holds after the chunk's header
    if (is(head, "fmt ") && format.empty()) {
      if (length < 16 || length > held) return "its format chunk is cut short";
      if (length > kMaxFormatChunkBytes) return "its format chunk of " + number(length) + " bytes is too long";
      if (!in.read(body, format, length)) return "its format chunk cannot be read";
      if (std::string problem = checkWaveFormat(format, checked); !problem.empty()) return problem;
    } else if (is(head, "fact") && !format.empty() && length >= 4 && length <= held) {
      // The sample count of a compressed format; some decoders go by it.
      if (!in.read(body, fact, 4)) fact.clear();
    } else if (is(head, "data")) {
      if (format.empty()) return "its sample data comes before its format chunk";
      // A converter writing to a pipe cannot go back to write the length, and leaves 2^32 - 1:
      // the samples go on to the end of the file, which may end inside a sample frame. Kept
      // below 2^32 - 1 for the rewritten header.
      std::uint32_t samples = length == kStreamedLength
                                  ? static_cast<std::uint32_t>(std::min<std::uint64_t>(held, kStreamedLength - 1))
                                  : length;
      if (samples == 0) return "its data chunk is empty";
      if (samples > held) {
        return "its data chunk claims " + number(samples) + " bytes, the file holds " + number(held) + " after it";
      }
      // Whole frames: music that loops went silent after its first pass when the length ended
      // inside a frame.
      if (checked.frameBytes != 0) samples -= samples % checked.frameBytes;
      if (samples == 0) return "it holds no whole sample";
      std::string& header = layout.header;
      header = "RIFF";
      putLe32(header, 0);  // the size, below
      header += "WAVEfmt ";
      putLe32(header, static_cast<std::uint32_t>(format.size()));
      header += format;
      if (format.size() % 2 != 0) header += '\0';
      if (!fact.empty()) {
        header += "fact";
        putLe32(header, 4);
        header += fact;
      }
      header += "data";
      putLe32(header, samples);
      finishContainer(header, samples, putLe32);
      layout.samplesAt = body;
      layout.sampleBytes = samples;
      // SDL reads 64-bit floats as music, and its loader of effects does not.
      if (checked.doubles) effectProblem = "its 64-bit floating-point samples play as music, not as an effect";
      // The last block of ADPCM may be cut: it decodes to what it holds.
      const std::uint64_t blocks = (std::uint64_t{samples} + checked.blockBytes - 1) / checked.blockBytes;
      if (effectProblem.empty()) effectProblem = effectLength(blocks * checked.blockFrames, checked.rate);
      return {};
    }
    // Chunks are padded to an even length.
    at = body + length + length % 2;
  }
  return format.empty() ? "it has no format chunk" : "it has no data chunk";
}

// --- AIFF --------------------------------------------------------------------------------

// An 80-bit IEEE 754 extended number, as AIFF gives its sample rate.
double extended80(const std::uint8_t* bytes) {
  const int exponent = (bytes[0] & 0x7F) << 8 | bytes[1];
  std::uint64_t mantissa = 0;
  for (int i = 2; i < 10; ++i) mantissa = mantissa << 8 | bytes[i];
  if ((bytes[0] & 0x80) != 0 || (exponent == 0 && mantissa == 0)) return 0.0;
  return std::ldexp(static_cast<double>(mantissa), exponent - 16383 - 63);
}

// What one sample of each channel takes in the file, for AIFF-C's compression kinds.
std::uint64_t aiffStoredBits(bool aifc, const std::uint8_t* compression, unsigned bits) {
  if (aifc) {
    for (std::string_view law : {"ulaw", "ULAW", "alaw", "ALAW"}) {
      if (is(compression, law)) return 8;
    }
  }
  return bits;
}

std::string checkAiff(const HeaderReader& in, bool aifc, SoundFileLayout& layout, std::string& effectProblem) {
  std::string common;
  std::uint64_t samplesAt = 0;
  std::uint64_t sampleBytes = 0;
  std::uint8_t head[8];
  for (std::uint64_t at = 12; (common.empty() || sampleBytes == 0) && in.read(at, head, sizeof head);) {
    const std::uint32_t length = be32(head + 4);
    const std::uint64_t body = at + 8;
    const std::uint64_t held = in.size() - body;
    if (is(head, "COMM") && common.empty()) {
      if (length < (aifc ? 22u : 18u) || length > held) return "its common chunk is cut short";
      if (length > kMaxFormatChunkBytes) return "its common chunk of " + number(length) + " bytes is too long";
      if (!in.read(body, common, length)) return "its common chunk cannot be read";
    } else if (is(head, "SSND") && sampleBytes == 0) {
      std::uint8_t offset[4];
      if (length < 8 || !in.read(body, offset, sizeof offset)) return "its sound data chunk is cut short";
      if (length > held) {
        return "its sound data chunk claims " + number(length) + " bytes, the file holds " + number(held) + " after it";
      }
      if (be32(offset) >= length - 8) return "its sound data chunk is empty";
      samplesAt = body + 8 + be32(offset);
      sampleBytes = length - 8 - be32(offset);
    }
    at = body + length + length % 2;
  }
  if (common.empty()) return "it has no common chunk";
  if (sampleBytes == 0) return "it has no sound data chunk";

  const auto* bytes = reinterpret_cast<const std::uint8_t*>(common.data());
  const std::uint16_t channels = be16(bytes);
  const std::uint32_t frames = be32(bytes + 2);
  const std::uint16_t bits = be16(bytes + 6);
  if (std::string problem = checkChannels(channels); !problem.empty()) return problem;
  if (std::string problem = checkRate(extended80(bytes + 8)); !problem.empty()) return problem;
  if (std::string problem = aifc ? checkSampleBits(bits, {8, 16, 24, 32, 64}, "samples")
                                 : checkSampleBits(bits, {8, 16, 24, 32}, "samples");
      !problem.empty()) {
    return problem;
  }
  const std::uint64_t frameBytes = channels * aiffStoredBits(aifc, bytes + 18, bits) / 8;
  if (frames * frameBytes > sampleBytes) {
    return "it declares " + number(frames) + " sample frames, its sound data holds " + number(sampleBytes / frameBytes);
  }
  // The decoder reads as many frames as the common chunk declares.
  effectProblem = effectLength(frames, extended80(bytes + 8));

  std::string& header = layout.header;
  header = "FORM";
  putBe32(header, 0);  // the size, below
  header += aifc ? "AIFC" : "AIFF";
  if (aifc) {
    header += "FVER";
    putBe32(header, 4);
    putBe32(header, 0xA2805140);  // the one version of AIFF-C
  }
  header += "COMM";
  putBe32(header, static_cast<std::uint32_t>(common.size()));
  header += common;
  if (common.size() % 2 != 0) header += '\0';
  header += "SSND";
  putBe32(header, static_cast<std::uint32_t>(8 + sampleBytes));
  putBe32(header, 0);  // offset
  putBe32(header, 0);  // block size
  finishContainer(header, sampleBytes, putBe32);
  layout.samplesAt = samplesAt;
  layout.sampleBytes = sampleBytes;
  return {};
}

// --- Ogg ---------------------------------------------------------------------------------

// The first page's first packet names the codec and, for Vorbis and Opus, gives the channels
// and the rate.
std::string checkOgg(const HeaderReader& in) {
  std::uint8_t page[27];
  if (!in.read(0, page, sizeof page)) return "it ends inside its first Ogg page";
  if (page[4] != 0 || (page[5] & 0x02) == 0) return "its first Ogg page is damaged";
  std::array<std::uint8_t, 255> lacing{};
  const std::size_t segments = page[26];
  if (!in.read(sizeof page, lacing.data(), segments)) return "it ends inside its first Ogg page";
  std::size_t packetBytes = 0;
  for (std::size_t i = 0; i < segments; ++i) {
    packetBytes += lacing[i];
    if (lacing[i] < 255) break;
  }
  const std::uint64_t packetAt = sizeof page + segments;
  std::uint8_t packet[30] = {};
  if (packetBytes < 8 || !in.read(packetAt, packet, packetBytes < sizeof packet ? packetBytes : sizeof packet)) {
    return "it ends inside its first Ogg page";
  }
  if (packet[0] == 0x01 && is(packet + 1, "vorbis")) {
    if (packetBytes < sizeof packet) return "its Vorbis identification header is cut short";
    if (std::string problem = checkChannels(packet[11]); !problem.empty()) return problem;
    return checkRate(le32(packet + 12));
  }
  if (is(packet, "OpusHead")) {
    // The rate an Opus header gives is the original's, for information: Opus plays at 48 kHz.
    if (packetBytes < 19) return "its Opus identification header is cut short";
    return checkChannels(packet[9]);
  }
  if (packet[0] == 0x7F && is(packet + 1, "FLAC")) return {};
  return "its Ogg stream is not Vorbis, Opus or FLAC";
}

// --- FLAC --------------------------------------------------------------------------------

std::string checkFlac(const HeaderReader& in) {
  // "fLaC", then the stream information block: its 4-byte header and 34 bytes.
  std::uint8_t block[4 + 34];
  if (!in.read(4, block, sizeof block)) return "its stream information block is cut short";
  if ((block[0] & 0x7F) != 0 || (block[1] << 16 | block[2] << 8 | block[3]) < 34) {
    return "it does not begin with its stream information block";
  }
  const std::uint8_t* info = block + 4;
  const std::uint32_t rate = static_cast<std::uint32_t>(info[10]) << 12 | info[11] << 4 | info[12] >> 4;
  const unsigned channels = ((info[12] >> 1) & 0x07) + 1u;
  if (std::string problem = checkChannels(channels); !problem.empty()) return problem;
  return checkRate(rate);
}

// --- MP3 ---------------------------------------------------------------------------------

std::string checkMp3(const HeaderReader& in, const std::uint8_t* first) {
  if (is(first, "ID3")) {
    // A tag of the size its header gives (a "syncsafe" number: 7 bits a byte), and after it
    // the frames, which the decoder finds itself.
    if ((first[6] | first[7] | first[8] | first[9]) & 0x80) return "its ID3 tag header is damaged";
    std::uint64_t tagEnd =
        10 + (static_cast<std::uint64_t>(first[6]) << 21 | first[7] << 14 | first[8] << 7 | first[9]);
    if ((first[5] & 0x10) != 0) tagEnd += 10;  // a footer
    if (tagEnd >= in.size()) return "it holds nothing after its ID3 tag";
    return {};
  }
  // A Layer III frame header, as the first bytes showed: its version, bit rate and sample
  // rate must be ones that exist.
  const unsigned version = (first[1] >> 3) & 0x03;
  const unsigned bitrate = first[2] >> 4;
  const unsigned rate = (first[2] >> 2) & 0x03;
  if (version == 1 || bitrate == 15 || rate == 3) return "its first MPEG frame header is damaged";
  return {};
}

// --- ProTracker module -------------------------------------------------------------------

// A module's layout: a 20-byte title, 31 sample headers of 30 bytes, the song length, a byte
// ProTracker ignores, 128 pattern numbers, the 4-byte tag that names the channels, then the
// patterns: 64 rows of 4 bytes a channel.
constexpr std::uint64_t kModSongLength = 950;
constexpr std::uint64_t kModTag = 1080;
constexpr std::uint64_t kModPatterns = 1084;
constexpr unsigned kModRows = 64;

// The channels the tag at 1080 names; 0 when it is not a module's tag.
unsigned moduleChannels(const std::uint8_t* tag) {
  for (std::string_view four : {"M.K.", "M!K!", "FLT4", "4CHN"}) {
    if (is(tag, four)) return 4;
  }
  if (is(tag, "6CHN")) return 6;
  if (is(tag, "8CHN") || is(tag, "FLT8") || is(tag, "CD81") || is(tag, "OKTA")) return 8;
  if (std::isdigit(tag[0]) != 0 && std::isdigit(tag[1]) != 0 && is(tag + 2, "CH")) {
    const unsigned channels = (tag[0] - '0') * 10u + (tag[1] - '0');
    return channels >= 2 && channels <= 32 ? channels : 0;
  }
  return 0;
}

// Files the mixer gives a decoder of their own by their first four bytes, whatever they hold at
// 1080: MIDI files ("MThd") its MIDI decoder, and "RIFF", "FORM" and "Crea" (VOC) files its
// loaders of effects. None of them is a module, and none other is played.
bool handedToAnotherDecoder(const std::uint8_t* first) {
  for (std::string_view magic : {"MThd", "RIFF", "FORM", "Crea"}) {
    if (is(first, magic)) return true;
  }
  return false;
}

std::string checkModule(const HeaderReader& in, unsigned channels) {
  std::uint8_t song[2 + 128];
  if (!in.read(kModSongLength, song, sizeof song)) return "its module header is cut short";
  const unsigned positions = song[0];
  if (positions == 0 || positions > 128) {
    return "its song of " + number(positions) + " positions is not one a module may have";
  }
  const std::uint8_t* orders = song + 2;
  unsigned patternCount = 0;
  for (int i = 0; i < 128; ++i) patternCount = std::max(patternCount, orders[i] + 1u);
  const std::uint64_t patternBytes = std::uint64_t{patternCount} * kModRows * channels * 4;
  if (patternBytes > in.size() - kModPatterns) {
    return "its " + number(patternCount) + " patterns take " + number(patternBytes) + " bytes, the file holds " +
           number(in.size() - kModPatterns) + " after its header";
  }
  // How long its song plays, and which tracker format the module decoder reads it as (another
  // format may hold these bytes at 1080), the decoder tells: an effect of it is decoded in
  // pieces, as far as an effect may last (EffectDecoder).
  return {};
}

}  // namespace

std::string effectTooLongProblem() {
  return "it plays for more than the " + number(static_cast<std::uint64_t>(kSoundMaxEffectSeconds)) +
         " seconds an effect may last: it plays as music, not as an effect";
}

SoundFileCheck checkSoundFile(SDL_RWops* file) {
  SoundFileCheck check;
  const HeaderReader in(file);
  std::uint8_t first[12];
  if (in.size() == 0) {
    check.problem = "it is empty";
  } else if (!in.read(0, first, sizeof first)) {
    // SDL_mixer tells a file's kind by its first 12 bytes.
    check.problem = "it holds only " + number(in.size()) + " bytes, too few for a sound";
  } else if (is(first, "RIFF") && is(first + 8, "WAVE")) {
    check.problem = checkWave(in, check.layout, check.effectProblem);
    check.kind = SoundKind::kWave;
  } else if (is(first, "FORM") && (is(first + 8, "AIFF") || is(first + 8, "AIFC"))) {
    check.problem = checkAiff(in, is(first + 8, "AIFC"), check.layout, check.effectProblem);
    check.kind = SoundKind::kAiff;
  } else if (is(first, "OggS")) {
    check.problem = checkOgg(in);
    check.kind = SoundKind::kOgg;
  } else if (is(first, "fLaC")) {
    check.problem = checkFlac(in);
    check.kind = SoundKind::kFlac;
  } else if (is(first, "ID3") || (first[0] == 0xFF && (first[1] & 0xE6) == 0xE2)) {
    check.problem = checkMp3(in, first);
    check.kind = SoundKind::kMp3;
  } else if (std::uint8_t tag[4]; Mix_HasMusicDecoder("MOD") == SDL_TRUE && !handedToAnotherDecoder(first) &&
                                  in.read(kModTag, tag, sizeof tag) && moduleChannels(tag) != 0) {
    check.problem = checkModule(in, moduleChannels(tag));
    check.kind = SoundKind::kModule;
  } else {
    check.problem = Mix_HasMusicDecoder("MOD") == SDL_TRUE ? "it is not a WAV, AIFF, Ogg, FLAC, MP3 or module file"
                                                           : "it is not a WAV, AIFF, Ogg, FLAC or MP3 file";
  }
  if (!check.problem.empty()) {
    check.layout = {};
    check.effectProblem.clear();
    check.kind = SoundKind::kNone;
  }
  return check;
}

}  // namespace engine
