#include "app/settings/QKPSettingsController.h"

#include "base/QKDebugLog.h"

bool dataLoadedFlag = false;

namespace {
// Made and dropped on the main thread.
QKPSettingsController* gInstance = nullptr;
}  // namespace

QKPSettingsController* QKPSettingsController::getInstance() {
  if (gInstance == nullptr) gInstance = new QKPSettingsController();
  return gInstance;
}

void QKPSettingsController::destroyInstance() {
  delete gInstance;
  gInstance = nullptr;
}

QKPSettingsController::QKPSettingsController() {
  debugLog("settings controller create");
  QKSaveDataReader::install(this);
}

QKPSettingsController::~QKPSettingsController() {
  if (&QKSaveDataReader::current() == this) QKSaveDataReader::install(nullptr);
}

void QKPSettingsController::load() { ++loadCount_; }

void QKPSettingsController::save() {
  if (!dataLoadedFlag) {
    debugLog("[QKPSettingsController] - save while not loaded  = reset - issue prevented");
    return;
  }
  ++saveCount_;
}
