// Sound files made byte by byte, for the tests of damaged ones: a WAV or AIFF file whose header
// says what the test asks, with 1600 bytes of silence as its samples.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace soundbytes {

// The low `bytes` bytes of the value, most significant first or last.
inline std::string bigEndian(std::uint64_t value, int bytes) {
  std::string out;
  for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
  return out;
}
inline std::string littleEndian(std::uint64_t value, int bytes) {
  std::string out;
  for (int shift = 0; shift < bytes * 8; shift += 8) out += static_cast<char>((value >> shift) & 0xFF);
  return out;
}
inline std::string le16(unsigned value) { return littleEndian(value, 2); }
inline std::string le32(std::uint32_t value) { return littleEndian(value, 4); }
inline std::string be16(unsigned value) { return bigEndian(value, 2); }
inline std::string be32(std::uint32_t value) { return bigEndian(value, 4); }

inline const std::string kSamples(1600, '\0');

// A RIFF chunk, its length as given (the body's own by default), padded to an even length.
inline std::string chunk(const char* name, const std::string& body, std::int64_t length = -1) {
  std::string out = name + le32(static_cast<std::uint32_t>(length < 0 ? body.size() : length)) + body;
  if (body.size() % 2 != 0) out += '\0';
  return out;
}

inline std::string riff(const std::vector<std::string>& chunks) {
  std::string body = "WAVE";
  for (const std::string& c : chunks) body += c;
  return "RIFF" + le32(static_cast<std::uint32_t>(body.size())) + body;
}

struct Wave {
  unsigned format = 1;
  unsigned channels = 1;
  std::uint32_t rate = 8000;
  unsigned bits = 16;
  int blockAlign = -1;  // channels × bits / 8
};

inline std::string formatChunk(const Wave& w) {
  const unsigned block = w.blockAlign >= 0 ? static_cast<unsigned>(w.blockAlign) : w.channels * w.bits / 8;
  return chunk("fmt ",
               le16(w.format) + le16(w.channels) + le32(w.rate) + le32(w.rate * block) + le16(block) + le16(w.bits));
}

inline std::string wave(const Wave& w) { return riff({formatChunk(w), chunk("data", kSamples)}); }

struct Aiff {
  unsigned channels = 1;
  double rate = 8000;
  unsigned bits = 16;
  std::int64_t frames = -1;           // as many as the samples hold
  std::int64_t soundLength = -1;      // the sound data chunk's, as given
  const char* compression = nullptr;  // an AIFF-C file of this compression type when given
  std::string samples = kSamples;
};

// An 80-bit IEEE 754 extended number, as AIFF writes its rate.
inline std::string extended80(double value) {
  if (value <= 0) return std::string(10, '\0');
  int exponent = 0;
  const double fraction = std::frexp(value, &exponent);  // value = fraction × 2^exponent, fraction in [0.5, 1)
  const auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 64));
  return be16(static_cast<unsigned>(exponent - 1 + 16383)) + be32(static_cast<std::uint32_t>(mantissa >> 32)) +
         be32(static_cast<std::uint32_t>(mantissa));
}

inline std::string aiff(const Aiff& a) {
  const std::string law = a.compression != nullptr ? a.compression : "";
  const unsigned sampleBytes = law == "ulaw" || law == "ULAW" || law == "alaw" || law == "ALAW" ? 1
                               : (a.bits + 7) / 8 > 0                                           ? (a.bits + 7) / 8
                                                                                                : 1;
  const std::uint64_t frameBytes = std::uint64_t{a.channels} * sampleBytes;
  const auto frames = static_cast<std::uint32_t>(a.frames >= 0     ? a.frames
                                                 : frameBytes == 0 ? 0
                                                                   : a.samples.size() / frameBytes);
  std::string common = be16(a.channels) + be32(frames) + be16(a.bits) + extended80(a.rate);
  std::string body = a.compression != nullptr ? "AIFC" : "AIFF";
  if (a.compression != nullptr) {
    common += std::string(a.compression, 4) + '\0';  // an empty name, padded
    common += '\0';
    body += "FVER" + be32(4) + be32(0xA2805140);
  }
  const std::string sound = be32(0) + be32(0) + a.samples;
  body += "COMM" + be32(static_cast<std::uint32_t>(common.size())) + common + "SSND" +
          be32(static_cast<std::uint32_t>(a.soundLength < 0 ? sound.size() : a.soundLength)) + sound;
  if (sound.size() % 2 != 0) body += '\0';
  return "FORM" + be32(static_cast<std::uint32_t>(body.size())) + body;
}

// A ProTracker module of four channels and one sample (of `sampleWords` 16-bit words), a square wave: each position
// plays the pattern its order names (pattern 0 when no orders are given), and every pattern's first row starts the note
// and its second sets the speed (ticks a row) and the tempo, then holds the effects given for it. At speed 1 and tempo
// 125 a position lasts 1.3 seconds. Its patterns hold `channels` channels; its tag says what it says (an "M.K." module
// whose file is as long as its patterns of 8 channels is read as a module of 8 channels by the decoder).
struct ModuleEffect {
  unsigned pattern = 0;
  unsigned row = 0;
  unsigned channel = 0;
  unsigned effect = 0;  // 0x0 to 0xF: 0xB a jump to a position, 0xD a break to a row of the next
  unsigned value = 0;
};

struct Module {
  unsigned positions = 1;
  unsigned sampleWords = 2000;
  unsigned speed = 1;
  unsigned tempo = 125;
  const char* tag = "M.K.";  // null: a 15-sample Soundtracker module, which has none
  unsigned channels = 4;
  unsigned emptyLoopWords = 1;  // the loop length of the samples after the first, which are empty
  std::vector<unsigned> orders = {};
  std::vector<ModuleEffect> effects = {};
};

inline std::string module(const Module& m) {
  const unsigned kSampleWords = m.sampleWords;
  std::string out(20, '\0');
  out.replace(0, 6, "square");
  std::string sample(22, '\0');
  out += sample + be16(kSampleWords) + std::string{'\0', '\x40'} + be16(0) + be16(1);
  const int samples = m.tag != nullptr ? 31 : 15;
  for (int i = 1; i < samples; ++i) out += sample + be16(0) + std::string(2, '\0') + be16(0) + be16(m.emptyLoopWords);
  out += static_cast<char>(m.positions);
  out += '\x7F';
  unsigned patterns = 1;
  for (std::size_t i = 0; i < 128; ++i) {
    const unsigned order = i < m.orders.size() ? m.orders[i] : 0;
    patterns = order + 1 > patterns ? order + 1 : patterns;
    out += static_cast<char>(order);
  }
  if (m.tag != nullptr) out += m.tag;
  const std::size_t row = std::size_t{m.channels} * 4;
  std::string pattern(64 * row, '\0');
  constexpr unsigned kPeriod = 214;  // C-3
  pattern.replace(0, 4, std::string{static_cast<char>(kPeriod >> 8), static_cast<char>(kPeriod & 0xFF), '\x10', '\0'});
  pattern.replace(row, 4, std::string{'\0', '\0', '\x0F', static_cast<char>(m.speed)});
  pattern.replace(row + 4, 4, std::string{'\0', '\0', '\x0F', static_cast<char>(m.tempo)});
  std::string body;
  for (unsigned i = 0; i < patterns; ++i) body += pattern;
  for (const ModuleEffect& e : m.effects) {
    const std::size_t at = e.pattern * pattern.size() + e.row * row + e.channel * 4;
    body.replace(at + 2, 2, std::string{static_cast<char>(e.effect), static_cast<char>(e.value)});
  }
  out += body;
  for (unsigned i = 0; i < kSampleWords * 2; ++i) out += static_cast<char>((i / 20) % 2 != 0 ? 100 : -100);
  return out;
}

// An "FLT8" module as its tracker stores its 8 channels: each pattern as two of 4 channels, one
// after the other, the song naming the first half of each (here 0 and 2), with a sample of 2000
// bytes: 7180 bytes in all. libmodplug reads it with 8 channels, as it reads "8CHN".
inline std::string flt8Module() {
  std::string bytes = module({.positions = 2, .sampleWords = 1000, .tag = "FLT8", .orders = {0, 2}});
  return bytes.insert(1084 + 3 * 1024, std::string(1024, '\0'));  // the second half of pattern 2
}

// A Falcon module ("FA08") of 31 samples and patterns of 8 channels, whose empty samples have no
// loop: libmodplug does not know the tag and reads the same bytes as a Soundtracker module of 15
// samples and one position.
inline std::string fa08Module() { return module({.tag = "FA08", .channels = 8, .emptyLoopWords = 0}); }

// Modules of the other tracker formats the module decoder reads, each of one pattern of 4
// channels and one sample of 2000 bytes (a square wave): row 0 starts the note on the first
// channel and sets the speed (ticks a row) on the second, and the song ends after its one
// position, in 3.9 seconds at the speed 3. An XM module whose pattern's last row jumps back to
// its first position (B00) plays for ever.
struct Tracker {
  unsigned speed = 3;
  bool jumpBack = false;
  // IT only: how many samples the module has, all of them the one sample header (and its
  // bytes), and the sample frames and sample format that header gives.
  unsigned samples = 1;
  std::uint32_t sampleFrames = 2000;
  unsigned sampleFlags = 0x01;  // 0x01 the header has a sample, 0x02 16-bit, 0x04 stereo
};

// 2000 bytes of a square wave between `high` and `low`.
inline std::string squareSamples(char high, char low) {
  std::string samples;
  for (unsigned i = 0; i < 2000; ++i) samples += (i / 20) % 2 != 0 ? high : low;
  return samples;
}

inline std::string padded(std::string bytes, std::size_t size) {
  bytes.resize(size > bytes.size() ? size : bytes.size(), '\0');
  return bytes;
}

// FastTracker 2: "Extended Module: ", a header of 276 bytes from offset 60 (the song of 256
// orders at 80), the patterns (packed: a byte of flags with 0x80 set, then what they say), then
// the instruments, each with its samples (8-bit deltas).
inline std::string xmModule(const Tracker& t) {
  std::string out = padded("Extended Module: square", 37) + '\x1A' + padded("qk", 20) + le16(0x0104);
  out += le32(276) + le16(1) + le16(0) + le16(4) + le16(1) + le16(1) + le16(0) + le16(t.speed) + le16(125);
  out += std::string(256, '\0');  // the one position plays pattern 0
  std::string rows;
  for (unsigned row = 0; row < 64; ++row) {
    for (unsigned channel = 0; channel < 4; ++channel) {
      if (row == 0 && channel == 0) {
        rows += std::string{'\x31', '\x01', '\0', '\0', '\0'};  // C-4, instrument 1
      } else if (row == 0 && channel == 1) {
        rows += std::string{'\x98', '\x0F', static_cast<char>(t.speed)};
      } else if (row == 63 && channel == 2 && t.jumpBack) {
        rows += std::string{'\x98', '\x0B', '\0'};
      } else {
        rows += '\x80';
      }
    }
  }
  out += le32(9) + std::string(1, '\0') + le16(64) + le16(static_cast<unsigned>(rows.size())) + rows;
  // The instrument: its header of 263 bytes holds that of its samples; then the sample's header
  // of 40 bytes and its bytes.
  out += le32(263) + padded("square", 22) + std::string(1, '\0') + le16(1) + le32(40) + std::string(234 - 4, '\0');
  const std::string samples = squareSamples(100, -100);
  out += le32(static_cast<std::uint32_t>(samples.size())) + le32(0) + le32(0) +
         std::string{'\x40', '\0', '\0', '\x80', '\0', '\0'} + padded("square", 22);
  char previous = 0;
  for (char sample : samples) {
    out += static_cast<char>(sample - previous);
    previous = sample;
  }
  return out;
}

// Scream Tracker 3: a header of 96 bytes ("SCRM" at 44), the orders, the pointers (in 16-byte
// paragraphs) to the sample header and the pattern, then those and the unsigned sample bytes.
inline std::string s3mModule(const Tracker& t) {
  std::string out = padded("square", 28) + std::string{'\x1A', '\x10', '\0', '\0'} + le16(2) + le16(1) + le16(1) +
                    le16(0) + le16(0x1320) + le16(2) + "SCRM";
  out += std::string{'\x40', static_cast<char>(t.speed), '\x7D', '\xB0', '\0', '\0'} + std::string(10, '\0');
  out += std::string{'\0', '\x08', '\x01', '\x09'} + std::string(28, '\xFF');  // 4 channels of 32
  out += std::string{'\0', '\xFF'} + le16(0x70 / 16) + le16(0xC0 / 16);
  out = padded(out, 0x70);
  out += '\x01' + padded("square.smp", 12) + '\0' + le16(0x500 / 16) + le32(2000) + le32(0) + le32(0) +
         std::string{'\x40', '\0', '\0', '\0'} + le32(8363) + std::string(12, '\0') + padded("square", 28) + "SCRS";
  out = padded(out, 0xC0);
  // Row 0: the note C-4 of sample 1 on channel 0, the speed (A) on channel 1; rows 1 to 63 empty.
  const std::string rows =
      std::string{'\x20', '\x40', '\x01', '\x81', '\x01', static_cast<char>(t.speed), '\0'} + std::string(63, '\0');
  out = padded(out + le16(static_cast<unsigned>(rows.size())) + rows, 0x500);
  return out + squareSamples('\xE4', '\x1C') + std::string(16, '\0');
}

// Impulse Tracker: a header of 192 bytes ("IMPM"), the orders, the offsets of the sample
// headers and of the pattern, a sample header of 80 bytes ("IMPS", signed bytes), the pattern
// (a row's entries, each a channel with a mask of what follows, and 0), then the sample's bytes.
inline std::string itModule(const Tracker& t) {
  std::string out = "IMPM" + padded("square", 26) + le16(0) + le16(2) + le16(0) + le16(t.samples) + le16(1) +
                    le16(0x214) + le16(0x214) + le16(1 | 8) + le16(0);
  out += std::string{'\x80', '\x30', static_cast<char>(t.speed), '\x7D', '\x80', '\0'} + le16(0) + le32(0) + le32(0);
  out += std::string(64, '\x20') + std::string(64, '\x40');
  const std::uint32_t sampleAt = 192 + 2 + 4 * t.samples + 4;
  const std::uint32_t patternAt = sampleAt + 80;
  const std::string rows =
      std::string{'\x81', '\x0B', '\x3C', '\x01', '\x01', static_cast<char>(t.speed), '\0'} + std::string(63, '\0');
  const auto samplesAt = static_cast<std::uint32_t>(patternAt + 8 + rows.size());
  out += std::string{'\0', '\xFF'};
  for (unsigned i = 0; i < t.samples; ++i) out += le32(sampleAt);
  out += le32(patternAt);
  out += "IMPS" + padded("square.smp", 12) + std::string{'\0', '\x40', static_cast<char>(t.sampleFlags), '\x40'} +
         padded("square", 26) + std::string{'\x01', '\x20'} + le32(t.sampleFrames) + le32(0) + le32(0) + le32(8363) +
         le32(0) + le32(0) + le32(samplesAt) + le32(0);
  out += le16(static_cast<unsigned>(rows.size())) + le16(64) + le32(0) + rows;
  return out + squareSamples(100, -100);
}

// The module's bytes packed by MMCMP ("ziRCONia") in one block stored as it is.
inline std::string mmcmpPacked(const std::string& module) {
  const auto size = static_cast<std::uint32_t>(module.size());
  return "ziRCONia" + le16(14) + le16(0x1310) + le16(1) + le32(size + 16) + le32(24) + std::string(2, '\0') + le32(28) +
         le32(size) + le32(size) + le32(0) + le16(1) + le16(0) + le16(0) + le16(0) + le32(0) + le32(size) + module;
}

// A number as an Unreal package writes an index: 6 bits in the first byte (0x40: more follow),
// then 7 bits a byte (0x80: more follow).
inline std::string unrealIndex(std::uint32_t value) {
  std::string out(1, static_cast<char>(value & 0x3F));
  value >>= 6;
  if (value != 0) out[0] = static_cast<char>(out[0] | 0x40);
  while (value != 0) {
    out += static_cast<char>((value & 0x7F) | (value > 0x7F ? 0x80 : 0));
    value >>= 7;
  }
  return out;
}

// The module in an Unreal music package (UMX) of 2 KB at least: its header, the export's
// serial data (the module, of the type named "XM", "S3M", "IT" or "MOD") at 0x40, the name
// table, and the export table near its end.
inline std::string umxPackage(const std::string& module, const char* type = "XM") {
  const std::string serial = std::string(2, '\0') + unrealIndex(static_cast<std::uint32_t>(module.size())) + module;
  std::string body = std::string(0x40, '\0') + serial;
  const auto namesAt = static_cast<std::uint32_t>(body.size());
  body += std::string(type) + '\0' + std::string(4, '\0');
  body = padded(body, 0x800 - 0x40);
  const auto exportAt = static_cast<std::uint32_t>(body.size());
  body += unrealIndex(0) + unrealIndex(0) + le32(0) + unrealIndex(0) + le32(0) +
          unrealIndex(static_cast<std::uint32_t>(serial.size())) + unrealIndex(0x40);
  body = padded(body, exportAt + 0x40);
  return body.replace(0, 36,
                      le32(0x9E2A83C1) + le32(61) + le32(0) + le32(1) + le32(namesAt) + le32(1) + le32(exportAt) +
                          le32(0) + le32(namesAt));
}

// Bytes no sound format begins with, the same every run.
inline std::string noise() {
  std::string bytes = "\x01";
  std::uint32_t state = 12345;
  while (bytes.size() < 4000) {
    state = state * 1103515245u + 12345u;
    bytes += static_cast<char>(state >> 24);
  }
  return bytes;
}

}  // namespace soundbytes
