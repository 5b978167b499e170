/*
 * Checks sprites from their source to the screen: frames from atlas lists, images and raw pixels
 * become textures, and textures decide a sprite's quad, tint and blending. The atlas tests load a
 * list into the shared frame cache first and then look frames up by name, since a sprite made from
 * a frame name depends on that cache. Failure tests capture the log around the failing call and
 * check both the null or missing result and the line that explains it. The later tests draw a
 * scene to see whether a sprite's quad is queued at all, and end with the keys of the texture
 * cache.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "engine/2d/Sprite.h"
#include "engine/2d/SpriteFrame.h"
#include "engine/2d/SpriteFrameCache.h"
#include "engine/EngineTestSupport.h"
#include "engine/SceneTestSupport.h"
#include "engine/math/MathTestSupport.h"
#include "engine/platform/FileUtils.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"
#include "support/LogCapture.h"

namespace {

using engine::Rect;
using engine::RefPtr;
using engine::Sprite;
using engine::SpriteFrameCache;
using engine::Vec2;

class AtlasTest : public enginetest::HeadlessEngineTest {
 protected:
  static SpriteFrameCache* cache() { return SpriteFrameCache::getInstance(); }
};

// Texture coordinates are atlas pixels divided by 64 across and 32 down, with v growing downwards.
// The plain 16 × 16 frame at the atlas origin therefore ends at u 16 / 64 = 0.25, and its bottom
// corners have v 16 / 32 = 0.5.
struct QuadCase {
  const char* name;
  const char* plist;
  const char* frame;
  bool flipX;
  engine::Size contentSize;
  Rect vertices;  // bottom-left corner and size, in the sprite's space
  // Texture coordinates of the corners bl, br, tl, tr.
  Vec2 bl, br, tl, tr;
};

class AtlasSpriteQuads : public AtlasTest, public ::testing::WithParamInterface<QuadCase> {};

TEST_P(AtlasSpriteQuads, PlaceTheFramePixels) {
  const QuadCase& c = GetParam();
  cache()->addSpriteFramesWithFile(c.plist);
  RefPtr<Sprite> sprite(Sprite::createWithSpriteFrameName(c.frame));
  ASSERT_TRUE(sprite);
  // Flipping mirrors the kept part within the original size, not just its texture. The trimmed
  // frame's x range 20..28 in a width of 32 becomes 4..12, and the left and right u values change
  // places.
  sprite->setFlippedX(c.flipX);
  EXPECT_TRUE(mathtest::near(Vec2(sprite->getContentSize().width, sprite->getContentSize().height),
                             Vec2(c.contentSize.width, c.contentSize.height)));
  EXPECT_TRUE(mathtest::near(sprite->getAnchorPoint(), Vec2(0.5f, 0.5f)));
  const engine::V3F_C4B_T2F_Quad& quad = sprite->getQuad();
  // Two opposite corners are enough to rebuild the rectangle because the quad is upright in the
  // sprite's space; a turned frame is turned back through its texture coordinates, not its
  // vertices.
  Rect vertices(quad.bl.vertices.x, quad.bl.vertices.y, quad.tr.vertices.x - quad.bl.vertices.x,
                quad.tr.vertices.y - quad.bl.vertices.y);
  EXPECT_TRUE(mathtest::near(vertices, c.vertices));
  auto uv = [](const engine::V3F_C4B_T2F& v) { return Vec2(v.texCoords.u, v.texCoords.v); };
  EXPECT_TRUE(mathtest::near(uv(quad.bl), c.bl)) << "bottom left";
  EXPECT_TRUE(mathtest::near(uv(quad.br), c.br)) << "bottom right";
  EXPECT_TRUE(mathtest::near(uv(quad.tl), c.tl)) << "top left";
  EXPECT_TRUE(mathtest::near(uv(quad.tr), c.tr)) << "top right";
}

// The atlas is 64 × 32 (see fixtures/make_fixtures.py).
const QuadCase kQuadCases[] = {
    {"Plain",
     "atlas.plist",
     "plain.png",
     false,
     {16, 16},
     {0, 0, 16, 16},
     {0, 0.5f},
     {0.25f, 0.5f},
     {0, 0},
     {0.25f, 0}},
    // Stored turned clockwise in an 8 × 16 region at (16, 0): the frame's bottom-left
    // corner is the region's top-left one.
    {"Rotated",
     "atlas.plist",
     "quadrants.png",
     false,
     {16, 8},
     {0, 0, 16, 8},
     {0.25f, 0},
     {0.25f, 0.5f},
     {0.375f, 0},
     {0.375f, 0.5f}},
    {"RotatedFormat3",
     "atlas_format3.plist",
     "quadrants.png",
     false,
     {16, 8},
     {0, 0, 16, 8},
     {0.25f, 0},
     {0.25f, 0.5f},
     {0.375f, 0},
     {0.375f, 0.5f}},
    // The kept 8 × 8 part sits where it was in the 32 × 32 original: x 20..28, y 20..28 (y up).
    {"Trimmed",
     "atlas.plist",
     "trimmed.png",
     false,
     {32, 32},
     {20, 20, 8, 8},
     {0.5f, 0.25f},
     {0.625f, 0.25f},
     {0.5f, 0},
     {0.625f, 0}},
    {"TrimmedFlipped",
     "atlas.plist",
     "trimmed.png",
     true,
     {32, 32},
     {4, 20, 8, 8},
     {0.625f, 0.25f},
     {0.5f, 0.25f},
     {0.625f, 0},
     {0.5f, 0}},
    {"TrimmedFormat3",
     "atlas_format3.plist",
     "trimmed.png",
     false,
     {32, 32},
     {20, 20, 8, 8},
     {0.5f, 0.25f},
     {0.625f, 0.25f},
     {0.5f, 0},
     {0.625f, 0}},
};

INSTANTIATE_TEST_SUITE_P(Frames, AtlasSpriteQuads, ::testing::ValuesIn(kQuadCases), mathtest::CaseName());

TEST_F(AtlasTest, LoadsEveryFrameOnceWithTheAtlasTexture) {
  cache()->addSpriteFramesWithFile("atlas.plist");
  EXPECT_TRUE(cache()->isSpriteFramesWithFileLoaded("atlas.plist"));
  engine::SpriteFrame* plain = cache()->getSpriteFrameByName("plain.png");
  ASSERT_NE(plain, nullptr);
  // Frames of one atlas must share one texture object, which is what lets their sprites be drawn
  // from the same texture.
  for (const char* name : {"quadrants.png", "trimmed.png", "half.png"}) {
    ASSERT_NE(cache()->getSpriteFrameByName(name), nullptr) << name;
    EXPECT_EQ(cache()->getSpriteFrameByName(name)->getTexture(), plain->getTexture());
  }
  engine::Texture2D* texture = plain->getTexture();
  EXPECT_EQ(texture->getPixelsWide(), 64);
  EXPECT_EQ(texture->getPixelsHigh(), 32);
  EXPECT_TRUE(texture->hasPendingUpload()) << "headless: the pixels wait for a context";
  EXPECT_EQ(director()->getTextureCache()->getTextureForKey("atlas.png"), texture);

  // Loading again changes nothing.
  cache()->addSpriteFramesWithFile("atlas.plist");
  // The same pointer means the second load kept the existing frame object instead of replacing it
  // with an equal one.
  EXPECT_EQ(cache()->getSpriteFrameByName("plain.png"), plain);
}

// Both lists define trimmed.png. The list loaded first wins, so a frame already handed out is not
// swapped for another under the same name.
TEST_F(AtlasTest, FirstFrameOfANameStays) {
  cache()->addSpriteFramesWithFile("atlas.plist");
  engine::SpriteFrame* first = cache()->getSpriteFrameByName("trimmed.png");
  cache()->addSpriteFramesWithFile("atlas_format3.plist");
  EXPECT_EQ(cache()->getSpriteFrameByName("trimmed.png"), first);
}

// An atlas that cannot be loaded adds nothing, and one line names the file at fault by its full
// path: the list, or the image it leads to.
struct MissingCase {
  const char* name;
  std::string plistText;  // written to a temporary file; empty: no file at all
  const char* named;      // the file at fault: "list" or "image"
  const char* logFragment;
  bool advised;  // the line ends with what to do
};

class AtlasFailures : public AtlasTest, public ::testing::WithParamInterface<MissingCase> {};

TEST_P(AtlasFailures, AreLoggedOnceAndAddNothing) {
  const MissingCase& c = GetParam();
  // The case name keeps each temporary list apart from those of the other cases.
  std::string path = ::testing::TempDir() + "/qk-atlas-" + c.name + ".plist";
  if (!c.plistText.empty()) {
    ASSERT_TRUE(engine::FileUtils::getInstance()->writeStringToFile(c.plistText, path));
  }
  // The log names files by full path, so the expected path is resolved the same way, for the list
  // that does not exist too.
  const std::string list = engine::FileUtils::getInstance()->fullPathForFilename(
      c.plistText.empty() ? std::string("no-such-atlas.plist") : path);
  // The list text names no image, so the image is looked for beside the list under the same base
  // name: dropping the six characters of ".plist" and adding ".png" gives its path.
  const std::string named = std::string(c.named) == "list" ? list : list.substr(0, list.size() - 6) + ".png";
  // Capturing starts only after the file is written and the path resolved, so the single expected
  // line can come only from loading the atlas.
  LogCapture log;
  cache()->addSpriteFramesWithFile(list);
  ASSERT_EQ(log.lines().size(), 1u) << ::testing::PrintToString(log.lines());
  const std::string line = log.lines()[0];
  EXPECT_NE(line.find("\"" + named + "\""), std::string::npos) << line;
  EXPECT_NE(line.find(c.logFragment), std::string::npos) << line;
  if (c.advised) {
    const std::string whatToDo = ": " + engine::copyAgainAdvice(named);
    // The advice must be the end of the line. Taking the smaller of the two sizes keeps the
    // subtraction from wrapping below zero when the line is shorter than the advice, so the check
    // fails normally instead of substr throwing.
    EXPECT_EQ(line.substr(line.size() - std::min(line.size(), whatToDo.size())), whatToDo) << line;
  }
  // The list with the missing image does define f.png, so this shows that a readable list adds no
  // frames when its texture cannot be loaded.
  EXPECT_EQ(cache()->getSpriteFrameByName("f.png"), nullptr);
  EXPECT_FALSE(cache()->isSpriteFramesWithFileLoaded(list));
}

INSTANTIATE_TEST_SUITE_P(
    Files, AtlasFailures,
    ::testing::Values(MissingCase{"MissingList", "", "list", "cannot read", true},
                      MissingCase{"BrokenXml", "<plist><dict><key>frames</key></plist>", "list", "is not a frame list",
                                  false},
                      MissingCase{"MissingTexture",
                                  "<plist><dict><key>frames</key><dict><key>f.png</key><dict><key>frame</key>"
                                  "<string>{{0,0},{1,1}}</string></dict></dict></dict></plist>",
                                  "image", "cannot read", true}),
    mathtest::CaseName());

TEST_F(AtlasTest, MissingFrameIsNullWithALogLine) {
  LogCapture log;
  EXPECT_EQ(Sprite::createWithSpriteFrameName("QKModelSprite_ID12"), nullptr);
  EXPECT_TRUE(log.containsFragment("QKModelSprite_ID12"));
}

class SpriteTest : public enginetest::HeadlessEngineTest {};

TEST_F(SpriteTest, ImagesFromFilesArePremultipliedAndBlendSo) {
  RefPtr<Sprite> sprite(Sprite::create("atlas.png"));
  ASSERT_TRUE(sprite);
  EXPECT_EQ(sprite->getBlendFunc(), engine::BlendFunc::ALPHA_PREMULTIPLIED);
  RefPtr<engine::Image> image(new engine::Image());
  // RefPtr holds a reference of its own, so the one from new is given up here and the image is
  // freed with the RefPtr. The textures made with new below follow the same pattern.
  image->release();
  ASSERT_TRUE(image->initWithImageFile("atlas.png"));
  EXPECT_TRUE(image->hasPremultipliedAlpha());
  // "half": white at alpha 128 becomes 128 grey at alpha 128; opaque pixels keep their colour.
  EXPECT_EQ(image->getPixelRGBA(48, 0), 0x80808080u);
  // Red is the highest byte and alpha the lowest, so this is opaque cyan. Read the other way round
  // it would be full colour under zero alpha, which premultiplied pixels cannot hold.
  EXPECT_EQ(image->getPixelRGBA(0, 0), 0x00FFFFFFu);
  EXPECT_EQ(image->getPixelRGBA(63, 31), 0x00000000u);
}

TEST_F(SpriteTest, RawPixelsKeepStraightAlphaAndBlendSo) {
  RefPtr<engine::Texture2D> texture(new engine::Texture2D());
  texture->release();
  const unsigned char pixel[4] = {255, 0, 0, 128};
  texture->initWithData(pixel, 4, 1, 1);
  // The sprite takes its blending from the texture: raw data given without a premultiplied flag
  // counts as straight alpha, unlike an image read from a file.
  RefPtr<Sprite> sprite(Sprite::createWithTexture(texture.get()));
  EXPECT_EQ(sprite->getBlendFunc(), engine::BlendFunc::ALPHA_NON_PREMULTIPLIED);
  // With straight alpha the opacity stays out of the colour.
  sprite->setOpacity(100);
  EXPECT_EQ(sprite->getQuad().bl.colors, engine::Color4B(255, 255, 255, 100));
}

TEST_F(SpriteTest, OnePixelTextureStretchedOverARectangle) {
  RefPtr<Sprite> sprite(Sprite::create());
  RefPtr<engine::Texture2D> texture(new engine::Texture2D());
  texture->release();
  const unsigned char color[4] = {10, 20, 30, 255};
  texture->initWithData(color, 4, 1, 1);
  sprite->setTexture(texture.get());
  // The rectangle is far larger than the 1 × 1 texture; the content size and the quad must follow
  // the rectangle and not be clamped to the texture's pixels.
  sprite->setTextureRect(Rect(0, 0, 200, 50));
  EXPECT_TRUE(mathtest::near(Vec2(sprite->getContentSize().width, sprite->getContentSize().height), Vec2(200, 50)));
  EXPECT_TRUE(mathtest::near(Vec2(sprite->getQuad().tr.vertices.x, sprite->getQuad().tr.vertices.y), Vec2(200, 50)));
}

TEST_F(SpriteTest, TintMultipliesTheColour) {
  RefPtr<Sprite> sprite(Sprite::create("atlas.png"));
  ASSERT_TRUE(sprite);
  sprite->setColor(engine::Color3B(128, 128, 128));
  EXPECT_EQ(sprite->getQuad().tr.colors, engine::Color4B(128, 128, 128, 255));
  sprite->setOpacity(0);
  // The file's texture is premultiplied, so opacity scales the colour as well: 128 × 0 / 255 = 0
  // in every channel. A straight-alpha texture would keep 128 here and change only alpha.
  EXPECT_EQ(sprite->getQuad().tr.colors, engine::Color4B(0, 0, 0, 0));
}

TEST_F(SpriteTest, MissingImageGivesNoSprite) {
  LogCapture log;
  EXPECT_EQ(Sprite::create("no-such-image.png"), nullptr);
  EXPECT_TRUE(log.containsFragment("no-such-image.png"));
}

TEST_F(SpriteTest, SpriteWithoutTextureDrawsNothing) {
  enginetest::SpriteNames names;
  RefPtr<engine::Scene> scene(engine::Scene::create());
  scene->addChild(Sprite::create());
  enginetest::drawOneFrame(scene.get());
  EXPECT_EQ(names.drawn(), "");
}

// Whether a sprite's quad is queued, by its texture's alpha, its blending, its opacity and its
// program: a quad is left out only where it could not change a pixel.
struct TransparentSpriteCase {
  const char* name;
  bool premultipliedTexture;
  const engine::BlendFunc* blend;  // null: the one the texture brings
  std::uint8_t opacity;
  bool programOfItsOwn;  // a program state set on the sprite, not the sprite's
  bool queued;
};

class TransparentSprites : public SpriteTest, public ::testing::WithParamInterface<TransparentSpriteCase> {};

TEST_P(TransparentSprites, AreQueuedUnlessTheyCannotShow) {
  const TransparentSpriteCase& c = GetParam();
  RefPtr<engine::Texture2D> texture(new engine::Texture2D());
  texture->release();
  const unsigned char pixel[4] = {255, 255, 255, 255};
  texture->initWithData(pixel, 4, 1, 1, c.premultipliedTexture);
  enginetest::SpriteNames names;
  RefPtr<engine::Scene> scene(engine::Scene::create());
  Sprite* sprite = names.make('s', texture.get());
  // Set after the sprite has its texture, so the case's blending replaces the one the texture
  // brought.
  if (c.blend != nullptr) sprite->setBlendFunc(*c.blend);
  // Passing null still counts as setting a program state from outside. Such a sprite has to be
  // queued even at opacity 0, because its tint no longer tells what would be drawn.
  if (c.programOfItsOwn) sprite->setGLProgramState(nullptr);
  sprite->setOpacity(c.opacity);
  scene->addChild(sprite);
  enginetest::drawOneFrame(scene.get());
  EXPECT_EQ(names.drawn(), c.queued ? "s" : "");
  // Shown again, it is queued again.
  sprite->setOpacity(1);
  // Opacity 1 of 255 is the faintest visible value. Drawing the same sprite again shows that being
  // left out is decided anew for a frame and does not stick.
  enginetest::drawOneFrame(scene.get());
  EXPECT_EQ(names.drawn(), "s");
}

// A hidden sprite may be skipped only if blending leaves the target as it was. Premultiplied
// blending adds the source colour whole, so a straight-alpha white tint at opacity 0 still adds
// 255. With blending disabled the source overwrites the target. Under straight blending the source
// is multiplied by alpha 0 and the target is kept, so nothing changes.
const TransparentSpriteCase kTransparentSpriteCases[] = {
    {"StraightAlphaHidden", false, nullptr, 0, false, false},
    {"StraightAlphaFaint", false, nullptr, 1, false, true},
    {"PremultipliedHidden", true, nullptr, 0, false, false},
    {"PremultipliedFaint", true, nullptr, 1, false, true},
    // The tint of a straight-alpha texture keeps its colour, which this blending adds.
    {"StraightAlphaUnderPremultipliedBlending", false, &engine::BlendFunc::ALPHA_PREMULTIPLIED, 0, false, true},
    {"PremultipliedUnderStraightBlending", true, &engine::BlendFunc::ALPHA_NON_PREMULTIPLIED, 0, false, false},
    {"OpaqueHidden", false, &engine::BlendFunc::DISABLE, 0, false, true},
    {"AProgramOfItsOwnHidden", false, nullptr, 0, true, true},
};

INSTANTIATE_TEST_SUITE_P(Blending, TransparentSprites, ::testing::ValuesIn(kTransparentSpriteCases),
                         [](const ::testing::TestParamInfo<TransparentSpriteCase>& info) { return info.param.name; });

TEST_F(SpriteTest, TextureCacheKeysByFullPathAndByGivenKey) {
  engine::TextureCache* textures = director()->getTextureCache();
  engine::Texture2D* first = textures->addImage("atlas.png");
  ASSERT_NE(first, nullptr);
  // The relative name and the resolved path must reach the same entry, or one image would be held
  // as two textures.
  EXPECT_EQ(textures->addImage(engine::FileUtils::getInstance()->fullPathForFilename("atlas.png")), first);
  RefPtr<engine::Image> image(new engine::Image());
  image->release();
  // Four pixels of four bytes each make the 16 bytes of a 2 × 2 image.
  const unsigned char white[16] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
  ASSERT_TRUE(image->initWithRawData(white, 16, 2, 2, 8));
  engine::Texture2D* dummy = textures->addImage(image.get(), "Vornhale Dummy Texture");
  ASSERT_NE(dummy, nullptr);
  EXPECT_EQ(textures->getTextureForKey("Vornhale Dummy Texture"), dummy);
  // A key already in use wins over the image passed in, so callers can repeat the call without
  // making a second texture.
  EXPECT_EQ(textures->addImage(image.get(), "Vornhale Dummy Texture"), dummy) << "the cached texture is returned";
  EXPECT_FALSE(dummy->hasPremultipliedAlpha());
  // Parameters set once stay with the cached texture.
  dummy->setTexParameters({GL_LINEAR, GL_LINEAR, GL_REPEAT, GL_REPEAT});
  // Parameters belong to the shared texture, so whoever fetches it by this key later gets the
  // repeat wrapping as well.
  EXPECT_EQ(textures->getTextureForKey("Vornhale Dummy Texture")->getTexParameters().wrapS, GLuint{GL_REPEAT});
  // A lookup by key only searches the cache: an unknown key gives null.
  EXPECT_EQ(textures->getTextureForKey("not-cached.png"), nullptr);
}

}  // namespace
