// A real window (SDL's offscreen driver, with its GL context) for tests whose input must come
// the way the player gets it: SDL events pushed into SDL's queue, read by the window at the
// next frame and handed to the director's event dispatcher. The window is made once for the
// test program, as making a GL context is slow, and kept until the program ends; each test
// gives it to its own director. Header-only: the program links the engine.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include "engine/director/Director.h"
#include "engine/math/Vec2.h"
#include "engine/platform/GLViewImpl.h"

namespace sdltest {

// The window is 1136 × 640 pixels for the 1136 × 640 design: view points are pixels.
inline constexpr int kWidth = 1136;
inline constexpr int kHeight = 640;

// The program's window, made on first use (null when SDL cannot make one).
inline engine::GLViewImpl* sharedWindow() {
  static engine::GLViewImpl* window = [] {
    engine::GLViewImpl* made =
        engine::GLViewImpl::createWithRect("input test", engine::Rect(0, 0, kWidth, kHeight), 1.0f, false);
    if (made != nullptr) made->retain();  // kept until the program ends
    return made;
  }();
  return window;
}

// Makes the shared window the director's view, with the design filling it, and drops events
// left over from an earlier test. A test that uses it fails without a window.
inline void useSharedWindow() {
  engine::GLViewImpl* window = sharedWindow();
  ASSERT_NE(window, nullptr) << "no window: is SDL_VIDEODRIVER=offscreen set?";
  window->setDesignResolutionSize(kWidth, kHeight, engine::ResolutionPolicy::NO_BORDER);
  engine::Director::getInstance()->setOpenGLView(window);
  SDL_PumpEvents();
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

// The left button (the touch) pressed or released at a point in view coordinates: window
// pixels from the top-left corner.
inline void pushButton(bool pressed, const engine::Vec2& point, Uint8 button = SDL_BUTTON_LEFT) {
  SDL_Event event{};
  event.type = pressed ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  event.button.button = button;
  event.button.state = pressed ? SDL_PRESSED : SDL_RELEASED;
  event.button.x = static_cast<Sint32>(point.x);
  event.button.y = static_cast<Sint32>(point.y);
  SDL_PushEvent(&event);
}

inline void pushMotion(const engine::Vec2& point) {
  SDL_Event event{};
  event.type = SDL_MOUSEMOTION;
  event.motion.x = static_cast<Sint32>(point.x);
  event.motion.y = static_cast<Sint32>(point.y);
  SDL_PushEvent(&event);
}

inline void pushKey(SDL_Scancode scancode, bool pressed) {
  SDL_Event event{};
  event.type = pressed ? SDL_KEYDOWN : SDL_KEYUP;
  event.key.keysym.scancode = scancode;
  event.key.state = pressed ? SDL_PRESSED : SDL_RELEASED;
  SDL_PushEvent(&event);
}

// A key pressed and released.
inline void pushKeyStroke(SDL_Scancode scancode) {
  pushKey(scancode, true);
  pushKey(scancode, false);
}

// One frame of 1/60 s: the window hands the pushed events to the dispatcher.
inline void frame() { engine::Director::getInstance()->runFrame(1.0f / 60.0f); }

}  // namespace sdltest
