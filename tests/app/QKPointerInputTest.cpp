// Pointer input as the player gets it: SDL events from the window's queue, turned by the engine
// into a touch (the left button) and mouse events, reaching the program-wide pointer state.
#include <gtest/gtest.h>

#include "app/input/QKInputHandler.h"
#include "engine/EngineTestSupport.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListener.h"
#include "support/SdlWindow.h"

namespace {

using engine::Vec2;

class PointerInput : public enginetest::HeadlessEngineTest {
 protected:
  void SetUp() override {
    enginetest::HeadlessEngineTest::SetUp();
    sdltest::useSharedWindow();
  }
  void TearDown() override {
    QKInputHandler::destroyInstance();
    enginetest::HeadlessEngineTest::TearDown();
  }
  static std::size_t registrations(engine::EventListener::Type type) {
    return director()->getEventDispatcher()->listenerCount(type);
  }
};

struct TouchCase {
  const char* name;
  Vec2 window;    // where the button goes down, in window pixels from the top-left corner
  Vec2 expected;  // the handler's positions: window points from the top-left corner
};

const TouchCase kTouches[] = {
    {"TopLeftCorner", {0, 0}, {0, 0}},
    {"BottomLeftCorner", {0, 640}, {0, 640}},
    {"Inside", {300, 100}, {300, 100}},
    {"BottomRight", {1136, 600}, {1136, 600}},
};

class TouchPositions : public PointerInput, public ::testing::WithParamInterface<TouchCase> {};

TEST_P(TouchPositions, AreKeptFromTheTopLeftUntilTheTouchEnds) {
  QKInputHandler* input = QKInputHandler::getInstance();
  sdltest::pushButton(true, GetParam().window);
  sdltest::frame();
  EXPECT_TRUE(input->isTouching());
  EXPECT_EQ(input->touchStartPosition(), GetParam().expected);
  EXPECT_EQ(input->touchPosition(), GetParam().expected);

  // A move changes where the touch is, not where it began.
  sdltest::pushMotion(GetParam().window + Vec2(10, 20));
  sdltest::frame();
  EXPECT_EQ(input->touchPosition(), GetParam().expected + Vec2(10, 20));
  EXPECT_EQ(input->touchStartPosition(), GetParam().expected);
  EXPECT_EQ(input->mousePosition(), GetParam().expected + Vec2(10, 20));

  sdltest::pushButton(false, GetParam().window + Vec2(10, 20));
  sdltest::frame();
  EXPECT_FALSE(input->isTouching());
  EXPECT_EQ(input->touchStartPosition(), Vec2::ZERO);
  EXPECT_EQ(input->touchPosition(), Vec2::ZERO);
}

INSTANTIATE_TEST_SUITE_P(PointerInput, TouchPositions, ::testing::ValuesIn(kTouches),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PointerInput, MouseButtonsAreASetThatScrollingLeavesAlone) {
  QKInputHandler* input = QKInputHandler::getInstance();
  sdltest::pushButton(true, {10, 10}, SDL_BUTTON_RIGHT);
  sdltest::pushButton(true, {10, 10}, SDL_BUTTON_RIGHT);    // no release between: one entry
  sdltest::pushButton(false, {10, 10}, SDL_BUTTON_MIDDLE);  // not down: nothing changes
  SDL_Event wheel{};
  wheel.type = SDL_MOUSEWHEEL;
  wheel.wheel.preciseY = 3.0f;
  SDL_PushEvent(&wheel);
  sdltest::frame();
  EXPECT_EQ(input->pressedMouseButtons(), std::set<int>{1});
  EXPECT_FALSE(input->isTouching());
  EXPECT_EQ(input->mousePosition(), Vec2::ZERO);
  sdltest::pushButton(false, {10, 10}, SDL_BUTTON_RIGHT);
  sdltest::frame();
  EXPECT_TRUE(input->pressedMouseButtons().empty());
}

TEST_F(PointerInput, ARemadeHandlerIsRegisteredOnceForTouchesAndOnceForTheMouse) {
  QKInputHandler::getInstance();
  EXPECT_EQ(registrations(engine::EventListener::Type::TOUCH_ONE_BY_ONE), 1u);
  EXPECT_EQ(registrations(engine::EventListener::Type::MOUSE), 1u);
  for (int i = 0; i < 2; ++i) {
    QKInputHandler::destroyInstance();
    EXPECT_EQ(registrations(engine::EventListener::Type::TOUCH_ONE_BY_ONE), 0u);
    QKInputHandler::getInstance();
  }
  EXPECT_EQ(registrations(engine::EventListener::Type::TOUCH_ONE_BY_ONE), 1u);
  EXPECT_EQ(registrations(engine::EventListener::Type::MOUSE), 1u);
  // The fresh handler hears the window.
  sdltest::pushButton(true, {40, 50});
  sdltest::frame();
  EXPECT_TRUE(QKInputHandler::getInstance()->isTouching());
  EXPECT_EQ(QKInputHandler::getInstance()->touchStartPosition(), Vec2(40, 50));
}

}  // namespace
