/*
 * Checks what the desktop build does with two app singletons, one for the window and messages and
 * one for adverts, on a headless engine. Window requests only take effect when pollEvents pumps
 * the view, so those tests look once before the pump and once after it. The other calls show their
 * result as soon as they return.
 */
#include <gtest/gtest.h>

#include "app/services/QKAdController.h"
#include "app/services/QKServices.h"
#include "engine/EngineTestSupport.h"
#include "engine/platform/GLView.h"
#include "support/LogCapture.h"

namespace {

using Services = enginetest::HeadlessEngineTest;

TEST_F(Services, ExitPrintsItsLineAndClosesTheWindowAtTheNextPump) {
  testing::internal::CaptureStdout();
  QKServices::getInstance()->exitGame();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Doing exit...");
  engine::GLView* view = director()->getOpenGLView();
  EXPECT_FALSE(view->windowShouldClose());
  view->pollEvents();
  EXPECT_TRUE(view->windowShouldClose());
}

TEST_F(Services, WindowModeRequestsReachTheHandlerOnTheMainThread) {
  std::vector<bool> modes;
  engine::GLView* view = director()->getOpenGLView();
  view->setWindowModeHandler([&modes](bool fullscreen) { modes.push_back(fullscreen); });
  QKServices::getInstance()->requestWindowMode(true);
  QKServices::getInstance()->requestWindowMode(false);
  // Both requests wait for the pump, which must then hand them on in order; the later one does not
  // replace the earlier.
  EXPECT_TRUE(modes.empty());
  view->pollEvents();
  EXPECT_EQ(modes, (std::vector<bool>{true, false}));
}

TEST_F(Services, MessagesAreConfirmedAtOnce) {
  int answer = -1;
  QKServices::getInstance()->showMessage("Reset?", [&answer](int given) { answer = given; });
  EXPECT_EQ(answer, 1);
  // A null callback has to be accepted; returning from this call is the whole check.
  QKServices::getInstance()->showMessage("Nobody listens", nullptr);
}

TEST_F(Services, TheDesktopHasNoAds) {
  QKAdController* ads = QKAdController::getInstance();
  ads->setup();
  EXPECT_FALSE(ads->isSetUp());
  EXPECT_FALSE(ads->isBannerReady());
  bool completed = false;
  ads->showInterstitial([&completed] { completed = true; });
  // With no advert shown the completion callback is not run, so callers can't rely on it to carry
  // on.
  EXPECT_FALSE(completed);
  LogCapture log;
  QKAdCustom::getInstance()->logActivated("Shop");
  EXPECT_TRUE(log.contains("Custom Button Activated: Shop"));
  EXPECT_TRUE(QKAdCustom::getInstance()->isActivated());
}

}  // namespace
