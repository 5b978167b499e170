// The Linux entry of the player: the game beside the executable ("data/data.pkg", or the loose
// packs of "data/") plays in an SDL window. The player reads no command-line options, and of the
// environment only what says where the display is (and it has Mesa keep no shader disk cache);
// SIGINT, SIGTERM and SIGHUP, at any time, end it like the window's close button.
#include <stdlib.h>

#include "QKBuildSettings.h"
#include "engine/platform/QuitSignals.h"
#include "player/QKPAppDelegate.h"
#include "player/QKPlayerEntry.h"
#include "player/linux/StandardDescriptors.h"

namespace {

// The one application object, built before main runs and destroyed at exit.
QKPAppDelegate gDelegate;

// Run by the dynamic loader before the libraries and the program's own objects start (which can
// take a noticeable time on a busy machine): no constructor opens a file on a closed standard
// descriptor, and a signal at any moment of the start ends the player with exit code 0.
void prepareTheProcessFirst(int, char**, char**) {
  openStandardDescriptors();
  engine::installQuitSignalHandlers();
}
[[gnu::used, gnu::section(".preinit_array")]] void (*const kPrepareTheProcessFirst)(int, char**,
                                                                                    char**) = prepareTheProcessFirst;

}  // namespace

int main() {
  // Again, in case the loader ran no preinit functions.
  openStandardDescriptors();
  engine::installQuitSignalHandlers();
  // Mesa keeps compiled shaders in a disk cache through a thread of the lowest priority, which a
  // busy machine hardly runs: the process could not end until it had, and a quit took 6 to 9 s
  // on a loaded machine. The player's few shaders compile in moments; a player who sets the
  // variable keeps the choice.
  setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
  installPlayerLayers();
  QKPlayerOptions options;
  options.storedPassword = qk::buildsettings::kStoredPackagePassword;
  options.endProcess = true;
  return runPlayer(gDelegate, std::move(options));
}
