// Chooses which ad network serves banners, interstitials and rewarded videos and shows them on
// request, pausing the music while a full-screen ad runs. Only the two mobile stores carry ad
// networks: on the desktop ("default") set-up stops at once, no format ever becomes ready, and
// every show request does nothing (an interstitial's or a rewarded video's completion is never
// called). Main thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace engine {
class Ref;
}  // namespace engine

class QKAdController {
 public:
  // A format's state: 0 idle, 1 a load is wanted, 2 loading, 4 ready.
  enum FormatState : int { kIdle = 0, kLoadWanted = 1, kLoading = 2, kReady = 4 };

  static QKAdController* getInstance();
  QKAdController(const QKAdController&) = delete;
  QKAdController& operator=(const QKAdController&) = delete;

  // Once loading has finished: set-up for the services' store platform.
  void setup();
  // "Apple iOS App Store" and "Google Play Store" read the project's network order for their
  // platform and register the first network; any other store leaves everything idle.
  void setupForStore(const std::string& store);
  bool isSetUp() const { return setUp_; }
  const std::string& platformName() const { return platform_; }
  const std::vector<std::string>& networks() const { return networks_; }
  const std::vector<std::string>& bannerNetworks() const { return bannerNetworks_; }
  const std::vector<std::string>& interstitialNetworks() const { return interstitialNetworks_; }
  const std::vector<std::string>& rewardedVideoNetworks() const { return rewardedNetworks_; }

  bool isBannerReady() const;
  // The placement is not used.
  bool isRewardedVideoReady(const std::string& placement = std::string()) const;
  // Both hand the banner to the ads service when it is ready; nothing otherwise.
  void showBanner();
  void hideBanner();
  // Shows an interstitial when one is ready (keeping the completion), asks for one when a load
  // is wanted; the completion is dropped otherwise.
  void showInterstitial(std::function<void()> completion);
  // The same for a rewarded video; the reward flag is cleared first.
  void showRewardedVideo(std::function<void()> completion);
  bool isRewarded() const { return rewarded_; }
  void revokeConsent();
  // Names who a completed rewarded video rewards; no video completes on the desktop.
  void setRewardTarget(engine::Ref* /*target*/, std::function<void(engine::Ref*)> /*callback*/) {}

 private:
  QKAdController() = default;
  void registerNetwork(const std::string& network);

  std::string platform_;
  std::vector<std::string> networks_;
  std::vector<std::string> bannerNetworks_;
  std::vector<std::string> interstitialNetworks_;
  std::vector<std::string> rewardedNetworks_;
  std::string currentNetwork_;
  std::string currentBanner_;
  std::string currentInterstitial_;
  std::string currentRewarded_;
  int bannerState_ = kIdle;
  int interstitialState_ = kIdle;
  int rewardedState_ = kIdle;
  bool rewarded_ = false;
  bool musicPaused_ = false;
  bool setUp_ = false;
  std::function<void()> rewardedCompletion_;
  std::function<void()> interstitialCompletion_;
};

// The ad objects behind the interface screens' custom ad button.
class QKAdObject {
 public:
  virtual ~QKAdObject() = default;
  virtual void activate() {}
  virtual bool isAvailable() const { return false; }
  virtual bool acceptsButton(const std::string& /*name*/) const { return false; }

 protected:
  int first_ = 0;
  int second_ = 0;
};

// The one custom ad object: it accepts every button on the desktop and logs the activation.
class QKAdCustom final : public QKAdObject {
 public:
  static QKAdCustom* getInstance();
  void activate() override { activated_ = true; }
  bool acceptsButton(const std::string& /*name*/) const override { return true; }
  // Logs "Custom Button Activated: " and the button's name.
  void logActivated(const std::string& name);
  bool isActivated() const { return activated_; }

 private:
  QKAdCustom() = default;
  bool activated_ = false;
};
