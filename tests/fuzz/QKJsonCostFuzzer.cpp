// Arbitrary bytes as the text of the scripts' settings, scanned as the save scans it before it
// keeps it (scanJsonText): once as Latin-1 characters, once as UTF-16 ones (pairs of bytes). The
// scan must end, measure the text's UTF-8 as the engine writes it (a lone surrogate as U+FFFD),
// find its first NUL where it is, and, for a text it takes as JSON, count no more objects, arrays
// and strings than the text has characters.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "script/host/QKScriptJsonCost.h"

namespace {

template <class Char>
void check(std::span<const Char> text) {
  const QKJsonTextScan scan = scanJsonText(text);
  std::size_t utf8 = 0;
  bool nulSeen = false;
  std::size_t nul = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const unsigned c = text[at];
    if (c == 0 && !nulSeen) {
      nulSeen = true;
      nul = utf8;
    }
    if (c < 0x80) {
      utf8 += 1;
    } else if (c < 0x800) {
      utf8 += 2;
    } else if (c >= 0xd800 && c <= 0xdbff && at + 1 < text.size() && text[at + 1] >= 0xdc00 && text[at + 1] <= 0xdfff) {
      utf8 += 4;
      ++at;
    } else {
      utf8 += 3;
    }
  }
  if (scan.utf8Bytes != utf8) std::abort();
  if (scan.nulByte.has_value() != nulSeen || (nulSeen && *scan.nulByte != nul)) std::abort();
  if (scan.json && (nulSeen || scan.objects + scan.arrays + scan.strings > text.size() ||
                    scan.largestArray > text.size() || scan.memoryBytes < text.size() + scan.heapBytes)) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  check(std::span<const unsigned char>(data, size));
  std::vector<char16_t> units(size / 2);
  for (std::size_t i = 0; i < units.size(); ++i) {
    units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
  }
  check(std::span<const char16_t>(units));
  return 0;
}
