#include "app/services/QKAdController.h"

#include <map>

#include "app/services/QKAdsService.h"
#include "app/services/QKServices.h"
#include "app/util/QKMathHelpers.h"
#include "base/QKDebugLog.h"
#include "engine/audio/SimpleAudioEngine.h"
#include "models/QKModelAdNetwork.h"
#include "models/QKModelGeneralSettings.h"

namespace {

std::string firstOf(const std::vector<std::string>& list) { return list.empty() ? std::string() : list.front(); }

// Shows the format when it is ready, or asks for a load when one is wanted; the completion
// is kept only while its ad shows.
void showFormat(int& state, const std::vector<std::string>& networks, const std::string& current,
                std::function<void()>& kept, std::function<void()> completion, bool& musicPaused, bool rewarded) {
  QKAdsService* ads = QKAdsService::getInstance();
  if (state == QKAdController::kReady) {
    kept = std::move(completion);
    if (!musicPaused) {
      musicPaused = true;
      engine::SimpleAudioEngine::getInstance()->pauseBackgroundMusic();
    }
    if (rewarded) {
      ads->showRewardedVideo(current);
    } else {
      ads->showInterstitial(current);
    }
  } else if (state == QKAdController::kLoadWanted && !networks.empty()) {
    state = QKAdController::kLoading;
    ads->loadNetwork(current);
  }
}

}  // namespace

QKAdController* QKAdController::getInstance() {
  static QKAdController* instance = new QKAdController();
  return instance;
}

void QKAdController::setup() { setupForStore(QKServices::getInstance()->storePlatform()); }

void QKAdController::setupForStore(const std::string& store) {
  if (store == "Apple iOS App Store") {
    platform_ = "iOS";
  } else if (store == "Google Play Store") {
    platform_ = "Android";
  } else {
    return;
  }
  std::shared_ptr<QKModelGeneralSettings> settings = QKModelGeneralSettings::getInstance();
  for (const std::string& name : splitString(settings->platformSpecificValue(platform_, "adNetworkOrder"), ',')) {
    std::shared_ptr<QKModelAdNetwork> network = findAdNetwork(*settings, platform_, name);
    if (!network) continue;
    networks_.push_back(name);
    if (network->supportsFormat("Banner")) bannerNetworks_.push_back(name);
    if (network->supportsFormat("Interstitial")) interstitialNetworks_.push_back(name);
    if (network->supportsFormat("Rewarded Video")) rewardedNetworks_.push_back(name);
  }
  currentNetwork_ = firstOf(networks_);
  currentBanner_ = firstOf(bannerNetworks_);
  currentInterstitial_ = firstOf(interstitialNetworks_);
  currentRewarded_ = firstOf(rewardedNetworks_);
  if (!networks_.empty()) registerNetwork(currentNetwork_);
  setUp_ = true;
}

void QKAdController::registerNetwork(const std::string& name) {
  std::shared_ptr<QKModelAdNetwork> network = findAdNetwork(*QKModelGeneralSettings::getInstance(), platform_, name);
  std::map<std::string, std::string> parameters;
  if (network) {
    for (const std::string& key : network->fieldMapKeys()) parameters[key] = network->fieldMapValue(key);
    for (const std::string& key : network->integratorArgMapKeys()) {
      parameters[key] = network->integratorArgMapValue(key);
    }
  }
  QKAdsService::getInstance()->registerNetwork(name, parameters);
}

bool QKAdController::isBannerReady() const {
  return bannerState_ == kReady && QKAdsService::getInstance()->isBannerShown();
}

bool QKAdController::isRewardedVideoReady(const std::string& /*placement*/) const {
  return rewardedState_ == kReady && QKAdsService::getInstance()->isRewardedVideoAvailable(currentRewarded_);
}

void QKAdController::showBanner() {
  if (bannerState_ == kReady) QKAdsService::getInstance()->showBanner(currentBanner_);
}

void QKAdController::hideBanner() { showBanner(); }

void QKAdController::showInterstitial(std::function<void()> completion) {
  showFormat(interstitialState_, interstitialNetworks_, currentInterstitial_, interstitialCompletion_,
             std::move(completion), musicPaused_, false);
}

void QKAdController::showRewardedVideo(std::function<void()> completion) {
  rewarded_ = false;
  showFormat(rewardedState_, rewardedNetworks_, currentRewarded_, rewardedCompletion_, std::move(completion),
             musicPaused_, true);
}

void QKAdController::revokeConsent() { QKAdsService::getInstance()->revokeConsent(); }

QKAdCustom* QKAdCustom::getInstance() {
  static QKAdCustom* instance = new QKAdCustom();
  return instance;
}

void QKAdCustom::logActivated(const std::string& name) { debugLog("Custom Button Activated: %s", name.c_str()); }
