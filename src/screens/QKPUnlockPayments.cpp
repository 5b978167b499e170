/*
 * Settles unlocks of characters against the coin record, the store, a rewarded video or a web
 * link. A character's index is looked up in the model controller's current list, and its payment
 * kind picks the branch. Coins finish the unlock within the call and save it; the store and video
 * branches just hand over callbacks and return, so their caller must complete the unlock itself.
 */
#include "screens/QKPUnlockPayments.h"

#include <algorithm>

#include "app/services/QKAdController.h"
#include "app/services/QKPurchaseBridge.h"
#include "app/services/QKServices.h"
#include "app/settings/QKPSettingsController.h"
#include "app/settings/QKScoreStores.h"
#include "base/QKDebugLog.h"
#include "models/QKModelAssets.h"
#include "models/QKModelGeneralSettings.h"
#include "models/components/QKModelCharacterComponents.h"
#include "package/QKModelController.h"

bool payWithCoins(float price) {
  QKScoreCounter<int>& coins = scoresForWorld("").coins;
  if (static_cast<float>(coins.total) < price) return false;
  // The comparison keeps the fraction but the deduction drops it: with a total of 100 and a price
  // of 99.5 the player pays 99 and keeps 1, while a total of 99 is refused. Current coins of 40
  // would then fall to 1.
  coins.total = std::max(0, coins.total - static_cast<int>(price));
  coins.current = std::min(coins.current, coins.total);
  coins.store(coins.current);
  return true;
}

std::vector<std::shared_ptr<QKModelAssetCharacter>> unlockableCharacters() {
  return QKModelController::getInstance()->getModels<QKModelAssetCharacter>();
}

std::shared_ptr<QKModelAssetCharacter> characterAt(int index) {
  std::vector<std::shared_ptr<QKModelAssetCharacter>> characters = unlockableCharacters();
  if (index < 0 || static_cast<std::size_t>(index) >= characters.size()) return nullptr;
  return characters[static_cast<std::size_t>(index)];
}

std::shared_ptr<QKModelComponentCharacterIcon> characterIcon(const QKModelAssetCharacter& character) {
  for (const std::shared_ptr<QKModelComponent>& component : character.componentList()) {
    if (auto icon = modelCast<QKModelComponentCharacterIcon>(component)) return icon;
  }
  return nullptr;
}

QKUnlockStart startCharacterUnlock(int index, engine::Ref* owner, std::function<void(const std::string&)> onPurchase,
                                   std::function<void()> onReward) {
  std::shared_ptr<QKModelAssetCharacter> character = characterAt(index);
  if (!character) return QKUnlockStart::kNothing;
  const std::string& method = character->purchaseMethod();
  if (method == "kInGameCurrency") {
    // Payment comes first, so a refusal leaves the settings untouched. The same index serves the
    // character list and the settings.
    if (!payWithCoins(character->price())) {
      debugLog("not enought coins to unlock");
      QKServices::getInstance()->showMessage(QKModelGeneralSettings::getInstance()->notEnoughCurrencyText(), nullptr);
      return QKUnlockStart::kTooFewCoins;
    }
    QKPSettingsController* settings = QKPSettingsController::getInstance();
    settings->unlockCharacter(index);
    settings->setSelectedCharacter(index);
    settings->save();
    return QKUnlockStart::kPaid;
  }
  if (method == "kInAppPurchase") {
    if (character->storeIdentifier().empty()) return QKUnlockStart::kNothing;
    // The listener is set before the purchase starts, so a completion reported during that call
    // already finds it.
    QKPurchaseBridge::getInstance()->setListener(owner, std::move(onPurchase));
    QKPurchaseBridge::getInstance()->purchase(character->storeIdentifier(), nullptr);
    return QKUnlockStart::kStorePurchase;
  }
  if (method == "kRewardedVideos") {
    QKAdController* ads = QKAdController::getInstance();
    ads->setRewardTarget(owner, [reward = std::move(onReward)](engine::Ref*) {
      // An empty callback is allowed; the reward is then ignored.
      if (reward) reward();
    });
    ads->showRewardedVideo(nullptr);
    return QKUnlockStart::kRewardedVideo;
  }
  if (method == "kWebLink") {
    if (!character->webLink().empty()) QKServices::getInstance()->openUrl(character->webLink());
    return QKUnlockStart::kWebLink;
  }
  return QKUnlockStart::kNothing;
}
