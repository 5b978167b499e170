// The Linux entry of the player: the game beside the executable ("data/data.pkg", or the loose
// packs of "data/") plays in an SDL window. The player reads no command-line options or
// environment variables; SIGINT and SIGTERM close the window like its close button.
#include "QKBuildSettings.h"
#include "player/QKPAppDelegate.h"
#include "player/QKPlayerEntry.h"

namespace {
// The one application object, built before main runs and destroyed at exit.
QKPAppDelegate gDelegate;
}  // namespace

int main() {
  installPlayerLayers();
  QKPlayerOptions options;
  options.storedPassword = qk::buildsettings::kStoredPackagePassword;
  return runPlayer(gDelegate, std::move(options));
}
