// The engine demonstration: a window with sprites from an atlas, a turning parent with a
// rotated and scaled child, three cameras (the default one, a perspective one and an
// orthographic interface one) each drawing the nodes of its mask, and a button that
// counts its clicks into a bitmap-font label.
//
//   engine-demo                          runs until the window is closed (Escape closes it,
//                                        F switches between full screen and windowed)
//   engine-demo --screenshot out.png     draws a few frames, writes the last one, exits
#include <cstdio>
#include <cstring>
#include <string>

#include "DemoScene.h"
#include "engine/2d/SpriteFrameCache.h"
#include "engine/core/Scheduler.h"
#include "engine/director/Application.h"
#include "engine/director/Director.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListenerKeyboard.h"
#include "engine/platform/GLViewImpl.h"
#include "engine/renderer/Image.h"

namespace {

using engine::Director;

// Full screen covers the monitor without a border; windowed is half the monitor, centred.
void applyWindowMode(engine::GLView* view, bool fullscreen) {
  engine::Rect monitor = view->getMonitorRect();
  auto width = static_cast<int>(monitor.size.width);
  auto height = static_cast<int>(monitor.size.height);
  auto left = static_cast<int>(monitor.origin.x);
  auto top = static_cast<int>(monitor.origin.y);
  if (fullscreen) {
    view->setWindowStyle(engine::GLView::WindowStyle::BORDERLESS);
    view->setWindowPosition(left, top);
    view->setFrameSize(static_cast<float>(width), static_cast<float>(height));
  } else {
    view->setWindowStyle(engine::GLView::WindowStyle::WINDOWED);
    view->setFrameSize(static_cast<float>(width / 2), static_cast<float>(height / 2));
    view->setWindowPosition(left + width / 4, top + height / 4);
  }
}

class DemoApplication : public engine::Application {
 public:
  explicit DemoApplication(std::string screenshotPath) : screenshotPath_(std::move(screenshotPath)) {}
  ~DemoApplication() override { Director::destroyInstance(); }

  bool applicationDidFinishLaunching() override {
    Director* director = Director::getInstance();
    engine::GLViewImpl* view =
        engine::GLViewImpl::createWithRect("engine demo", engine::Rect(0, 0, demo::kDesignWidth, demo::kDesignHeight));
    if (view == nullptr) return false;
    director->setOpenGLView(view);
    view->setDesignResolutionSize(demo::kDesignWidth, demo::kDesignHeight, engine::ResolutionPolicy::FIXED_HEIGHT);
    view->setWindowTitle("Engine demo");
    view->setWindowModeHandler([view](bool fullscreen) { applyWindowMode(view, fullscreen); });
    listenToKeys(view);

    engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("demo_atlas.plist");
    director->runWithScene(demo::createDemoScene());
    if (!screenshotPath_.empty()) scheduleScreenshot();
    return true;
  }
  void applicationDidEnterBackground() override { Director::getInstance()->stopAnimation(); }
  void applicationWillEnterForeground() override { Director::getInstance()->startAnimation(); }

  bool screenshotWritten() const { return screenshotWritten_; }

 private:
  // A few frames in, so the scene has entered and turned a little.
  void scheduleScreenshot() {
    Director::getInstance()->getScheduler()->schedule(
        [this](float) {
          Director::getInstance()->captureScreen([this](engine::Image* image) {
            screenshotWritten_ = image != nullptr && image->saveToFile(screenshotPath_);
            Director::getInstance()->end();
          });
        },
        this, 0.0f, 0, 0.1f, false, "screenshot");
  }

  // Escape closes the window; F toggles the window mode through the view's request queue.
  void listenToKeys(engine::GLView* view) {
    engine::EventListenerKeyboard* keys = engine::EventListenerKeyboard::create();
    keys->onKeyReleased = [this, view](engine::KeyCode code, engine::Event*) {
      if (code == engine::KeyCode::KEY_ESCAPE) view->requestClose();
      if (code == engine::KeyCode::KEY_F) {
        fullscreen_ = !fullscreen_;
        view->requestWindowMode(fullscreen_);
      }
    };
    Director::getInstance()->getEventDispatcher()->addEventListenerWithFixedPriority(keys, 1);
  }

  std::string screenshotPath_;
  bool fullscreen_ = false;
  bool screenshotWritten_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  std::string screenshot;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--screenshot") == 0 && i + 1 < argc) {
      screenshot = argv[++i];
    } else {
      std::fprintf(stderr, "usage: %s [--screenshot file.png]\n", argv[0]);
      return 2;
    }
  }
  DemoApplication application(screenshot);
  int result = application.run();
  if (!screenshot.empty() && !application.screenshotWritten()) return 1;
  return result;
}
