// The game window on SDL2 with its OpenGL context.
#pragma once

#include <memory>
#include <string>

#include "engine/platform/GLView.h"

struct SDL_Window;
union SDL_Event;

namespace engine {

class X11CloseWatch;

// One window with a GL 2.1 compatibility context (the game's shaders are GLSL without a
// version line, written for attribute/varying). Under SDL's offscreen video driver the
// context is an EGL pbuffer and everything works without a display.
class GLViewImpl final : public GLView {
 public:
  // A new window of rect.size pixels (the origin is ignored: the window is centred), with
  // its context current. Autoreleased. Null when there is no display, or SDL or GL cannot
  // start: the reason and what to do, in one line, go to `failure` when given, else to the log.
  // Unless SDL_VIDEODRIVER names SDL's video driver, only a display that DISPLAY or Wayland's
  // variables and socket point at is used: none is a failure, where SDL would draw offscreen.
  static GLViewImpl* createWithRect(const std::string& viewName, const Rect& rect, float frameZoomFactor = 1.0f,
                                    bool resizable = false, std::string* failure = nullptr);

  bool isOpenGLReady() const override { return context_ != nullptr; }
  void swapBuffers() override;
  void pollEvents() override;
  bool closeRequested() override;
  // Also watches the window's events for the close while the main thread pumps none (on X11).
  void watchForClose(CloseWatcher watcher) override;

  void setWindowTitle(const std::string& title) override;
  bool setWindowIcon(const std::string& path) override;
  void setFrameSize(float width, float height) override;

  Rect getMonitorRect() const override;
  void setWindowStyle(WindowStyle style) override;
  void setWindowPosition(int x, int y) override;

  SDL_Window* getSDLWindow() const { return window_; }

  // True when a quit waits: SIGINT or SIGTERM taken by the program's handler, or the window's
  // close in its events (read only on the thread that made a window). For long work, which
  // asks between its steps and gives up.
  static bool quitRequested();

  // True once the connection to the X display broke while a window was open (its X server ended,
  // or the session), on whichever thread met it: a quit with exit code 1 (quitRequested is true
  // from then on), and the window is neither pumped nor drawn to any more. `lostDisplayPlace`
  // names the display ("DISPLAY=:0"). Any thread.
  static bool displayLost();
  static const char* lostDisplayPlace();

 private:
  GLViewImpl(const std::string& viewName, const Size& frameSize);
  ~GLViewImpl() override;

  bool initWindow(bool resizable, std::string& failure);
  void handleEvent(const SDL_Event& event);
  void handleWindowEvent(const SDL_Event& event);
  // SDL's event watch: tells the close watcher of a close as it is pumped.
  static int watchEvent(void* unused, SDL_Event* event);

  SDL_Window* window_ = nullptr;
  void* context_ = nullptr;  // SDL_GLContext
  bool videoStarted_ = false;
  bool minimised_ = false;
  bool eventsWatched_ = false;
  std::unique_ptr<X11CloseWatch> closeWatch_;
};

}  // namespace engine
