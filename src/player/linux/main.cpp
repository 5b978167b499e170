// The Linux entry of the player: the game beside the executable ("data/data.pkg", or the loose
// packs of "data/") plays in an SDL window. The player reads no command-line options or
// environment variables; SIGINT and SIGTERM, at any time, end it like the window's close button.
#include "QKBuildSettings.h"
#include "engine/platform/QuitSignals.h"
#include "player/QKPAppDelegate.h"
#include "player/QKPlayerEntry.h"

namespace {

// The one application object, built before main runs and destroyed at exit.
QKPAppDelegate gDelegate;

// Run by the dynamic loader before the libraries and the program's own objects start (which can
// take a noticeable time on a busy machine): a signal at any moment of the start ends the
// player with exit code 0.
void installQuitSignalsFirst(int, char**, char**) { engine::installQuitSignalHandlers(); }
[[gnu::used, gnu::section(".preinit_array")]] void (*const kInstallQuitSignalsFirst)(int, char**,
                                                                                     char**) = installQuitSignalsFirst;

}  // namespace

int main() {
  // Again, in case the loader ran no preinit functions.
  engine::installQuitSignalHandlers();
  installPlayerLayers();
  QKPlayerOptions options;
  options.storedPassword = qk::buildsettings::kStoredPackagePassword;
  return runPlayer(gDelegate, std::move(options));
}
