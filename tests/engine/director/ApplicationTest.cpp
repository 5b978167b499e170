#include <gtest/gtest.h>

#include <string>

#include "engine/EngineTestSupport.h"
#include "engine/core/Scheduler.h"
#include "engine/director/Application.h"
#include "engine/platform/GLView.h"

namespace {

using engine::Director;

// A window-less view whose tests can minimise and restore it.
class MinimisableView : public engine::GLView {
 public:
  static MinimisableView* create() {
    auto* view = new MinimisableView();
    view->autorelease();
    return view;
  }
  void minimise() { notifyBackground(true); }
  void restore() { notifyBackground(false); }

 private:
  MinimisableView() : GLView("application test", engine::Size(1136, 640)) {}
};

// Launches with a view, minimises and restores it on frames 2 and 3, and closes on frame 4.
class ScriptedApplication : public engine::Application {
 public:
  bool applicationDidFinishLaunching() override {
    journal += "launch ";
    if (!launches) return false;
    if (!withView) return true;
    view = MinimisableView::create();
    Director* director = Director::getInstance();
    director->setOpenGLView(view);
    director->setAnimationInterval(0.0f);
    director->getScheduler()->schedulePerFrame(
        [this](float) {
          ++frames;
          if (frames == 2) view->minimise();
          if (frames == 3) view->restore();
          if (frames == 4) view->requestClose();
        },
        this, 0, false);
    return true;
  }
  void applicationDidEnterBackground() override { journal += "background "; }
  void applicationWillEnterForeground() override { journal += "foreground "; }

  bool launches = true;
  bool withView = true;
  MinimisableView* view = nullptr;
  int frames = 0;
  std::string journal;
};

class ApplicationTest : public enginetest::HeadlessEngineTest {
 protected:
  void SetUp() override {
    HeadlessEngineTest::SetUp();
    // The application sets its own view.
    director()->setOpenGLView(nullptr);
  }
};

TEST_F(ApplicationTest, RunsFramesUntilTheWindowClosesAndReportsBackgrounding) {
  ScriptedApplication application;
  EXPECT_EQ(engine::Application::getInstance(), &application);
  EXPECT_EQ(application.run(), 0);
  EXPECT_EQ(application.journal, "launch background foreground ");
  // The close requested in frame 4 is served by frame 5's input step; that frame ends
  // normally and the loop stops after it.
  EXPECT_EQ(application.frames, 5);
}

TEST_F(ApplicationTest, FailedLaunchEndsAtOnce) {
  ScriptedApplication application;
  application.launches = false;
  EXPECT_EQ(application.run(), 1);
  EXPECT_EQ(application.frames, 0);
}

TEST_F(ApplicationTest, LaunchWithoutAViewEndsAtOnce) {
  ScriptedApplication application;
  application.withView = false;
  EXPECT_EQ(application.run(), 1);
}

TEST_F(ApplicationTest, TheInstanceGoesWithTheApplication) {
  { ScriptedApplication application; }
  EXPECT_EQ(engine::Application::getInstance(), nullptr);
}

}  // namespace
