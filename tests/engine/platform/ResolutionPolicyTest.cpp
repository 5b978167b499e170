/*
 * Checks how a design resolution is fitted to a frame, first through
 * engine::computeResolutionLayout alone and then through a GLView that applies it. The view tests
 * cover refitting after a frame change and turning cursor pixels into design points. The last
 * group covers requests for window mode and closing, which are queued when made and take effect in
 * pollEvents on the thread that calls it.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "engine/base/RefPtr.h"
#include "engine/math/MathTestSupport.h"
#include "engine/platform/GLView.h"
#include "engine/platform/ResolutionPolicy.h"

namespace {

using engine::Rect;
using engine::ResolutionPolicy;
using engine::Size;
using engine::Vec2;

// The frame is in pixels and the design size in points. The viewport is in frame pixels and may
// start below zero when the scaled picture is larger than the frame.
struct PolicyCase {
  const char* name;
  Size frame;
  Size design;
  ResolutionPolicy policy;
  Vec2 scale;
  Size winSize;
  Size visibleSize;
  Vec2 visibleOrigin;
  Rect viewport;
};

class ResolutionPolicyLayout : public ::testing::TestWithParam<PolicyCase> {};

::testing::AssertionResult sizeNear(const Size& actual, const Size& expected) {
  return mathtest::near(Vec2(actual.width, actual.height), Vec2(expected.width, expected.height), 0.01f);
}

TEST_P(ResolutionPolicyLayout, GivesTheSizesTheGameComputesWith) {
  const PolicyCase& c = GetParam();
  engine::ResolutionLayout layout = engine::computeResolutionLayout(c.frame, c.design, c.policy);
  // The scale has a tighter tolerance than the sizes because its error is multiplied by them: 1e-4
  // over 1136 points is already about 0.11 pixels.
  EXPECT_TRUE(mathtest::near(Vec2(layout.scaleX, layout.scaleY), c.scale, 1e-4f));
  EXPECT_TRUE(sizeNear(layout.winSize, c.winSize));
  EXPECT_TRUE(sizeNear(layout.visibleSize, c.visibleSize));
  EXPECT_TRUE(mathtest::near(layout.visibleOrigin, c.visibleOrigin, 0.01f));
  EXPECT_TRUE(mathtest::near(layout.viewport, c.viewport, 0.01f));
}

// About 1.2025, just above the height ratio 768 / 640 = 1.2, so NO_BORDER picks it and crops the
// height: 768 / 1.2025 leaves about 638.7 of 640 points visible, starting about 0.66 up.
constexpr float kWideScale = 1366.0f / 1136.0f;  // 16:9 frame on the design width

// For FIXED_HEIGHT on 1366 × 768 the scale is 768 / 640 = 1.2 and the width 1366 / 1.2 = 1138.3,
// rounded up to 1139. The viewport is then 1366.8 wide and is centred, so it starts at -0.4.
// FIXED_WIDTH does the same on the other axis: 1080 / (2560 / 1136) = 479.25 becomes 480. An empty
// frame has no usable ratio, so the scale stays 1 and the design size is kept.
const PolicyCase kPolicyCases[] = {
    // The larger ratio wins; the other axis is cropped and the visible size shrinks there.
    {"NoBorderWideFrameCropsHeight",
     {1366, 768},
     {1136, 640},
     ResolutionPolicy::NO_BORDER,
     {kWideScale, kWideScale},
     {1136, 640},
     {1136, 768 / kWideScale},
     {0, (640 - 768 / kWideScale) / 2},
     {0, (768 - 640 * kWideScale) / 2, 1366, 640 * kWideScale}},
    {"NoBorderSquarishFrameCropsWidth",
     {1024, 768},
     {1136, 640},
     ResolutionPolicy::NO_BORDER,
     {1.2f, 1.2f},
     {1136, 640},
     {1024 / 1.2f, 640},
     {(1136 - 1024 / 1.2f) / 2, 0},
     {(1024 - 1136 * 1.2f) / 2, 0, 1136 * 1.2f, 768}},
    {"NoBorderExactFrameIsIdentity",
     {1136, 640},
     {1136, 640},
     ResolutionPolicy::NO_BORDER,
     {1, 1},
     {1136, 640},
     {1136, 640},
     {0, 0},
     {0, 0, 1136, 640}},
    // The window widens to the frame's ratio, rounded up so the viewport covers the frame.
    {"FixedHeightWidensTheWindow",
     {1366, 768},
     {1136, 640},
     ResolutionPolicy::FIXED_HEIGHT,
     {1.2f, 1.2f},
     {1139, 640},
     {1139, 640},
     {0, 0},
     {(1366 - 1139 * 1.2f) / 2, 0, 1139 * 1.2f, 768}},
    {"FixedHeightNarrowsTheWindow",
     {1024, 768},
     {1136, 640},
     ResolutionPolicy::FIXED_HEIGHT,
     {1.2f, 1.2f},
     {854, 640},
     {854, 640},
     {0, 0},
     {(1024 - 854 * 1.2f) / 2, 0, 854 * 1.2f, 768}},
    {"FixedHeightHalfMonitorWindow",
     {960, 540},
     {1136, 640},
     ResolutionPolicy::FIXED_HEIGHT,
     {540.0f / 640, 540.0f / 640},
     {1138, 640},
     {1138, 640},
     {0, 0},
     {(960 - 1138 * 540.0f / 640) / 2, 0, 1138 * 540.0f / 640, 540}},
    {"FixedWidthPortrait",
     {768, 1366},
     {640, 1136},
     ResolutionPolicy::FIXED_WIDTH,
     {1.2f, 1.2f},
     {640, 1139},
     {640, 1139},
     {0, 0},
     {0, (1366 - 1139 * 1.2f) / 2, 768, 1139 * 1.2f}},
    {"FixedWidthUltraWideLandscape",
     {2560, 1080},
     {1136, 640},
     ResolutionPolicy::FIXED_WIDTH,
     {2560.0f / 1136, 2560.0f / 1136},
     {1136, 480},
     {1136, 480},
     {0, 0},
     {0, (1080 - 480 * 2560.0f / 1136) / 2, 2560, 480 * 2560.0f / 1136}},
    // Before the game picks a policy each axis stretches and the window is the design size.
    {"UnknownStretchesEachAxis",
     {2272, 640},
     {1136, 640},
     ResolutionPolicy::UNKNOWN,
     {2, 1},
     {1136, 640},
     {1136, 640},
     {0, 0},
     {0, 0, 2272, 640}},
    {"ZeroFrameKeepsTheDesign",
     {0, 0},
     {1136, 640},
     ResolutionPolicy::FIXED_HEIGHT,
     {1, 1},
     {1136, 640},
     {1136, 640},
     {0, 0},
     {0, 0, 0, 0}},
};

INSTANTIATE_TEST_SUITE_P(Policies, ResolutionPolicyLayout, ::testing::ValuesIn(kPolicyCases), mathtest::CaseName());

engine::RefPtr<engine::GLView> makeView(const Size& frame) {
  return engine::RefPtr<engine::GLView>(engine::GLView::createHeadless("view", frame));
}

TEST(GLViewSizes, NewFrameSizeRefitsTheDesignResolution) {
  auto view = makeView({1136, 640});
  view->setDesignResolutionSize(1136, 640, ResolutionPolicy::FIXED_HEIGHT);
  EXPECT_TRUE(sizeNear(view->getDesignResolutionSize(), {1136, 640}));
  view->setFrameSize(1024, 768);
  // The scale is now 768 / 640 = 1.2, and 1024 / 1.2 = 853.3 rounds up to 854.
  EXPECT_TRUE(sizeNear(view->getDesignResolutionSize(), {854, 640}));
  EXPECT_TRUE(sizeNear(view->getFrameSize(), {1024, 768}));
  // Back to the first frame: the requested design size, not the widened one, is refitted.
  view->setFrameSize(1136, 640);
  EXPECT_TRUE(sizeNear(view->getDesignResolutionSize(), {1136, 640}));
}

TEST(GLViewSizes, ZeroDesignSizeIsIgnored) {
  auto view = makeView({1136, 640});
  view->setDesignResolutionSize(640, 1136, ResolutionPolicy::FIXED_WIDTH);
  // One zero side drops the whole call, policy included, so the view keeps the layout of the call
  // before.
  view->setDesignResolutionSize(0, 640, ResolutionPolicy::NO_BORDER);
  EXPECT_EQ(view->getResolutionPolicy(), ResolutionPolicy::FIXED_WIDTH);
  // The getter gives the fitted size, not the requested 640 × 1136: the scale is 1136 / 640 =
  // 1.775, and 640 / 1.775 = 360.6 rounds up to 361.
  EXPECT_TRUE(sizeNear(view->getDesignResolutionSize(), {640, 361}));
}

struct ViewPointCase {
  const char* name;
  Size frame;
  ResolutionPolicy policy;
  Vec2 framePoint;  // top-left origin, frame pixels
  Vec2 viewPoint;   // top-left origin, design points
};

class FrameToView : public ::testing::TestWithParam<ViewPointCase> {};

// The expected points follow from taking off the viewport's origin and dividing by the scale. On a
// 1024 × 768 frame with NO_BORDER the viewport starts at x = -169.6 and the scale is 1.2, so pixel
// 0 maps to 169.6 / 1.2 = 141.3 and pixel 512 to 681.6 / 1.2 = 568. The y axis is not flipped.
TEST_P(FrameToView, MapsCursorPixelsToDesignPoints) {
  const ViewPointCase& c = GetParam();
  auto view = makeView(c.frame);
  view->setDesignResolutionSize(1136, 640, c.policy);
  EXPECT_TRUE(mathtest::near(view->convertFrameToView(c.framePoint), c.viewPoint, 0.01f));
}

const ViewPointCase kViewPointCases[] = {
    {"ExactFrameTopLeft", {1136, 640}, ResolutionPolicy::NO_BORDER, {0, 0}, {0, 0}},
    {"ExactFrameBottomRight", {1136, 640}, ResolutionPolicy::NO_BORDER, {1136, 640}, {1136, 640}},
    // The cropped frame's corner is the visible origin.
    {"CroppedFrameCornerIsVisibleOrigin",
     {1024, 768},
     ResolutionPolicy::NO_BORDER,
     {0, 0},
     {(1136 - 1024 / 1.2f) / 2, 0}},
    {"CroppedFrameCentreIsDesignCentre", {1024, 768}, ResolutionPolicy::NO_BORDER, {512, 384}, {568, 320}},
    {"DoubledFrameHalves", {2272, 1280}, ResolutionPolicy::FIXED_HEIGHT, {2272, 640}, {1136, 320}},
};

INSTANTIATE_TEST_SUITE_P(Points, FrameToView, ::testing::ValuesIn(kViewPointCases), mathtest::CaseName());

TEST(GLViewRequests, AreServedInOrderOnTheThreadThatPolls) {
  auto view = makeView({1136, 640});
  std::vector<bool> served;
  std::thread::id servingThread;
  // The handler writes to locals of this thread without a lock, which is sound only because it
  // runs inside pollEvents here and not on the posting thread.
  view->setWindowModeHandler([&](bool fullscreen) {
    served.push_back(fullscreen);
    servingThread = std::this_thread::get_id();
  });
  std::thread poster([&] {
    view->requestWindowMode(true);
    view->requestWindowMode(false);
    view->requestWindowMode(true);
  });
  // Joining first makes sure that all three requests are in, so an empty list shows that they are
  // waiting and not merely late.
  poster.join();
  EXPECT_TRUE(served.empty()) << "requests wait for the main thread";
  view->pollEvents();
  // The repeated true must arrive as well: requests are not merged, nor reduced to the latest one.
  EXPECT_EQ(served, (std::vector<bool>{true, false, true}));
  EXPECT_EQ(servingThread, std::this_thread::get_id());
  view->pollEvents();
  EXPECT_EQ(served.size(), 3u) << "each request is served once";
}

// A poll serves only what was waiting when it began. If it also took requests made by its
// handlers, a handler that posts each time it runs would keep the poll from returning.
TEST(GLViewRequests, RequestMadeByTheHandlerWaitsForTheNextPoll) {
  auto view = makeView({1136, 640});
  int calls = 0;
  view->setWindowModeHandler([&](bool fullscreen) {
    ++calls;
    // Only the call for true posts again, so the second poll ends the chain and the count stops at
    // 2.
    if (fullscreen) view->requestWindowMode(false);
  });
  view->requestWindowMode(true);
  view->pollEvents();
  EXPECT_EQ(calls, 1);
  view->pollEvents();
  EXPECT_EQ(calls, 2);
}

// closeRequested turns true as soon as the request is made, while windowShouldClose waits until a
// poll has served it. Code that runs long between polls can therefore notice the request early,
// yet the main loop ends only at a poll.
TEST(GLViewRequests, CloseEndsTheLoopOnlyOnceServed) {
  auto view = makeView({1136, 640});
  view->requestWindowMode(true);
  EXPECT_FALSE(view->closeRequested());  // another request is no close
  view->requestClose();
  EXPECT_FALSE(view->windowShouldClose());
  EXPECT_TRUE(view->closeRequested());  // seen before it is served (a script running long asks)
  // Checked again because asking closeRequested must not itself serve the request.
  EXPECT_FALSE(view->windowShouldClose());
  view->pollEvents();
  EXPECT_TRUE(view->windowShouldClose());
  EXPECT_TRUE(view->closeRequested());
}

// With no handler set, the poll must still return normally and must not take the request for a
// close.
TEST(GLViewRequests, WindowModeWithoutHandlerIsDropped) {
  auto view = makeView({1136, 640});
  view->requestWindowMode(true);
  view->pollEvents();
  EXPECT_FALSE(view->windowShouldClose());
}

}  // namespace
