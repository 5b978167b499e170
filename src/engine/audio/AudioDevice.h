// The one SDL_mixer output that sound effects and music share.
#pragma once

namespace engine {

// Opened by its first user and closed when the last one gives it back. A machine
// without a sound device (no card, or a server) still gets an output: SDL's silent
// dummy driver, which keeps time and finish callbacks as a real device would. When not
// even that opens, the output is off and every sound call of the users does nothing.
// Main thread only.
class AudioDevice {
 public:
  // Takes one use of the output, opening it if needed; true when sound can be played.
  // Every call must be matched by one release, whatever it returned.
  static bool acquire();
  // Gives back one use; the last one closes the output.
  static void release();
};

}  // namespace engine
