/*
 * Gives each special button its own reaction to a press or click. The link, social-page and
 * consent buttons pass the click straight to a service. The switch does its work on selection and
 * keeps its state outside the button, under its model. The lock button points at a shared lock
 * state held under its model's name and keeps a copy that tells which images are shown; update
 * compares the two, and activate either starts the payment or goes on to the destination. Both
 * ways of paying end in purchaseDidComplete.
 */
#include "screens/QKPObjectLinkButtons.h"

#include <cstdint>

#include "app/input/QKPInputController.h"
#include "app/services/QKAdController.h"
#include "app/services/QKPurchaseBridge.h"
#include "app/services/QKServices.h"
#include "app/settings/QKPSettingsController.h"
#include "app/settings/QKScoreStores.h"
#include "base/QKDebugLog.h"
#include "models/QKModelGeneralSettings.h"
#include "models/QKModelInterfaceObjects.h"
#include "models/QKModelObjectButtons.h"
#include "models/QKModelUnlockerLightLabelObjects.h"
#include "screens/QKPScreenManager.h"
#include "screens/QKPUnlockPayments.h"

namespace {

// The input actions a switch dispatches.
constexpr int kSwitchOnAction = 11;
constexpr int kSwitchOffAction = 12;
// The product id of a lock bought with coins.
constexpr char kLockCoinPurchase[] = "non IAP purchase";

// The model's address is the key, so buttons with the same model object share one state, while a
// second model object with equal contents has its own.
std::uintptr_t switchKey(const QKModel* model) { return reinterpret_cast<std::uintptr_t>(model); }

}  // namespace

// --- link, social page, consent ---

void QKPObjectButtonUrl::activate() {
  auto link = modelCast<QKModelObjectButtonUrl>(model());
  if (!link) return;
  if (link->url().empty()) {
    debugLog("Button URL is empty");
    return;
  }
  QKServices::getInstance()->openUrl(link->url());
}

void QKPObjectButtonFacebook::activate() {
  auto page = modelCast<QKModelObjectButtonFacebook>(model());
  if (!page) return;
  // Both values are required; a page with only one of them is not opened.
  if (page->url().empty() || page->facebookId().empty()) {
    debugLog("Facebook button URL and ID is empty");
    return;
  }
  QKServices::getInstance()->openSocialPage(page->url(), page->facebookId());
}

void QKPObjectButtonRevokeConsent::activate() { QKAdController::getInstance()->revokeConsent(); }

// --- switch ---

void QKPObjectButtonSwitch::readStoredState() {
  if (!model()) return;
  auto stored = switchStates().find(switchKey(model().get()));
  // Without an entry the button keeps the state it has, which is on for a new button.
  if (stored != switchStates().end()) on_ = stored->second;
}

void QKPObjectButtonSwitch::setModel(const std::shared_ptr<QKModelObjectButton>& model) {
  QKPObjectButton::setModel(model);
  readStoredState();
}

void QKPObjectButtonSwitch::selected() {
  engine::MenuItemSprite::selected();
  // Read again before toggling, since another button of the same model may have changed the state.
  // From on, the first press turns it off and dispatches 12, the next turns it on and dispatches
  // 11.
  readStoredState();
  if (isEnabled() && model()) playSound(true);
  on_ = !on_;
  QKPInputController::getInstance()->dispatchAction(this, on_ ? kSwitchOnAction : kSwitchOffAction, 0);
  if (model()) switchStates()[switchKey(model().get())] = on_;
}

void QKPObjectButtonSwitch::unselected() {
  engine::MenuItemSprite::unselected();
  if (isEnabled() && model()) playSound(false);
}

// --- lock ---

QKPObjectButtonLock::QKPObjectButtonLock() {
  // The listener captures this button, so the destructor has to remove it under the same key.
  addLockStateListener(this, [this] { refreshLockState(); });
}

QKPObjectButtonLock::~QKPObjectButtonLock() { removeLockStateListeners(this); }

std::shared_ptr<QKModelObjectLockButton> QKPObjectButtonLock::lockModel() const {
  return modelCast<QKModelObjectLockButton>(model());
}

void QKPObjectButtonLock::setModel(const std::shared_ptr<QKModelObjectButton>& model) {
  QKPObjectButton::setModel(model);
  refreshLockState();
}

// Points into the shared entry instead of copying it alone, so buttons of one name lock and unlock
// together. Without a model the button counts as locked and has no entry to change.
void QKPObjectButtonLock::refreshLockState() {
  if (!model()) {
    lockState_ = nullptr;
    locked_ = true;
  } else {
    lockState_ = &QKBaseModelObjectUnlocker::unlockStateFor(model()->name());
    locked_ = *lockState_;
  }
  refreshImages();
}

void QKPObjectButtonLock::refreshImages() {
  std::shared_ptr<QKModelObjectLockButton> lock = lockModel();
  if (!lock) return;
  // The local Images stays alive until the button has taken its nodes.
  const Images images = locked_ ? makeImages(lock->lockedImageModel(), lock->lockedImageSelectedModel())
                                : makeImages(lock->displaySprite(), lock->imageSelected());
  initWithNormalSprite(images.normal.get(), images.selected.get(), images.disabled.get());
  // Hands the button's camera mask on to the new image nodes, which were made without it.
  setCameraMask(getCameraMask(), true);
}

void QKPObjectButtonLock::update(float dt) {
  // Notices a change made through another button of the same name, or by "Auto Lock", and rebuilds
  // the images only then.
  if (lockState_ != nullptr && *lockState_ != locked_) {
    locked_ = *lockState_;
    refreshImages();
  }
  QKPObjectButton::update(dt);
}

// Decides by the copy locked_, not by the shared entry. A locked button does not follow its
// connection here; a purchase with "Auto Follow" comes back through purchaseDidComplete and enters
// this method a second time, unlocked.
void QKPObjectButtonLock::activate() {
  // Held: following the connection may take the button out of its menu.
  engine::RefPtr<QKPObjectButtonLock> keep(this);
  std::shared_ptr<QKModelObjectLockButton> lock = lockModel();
  if (!lock) return;
  if (locked_) {
    if (lock->unlock() == "kInAppPurchase") {
      if (!lock->storeIdentifier().empty()) {
        // The listener is set before the purchase starts, so that even an immediate answer finds
        // it.
        QKPurchaseBridge::getInstance()->setListener(
            this, [this](const std::string& productId) { purchaseDidComplete(productId); });
        QKPurchaseBridge::getInstance()->purchase(lock->storeIdentifier(), nullptr);
      }
    } else if (lock->unlock() == "kInGameCurrency") {
      if (payWithCoins(lock->price())) {
        purchaseDidComplete(kLockCoinPurchase);
      } else {
        QKServices::getInstance()->showMessage(QKModelGeneralSettings::getInstance()->notEnoughCurrencyText(), nullptr);
      }
    }
  } else {
    QKPScreenManager* manager = QKPScreenManager::getInstance();
    if (lock->destination() == "kSceneDestination") {
      manager->setCurrentSection(lock->sceneId());
    } else if (lock->destination() == "kNextSceneDestination") {
      manager->setCurrentSection(manager->findLevelSection(manager->currentSection()));
    }
    // Only the shared entry is locked, after the section has been chosen; this click still goes
    // through, and locked_ and the images follow at the next update.
    if (lock->autoLock() && lockState_ != nullptr) *lockState_ = true;
    QKPObjectButton::activate();
  }
  QKPSettingsController::getInstance()->save();
}

void QKPObjectButtonLock::purchaseDidComplete(const std::string& /*productId*/) {
  if (lockState_ != nullptr) *lockState_ = false;
  // Brings locked_ up to date before activate can run; otherwise that call would still take the
  // locked branch and start another payment.
  update(0.0f);
  std::shared_ptr<QKModelObjectLockButton> lock = lockModel();
  if (lock && lock->autoFollow()) {
    activate();
  } else {
    // The other branch needs no save of its own, because activate ends with one.
    QKPSettingsController::getInstance()->save();
  }
}
