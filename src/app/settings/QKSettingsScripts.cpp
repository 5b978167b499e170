#include "app/settings/QKPSettingsController.h"

namespace {
// Installed and read on the main thread.
QKSettingsScripts* gScripts = nullptr;
}  // namespace

QKSettingsScripts* QKSettingsScripts::current() { return gScripts; }

void QKSettingsScripts::install(QKSettingsScripts* scripts) { gScripts = scripts; }
