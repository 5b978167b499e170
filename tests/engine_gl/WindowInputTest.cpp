/*
 * Checks how SDL's event queue reaches the engine, by pushing synthetic events and comparing the
 * recorded text with the expected sequence. The first test puts a recorder in place as the view's
 * input hook and drains the queue with pollEvents. The second registers key and touch listeners
 * with the director's dispatcher and lets one runFrame deliver the same kind of events. The last
 * follows a quit event to the view's close flag.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GLEngineTest.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListenerKeyboard.h"
#include "engine/events/EventListenerTouchOneByOne.h"
#include "engine/math/MathTestSupport.h"
#include "engine/platform/InputHandler.h"

namespace {

using engine::KeyCode;
using engine::MouseButton;
using engine::Vec2;

// Writes what reaches the input hook.
class RecordingInput : public engine::InputHandler {
 public:
  void onKey(KeyCode code, bool pressed) override {
    events.push_back(std::string(pressed ? "down " : "up ") + std::to_string(static_cast<int>(code)));
  }
  void onMouseButton(MouseButton button, bool pressed, const Vec2& location) override {
    events.push_back(std::string(pressed ? "press " : "release ") + std::to_string(static_cast<int>(button)));
    // Kept apart from the text so a test can compare positions with a tolerance; scrolling adds no
    // entry here.
    locations.push_back(location);
  }
  void onMouseMove(const Vec2& location) override {
    events.push_back("move");
    locations.push_back(location);
  }
  void onMouseScroll(float x, float y, const Vec2&) override {
    events.push_back("scroll " + std::to_string(static_cast<int>(x)) + " " + std::to_string(static_cast<int>(y)));
  }
  std::vector<std::string> events;
  std::vector<Vec2> locations;
};

void pushKey(Uint32 type, SDL_Scancode scancode, Uint8 repeat) {
  // Zeroed first, so the key symbol stays 0 and the scancode alone tells which key it is.
  SDL_Event event{};
  event.type = type;
  event.key.keysym.scancode = scancode;
  event.key.repeat = repeat;
  event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  // SDL copies the event into its queue, so a local is enough.
  SDL_PushEvent(&event);
}

void pushButton(Uint32 type, Uint8 button, int x, int y) {
  SDL_Event event{};
  event.type = type;
  event.button.button = button;
  event.button.x = x;
  event.button.y = y;
  SDL_PushEvent(&event);
}

class WindowInput : public gltest::GLEngineTest {};

TEST_F(WindowInput, ReachesTheHookInEngineTermsWithoutRepeats) {
  RecordingInput input;
  view_->setInputHandler(&input);
  // The window is 568 × 320 pixels for the 1136 × 640 design: two points per pixel.
  view_->setFrameSize(568, 320);
  // Pumping first brings waiting system events into the queue, where the flush can drop them;
  // otherwise they could mix with the pushed ones and upset the exact comparison.
  SDL_PumpEvents();
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);

  pushKey(SDL_KEYDOWN, SDL_SCANCODE_A, 0);
  pushKey(SDL_KEYDOWN, SDL_SCANCODE_A, 1);  // held: a repeat, not a press
  pushKey(SDL_KEYUP, SDL_SCANCODE_A, 0);
  pushKey(SDL_KEYDOWN, SDL_SCANCODE_F13, 0);  // no engine code: not reported
  pushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 100, 10);
  pushButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_X1, 100, 10);  // not reported
  SDL_Event wheel{};
  wheel.type = SDL_MOUSEWHEEL;
  // The integer wheel.y stays 0, so the expected -2 can only come from the precise field.
  wheel.wheel.preciseY = -2.0f;
  wheel.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
  SDL_PushEvent(&wheel);
  view_->pollEvents();

  EXPECT_EQ(input.events, (std::vector<std::string>{"down 124", "up 124", "press 1", "scroll 0 -2"}));
  ASSERT_EQ(input.locations.size(), 1u);
  // Pixel (100, 10) doubles to (200, 20), with y still counted from the top.
  EXPECT_TRUE(mathtest::near(input.locations[0], Vec2(200, 20)));
  // The recorder lives on this test's stack, while the view belongs to the fixture.
  view_->setInputHandler(nullptr);
}

TEST_F(WindowInput, ReachesTheDirectorsListenersAsKeysAndTouches) {
  std::vector<std::string> events;
  engine::EventListenerKeyboard* keys = engine::EventListenerKeyboard::create();
  keys->onKeyPressed = [&events](KeyCode code, engine::Event*) {
    events.push_back("press " + std::to_string(static_cast<int>(code)));
  };
  keys->onKeyReleased = [&events](KeyCode code, engine::Event*) {
    events.push_back("release " + std::to_string(static_cast<int>(code)));
  };
  engine::EventListenerTouchOneByOne* touches = engine::EventListenerTouchOneByOne::create();
  touches->onTouchBegan = [&events](engine::Touch* touch, engine::Event*) {
    events.push_back("touch at " + std::to_string(static_cast<int>(touch->getLocation().x)) + "," +
                     std::to_string(static_cast<int>(touch->getLocation().y)));
    return true;
  };
  touches->onTouchEnded = [&events](engine::Touch*, engine::Event*) { events.push_back("touch ended"); };
  director()->getEventDispatcher()->addEventListenerWithFixedPriority(keys, 1);
  director()->getEventDispatcher()->addEventListenerWithFixedPriority(touches, 1);
  SDL_PumpEvents();
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);

  pushKey(SDL_KEYDOWN, SDL_SCANCODE_BACKSPACE, 0);
  pushKey(SDL_KEYDOWN, SDL_SCANCODE_BACKSPACE, 1);  // held: no second press
  pushKey(SDL_KEYUP, SDL_SCANCODE_BACKSPACE, 0);
  pushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 100, 40);
  pushButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 100, 40);
  director()->runFrame(1.0f / 60.0f);
  // The frame size is not changed here: x stays 100, while y is turned to count from the bottom of
  // the 640-high design, 640 - 40 = 600.
  EXPECT_EQ(events, (std::vector<std::string>{"press 7", "release 7", "touch at 100,600", "touch ended"}));
}

TEST_F(WindowInput, QuitEventClosesTheWindow) {
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  // Pushing only queues the event; the flag changes once pollEvents has read it.
  EXPECT_FALSE(view_->windowShouldClose());
  view_->pollEvents();
  EXPECT_TRUE(view_->windowShouldClose());
}

}  // namespace
