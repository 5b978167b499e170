/*
 * Checks how text becomes numbers, booleans and geometry. Tables of cases drive the string
 * object's readings and the two brace parsers, and smaller tests cover formatting, byte length,
 * comparison and pool ownership. The scalar readings are lenient and take whatever valid number
 * begins the text, while the brace parsers accept the whole text or fail and zero their output.
 * The last test joins both halves by reading points, sizes and rectangles through the string
 * object.
 */
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <string>

#include "engine/base/AutoreleasePool.h"
#include "engine/base/String.h"
#include "engine/base/TextParse.h"

namespace {

struct ReadingCase {
  const char* name;
  const char* text;
  int intValue;
  unsigned uintValue;
  double floatValue;  // compared as float
  double doubleValue;
  bool boolValue;
};

class StringReading : public ::testing::TestWithParam<ReadingCase> {
 protected:
  void TearDown() override { engine::PoolManager::getInstance()->getCurrentPool()->clear(); }
};

TEST_P(StringReading, ReadsEveryKind) {
  const ReadingCase& c = GetParam();
  // The pool owns the string, so the raw pointer holds good until TearDown clears the pool.
  const engine::__String* text = engine::__String::create(c.text);
  EXPECT_EQ(text->intValue(), c.intValue);
  EXPECT_EQ(text->uintValue(), c.uintValue);
  EXPECT_FLOAT_EQ(text->floatValue(), static_cast<float>(c.floatValue));
  EXPECT_DOUBLE_EQ(text->doubleValue(), c.doubleValue);
  EXPECT_EQ(text->boolValue(), c.boolValue);
}

// Integers skip leading white space and stop at the first character that cannot continue them, so
// "1e3" reads as 1 although the floating-point readings give 1000. Values out of range go to the
// nearest limit, and a negative text reads as 0 when unsigned. The boolean is false only for the
// exact texts "", "0" and "false", which makes " 0", "FALSE" and "0.000000" true.
const ReadingCase kReadingCases[] = {
    {"Empty", "", 0, 0, 0, 0, false},
    {"Zero", "0", 0, 0, 0, 0, false},
    {"FalseWord", "false", 0, 0, 0, 0, false},
    {"TrueWord", "true", 0, 0, 0, 0, true},
    {"FalseWordIsCaseSensitive", "FALSE", 0, 0, 0, 0, true},
    {"One", "1", 1, 1, 1, 1, true},
    {"Positive", "42", 42, 42, 42, 42, true},
    {"PlusSign", "+5", 5, 5, 5, 5, true},
    {"Negative", "-7", -7, 0, -7, -7, true},
    {"LeadingWhiteSpace", " \t12", 12, 12, 12, 12, true},
    {"SpaceBeforeZeroIsTrue", " 0", 0, 0, 0, 0, true},
    {"Fraction", "3.75", 3, 3, 3.75, 3.75, true},
    {"NegativeFraction", "-2.5", -2, 0, -2.5, -2.5, true},
    {"PrintfFloatZero", "0.000000", 0, 0, 0, 0, true},
    {"Exponent", "1e3", 1, 1, 1000, 1000, true},
    {"TrailingGarbage", "12abc", 12, 12, 12, 12, true},
    {"Garbage", "abc", 0, 0, 0, 0, true},
    {"LargestUnsigned", "4294967295", INT_MAX, 4294967295u, 4294967295.0, 4294967295.0, true},
    {"TooLargeSaturates", "99999999999", INT_MAX, UINT_MAX, 99999999999.0, 99999999999.0, true},
    {"TooSmallSaturates", "-99999999999", INT_MIN, 0, -99999999999.0, -99999999999.0, true},
    {"DoubleKeepsPrecision", "0.1234567890123", 0, 0, 0.1234567890123, 0.1234567890123, true},
};

INSTANTIATE_TEST_SUITE_P(String, StringReading, ::testing::ValuesIn(kReadingCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Null goes straight to the free functions, and each of them must treat it like empty text.
TEST(StringReading, NullTextReadsAsZero) {
  EXPECT_EQ(engine::readInt(nullptr), 0);
  EXPECT_EQ(engine::readUInt(nullptr), 0u);
  EXPECT_EQ(engine::readFloat(nullptr), 0.0f);
  EXPECT_EQ(engine::readDouble(nullptr), 0.0);
  EXPECT_FALSE(engine::readBool(nullptr));
}

class StringText : public ::testing::Test {
 protected:
  void TearDown() override { engine::PoolManager::getInstance()->getCurrentPool()->clear(); }
};

TEST_F(StringText, FormatHasNoLengthLimit) {
  std::string word(5000, 'x');
  engine::__String* text = engine::__String::createWithFormat("[%s] %d %.2f", word.c_str(), -3, 1.5);
  EXPECT_EQ(text->getString(), "[" + word + "] -3 1.50");
  // The ten extra bytes are two brackets, two spaces, "-3" and "1.50": 2 + 2 + 2 + 4.
  EXPECT_EQ(text->length(), word.size() + 10);
}

TEST_F(StringText, FormatOfNothingIsEmpty) {
  engine::__String* text = engine::__String::createWithFormat("%s", "");
  EXPECT_EQ(text->length(), 0u);
  EXPECT_STREQ(text->getCString(), "");
}

TEST_F(StringText, LengthCountsBytesIncludingZeros) {
  // The explicit length of 3 is needed, since a std::string built from the bare literal would stop
  // at the zero byte.
  EXPECT_EQ(engine::__String::create(std::string("a\0b", 3))->length(), 3u);
  // One accented letter takes two bytes in UTF-8, so the length is 2 and not 1.
  EXPECT_EQ(engine::__String::create("\xC3\xA9")->length(), 2u);
}

TEST_F(StringText, CompareFollowsByteOrder) {
  engine::__String* text = engine::__String::create("abc");
  EXPECT_EQ(text->compare("abc"), 0);
  EXPECT_LT(text->compare("abd"), 0);
  // A text that is a prefix of the other sorts first, so "abc" comes after "ab".
  EXPECT_GT(text->compare("ab"), 0);
}

TEST_F(StringText, CreateIsAutoreleased) {
  engine::AutoreleasePool& pool = *engine::PoolManager::getInstance()->getCurrentPool();
  engine::__String* text = engine::__String::create("x");
  EXPECT_TRUE(pool.contains(text));
  // The single reference is the pool's; whoever keeps the string past the next clear must retain
  // it.
  EXPECT_EQ(text->getReferenceCount(), 1u);
}

// Brace forms: {a,b} and {{a,b},{c,d}}.
template <std::size_t N>
struct BraceCase {
  const char* name;
  const char* text;
  bool ok;
  // All zeros wherever ok is false, because a failed parse still writes its output.
  std::array<float, N> expected;
};

using TextPairCase = BraceCase<2>;
using TextQuadCase = BraceCase<4>;

class PairParsing : public ::testing::TestWithParam<TextPairCase> {};
class QuadParsing : public ::testing::TestWithParam<TextQuadCase> {};

TEST_P(PairParsing, ReadsOrZeroes) {
  // Starting from -1 shows whether a failed parse really zeroes the output or just leaves it
  // alone.
  std::array<float, 2> out{-1, -1};
  EXPECT_EQ(engine::parseFloatPair(GetParam().text, out), GetParam().ok);
  EXPECT_EQ(out, GetParam().expected);
}

TEST_P(QuadParsing, ReadsOrZeroes) {
  std::array<float, 4> out{-1, -1, -1, -1};
  EXPECT_EQ(engine::parseFloatQuad(GetParam().text, out), GetParam().ok);
  EXPECT_EQ(out, GetParam().expected);
}

// White space may stand around braces and numbers, but any other text after the closing brace
// fails the whole reading. Failure is all or nothing: in "{1,b}" the first number is readable, yet
// the result is {0, 0} and not {1, 0}.
const TextPairCase kPairCases[] = {
    {"Integers", "{1,2}", true, {1, 2}},
    {"WrittenPointForm", "{12.500,-0.250}", true, {12.5f, -0.25f}},
    {"WrittenSizeForm", "{640.00,1136.00}", true, {640, 1136}},
    {"WhiteSpaceAround", " { 3 ,\t4 } ", true, {3, 4}},
    {"Exponent", "{1e2,-5E-1}", true, {100, -0.5f}},
    {"Null", nullptr, false, {0, 0}},
    {"Empty", "", false, {0, 0}},
    {"EmptyBraces", "{}", false, {0, 0}},
    {"OneNumber", "{1}", false, {0, 0}},
    {"MissingSecond", "{1,}", false, {0, 0}},
    {"MissingFirst", "{,2}", false, {0, 0}},
    {"Unclosed", "{1,2", false, {0, 0}},
    {"NoBraces", "1,2", false, {0, 0}},
    {"ThreeNumbers", "{1,2,3}", false, {0, 0}},
    {"Letters", "{a,b}", false, {0, 0}},
    {"HalfLetters", "{1,b}", false, {0, 0}},
    {"TrailingText", "{1,2}x", false, {0, 0}},
    {"RectangleText", "{{1,2},{3,4}}", false, {0, 0}},
};

// The nesting is required, so four numbers in one pair of braces fail, and so does a missing comma
// between the inner pairs. "{{1,2},{3,x}}" has three good numbers and must still give four zeros.
const TextQuadCase kTextQuadCases[] = {
    {"Integers", "{{1,2},{3,4}}", true, {1, 2, 3, 4}},
    {"WrittenRectForm", "{{0.00,-10.50},{100.25,20.00}}", true, {0, -10.5f, 100.25f, 20}},
    {"WhiteSpaceAround", " { {1, 2} , {3 ,4} } ", true, {1, 2, 3, 4}},
    {"Null", nullptr, false, {0, 0, 0, 0}},
    {"Empty", "", false, {0, 0, 0, 0}},
    {"FlatFour", "{1,2,3,4}", false, {0, 0, 0, 0}},
    {"OnePair", "{{1,2}}", false, {0, 0, 0, 0}},
    {"PointText", "{1,2}", false, {0, 0, 0, 0}},
    {"Unclosed", "{{1,2},{3,4}", false, {0, 0, 0, 0}},
    {"ExtraBrace", "{{1,2},{3,4}}}", false, {0, 0, 0, 0}},
    {"LetterInSize", "{{1,2},{3,x}}", false, {0, 0, 0, 0}},
    {"MissingComma", "{{1,2}{3,4}}", false, {0, 0, 0, 0}},
};

// GoogleTest wants test names that are unique within a suite and made of letters and digits, so
// each name in the tables has to follow that.
template <typename Case>
std::string caseName(const ::testing::TestParamInfo<Case>& info) {
  return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(TextParse, PairParsing, ::testing::ValuesIn(kPairCases), caseName<TextPairCase>);
INSTANTIATE_TEST_SUITE_P(TextParse, QuadParsing, ::testing::ValuesIn(kTextQuadCases), caseName<TextQuadCase>);

}  // namespace

namespace {

TEST(StringGeometryReadings, ReadPointsSizesAndRectangles) {
  auto point = engine::__String::create("{12.5,-3}");
  // Both coordinates are exact in binary floating point, so a plain equality check is enough.
  EXPECT_EQ(point->pointValue(), engine::Vec2(12.5f, -3.0f));
  auto size = engine::__String::create("{640, 1136}");
  EXPECT_TRUE(size->sizeValue().equals(engine::Size(640.0f, 1136.0f)));
  auto rect = engine::__String::create("{{1,2},{3,4}}");
  EXPECT_TRUE(rect->rectValue().equals(engine::Rect(1.0f, 2.0f, 3.0f, 4.0f)));
  // Text that cannot be parsed gives the zero value of each geometry type, with no separate sign
  // of failure.
  auto garbage = engine::__String::create("{1,");
  EXPECT_EQ(garbage->pointValue(), engine::Vec2::ZERO);
  EXPECT_TRUE(garbage->rectValue().equals(engine::Rect::ZERO));
}

}  // namespace
