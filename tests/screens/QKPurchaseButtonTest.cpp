// The purchase button: paying with coins, delivering to the inventory or at once, one-time and
// per-game purchases across a reload of the save data, the removal of ads and its sound, store
// purchases and rewarded videos on the desktop.
#include <memory>
#include <string>

#include "app/settings/QKScoreStores.h"
#include "app/sound/QKSound.h"
#include "engine/audio/AudioEngine.h"
#include "models/QKModelAssets.h"
#include "models/QKModelObjectStoreButtons.h"
#include "screens/QKPObjectButtonPurchase.h"
#include "screens/ScreensTestSupport.h"
#include "support/SoundFiles.h"

namespace {

using engine::Vec2;
using screenstest::set;

class PurchaseButtons : public screenstest::ScreensTest {
 protected:
  void SetUp() override {
    screenstest::ScreensTest::SetUp();
    dataLoadedFlag = true;
    shop_ = screen("shop");
    powerup_ = QKModelAssetPowerup::create();
    set<QKAttributeStringList>(*powerup_, "Powerup Type", "kPowerupMagnet");
    controller()->addModel(powerup_, QKModel::kAppend);
  }

  // A purchase button on the shop selling the power-up for coins.
  std::shared_ptr<QKModelObjectButtonPurchase> purchaseModel(const std::string& name, float price,
                                                             const std::string& once = "kDefault") const {
    std::shared_ptr<QKModelObjectButtonPurchase> model = QKModelObjectButtonPurchase::create();
    set<QKAttributeString>(*model, "Name", name);
    set<QKAttributeStringList>(*model, "Type", "kPurchasePowerup");
    set<QKAttributeStringList>(*model, "Powerup Selection", std::to_string(powerup_->id()));
    set<QKAttributeStringList>(*model, "Purchase Method", "kInGameCurrency");
    set<QKAttributeFloat>(*model, "Price", price);
    set<QKAttributeStringList>(*model, "One Time Purchase", once);
    model->resetIntervalCounter();
    shop_->addChild(model, true);
    controller()->addModel(model, QKModel::kAppend);
    return model;
  }
  // The shop shown anew, and the button of the model on it.
  QKPObjectButtonPurchase* showShop(const std::shared_ptr<QKModelObjectButtonPurchase>& model) {
    transitions()->navigate(shop_);
    frames(1);
    return dynamic_cast<QKPObjectButtonPurchase*>(buttonOf(transitions()->currentScreen(), model));
  }
  static QKScoreCounter<int>& wallet() { return scoresForWorld("").coins; }
  int inventory() const { return QKPSettingsController::getInstance()->inventoryCount(powerup_.get()); }
  static bool onSale(QKPObjectButtonPurchase* button) { return button->isEnabled() && button->isVisible(); }

  std::shared_ptr<QKModelScreen> shop_;
  std::shared_ptr<QKModelAssetPowerup> powerup_;
};

TEST_F(PurchaseButtons, CoinsPayThePriceWhenTheyReachIt) {
  struct CoinPurchaseCase {
    int total;
    int current;
    float price;
    bool bought;
    int totalAfter;
    int currentAfter;
  };
  const CoinPurchaseCase cases[] = {
      {100, 0, 100.0f, true, 0, 0},      // exactly the price
      {99, 0, 100.0f, false, 99, 0},     // one short: nothing happens
      {250, 20, 100.7f, true, 150, 20},  // the price truncated when paid
      {130, 50, 100.0f, true, 30, 30},   // the running game's coins never exceed the wallet
  };
  for (const CoinPurchaseCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.total << " coins, price " << c.price);
    QKPSettingsController::getInstance()->setInventoryCount(powerup_.get(), 0);
    wallet() = QKScoreCounter<int>{c.current, 0, c.total, {}};
    QKPObjectButtonPurchase* button = showShop(purchaseModel("Magnet", c.price));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->powerupAsset(), powerup_);
    button->activate();
    EXPECT_EQ(wallet().total, c.totalAfter);
    EXPECT_EQ(wallet().current, c.currentAfter);
    EXPECT_EQ(inventory(), c.bought ? 1 : 0);
    if (c.bought) {
      EXPECT_EQ(wallet().stored(), c.currentAfter);
    }
    shop_->removeAllChildren(true);
  }
}

TEST_F(PurchaseButtons, OneTimePurchasesStaySoldAfterAReloadAndPerGameOnesGoBackOnSale) {
  struct OncePurchaseCase {
    const char* once;
    bool soldAfterReload;
    bool backAfterNewGame;
  };
  for (const OncePurchaseCase& c :
       {OncePurchaseCase{"kDefault", false, true}, OncePurchaseCase{"kOneTimePurchase", true, false},
        OncePurchaseCase{"kPerGamePurchase", true, true}}) {
    SCOPED_TRACE(c.once);
    wallet().total = 1000;
    std::shared_ptr<QKModelObjectButtonPurchase> model = purchaseModel(std::string("Sold ") + c.once, 10.0f, c.once);
    QKPObjectButtonPurchase* button = showShop(model);
    ASSERT_NE(button, nullptr);
    button->activate();
    frames(1);
    EXPECT_EQ(onSale(button), !c.soldAfterReload);

    // The save data is read back by a new controller, as at the next start.
    QKPSettingsController::destroyInstance();
    lockStates().clear();
    QKPSettingsController::getInstance()->load();
    button = showShop(model);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(onSale(button), !c.soldAfterReload);

    QKPObjectButtonPurchase::resetPerGamePurchases();
    button = showShop(model);
    EXPECT_EQ(onSale(button), c.backAfterNewGame);
    shop_->removeAllChildren(true);
  }
}

TEST_F(PurchaseButtons, RemovingAdsWithCoinsPlaysTheCompleteSoundOnceAndHidesTheButton) {
  SoundFiles files;
  std::shared_ptr<QKModelSound> blip = files.sound("blip.mp3");
  std::shared_ptr<QKModelObjectButtonPurchase> model = purchaseModel("No Ads", 10.0f);
  set<QKAttributeStringList>(*model, "Type", "kPurchaseRemoveAds");
  set<QKAttributeBool>(*model, "Buy And Use", true);
  model->findAttributeOfType<QKAttributeSound>("Purchase Complete")->setReferencedModel(blip, true);
  wallet().total = 10;
  QKPObjectButtonPurchase* button = showShop(model);
  ASSERT_NE(button, nullptr);
  ASSERT_NE(button->completeSound(), nullptr);

  // Effects are numbered in turn: the probes before and after count the plays between them.
  auto probe = [&blip] { return QKSound::playOnce(blip, 0, false, false)->effectId(); };
  const int before = probe();
  button->activate();
  const int after = probe();
  EXPECT_EQ(after - before - 1, 1);
  EXPECT_TRUE(QKPSettingsController::getInstance()->isAdsRemoved());
  EXPECT_EQ(wallet().total, 0);
  frames(1);
  EXPECT_FALSE(onSale(button));

  // Shown again with the ads removed, it is hidden and disabled from the start.
  button = showShop(model);
  ASSERT_NE(button, nullptr);
  EXPECT_FALSE(onSale(button));
}

TEST_F(PurchaseButtons, StorePurchasesCompleteAtOnceAndRewardedVideosStayHidden) {
  std::shared_ptr<QKModelObjectButtonPurchase> store = purchaseModel("Store", 0.0f);
  set<QKAttributeStringList>(*store, "Purchase Method", "kInAppPurchase");
  set<QKAttributeString>(*store, "Store Identifier", "magnet.pack");
  set<QKAttributeFloat>(*store, "Quantity", 3.0f);
  std::shared_ptr<QKModelObjectButtonPurchase> unnamed = purchaseModel("Unnamed", 0.0f);
  set<QKAttributeStringList>(*unnamed, "Purchase Method", "kInAppPurchase");
  std::shared_ptr<QKModelObjectButtonPurchase> video = purchaseModel("Video", 0.0f);
  set<QKAttributeStringList>(*video, "Purchase Method", "kRewardedVideos");

  QKPObjectButtonPurchase* button = showShop(store);
  ASSERT_NE(button, nullptr);
  button->activate();
  EXPECT_EQ(inventory(), 3);
  // Without a store identifier a click does nothing.
  dynamic_cast<QKPObjectButtonPurchase*>(buttonOf(transitions()->currentScreen(), unnamed))->activate();
  EXPECT_EQ(inventory(), 3);
  // A completion of another product is logged and saved but delivers nothing.
  button->purchaseDidComplete("other.pack");
  EXPECT_EQ(inventory(), 3);

  auto* videoButton = dynamic_cast<QKPObjectButtonPurchase*>(buttonOf(transitions()->currentScreen(), video));
  ASSERT_NE(videoButton, nullptr);
  frames(1);
  EXPECT_FALSE(videoButton->isVisible());
  videoButton->activate();
  EXPECT_EQ(inventory(), 3);
}

TEST_F(PurchaseButtons, BuyAndUseWithoutAGameFieldKeepsWhatWasPaidFor) {
  std::shared_ptr<QKModelAssetPowerup> coin = QKModelAssetPowerup::create();
  set<QKAttributeStringList>(*coin, "Powerup Type", "kPowerupCoin");
  set<QKAttributeFloat>(*coin, "Reward Coins", 5.9f);
  set<QKAttributeFloat>(*coin, "Reward Points", 2.0f);
  controller()->addModel(coin, QKModel::kAppend);
  std::shared_ptr<QKModelObjectButtonPurchase> coinModel = purchaseModel("Coin", 10.0f);
  set<QKAttributeStringList>(*coinModel, "Powerup Selection", std::to_string(coin->id()));
  set<QKAttributeBool>(*coinModel, "Buy And Use", true);
  std::shared_ptr<QKModelObjectButtonPurchase> magnetModel = purchaseModel("Magnet", 10.0f);
  set<QKAttributeBool>(*magnetModel, "Buy And Use", true);
  set<QKAttributeFloat>(*magnetModel, "Quantity", 2.0f);

  wallet().total = 20;
  QKPObjectButtonPurchase* coinButton = showShop(coinModel);
  ASSERT_NE(coinButton, nullptr);
  coinButton->activate();
  // Paid 10, then the coin power-up's rewards went to the global record.
  EXPECT_EQ(wallet().total, 15);
  EXPECT_EQ(wallet().current, 5);
  EXPECT_EQ(wallet().best, 5);
  EXPECT_EQ(scoresForWorld("").points.total, 2);
  // Any other power-up goes to the inventory.
  dynamic_cast<QKPObjectButtonPurchase*>(buttonOf(transitions()->currentScreen(), magnetModel))->activate();
  EXPECT_EQ(inventory(), 2);
  EXPECT_EQ(wallet().total, 5);
}

}  // namespace
