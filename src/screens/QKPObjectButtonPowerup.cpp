/*
 * Keeps a power-up button in step with the player's inventory. setModel looks up the power-up and
 * makes the labels; after that, update reads the count from the settings on every frame and
 * derives visibility, enabled state and label texts from it, so no one has to notify the button of
 * a change. A click travels through the screen's onPowerupButton, which fires the power-up in the
 * running game field, takes one from the inventory and asks for a refill. The settings own both
 * the count and the refill timer.
 */
#include "screens/QKPObjectButtonPowerup.h"

#include <algorithm>
#include <cstdio>

#include "app/settings/QKPSettingsController.h"
#include "app/settings/QKScoreStores.h"
#include "engine/2d/LabelBMFont.h"
#include "models/QKModelAssets.h"
#include "models/QKModelObjectStoreButtons.h"
#include "models/QKModelResources.h"
#include "package/QKModelController.h"
#include "screens/QKPGameFieldScreen.h"
#include "screens/QKPScreen.h"
#include "screens/QKPScreenManager.h"

namespace {

// The refill label stands this much above the count label.
constexpr float kPowerupRefillLift = 30.0f;

}  // namespace

// Null when the model is not exactly of this type, so the methods here test the result before they
// act on it.
std::shared_ptr<QKModelObjectButtonPowerup> QKPObjectButtonPowerup::powerupModel() const {
  return modelCastExact<QKModelObjectButtonPowerup>(model());
}

// Whole hours, then the minutes and seconds left over: 3725 gives 1, 2 and 5, so "01:02:05". Two
// digits are only the minimum width; 360000 gives "100:00:00".
std::string QKPObjectButtonPowerup::countdownText(int seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", seconds / 3600, (seconds % 3600) / 60, seconds % 60);
  return text;
}

// Returns null without a font in the package. Needs a power-up model, which setModel has checked
// before calling. The result is not owned by the caller and lives as long as it is a child of the
// button.
engine::LabelBMFont* QKPObjectButtonPowerup::addLabel(float lift) {
  std::shared_ptr<QKModelFont> font = QKModelController::getInstance()->firstModel<QKModelFont>();
  if (!font) return nullptr;
  engine::LabelBMFont* label = font->createLabel();
  if (label == nullptr) return nullptr;
  std::shared_ptr<QKModelObjectButtonPowerup> model = powerupModel();
  label->setAnchorPoint(engine::Vec2(0.5f, 0.0f));
  label->setAlignment(engine::TextHAlignment::CENTER);
  label->setScale(model->labelScale());
  const engine::Size size = getContentSize();
  // The anchor is the label's bottom centre. On a 100 × 80 button with offset (0, 10) and spacing
  // 20, the count label stands at (50, 30), as 40 + 10 + 0 - 20 = 30, and the refill label, lifted
  // by 30, at (50, 60).
  label->setPosition(engine::Vec2(size.width / 2.0f + model->labelOffset().x,
                                  size.height / 2.0f + model->labelOffset().y + lift - model->labelVerticalSpacing()));
  addChild(label);
  label->release();  // the node tree holds it
  return label;
}

void QKPObjectButtonPowerup::setModel(const std::shared_ptr<QKModelObjectButton>& model) {
  // Must come first, because powerupModel reads the model that the base class stores.
  QKPObjectButton::setModel(model);
  std::shared_ptr<QKModelObjectButtonPowerup> powerup = powerupModel();
  if (!powerup) return;
  if (!powerup->unlimitedUse()) countLabel_ = addLabel(0.0f);
  powerupAsset_ = QKModelController::getInstance()->getModel<QKModelAssetPowerup>(powerup->powerupSelectionId());
  QKPSettingsController* settings = QKPSettingsController::getInstance();
  if (powerupAsset_ && countLabel_ != nullptr) {
    countLabel_->setString(std::to_string(settings->inventoryCount(powerupAsset_.get())));
  }
  if (powerup->refillTimeout() > 0.0f) {
    refillLabel_ = addLabel(kPowerupRefillLift);
    if (powerupAsset_ && static_cast<float>(settings->inventoryCount(powerupAsset_.get())) < powerup->maxRefill()) {
      startRefillIfNeeded();
    }
  }
  // Sets texts, visibility and enabled state at once, so that the button is not drawn with unset
  // labels before its first frame.
  update(0.0f);
}

// Does not compare the count with the maximum: setModel does so before it calls, while a click
// always comes here. The casts cut fractions, so 90.5 is passed on as 90.
void QKPObjectButtonPowerup::startRefillIfNeeded() {
  std::shared_ptr<QKModelObjectButtonPowerup> powerup = powerupModel();
  if (!powerup || !powerupAsset_ || powerup->refillTimeout() <= 0.0f) return;
  QKPSettingsController::getInstance()->startRefill(powerupAsset_->id(), static_cast<int>(powerup->refillTimeout()),
                                                    static_cast<int>(powerup->maxRefill()));
}

void QKPObjectButtonPowerup::update(float dt) {
  // The base class applies the visibility wish in this call, so a wish recorded further down
  // reaches the node on the next update.
  QKPObjectButton::update(dt);
  std::shared_ptr<QKModelObjectButtonPowerup> powerup = powerupModel();
  if (!powerup) return;

  QKPScreenManager* manager = QKPScreenManager::getInstance();
  if (powerup->visibilityThreshold() > 0.0f && manager->gameFieldScreen() != nullptr) {
    const QKScoreRecord& scores = currentWorldScores();
    // The threshold is a percentage of the best distance: with 50 and a best of 1000, the button
    // stays hidden below 500. With a best of 0 nothing is below the limit and it shows. The return
    // leaves labels and enabled state as they were.
    if (scores.distance.current < powerup->visibilityThreshold() / 100.0f * scores.distance.best) {
      setVisible(false);
      return;
    }
  }
  setVisible(true);
  if (!powerupAsset_) return;

  QKPSettingsController* settings = QKPSettingsController::getInstance();
  const int count = settings->inventoryCount(powerupAsset_.get());
  if (count < 1 && !powerup->unlimitedUse()) {
    setEnabled(false);
  } else {
    const QKPScreen* screen = manager->currentScreen();
    // While the screen has its buttons switched off, the enabled state is left alone; otherwise
    // this would switch the button on again on every frame.
    if (screen == nullptr || screen->buttonsEnabled()) setEnabled(true);
  }
  if (countLabel_ != nullptr) countLabel_->setString(std::to_string(count));
  if (refillLabel_ != nullptr) {
    // At or above the maximum there is nothing to count down to, so the label is hidden.
    if (static_cast<float>(count) < powerup->maxRefill()) {
      refillLabel_->setString(countdownText(settings->refillSecondsLeft(powerupAsset_->id())));
      refillLabel_->setVisible(true);
    } else {
      refillLabel_->setVisible(false);
    }
  }
}

void QKPObjectButtonPowerup::activate() {
  std::shared_ptr<QKModelObjectButtonPowerup> powerup = powerupModel();
  // The press has already run the action. The release that follows, by touch or scripted, ends
  // here, or one press would fire twice.
  if (powerup && powerup->forceActionOnPress()) return;
  QKPObjectButton::activate();
}

void QKPObjectButtonPowerup::selected() {
  QKPObjectButton::selected();
  std::shared_ptr<QKModelObjectButtonPowerup> powerup = powerupModel();
  // Names the base class on purpose: the override above would drop the call.
  if (powerup && powerup->forceActionOnPress()) QKPObjectButton::activate();
}

void useBoughtPowerup(const std::shared_ptr<QKModelAssetPowerup>& powerup, float quantity) {
  if (!powerup) return;
  if (auto* field = dynamic_cast<QKPGameFieldScreen*>(runningScreen())) {
    field->activatePowerup(powerup, true);
    return;
  }
  if (powerup->powerupType() == "kPowerupCoin") {
    QKPScreen::addPowerupRewards(scoresForWorld(""), *powerup);
    return;
  }
  QKPSettingsController* settings = QKPSettingsController::getInstance();
  // The sum is cut to a whole number: 4 owned and a quantity of 1.5 give 5. The quantity counts
  // only on this path.
  settings->setInventoryCount(powerup.get(),
                              static_cast<int>(static_cast<float>(settings->inventoryCount(powerup.get())) + quantity));
}

// The screen's handler of power-up-button clicks lives with the button kind.
void QKPScreen::onPowerupButton(engine::Ref* sender) {
  auto* button = dynamic_cast<QKPObjectButtonPowerup*>(sender);
  if (button == nullptr) return;
  std::shared_ptr<QKModelObjectButtonPowerup> model = button->powerupModel();
  // Without a running game field the click spends nothing.
  auto* field = dynamic_cast<QKPGameFieldScreen*>(runningScreen());
  if (field != nullptr && model) {
    const std::shared_ptr<QKModelAssetPowerup>& powerup = button->powerupAsset();
    QKPSettingsController* settings = QKPSettingsController::getInstance();
    const int count = settings->inventoryCount(powerup.get());
    if (model->unlimitedUse()) {
      field->activatePowerup(powerup, model->layeringAboveCharacter());
    } else if (count > 0) {
      field->activatePowerup(powerup, model->layeringAboveCharacter());
      // Writes the count read before the activation, less one: 3 becomes 2. Unlimited buttons
      // never reach this line.
      settings->setInventoryCount(powerup.get(), count - 1);
    }
  }
  // Comes after the count was lowered, so the refill starts from what is left.
  button->startRefillIfNeeded();
}
