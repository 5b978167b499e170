/*
 * Builds small property-list documents in memory, reads them with parsePropertyList and
 * readAtlasFrameList, and compares the resulting frames, or the error text, with what a case
 * expects. Reading takes two steps: the text must first parse into a document, and only then is
 * that document turned into a frame list or refused. Table-driven suites hold the geometry of
 * formats 0 to 3 and the refused documents, while single tests cover frame order, aliases, the
 * choice of texture name and entries that are skipped.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/2d/AtlasFrameList.h"
#include "engine/math/MathTestSupport.h"
#include "engine/platform/PropertyList.h"

namespace {

using engine::Rect;
using engine::Size;
using engine::Vec2;

// Wraps frame entries in a whole document, pasting the text in unescaped, so frameEntries and
// extraMetadata must be well-formed runs of key and value elements. The extra metadata lands
// beside the format number in the same dictionary. Empty entries leave an empty frames dictionary:
// atlas("", 4) still has its frames key, so only the format number can be at fault.
std::string atlas(const std::string& frameEntries, int format, const std::string& extraMetadata = "") {
  return "<plist version=\"1.0\"><dict><key>frames</key><dict>" + frameEntries +
         "</dict><key>metadata</key><dict><key>format</key><integer>" + std::to_string(format) + "</integer>" +
         extraMetadata + "</dict></dict></plist>";
}

struct FormatCase {
  const char* name;
  std::string document;
  Rect rect;
  bool rotated;
  Vec2 offset;
  Size originalSize;
};

class AtlasFormats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(AtlasFormats, ReadTheFrameGeometry) {
  const FormatCase& c = GetParam();
  auto document = engine::parsePropertyList(c.document);
  ASSERT_TRUE(document);
  std::string error;
  auto list = engine::readAtlasFrameList(*document, &error);
  ASSERT_TRUE(list) << error;
  ASSERT_EQ(list->frames.size(), 1u);
  const engine::AtlasFrameDefinition& frame = list->frames[0];
  EXPECT_EQ(frame.name, "f.png");
  EXPECT_TRUE(mathtest::near(frame.rect, c.rect));
  EXPECT_EQ(frame.rotated, c.rotated);
  EXPECT_TRUE(mathtest::near(frame.offset, c.offset));
  EXPECT_TRUE(mathtest::near(Vec2(frame.originalSize.width, frame.originalSize.height),
                             Vec2(c.originalSize.width, c.originalSize.height)));
}

// The expected rectangle repeats the document's width and height even for rotated frames:
// {{16,0},{16,8}} with rotated true stays 16 by 8. In format 0 a stored original width of -20
// comes out as 20. A format 2 entry with no sourceSize takes its frame size, 7 by 9, with a zero
// offset.
const FormatCase kFormatCases[] = {
    {"Format0NegativeOriginalSize",
     atlas("<key>f.png</key><dict><key>x</key><real>4</real><key>y</key><real>6</real><key>width</key><real>10</real>"
           "<key>height</key><real>12</real><key>offsetX</key><real>1.5</real><key>offsetY</key><real>-2</real>"
           "<key>originalWidth</key><real>-20</real><key>originalHeight</key><real>24</real></dict>",
           0),
     {4, 6, 10, 12},
     false,
     {1.5f, -2},
     {20, 24}},
    {"Format1NeverRotates",
     atlas("<key>f.png</key><dict><key>frame</key><string>{{1,2},{3,4}}</string><key>offset</key><string>{0,1}</string>"
           "<key>rotated</key><true/><key>sourceSize</key><string>{5,6}</string></dict>",
           1),
     {1, 2, 3, 4},
     false,
     {0, 1},
     {5, 6}},
    {"Format2RotatedTrimmed",
     atlas("<key>f.png</key><dict><key>frame</key><string>{{16,0},{16,8}}</string><key>offset</key>"
           "<string>{8,8}</string><key>rotated</key><true/><key>sourceColorRect</key><string>{{20,4},{8,8}}</string>"
           "<key>sourceSize</key><string>{32,32}</string></dict>",
           2),
     {16, 0, 16, 8},
     true,
     {8, 8},
     {32, 32}},
    {"Format2WithoutSourceSizeIsUntrimmed",
     atlas("<key>f.png</key><dict><key>frame</key><string>{{0,0},{7,9}}</string></dict>", 2),
     {0, 0, 7, 9},
     false,
     {0, 0},
     {7, 9}},
    {"Format3SizeAndPlaceApart",
     atlas("<key>f.png</key><dict><key>spriteOffset</key><string>{-3,2}</string><key>spriteSize</key>"
           "<string>{10,20}</string><key>spriteSourceSize</key><string>{16,24}</string><key>textureRect</key>"
           "<string>{{30,40},{10,20}}</string><key>textureRotated</key><true/></dict>",
           3),
     {30, 40, 10, 20},
     true,
     {-3, 2},
     {16, 24}},
};

INSTANTIATE_TEST_SUITE_P(Formats, AtlasFormats, ::testing::ValuesIn(kFormatCases), mathtest::CaseName());

// The names run b, b2, a: document order rather than alphabetical, with an alias placed right
// after the entry that lists it. Two entries therefore give three frames.
TEST(AtlasFrameList, KeepsFrameOrderAliasesAndTheTextureName) {
  auto document = engine::parsePropertyList(
      atlas("<key>b.png</key><dict><key>spriteSize</key><string>{1,1}</string><key>textureRect</key>"
            "<string>{{0,0},{1,1}}</string><key>aliases</key><array><string>b2.png</string></array></dict>"
            "<key>a.png</key><dict><key>spriteSize</key><string>{1,1}</string><key>textureRect</key>"
            "<string>{{1,0},{1,1}}</string></dict>",
            3, "<key>textureFileName</key><string>sheet.png</string>"));
  ASSERT_TRUE(document);
  auto list = engine::readAtlasFrameList(*document);
  ASSERT_TRUE(list);
  EXPECT_EQ(list->textureFileName, "sheet.png");
  ASSERT_EQ(list->frames.size(), 3u);
  EXPECT_EQ(list->frames[0].name, "b.png");
  EXPECT_EQ(list->frames[1].name, "b2.png");
  EXPECT_EQ(list->frames[2].name, "a.png");
}

// Both names are present and the real one wins. The empty frames dictionary also shows that a list
// without frames is still accepted.
TEST(AtlasFrameList, PrefersTheRealTextureName) {
  auto document =
      engine::parsePropertyList(atlas("", 2,
                                      "<key>textureFileName</key><string>old.png</string><key>realTextureFileName</key>"
                                      "<string>real.png</string>"));
  ASSERT_TRUE(document);
  auto list = engine::readAtlasFrameList(*document);
  ASSERT_TRUE(list);
  EXPECT_EQ(list->textureFileName, "real.png");
}

// A string where a frame dictionary belongs drops that one entry and leaves the list readable, so
// f.png moves up to index 0.
TEST(AtlasFrameList, SkipsEntriesThatAreNotDictionaries) {
  auto document =
      engine::parsePropertyList(atlas("<key>bad.png</key><string>x</string><key>f.png</key><dict><key>frame</key>"
                                      "<string>{{0,0},{1,1}}</string></dict>",
                                      2));
  ASSERT_TRUE(document);
  auto list = engine::readAtlasFrameList(*document);
  ASSERT_TRUE(list);
  ASSERT_EQ(list->frames.size(), 1u);
  EXPECT_EQ(list->frames[0].name, "f.png");
}

struct BadListCase {
  const char* name;
  std::string document;
  const char* errorFragment;
};

class BadAtlasFrameList : public ::testing::TestWithParam<BadListCase> {};

TEST_P(BadAtlasFrameList, IsRefused) {
  auto document = engine::parsePropertyList(GetParam().document);
  // The document itself must parse, so that the refusal comes from the frame list reader and not
  // from the parser.
  ASSERT_TRUE(document);
  std::string error;
  EXPECT_FALSE(engine::readAtlasFrameList(*document, &error));
  EXPECT_NE(error.find(GetParam().errorFragment), std::string::npos) << error;
}

// Format 4 is the first number past the 0 to 3 that the format table reads. The two array cases
// have no metadata either, and the message must still name frames.
INSTANTIATE_TEST_SUITE_P(
    Documents, BadAtlasFrameList,
    ::testing::Values(BadListCase{"NoFrames", "<plist><dict><key>metadata</key><dict/></dict></plist>", "frames"},
                      BadListCase{"FramesNotADictionary", "<plist><dict><key>frames</key><array/></dict></plist>",
                                  "frames"},
                      BadListCase{"UnknownFormat", atlas("", 4), "format 4"},
                      BadListCase{"TopIsAnArray", "<plist><array/></plist>", "frames"}),
    [](const ::testing::TestParamInfo<BadListCase>& info) { return std::string(info.param.name); });

}  // namespace
