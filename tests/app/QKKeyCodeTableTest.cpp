/*
 * Checks the table that translates the editor's key codes into the engine's, first by looking up
 * chosen codes and then by walking the whole map. A code without an entry must give nullopt, so
 * that callers can tell an unknown key from a real code.
 */
#include <gtest/gtest.h>

#include <optional>
#include <set>

#include "app/input/QKKeyCodeTable.h"

namespace {

// Keys that are not characters have codes from here up: F12 is this base plus 0x3B.
constexpr int kSpecial = 0x01000000;

struct KeyCase {
  const char* key;
  int editorCode;
  std::optional<int> engineCode;
};

// The first and last of a run are checked together: A to Z spans 25 codes on both sides, 0x41 to
// 0x5A and 124 to 149.
const KeyCase kKeys[] = {
    {"Space", 0x20, 59},
    {"Apostrophe", 0x27, 67},
    {"Digit0", 0x30, 76},
    {"Digit9", 0x39, 85},
    {"LetterA", 0x41, 124},
    {"LetterZ", 0x5A, 149},
    {"LowerCaseAHasNoEntry", 0x61, std::nullopt},
    {"LeftBrace", 0x7B, 150},
    {"RightBrace", 0x7D, 152},
    {"Escape", kSpecial + 0x00, 6},
    {"Backspace", kSpecial + 0x03, 7},
    {"ReturnIsNotInTheTable", kSpecial + 0x04, std::nullopt},
    {"KeypadEnter", kSpecial + 0x05, 164},
    {"Home", kSpecial + 0x10, 21},
    {"LeftArrow", kSpecial + 0x12, 26},
    {"RightArrowTwoCodesOn", kSpecial + 0x14, 27},
    {"Shift", kSpecial + 0x20, std::nullopt},
    {"Control", kSpecial + 0x21, std::nullopt},
    {"Meta", kSpecial + 0x22, std::nullopt},
    {"Alt", kSpecial + 0x23, std::nullopt},
    {"F1", kSpecial + 0x30, 47},
    {"F12", kSpecial + 0x3B, 58},
    {"F13IsNotInTheTable", kSpecial + 0x3C, std::nullopt},
    {"Menu", kSpecial + 0x55, 18},
};

class EditorKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(EditorKeys, TranslateToTheEnginesCode) {
  EXPECT_EQ(engineKeyCodeFor(GetParam().editorCode), GetParam().engineCode);
}

INSTANTIATE_TEST_SUITE_P(KeyCodeTable, EditorKeys, ::testing::ValuesIn(kKeys),
                         [](const auto& info) { return std::string(info.param.key); });

TEST(KeyCodeTable, HoldsEightyFourPairsAndNoEngineCodeTwice) {
  EXPECT_EQ(keyCodeMap.size(), 84u);
  std::set<int> engineCodes;
  // insert reports false for a value already in the set, and the message then names the editor
  // code that repeats it.
  for (const auto& [editor, engine] : keyCodeMap) EXPECT_TRUE(engineCodes.insert(engine).second) << editor;
}

}  // namespace
