// Arbitrary bytes as a text bitmap font (.fnt): the reading must end, and a font it accepts
// must name only pages it has.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/2d/BMFontFile.h"
#include "fuzz/QKFuzzFiles.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qkfuzz::quietLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  engine::BMFontDefinition font;
  std::string error;
  if (!engine::parseBMFont(std::string_view(reinterpret_cast<const char*>(data), size), font, error)) {
    if (error.empty()) std::abort();  // a refusal says why
    return 0;
  }
  if (font.pageFiles.empty() || !(font.lineHeight > 0.0f)) std::abort();
  for (const auto& [character, glyph] : font.glyphs) {
    if (glyph.page < 0 || static_cast<std::size_t>(glyph.page) >= font.pageFiles.size()) std::abort();
  }
  return 0;
}
