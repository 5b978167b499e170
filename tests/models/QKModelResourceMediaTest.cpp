// The media of the resource models: the file paths built from a model's id (with the image
// format from the package held to a plain extension), and the engine objects the sprite, the
// atlas and the sprite container hand out, on a headless engine with files in a temporary
// data folder.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/2d/Action.h"
#include "engine/2d/Animation.h"
#include "engine/2d/LabelBMFont.h"
#include "engine/2d/Sprite.h"
#include "engine/2d/SpriteFrame.h"
#include "engine/2d/SpriteFrameCache.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/RefPtr.h"
#include "engine/director/Director.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/GLView.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"
#include "model/QKAttributeString.h"
#include "models/QKModelHostServices.h"
#include "models/QKModelLevelSection.h"
#include "models/QKModelResources.h"
#include "models/QKModelSpriteContainers.h"
#include "models/QKModelUnlockerLightLabelObjects.h"
#include "support/AttributeText.h"
#include "support/LogCapture.h"
#include "support/TestModels.h"

namespace {

namespace fs = std::filesystem;
using engine::Size;
using engine::Vec2;

// --- paths --------------------------------------------------------------------------------------

class ResourcePaths : public DataLayerTest {
 protected:
  // The caller names the model class, as in withId<QKModelSprite>(12). The id is fixed by hand so
  // that a test can spell out the whole expected path instead of building it the way the model
  // does.
  template <class T>
  static std::shared_ptr<T> withId(std::uint32_t id) {
    std::shared_ptr<T> model = T::create();
    model->setId(id);
    return model;
  }
};

// The id is joined to a folder, a class or atlas prefix and an extension. 4000000000 is above the
// largest signed 32-bit number, 2147483647, so an id printed as a signed int would show up here as
// a negative file name.
TEST_F(ResourcePaths, NameTheMediaFilesAfterTheId) {
  auto sprite = withId<QKModelSprite>(12);
  EXPECT_EQ(sprite->imagePath(), "data/images/QKModelSprite_ID12.png");
  EXPECT_EQ(sprite->effectImagePath(), "data/effects/QKModelSprite_ID12.png");
  EXPECT_EQ(sprite->frameName(), "QKModelSprite_ID12");
  EXPECT_EQ(withId<QKModelSound>(4000000000u)->filePath(), "data/sounds/QKModelSound_ID4000000000.mp3");
  auto atlas = withId<QKModelAtlas>(3);
  EXPECT_EQ(atlas->imagePath(), "data/atlases/atlas_ID3.png");
  EXPECT_EQ(atlas->plistPath(), "data/atlases/atlas_ID3.plist");
  EXPECT_EQ(withId<QKModelFont>(5)->filePath(), "data/fonts/QKModelFont_ID5.fnt");
  EXPECT_EQ(withId<QKModelMesh>(7)->filePath(), "data/meshes/QKModelMesh_ID7.obj");
}

// One value of the "Format" attribute, the extension the paths must then carry, and whether the
// model must complain about it. A refused format falls back to png.
struct MediaFormatCase {
  const char* label;
  const char* format;
  const char* extension;
  bool refused;
};

// The length limit lies between two rows: "JPEG2000" has 8 characters and is kept as it stands,
// case included, while "abcdefghi" has 9 and gives png.
const MediaFormatCase kMediaFormatCases[] = {
    {"jpg", "jpg", "jpg", false},
    {"upper_case_and_digits", "JPEG2000", "JPEG2000", false},
    // Outside text must not lead the path out of the data folder or onto another file.
    {"empty", "", "png", true},
    {"parent_folders", "../../../etc/passwd", "png", true},
    {"slash", "png/x", "png", true},
    {"second_extension", "pvr.ccz", "png", true},
    {"space", "we bp", "png", true},
    {"too_long", "abcdefghi", "png", true},
};

class SpriteFormat : public ResourcePaths, public ::testing::WithParamInterface<MediaFormatCase> {};

TEST_P(SpriteFormat, BecomesTheExtensionOnlyWhenItIsAShortRunOfLettersAndDigits) {
  const MediaFormatCase& c = GetParam();
  auto sprite = withId<QKModelSprite>(12);
  sprite->findAttributeOfType<QKAttributeString>("Format")->setValue(c.format, true);
  // The capture is created after the format has been set, so the warning looked for below has to
  // come from building the paths and not from storing the attribute.
  LogCapture log;
  EXPECT_EQ(sprite->imagePath(), std::string("data/images/QKModelSprite_ID12.") + c.extension);
  EXPECT_EQ(sprite->effectImagePath(), std::string("data/effects/QKModelSprite_ID12.") + c.extension);
  // The frame name carries no extension, so a refused format must leave the lookup in the frame
  // cache as it was.
  EXPECT_EQ(sprite->frameName(), "QKModelSprite_ID12");
  // Compared with the flag rather than just expected, so an accepted format that still writes the
  // warning fails too.
  EXPECT_EQ(log.containsFragment("sprite 12 has an unusable image format"), c.refused);
}

// The label of the case becomes the end of the test's name. GoogleTest wants such names unique
// within the suite and made of letters, digits and underscores, which is why the labels hold no
// spaces or dots.
INSTANTIATE_TEST_SUITE_P(ResourcePaths, SpriteFormat, ::testing::ValuesIn(kMediaFormatCases),
                         [](const auto& info) { return std::string(info.param.label); });

// --- children lists -------------------------------------------------------------------------------

struct SpriteListOwner {
  // Serves twice: as the key under which the registry finds the class, and as the test's name.
  const char* className;
  // Reaches the sprite list of a model known only as a QKModel. It returns a reference to the
  // model's own list, so a result must not be kept beyond the owner's life.
  const std::vector<std::shared_ptr<QKModelSprite>>& (*sprites)(const QKModel&);
};

// The casts are unchecked, so the class named in a row must be the class its lambda casts to. The
// written return type matters as well: without it the lambda would return a copy of the vector and
// no longer fit the function pointer.
const SpriteListOwner kSpriteListOwners[] = {
    {"QKModelAtlas", [](const QKModel& m) -> const auto& {return static_cast<const QKModelAtlas&>(m).sprites();
}  // namespace
}
, {"QKModelSpriteContainer",
   [](const QKModel& m) -> const auto& {return static_cast<const QKModelSpriteContainer&>(m).sprites();
}
}
,
}
;

class SpriteLists : public ResourcePaths, public ::testing::WithParamInterface<SpriteListOwner> {};

// The sprite list has to follow the children as they come and go. The sound placed between the two
// sprites is a child like them but must not appear in the list.
TEST_P(SpriteLists, FollowTheSpriteChildrenInTheirOrder) {
  // The registry entry is a factory, called here to make the owner. The result of find is not
  // checked, so a class name added to the table has to be registered.
  std::shared_ptr<QKModel> owner = controller()->registry().find(GetParam().className)->second();
  auto first = QKModelSprite::create(), second = QKModelSprite::create();
  owner->addChild(first, true);
  owner->addChild(QKModelSound::create(), true);
  owner->addChild(second, true);
  EXPECT_EQ(GetParam().sprites(*owner), (std::vector<std::shared_ptr<QKModelSprite>>{first, second}));
  owner->removeChild(first, true);
  EXPECT_EQ(GetParam().sprites(*owner), (std::vector<std::shared_ptr<QKModelSprite>>{second}));
  // Put back after its removal, the first sprite now stands behind the second, and the owner again
  // has two sprites and a sound for the clone to copy.
  owner->addChild(first, true);
  std::shared_ptr<QKModel> copy = owner->clone(true, false);
  // A clone must fill its own list from the children it received. Two is the number of sprites,
  // since the sound does not count.
  EXPECT_EQ(GetParam().sprites(*copy).size(), 2u);
  owner->removeAllChildren(true);
  EXPECT_TRUE(GetParam().sprites(*owner).empty());
}

INSTANTIATE_TEST_SUITE_P(ResourcePaths, SpriteLists, ::testing::ValuesIn(kSpriteListOwners),
                         [](const auto& info) { return std::string(info.param.className); });

// --- engine objects -------------------------------------------------------------------------------

// A headless engine whose resource root is a temporary folder holding a "data" folder.
class ResourceMedia : public DataLayerTest {
 protected:
  // The base fixture comes first, as the tests need its controller and models. The old resource
  // root is saved before it is replaced, because FileUtils is shared by the whole process and
  // TearDown has to put it back.
  void SetUp() override {
    DataLayerTest::SetUp();
    std::string pattern = (fs::temp_directory_path() / "qk-media-XXXXXX").string();
    // mkdtemp makes the folder and writes its real name over the six X characters, so it needs a
    // writable buffer, and pattern holds the finished path afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    previousRoot_ = engine::FileUtils::getInstance()->getResourceRoot();
    engine::FileUtils::getInstance()->setResourceRoot(root_.string());
    engine::Director::getInstance()->setOpenGLView(engine::GLView::createHeadless("test", Size(1136, 640)));
  }
  // Undoes SetUp in reverse. The pool is emptied first, while the director and the frame cache
  // still exist, so that autoreleased sprites do not outlive them. The frame cache is shared
  // between tests, and a frame left in it could be found by a later test that expects none.
  void TearDown() override {
    engine::PoolManager::getInstance()->getCurrentPool()->clear();
    engine::SpriteFrameCache::getInstance()->removeSpriteFrames();
    engine::Director::destroyInstance();
    engine::FileUtils::getInstance()->setResourceRoot(previousRoot_);
    // With an error code remove_all reports a failed deletion instead of throwing, so the base
    // TearDown below still runs.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
    DataLayerTest::TearDown();
  }

  // Copies the engine tests' 64 × 32 atlas image to a path below the root.
  void placeImage(const std::string& path) {
    // copy_file does not create missing folders. It also fails when the target exists, so a test
    // can place an image at a given path just once.
    fs::create_directories((root_ / path).parent_path());
    fs::copy_file(std::string(QK_TEST_SOURCE_DIR) + "/engine/fixtures/atlas.png", root_ / path);
  }

  // Asked of the director at each call and not stored, since TearDown destroys the director and
  // the next test gets another.
  static engine::TextureCache* textures() { return engine::Director::getInstance()->getTextureCache(); }

  // A sprite model whose frame (a region of a texture of its own) is in the frame cache.
  std::shared_ptr<QKModelSprite> spriteWithFrame(Size size = Size(8, 8)) {
    // The size argument goes into the model's "Size" attribute alone. The frame is 8 × 8 whatever
    // is passed, so the two can differ.
    auto sprite = QKModelSprite::create();
    setByText(*sprite->findAttribute("Size"),
              "{" + std::to_string(size.width) + "," + std::to_string(size.height) + "}");
    // The texture starts with one reference, owned by this function. It is given up further down,
    // once the frame exists, and from then on the frame keeps the texture alive.
    engine::Texture2D* texture = new engine::Texture2D();
    // 16 × 16 pixels of 4 bytes make 1024 bytes, each 255: an opaque white square.
    std::vector<unsigned char> pixels(16 * 16 * 4, 255);
    texture->initWithData(pixels.data(), static_cast<ssize_t>(pixels.size()), 16, 16);
    engine::SpriteFrame* frame = engine::SpriteFrame::createWithTexture(texture, engine::Rect(0, 0, 8, 8));
    texture->release();
    // The name in the cache is the link between model and frame: the model looks its frame up by
    // frameName(), so the two must match exactly.
    engine::SpriteFrameCache::getInstance()->addSpriteFrame(frame, sprite->frameName());
    return sprite;
  }

  // The temporary folder, used as the resource root. Model paths such as "data/images/..." are
  // taken relative to it.
  fs::path root_;
  std::string previousRoot_;
};

TEST_F(ResourceMedia, AFramedSpriteMakesASpriteAnchoredAtItsCentre) {
  auto sprite = spriteWithFrame();
  engine::RefPtr<engine::Sprite> made(sprite->createSprite());
  ASSERT_TRUE(made);
  // Compares pointers: the sprite must show the very frame from the cache, not an equal copy.
  EXPECT_EQ(made->getSpriteFrame(), sprite->spriteFrame());
  EXPECT_EQ(made->getAnchorPoint(), Vec2(0.5f, 0.5f));
}

// Nothing has put a frame in the cache under this model's name, so the lookup gives null and
// createSprite must pass that on instead of making an empty sprite.
TEST_F(ResourceMedia, ASpriteWithoutAFrameMakesNothing) {
  auto sprite = QKModelSprite::create();
  EXPECT_EQ(sprite->spriteFrame(), nullptr);
  EXPECT_EQ(sprite->createSprite(), nullptr);
}

// Which of the two files exist, and the folder the texture must then come from. The four rows
// below cover each combination.
struct MediaTextureCase {
  const char* label;
  bool effectFile;
  bool imageFile;
  const char* expectedFolder;  // "effects", "images" or "" for none
};

const MediaTextureCase kTextureCases[] = {
    {"effect_image_first", true, true, "effects"},
    {"effect_image_alone", true, false, "effects"},
    {"image_alone", false, true, "images"},
    {"neither", false, false, ""},
};

class SpriteTexture : public ResourceMedia, public ::testing::WithParamInterface<MediaTextureCase> {};

// The effect image wins over the plain one. When neither can be read the result is null, with one
// line in the log.
TEST_P(SpriteTexture, ComesFromTheEffectImageThenTheImageWithRepeatWrapping) {
  const MediaTextureCase& c = GetParam();
  auto sprite = QKModelSprite::create();
  if (c.effectFile) placeImage(sprite->effectImagePath());
  if (c.imageFile) placeImage(sprite->imagePath());
  LogCapture log;
  engine::Texture2D* texture = sprite->texture();
  if (std::string(c.expectedFolder).empty()) {
    EXPECT_EQ(texture, nullptr);
    // Asked a second time on purpose: the comparison with a single log line below shows that the
    // repeated failure stays silent.
    EXPECT_EQ(sprite->texture(), nullptr);
    // A failed load must leave no entry behind in the texture cache.
    EXPECT_EQ(textures()->getTextureCount(), 0u);
    // Its own image is named (not the effects folder's), once however often it is asked for.
    const std::string image = engine::FileUtils::getInstance()->fullPathForFilename(sprite->imagePath());
    EXPECT_EQ(log.lines(), std::vector<std::string>{"QKModelSprite: cannot read \"" + image +
                                                    "\" (No such file or directory): copy the export's data/images "
                                                    "again"});
    return;
  }
  ASSERT_NE(texture, nullptr);
  const std::string path = std::string(c.expectedFolder) == "effects" ? sprite->effectImagePath() : sprite->imagePath();
  // The cache key is the model's relative path, not the full path on disk.
  EXPECT_EQ(textures()->getTextureForKey(path), texture);
  // With both files present, a count of one shows that the plain image was not loaded beside the
  // effect image.
  EXPECT_EQ(textures()->getTextureCount(), 1u);
  const engine::Texture2D::TexParams& params = texture->getTexParameters();
  EXPECT_EQ(params.minFilter, static_cast<GLuint>(GL_LINEAR));  // no mipmaps
  EXPECT_EQ(params.magFilter, static_cast<GLuint>(GL_LINEAR));
  EXPECT_EQ(params.wrapS, static_cast<GLuint>(GL_REPEAT));
  EXPECT_EQ(params.wrapT, static_cast<GLuint>(GL_REPEAT));
  EXPECT_EQ(sprite->texture(), texture);  // the cached one, loaded once
}

INSTANTIATE_TEST_SUITE_P(ResourceMedia, SpriteTexture, ::testing::ValuesIn(kTextureCases),
                         [](const auto& info) { return std::string(info.param.label); });

// The wrapping and filters are set when texture() itself loads the image. A texture that someone
// else loaded earlier is returned untouched, so its other users see no change.
TEST_F(ResourceMedia, ACachedTextureKeepsItsParameters) {
  auto sprite = QKModelSprite::create();
  placeImage(sprite->imagePath());
  engine::Texture2D* cached = textures()->addImage(sprite->imagePath());
  ASSERT_NE(cached, nullptr);
  // Alias parameters differ from the linear filter that texture() sets on a fresh load, so an
  // overwrite would be noticed.
  cached->setAliasTexParameters();
  // A copy, not a reference: a reference would follow the texture, and the comparisons below could
  // never fail.
  engine::Texture2D::TexParams before = cached->getTexParameters();
  EXPECT_EQ(sprite->texture(), cached);
  EXPECT_EQ(cached->getTexParameters().wrapS, before.wrapS);
  EXPECT_EQ(cached->getTexParameters().minFilter, before.minFilter);
}

// --- font labels ---------------------------------------------------------------------------------

struct FontLabelCase {
  const char* label;
  const char* fixture;  // copied from the engine tests' fonts with its page; empty: no file
  bool made;
};

class FontLabel : public ResourceMedia, public ::testing::WithParamInterface<FontLabelCase> {};

// Covers the whole way from the font model's file to a label, and the two ways it can fail: no
// font file, or a font file whose page cannot be used. Both give null rather than a half-made
// label.
TEST_P(FontLabel, ShowsALeftAlignedZeroAnchoredAtTheLeftMiddleOrIsNotMade) {
  auto font = QKModelFont::create();
  if (*GetParam().fixture) {
    const fs::path fonts = std::string(QK_TEST_SOURCE_DIR) + "/engine/fixtures/fonts";
    const fs::path file = root_ / font->filePath();
    fs::create_directories(file.parent_path());
    fs::copy_file(fonts / GetParam().fixture, file);
    // The page keeps its own name and lies beside the font file, while the font file itself is
    // renamed to what the model's filePath() expects.
    fs::copy_file(fonts / "font_page.png", file.parent_path() / "font_page.png");
  }
  LogCapture quiet;  // the engine reports fonts it cannot load
  engine::LabelBMFont* label = font->createLabel();
  if (!GetParam().made) {
    EXPECT_EQ(label, nullptr);
    return;
  }
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->getString(), "0");
  EXPECT_EQ(label->getFntFile(), font->filePath());
  EXPECT_EQ(label->getAlignment(), engine::TextHAlignment::LEFT);
  EXPECT_EQ(label->getAnchorPoint(), Vec2(0.0f, 0.5f));
  // The caller's own reference: the label is not in the autorelease pool.
  engine::PoolManager::getInstance()->getCurrentPool()->clear();
  // One reference is left after the pool has been emptied. It belongs to the caller, who has to
  // release the label, as the next line does.
  EXPECT_EQ(label->getReferenceCount(), 1u);
  label->release();
}

INSTANTIATE_TEST_SUITE_P(ResourceMedia, FontLabel,
                         ::testing::Values(FontLabelCase{"font_file", "font.fnt", true},
                                           FontLabelCase{"missing_file", "", false},
                                           FontLabelCase{"missing_page", "missing_page.fnt", false}),
                         [](const auto& info) { return std::string(info.param.label); });

// --- the label object's label ------------------------------------------------------------------

struct LabelObjectCase {
  const char* label;
  const char* action;
  const char* alignment;
  const char* fontSuffix;  // after the font model's id in "Font"; "none": "Font" names no model
  bool made;
  // The expected text on the label, not the "Text" attribute, which is "Hello" in all cases.
  const char* text;
  // 0 is the left edge, 0.5 the centre and 1 the right edge. The vertical anchor is 0.5 in each
  // case that makes a label.
  float anchorX;
};

// The cast gives null both for a missing attribute and for one that is not a string. A failed
// ASSERT leaves this helper but not the test that called it, so the test runs on with the
// attribute unset.
void setText(QKModel& model, const std::string& name, const std::string& text) {
  auto* attribute = dynamic_cast<QKAttributeString*>(model.findAttribute(name));
  ASSERT_NE(attribute, nullptr) << name;
  attribute->setValue(text, true);
}

// The level section the 2D game starts from, as the screens would tell.
class SectionHost final : public QKNavigationHost {
 public:
  std::shared_ptr<QKModel> navigate(const std::shared_ptr<QKModel>& target) override { return target; }
  std::uint32_t currentSection() const override { return section; }
  // The id handed out by currentSection(). A test sets it before the label is made.
  std::uint32_t section = 0;
};

class LabelObject : public ResourceMedia, public ::testing::WithParamInterface<LabelObjectCase> {
 protected:
  // The installed host is a local variable of the test body and is gone by now, so the pointer to
  // it is cleared before the rest is taken down.
  void TearDown() override {
    QKNavigationHost::install(nullptr);
    ResourceMedia::TearDown();
  }
};

TEST_P(LabelObject, TakesItsFontAnchorAndText) {
  auto font = QKModelFont::create();
  // The label object knows its font by id, so the font model must be in the controller before
  // createLabel() can find it.
  controller()->addModel(font, QKModel::kAppend);
  const fs::path fonts = std::string(QK_TEST_SOURCE_DIR) + "/engine/fixtures/fonts";
  const fs::path file = root_ / font->filePath();
  fs::create_directories(file.parent_path());
  fs::copy_file(fonts / "font.fnt", file);
  fs::copy_file(fonts / "font_page.png", file.parent_path() / "font_page.png");
  auto section = QKModelLevelSection::create();
  section->setName("Forest");
  controller()->addModel(section, QKModel::kAppend);
  SectionHost host;
  host.section = section->id();
  // Lets the label object learn the current section's id, from which the start scene case gets the
  // name "Forest". The other cases run with the same host and must not show that name.
  QKNavigationHost::install(&host);

  auto model = QKModelObjectLabel::create();
  const std::string suffix = GetParam().fontSuffix;
  // With the suffix "px" and a font id of 5 the attribute would read "5px", and the leading digits
  // must still find the font. 999999 stands for an id that belongs to no model here.
  setText(*model, "Font", suffix == "none" ? std::string("999999") : std::to_string(font->id()) + suffix);
  setText(*model, "Action", GetParam().action);
  setText(*model, "Alignment", GetParam().alignment);
  setText(*model, "Text", "Hello");
  engine::LabelBMFont* label = model->createLabel();
  if (!GetParam().made) {
    EXPECT_EQ(label, nullptr);
    return;
  }
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->getString(), GetParam().text);
  EXPECT_EQ(label->getAnchorPoint(), Vec2(GetParam().anchorX, 0.5f));
  label->release();
}

// The action decides the text and whether alignment counts. kCustomVector shows "Hello" centred
// though right alignment is set; kScoreVector keeps the "0" the font model starts its label with
// and moves the anchor to 1 for the same alignment. An unknown alignment leaves the centre.
INSTANTIATE_TEST_SUITE_P(
    ResourceMedia, LabelObject,
    ::testing::Values(LabelObjectCase{"CustomTextIsCentredWhateverItsAlignment", "kCustomVector",
                                      "kCCTextAlignmentRight", "", true, "Hello", 0.5f},
                      LabelObjectCase{"RightAlignedOtherActionKeepsTheFontsZero", "kScoreVector",
                                      "kCCTextAlignmentRight", "", true, "0", 1.0f},
                      LabelObjectCase{"LeftAligned", "kScoreVector", "kCCTextAlignmentLeft", "", true, "0", 0.0f},
                      LabelObjectCase{"UnknownAlignmentIsCentred", "kScoreVector", "kSideways", "", true, "0", 0.5f},
                      LabelObjectCase{"DigitsThenLettersNameTheFont", "kScoreVector", "", "px", true, "0", 0.5f},
                      LabelObjectCase{"StartSceneNameShowsTheSection", "kStartSceneName", "", "", true, "Forest", 0.5f},
                      LabelObjectCase{"AFontThatIsNoModelMakesNoLabel", "kCustomVector", "", "none", false, "", 0.0f}),
    [](const auto& info) { return std::string(info.param.label); });

// --- the sprite container's engine objects ------------------------------------------------------------

class ContainerMedia : public ResourceMedia {
 protected:
  // Children are added in the order given, which is also the order of the animation frames and of
  // the indices used by the tests below.
  std::shared_ptr<QKModelSpriteContainer> containerOf(std::vector<std::shared_ptr<QKModelSprite>> sprites) {
    auto container = QKModelSpriteContainer::create();
    for (const auto& sprite : sprites) container->addChild(sprite, true);
    return container;
  }
};

TEST_F(ContainerMedia, OneSpriteIsShownStillAndRetainedForTheCaller) {
  auto container = containerOf({spriteWithFrame()});
  engine::Sprite* sprite = container->getSprite(1.0f, true);
  ASSERT_NE(sprite, nullptr);
  EXPECT_EQ(sprite->getReferenceCount(), 2u);  // the caller's reference and the pool's
  // Looping was asked for, but a single sprite has nothing to animate, so no action may be
  // started.
  EXPECT_EQ(sprite->getNumberOfRunningActions(), 0u);
  EXPECT_EQ(sprite->getAnchorPoint(), Vec2(0.5f, 0.5f));
  sprite->release();
}

// The expected delay is 1 / (30 × speed × animationSpeed) seconds. The first row gives 1 / (30 × 2
// × 1) = 1/60, the second 1 / (30 × 1 × 0.5) = 1/15.
struct FrameAnimationCase {
  const char* label;
  float speed;
  float animationSpeed;
  bool loop;
  float delay;
};

const FrameAnimationCase kFrameAnimationCases[] = {
    {"once_at_double_speed", 2.0f, 1.0f, false, 1.0f / 60.0f},
    {"looping_at_half_the_container_speed", 1.0f, 0.5f, true, 1.0f / 15.0f},
    // A speed of 0 gives an infinite delay: the first frame stays.
    {"stopped", 0.0f, 1.0f, true, INFINITY},
};

class FrameAnimations : public ContainerMedia, public ::testing::WithParamInterface<FrameAnimationCase> {};

// Two or more framed sprites become one animated sprite. The action is found again by its tag, and
// its type depends on the loop flag: RepeatForever when looping, Repeat otherwise, each wrapped
// around the same kind of Animate.
TEST_P(FrameAnimations, PlayEveryFrameUnderTag76) {
  const FrameAnimationCase& c = GetParam();
  auto container = containerOf({spriteWithFrame(), spriteWithFrame(), spriteWithFrame()});
  setByText(*container->findAttribute("Animation Speed"), std::to_string(c.animationSpeed));
  engine::Sprite* sprite = container->getSprite(c.speed, c.loop);
  ASSERT_NE(sprite, nullptr);
  engine::Action* action = sprite->getActionByTag(QKBaseModelSpriteContainer::kFrameAnimationTag);
  ASSERT_NE(action, nullptr);
  EXPECT_EQ(QKBaseModelSpriteContainer::kFrameAnimationTag, 76);
  engine::ActionInterval* inner = nullptr;
  if (c.loop) {
    auto* forever = dynamic_cast<engine::RepeatForever*>(action);
    ASSERT_NE(forever, nullptr);
    inner = forever->getInnerAction();
  } else {
    auto* once = dynamic_cast<engine::Repeat*>(action);
    ASSERT_NE(once, nullptr);
    // A Repeat lasts as long as its inner action times the number of repetitions, so equal
    // durations mean it plays once.
    EXPECT_EQ(once->getDuration(), once->getInnerAction()->getDuration());  // one repetition
    inner = once->getInnerAction();
  }
  auto* animate = dynamic_cast<engine::Animate*>(inner);
  ASSERT_NE(animate, nullptr);
  engine::Animation* animation = animate->getAnimation();
  ASSERT_EQ(animation->getFrames().size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    // Checks identity and order: frame i has to be the cached frame of child i.
    EXPECT_EQ(animation->getFrames()[i].get(), container->sprites()[i]->spriteFrame());
  }
  EXPECT_FLOAT_EQ(animation->getDelayPerUnit(), c.delay);
  sprite->release();
}

INSTANTIATE_TEST_SUITE_P(ContainerMedia, FrameAnimations, ::testing::ValuesIn(kFrameAnimationCases),
                         [](const auto& info) { return std::string(info.param.label); });

// Of three sprites the middle one has no frame, so two frames are left to play. The gap is skipped
// and does not end the animation.
TEST_F(ContainerMedia, FramelessLaterSpritesAreLeftOutOfTheAnimation) {
  auto framed = spriteWithFrame();
  auto container = containerOf({framed, QKModelSprite::create(), spriteWithFrame()});
  engine::Sprite* sprite = container->getSprite(1.0f, true);
  ASSERT_NE(sprite, nullptr);
  auto* forever = dynamic_cast<engine::RepeatForever*>(sprite->getActionByTag(76));
  ASSERT_NE(forever, nullptr);
  EXPECT_EQ(static_cast<engine::Animate*>(forever->getInnerAction())->getAnimation()->getFrames().size(), 2u);
  sprite->release();
}

TEST_F(ContainerMedia, WithoutSpritesOrAFirstFrameThereIsNoSprite) {
  LogCapture log;
  EXPECT_EQ(containerOf({})->getSprite(1.0f, true), nullptr);
  EXPECT_TRUE(log.contains("QKBaseModelSpriteContainer::getSprite - no sprites are contained"));
  auto frameless = QKModelSprite::create();
  // The first sprite is a special case: without its frame there is no sprite at all, even though
  // the second child has one.
  EXPECT_EQ(containerOf({frameless, spriteWithFrame()})->getSprite(1.0f, true), nullptr);
  EXPECT_TRUE(
      log.contains("[QKModelSprite] sprite " + std::to_string(frameless->id()) + " has no frame: it is in no atlas"));
  EXPECT_EQ(containerOf({})->getSpriteFrame(0), nullptr);
  EXPECT_TRUE(log.contains("QKBaseModelSpriteContainer::getSpriteFrame - no sprites are contained"));
  EXPECT_EQ(containerOf({})->textureAt(0), nullptr);
}

// A sprite whose frame is not in its atlas's list: the first lookup writes one line naming the
// list by its full path and the frame, with what to do; later lookups (every object that shows
// the sprite) write nothing. An atlas whose list or image could not be loaded was named by its
// own line: its sprites write none.
struct MissingFrameCase {
  const char* name;
  bool listLoaded;
};

class MissingFrame : public ContainerMedia, public ::testing::WithParamInterface<MissingFrameCase> {};

TEST_P(MissingFrame, IsNamedOnceWithItsList) {
  auto atlas = QKModelAtlas::create();
  auto sprite = QKModelSprite::create();
  atlas->addChild(sprite, true);
  // Built with the root in front, because the log line names the list by its full path while the
  // model gives a relative one.
  const std::string list = (root_ / atlas->plistPath()).string();
  if (GetParam().listLoaded) {
    placeImage(atlas->imagePath());
    fs::create_directories(fs::path(list).parent_path());
    // A valid list whose one frame is called "another", so the atlas loads and yet the sprite's
    // own frame is not in it.
    engine::FileUtils::getInstance()->writeStringToFile(
        "<plist><dict><key>frames</key><dict><key>another</key><dict><key>frame</key>"
        "<string>{{0,0},{8,8}}</string></dict></dict></dict></plist>",
        list);
  }
  LogCapture log;
  engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile(atlas->plistPath());
  ASSERT_EQ(engine::SpriteFrameCache::getInstance()->isSpriteFramesWithFileLoaded(atlas->plistPath()),
            GetParam().listLoaded);
  // Drops whatever loading the atlas wrote, including the failed atlas's own line, so that only
  // the lookups below are judged.
  log.clear();
  auto container = containerOf({sprite});
  // Three rounds of two calls make six lookups through both entry points, against at most one
  // expected line.
  for (int object = 0; object < 3; ++object) {
    EXPECT_EQ(container->getSprite(1.0f, true), nullptr);
    EXPECT_EQ(container->getSpriteFrame(0), nullptr);
  }
  if (GetParam().listLoaded) {
    EXPECT_EQ(log.lines(), std::vector<std::string>{"[QKModelSprite] \"" + list + "\" has no frame \"" +
                                                    sprite->frameName() + "\": " + engine::copyAgainAdvice(list)});
  } else {
    EXPECT_EQ(log.lines(), std::vector<std::string>{});
  }
}

INSTANTIATE_TEST_SUITE_P(ContainerMedia, MissingFrame,
                         ::testing::Values(MissingFrameCase{"FromItsAtlasList", true},
                                           MissingFrameCase{"OfAnAtlasThatFailedToLoad", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ContainerMedia, FramesWrapAroundTheCountAndTexturesDoNot) {
  auto first = spriteWithFrame(), second = spriteWithFrame(), third = spriteWithFrame();
  auto container = containerOf({first, second, third});
  // Index 5 with three sprites is 5 mod 3 = 2, the third sprite.
  EXPECT_EQ(container->getSpriteFrame(5), third->spriteFrame());
  EXPECT_EQ(container->getSpriteFrame(1), second->spriteFrame());
  // The image is in place before textureAt(5) is asked. If that index wrapped to 2 a texture would
  // be found, so the null can only come from the index being out of range.
  placeImage(third->imagePath());
  EXPECT_EQ(container->textureAt(5), nullptr);
  EXPECT_NE(container->textureAt(2), nullptr);
  EXPECT_EQ(container->textureAt(2), third->texture());
}

struct FrameAtTimeCase {
  const char* label;
  float animationSpeed;
  float time;
  int shown;  // index of the sprite read, -1 for the empty container
};

// The frame number is time × 30 × animation speed, wrapped around the four sprites. At double
// speed 0.05 × 30 × 2 = 3; at speed -1 the product is -3, which has to end at index 0.
const FrameAtTimeCase kFrameAtTimeCases[] = {
    {"start", 1.0f, 0.0f, 0},
    {"three_frames_in", 1.0f, 0.1f, 3},  // 0.1 × 30 = 3
    {"wrapped", 1.0f, 0.2f, 2},          // 6 mod 4
    {"double_speed", 2.0f, 0.05f, 3},
    // Mended: a negative count has no frame number; the first frame is shown.
    {"negative_speed", -1.0f, 0.1f, 0},
    {"empty", 1.0f, 0.1f, -1},
};

// Built on the plain fixture: sizes and the alpha flag are read from attributes, so no engine,
// texture or frame is needed.
class FrameAtTime : public ResourcePaths, public ::testing::WithParamInterface<FrameAtTimeCase> {};

TEST_P(FrameAtTime, ReadsTheSpriteShownAtThatTime) {
  const FrameAtTimeCase& c = GetParam();
  auto container = QKModelSpriteContainer::create();
  setByText(*container->findAttribute("Animation Speed"), std::to_string(c.animationSpeed));
  if (c.shown >= 0) {
    // Makes the four sprites tell themselves apart: widths 1 to 4, source widths 10 to 40, and
    // alpha on the expected one alone. For index 3 the answers must be {4,1}, {40,2} and true, so
    // reading a neighbour fails all three checks.
    for (int i = 0; i < 4; ++i) {
      auto sprite = QKModelSprite::create();
      float side = static_cast<float>(i + 1);
      setByText(*sprite->findAttribute("Size"), "{" + std::to_string(side) + ",1}");
      setByText(*sprite->findAttribute("SourceSize"), "{" + std::to_string(side * 10) + ",2}");
      setByText(*sprite->findAttribute("Has Alpha"), i == c.shown ? "1" : "0");
      container->addChild(sprite, true);
    }
  }
  float side = static_cast<float>(c.shown + 1);
  // An empty container answers with zero sizes and no alpha instead of reading a sprite that is
  // not there.
  EXPECT_EQ(container->sizeAt(c.time), c.shown < 0 ? Size(0, 0) : Size(side, 1));
  EXPECT_EQ(container->sourceSizeAt(c.time), c.shown < 0 ? Size(0, 0) : Size(side * 10, 2));
  EXPECT_EQ(container->hasAlphaAt(c.time), c.shown >= 0);
}

INSTANTIATE_TEST_SUITE_P(ResourcePaths, FrameAtTime, ::testing::ValuesIn(kFrameAtTimeCases),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
