#pragma once

#include <string>

class QKModelController;

// The package the editor exports, as a resource name under the game's folder.
inline constexpr char kProjectPackagePath[] = "data/data.pkg";

// Call once when the program starts, before any other thread: fixes the local time zone for
// the process. The zip library converts every entry's date to local time when it opens the
// package, and unless TZ names the zone the C library looks its file up again for every
// conversion (a file-system call per entry). With TZ unset, this names the zone the C library
// would use anyway (TZ is left alone when it is set).
void settleLocalTimeZone();

// Loads the game under the resource root whole, on the calling thread, in the order the
// application shell follows: the package when "data/data.pkg" exists and is not empty, else
// the loose packs of the data folder. `storedPassword` is the package password in its stored
// form. False when the load failed; the controller's lastError() says why (it is logged too).
bool loadProjectWhole(QKModelController& controller, const std::string& storedPassword);
