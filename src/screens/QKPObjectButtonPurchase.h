// The button of a purchase model: it sells a power-up (into the inventory, or used at once in the
// running game) or the removal of ads, paid with the coins of the global score record, a store
// purchase through the purchase bridge or a rewarded video; once for ever, once per game or
// without limit. The screen routes its clicks (QKPScreen::onPurchaseButton). On the desktop coins
// and store purchases complete at once and rewarded-video buttons stay hidden. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "screens/QKPObjectButton.h"

class QKModelAssetPowerup;
class QKModelObjectButtonPurchase;
class QKModelSound;

class QKPObjectButtonPurchase : public QKPObjectButton {
 public:
  // The product id under which purchase hands the removal of ads to purchaseDidComplete.
  static constexpr char kNonStoreProduct[] = "non IAP purchase";

  // Autoreleased; null when the engine item cannot be made.
  static QKPObjectButtonPurchase* create(engine::Node* normal, engine::Node* selected, engine::Node* disabled);

  void setModel(const std::shared_ptr<QKModelObjectButton>& model) override;
  void update(float dt) override;

  // What a click does, by "Purchase Method": a store purchase through the bridge, a rewarded
  // video through the ad controller, or purchase at once.
  void onClicked();
  // Pays and delivers a purchase that does not go through the store.
  void purchase();
  // Completes a store purchase of the product, or the removal of ads bought by purchase.
  void purchaseDidComplete(const std::string& productId);
  // Binds the lock state of the model's "Name" (true: still on sale).
  void refreshLockState();
  float price() const;

  const std::shared_ptr<QKModelObjectButtonPurchase>& purchaseModel() const { return purchaseModel_; }
  const std::shared_ptr<QKModelAssetPowerup>& powerupAsset() const { return powerupAsset_; }
  const std::shared_ptr<QKModelSound>& completeSound() const { return completeSound_; }

  // Every per-game purchase ("kPerGamePurchase") of the project goes on sale again; the game
  // field calls it when a game starts or restarts.
  static void resetPerGamePurchases();

 protected:
  friend class QKPObjectButton;
  QKPObjectButtonPurchase();
  ~QKPObjectButtonPurchase() override;

 private:
  // A one-time purchase is sold: off sale, hidden and disabled.
  void markSold();
  void playCompleteSound();

  std::shared_ptr<QKModelObjectButtonPurchase> purchaseModel_;
  std::shared_ptr<QKModelAssetPowerup> powerupAsset_;
  bool rewardedVideo_ = false;
  bool* lockState_ = nullptr;  // an entry of lockStates(); bound again after every read of them
  // Played as a sound that frees itself, so that stopping every sound leaves nothing owned here.
  std::shared_ptr<QKModelSound> completeSound_;
};
