// Sound files made byte by byte, for the tests of damaged ones: a WAV or AIFF file whose header
// says what the test asks, with 1600 bytes of silence as its samples.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace soundbytes {

inline std::string le16(unsigned value) {
  return {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF)};
}
inline std::string le32(std::uint32_t value) { return le16(value & 0xFFFF) + le16(value >> 16); }
inline std::string be16(unsigned value) {
  return {static_cast<char>((value >> 8) & 0xFF), static_cast<char>(value & 0xFF)};
}
inline std::string be32(std::uint32_t value) { return be16(value >> 16) + be16(value & 0xFFFF); }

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
