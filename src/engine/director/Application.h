// The program's application object: the run loop and the life-cycle callbacks.
#pragma once

namespace engine {

// The game derives one application from this. `run` calls applicationDidFinishLaunching
// once, then runs frames at the director's animation interval until the director's view
// closes or a quit is requested (QuitSignals.h). Minimising the window calls applicationDidEnterBackground, restoring
// it applicationWillEnterForeground, both on the main thread during a frame's input step.
class Application {
 public:
  // The one application (the most recently constructed), or null.
  static Application* getInstance();
  // The older name of getInstance.
  static Application* sharedApplication() { return getInstance(); }

  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;
  virtual ~Application();

  // 0 after the window closed; 1 when launching failed or no view was set.
  int run();

  virtual bool applicationDidFinishLaunching() = 0;
  virtual void applicationDidEnterBackground() = 0;
  virtual void applicationWillEnterForeground() = 0;

 protected:
  Application();
};

}  // namespace engine
