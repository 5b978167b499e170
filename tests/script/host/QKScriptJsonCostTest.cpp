// The scan of a JSON text as the engine holds it (Latin-1 or UTF-16): its UTF-8 length and first
// NUL as the save keeps them, and what it holds. What the figures of the object heap and memory
// bound is checked against real restores in tests/scriptclasses/QKScriptSettingsRestoreCostTest.cpp.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "script/host/QKScriptJsonCost.h"

namespace {

QKJsonTextScan scanLatin1(const std::string& text) {
  return scanJsonText(std::span(reinterpret_cast<const unsigned char*>(text.data()), text.size()));
}

QKJsonTextScan scanUtf16(const std::u16string& text) { return scanJsonText(std::span(text.data(), text.size())); }

struct MeasureCase {
  const char* name;
  std::u16string text;  // given as UTF-16, and as Latin-1 when every unit fits
  std::size_t utf8Bytes;
  std::optional<std::size_t> nulByte;
  bool json;
};

const MeasureCase kMeasures[] = {
    {"Ascii", u"{\"a\":[1,2.5e-3,true,null]}", 26, std::nullopt, true},
    {"Blanks", u" { \"a\" :\t[ 1 ,\n2 ] }\r\n", 22, std::nullopt, true},
    {"Latin1", u"{\"caf\u00e9\":\"\u00ff\"}", 14, std::nullopt, true},
    {"PastLatin1", u"{\"a\":\"\u0101\u20ac\"}", 13, std::nullopt, true},
    {"APairOfSurrogates", u"[\"\U0001F600\"]", 8, std::nullopt, true},
    {"ALoneSurrogateIsThreeBytes", std::u16string{u'[', u'"', char16_t{0xd83d}, u'"', u']'}, 7, std::nullopt, true},
    {"Escapes", u"[\"\\\"\\\\\\/\\b\\f\\n\\r\\t\\u00e9\"]", 26, std::nullopt, true},
    {"ANulAfterTheValue", std::u16string(u"{\"a\":1}\0x", 9), 9, 7, false},
    {"ANulInAString", std::u16string(u"[\"\u00e9\0\"]", 6), 7, 4, false},
    {"ANulAfterTextThatIsNoJson", std::u16string(u"level=\u00e9\0", 8), 9, 8, false},
    {"NoJson", u"level=3", 7, std::nullopt, false},
    {"TwoValues", u"{}{}", 4, std::nullopt, false},
    {"CutShort", u"{\"a\":[1,2", 9, std::nullopt, false},
    {"ABadEscape", u"[\"\\x\"]", 6, std::nullopt, false},
    {"ARawLineBreakInAString", u"[\"a\nb\"]", 7, std::nullopt, false},
    {"AMemberWithoutAValue", u"{\"a\":}", 6, std::nullopt, false},
    {"JustAString", u"\"text\"", 6, std::nullopt, true},
    {"JustANumber", u"-12", 3, std::nullopt, true},
    {"Empty", u"", 0, std::nullopt, false},
};

class JsonTextMeasure : public ::testing::TestWithParam<MeasureCase> {};

TEST_P(JsonTextMeasure, GivesTheUtf8LengthTheFirstNulAndWhetherItIsJson) {
  const MeasureCase& c = GetParam();
  const QKJsonTextScan wide = scanUtf16(c.text);
  EXPECT_EQ(wide.utf8Bytes, c.utf8Bytes);
  EXPECT_EQ(wide.nulByte, c.nulByte);
  EXPECT_EQ(wide.json, c.json);
  std::string latin1;
  for (char16_t unit : c.text) {
    if (unit > 0xff) return;
    latin1 += static_cast<char>(unit);
  }
  const QKJsonTextScan narrow = scanLatin1(latin1);
  EXPECT_EQ(narrow.utf8Bytes, c.utf8Bytes);
  EXPECT_EQ(narrow.nulByte, c.nulByte);
  EXPECT_EQ(narrow.json, c.json);
}

INSTANTIATE_TEST_SUITE_P(JsonText, JsonTextMeasure, ::testing::ValuesIn(kMeasures),
                         [](const auto& info) { return std::string(info.param.name); });

// What ends a run of plain characters, and a character past ASCII, at each place of the runs
// read at once: the string is read to its end, its UTF-8 measured, a NUL found where it is.
TEST(JsonText, ReadsAStringWhereverItsEscapesAndWideCharactersLie) {
  for (const std::string& escape : {std::string("\\\""), std::string("\\n"), std::string("\\u00e9")}) {
    std::string text = "[\"";
    std::size_t utf8 = 2;
    for (int place = 0; place < 40; ++place) {
      text += std::string(static_cast<std::size_t>(place), 'a') + escape + "\xe9";
      utf8 += static_cast<std::size_t>(place) + escape.size() + 2;
    }
    text += "\"]";
    utf8 += 2;
    const QKJsonTextScan scan = scanLatin1(text);
    EXPECT_TRUE(scan.json) << escape;
    EXPECT_EQ(scan.strings, 1u) << escape;
    EXPECT_EQ(scan.utf8Bytes, utf8) << escape;
  }
  for (std::size_t place = 0; place < 40; ++place) {
    const QKJsonTextScan scan = scanLatin1("[\"" + std::string(place, 'b') + '\0' + "x\"]");
    EXPECT_FALSE(scan.json) << place;
    EXPECT_EQ(scan.nulByte, std::optional<std::size_t>(place + 2)) << place;
  }
}

// Escapes read among the characters read at once, at every place of a run, packed and mixed with
// what ends a run otherwise: a text of Latin-1 characters weighs as the same text of UTF-16 ones,
// which is read a character at a time.
TEST(JsonText, ReadsEscapesAtOnceAsOneAtATime) {
  std::vector<std::string> texts;
  const char* const escapes[] = {"\\\"", "\\\\", "\\/", "\\n", "\\t", "\\u00e9", "\\\\\\\"", "\\x", "\x01", "\""};
  for (const char* escape : escapes) {
    for (std::size_t place = 0; place < 34; ++place) {
      std::string packed;
      for (int i = 0; i < 20; ++i) packed += escape;
      texts.push_back("[\"" + std::string(place, 'a') + escape + std::string(33 - place, '\xe9') + "\", \"b\"]");
      texts.push_back("{\"" + std::string(place, 'k') + packed + "\": \"" + packed + std::string(place, 'v') + "\"}");
    }
  }
  for (const std::string& text : texts) {
    const QKJsonTextScan narrow = scanLatin1(text);
    std::u16string units;
    for (char c : text) units += static_cast<char16_t>(static_cast<unsigned char>(c));
    const QKJsonTextScan wide = scanUtf16(units);
    EXPECT_EQ(narrow.utf8Bytes, wide.utf8Bytes) << text;
    EXPECT_EQ(narrow.json, wide.json) << text;
    EXPECT_EQ(narrow.strings, wide.strings) << text;
    EXPECT_EQ(narrow.heapBytes, wide.heapBytes) << text;
    EXPECT_EQ(narrow.memoryBytes, wide.memoryBytes) << text;
  }
}

TEST(JsonText, CountsWhatTheTextHoldsAsTheEngineMakesIt) {
  const QKJsonTextScan scan = scanLatin1("{\"grid\":[{\"t\":0},{\"t\":0},[1,2,3],\"a\",\"a\"],\"n\":{}}");
  ASSERT_TRUE(scan.json);
  EXPECT_EQ(scan.objects, 4u);
  EXPECT_EQ(scan.arrays, 2u);
  EXPECT_EQ(scan.strings, 2u);
  EXPECT_EQ(scan.largestArray, 5u);
  EXPECT_EQ(scan.deepest, 3u);  // the outer object, the grid, an element
  EXPECT_EQ(scanLatin1("[[],{\"a\":[[[1]]]},[[]]]").deepest, 5u);
  EXPECT_EQ(scanLatin1("1").deepest, 0u);

  // A long list of numbers is read in runs; the commas count its elements.
  std::string numbers = "{\"z\":[";
  for (int i = 0; i < 1000; ++i) numbers += (i == 0 ? "" : ",") + std::to_string(i * 7) + (i % 3 == 0 ? ".5" : "");
  numbers += "],\"s\":[1,\"x\",2,[3,4],-5e3]}";
  const QKJsonTextScan list = scanLatin1(numbers);
  ASSERT_TRUE(list.json);
  EXPECT_EQ(list.largestArray, 1000u);
  EXPECT_EQ(list.arrays, 3u);
  EXPECT_EQ(list.strings, 1u);

  // One object a hundred thousand times over: as many objects read back, and its names kept once.
  std::string shared = "[";
  for (int i = 0; i < 100000; ++i) shared += i == 0 ? "{\"t\":0}" : ",{\"t\":0}";
  shared += "]";
  const QKJsonTextScan many = scanLatin1(shared);
  EXPECT_EQ(many.objects, 100000u);
  // Cells of 40 bytes, about a hundred in an arena of 4 KiB.
  EXPECT_GE(many.heapBytes, 100000u * 40);
  EXPECT_LE(many.heapBytes, 100000u * 42 + 64 * 1024);
  // Equal strings are kept once; different ones each take a cell.
  std::string same = "[";
  std::string other = "[";
  for (int i = 1000; i < 2000; ++i) {
    same += i == 1000 ? "\"s1000\"" : ",\"s1000\"";
    other += (i == 1000 ? "\"s" : ",\"s") + std::to_string(i) + "\"";
  }
  same += "]";
  other += "]";
  const QKJsonTextScan equal = scanLatin1(same);
  const QKJsonTextScan different = scanLatin1(other);
  EXPECT_LT(equal.heapBytes, different.heapBytes);
  EXPECT_EQ(equal.memoryBytes - equal.heapBytes, different.memoryBytes - different.heapBytes);
  // A long string is made anew each time it comes: a thousand of one text weigh as a thousand
  // different ones of its length.
  std::string sameLong = "[";
  std::string otherLong = "[";
  for (int i = 1000; i < 2000; ++i) {
    sameLong += (i == 1000 ? "\"" : ",\"") + std::string(196, 'q') + "1000\"";
    otherLong += (i == 1000 ? "\"" : ",\"") + std::string(196, 'q') + std::to_string(i) + "\"";
  }
  sameLong += "]";
  otherLong += "]";
  const QKJsonTextScan repeatedLong = scanLatin1(sameLong);
  const QKJsonTextScan differentLong = scanLatin1(otherLong);
  EXPECT_EQ(repeatedLong.strings, 1000u);
  EXPECT_EQ(repeatedLong.heapBytes, differentLong.heapBytes);
  EXPECT_EQ(repeatedLong.memoryBytes, differentLong.memoryBytes);
  EXPECT_GE(repeatedLong.memoryBytes - sameLong.size(), 1000u * 200);
}

}  // namespace
