/*
 * Covers text set in bitmap fonts, from the font description to the placed letter sprites. The
 * parsing half feeds font text to parseBMFont and checks either the definition it fills or a piece
 * of its error message. The label half builds LabelBMFont objects from font files and reads the
 * result back out of their child sprites, whose page rectangles tell which letter each one shows.
 * It also holds what labels share and keep over time: one cached font and texture, reused sprites,
 * inherited colour and order, and a single log line for a missing file or character.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/2d/BMFontCache.h"
#include "engine/2d/BMFontFile.h"
#include "engine/2d/LabelBMFont.h"
#include "engine/2d/Sprite.h"
#include "engine/EngineTestSupport.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/platform/FileUtils.h"
#include "engine/renderer/TextureCache.h"
#include "support/LogCapture.h"

namespace {

using engine::BMFontDefinition;
using engine::LabelBMFont;
using engine::RefPtr;
using engine::Sprite;
using engine::TextHAlignment;

// --- The file format ---

struct ParseCase {
  const char* name;
  const char* text;
  const char* error;  // null when the text must read
};

class BMFontParsing : public ::testing::TestWithParam<ParseCase> {};

TEST_P(BMFontParsing, ReadsTheTextFormOrSaysWhatIsWrong) {
  BMFontDefinition font;
  std::string error;
  bool read = engine::parseBMFont(GetParam().text, font, error);
  if (GetParam().error == nullptr) {
    EXPECT_TRUE(read) << error;
  } else {
    EXPECT_FALSE(read);
    EXPECT_NE(error.find(GetParam().error), std::string::npos) << error;
  }
}

const ParseCase kParseCases[] = {
    {"Minimal", "common lineHeight=10\npage id=0 file=\"a.png\"\n", nullptr},
    {"WindowsLineEnds", "common lineHeight=10\r\npage id=0 file=a.png\r\nchar id=65 x=1\r\n", nullptr},
    {"ListsAndUnknownLinesAreSkipped",
     "info face=\"My Face\" padding=1,2,3,4\nfoo bar\ncommon lineHeight=10\npage id=0 file=a.png\n", nullptr},
    {"BinaryForm", "BMF\x03rest", "binary"},
    {"XmlForm", "<?xml version=\"1.0\"?><font/>", "XML"},
    {"NoCommonLine", "page id=0 file=a.png\n", "line height"},
    {"NoPage", "common lineHeight=10\n", "no page"},
    {"APageIdSkipped", "common lineHeight=10\npage id=1 file=b.png\n", "page 0 is missing"},
    {"AGlyphOnAPageThatIsNot",
     "common lineHeight=10\npage id=0 file=a.png\nchar id=65 x=0 y=0 width=1 height=1 page=1\n", "page 1"},
    // Numbers past what a glyph keeps name no page and no character, not page 0 or 'A'.
    {"AGlyphOnAPagePastEveryPage",
     "common lineHeight=10\npage id=0 file=a.png\nchar id=65 x=0 y=0 width=1 height=1 page=4294967296\n",
     "character 65 is on page 4294967296, which does not exist"},
    {"AGlyphIdPastEveryCharacter", "common lineHeight=10\npage id=0 file=a.png\nchar id=4294967361 x=0\n",
     "line 3: a character id must be from 0 to 4294967295"},
    {"ANegativeGlyphId", "common lineHeight=10\npage id=0 file=a.png\nchar id=-1 x=0\n", "line 3: a character id"},
    {"ANumberThatIsNot", "common lineHeight=10\npage id=0 file=a.png\nchar id=65 x=zero\n", "line 3: \"x\""},
    {"APageWithoutAFile", "common lineHeight=10\npage id=0\n", "file"},
};
INSTANTIATE_TEST_SUITE_P(Cases, BMFontParsing, ::testing::ValuesIn(kParseCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Kerning belongs to an ordered pair: 65 then 86 is 'A' then 'V' and gives -3, while 'V' then 'A'
// has no entry and gives 0. A character the font lacks yields a null glyph, and a quoted file name
// keeps its space.
TEST(BMFontParsing, KeepsGlyphsPagesAndKerning) {
  BMFontDefinition font;
  std::string error;
  ASSERT_TRUE(
      engine::parseBMFont("common lineHeight=20 base=16\n"
                          "page id=0 file=\"first page.png\"\npage id=1 file=second.png\n"
                          "char id=233 x=3 y=4 width=5 height=6 xoffset=-1 yoffset=2 xadvance=7 page=1\n"
                          "kerning first=65 second=86 amount=-3\n",
                          font, error))
      << error;
  EXPECT_EQ(font.lineHeight, 20.0f);
  EXPECT_EQ(font.base, 16.0f);
  EXPECT_EQ(font.pageFiles, (std::vector<std::string>{"first page.png", "second.png"}));
  const engine::BMFontGlyph* glyph = font.findGlyph(233);
  ASSERT_NE(glyph, nullptr);
  EXPECT_EQ(glyph->rect, engine::Rect(3, 4, 5, 6));
  EXPECT_EQ(glyph->xOffset, -1.0f);
  EXPECT_EQ(glyph->yOffset, 2.0f);
  EXPECT_EQ(glyph->xAdvance, 7.0f);
  EXPECT_EQ(glyph->page, 1);
  EXPECT_EQ(font.kerning('A', 'V'), -3.0f);
  EXPECT_EQ(font.kerning('V', 'A'), 0.0f);
  EXPECT_EQ(font.findGlyph('A'), nullptr);
}

// --- Labels ---

// fonts/font.fnt: line height 14; 'A' 8 × 10 at page x 0 (advance 9, 2 below the line's
// top), 'B' 6 × 10 at x 8 (1 right of the pen, advance 8), 'é' 6 × 12 at x 14, 'g'
// 6 × 12 at x 20 hanging 4 below the line's top; ' ' advances 5; A then B kern by −2.
constexpr const char* kFont = "fonts/font.fnt";

class Label : public enginetest::HeadlessEngineTest {
 protected:
  // The letters as "A 0,2 8x10 | B ..." in the label's space, named by their page rectangle.
  static std::string letters(const LabelBMFont* label) {
    std::string out;
    for (const engine::Node* child : label->getChildren()) {
      const auto* sprite = static_cast<const Sprite*>(child);
      const char* names[] = {"A", "B", "é", "g"};
      int x = static_cast<int>(sprite->getTextureRect().origin.x);
      // The left edge of the page rectangle identifies the letter, so kFont must keep its glyphs
      // at x 0, 8, 14 and 20; anything else prints as "?".
      const char* name = x == 0 ? names[0] : x == 8 ? names[1] : x == 14 ? names[2] : x == 20 ? names[3] : "?";
      // Boxes have y up from the label's bottom. A 10 high letter set 2 below the top of a 14 high
      // line starts at 14 - 2 - 10 = 2, and 'g' at 14 - 4 - 12 = -2, below the label.
      engine::Rect box = sprite->getBoundingBox();
      char text[64];
      std::snprintf(text, sizeof text, "%s%s %g,%g %gx%g", out.empty() ? "" : " | ", name, box.origin.x, box.origin.y,
                    box.size.width, box.size.height);
      out += text;
    }
    return out;
  }
};

struct LayoutCase {
  const char* name;
  const char* text;
  // Widest line allowed, or 0 for no wrapping. When set it also becomes the content width, as 20
  // does for lines only 15 wide.
  float width;
  TextHAlignment alignment;
  engine::Size contentSize;
  const char* letters;
};

class LabelLayout : public Label, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(LabelLayout, PlacesEveryLetterOnItsLine) {
  const LayoutCase& c = GetParam();
  LabelBMFont* label = LabelBMFont::create(c.text, kFont, c.width, c.alignment);
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->getContentSize(), c.contentSize);
  EXPECT_EQ(letters(label), c.letters);
}

// In "AB" the pen moves 9 for 'A', back 2 for kerning, and 'B' sits 1 to its right: 9 - 2 + 1 = 8,
// in a total width of 7 + 8 = 15. The missing 'x' in "AxB" changes nothing, kerning included, but
// a space parts the pair: 9 + 5 + 1 = 15. Centring "B", 8 wide, in 9 gives 0.5 + 1 = 1.5. "AB AB"
// would need 35, so at width 20 it breaks and both lines start at 2.5. "AAA" is cut after two, as
// 18 fits and 27 does not.
const LayoutCase kLayoutCases[] = {
    {"KerningPullsBCloser", "AB", 0, TextHAlignment::LEFT, {15, 14}, "A 0,2 8x10 | B 8,2 6x10"},
    {"SpaceAdvancesWithoutALetter", "A B", 0, TextHAlignment::LEFT, {22, 14}, "A 0,2 8x10 | B 15,2 6x10"},
    {"DescenderHangsBelow", "g", 0, TextHAlignment::LEFT, {7, 14}, "g 0,-2 6x12"},
    {"NonAsciiByUtf8", "\xC3\xA9", 0, TextHAlignment::LEFT, {7, 14}, "é 0,2 6x12"},
    {"MissingCharacterLeftOut", "AxB", 0, TextHAlignment::LEFT, {15, 14}, "A 0,2 8x10 | B 8,2 6x10"},
    {"NewlineStartsALine", "A\nB", 0, TextHAlignment::LEFT, {9, 28}, "A 0,16 8x10 | B 1,2 6x10"},
    {"ShorterLineCentred", "A\nB", 0, TextHAlignment::CENTER, {9, 28}, "A 0,16 8x10 | B 1.5,2 6x10"},
    {"ShorterLineRight", "A\nB", 0, TextHAlignment::RIGHT, {9, 28}, "A 0,16 8x10 | B 2,2 6x10"},
    {"WidthZeroNeverWraps",
     "AB AB AB",
     0,
     TextHAlignment::LEFT,
     {55, 14},
     "A 0,2 8x10 | B 8,2 6x10 | A 20,2 8x10 | B 28,2 6x10 | A 40,2 8x10 | B 48,2 6x10"},
    {"WrapsBetweenWordsWithinTheWidth",
     "AB AB",
     20,
     TextHAlignment::CENTER,
     {20, 28},
     "A 2.5,16 8x10 | B 10.5,16 6x10 | A 2.5,2 8x10 | B 10.5,2 6x10"},
    {"AWordWiderThanTheWidthIsCut",
     "AAA",
     20,
     TextHAlignment::LEFT,
     {20, 28},
     "A 0,16 8x10 | A 9,16 8x10 | A 0,2 8x10"},
    {"EmptyTextHasNoLetters", "", 0, TextHAlignment::LEFT, {0, 14}, ""},
};
INSTANTIATE_TEST_SUITE_P(Cases, LabelLayout, ::testing::ValuesIn(kLayoutCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A font that cannot be loaded: its labels are not made, and one line names the file at fault by
// its full path, with why, however many labels ask for the font.
struct FontFailureCase {
  const char* name;
  const char* fnt;
  const char* named;  // the file at fault, below the fixtures
  const char* why;    // the line's text after the file's name, before what to do
};

const FontFailureCase kFontFailures[] = {
    {"NoFontFile", "fonts/no_such_font.fnt", "fonts/no_such_font.fnt", "\": "},
    {"NoPageImage", "fonts/missing_page.fnt", "fonts/no_such_page.png", "\" (No such file or directory): "},
    {"NotAFont", "atlas.plist", "atlas.plist", "\": "},
};

class FontFailures : public Label, public ::testing::WithParamInterface<FontFailureCase> {};

TEST_P(FontFailures, LeaveTheLabelsOutAndNameTheFileOnce) {
  const FontFailureCase& c = GetParam();
  LogCapture log;
  for (int label = 0; label < 3; ++label) {
    auto* made = new LabelBMFont();
    EXPECT_FALSE(made->initWithString("0", c.fnt, 0, TextHAlignment::LEFT, engine::Vec2::ZERO));
    made->release();
  }
  const std::string named = engine::FileUtils::getInstance()->fullPathForFilename(c.named);
  ASSERT_EQ(log.lines().size(), 1u) << ::testing::PrintToString(log.lines());
  const std::string line = log.lines()[0];
  EXPECT_NE(line.find("\"" + named + c.why), std::string::npos) << line;
  const std::string whatToDo = engine::copyAgainAdvice(named);
  // Compares the end of the line. The min keeps the start position from wrapping below zero when
  // the line is shorter than the advice; the whole line is then compared.
  EXPECT_EQ(line.substr(line.size() - std::min(line.size(), whatToDo.size())), whatToDo) << line;
  EXPECT_EQ(engine::BMFontCache::getInstance()->getFontCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Files, FontFailures, ::testing::ValuesIn(kFontFailures),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Label, LabelsShareOneLoadOfTheFont) {
  LabelBMFont* first = LabelBMFont::create("A", kFont);
  std::size_t textures = director()->getTextureCache()->getTextureCount();
  LabelBMFont* second = LabelBMFont::create("B", kFont);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(engine::BMFontCache::getInstance()->getFontCount(), 1u);
  EXPECT_EQ(director()->getTextureCache()->getTextureCount(), textures);
  EXPECT_EQ(static_cast<Sprite*>(first->getChildren()[0])->getTexture(),
            static_cast<Sprite*>(second->getChildren()[0])->getTexture());
}

TEST_F(Label, TextChangesReuseTheLetterSprites) {
  RefPtr<LabelBMFont> label(LabelBMFont::create("AB", kFont));
  // Only the RefPtr carries the label past this, and sprites held merely by the pool are gone, so
  // the pointers below show what the label itself keeps.
  engine::PoolManager::getInstance()->getCurrentPool()->clear();
  const engine::Node* first = label->getChildren()[0];
  const engine::Node* second = label->getChildren()[1];
  // Shrinking to one letter and growing to three must bring back the same two sprites in the same
  // places; only the third is new.
  label->setString("BA");
  label->setString("A");
  EXPECT_EQ(label->getChildrenCount(), 1u);
  label->setString("AAB");
  ASSERT_EQ(label->getChildrenCount(), 3u);
  EXPECT_EQ(label->getChildren()[0], first);
  EXPECT_EQ(label->getChildren()[1], second);
  EXPECT_EQ(letters(label.get()), "A 0,2 8x10 | A 9,2 8x10 | B 17,2 6x10");
  EXPECT_EQ(label->getString(), "AAB");
}

TEST_F(Label, LettersAddedLaterTakeTheGlobalZAndCameraMaskOfTheFirst) {
  LabelBMFont* label = LabelBMFont::create("A", kFont);
  // As the game does it: every child of the label.
  for (engine::Node* letter : label->getChildren()) letter->setGlobalZOrder(1.0f);
  label->setCameraMask(4);
  // Two letters are added here; the global order was set on the first sprite directly and not on
  // the label, so the new ones have to copy it.
  label->setString("ABA");
  for (const engine::Node* letter : label->getChildren()) {
    EXPECT_EQ(letter->getGlobalZOrder(), 1.0f);
    EXPECT_EQ(letter->getCameraMask(), 4);
  }
}

TEST_F(Label, OpacityAndColourReachEveryLetter) {
  LabelBMFont* label = LabelBMFont::create("A", kFont);
  label->setOpacity(100);
  label->setColor(engine::Color3B(255, 128, 0));
  label->setString("AB");
  for (const engine::Node* node : label->getChildren()) {
    const auto* letter = static_cast<const Sprite*>(node);
    EXPECT_EQ(letter->getDisplayedOpacity(), 100);
    EXPECT_EQ(letter->getDisplayedColor(), engine::Color3B(255, 128, 0));
    // The page is premultiplied: the tint in the quad is scaled by the opacity too.
    EXPECT_EQ(letter->getQuad().tl.colors, engine::Color4B(100, 50, 0, 100));
  }
}

TEST_F(Label, AlignmentAndWidthChangesLayOutAgain) {
  LabelBMFont* label = LabelBMFont::create("A\nB", kFont);
  label->setAlignment(TextHAlignment::RIGHT);
  EXPECT_EQ(letters(label), "A 0,16 8x10 | B 2,2 6x10");
  // The right edge moves to 30: 'A' starts at 30 - 9 = 21 and 'B' at 30 - 8 + 1 = 23.
  label->setWidth(30);
  EXPECT_EQ(label->getContentSize(), engine::Size(30, 28));
  EXPECT_EQ(letters(label), "A 21,16 8x10 | B 23,2 6x10");
}

TEST_F(Label, AMissingCharacterIsLoggedOnceForAllFrames) {
  LogCapture log;
  LabelBMFont* label = LabelBMFont::create("x", kFont);
  for (int frame = 0; frame < 3; ++frame) {
    // The text alternates between "Ax" and "xA", so the label meets 'x', character 120, again in a
    // changed text each time.
    label->setString(frame % 2 == 0 ? "Ax" : "xA");
  }
  int lines = 0;
  for (const std::string& line : log.lines()) lines += line.find("has no character 120") != std::string::npos;
  EXPECT_EQ(lines, 1);
}

}  // namespace
