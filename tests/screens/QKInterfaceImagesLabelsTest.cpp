// The interface objects that show the model as it is: the image object (its opacity, its empty
// size, its autohide fade, its frames) and the score and loading labels.
#include <filesystem>
#include <memory>
#include <string>

#include "app/settings/QKScoreStores.h"
#include "engine/2d/Action.h"
#include "engine/2d/LabelBMFont.h"
#include "engine/2d/Sprite.h"
#include "engine/2d/SpriteFrame.h"
#include "engine/2d/SpriteFrameCache.h"
#include "engine/SceneTestSupport.h"
#include "engine/platform/FileUtils.h"
#include "models/QKModelObjectImages.h"
#include "models/QKModelSpriteContainers.h"
#include "models/QKModelUnlockerLightLabelObjects.h"
#include "screens/QKPObjectImage.h"
#include "screens/QKPObjectText.h"
#include "screens/ScreensTestSupport.h"

namespace {

using engine::Vec2;
using screenstest::set;

// Builds image and label objects from models and checks what reaches the engine nodes under them:
// opacity, size, place, frame, text and running actions. A test sets named attributes on a model,
// creates the object from it and calls update() by hand with chosen seconds; where an action has
// to advance, the object joins a running scene and director frames pass. The images find their
// frames in the shared frame cache, which is emptied after each test. The labels need a font file
// under the resource root, so their fixture points that root at a temporary folder and puts it
// back afterwards.
class ImageObjects : public screenstest::ScreensTest {
 protected:
  // The frame cache is a singleton, so frames added by one test would stay findable by name in the
  // next.
  void TearDown() override {
    engine::SpriteFrameCache::getInstance()->removeSpriteFrames();
    screenstest::ScreensTest::TearDown();
  }
  // A container of frames 10, 20, 30... wide (the width tells which frame a sprite shows).
  static std::shared_ptr<QKModelSpriteContainer> frameContainer(int count) {
    std::shared_ptr<QKModelSpriteContainer> container = QKModelSpriteContainer::create();
    for (int i = 0; i < count; ++i) {
      std::shared_ptr<QKModelSprite> sprite = QKModelSprite::create();
      // All frames are cut from one white texture and differ only in width: i = 2 gives 30. Each
      // is registered under the name its model sprite reports, which ties the two together.
      engine::SpriteFrameCache::getInstance()->addSpriteFrame(
          engine::SpriteFrame::createWithTexture(enginetest::whiteTexture().get(),
                                                 engine::Rect(0, 0, 10.0f * static_cast<float>(i + 1), 8)),
          sprite->frameName());
      container->addChild(sprite, true);
    }
    return container;
  }
  static std::shared_ptr<QKModelObjectImage> imageModel(const std::shared_ptr<QKModelSpriteContainer>& container) {
    std::shared_ptr<QKModelObjectImage> model = QKModelObjectImage::create();
    // A null container leaves the model without an image, the case of an object that has no
    // sprite.
    if (container) model->setImage(container);
    return model;
  }
  static engine::Sprite* spriteOf(QKPObjectImage* image) {
    // The count is tested first because front() of an empty list is undefined. Null therefore
    // means either no child or a first child that is no sprite.
    return image->getChildrenCount() == 0 ? nullptr : dynamic_cast<engine::Sprite*>(image->getChildren().front());
  }
};

TEST_F(ImageObjects, ChildOpacityIsTheModelsOpacityTimesTheFactorClamped) {
  struct ImageOpacityCase {
    float modelOpacity;
    float factor;
    int expected;
  };
  // The limits hold at both ends: a factor of -1 gives 0, not a negative or wrapped value. Half a
  // model opacity with factor 1 is 127.5, and the fraction is dropped as in the first row.
  const ImageOpacityCase cases[] = {
      {1.0f, 0.5f, 127},  // 0.5 × 255 truncated
      {1.0f, 3.0f, 255},  // clamped to 1
      {0.5f, 1.0f, 127},
      {1.0f, -1.0f, 0},
  };
  for (const ImageOpacityCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.modelOpacity << " x " << c.factor);
    std::shared_ptr<QKModelObjectImage> model = imageModel(frameContainer(1));
    set<QKAttributeFloat>(*model, "Opacity", c.modelOpacity);
    engine::RefPtr<QKPObjectImage> image(QKPObjectImage::create(model, 1.0f, 1));
    // No update() runs between this call and the check, so the factor has to reach the sprite at
    // once.
    image->setOpacityValue(c.factor);
    ASSERT_NE(spriteOf(image.get()), nullptr);
    EXPECT_EQ(spriteOf(image.get())->getOpacity(), c.expected);
  }
}

TEST_F(ImageObjects, AnImageWithoutSpriteIsAnEmptyHundredSquareThatStillMoves) {
  std::shared_ptr<QKModelObjectImage> model = imageModel(nullptr);
  model->setPosition(Vec2(40, 50));
  engine::RefPtr<QKPObjectImage> image(QKPObjectImage::create(model, 1.0f, 1));
  EXPECT_EQ(image->getChildrenCount(), 0u);
  EXPECT_EQ(image->getContentSize(), engine::Size(100, 100));
  EXPECT_EQ(image->getPosition(), Vec2(40, 50));
  // Moved after creation: the new place has to arrive through update(), not only through create().
  model->setPosition(Vec2(70, 80));
  image->update(0.1f);
  EXPECT_EQ(image->getPosition(), Vec2(70, 80));
  // Frames, pausing and stopping have nothing to act on.
  image->setSpriteFrame(3);
  // No check follows these calls; the test passes if they return although there is no sprite.
  image->stopAnimation();
  image->restartAnimation();
}

TEST_F(ImageObjects, AutohideFadesOnceAfterItsTimeUnlessTheImageIsHidden) {
  struct ImageAutohideCase {
    const char* name;
    float autohide;
    bool visible;
    bool fades;
  };
  const ImageAutohideCase cases[] = {
      {"after 3 s", 3.0f, true, true},
      {"never with 0", 0.0f, true, false},
      {"never while invisible", 3.0f, false, false},
  };
  for (const ImageAutohideCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::shared_ptr<QKModelObjectImage> model = imageModel(frameContainer(1));
    set<QKAttributeFloat>(*model, "Autohide", c.autohide);
    engine::RefPtr<QKPObjectImage> image(QKPObjectImage::create(model, 1.0f, 1));
    // Hidden on the object itself; the model is left as it is.
    image->setVisible(c.visible);
    engine::Sprite* sprite = spriteOf(image.get());
    ASSERT_NE(sprite, nullptr);
    // The two steps lie on either side of the limit: at 2.9 s nothing may have started, and the
    // next 0.1 s completes the 3 s.
    image->update(2.9f);
    EXPECT_FALSE(image->isAutohidden());
    EXPECT_EQ(sprite->getNumberOfRunningActions(), 0u);
    image->update(0.1f);
    EXPECT_EQ(image->isAutohidden(), c.fades);
    EXPECT_EQ(sprite->getNumberOfRunningActions(), c.fades ? 1u : 0u);
    // No director frame runs here, so a started fade can neither advance nor end. The count stays
    // exactly 1, and a second fade would show as 2.
    image->update(1.0f);  // once only
    EXPECT_EQ(sprite->getNumberOfRunningActions(), c.fades ? 1u : 0u);
    // The fade owns the opacity now: the model's no longer reaches the sprite.
    if (c.fades) {
      // 90 serves as a mark: an update that still copied the model's opacity would overwrite it.
      sprite->setOpacity(90);
      image->update(0.1f);
      EXPECT_EQ(sprite->getOpacity(), 90);
    }
  }
}

TEST_F(ImageObjects, FramesAreChosenWrappedAndTheKeptAnimationRunsAgainAfterAStop) {
  std::shared_ptr<QKModelObjectImage> model = imageModel(frameContainer(3));
  engine::RefPtr<QKPObjectImage> image(QKPObjectImage::create(model, 1.0f, 1));
  engine::Sprite* sprite = spriteOf(image.get());
  ASSERT_NE(sprite, nullptr);
  // The frame animation already runs after creation. Its tag is how the restart is recognised at
  // the end of the test.
  ASSERT_NE(sprite->getActionByTag(QKBaseModelSpriteContainer::kFrameAnimationTag), nullptr);

  struct ImageFrameCase {
    int index;
    float width;
  };
  // Indices count from 0 and wrap at the number of frames: with three frames, 4 becomes 4 - 3 = 1,
  // the second frame, 20 wide.
  for (const ImageFrameCase& c : {ImageFrameCase{1, 20.0f}, ImageFrameCase{2, 30.0f}, ImageFrameCase{4, 20.0f}}) {
    image->setSpriteFrame(c.index);
    EXPECT_EQ(sprite->getContentSize().width, c.width) << "frame " << c.index;
  }

  image->stopAnimation();
  EXPECT_EQ(sprite->getNumberOfRunningActions(), 0u);
  // The stop left the sprite without any action, so the object itself must have kept what it needs
  // to run the animation again.
  image->restartAnimation();
  EXPECT_NE(sprite->getActionByTag(QKBaseModelSpriteContainer::kFrameAnimationTag), nullptr);
}

TEST_F(ImageObjects, PauseReachesTheSpritesActionsOnly) {
  engine::RefPtr<engine::Scene> scene(engine::Scene::create());
  // Actions advance only with the director's frames, so the image needs a running scene here.
  director()->runWithScene(scene.get());
  frames(1);
  engine::RefPtr<QKPObjectImage> image(QKPObjectImage::create(imageModel(frameContainer(1)), 1.0f, 1));
  scene->addChild(image.get());
  engine::Sprite* sprite = spriteOf(image.get());
  ASSERT_NE(sprite, nullptr);
  // One fade on the sprite and one on the object around it. After the pause the sprite must stand
  // at exactly 255 while the object's own opacity falls, which tells the two apart.
  sprite->runAction(engine::FadeTo::create(1.0f, 0));
  image->runAction(engine::FadeTo::create(1.0f, 0));
  image->pause();
  frames(10);
  EXPECT_EQ(sprite->getOpacity(), 255);
  EXPECT_LT(image->getOpacity(), 255);
  image->resume();
  // The sprite's fade was held, not removed: it goes on after resume().
  frames(10);
  EXPECT_LT(sprite->getOpacity(), 255);
  scene->removeAllChildrenWithCleanup(true);
}

// --- labels ---

// A font model whose file is a copy of the engine's fixture font, in a resource root of its own.
class LabelObjects : public screenstest::ScreensTest {
 protected:
  void SetUp() override {
    screenstest::ScreensTest::SetUp();
    // The old root is kept before it is replaced, as TearDown() has to put it back for the tests
    // that follow.
    previousRoot_ = engine::FileUtils::getInstance()->getResourceRoot();
    std::string pattern = (std::filesystem::temp_directory_path() / "qk-labels-XXXXXX").string();
    // mkdtemp() writes the folder's name over the six X, so it needs a writable string. It returns
    // null on failure, and the ASSERT then ends the set-up before the root is changed.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    engine::FileUtils::getInstance()->setResourceRoot(root_.string());
    font_ = QKModelFont::create();
    // labelModel() names the font by id alone, so the controller has to hold the model for that id
    // to lead to it.
    controller()->addModel(font_, QKModel::kAppend);
    const std::filesystem::path fonts = std::filesystem::path(QK_TEST_SOURCE_DIR) / "engine/fixtures/fonts";
    // The font's path is relative to the resource root.
    const std::filesystem::path file = root_ / font_->filePath();
    std::filesystem::create_directories(file.parent_path());
    std::filesystem::copy_file(fonts / "font.fnt", file);
    // The font file takes the path its model gives, but the page image keeps its name and lies
    // beside it, because a .fnt file refers to its pages by file name.
    std::filesystem::copy_file(fonts / "font_page.png", file.parent_path() / "font_page.png");
  }
  void TearDown() override {
    screenstest::ScreensTest::TearDown();
    // The root points away from the temporary folder before that folder is deleted.
    engine::FileUtils::getInstance()->setResourceRoot(previousRoot_);
    std::error_code ignored;
    // The overload with an error code does not throw, so a folder that cannot be removed does not
    // fail the test.
    std::filesystem::remove_all(root_, ignored);
  }

  std::shared_ptr<QKModelObjectLabel> labelModel(const std::string& action) const {
    std::shared_ptr<QKModelObjectLabel> model = QKModelObjectLabel::create();
    set<QKAttributeStringList>(*model, "Font", std::to_string(font_->id()));
    set<QKAttributeStringList>(*model, "Action", action);
    return model;
  }
  static engine::LabelBMFont* labelOf(QKPObjectText* text) {
    // Null when no child has the tag or the child is of another type, so callers assert on it
    // first.
    return dynamic_cast<engine::LabelBMFont*>(text->getChildByTag(QKPObjectText::kLabelTag));
  }

 private:
  std::string previousRoot_;
  std::filesystem::path root_;
  std::shared_ptr<QKModelFont> font_;
};

TEST_F(LabelObjects, ScoreLabelsShowTheScoreTheirWorldTypeAndAmountName) {
  QKScoreRecord& global = scoresForWorld("");
  // The order is current, best, total. The label shows whole numbers: 40.4 as 40, and 12.6 as 13
  // when read through the current world.
  global.distance = {12.6f, 40.4f, 100.0f, {}};
  global.points = {7, 70, 700, {}};
  global.coins = {3, 30, 300, {}};
  // This reference is written again at the end, after other worlds have been looked up, so a
  // record must stay in place while others are added.
  QKScoreRecord& desert = scoresForWorld("Desert");
  desert.distance = {5.5f, 9.0f, 20.2f, {}};
  desert.points = {11, 12, 13, {}};
  desert.coins = {21, 22, 23, {}};
  // Desert's 21 and Forest's 4 make the 25 expected for the global current coins; the global
  // record's own 3 does not count there.
  scoresForWorld("Forest").coins.current = 4;

  struct ScoreLabelCase {
    const char* world;
    const char* type;
    const char* amount;
    const char* shown;
  };
  const ScoreLabelCase cases[] = {
      // The global record's current value is the sum over the worlds.
      {"kGlobal", "kScoreCoins", "kScoreCurrent", "25"},
      {"kGlobal", "kScoreCoins", "kScoreBest", "30"},
      {"kGlobal", "kScorePoints", "kScoreTotal", "700"},
      {"kGlobal", "kScoreDistance", "kScoreBest", "40"},
      {"kGlobal", "kScoreDistance", "kScoreTotal", "100"},
      {"Desert", "kScoreDistance", "kScoreCurrent", "6"},  // rounded
      {"Desert", "kScoreDistance", "kScoreTotal", "20"},
      {"Desert", "kScorePoints", "kScoreCurrent", "11"},
      {"Desert", "kScoreCoins", "kScoreBest", "22"},
      // No 3D world runs: the current world is the global record, read as a world.
      {"kCurrentWorld", "kScoreDistance", "kScoreCurrent", "13"},
      {"kCurrentWorld", "kScorePoints", "kScoreCurrent", "7"},
      {"Nowhere", "kScoreCoins", "kScoreCurrent", "0"},
  };
  for (const ScoreLabelCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.world << " " << c.type << " " << c.amount);
    std::shared_ptr<QKModelObjectLabel> model = labelModel("kScoreVector");
    set<QKAttributeStringList>(*model, "World", c.world);
    set<QKAttributeStringList>(*model, "Score Type", c.type);
    set<QKAttributeStringList>(*model, "Amount", c.amount);
    engine::RefPtr<QKPObjectText> text(QKPObjectText::create(model));
    ASSERT_NE(labelOf(text.get()), nullptr);
    // Zero seconds are enough: the text depends on the call, not on time passed.
    text->update(0.0f);
    EXPECT_EQ(labelOf(text.get())->getString(), c.shown);
  }

  // Refreshed every frame.
  std::shared_ptr<QKModelObjectLabel> model = labelModel("kScoreVector");
  // "Amount" is left unset here, and the label then shows the current value.
  set<QKAttributeStringList>(*model, "World", "Desert");
  set<QKAttributeStringList>(*model, "Score Type", "kScoreCoins");
  engine::RefPtr<QKPObjectText> text(QKPObjectText::create(model));
  text->update(0.0f);
  desert.coins.current = 99;
  text->update(0.0f);
  EXPECT_EQ(labelOf(text.get())->getString(), "99");
}

TEST_F(LabelObjects, TheLoadingCounterAndCustomTextsFollowTheirSources) {
  engine::RefPtr<QKPObjectText> counter(QKPObjectText::create(labelModel("kLoadingCounter")));
  counter->update(0.0f);
  // Compared with the controller's progress at this moment rather than a fixed number, so the test
  // does not depend on how much has been loaded.
  EXPECT_EQ(labelOf(counter.get())->getString(), std::to_string(controller()->loadingProgress()));
  // Any other action leaves the text to the model and the scripts.
  std::shared_ptr<QKModelObjectLabel> custom = labelModel("kCustomVector");
  set<QKAttributeString>(*custom, "Text", "AB");
  engine::RefPtr<QKPObjectText> text(QKPObjectText::create(custom));
  text->update(0.0f);
  EXPECT_EQ(labelOf(text.get())->getString(), "AB");
  // Set on the object only: the model still says "AB", and the next update must not bring that
  // back.
  text->setText("BA");
  text->update(1.0f);
  EXPECT_EQ(labelOf(text.get())->getString(), "BA");
}

TEST_F(LabelObjects, AutohideFadesTheLabelOutOnceAndAResetDoesNotBringItBack) {
  std::shared_ptr<QKModelObjectLabel> model = labelModel("kCustomVector");
  set<QKAttributeFloat>(*model, "Autohide", 3.0f);
  engine::RefPtr<engine::Scene> scene(engine::Scene::create());
  // Unlike in the image test, the fade has to run to its end here, which takes a running scene.
  director()->runWithScene(scene.get());
  engine::RefPtr<QKPObjectText> text(QKPObjectText::create(model));
  scene->addChild(text.get());
  engine::LabelBMFont* label = labelOf(text.get());
  ASSERT_NE(label, nullptr);
  text->update(2.9f);
  EXPECT_EQ(label->getNumberOfRunningActions(), 0u);
  EXPECT_EQ(label->getOpacity(), 255);
  text->update(0.1f);
  EXPECT_EQ(label->getNumberOfRunningActions(), 1u);
  // The fade runs 2 s and ends at 0; the model's opacity no longer reaches the label.
  for (int i = 0; i < 130; ++i) {
    // 130 frames of 1/60 s are about 2.17 s, just past the end of the fade. The director advances
    // the action, and the object is updated in the same step to show that it does not write over
    // the fading value.
    director()->runFrame(1.0f / 60.0f);
    text->update(1.0f / 60.0f);
  }
  EXPECT_EQ(label->getOpacity(), 0);
  // After the reset neither the opacity may return nor a second fade start.
  text->reset();
  text->update(0.1f);
  EXPECT_EQ(label->getOpacity(), 0);
  EXPECT_EQ(label->getNumberOfRunningActions(), 0u);
  scene->removeAllChildrenWithCleanup(true);
}

TEST_F(LabelObjects, ItsBoxAndItsDepthCoverTheLettersOfItsLabel) {
  std::shared_ptr<QKModelObjectLabel> model = labelModel("kCustomVector");
  set<QKAttributeString>(*model, "Text", "AB");
  model->setPosition(Vec2(100, 50));
  engine::RefPtr<QKPObjectText> text(QKPObjectText::create(model));
  text->update(0.0f);
  engine::LabelBMFont* label = labelOf(text.get());
  ASSERT_NE(label, nullptr);
  // One child per letter of "AB"; the depth check below relies on the letters being nodes of their
  // own.
  ASSERT_EQ(label->getChildrenCount(), 2u);
  // Taken before the object is changed, in the object's own space. With a left edge of 5, the box
  // in the parent's space would start at 10 + 2 × 5 = 20.
  const engine::Rect letters = label->getBoundingBox();
  // The object itself moved and doubled: the box follows into the parent's space.
  text->setPosition(Vec2(10, 20));
  text->setScale(2.0f);
  const engine::Rect box = text->getBoundingBox();
  EXPECT_FLOAT_EQ(box.getMinX(), 10.0f + 2.0f * letters.getMinX());
  EXPECT_FLOAT_EQ(box.getMinY(), 20.0f + 2.0f * letters.getMinY());
  EXPECT_FLOAT_EQ(box.size.width, 2.0f * letters.size.width);
  EXPECT_FLOAT_EQ(box.size.height, 2.0f * letters.size.height);

  // Each letter has a global depth of its own, so setting it on the object has to hand it down to
  // every letter.
  text->setGlobalZOrder(7.0f);
  EXPECT_EQ(text->getGlobalZOrder(), 7.0f);
  for (engine::Node* letter : label->getChildren()) EXPECT_EQ(letter->getGlobalZOrder(), 7.0f);
}

}  // namespace
