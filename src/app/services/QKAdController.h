// Chooses which ad network serves banners, interstitials and rewarded videos and shows them on
// request. On the desktop the store platform has no ads: set-up stops at once, no format ever
// becomes ready, and every show request does nothing (an interstitial's or a rewarded video's
// completion is never called). Main thread only.
#pragma once

#include <functional>
#include <string>

class QKAdController {
 public:
  static QKAdController* getInstance();
  QKAdController(const QKAdController&) = delete;
  QKAdController& operator=(const QKAdController&) = delete;

  // Once loading has finished.
  void setup();
  bool isSetUp() const { return setUp_; }
  bool isBannerReady() const { return bannerState_ == kReady; }
  // Hand the banner to the ads service when it is ready; nothing otherwise.
  void showBanner();
  void hideBanner();
  // Shows an interstitial when one is ready; the completion is dropped otherwise.
  void showInterstitial(std::function<void()> completion);

 private:
  static constexpr int kReady = 4;
  QKAdController() = default;

  int bannerState_ = 0;
  int interstitialState_ = 0;
  bool setUp_ = false;
  std::function<void()> interstitialCompletion_;
};

// The ad object behind the interface screens' custom ad button: it accepts every button on the
// desktop and logs the activation.
class QKAdCustom {
 public:
  static QKAdCustom* getInstance();
  bool acceptsButton(const std::string& /*name*/) const { return true; }
  void logActivated(const std::string& name);
  bool isActivated() const { return activated_; }

 private:
  QKAdCustom() = default;
  bool activated_ = false;
};
