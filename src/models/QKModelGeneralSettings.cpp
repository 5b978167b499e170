#include "models/QKModelGeneralSettings.h"

#include "package/QKModelController.h"

namespace {

std::shared_ptr<QKModelGeneralSettings>& instanceSlot() {
  static std::shared_ptr<QKModelGeneralSettings> slot;
  return slot;
}

}  // namespace

QKBaseModelGeneralSettings::QKBaseModelGeneralSettings(const std::string& name) : QKModel(name) {
  shareScreenText->setValue("Game Field Screen", true);
  versionNumber->setValue("1.0", true);
  applicationNameText->setValue("Untitled", true);
  comments->setValue("add comments here", true);
  resetTextValue->setValue(
      "PLEASE NOTE:  You are about to reset all your game progress and start completely over.  Are you sure you want "
      "to do that?",
      true);
  notEnoughCurrencyTextValue->setValue("Sorry, you don't have enough currency!", true);
}

std::shared_ptr<QKModelGeneralSettings> QKModelGeneralSettings::getInstance() {
  std::shared_ptr<QKModelGeneralSettings>& slot = instanceSlot();
  if (!slot) {
    slot.reset(new QKModelGeneralSettings());
    slot->setWeakSelf(slot);
    QKModelController::getInstance()->addModel(slot, QKModel::kAppend);
  }
  return slot;
}

void QKModelGeneralSettings::releaseInstance() {
  std::shared_ptr<QKModelGeneralSettings>& slot = instanceSlot();
  if (!slot) return;
  QKModelController::getInstance()->removeModel(slot);
  slot.reset();
}

std::shared_ptr<QKModel> QKModelGeneralSettings::clone(bool, bool) { return getInstance(); }
