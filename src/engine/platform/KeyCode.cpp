/*
 * Translates SDL scancodes, which name physical keys, into the engine's KeyCode by one array
 * lookup. The array is filled at compile time: first the runs of letters, digits and F-keys by
 * arithmetic, then the irregular keys from a list. At run time nothing changes it, so lookups need
 * no setup.
 */
#include "engine/platform/KeyCode.h"

#include <SDL_scancode.h>

#include <array>

namespace engine {
namespace {

// Relies on the KeyCode enumerators after `first` being consecutive: reordering the letters,
// digits or F-keys there would silently shift the mapping.
constexpr KeyCode offset(KeyCode first, int steps) { return static_cast<KeyCode>(static_cast<int>(first) + steps); }

struct ScancodeEntry {
  SDL_Scancode scancode;
  KeyCode key;
};

// Keys whose codes do not follow from a run (letters, digits and F-keys are added by
// buildTable). The keypad digits give the plain digit codes and the keypad Enter its own
// code, while the main Return key gives KEY_ENTER, as desktop keyboards did on the
// platform the games were made for.
constexpr ScancodeEntry kSingleKeys[] = {
    {SDL_SCANCODE_PAUSE, KeyCode::KEY_PAUSE},
    {SDL_SCANCODE_SCROLLLOCK, KeyCode::KEY_SCROLL_LOCK},
    {SDL_SCANCODE_PRINTSCREEN, KeyCode::KEY_PRINT},
    {SDL_SCANCODE_SYSREQ, KeyCode::KEY_SYSREQ},
    {SDL_SCANCODE_ESCAPE, KeyCode::KEY_ESCAPE},
    {SDL_SCANCODE_BACKSPACE, KeyCode::KEY_BACKSPACE},
    {SDL_SCANCODE_TAB, KeyCode::KEY_TAB},
    {SDL_SCANCODE_RETURN, KeyCode::KEY_ENTER},
    {SDL_SCANCODE_RETURN2, KeyCode::KEY_ENTER},
    {SDL_SCANCODE_CAPSLOCK, KeyCode::KEY_CAPS_LOCK},
    {SDL_SCANCODE_LSHIFT, KeyCode::KEY_LEFT_SHIFT},
    {SDL_SCANCODE_RSHIFT, KeyCode::KEY_RIGHT_SHIFT},
    {SDL_SCANCODE_LCTRL, KeyCode::KEY_LEFT_CTRL},
    {SDL_SCANCODE_RCTRL, KeyCode::KEY_RIGHT_CTRL},
    {SDL_SCANCODE_LALT, KeyCode::KEY_LEFT_ALT},
    {SDL_SCANCODE_RALT, KeyCode::KEY_RIGHT_ALT},
    {SDL_SCANCODE_MENU, KeyCode::KEY_MENU},
    {SDL_SCANCODE_APPLICATION, KeyCode::KEY_MENU},
    {SDL_SCANCODE_LGUI, KeyCode::KEY_HYPER},
    {SDL_SCANCODE_RGUI, KeyCode::KEY_HYPER},
    {SDL_SCANCODE_INSERT, KeyCode::KEY_INSERT},
    {SDL_SCANCODE_HOME, KeyCode::KEY_HOME},
    {SDL_SCANCODE_PAGEUP, KeyCode::KEY_PG_UP},
    {SDL_SCANCODE_DELETE, KeyCode::KEY_DELETE},
    {SDL_SCANCODE_END, KeyCode::KEY_END},
    {SDL_SCANCODE_PAGEDOWN, KeyCode::KEY_PG_DOWN},
    {SDL_SCANCODE_LEFT, KeyCode::KEY_LEFT_ARROW},
    {SDL_SCANCODE_RIGHT, KeyCode::KEY_RIGHT_ARROW},
    {SDL_SCANCODE_UP, KeyCode::KEY_UP_ARROW},
    {SDL_SCANCODE_DOWN, KeyCode::KEY_DOWN_ARROW},
    {SDL_SCANCODE_NUMLOCKCLEAR, KeyCode::KEY_NUM_LOCK},
    {SDL_SCANCODE_KP_PLUS, KeyCode::KEY_KP_PLUS},
    {SDL_SCANCODE_KP_MINUS, KeyCode::KEY_KP_MINUS},
    {SDL_SCANCODE_KP_MULTIPLY, KeyCode::KEY_KP_MULTIPLY},
    {SDL_SCANCODE_KP_DIVIDE, KeyCode::KEY_KP_DIVIDE},
    {SDL_SCANCODE_KP_ENTER, KeyCode::KEY_KP_ENTER},
    {SDL_SCANCODE_KP_PERIOD, KeyCode::KEY_PERIOD},
    {SDL_SCANCODE_KP_EQUALS, KeyCode::KEY_EQUAL},
    {SDL_SCANCODE_SPACE, KeyCode::KEY_SPACE},
    {SDL_SCANCODE_APOSTROPHE, KeyCode::KEY_APOSTROPHE},
    {SDL_SCANCODE_COMMA, KeyCode::KEY_COMMA},
    {SDL_SCANCODE_MINUS, KeyCode::KEY_MINUS},
    {SDL_SCANCODE_PERIOD, KeyCode::KEY_PERIOD},
    {SDL_SCANCODE_SLASH, KeyCode::KEY_SLASH},
    {SDL_SCANCODE_SEMICOLON, KeyCode::KEY_SEMICOLON},
    {SDL_SCANCODE_EQUALS, KeyCode::KEY_EQUAL},
    {SDL_SCANCODE_LEFTBRACKET, KeyCode::KEY_LEFT_BRACKET},
    {SDL_SCANCODE_BACKSLASH, KeyCode::KEY_BACK_SLASH},
    {SDL_SCANCODE_RIGHTBRACKET, KeyCode::KEY_RIGHT_BRACKET},
    {SDL_SCANCODE_GRAVE, KeyCode::KEY_GRAVE},
    {SDL_SCANCODE_AC_SEARCH, KeyCode::KEY_SEARCH},
};

using Table = std::array<KeyCode, SDL_NUM_SCANCODES>;

// Slots that no step fills keep the value-initialized KeyCode, which is 0, so an unmapped key
// gives the same result as an out-of-range scancode only while KEY_NONE is 0.
constexpr Table buildTable() {
  Table table{};
  for (int i = 0; i < 26; ++i) {
    table[SDL_SCANCODE_A + i] = offset(KeyCode::KEY_A, i);
  }
  // SDL numbers the digit row 1 to 9, then 0; the keypad likewise.
  for (int i = 0; i < 9; ++i) {
    // With i = 0 the key 1 gets KEY_0 + 1, with i = 8 the key 9 gets KEY_0 + 9.
    table[SDL_SCANCODE_1 + i] = offset(KeyCode::KEY_0, i + 1);
    table[SDL_SCANCODE_KP_1 + i] = offset(KeyCode::KEY_0, i + 1);
  }
  // Zero stands after 9 in SDL's order but before 1 in KeyCode, so the loop cannot cover it.
  table[SDL_SCANCODE_0] = KeyCode::KEY_0;
  table[SDL_SCANCODE_KP_0] = KeyCode::KEY_0;
  // Stops at F12 because SDL numbers F13 and up in a separate run; those keys stay unmapped.
  for (int i = 0; i < 12; ++i) {
    table[SDL_SCANCODE_F1 + i] = offset(KeyCode::KEY_F1, i);
  }
  // Runs last, so an entry listed for a letter, digit or F-key would replace the code set above;
  // of two entries for one scancode the later wins.
  for (const ScancodeEntry& entry : kSingleKeys) {
    table[entry.scancode] = entry.key;
  }
  return table;
}

constexpr Table kTable = buildTable();

}  // namespace

// The range is checked while the value is still signed: a negative scancode cast to size_t would
// become a huge index. SDL_NUM_SCANCODES is the table's size, so it is itself out of range.
KeyCode keyCodeFromScancode(int scancode) {
  if (scancode < 0 || scancode >= SDL_NUM_SCANCODES) {
    return KeyCode::KEY_NONE;
  }
  return kTable[static_cast<std::size_t>(scancode)];
}

}  // namespace engine
