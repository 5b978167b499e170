#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/services/QKAdController.h"
#include "app/services/QKAdsService.h"
#include "app/services/QKPurchaseBridge.h"
#include "app/services/QKServices.h"
#include "app/settings/QKScoreStores.h"
#include "engine/2d/Node.h"
#include "engine/EngineTestSupport.h"
#include "engine/platform/GLView.h"
#include "model/QKAttributeString.h"
#include "models/QKModelGeneralSettings.h"
#include "package/QKModelController.h"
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
  EXPECT_TRUE(modes.empty());
  view->pollEvents();
  EXPECT_EQ(modes, (std::vector<bool>{true, false}));
}

TEST_F(Services, MessagesAreConfirmedAtOnce) {
  std::vector<int> answers;
  QKServices::getInstance()->showMessage("Reset?", [&answers](int given) {
    answers.push_back(given);
    // A confirmation that asks again.
    if (answers.size() == 1)
      QKServices::getInstance()->showMessage("Sure?", [&answers](int again) { answers.push_back(again + 10); });
  });
  EXPECT_EQ(answers, (std::vector<int>{1, 11}));
  QKServices::getInstance()->showMessage("Nobody listens", nullptr);
  LogCapture log;
  QKServices::getInstance()->sendHapticFeedback(2);
  EXPECT_TRUE(log.contains("Perform haptic feedback"));
}

TEST_F(Services, PurchasesCompleteAtOnceEachOnceAndInOrder) {
  QKPurchaseBridge* bridge = QKPurchaseBridge::getInstance();
  std::vector<std::string> events;
  bridge->setListener(nullptr, [&events](const std::string& id) { events.push_back("heard " + id); });
  bridge->purchase("coins.small", [&events] { events.push_back("first done"); });
  EXPECT_EQ(events, std::vector<std::string>{"first done"});

  engine::Node* target = engine::Node::create();
  bridge->setListener(target, [&events](const std::string& id) { events.push_back("heard " + id); });
  events.clear();
  bridge->purchase("coins.small", [&events] { events.push_back("first done"); });
  bridge->purchase("remove.ads", [&events] { events.push_back("second done"); });
  EXPECT_EQ(events, (std::vector<std::string>{"heard coins.small", "first done", "heard remove.ads", "second done"}));

  // A completion that buys again: each still completes once.
  events.clear();
  bridge->purchase("bundle", [&events, bridge] {
    events.push_back("bundle done");
    bridge->purchase("bonus", [&events] { events.push_back("bonus done"); });
  });
  EXPECT_EQ(events, (std::vector<std::string>{"heard bundle", "bundle done", "heard bonus", "bonus done"}));
  bridge->setListener(nullptr, nullptr);
  events.clear();
  bridge->purchase("plain", nullptr);
  EXPECT_TRUE(events.empty());
}

TEST_F(Services, TheDesktopHasNoAds) {
  QKAdController* ads = QKAdController::getInstance();
  ads->setup();
  EXPECT_FALSE(ads->isSetUp());
  EXPECT_FALSE(ads->isBannerReady());
  EXPECT_FALSE(ads->isRewardedVideoReady());
  EXPECT_TRUE(ads->networks().empty());
  bool completed = false;
  ads->showInterstitial([&completed] { completed = true; });
  for (int i = 0; i < 2; ++i) ads->showRewardedVideo([&completed] { completed = true; });
  frames(3);
  EXPECT_FALSE(completed);
  EXPECT_FALSE(ads->isRewarded());
  ads->hideBanner();
  EXPECT_EQ(QKAdsService::getInstance()->state(), 0);

  LogCapture log;
  QKAdCustom* custom = QKAdCustom::getInstance();
  EXPECT_EQ(custom, QKAdCustom::getInstance());
  custom->logActivated("Shop");
  EXPECT_TRUE(log.contains("Custom Button Activated: Shop"));
  EXPECT_FALSE(custom->isActivated());
  custom->activate();
  EXPECT_TRUE(custom->isActivated());
}

TEST_F(Services, TheLeaderboardScoreFollowsTheScoreType) {
  scoreRecords.clear();
  scoresForWorld("").coins.best = 12;
  scoresForWorld("").distance.best = 99.6f;
  scoresForWorld("World").distance.current = 40.4f;
  QKModelGeneralSettings& settings = *QKModelGeneralSettings::getInstance();
  const std::pair<const char*, int> cases[] = {
      {"Distance", 40}, {"Global Distance", 100}, {"Global Coins", 12}, {"Coins Collected", 0}, {"Other", 0}};
  for (const auto& [type, score] : cases) {
    settings.findAttributeOfType<QKAttributeString>("Score Type")->setValue(type, true);
    EXPECT_EQ(QKServices::getInstance()->leaderboardScore(), score) << type;
  }
  scoreRecords.clear();
  QKModelController::getInstance()->clear();
}

}  // namespace
