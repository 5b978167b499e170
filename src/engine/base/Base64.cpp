#include "engine/base/Base64.h"

#include <array>
#include <climits>
#include <cstdlib>
#include <optional>

namespace engine {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t kInvalid = 0xFF;

constexpr std::array<std::uint8_t, 256> makeDecodeTable() {
  std::array<std::uint8_t, 256> table{};
  table.fill(kInvalid);
  for (std::uint8_t i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = i;
  return table;
}

constexpr std::array<std::uint8_t, 256> kDecodeTable = makeDecodeTable();

// The symbols of a base64 text (its padding cut off) and the number of bytes they make.
struct Layout {
  std::string_view symbols;
  std::size_t size;
};

// Checks the length and the padding; the symbols themselves are checked while decoding.
std::optional<Layout> layoutOf(std::string_view text) {
  std::size_t padding = 0;
  while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
  // Padding only ever completes a group of four.
  if (padding > 0 && text.size() % 4 != 0) return std::nullopt;
  std::string_view symbols = text.substr(0, text.size() - padding);
  std::size_t rest = symbols.size() % 4;
  // A lone symbol in the last group carries only 6 bits: not a whole byte.
  if (rest == 1) return std::nullopt;
  return Layout{symbols, symbols.size() / 4 * 3 + (rest == 0 ? 0 : rest - 1)};
}

// Decodes into `out`, which has room for layout.size bytes. False on a character
// outside the alphabet (a padding character before the end included).
bool decodeInto(const Layout& layout, std::uint8_t* out) {
  std::uint32_t bits = 0;
  int bitCount = 0;
  for (char c : layout.symbols) {
    std::uint8_t value = kDecodeTable[static_cast<unsigned char>(c)];
    if (value == kInvalid) return false;
    bits = ((bits << 6) | value) & 0xFFFFFF;
    bitCount += 6;
    if (bitCount >= 8) {
      bitCount -= 8;
      *out++ = static_cast<std::uint8_t>(bits >> bitCount);
    }
  }
  return true;
}

}  // namespace

int base64Decode(const unsigned char* in, unsigned length, unsigned char** out) {
  *out = nullptr;
  if (in == nullptr || length == 0) return 0;
  std::string_view text(reinterpret_cast<const char*>(in), length);
  std::optional<Layout> layout = layoutOf(text);
  if (!layout || layout->size == 0 || layout->size > static_cast<std::size_t>(INT_MAX)) return 0;
  auto* buffer = static_cast<unsigned char*>(std::malloc(layout->size));
  if (buffer == nullptr) return 0;
  if (!decodeInto(*layout, buffer)) {
    std::free(buffer);
    return 0;
  }
  *out = buffer;
  return static_cast<int>(layout->size);
}

std::vector<std::uint8_t> base64Decode(std::string_view text) {
  std::optional<Layout> layout = layoutOf(text);
  if (!layout) return {};
  std::vector<std::uint8_t> bytes(layout->size);
  if (!decodeInto(*layout, bytes.data())) return {};
  return bytes;
}

std::string base64Encode(std::span<const std::uint8_t> bytes) {
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    std::uint32_t group = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    for (int shift = 18; shift >= 0; shift -= 6) text.push_back(kAlphabet[(group >> shift) & 0x3F]);
  }
  std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    std::uint32_t group = bytes[i] << 16;
    if (rest == 2) group |= bytes[i + 1] << 8;
    text.push_back(kAlphabet[(group >> 18) & 0x3F]);
    text.push_back(kAlphabet[(group >> 12) & 0x3F]);
    text.push_back(rest == 2 ? kAlphabet[(group >> 6) & 0x3F] : '=');
    text.push_back('=');
  }
  return text;
}

}  // namespace engine
