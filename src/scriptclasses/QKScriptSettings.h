// The save data's calls of the scripts' settings functions ("SettingsToJSON", "JSONToSettings",
// "ResetSettings" of the start-up scripts, or a game script's own), made on the global object of
// the script host.
#pragma once

#include <cstddef>

// The longest text of the scripts' settings a save keeps, in bytes of UTF-8.
inline constexpr std::size_t kScriptSettingsMaxBytes = 32u * 1024u * 1024u;

// Installs them for the save data (QKSettingsScripts). The program calls it once at start.
void installScriptSettings();
