/*
 * Parses the text of a bitmap font into glyphs, kernings and page names, which findGlyph and
 * kerning then look up. parseBMFont goes line by line: LineReader splits a line into pairs, the
 * numbers are collected first so that the order of keys does not matter, and the tag decides where
 * they are stored. Whether each glyph's page exists is checked after the last line, because a
 * character may come before its page. After a failure the definition may be partly filled.
 */
#include "engine/2d/BMFontFile.h"

#include <algorithm>
#include <charconv>
#include <iterator>

namespace engine {
namespace {

// The order of the pair counts: (65, 86) gives 65 × 2^32 + 86 = 279172874326, while (86, 65) gives
// another key. The cast must come before the shift, since a 32-bit value cannot be shifted by 32.
std::uint64_t kerningKey(char32_t first, char32_t second) { return (static_cast<std::uint64_t>(first) << 32) | second; }

// The key=value pairs of one line after its tag. Values may be quoted (a file name with
// spaces); quotes are dropped.
class LineReader {
 public:
  // Keys and values are handed out as views into this line, so its text must outlive them.
  explicit LineReader(std::string_view line) : rest_(line) {}

  // The next pair, or false at the end of the line.
  bool next(std::string_view& key, std::string_view& value) {
    skipSpaces();
    if (rest_.empty()) return false;
    std::size_t equals = rest_.find('=');
    std::size_t space = rest_.find_first_of(" \t");
    // A space before the equals sign means that the sign belongs to a later pair. "bold size=32"
    // gives first "bold" with an empty value, then "size" with "32".
    if (equals == std::string_view::npos || (space != std::string_view::npos && space < equals)) {
      // A word without a value: skip it.
      key = rest_.substr(0, space);
      value = {};
      rest_ = space == std::string_view::npos ? std::string_view() : rest_.substr(space);
      return true;
    }
    key = rest_.substr(0, equals);
    rest_.remove_prefix(equals + 1);
    if (!rest_.empty() && rest_.front() == '"') {
      std::size_t close = rest_.find('"', 1);
      // rest_ still starts with the opening quote, so the length is close - 1: in "ab" the closing
      // quote is at 3 and the value has 2 characters. Without a closing quote the value runs to
      // the end of the line.
      value = rest_.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1);
      rest_ = close == std::string_view::npos ? std::string_view() : rest_.substr(close + 1);
    } else {
      std::size_t end = rest_.find_first_of(" \t");
      value = rest_.substr(0, end);
      rest_ = end == std::string_view::npos ? std::string_view() : rest_.substr(end);
    }
    return true;
  }

 private:
  void skipSpaces() {
    std::size_t first = rest_.find_first_not_of(" \t");
    rest_ = first == std::string_view::npos ? std::string_view() : rest_.substr(first);
  }
  std::string_view rest_;
};

// The keys read from "common", "char" and "kerning" lines.
constexpr std::string_view kNumberKeys[] = {"lineHeight", "base",    "id",       "x",    "y",     "width",  "height",
                                            "xoffset",    "yoffset", "xadvance", "page", "first", "second", "amount"};

bool readInt(std::string_view text, long long& value) {
  const char* end = text.data() + text.size();
  auto [stop, failure] = std::from_chars(text.data(), end, value);
  // The whole text must be the number: "12" passes, while "12px" and "1.5" stop early and fail. A
  // number too large for long long sets the error code and fails too.
  return failure == std::errc() && stop == end;
}

}  // namespace

const BMFontGlyph* BMFontDefinition::findGlyph(char32_t character) const {
  auto found = glyphs.find(character);
  return found == glyphs.end() ? nullptr : &found->second;
}

float BMFontDefinition::kerning(char32_t first, char32_t second) const {
  if (kernings.empty()) return 0.0f;
  auto found = kernings.find(kerningKey(first, second));
  return found == kernings.end() ? 0.0f : found->second;
}

bool parseBMFont(std::string_view text, BMFontDefinition& font, std::string& error) {
  // Drops whatever the caller's definition held, so a reused one keeps no old glyphs or pages.
  font = BMFontDefinition();
  if (text.starts_with("BMF")) {
    error = "binary .fnt files are not supported";
    return false;
  }
  if (text.starts_with("<")) {
    error = "XML .fnt files are not supported";
    return false;
  }
  bool hasCommon = false;
  int lineNumber = 0;
  while (!text.empty()) {
    ++lineNumber;
    std::size_t newline = text.find('\n');
    std::string_view line = text.substr(0, newline);
    // Moves on before the line is looked at, so that the continue below cannot repeat it.
    text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
    // With Windows line ends the last value would otherwise read "0\r" and fail as a number.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    std::size_t tagEnd = line.find_first_of(" \t");
    std::string_view tag = line.substr(0, tagEnd);
    bool isCommon = tag == "common", isPage = tag == "page", isChar = tag == "char", isKerning = tag == "kerning";
    if (!isCommon && !isPage && !isChar && !isKerning) continue;

    // A tag alone on its line has no tagEnd, and substr would throw for that position.
    LineReader reader(tagEnd == std::string_view::npos ? std::string_view() : line.substr(tagEnd));
    std::unordered_map<std::string_view, long long> numbers;
    std::string_view file;
    bool hasFile = false;
    std::string_view key;
    std::string_view value;
    while (reader.next(key, value)) {
      // Handled before the number checks, so the name stays text. An empty name still sets
      // hasFile, but the page loop at the end refuses it.
      if (isPage && key == "file") {
        file = value;
        hasFile = true;
        continue;
      }
      if (value.empty()) continue;
      long long number = 0;
      if (!readInt(value, number)) {
        // Lists such as padding=1,1,1,1 are not read; the keys that are must be numbers.
        if (std::find(std::begin(kNumberKeys), std::end(kNumberKeys), key) != std::end(kNumberKeys)) {
          error = "line " + std::to_string(lineNumber) + ": \"" + std::string(key) + "\" is not a number";
          return false;
        }
        continue;
      }
      numbers[key] = number;
    }
    // A missing key counts as 0, so a character line without "page" lies on page 0.
    auto get = [&numbers](std::string_view name) -> long long {
      auto found = numbers.find(name);
      return found == numbers.end() ? 0 : found->second;
    };

    if (isCommon) {
      hasCommon = numbers.contains("lineHeight");
      font.lineHeight = static_cast<float>(get("lineHeight"));
      font.base = static_cast<float>(get("base"));
    } else if (isPage) {
      long long id = get("id");
      if (!hasFile || id < 0 || id > 255) {
        error = "line " + std::to_string(lineNumber) + ": a page needs an id from 0 to 255 and a file";
        return false;
      }
      // Pages may come in any order. Id 2 coming first makes three entries, with 0 and 1 empty
      // until their own lines fill them.
      if (font.pageFiles.size() <= static_cast<std::size_t>(id))
        font.pageFiles.resize(static_cast<std::size_t>(id) + 1);
      font.pageFiles[static_cast<std::size_t>(id)] = std::string(file);
    } else if (isChar) {
      const long long id = get("id");
      // Past this limit the cast to char32_t would wrap: 4294967296 would become 0 and overwrite
      // that character.
      if (id < 0 || id > 0xFFFFFFFFll) {
        error = "line " + std::to_string(lineNumber) + ": a character id must be from 0 to 4294967295";
        return false;
      }
      // Page ids go up to 255: a larger number names no page (and would not fit the glyph's).
      const long long page = get("page");
      if (page < 0 || page > 255) {
        error = "character " + std::to_string(id) + " is on page " + std::to_string(page) + ", which does not exist";
        return false;
      }
      BMFontGlyph glyph;
      glyph.rect = Rect(static_cast<float>(get("x")), static_cast<float>(get("y")), static_cast<float>(get("width")),
                        static_cast<float>(get("height")));
      glyph.xOffset = static_cast<float>(get("xoffset"));
      glyph.yOffset = static_cast<float>(get("yoffset"));
      glyph.xAdvance = static_cast<float>(get("xadvance"));
      glyph.page = static_cast<int>(page);
      // A later line with the same id replaces the earlier glyph.
      font.glyphs[static_cast<char32_t>(id)] = glyph;
    } else {
      font.kernings[kerningKey(static_cast<char32_t>(get("first")), static_cast<char32_t>(get("second")))] =
          static_cast<float>(get("amount"));
    }
  }

  if (!hasCommon || font.lineHeight <= 0.0f) {
    error = "no \"common\" line with a line height";
    return false;
  }
  if (font.pageFiles.empty()) {
    error = "no page";
    return false;
  }
  // Finds gaps in the ids: pages 0 and 2 alone fail with "page 1 is missing".
  for (std::size_t id = 0; id < font.pageFiles.size(); ++id) {
    if (font.pageFiles[id].empty()) {
      error = "page " + std::to_string(id) + " is missing";
      return false;
    }
  }
  // BMFont::getPageTexture indexes its pages without a check and relies on this one. With two
  // pages, a glyph on page 2 is refused.
  for (const auto& [character, glyph] : font.glyphs) {
    if (glyph.page < 0 || static_cast<std::size_t>(glyph.page) >= font.pageFiles.size()) {
      error = "character " + std::to_string(static_cast<unsigned long>(character)) + " is on page " +
              std::to_string(glyph.page) + ", which does not exist";
      return false;
    }
  }
  return true;
}

}  // namespace engine
