#pragma once

#include <string>

class QKModelController;

// The package the editor exports, as a resource name under the game's folder.
inline constexpr char kProjectPackagePath[] = "data/data.pkg";

// Loads the game under the resource root whole, on the calling thread, in the order the
// application shell follows: the package when "data/data.pkg" exists and is not empty, else
// the loose packs of the data folder. `storedPassword` is the package password in its stored
// form. False when the load failed; the controller's lastError() says why (it is logged too).
bool loadProjectWhole(QKModelController& controller, const std::string& storedPassword);
