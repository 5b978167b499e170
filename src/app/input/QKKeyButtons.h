// The program-wide table from keys to buttons: a button with a keyboard key registers itself
// under that key when it is built and leaves when it goes. The input controller serves it: the
// key's press presses the button and its release activates it, as a touch on the button would.
// Main thread only.
#pragma once

#include <cstddef>

namespace engine {
class MenuItem;
}  // namespace engine

class QKKeyButtons {
 public:
  // Registers the button (not retained) under the engine key of an editor key code; a key
  // without an engine key (0 among them) registers nothing. A button has one key at a time.
  static void add(int editorKeyCode, engine::MenuItem* button);
  // Takes the button out; the destructor of every registered button calls it.
  static void remove(engine::MenuItem* button);
  static std::size_t count();

  // Selects every button of the key that a touch could reach now: shown in the running scene
  // with its ancestors, enabled, in an enabled menu.
  static void press(int engineKeyCode);
  // Unselects the buttons the key's press selected and activates those still running.
  static void release(int engineKeyCode);
  // Forgets that its key holds the button down: the key's release leaves it alone, and only a
  // new press presses it again.
  static void letGo(const engine::MenuItem* button);
};
