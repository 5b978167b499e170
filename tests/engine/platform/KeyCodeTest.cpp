/*
 * Pins the number that engine::keyCodeFromScancode gives for SDL scancodes. Each row of kKeyCases
 * pairs a scancode with its expected code and runs as a test of its own through ScancodeToKeyCode,
 * while a separate test covers integers outside SDL's range.
 */
#include <SDL_scancode.h>
#include <gtest/gtest.h>

#include "engine/math/MathTestSupport.h"
#include "engine/platform/KeyCode.h"

namespace {

using engine::KeyCode;

// Two scancodes may share a code: the top-row 0 and the keypad 0 both give 76. Return and keypad
// Enter stay apart, as 164 and 35.
struct KeyCase {
  const char* name;
  SDL_Scancode scancode;
  int engineCode;  // the number the game's key table and input code compare
};

class ScancodeToKeyCode : public ::testing::TestWithParam<KeyCase> {};

// Comparing as int ties the test to the number itself, so renumbering the KeyCode enum fails here
// even if its names stay the same. Letters run on from A, so M is 124 + 12 = 136. Digits start at
// 0 with 76, although SDL orders them 1 to 9 and then 0, so one fixed offset cannot serve all ten.
TEST_P(ScancodeToKeyCode, GivesTheEngineNumber) {
  EXPECT_EQ(static_cast<int>(engine::keyCodeFromScancode(GetParam().scancode)), GetParam().engineCode);
}

// The editor key table's engine codes, key by key, plus the keys the input code compares
// and the ones that must not give a code.
const KeyCase kKeyCases[] = {
    {"LetterA", SDL_SCANCODE_A, 124},
    {"LetterZ", SDL_SCANCODE_Z, 149},
    {"LetterM", SDL_SCANCODE_M, 136},
    {"Digit0", SDL_SCANCODE_0, 76},
    {"Digit1", SDL_SCANCODE_1, 77},
    {"Digit9", SDL_SCANCODE_9, 85},
    {"KeypadDigit0", SDL_SCANCODE_KP_0, 76},
    {"KeypadDigit7", SDL_SCANCODE_KP_7, 83},
    {"Space", SDL_SCANCODE_SPACE, 59},
    {"Apostrophe", SDL_SCANCODE_APOSTROPHE, 67},
    {"Comma", SDL_SCANCODE_COMMA, 72},
    {"Minus", SDL_SCANCODE_MINUS, 73},
    {"Period", SDL_SCANCODE_PERIOD, 74},
    {"Slash", SDL_SCANCODE_SLASH, 75},
    {"Semicolon", SDL_SCANCODE_SEMICOLON, 87},
    {"Equal", SDL_SCANCODE_EQUALS, 89},
    {"LeftBracket", SDL_SCANCODE_LEFTBRACKET, 119},
    {"Backslash", SDL_SCANCODE_BACKSLASH, 120},
    {"RightBracket", SDL_SCANCODE_RIGHTBRACKET, 121},
    {"Grave", SDL_SCANCODE_GRAVE, 123},
    {"Escape", SDL_SCANCODE_ESCAPE, 6},
    {"Tab", SDL_SCANCODE_TAB, 8},
    {"Backspace", SDL_SCANCODE_BACKSPACE, 7},
    {"ReturnGivesEnter", SDL_SCANCODE_RETURN, 164},
    {"KeypadEnter", SDL_SCANCODE_KP_ENTER, 35},
    {"Insert", SDL_SCANCODE_INSERT, 20},
    {"Delete", SDL_SCANCODE_DELETE, 23},
    {"Pause", SDL_SCANCODE_PAUSE, 1},
    {"Print", SDL_SCANCODE_PRINTSCREEN, 3},
    {"Home", SDL_SCANCODE_HOME, 21},
    {"End", SDL_SCANCODE_END, 24},
    {"LeftArrow", SDL_SCANCODE_LEFT, 26},
    {"RightArrow", SDL_SCANCODE_RIGHT, 27},
    {"UpArrow", SDL_SCANCODE_UP, 28},
    {"DownArrow", SDL_SCANCODE_DOWN, 29},
    {"PageUp", SDL_SCANCODE_PAGEUP, 22},
    {"PageDown", SDL_SCANCODE_PAGEDOWN, 25},
    {"CapsLock", SDL_SCANCODE_CAPSLOCK, 11},
    {"NumLock", SDL_SCANCODE_NUMLOCKCLEAR, 30},
    {"ScrollLock", SDL_SCANCODE_SCROLLLOCK, 2},
    {"F1", SDL_SCANCODE_F1, 47},
    {"F6", SDL_SCANCODE_F6, 52},
    {"F12", SDL_SCANCODE_F12, 58},
    {"Menu", SDL_SCANCODE_APPLICATION, 18},
    {"LeftShift", SDL_SCANCODE_LSHIFT, 12},
    {"RightControl", SDL_SCANCODE_RCTRL, 15},
    {"SuperIsHyper", SDL_SCANCODE_LGUI, 19},
    {"F13HasNoCode", SDL_SCANCODE_F13, 0},
    {"UnknownHasNoCode", SDL_SCANCODE_UNKNOWN, 0},
};

INSTANTIATE_TEST_SUITE_P(Keys, ScancodeToKeyCode, ::testing::ValuesIn(kKeyCases), mathtest::CaseName());

TEST(KeyCodeRange, OutOfRangeScancodesHaveNoCode) {
  EXPECT_EQ(engine::keyCodeFromScancode(-1), KeyCode::KEY_NONE);
  // SDL_NUM_SCANCODES is one past the last valid index, so this catches a bounds check that lets
  // the end itself through; -1 does the same for the lower end.
  EXPECT_EQ(engine::keyCodeFromScancode(SDL_NUM_SCANCODES), KeyCode::KEY_NONE);
}

}  // namespace
