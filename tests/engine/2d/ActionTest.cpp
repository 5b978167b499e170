/*
 * Runs actions on sprites in a headless engine and checks opacity, or the frame shown, after an
 * exact number of frames of 1/60 s. A shared fixture puts one sprite into a running scene, because
 * actions on a node outside it don't advance. Tests start an action, step the director and
 * compare; a table of cases covers the timing of frame animations. The later tests change the set
 * of actions while it is in use, by removing nodes or by starting and stopping actions from within
 * a step.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/2d/Action.h"
#include "engine/2d/ActionManager.h"
#include "engine/2d/Animation.h"
#include "engine/2d/Scene.h"
#include "engine/2d/Sprite.h"
#include "engine/2d/SpriteFrame.h"
#include "engine/EngineTestSupport.h"
#include "engine/SceneTestSupport.h"
#include "engine/math/MathTestSupport.h"

namespace {

using engine::Action;
using engine::Animate;
using engine::Animation;
using engine::RefPtr;
using engine::Scene;
using engine::Sprite;
using engine::SpriteFrame;

// A running scene holding one sprite: actions on it step once per frame.
class ActionTest : public enginetest::HeadlessEngineTest {
 protected:
  // The single frame at the end makes the scene the running one, so the first frame a test counts
  // is already a full step of its action.
  void SetUp() override {
    HeadlessEngineTest::SetUp();
    texture_ = enginetest::whiteTexture();
    scene_.reset(Scene::create());
    sprite_ = Sprite::createWithTexture(texture_.get());
    scene_->addChild(sprite_);
    director()->runWithScene(scene_.get());
    frames(1);
  }
  // The scene and texture are released while the engine is still up. The sprite goes with the
  // scene, which leaves sprite_ dangling from here on.
  void TearDown() override {
    scene_.reset();
    texture_.reset();
    HeadlessEngineTest::TearDown();
  }

  // Frames of the sprite's animation, each a distinct 1 × 1 region.
  std::vector<SpriteFrame*> makeFrames(int count) {
    // The widths run 1, 2, 3 and so on, which gives each frame a different rectangle by which the
    // sprite can tell which one it shows.
    std::vector<SpriteFrame*> frames;
    for (int i = 0; i < count; ++i) {
      frames.push_back(SpriteFrame::createWithTexture(texture_.get(), engine::Rect(0, 0, 1.0f + i, 1)));
    }
    return frames;
  }

  RefPtr<engine::Texture2D> texture_;
  RefPtr<Scene> scene_;
  // Owned by the scene, so it is valid only as long as the scene holds it.
  Sprite* sprite_ = nullptr;
};

// Two seconds are 120 frames. After 60 the opacity is 255 / 2 = 127.5, after 119 about 2, and at
// 120 exactly 0. The extra reference to the fade is needed because the manager lets go of it when
// it finishes, and isDone is asked after that.
TEST_F(ActionTest, FadeOutReachesZeroAfterTwoSecondsAndIsDone) {
  RefPtr<Action> fade(engine::FadeOut::create(2.0f));
  sprite_->runAction(fade.get());
  frames(60);
  EXPECT_NEAR(sprite_->getOpacity(), 128, 1);
  frames(59);
  EXPECT_GT(sprite_->getOpacity(), 0);
  EXPECT_FALSE(fade->isDone());
  frames(1);
  EXPECT_EQ(sprite_->getOpacity(), 0);
  EXPECT_TRUE(fade->isDone());
  EXPECT_EQ(sprite_->getNumberOfRunningActions(), 0u) << "a finished action leaves the manager";
}

TEST_F(ActionTest, FadeStartsFromTheCurrentOpacity) {
  sprite_->setOpacity(200);
  sprite_->runAction(engine::FadeTo::create(1.0f, 0));
  // Half of the 60 frames takes 200 down to 100. A fade that assumed a start of 255 would give
  // about 128.
  frames(30);
  EXPECT_NEAR(sprite_->getOpacity(), 100, 1);
}

// The wrapper must finish in the same frame as the fade inside it, the 120th, and not one frame
// later.
TEST_F(ActionTest, RepeatOnceOfAFadeIsDoneWhenTheFadeIs) {
  RefPtr<Action> repeat(engine::Repeat::create(engine::FadeOut::create(2.0f), 1));
  sprite_->runAction(repeat.get());
  frames(119);
  EXPECT_FALSE(repeat->isDone());
  frames(1);
  EXPECT_TRUE(repeat->isDone());
  EXPECT_EQ(sprite_->getOpacity(), 0);
}

// The last member lists the index of the frame expected after each step, and its length also sets
// how many steps are run.
struct AnimateCase {
  const char* name;
  int frameCount;
  float delay;
  bool forever;
  std::vector<int> shownAfterEachStep;
};

class AnimateTiming : public ActionTest, public ::testing::WithParamInterface<AnimateCase> {};

TEST_P(AnimateTiming, ShowsEachFrameForItsDelay) {
  const AnimateCase& c = GetParam();
  // This local hides the fixture's frames() helper, so the steps below call the director directly.
  std::vector<SpriteFrame*> frames = makeFrames(c.frameCount);
  // Frame 0 is shown before the animation starts, so a step that changes nothing reads as 0. An
  // index of -1 would mean that none of the frames is shown.
  sprite_->setSpriteFrame(frames[0]);
  Animation* animation = Animation::createWithSpriteFrames(frames, c.delay);
  Animate* animate = Animate::create(animation);
  // The two branches have different pointer types, and the cast gives them the common base that
  // the conditional needs.
  Action* action =
      c.forever ? static_cast<Action*>(engine::RepeatForever::create(animate)) : engine::Repeat::create(animate, 1);
  action->setTag(76);
  sprite_->runAction(action);
  std::vector<int> shown;
  for (std::size_t step = 0; step < c.shownAfterEachStep.size(); ++step) {
    director()->runFrame(enginetest::kFrame);
    int index = -1;
    for (int i = 0; i < c.frameCount; ++i) {
      if (sprite_->isFrameDisplayed(frames[static_cast<std::size_t>(i)])) index = i;
    }
    shown.push_back(index);
  }
  EXPECT_EQ(shown, c.shownAfterEachStep);
}

constexpr float kInfinity = std::numeric_limits<float>::infinity();

// With a delay of 1/30 s a frame lasts two steps: the first step still shows 0, the second reaches
// 1/30 s and shows 1, and the fourth shows 2, which then stays. With 1/60 s and endless
// repetition, the third step completes the round and already shows 0 again. An infinite delay is
// never used up, so the first frame stays.
const AnimateCase kAnimateCases[] = {
    // (1/30) / speed 2: one frame per step, the last one stays.
    {"OncePerStepStopsOnTheLast", 3, static_cast<float>(0.03333333333333333 / 2.0), false, {1, 2, 2, 2}},
    {"TwoStepsPerFrame", 3, 1.0f / 30.0f, false, {0, 1, 1, 2, 2, 2, 2}},
    {"ForeverLoops", 3, 1.0f / 60.0f, true, {1, 2, 0, 1, 2, 0, 1}},
    {"InfiniteDelayHoldsTheFirstFrame", 3, kInfinity, false, {0, 0, 0, 0}},
    {"InfiniteDelayForever", 2, kInfinity, true, {0, 0, 0}},
    {"SingleFrame", 1, 1.0f / 60.0f, true, {0, 0}},
};

INSTANTIATE_TEST_SUITE_P(Animations, AnimateTiming, ::testing::ValuesIn(kAnimateCases), mathtest::CaseName());

// Three frames of 1/60 s take exactly three steps, after which the tag must no longer find the
// action.
TEST_F(ActionTest, RepeatOnceOfAnAnimationFinishes) {
  Animate* animate = Animate::create(Animation::createWithSpriteFrames(makeFrames(3), 1.0f / 60.0f));
  RefPtr<Action> repeat(engine::Repeat::create(animate, 1));
  repeat->setTag(76);
  sprite_->runAction(repeat.get());
  EXPECT_EQ(sprite_->getActionByTag(76), repeat.get());
  frames(3);
  EXPECT_TRUE(repeat->isDone());
  EXPECT_EQ(sprite_->getActionByTag(76), nullptr);
}

// Sixty frames would be twice the length of the fade, yet none of them counts. Once the node joins
// the scene, its 30 frames run in full.
TEST_F(ActionTest, NodeOutsideTheRunningSceneHoldsItsActions) {
  RefPtr<Sprite> loose(Sprite::createWithTexture(texture_.get()));
  loose->runAction(engine::FadeOut::create(0.5f));
  frames(60);
  EXPECT_EQ(loose->getOpacity(), 255);
  scene_->addChild(loose.get());
  frames(30);
  EXPECT_EQ(loose->getOpacity(), 0);
}

TEST_F(ActionTest, PauseHoldsAndResumeContinues) {
  sprite_->runAction(engine::FadeTo::create(1.0f, 0));
  frames(30);
  // The 100 paused frames must not count as elapsed time, or the fade would jump to its end on
  // resuming.
  sprite_->pause();
  frames(100);
  EXPECT_NEAR(sprite_->getOpacity(), 128, 1);
  sprite_->resume();
  frames(30);
  EXPECT_EQ(sprite_->getOpacity(), 0);
}

// A scene replaced with many nodes running actions: every node's actions stop, and a node
// that gets an action again afterwards runs it.
TEST_F(ActionTest, TearingDownManyTargetsLeavesTheManagerWorking) {
  std::vector<RefPtr<Sprite>> sprites;
  for (int i = 0; i < 50; ++i) {
    sprites.emplace_back(Sprite::createWithTexture(texture_.get()));
    scene_->addChild(sprites.back().get());
    sprites.back()->runAction(engine::FadeTo::create(1.0f, 0));
  }
  frames(1);
  // The even sprites leave the scene and lose their actions, and the odd ones keep theirs. The
  // vector's references keep the removed sprites alive for the checks below.
  for (int i = 0; i < 50; i += 2) sprites[i]->removeFromParent();
  for (int i = 0; i < 50; ++i) EXPECT_EQ(sprites[i]->getNumberOfRunningActions(), i % 2 == 0 ? 0u : 1u) << i;
  // The new fade is given while the sprite is still outside the scene and waits until it is added
  // back. Its 30 frames then fit exactly into the 30 run below.
  sprites[10]->runAction(engine::FadeTo::create(0.5f, 0));
  scene_->addChild(sprites[10].get());
  std::uint8_t stopped = sprites[12]->getOpacity();
  // With the frame run earlier, an odd sprite ends at 255 times 29/60, about 123.
  frames(30);
  EXPECT_EQ(sprites[10]->getOpacity(), 0);
  // 31 of 60 frames of its fade.
  EXPECT_NEAR(sprites[11]->getOpacity(), 123, 2);
  EXPECT_EQ(sprites[12]->getOpacity(), stopped) << "a removed node's fade stays stopped";
}

TEST_F(ActionTest, StopByTagStopsOnlyThatAction) {
  Action* first = engine::FadeTo::create(1.0f, 0);
  first->setTag(1);
  // Fades from 255 to 255, so it never ends and is still there to be found after the other one is
  // stopped.
  Action* second = engine::RepeatForever::create(engine::FadeTo::create(1.0f, 255));
  second->setTag(2);
  sprite_->runAction(first);
  sprite_->runAction(second);
  sprite_->stopActionByTag(1);
  EXPECT_EQ(sprite_->getActionByTag(1), nullptr);
  EXPECT_EQ(sprite_->getActionByTag(2), second);
  sprite_->stopAllActions();
  EXPECT_EQ(sprite_->getNumberOfRunningActions(), 0u);
}

// A sprite whose opacity change starts and stops actions, as game objects do in their
// setters while a fade runs on them.
class MeddlingSprite : public Sprite {
 public:
  static MeddlingSprite* create(engine::Texture2D* texture) {
    auto* sprite = new MeddlingSprite();
    sprite->initWithTexture(texture, engine::Rect(0, 0, 1, 1), false);
    sprite->autorelease();
    return sprite;
  }
  // The step of a running fade calls this, so the actions started or stopped here change the
  // manager's lists while it is going through them. The counter limits the start to the first
  // change; otherwise each frame would add another fade.
  void setOpacity(std::uint8_t opacity) override {
    Sprite::setOpacity(opacity);
    ++changes;
    if (other != nullptr && changes == 1) other->runAction(engine::FadeTo::create(1.0f, 0));
    if (opacity == 0 && stopSelfAtZero) stopAllActions();
  }
  // Not owned: the sprite set here must outlive the fade that runs on this one.
  Sprite* other = nullptr;
  bool stopSelfAtZero = false;
  int changes = 0;
};

// The long fade changes the opacity in its first step, and that starts the fade on the other
// sprite. The new action is registered at once but steps only from the next frame, where 255 drops
// to about 251.
TEST_F(ActionTest, ActionsStartedDuringAStepBeginNextFrame) {
  MeddlingSprite* meddler = MeddlingSprite::create(texture_.get());
  scene_->addChild(meddler);
  meddler->other = sprite_;
  meddler->runAction(engine::FadeTo::create(10.0f, 0));
  frames(1);
  EXPECT_EQ(sprite_->getNumberOfRunningActions(), 1u);
  EXPECT_EQ(sprite_->getOpacity(), 255) << "the new fade has not stepped yet";
  frames(1);
  EXPECT_LT(sprite_->getOpacity(), 255);
}

// Both fades last six frames. Whichever reaches zero first stops both in the middle of the step.
// The endless one would never leave by itself, so an empty list after ten frames shows that the
// stop took effect.
TEST_F(ActionTest, StoppingItsOwnActionsDuringAStepIsSafe) {
  MeddlingSprite* meddler = MeddlingSprite::create(texture_.get());
  scene_->addChild(meddler);
  meddler->stopSelfAtZero = true;
  meddler->runAction(engine::FadeOut::create(0.1f));
  meddler->runAction(engine::RepeatForever::create(engine::FadeTo::create(0.1f, 0)));
  frames(10);
  EXPECT_EQ(meddler->getNumberOfRunningActions(), 0u);
}

}  // namespace
