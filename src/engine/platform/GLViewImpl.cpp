#include "engine/platform/GLViewImpl.h"

#include <SDL.h>

#include <atomic>
#include <thread>

#include "base/QKDebugLog.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/GL.h"
#include "engine/platform/IconDecoder.h"
#include "engine/platform/InputHandler.h"
#include "engine/platform/QuitSignals.h"

namespace engine {
namespace {

// Loads the GL functions for the current context. Debian's GLEW is built for GLX and
// answers GLEW_ERROR_NO_GLX_DISPLAY on an EGL context (SDL's offscreen driver) although
// every entry point is loaded by then, so that answer counts as success.
bool loadGLFunctions() {
  glewExperimental = GL_TRUE;
  GLenum result = glewInit();
  if (result == GLEW_ERROR_NO_GLX_DISPLAY) {
    result = GLEW_OK;
  }
  // glewInit can leave an error behind.
  while (glGetError() != GL_NO_ERROR) {
  }
  if (result != GLEW_OK) {
    debugLog("GLViewImpl: cannot load the GL functions: %s", reinterpret_cast<const char*>(glewGetErrorString(result)));
    return false;
  }
  return true;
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

// The thread that made the first window: the one that may pump its events.
std::atomic<std::thread::id> gWindowThread{};

}  // namespace

bool GLViewImpl::quitRequested() {
  // SIGINT and SIGTERM reach the program's own handler, not SDL's queue.
  if (engine::quitRequested()) return true;
  if (gWindowThread.load() != std::this_thread::get_id() || SDL_WasInit(SDL_INIT_EVENTS) == 0) return false;
  // Signals become events only when the queue is pumped; peeking leaves the quit for the frame
  // loop to serve.
  SDL_PumpEvents();
  return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT) > 0;
}

GLViewImpl* GLViewImpl::createWithRect(const std::string& viewName, const Rect& rect, float frameZoomFactor,
                                       bool resizable) {
  std::thread::id none{};
  gWindowThread.compare_exchange_strong(none, std::this_thread::get_id());
  auto* view = new GLViewImpl(viewName, rect.size);
  view->setFrameZoomFactor(frameZoomFactor);
  if (!view->initWindow(resizable)) {
    view->release();
    return nullptr;
  }
  view->autorelease();
  return view;
}

GLViewImpl::GLViewImpl(const std::string& viewName, const Size& frameSize) : GLView(viewName, frameSize) {}

GLViewImpl::~GLViewImpl() {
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

bool GLViewImpl::initWindow(bool resizable) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    debugLog("GLViewImpl: cannot start SDL video: %s", SDL_GetError());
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
    debugLog("GLViewImpl: cannot create the window: %s", SDL_GetError());
    return false;
  }
  context_ = SDL_GL_CreateContext(window_);
  if (context_ == nullptr) {
    debugLog("GLViewImpl: cannot create the GL context: %s", SDL_GetError());
    return false;
  }
  if (!loadGLFunctions()) {
    SDL_GL_DeleteContext(context_);
    context_ = nullptr;
    return false;
  }
  // Frames are paced by the application loop; waiting for the display as well only
  // costs time where the display is slower than 60 Hz.
  SDL_GL_SetSwapInterval(0);
  setGLContextReady(true);
  return true;
}

void GLViewImpl::swapBuffers() { SDL_GL_SwapWindow(window_); }

void GLViewImpl::pollEvents() {
  GLView::pollEvents();
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) {
    handleEvent(event);
  }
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
    case SDL_WINDOWEVENT_MINIMIZED:
      if (!minimised_) {
        minimised_ = true;
        notifyBackground(true);
      }
      break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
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
