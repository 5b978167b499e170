// The save data's calls of the scripts' settings functions ("SettingsToJSON", "JSONToSettings",
// "ResetSettings" of the start-up scripts, or a game script's own), made on the global object of
// the script host.
#pragma once

#include "app/settings/QKPSettingsController.h"  // kScriptSettingsMaxBytes

// Installs them for the save data (QKSettingsScripts). The program calls it once at start.
void installScriptSettings();
