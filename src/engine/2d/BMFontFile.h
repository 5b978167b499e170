// The text form of AngelCode bitmap fonts (.fnt): glyph rectangles on page images.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/math/Rect.h"

namespace engine {

// One character: where it lies on its page, in page pixels from the top-left, and how
// it sits on the line: its offsets from the pen position (y down from the line's top)
// and how far it moves the pen.
struct BMFontGlyph {
  Rect rect;
  float xOffset = 0.0f;
  float yOffset = 0.0f;
  float xAdvance = 0.0f;
  int page = 0;
};

struct BMFontDefinition {
  float lineHeight = 0.0f;
  float base = 0.0f;
  // Image file names by page id, as written (relative to the .fnt file).
  std::vector<std::string> pageFiles;
  std::unordered_map<char32_t, BMFontGlyph> glyphs;
  // Extra advance between two characters, keyed by (first << 32) | second.
  std::unordered_map<std::uint64_t, float> kernings;

  const BMFontGlyph* findGlyph(char32_t character) const;
  float kerning(char32_t first, char32_t second) const;
};

// Reads the "common", "page", "char" and "kerning" lines and ignores the others. False,
// with `error` set, when the text is not a text .fnt (the binary and XML forms are not
// read), a number cannot be read, the line height or a page is missing, a character id is
// negative or past 4294967295, or a glyph names a page that does not exist.
bool parseBMFont(std::string_view text, BMFontDefinition& font, std::string& error);

}  // namespace engine
