/*
 * Drives the director frame by frame and checks what a frame does and in which order. Scenes, a
 * view, a sprite and a pooled object append letters to one shared string, so a whole frame can be
 * compared with a short text. A scene handed to the director starts running only in the next
 * frame, so a test runs one frame to get it going. Tests then clear the string, so that it holds
 * only the frames under study.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "engine/2d/Camera.h"
#include "engine/2d/Scene.h"
#include "engine/2d/Sprite.h"
#include "engine/EngineTestSupport.h"
#include "engine/SceneTestSupport.h"
#include "engine/core/Scheduler.h"
#include "engine/math/MathTestSupport.h"

namespace {

using engine::RefPtr;
using engine::Scene;

// Shared at file level because the letters also come from destructors, which the pool or the
// director sets off.
std::string journal;

// A scene that writes its life cycle into the journal: 'E' enter, 'X' exit, 'C' clean-up,
// 'D' destroyed, 'U' update.
class JournalScene : public Scene {
 public:
  // The autorelease pool owns the new scene, and a frame drains that pool. The pointer stays
  // usable past a frame only if the director or another owner has taken the scene.
  static JournalScene* create(char name) {
    auto* scene = new JournalScene(name);
    scene->init();
    scene->autorelease();
    return scene;
  }
  // The letter is written before the base class runs, so it comes ahead of anything the base call
  // sets off.
  void onEnter() override {
    journal += std::string(1, name_) + "E";
    Scene::onEnter();
  }
  void onExit() override {
    journal += std::string(1, name_) + "X";
    Scene::onExit();
  }
  void cleanup() override {
    journal += std::string(1, name_) + "C";
    Scene::cleanup();
  }
  void update(float) override { journal += std::string(1, name_) + "U"; }

 private:
  explicit JournalScene(char name) : name_(name) {}
  // Private, so a scene can end only through its reference count; 'D' therefore marks the moment
  // the last reference goes.
  ~JournalScene() override { journal += std::string(1, name_) + "D"; }
  char name_;
};

// Writes 'i' when the frame polls input.
class JournalView : public engine::GLView {
 public:
  static JournalView* create() {
    auto* view = new JournalView();
    view->autorelease();
    return view;
  }
  void pollEvents() override {
    journal += "i";
    GLView::pollEvents();
  }

 private:
  JournalView() : GLView("journal", engine::Size(1136, 640)) {}
};

// Writes 'd' when drawn.
class JournalSprite : public engine::Sprite {
 public:
  static JournalSprite* create(engine::Texture2D* texture) {
    auto* sprite = new JournalSprite();
    sprite->initWithTexture(texture, engine::Rect(0, 0, 1, 1), false);
    sprite->autorelease();
    return sprite;
  }
  void draw(engine::Renderer* renderer, const engine::Mat4& transform, std::uint32_t flags) override {
    journal += "d";
    Sprite::draw(renderer, transform, flags);
  }
};

// Writes 'p' when the pool drains it.
class PoolMarker : public engine::Ref {
 public:
  // Autoreleased straight after construction, so the pool holds the only reference and 'p' marks
  // the drain itself.
  ~PoolMarker() override { journal += "p"; }
};

class DirectorTest : public enginetest::HeadlessEngineTest {
 protected:
  void SetUp() override {
    HeadlessEngineTest::SetUp();
    // Cleared after the base set-up, so letters left by an earlier test's last objects do not
    // count.
    journal.clear();
  }
};

TEST_F(DirectorTest, ReplacedSceneSwitchesAtTheNextFrame) {
  JournalScene* a = JournalScene::create('a');
  director()->runWithScene(a);
  // runWithScene() only notes the scene; the switch is a step of the next frame.
  EXPECT_EQ(director()->getRunningScene(), nullptr);
  frames(1);
  EXPECT_EQ(director()->getRunningScene(), a);
  EXPECT_EQ(journal, "aE");

  JournalScene* b = JournalScene::create('b');
  director()->replaceScene(b);
  EXPECT_EQ(director()->getRunningScene(), a) << "the old scene still runs this frame";
  journal.clear();
  frames(1);
  // The "aD" also relies on the first frame: its pool drain dropped the reference from create(),
  // which left the director as the last owner of a.
  EXPECT_EQ(journal, "aXaCaDbE") << "exit, clean-up and release of the old scene, then the new one enters";
  EXPECT_EQ(director()->getRunningScene(), b);
}

// Scene b is still in the autorelease pool when c takes its place, so it is destroyed only when
// the pool drains. The test searches for single entries instead of comparing the whole text.
TEST_F(DirectorTest, LastReplacementOfAFrameWins) {
  director()->runWithScene(JournalScene::create('a'));
  frames(1);
  director()->replaceScene(JournalScene::create('b'));
  director()->replaceScene(JournalScene::create('c'));
  journal.clear();
  frames(1);
  // b never ran: no enter, exit or clean-up, only its release.
  EXPECT_EQ(journal.find("bE"), std::string::npos);
  EXPECT_NE(journal.find("bD"), std::string::npos);
  EXPECT_NE(journal.find("cE"), std::string::npos);
}

TEST_F(DirectorTest, ReplacingFromAnUpdateKeepsTheOldSceneForThatFrame) {
  JournalScene* a = JournalScene::create('a');
  director()->runWithScene(a);
  frames(1);
  a->scheduleUpdate();
  // Interval 0 and repeat 0 make this a single call in the next scheduler step. The replacement is
  // thus asked for in the middle of a frame.
  director()->getScheduler()->schedule([&](float) { director()->replaceScene(JournalScene::create('b')); }, this, 0.0f,
                                       0, 0.0f, false, "switch");
  journal.clear();
  frames(1);
  // The update ran, then the switch: the scene replaced in a frame existed until its end.
  EXPECT_EQ(journal.substr(0, 2), "aU");
  EXPECT_NE(journal.find("bE"), std::string::npos);
}

TEST_F(DirectorTest, FrameRunsInputSchedulerSwitchDrawSwapAndPoolInOrder) {
  director()->setOpenGLView(JournalView::create());
  auto texture = enginetest::whiteTexture();
  JournalScene* scene = JournalScene::create('s');
  scene->addChild(JournalSprite::create(texture.get()));
  director()->runWithScene(scene);
  // The callback writes 'u' and leaves a marker in the pool, so one call shows both the scheduler
  // step and the later drain.
  director()->getScheduler()->schedule(
      [&](float) {
        journal += "u";
        (new PoolMarker())->autorelease();
      },
      this, 0.0f, 0, 0.0f, false, "once");
  journal.clear();
  frames(1);
  // Read as: 'i' input, 'u' scheduler, "sE" scene switch, 'd' draw, 'p' pool. The switch comes
  // before drawing, so a new scene is drawn in the very frame it enters.
  EXPECT_EQ(journal, "iusEdp");
}

TEST_F(DirectorTest, StoppedAnimationPollsInputOnly) {
  director()->setOpenGLView(JournalView::create());
  auto texture = enginetest::whiteTexture();
  JournalScene* scene = JournalScene::create('s');
  scene->addChild(JournalSprite::create(texture.get()));
  director()->runWithScene(scene);
  frames(1);
  // With an update scheduled, a scheduler step during the stop would show up as "sU".
  scene->scheduleUpdate();
  director()->stopAnimation();
  journal.clear();
  frames(2);
  EXPECT_EQ(journal, "ii");
  director()->startAnimation();
  journal.clear();
  frames(1);
  // There is no "sE" here: the scene stayed entered while the animation was stopped, and only
  // updates and drawing resume.
  EXPECT_EQ(journal, "isUd");
}

TEST_F(DirectorTest, MainThreadQueueRunsInTheNextFramesSchedulerStep) {
  bool ran = false;
  std::thread::id ranOn;
  std::thread worker([&] {
    director()->getScheduler()->performFunctionInMainThread([&] {
      ran = true;
      ranOn = std::this_thread::get_id();
    });
  });
  // Joining first proves that the function was queued and not run on the worker, and it lets this
  // thread read `ran` without a race.
  worker.join();
  EXPECT_FALSE(ran);
  frames(1);
  EXPECT_TRUE(ran);
  EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST_F(DirectorTest, SizesFollowTheView) {
  director()->getOpenGLView()->setDesignResolutionSize(1136, 640, engine::ResolutionPolicy::FIXED_HEIGHT);
  director()->getOpenGLView()->setFrameSize(1024, 768);
  // The fixed height gives a scale of 768 / 640 = 1.2. The width is 1024 / 1.2 = 853.33, which is
  // rounded up to 854.
  EXPECT_FLOAT_EQ(director()->getWinSize().width, 854);
  EXPECT_FLOAT_EQ(director()->getVisibleSize().height, 640);
}

TEST_F(DirectorTest, SceneGrowsADefaultCameraOfTheNewWindowSize) {
  RefPtr<Scene> scene(Scene::create());
  // The first draw gives the scene its camera at the old width of 1136, so the second one has to
  // adapt an existing camera.
  enginetest::drawOneFrame(scene.get());
  director()->getOpenGLView()->setDesignResolutionSize(1136, 640, engine::ResolutionPolicy::FIXED_HEIGHT);
  director()->getOpenGLView()->setFrameSize(1280, 640);
  enginetest::drawOneFrame(scene.get());
  // The default camera now looks at the middle of the wider window.
  EXPECT_TRUE(mathtest::near(scene->getDefaultCamera()->getPosition(), engine::Vec2(640, 320), 1e-3f));
}

TEST_F(DirectorTest, DestroyingTheDirectorEndsTheRunningScene) {
  director()->runWithScene(JournalScene::create('a'));
  frames(1);
  journal.clear();
  engine::Director::destroyInstance();
  // All three steps happen inside destroyInstance(), with no further frame. The pool gave up its
  // reference in the frame above.
  EXPECT_EQ(journal, "aXaCaD");
}

TEST_F(DirectorTest, DeltaTimeAndFrameCount) {
  director()->runWithScene(JournalScene::create('a'));
  director()->runFrame(0.25f);
  director()->runFrame(0.5f);
  // The delta is that of the last frame alone, while the total adds up: 0.25 + 0.5 = 0.75.
  EXPECT_FLOAT_EQ(director()->getDeltaTime(), 0.5f);
  EXPECT_FLOAT_EQ(director()->getTotalTime(), 0.75f);
  EXPECT_EQ(director()->getTotalFrames(), 2u);
}

}  // namespace
