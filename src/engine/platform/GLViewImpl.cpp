#include "engine/platform/GLViewImpl.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "base/QKDebugLog.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/GL.h"
#include "engine/platform/IconDecoder.h"
#include "engine/platform/InputHandler.h"
#include "engine/platform/QuitSignals.h"
#include "engine/platform/X11CloseWatch.h"

namespace engine {
namespace {

// Loads the GL functions for the current context; false, with GLEW's reason, when it cannot.
// Debian's GLEW is built for GLX and answers GLEW_ERROR_NO_GLX_DISPLAY on an EGL context (SDL's
// offscreen driver) although every entry point is loaded by then, so that answer counts as
// success.
bool loadGLFunctions(std::string& reason) {
  glewExperimental = GL_TRUE;
  GLenum result = glewInit();
  if (result == GLEW_ERROR_NO_GLX_DISPLAY) {
    result = GLEW_OK;
  }
  // glewInit can leave an error behind.
  while (glGetError() != GL_NO_ERROR) {
  }
  if (result != GLEW_OK) {
    reason = reinterpret_cast<const char*>(glewGetErrorString(result));
    return false;
  }
  return true;
}

// --- the display ------------------------------------------------------------------------------

constexpr char kDisplayAdvice[] =
    "run the player in a desktop session, or set DISPLAY (X11) or WAYLAND_DISPLAY (Wayland) to a running display";
constexpr char kOpenGLAdvice[] =
    "the player needs OpenGL 2.1: install the OpenGL driver of the display (on Debian, libgl1-mesa-dri)";
// SDL's text when the X server offers no GLX, through which OpenGL draws on X.
constexpr char kNoGlxError[] = "GLX is not supported";
constexpr char kGlxAdvice[] =
    "the X server has no GLX extension, through which the player's OpenGL draws on X: play on an X server that "
    "offers it (a desktop session's does; Xvfb and Xvnc do unless started with \"-extension GLX\")";

// An environment variable's text; null when it is unset or empty.
const char* environmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0' ? value : nullptr;
}

// The text with its control characters made blanks: a failure is one line, whatever the
// environment or a library put into it.
std::string oneLine(std::string text) {
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  }
  return text;
}

// The X display the environment names, as it is set ("DISPLAY=:0"); empty when none.
std::string x11Place() {
  const char* display = environmentValue("DISPLAY");
  return display != nullptr ? std::string("DISPLAY=") + display : std::string();
}

// The Wayland display the client library would connect to: WAYLAND_DISPLAY, a socket handed
// down in WAYLAND_SOCKET, else the compositor's default socket "wayland-0" in XDG_RUNTIME_DIR
// when it is there. Empty when none.
std::string waylandPlace() {
  if (const char* display = environmentValue("WAYLAND_DISPLAY")) return std::string("WAYLAND_DISPLAY=") + display;
  if (const char* socket = environmentValue("WAYLAND_SOCKET")) return std::string("WAYLAND_SOCKET=") + socket;
  const char* runtime = environmentValue("XDG_RUNTIME_DIR");
  if (runtime == nullptr) return {};
  std::string path = std::string(runtime) + "/wayland-0";
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? path : std::string();
}

// Leaves SDL the video driver that SDL_VIDEODRIVER names (tests draw offscreen on purpose);
// otherwise lets it try only the drivers of the displays the environment names, in its own order:
// after them it would fall back to drawing offscreen, and the game would play unseen. False,
// with the reason, when the environment names no display.
bool chooseVideoDrivers(std::string& failure) {
  if (environmentValue(SDL_HINT_VIDEODRIVER) != nullptr) return true;
  std::string drivers;
  if (!x11Place().empty()) drivers = "x11";
  if (!waylandPlace().empty()) drivers += drivers.empty() ? "wayland" : ",wayland";
  if (drivers.empty()) {
    failure = std::string("no display found: DISPLAY and WAYLAND_DISPLAY are not set; ") + kDisplayAdvice;
    return false;
  }
  SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
  return true;
}

// The displays SDL was to start on, as the environment names them ("DISPLAY=:5, SDL_VIDEODRIVER=x11").
std::string displayPlaces() {
  std::string places;
  for (const std::string& place : {x11Place(), waylandPlace()}) {
    if (place.empty()) continue;
    places += (places.empty() ? "" : ", ") + place;
  }
  if (const char* driver = environmentValue(SDL_HINT_VIDEODRIVER)) {
    places += (places.empty() ? "" : ", ") + std::string("SDL_VIDEODRIVER=") + driver;
  }
  return places;
}

// The display SDL's video runs on ("DISPLAY=:5"), once it has started.
std::string currentDisplay() {
  const char* driver = SDL_GetCurrentVideoDriver();
  const std::string name = driver != nullptr ? driver : "";
  if (name == "x11") return x11Place();
  if (name == "wayland") return waylandPlace();
  return "SDL's video driver " + name;
}

// SDL numbers buttons 1 left, 2 middle, 3 right.
bool engineButton(Uint8 sdlButton, MouseButton& button) {
  switch (sdlButton) {
    case SDL_BUTTON_LEFT:
      button = MouseButton::LEFT;
      return true;
    case SDL_BUTTON_RIGHT:
      button = MouseButton::RIGHT;
      return true;
    case SDL_BUTTON_MIDDLE:
      button = MouseButton::MIDDLE;
      return true;
    default:
      return false;
  }
}

// --- a display that goes away -------------------------------------------------------------------

// The X connection broke (any thread may be the one that meets it): a quit, which the main thread
// serves as any other, while no call of X is made any more.
std::atomic<bool> gDisplayLost{false};
// The thread that made the first window: the one that may pump its events.
std::atomic<std::thread::id> gWindowThread{};
// The window's close watch, if any (main thread only).
X11CloseWatch* gCloseWatch = nullptr;
// The display the window is on, written before the X library can call the handler below.
char gWindowDisplay[256] = "";

// The X library's handler of a broken connection, on whichever thread met it: the main thread in
// a pump or a swap, the close watch's while the main thread is busy. Either way the loss is a quit
// that ends with 1: the main thread's quit runs the removal hooks and saves what the game holds,
// under the quit's deadline, whichever thread met the loss first; this thread goes back to what
// it was doing, whose calls of X now fail at once. It calls nothing of X.
int onDisplayConnectionLost(void*) {
  engine::setQuitExitCode(1);
  gDisplayLost.store(true);
  engine::requestQuit();
  return 0;
}

// What the X library does once the handler above returned: it would end the process (exit(1));
// returning leaves the connection marked broken.
void afterDisplayConnectionLost(void*, void*) {}

// Puts the handlers above in place of the X library's own, once SDL's X11 video has loaded the
// library (SDL loads it itself, so it is reached where it is already loaded). Without the second
// (a library older than 1.7) the X library's own ends the process at the loss.
void watchTheXConnection(SDL_Window* window) {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver == nullptr || std::strcmp(driver, "x11") != 0) return;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
  formatString(gWindowDisplay, sizeof gWindowDisplay, "%s", x11Place().c_str());
  void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  if (x11 == nullptr) return;
  using IOErrorHandler = int (*)(void*);
  using SetIOErrorHandler = IOErrorHandler (*)(IOErrorHandler);
  using IOErrorExitHandler = void (*)(void*, void*);
  using SetIOErrorExitHandler = void (*)(void*, IOErrorExitHandler, void*);
  auto setExit = reinterpret_cast<SetIOErrorExitHandler>(dlsym(x11, "XSetIOErrorExitHandler"));
  auto set = reinterpret_cast<SetIOErrorHandler>(dlsym(x11, "XSetIOErrorHandler"));
  if (setExit != nullptr && set != nullptr) {
    setExit(info.info.x11.display, afterDisplayConnectionLost, nullptr);
    set(onDisplayConnectionLost);
  }
  // SDL holds the library loaded.
  dlclose(x11);
}

}  // namespace

bool GLViewImpl::displayLost() { return gDisplayLost.load(); }

const char* GLViewImpl::lostDisplayPlace() { return gWindowDisplay; }

bool GLViewImpl::quitRequested() {
  // SIGINT and SIGTERM reach the program's own handler, not SDL's queue.
  if (engine::quitRequested() || gDisplayLost.load()) return true;
  if (gWindowThread.load() != std::this_thread::get_id() || SDL_WasInit(SDL_INIT_EVENTS) == 0) return false;
  // Signals become events only when the queue is pumped; peeking leaves the quit for the frame
  // loop to serve.
  SDL_PumpEvents();
  if (gCloseWatch != nullptr) gCloseWatch->noteEventsPumped();
  return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT) > 0;
}

GLViewImpl* GLViewImpl::createWithRect(const std::string& viewName, const Rect& rect, float frameZoomFactor,
                                       bool resizable, std::string* failure) {
  std::thread::id none{};
  gWindowThread.compare_exchange_strong(none, std::this_thread::get_id());
  auto* view = new GLViewImpl(viewName, rect.size);
  view->setFrameZoomFactor(frameZoomFactor);
  std::string reason;
  if (!view->initWindow(resizable, reason)) {
    view->release();
    reason = oneLine(std::move(reason));
    if (failure != nullptr) {
      *failure = std::move(reason);
    } else {
      debugLog("GLViewImpl: %s", reason.c_str());
    }
    return nullptr;
  }
  view->autorelease();
  return view;
}

GLViewImpl::GLViewImpl(const std::string& viewName, const Size& frameSize) : GLView(viewName, frameSize) {}

GLViewImpl::~GLViewImpl() {
  if (eventsWatched_) SDL_DelEventWatch(&GLViewImpl::watchEvent, nullptr);
  if (closeWatch_ != nullptr) {
    if (gCloseWatch == closeWatch_.get()) gCloseWatch = nullptr;
    closeWatch_.reset();
  }
  if (context_ != nullptr) {
    setGLContextReady(false);
    SDL_GL_DeleteContext(context_);
  }
  if (window_ != nullptr) {
    SDL_DestroyWindow(window_);
  }
  if (videoStarted_) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
}

bool GLViewImpl::initWindow(bool resizable, std::string& failure) {
  if (!chooseVideoDrivers(failure)) return false;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    failure = "cannot open the game window: no display answers at " + displayPlaces() + " (SDL: " + SDL_GetError() +
              "); " + kDisplayAdvice;
    return false;
  }
  videoStarted_ = true;
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);

  Uint32 flags = SDL_WINDOW_OPENGL | (resizable ? SDL_WINDOW_RESIZABLE : 0);
  const Size& frame = getFrameSize();
  window_ = SDL_CreateWindow(getViewName().c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             static_cast<int>(frame.width), static_cast<int>(frame.height), flags);
  if (window_ == nullptr) {
    const std::string error = SDL_GetError();
    failure = "cannot open the game window at " + currentDisplay() + ": " + error + "; " +
              (error == kNoGlxError ? kGlxAdvice : kOpenGLAdvice);
    return false;
  }
  watchTheXConnection(window_);
  context_ = SDL_GL_CreateContext(window_);
  if (context_ == nullptr) {
    failure = "cannot open the game window at " + currentDisplay() + ": no OpenGL 2.1 context (" + SDL_GetError() +
              "); " + kOpenGLAdvice;
    return false;
  }
  std::string reason;
  if (!loadGLFunctions(reason)) {
    SDL_GL_DeleteContext(context_);
    context_ = nullptr;
    failure = "cannot open the game window at " + currentDisplay() + ": the OpenGL functions do not load (" + reason +
              "); " + kOpenGLAdvice;
    return false;
  }
  // Frames are paced by the application loop; waiting for the display as well only
  // costs time where the display is slower than 60 Hz.
  SDL_GL_SetSwapInterval(0);
  setGLContextReady(true);
  return true;
}

void GLViewImpl::swapBuffers() {
  if (!gDisplayLost.load()) SDL_GL_SwapWindow(window_);
}

void GLViewImpl::pollEvents() {
  GLView::pollEvents();
  if (gDisplayLost.load()) return;
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) {
    handleEvent(event);
  }
  if (closeWatch_ != nullptr) closeWatch_->noteEventsPumped();
}

void GLViewImpl::watchForClose(CloseWatcher watcher) {
  GLView::watchForClose(watcher);
  if (watcher == nullptr || eventsWatched_ || window_ == nullptr) return;
  // The close in the events, as they are pumped (the frame's input step, or a long script's check
  // of the quit): told before the frame loop serves it.
  SDL_AddEventWatch(&GLViewImpl::watchEvent, nullptr);
  eventsWatched_ = true;
  // And while the main thread pumps none.
  closeWatch_ = X11CloseWatch::start(window_, &GLView::tellCloseSeen);
  gCloseWatch = closeWatch_.get();
}

int GLViewImpl::watchEvent(void*, SDL_Event* event) {
  if (event->type == SDL_QUIT || (event->type == SDL_WINDOWEVENT && event->window.event == SDL_WINDOWEVENT_CLOSE)) {
    tellCloseSeen();
  }
  return 1;
}

bool GLViewImpl::closeRequested() { return quitRequested() || GLView::closeRequested(); }

void GLViewImpl::handleEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      end();
      return;
    case SDL_WINDOWEVENT:
      handleWindowEvent(event);
      return;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      // A held key repeats in SDL; the game counts presses and releases in pairs.
      if (event.key.repeat != 0 || inputHandler_ == nullptr) return;
      KeyCode code = keyCodeFromScancode(event.key.keysym.scancode);
      if (code != KeyCode::KEY_NONE) {
        inputHandler_->onKey(code, event.type == SDL_KEYDOWN);
      }
      return;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      MouseButton button;
      if (inputHandler_ == nullptr || !engineButton(event.button.button, button)) return;
      Vec2 location = convertFrameToView(Vec2(static_cast<float>(event.button.x), static_cast<float>(event.button.y)));
      inputHandler_->onMouseButton(button, event.type == SDL_MOUSEBUTTONDOWN, location);
      return;
    }
    case SDL_MOUSEMOTION:
      if (inputHandler_ != nullptr) {
        inputHandler_->onMouseMove(
            convertFrameToView(Vec2(static_cast<float>(event.motion.x), static_cast<float>(event.motion.y))));
      }
      return;
    case SDL_MOUSEWHEEL: {
      if (inputHandler_ == nullptr) return;
      float direction = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
      int x = 0;
      int y = 0;
      SDL_GetMouseState(&x, &y);
      inputHandler_->onMouseScroll(event.wheel.preciseX * direction, event.wheel.preciseY * direction,
                                   convertFrameToView(Vec2(static_cast<float>(x), static_cast<float>(y))));
      return;
    }
    default:
      return;
  }
}

void GLViewImpl::handleWindowEvent(const SDL_Event& event) {
  switch (event.window.event) {
    case SDL_WINDOWEVENT_CLOSE:
      end();
      break;
    // Every way the window goes away (minimised, unmapped, hidden) is one background step, and
    // every way it comes back one foreground step after it: an X server sends both of a pair
    // for one change.
    case SDL_WINDOWEVENT_MINIMIZED:
    case SDL_WINDOWEVENT_HIDDEN:
      if (!minimised_) {
        minimised_ = true;
        notifyBackground(true);
      }
      break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_SHOWN:
      if (minimised_) {
        minimised_ = false;
        notifyBackground(false);
      }
      break;
    case SDL_WINDOWEVENT_SIZE_CHANGED: {
      // The window manager may give another size than asked; draw for the real one.
      int width = 0;
      int height = 0;
      SDL_GL_GetDrawableSize(window_, &width, &height);
      Size drawable(static_cast<float>(width), static_cast<float>(height));
      if (width > 0 && height > 0 && !(drawable == getFrameSize())) {
        adoptFrameSize(drawable);
      }
      break;
    }
    default:
      break;
  }
}

void GLViewImpl::setWindowTitle(const std::string& title) { SDL_SetWindowTitle(window_, title.c_str()); }

bool GLViewImpl::setWindowIcon(const std::string& path) {
  std::vector<std::uint8_t> file = FileUtils::getInstance()->getDataFromFile(path);
  std::optional<DecodedIcon> icon = decodeIcon(file);
  if (!icon) {
    return false;
  }
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(icon->rgba.data(), icon->width, icon->height, 32,
                                                            icon->width * 4, SDL_PIXELFORMAT_RGBA32);
  if (surface == nullptr) {
    return false;
  }
  SDL_SetWindowIcon(window_, surface);
  SDL_FreeSurface(surface);
  return true;
}

void GLViewImpl::setFrameSize(float width, float height) {
  SDL_SetWindowSize(window_, static_cast<int>(width), static_cast<int>(height));
  GLView::setFrameSize(width, height);
}

Rect GLViewImpl::getMonitorRect() const {
  int display = SDL_GetWindowDisplayIndex(window_);
  SDL_Rect bounds;
  if (display < 0 || SDL_GetDisplayBounds(display, &bounds) != 0) {
    return GLView::getMonitorRect();
  }
  return Rect(static_cast<float>(bounds.x), static_cast<float>(bounds.y), static_cast<float>(bounds.w),
              static_cast<float>(bounds.h));
}

void GLViewImpl::setWindowStyle(WindowStyle style) {
  SDL_SetWindowBordered(window_, style == WindowStyle::WINDOWED ? SDL_TRUE : SDL_FALSE);
}

void GLViewImpl::setWindowPosition(int x, int y) { SDL_SetWindowPosition(window_, x, y); }

}  // namespace engine
