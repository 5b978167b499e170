// Entry of the Linux player. Start-up grows here as the application shell lands; for now it
// loads the game beside the executable whole and reports what it found.
#include "QKBuildSettings.h"
#include "base/QKDebugLog.h"
#include "models/QKModelClassRegistry.h"
#include "models/QKModelGeneralSettings.h"
#include "package/QKModelController.h"
#include "package/QKProjectLoad.h"

int main() {
  debugLog("[QKPlayer] start");
  installModelClasses();
  QKModelController* controller = QKModelController::getInstance();
  controller->clear();
  if (!loadProjectWhole(*controller, qk::buildsettings::kStoredPackagePassword)) return 1;

  debugLog("[QKPlayer] loaded \"%s\": %zu models", QKModelGeneralSettings::getInstance()->applicationName().c_str(),
           controller->registeredModels().size());
  controller->clear();
  return 0;
}
