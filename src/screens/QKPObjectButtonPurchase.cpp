/*
 * Sells power-ups and the removal of ads. onClicked chooses by purchase method: a store product
 * goes to the purchase bridge and comes back in purchaseDidComplete, a rewarded video calls
 * purchase when the reward arrives, and any other method calls purchase directly. Both ends
 * deliver the goods, mark one-time offers as sold and save the settings. Whether an offer is still
 * for sale lives in a shared flag per model name, not in the button, so it outlasts the button.
 */
#include "screens/QKPObjectButtonPurchase.h"

#include <algorithm>

#include "app/services/QKAdController.h"
#include "app/services/QKPurchaseBridge.h"
#include "app/settings/QKPSettingsController.h"
#include "app/settings/QKScoreStores.h"
#include "app/sound/QKSound.h"
#include "base/QKDebugLog.h"
#include "models/QKModelAssets.h"
#include "models/QKModelObjectStoreButtons.h"
#include "models/QKModelScreens.h"
#include "models/QKModelUnlockerLightLabelObjects.h"
#include "package/QKModelController.h"
#include "screens/QKPGameFieldScreen.h"
#include "screens/QKPScreen.h"
#include "screens/QKPScreenManager.h"
#include "screens/QKPScreenUi.h"
#include "screens/QKPUnlockPayments.h"

namespace {

constexpr char kPurchasePowerupType[] = "kPurchasePowerup";
constexpr char kPurchaseRemoveAdsType[] = "kPurchaseRemoveAds";
// The oneTimePurchase value of an offer that can be bought again and again; with any other value a
// purchase calls markSold.
constexpr char kPurchaseUnlimited[] = "kDefault";

// The game field under the running scene, or null.
QKPGameFieldScreen* runningGameField() { return dynamic_cast<QKPGameFieldScreen*>(runningScreen()); }

}  // namespace

// The listener captures this, so the destructor has to remove it.
QKPObjectButtonPurchase::QKPObjectButtonPurchase() {
  addLockStateListener(this, [this] { refreshLockState(); });
}

QKPObjectButtonPurchase::~QKPObjectButtonPurchase() { removeLockStateListeners(this); }

QKPObjectButtonPurchase* QKPObjectButtonPurchase::create(engine::Node* normal, engine::Node* selected,
                                                         engine::Node* disabled) {
  return createKind<QKPObjectButtonPurchase>(normal, selected, disabled);
}

float QKPObjectButtonPurchase::price() const { return purchaseModel_ ? purchaseModel_->price() : 0.0f; }

void QKPObjectButtonPurchase::setModel(const std::shared_ptr<QKModelObjectButton>& model) {
  QKPObjectButton::setModel(model);
  purchaseModel_ = modelCastExact<QKModelObjectButtonPurchase>(model);
  // Cleared before the early return, so that a button given another model keeps nothing of the
  // former one.
  powerupAsset_ = nullptr;
  completeSound_.reset();
  if (!purchaseModel_) return;
  const std::string type = purchaseModel_->purchaseTypeString();
  if (type == kPurchasePowerupType) {
    powerupAsset_ =
        QKModelController::getInstance()->getModel<QKModelAssetPowerup>(purchaseModel_->powerupSelectionId());
  } else if (type == kPurchaseRemoveAdsType && QKPSettingsController::getInstance()->isAdsRemoved()) {
    setVisible(false);
    // Disabling is what keeps the button hidden: update returns early for a disabled button and
    // would otherwise set it visible again.
    setEnabled(false);
  }
  rewardedVideo_ = purchaseModel_->purchaseMethod() == "kRewardedVideos";
  // An offer sold earlier starts out hidden. With an interval above 1 the sold flag is not
  // consulted here.
  if (purchaseModel_->oneTimePurchase() != kPurchaseUnlimited && purchaseModel_->interval() <= 1.0f) {
    refreshLockState();
    if (lockState_ != nullptr && !*lockState_) {
      setVisible(false);
      setEnabled(false);
    }
  }
  completeSound_ = purchaseModel_->purchaseCompleteModel();
}

// The flag belongs to the unlocker and is found by model name, so models of the same name share
// it. True means still for sale and false means sold. The lock-state listener runs this again to
// fetch the pointer afresh.
void QKPObjectButtonPurchase::refreshLockState() {
  lockState_ = purchaseModel_ ? &QKBaseModelObjectUnlocker::unlockStateFor(purchaseModel_->name()) : nullptr;
}

// Writes the shared flag as well as the button's own state, so that a button made later from the
// same model also finds the offer sold. Calling it twice changes nothing more.
void QKPObjectButtonPurchase::markSold() {
  if (lockState_ != nullptr) *lockState_ = false;
  setVisible(false);
  setEnabled(false);
}

void QKPObjectButtonPurchase::playCompleteSound() {
  if (completeSound_) QKSound::playOnce(completeSound_, 0, false, false);
}

void QKPObjectButtonPurchase::onClicked() {
  if (!purchaseModel_) return;
  const std::string& method = purchaseModel_->purchaseMethod();
  if (method == "kInAppPurchase") {
    const std::string& product = purchaseModel_->storeIdentifier();
    // An offer without a product cannot be bought, and the click ends here.
    if (product.empty()) return;
    QKPurchaseBridge* bridge = QKPurchaseBridge::getInstance();
    bridge->setListener(this, [this](const std::string& productId) { purchaseDidComplete(productId); });
    // Held: the purchase may complete inside the call and take the button off its screen.
    engine::RefPtr<QKPObjectButtonPurchase> keep(this);
    bridge->purchase(product, nullptr);
  } else if (method == "kRewardedVideos") {
    QKAdController* ads = QKAdController::getInstance();
    // The cast holds because the target registered is this same button. The click itself delivers
    // nothing; purchase runs from the reward callback.
    ads->setRewardTarget(this, [](engine::Ref* target) { static_cast<QKPObjectButtonPurchase*>(target)->purchase(); });
    ads->showRewardedVideo(nullptr);
  } else {
    purchase();
  }
}

namespace {

void addToInventory(const std::shared_ptr<QKModelAssetPowerup>& asset, float quantity) {
  if (!asset) return;
  QKPSettingsController* settings = QKPSettingsController::getInstance();
  // The sum is made in float and then cut: 3 owned and a quantity of 2.5 give 5.
  settings->setInventoryCount(asset.get(), static_cast<int>(settings->inventoryCount(asset.get()) + quantity));
}

// A bought power-up that is used at once: the game field takes it; without one a coin
// power-up's rewards go to the global record and any other power-up to the inventory, so that
// what was paid for is never lost.
void deliverPowerupNow(QKPGameFieldScreen* gameField, const std::shared_ptr<QKModelAssetPowerup>& asset,
                       float quantity) {
  // The caller picks the field. One activation stands for the whole purchase here, as the quantity
  // counts only for the inventory.
  if (gameField != nullptr) {
    gameField->activatePowerup(asset, true);
    return;
  }
  if (!asset) return;
  if (asset->powerupType() == "kPowerupCoin") {
    QKPScreen::addPowerupRewards(scoresForWorld(std::string()), *asset);
    return;
  }
  addToInventory(asset, quantity);
}

}  // namespace

void QKPObjectButtonPurchase::purchase() {
  if (!purchaseModel_) return;
  // Held: a power-up used at once or the removal of ads may change the screen that holds it.
  engine::RefPtr<QKPObjectButtonPurchase> keep(this);
  const QKModelObjectButtonPurchase& model = *purchaseModel_;
  // The payment comes before any delivery, so a refused one leaves inventory, sold flag and
  // settings untouched. Other methods have been paid for before this point or cost no coins.
  if (model.purchaseMethod() == "kInGameCurrency" && !payWithCoins(model.price())) return;
  const std::string type = model.purchaseTypeString();
  if (!model.buyAndUse()) {
    addToInventory(powerupAsset_, model.quantity());
  } else if (type == kPurchasePowerupType) {
    deliverPowerupNow(runningGameField(), powerupAsset_, model.quantity());
  } else if (type == kPurchaseRemoveAdsType) {
    // Shares the ad removal with the store's path. The marker product also keeps the completion
    // sound from playing there, since it follows below.
    purchaseDidComplete(kNonStoreProduct);
  }
  if (model.oneTimePurchase() != kPurchaseUnlimited) markSold();
  // Saved after the delivery and the payment, so that both are stored together.
  QKPSettingsController::getInstance()->save();
  playCompleteSound();
  if (rewardedVideo_) {
    // Watching a rewarded video starts the interstitial count of every screen again from 0.
    for (const std::shared_ptr<QKModelScreen>& screen : QKModelController::getInstance()->getModels<QKModelScreen>()) {
      screen->interstitialShowCount = 0;
    }
  }
  // What is left may no longer pay for a locked character.
  if (auto* screen = dynamic_cast<QKPScreenUi*>(QKPScreenManager::getInstance()->currentScreen())) {
    screen->updateUnlockCharacterButton();
  }
}

// Called by the purchase bridge for a store product and by purchase for the removal of ads. The
// button is held because delivery may change the screen that holds it.
void QKPObjectButtonPurchase::purchaseDidComplete(const std::string& productId) {
  if (!purchaseModel_) return;
  engine::RefPtr<QKPObjectButtonPurchase> keep(this);
  const QKModelObjectButtonPurchase& model = *purchaseModel_;
  if (model.oneTimePurchase() != kPurchaseUnlimited) markSold();
  debugLog("[QKPObjectButtonPurchase] purchase did comlete: %s", productId.c_str());
  const std::string type = model.purchaseTypeString();
  // A power-up is delivered only for the model's own product. The removal of ads below looks at
  // the type alone, which lets the marker product of purchase through.
  if (type == kPurchasePowerupType && model.storeIdentifier() == productId) {
    if (model.buyAndUse()) {
      deliverPowerupNow(QKPScreenManager::getInstance()->gameFieldScreen(), powerupAsset_, model.quantity());
    } else {
      addToInventory(powerupAsset_, model.quantity());
    }
  }
  if (type == kPurchaseRemoveAdsType) {
    QKPSettingsController::getInstance()->setAdsRemoved(true);
    setEnabled(false);
    setVisible(false);
    if (QKPGameFieldScreen* gameField = runningGameField()) gameField->onAdsRemoved();
  }
  QKPSettingsController::getInstance()->save();
  // For the marker product, purchase plays the sound itself after this returns; playing it here
  // too would sound twice.
  if (productId != kNonStoreProduct) playCompleteSound();
}

void QKPObjectButtonPurchase::update(float dt) {
  QKPObjectButton::update(dt);
  // Sold offers and removed ads were hidden and disabled together, so they leave here and stay
  // hidden.
  if (!isEnabled() || !purchaseModel_) return;
  if (rewardedVideo_) {
    // The offer is shown only while a video can be played at once, and it returns by itself when
    // the next one is ready.
    if (!QKAdController::getInstance()->isRewardedVideoReady() || !purchaseModel_->intervalAllowsShow()) {
      setVisible(false);
      return;
    }
    setVisible(true);
  }
  const float threshold = purchaseModel_->visibilityThreshold();
  if (threshold > 0.0f && QKPScreenManager::getInstance()->gameFieldScreen() != nullptr) {
    // Here the threshold is a plain distance, not a percentage of the best: with 500 the button
    // shows at 499 and disappears from 500 on.
    setVisible(currentWorldScores().distance.current < threshold);
  } else {
    setVisible(true);
  }
}

// Puts the per-game offers back on sale by setting their shared flags to true. Buttons that
// already exist are not touched; setModel reads the flag when the next one is made.
void QKPObjectButtonPurchase::resetPerGamePurchases() {
  for (const std::shared_ptr<QKModelObjectButtonPurchase>& model :
       QKModelController::getInstance()->getModels<QKModelObjectButtonPurchase>()) {
    if (model->oneTimePurchase() == "kPerGamePurchase") QKBaseModelObjectUnlocker::unlockStateFor(model->name()) = true;
  }
}

// The screen's handler of purchase-button clicks lives with the button kind.
void QKPScreen::onPurchaseButton(engine::Ref* sender) {
  // A sender of any other kind is ignored.
  if (auto* button = dynamic_cast<QKPObjectButtonPurchase*>(sender)) button->onClicked();
}
