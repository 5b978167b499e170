#include "app/services/QKAdController.h"

#include <string>

#include "app/services/QKServices.h"
#include "base/QKDebugLog.h"

QKAdController* QKAdController::getInstance() {
  static QKAdController* instance = new QKAdController();
  return instance;
}

void QKAdController::setup() {
  const std::string store = QKServices::getInstance()->storePlatform();
  // Only the two mobile stores carry ad networks.
  if (store != "Apple iOS App Store" && store != "Google Play Store") return;
  setUp_ = true;
}

void QKAdController::showBanner() {
  // The banner would go to the current banner network, which only a store platform names.
}

void QKAdController::hideBanner() {}

void QKAdController::showInterstitial(std::function<void()> completion) {
  if (interstitialState_ == kReady) interstitialCompletion_ = std::move(completion);
}

QKAdCustom* QKAdCustom::getInstance() {
  static QKAdCustom* instance = new QKAdCustom();
  return instance;
}

void QKAdCustom::logActivated(const std::string& name) {
  activated_ = true;
  debugLog("Custom Button Activated: %s", name.c_str());
}
