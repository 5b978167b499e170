#include "engine/director/Application.h"

#include <chrono>
#include <thread>

#include "engine/director/Director.h"
#include "engine/platform/GLView.h"
#include "engine/platform/QuitSignals.h"

namespace engine {
namespace {
Application* gApplication = nullptr;
}  // namespace

Application* Application::getInstance() { return gApplication; }

Application::Application() { gApplication = this; }

Application::~Application() {
  if (gApplication == this) gApplication = nullptr;
}

int Application::run() {
  if (!applicationDidFinishLaunching()) return 1;
  Director* director = Director::getInstance();
  GLView* view = director->getOpenGLView();
  if (view == nullptr) return 1;
  // Held: the director may drop the view while the loop still asks it.
  view->retain();
  view->setBackgroundHandler([this](bool background) {
    if (background) {
      applicationDidEnterBackground();
    } else {
      applicationWillEnterForeground();
    }
  });

  using Clock = std::chrono::steady_clock;
  Clock::time_point nextFrame = Clock::now();
  // SIGINT and SIGTERM end the loop as closing the window does.
  while (!view->windowShouldClose() && !quitRequested()) {
    director->mainLoop();
    auto interval =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<float>(director->getAnimationInterval()));
    nextFrame += interval;
    Clock::time_point now = Clock::now();
    // A frame that ran long is not made up for with frames in a burst.
    if (nextFrame < now) nextFrame = now;
    std::this_thread::sleep_until(nextFrame);
  }
  view->setBackgroundHandler(nullptr);
  view->release();
  return 0;
}

}  // namespace engine
