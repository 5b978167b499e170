/*
 * Creates the service on first use and never deletes it; registering any network sets state_ to 1.
 */
#include "app/services/QKAdsService.h"

QKAdsService* QKAdsService::getInstance() {
  static QKAdsService* instance = new QKAdsService();
  return instance;
}

void QKAdsService::registerNetwork(const std::string& /*network*/,
                                   const std::map<std::string, std::string>& /*parameters*/) {
  state_ = 1;
}
