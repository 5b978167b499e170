#include "app/input/QKKeyCodeTable.h"

#include <utility>

namespace {

// Special keys of the editor: this base plus a small number.
constexpr int kSpecialKey = 0x01000000;

std::map<int, int> buildKeyCodeMap() {
  std::map<int, int> map = {
      // Printable keys that are neither digits nor letters.
      {0x20, 59},   // Space
      {0x27, 67},   // Apostrophe
      {0x2B, 71},   // Plus
      {0x2C, 72},   // Comma
      {0x2D, 73},   // Minus
      {0x2E, 74},   // Period
      {0x2F, 75},   // Slash
      {0x3A, 86},   // Colon
      {0x3B, 87},   // Semicolon
      {0x3D, 89},   // Equal
      {0x5B, 119},  // Left bracket
      {0x5C, 120},  // Backslash
      {0x5D, 121},  // Right bracket
      {0x5F, 122},  // Underscore
      {0x7B, 150},  // Left brace
      {0x7D, 152},  // Right brace
  };
  // Digits 0 to 9 and letters A to Z (the editor stores letters by their upper-case code).
  for (int digit = 0x30; digit <= 0x39; ++digit) map.emplace(digit, digit + 28);
  for (int letter = 0x41; letter <= 0x5A; ++letter) map.emplace(letter, letter + 59);

  const std::pair<int, int> special[] = {
      {0x00, 6},    // Escape
      {0x01, 8},    // Tab
      {0x03, 7},    // Backspace
      {0x05, 164},  // Enter (keypad)
      {0x06, 20},   // Insert
      {0x07, 23},   // Delete
      {0x08, 1},    // Pause
      {0x09, 3},    // Print
      {0x10, 21},   // Home
      {0x11, 24},   // End
      {0x12, 26},   // Left
      {0x13, 28},   // Up
      {0x14, 27},   // Right
      {0x15, 29},   // Down
      {0x16, 22},   // Page Up
      {0x17, 25},   // Page Down
      {0x24, 11},   // Caps Lock
      {0x25, 30},   // Num Lock
      {0x26, 2},    // Scroll Lock
      {0x55, 18},   // Menu
  };
  for (const auto& [offset, engineCode] : special) map.emplace(kSpecialKey + offset, engineCode);
  // F1 to F12, in order.
  for (int function = 0; function < 12; ++function) map.emplace(kSpecialKey + 0x30 + function, 47 + function);
  return map;
}

}  // namespace

const std::map<int, int> keyCodeMap = buildKeyCodeMap();

std::optional<int> engineKeyCodeFor(int editorKeyCode) {
  auto found = keyCodeMap.find(editorKeyCode);
  if (found == keyCodeMap.end()) return std::nullopt;
  return found->second;
}
