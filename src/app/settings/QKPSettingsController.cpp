#include "app/settings/QKPSettingsController.h"

QKPSettingsController* QKPSettingsController::getInstance() {
  static QKPSettingsController* instance = new QKPSettingsController();
  return instance;
}
