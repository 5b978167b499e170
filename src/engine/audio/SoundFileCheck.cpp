#include "engine/audio/SoundFileCheck.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/audio/ModuleCheck.h"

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

// A chunk's four-letter name as a number, compared in a chunk walk that may pass millions.
constexpr std::uint32_t chunkName(const char (&name)[5]) {
  return static_cast<std::uint32_t>(static_cast<std::uint8_t>(name[0])) << 24 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(name[1])) << 16 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(name[2])) << 8 | static_cast<std::uint8_t>(name[3]);
}

std::string number(std::uint64_t value) { return std::to_string(value); }

// A count worked out in floating point, which may pass every integer (or be infinite): whole
// below 2^64, in exponent form above.
std::string figure(double value) {
  if (value < 0x1p64) return number(value > 0 ? static_cast<std::uint64_t>(value) : 0);
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// The file's bytes by offset, read a window at a time; a read past its end fails. A chunk walk
// reads the headers of neighbouring chunks from the window in memory: a WAV of four million
// empty chunks (32 MB) took a seek and a read of 8 bytes a chunk through stdio, 8.7 s.
class HeaderReader {
 public:
  explicit HeaderReader(SDL_RWops* file) : file_(file) {
    const Sint64 size = SDL_RWsize(file);
    size_ = size > 0 ? static_cast<std::uint64_t>(size) : 0;
  }
  HeaderReader(const HeaderReader&) = delete;
  HeaderReader& operator=(const HeaderReader&) = delete;

  std::uint64_t size() const { return size_; }
  // The `length` bytes from `offset`, in the window, valid until the next read; null past the
  // file's end.
  const std::uint8_t* view(std::uint64_t offset, std::size_t length) {
    if (offset > size_ || length > size_ - offset) return nullptr;
    if (offset < windowAt_ || offset - windowAt_ > window_.size() || length > window_.size() - (offset - windowAt_)) {
      if (!fill(offset, length)) return nullptr;
    }
    return window_.data() + (offset - windowAt_);
  }
  // Exactly `length` bytes from `offset`.
  bool read(std::uint64_t offset, void* into, std::size_t length) {
    if (length == 0) return offset <= size_;
    const std::uint8_t* bytes = view(offset, length);
    if (bytes != nullptr) std::memcpy(into, bytes, length);
    return bytes != nullptr;
  }
  bool read(std::uint64_t offset, std::string& into, std::size_t length) {
    into.resize(length);
    return read(offset, into.data(), length);
  }

 private:
  static constexpr std::size_t kWindowBytes = 16 * 1024;

  // The window from `offset`: as much of the file as it holds, and at least `length` bytes.
  bool fill(std::uint64_t offset, std::size_t length) {
    const std::size_t bytes = static_cast<std::size_t>(std::min<std::uint64_t>(size_ - offset, kWindowBytes));
    window_.resize(std::max(bytes, length));
    windowAt_ = offset;
    if (SDL_RWseek(file_, static_cast<Sint64>(offset), RW_SEEK_SET) < 0 ||
        SDL_RWread(file_, window_.data(), 1, window_.size()) != window_.size()) {
      window_.clear();  // the file is shorter than it was
      return false;
    }
    return true;
  }

  SDL_RWops* file_;
  std::uint64_t size_ = 0;
  std::vector<std::uint8_t> window_;
  std::uint64_t windowAt_ = 0;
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
  if (rate > kSoundMaxRate) {
    // An AIFF rate may be any number up to about 10^4932, or infinite.
    return "it declares a rate of " + figure(rate) + " Hz, more than can be played (" + number(kSoundMaxRate) +
           " Hz at most): convert the file to a lower rate";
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

std::string checkWave(HeaderReader& in, SoundFileLayout& layout, std::string& effectProblem) {
  std::string format;
  WaveFormat checked;
  std::string fact;
  // A chunk's header is read in place: nothing reads it after the chunk's own reads.
  std::uint64_t at = 12;
  for (const std::uint8_t* head; (head = in.view(at, 8)) != nullptr;) {
    const std::uint32_t name = be32(head);
    const std::uint32_t length = le32(head + 4);
    const std::uint64_t body = at + 8;
    const std::uint64_t held = in.size() - body;  // what the file holds after the chunk's header
    if (name == chunkName("fmt ") && format.empty()) {
      if (length < 16 || length > held) return "its format chunk is cut short";
      if (length > kMaxFormatChunkBytes) return "its format chunk of " + number(length) + " bytes is too long";
      if (!in.read(body, format, length)) return "its format chunk cannot be read";
      if (std::string problem = checkWaveFormat(format, checked); !problem.empty()) return problem;
    } else if (name == chunkName("fact") && !format.empty() && length >= 4 && length <= held) {
      // The sample count of a compressed format; some decoders go by it.
      if (!in.read(body, fact, 4)) fact.clear();
    } else if (name == chunkName("data")) {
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

// The bytes one sample takes in the file.
unsigned aiffSampleBytes(AiffStorage storage) {
  switch (storage) {
    case AiffStorage::kSigned8:
    case AiffStorage::kUnsigned8:
    case AiffStorage::kMuLaw:
    case AiffStorage::kALaw:
      return 1;
    case AiffStorage::kSigned16:
    case AiffStorage::kSigned16LittleEndian:
      return 2;
    case AiffStorage::kSigned24:
    case AiffStorage::kSigned24LittleEndian:
      return 3;
    case AiffStorage::kSigned32:
    case AiffStorage::kSigned32LittleEndian:
    case AiffStorage::kFloat32:
      return 4;
    case AiffStorage::kFloat64:
      return 8;
    case AiffStorage::kNone:
      break;
  }
  return 0;
}

// The compression the music decoder reads for samples so stored, of the size declared (it takes
// each spelling at one sample size only, and "NONE" not at 8 bits).
const char* aiffMusicCompression(AiffStorage storage, unsigned bits) {
  switch (storage) {
    case AiffStorage::kSigned8:  // one byte has no order
    case AiffStorage::kSigned16LittleEndian:
    case AiffStorage::kSigned32LittleEndian:
      return "sowt";
    case AiffStorage::kUnsigned8:
      return "raw ";
    case AiffStorage::kSigned16:
    case AiffStorage::kSigned24:
    case AiffStorage::kSigned24LittleEndian:  // handed on big-endian (SoundFileLayout)
    case AiffStorage::kSigned32:
      return "NONE";
    case AiffStorage::kFloat32:
      return "fl32";
    case AiffStorage::kFloat64:
      return "fl64";
    case AiffStorage::kMuLaw:
      return bits == 8 ? "ulaw" : "ULAW";
    case AiffStorage::kALaw:
      return bits == 8 ? "alaw" : "ALAW";
    case AiffStorage::kNone:
      break;
  }
  return "NONE";
}

// An AIFF-C compression's four letters, quoted, as a line may show them.
std::string quotedCompression(const std::uint8_t* letters) {
  std::string quoted = "\"";
  for (int i = 0; i < 4; ++i) quoted += letters[i] >= ' ' && letters[i] <= '~' ? static_cast<char>(letters[i]) : '?';
  return quoted + '"';
}

std::string checkAiff(HeaderReader& in, bool aifc, SoundFileLayout& layout, std::string& effectProblem) {
  std::string common;
  std::uint64_t samplesAt = 0;
  std::uint64_t sampleBytes = 0;
  std::uint64_t at = 12;
  for (const std::uint8_t* head; (common.empty() || sampleBytes == 0) && (head = in.view(at, 8)) != nullptr;) {
    const std::uint32_t name = be32(head);
    const std::uint32_t length = be32(head + 4);
    const std::uint64_t body = at + 8;
    const std::uint64_t held = in.size() - body;
    if (name == chunkName("COMM") && common.empty()) {
      if (length < (aifc ? 22u : 18u) || length > held) return "its common chunk is cut short";
      if (length > kMaxFormatChunkBytes) return "its common chunk of " + number(length) + " bytes is too long";
      if (!in.read(body, common, length)) return "its common chunk cannot be read";
    } else if (name == chunkName("SSND") && sampleBytes == 0) {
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
  const std::uint8_t* compression = bytes + 18;
  const AiffStorage storage =
      aiffStorage(aifc, aifc ? std::string_view(reinterpret_cast<const char*>(compression), 4) : "", bits);
  if (storage == AiffStorage::kNone) {
    constexpr const char* kConvert = ": convert the file to 16-bit samples";
    if (!aifc) return checkSampleBits(bits, {8, 16, 24, 32, 64}, "samples") + kConvert;
    const std::string_view name(reinterpret_cast<const char*>(compression), 4);
    const auto known = [name](unsigned size) { return aiffStorage(true, name, size) != AiffStorage::kNone; };
    if (!known(8) && !known(16) && !known(24) && !known(32) && !known(64)) {
      return "its compression " + quotedCompression(compression) + " cannot be played" + kConvert;
    }
    return "it declares " + number(bits) + "-bit samples of the compression " + quotedCompression(compression) +
           ", which cannot be played" + kConvert;
  }
  const std::uint64_t frameBytes = std::uint64_t{channels} * aiffSampleBytes(storage);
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
  if (aifc) common.replace(18, 4, aiffMusicCompression(storage, bits));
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
  if (storage == AiffStorage::kSigned24LittleEndian) layout.reversedSampleBytes = 3;
  return {};
}

// --- Ogg ---------------------------------------------------------------------------------

// The first page's first packet names the codec and, for Vorbis and Opus, gives the channels
// and the rate.
std::string checkOgg(HeaderReader& in) {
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

std::string checkFlac(HeaderReader& in) {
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

std::string checkMp3(HeaderReader& in, const std::uint8_t* first) {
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

// --- Module ----------------------------------------------------------------------------

// Files the mixer gives a decoder of their own by their first bytes, none of them the module
// decoder: MIDI files ("MThd") its MIDI decoder, and "FORM" files (AIFF, or none it plays) its
// WAV decoder. Every other file is the module decoder's to read or not (ModuleCheck.h): a "RIFF"
// file that is no WAV (a DSM module is one), and a VOC file, which the mixer takes as an effect but
// as music hands to the module decoder, which reads none.
bool handedToAnotherDecoder(const std::uint8_t* first) { return is(first, "MThd") || is(first, "FORM"); }

// A WAV or AIFF file as its decoders read it: the header written anew from the checked one,
// then the sample bytes of the file. Read by SDL_mixer on the audio thread while music plays;
// nothing else touches it then.
struct LaidOutFile {
  SDL_RWops* file;
  SoundFileLayout layout;
  Sint64 position = 0;
  std::vector<char> reversed{};  // the whole samples of a read, when they are handed on reversed

  Sint64 size() const { return static_cast<Sint64>(layout.header.size() + layout.sampleBytes); }
};

LaidOutFile& laidOut(SDL_RWops* context) { return *static_cast<LaidOutFile*>(context->hidden.unknown.data1); }

Sint64 SDLCALL laidOutSize(SDL_RWops* context) { return laidOut(context).size(); }

Sint64 SDLCALL laidOutSeek(SDL_RWops* context, Sint64 offset, int whence) {
  LaidOutFile& view = laidOut(context);
  const Sint64 base = whence == RW_SEEK_SET ? 0 : whence == RW_SEEK_CUR ? view.position : view.size();
  if ((offset > 0 && base > INT64_MAX - offset) || base + offset < 0) return SDL_SetError("seek out of range");
  view.position = base + offset;
  return view.position;
}

// Up to `length` of the sample bytes from `from` (an offset in the samples), as the file holds them.
std::size_t readSamples(LaidOutFile& view, std::uint64_t from, char* into, std::size_t length) {
  const auto at = static_cast<Sint64>(view.layout.samplesAt + from);
  return SDL_RWseek(view.file, at, RW_SEEK_SET) == at ? SDL_RWread(view.file, into, 1, length) : 0;
}

// The same, each whole sample reversed: the samples the bytes fall in are read whole, and a last
// sample the file cuts short is handed on as it is.
std::size_t readReversed(LaidOutFile& view, std::uint64_t from, char* into, std::size_t length) {
  const std::uint64_t sample = view.layout.reversedSampleBytes;
  const std::uint64_t first = from - from % sample;
  const std::uint64_t end = std::min(view.layout.sampleBytes, (from + length + sample - 1) / sample * sample);
  if (end <= from) return 0;
  view.reversed.resize(static_cast<std::size_t>(end - first));
  const std::size_t got = readSamples(view, first, view.reversed.data(), view.reversed.size());
  for (std::size_t at = 0; at + sample <= got; at += sample) {
    std::reverse(view.reversed.begin() + static_cast<std::ptrdiff_t>(at),
                 view.reversed.begin() + static_cast<std::ptrdiff_t>(at + sample));
  }
  const auto skipped = static_cast<std::size_t>(from - first);
  if (got <= skipped) return 0;
  const std::size_t handed = std::min(length, got - skipped);
  std::memcpy(into, view.reversed.data() + skipped, handed);
  return handed;
}

size_t SDLCALL laidOutRead(SDL_RWops* context, void* into, size_t size, size_t count) {
  LaidOutFile& view = laidOut(context);
  if (size == 0 || count == 0 || view.position >= view.size()) return 0;
  // As many whole objects as are left, and no product that overflows.
  const auto left = static_cast<std::uint64_t>(view.size() - view.position);
  const auto length = static_cast<Sint64>(count > left / size ? left : size * count);
  auto* out = static_cast<char*>(into);
  Sint64 done = 0;
  const auto headerSize = static_cast<Sint64>(view.layout.header.size());
  if (view.position < headerSize) {
    done = std::min(length, headerSize - view.position);
    std::memcpy(out, view.layout.header.data() + view.position, static_cast<std::size_t>(done));
  }
  if (done < length) {
    const auto from = static_cast<std::uint64_t>(view.position + done - headerSize);
    const auto wanted = static_cast<std::size_t>(length - done);
    done += static_cast<Sint64>(view.layout.reversedSampleBytes == 0 ? readSamples(view, from, out + done, wanted)
                                                                     : readReversed(view, from, out + done, wanted));
  }
  view.position += done;
  return static_cast<size_t>(done) / size;
}

size_t SDLCALL laidOutWrite(SDL_RWops*, const void*, size_t, size_t) {
  SDL_SetError("a sound file is read only");
  return 0;
}

int SDLCALL laidOutClose(SDL_RWops* context) {
  auto* view = static_cast<LaidOutFile*>(context->hidden.unknown.data1);
  const int closed = SDL_RWclose(view->file);
  delete view;
  SDL_FreeRW(context);
  return closed;
}

SDL_RWops* openLaidOutView(SDL_RWops* file, SoundFileLayout layout) {
  SDL_RWops* context = SDL_AllocRW();
  if (context == nullptr) {
    SDL_RWclose(file);
    return nullptr;
  }
  context->type = SDL_RWOPS_UNKNOWN;
  context->size = laidOutSize;
  context->seek = laidOutSeek;
  context->read = laidOutRead;
  context->write = laidOutWrite;
  context->close = laidOutClose;
  context->hidden.unknown.data1 = new LaidOutFile{file, std::move(layout)};
  return context;
}

}  // namespace

AiffStorage aiffStorage(bool aifc, std::string_view compression, unsigned bits) {
  const auto sized = [bits](AiffStorage at8, AiffStorage at16, AiffStorage at24, AiffStorage at32) {
    switch (bits) {
      case 8:
        return at8;
      case 16:
        return at16;
      case 24:
        return at24;
      case 32:
        return at32;
      default:
        return AiffStorage::kNone;
    }
  };
  using enum AiffStorage;
  if (!aifc) return bits == 64 ? kFloat64 : sized(kSigned8, kSigned16, kSigned24, kSigned32);
  if (compression == "NONE" || compression == "twos") return sized(kSigned8, kSigned16, kSigned24, kSigned32);
  if (compression == "sowt") {
    return sized(kSigned8, kSigned16LittleEndian, kSigned24LittleEndian, kSigned32LittleEndian);
  }
  if (compression == "in24") return bits == 24 ? kSigned24 : kNone;
  if (compression == "in32") return bits == 32 ? kSigned32 : kNone;
  if (compression == "raw ") return bits == 8 ? kUnsigned8 : kNone;
  if (compression == "fl32" || compression == "FL32") return bits == 32 ? kFloat32 : kNone;
  if (compression == "fl64" || compression == "FL64") return bits == 64 ? kFloat64 : kNone;
  const bool lawBits = bits == 8 || bits == 16;
  if (compression == "ulaw" || compression == "ULAW") return lawBits ? kMuLaw : kNone;
  if (compression == "alaw" || compression == "ALAW") return lawBits ? kALaw : kNone;
  return kNone;
}

std::string effectTooLongProblem() {
  return "it plays for more than the " + number(static_cast<std::uint64_t>(kSoundMaxEffectSeconds)) +
         " seconds an effect may last: it plays as music, not as an effect";
}

SoundFileCheck checkSoundFile(SDL_RWops* file) {
  SoundFileCheck check;
  HeaderReader in(file);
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
  } else if (std::optional<std::string> module;
             Mix_HasMusicDecoder("MOD") == SDL_TRUE && !handedToAnotherDecoder(first) &&
             (module = askModuleDecoder(file, in.size(), &check.again)).has_value()) {
    check.problem = *module;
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

SDL_RWops* openLaidOutFile(SDL_RWops* file, SoundFileLayout layout) {
  if (layout.header.empty()) return file;
  return openLaidOutView(file, std::move(layout));
}

}  // namespace engine
