// The game's view: frame size, design resolution with its policy, and the requests other
// threads post to the window. This base has no window and no GL context (the headless
// view of tests and tools); GLViewImpl adds the SDL window.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/math/Rect.h"
#include "engine/math/Size.h"
#include "engine/math/Vec2.h"
#include "engine/platform/ResolutionPolicy.h"

namespace engine {

class InputHandler;

class GLView : public Ref {
 public:
  // A view without a window: sizes and policies work, nothing is drawn. Autoreleased.
  static GLView* createHeadless(const std::string& viewName, const Size& frameSize);

  // True once a GL context is current and its functions are loaded.
  virtual bool isOpenGLReady() const { return false; }
  // Shows the frame just drawn.
  virtual void swapBuffers() {}
  // The input step of a frame: serves the queued requests and hands the window's events
  // to the input handler. Main thread only.
  virtual void pollEvents();
  // True once the window was closed or a close was requested and served.
  bool windowShouldClose() const { return shouldClose_; }
  // Main thread, between two input steps (while a long script runs): true when the window is
  // closed or a close waits to be served (the close button, SIGINT or SIGTERM in the window's
  // events, a close request). Leaves the events for the next input step.
  virtual bool closeRequested();
  // Marks the view closed (the director's end, the window's close).
  virtual void end() {
    shouldClose_ = true;
    tellCloseSeen();
  }
  // Told at once, on the thread that sees it, when the window's close is seen or a close is
  // asked (a close request, the window's close button, the system's quit), before the next input
  // step serves it: a quit's deadline runs from then, while the main thread may still be busy.
  // One for the process, any thread; null: none. A window also watches its events for the close
  // while the main thread is busy (GLViewImpl).
  using CloseWatcher = void (*)();
  virtual void watchForClose(CloseWatcher watcher);

  const std::string& getViewName() const { return viewName_; }
  void setViewName(const std::string& viewName) { viewName_ = viewName; }
  // The window's title, UTF-8.
  virtual void setWindowTitle(const std::string& /*title*/) {}
  // Sets the window icon from an .ico file; false, and nothing changes, when the file is
  // missing or cannot be decoded.
  virtual bool setWindowIcon(const std::string& /*path*/) { return false; }

  // The drawable size of the window in pixels.
  const Size& getFrameSize() const { return frameSize_; }
  // Resizes the window to w × h pixels and fits the design resolution again.
  virtual void setFrameSize(float width, float height);
  float getFrameZoomFactor() const { return frameZoomFactor_; }
  // The window is frame size × zoom on screen; the game only uses 1.0.
  virtual void setFrameZoomFactor(float zoomFactor);

  void setDesignResolutionSize(float width, float height, ResolutionPolicy policy);
  // The window size the policy produced (the director's win size), in design points.
  const Size& getDesignResolutionSize() const { return layout_.winSize; }
  ResolutionPolicy getResolutionPolicy() const { return policy_; }
  float getScaleX() const { return layout_.scaleX; }
  float getScaleY() const { return layout_.scaleY; }
  const Size& getVisibleSize() const { return layout_.visibleSize; }
  const Vec2& getVisibleOrigin() const { return layout_.visibleOrigin; }
  // Where the window area lies in the frame, in frame pixels (GL's bottom-left origin).
  const Rect& getViewPortRect() const { return layout_.viewport; }
  // A frame pixel position (origin top-left, as the system reports the cursor) in view
  // coordinates: design points with the origin at the window area's top-left corner.
  Vec2 convertFrameToView(const Vec2& framePoint) const;

  // The monitor that shows the window, in screen pixels.
  virtual Rect getMonitorRect() const { return Rect(Vec2::ZERO, frameSize_); }
  enum class WindowStyle { WINDOWED, BORDERLESS };
  virtual void setWindowStyle(WindowStyle /*style*/) {}
  // Places the window's top-left corner, in screen pixels.
  virtual void setWindowPosition(int /*x*/, int /*y*/) {}

  // Thread-safe requests, served in order by the next pollEvents on the main thread.
  void requestWindowMode(bool fullscreen);
  void requestClose();
  // Receives the window-mode requests on the main thread; without one they are dropped.
  void setWindowModeHandler(std::function<void(bool fullscreen)> handler) { windowModeHandler_ = std::move(handler); }
  // Told when the window is minimised (true) and restored (false).
  void setBackgroundHandler(std::function<void(bool background)> handler) { backgroundHandler_ = std::move(handler); }

  // Not owned; must outlive its registration.
  void setInputHandler(InputHandler* handler) { inputHandler_ = handler; }
  InputHandler* getInputHandler() const { return inputHandler_; }

 protected:
  GLView(const std::string& viewName, const Size& frameSize);
  ~GLView() override = default;

  // Records a new frame size without resizing the window (the window already changed).
  void adoptFrameSize(const Size& frameSize);
  void notifyBackground(bool background);
  // Tells the close watcher, if any; any thread.
  static void tellCloseSeen();

  InputHandler* inputHandler_ = nullptr;

 private:
  struct Request {
    enum class Kind { WINDOW_MODE, CLOSE } kind;
    bool fullscreen = false;
  };

  void updateLayout();
  void serveRequests();

  std::string viewName_;
  Size frameSize_;
  float frameZoomFactor_ = 1.0f;
  Size designSize_;
  ResolutionPolicy policy_ = ResolutionPolicy::UNKNOWN;
  ResolutionLayout layout_;
  bool shouldClose_ = false;

  std::mutex requestMutex_;
  std::vector<Request> requests_;      // guarded by requestMutex_
  std::vector<Request> servedBuffer_;  // main thread: swapped with requests_ to serve them unlocked
  std::function<void(bool)> windowModeHandler_;
  std::function<void(bool)> backgroundHandler_;
};

}  // namespace engine
