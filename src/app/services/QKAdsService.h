// The ads service behind the ad controller: on a platform with an ad SDK it would load and
// show ads. The desktop has none: it only remembers that a network was registered, reports no
// banner, and shows and loads nothing. Main thread only.
#pragma once

#include <map>
#include <string>

class QKAdsService {
 public:
  static QKAdsService* getInstance();
  QKAdsService(const QKAdsService&) = delete;
  QKAdsService& operator=(const QKAdsService&) = delete;

  // 1 once a network has been registered.
  int state() const { return state_; }
  void registerNetwork(const std::string& network, const std::map<std::string, std::string>& parameters);
  void loadNetwork(const std::string& /*network*/) {}
  bool isBannerShown() const { return false; }
  void showBanner(const std::string& /*network*/) {}
  void showInterstitial(const std::string& /*network*/) {}
  void showRewardedVideo(const std::string& /*network*/) {}
  bool isRewardedVideoAvailable(const std::string& /*network*/) const { return true; }
  void revokeConsent() {}

 private:
  QKAdsService() = default;
  int state_ = 0;
};
