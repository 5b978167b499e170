// The editor's key numbering (printable keys by their upper-case ASCII code, other keys as
// 0x01000000 plus a small number) turned into the engine's key codes, which keyboard listeners
// compare. Built once at start-up and never changed.
#pragma once

#include <map>
#include <optional>

// Editor key code to engine key code. Editor codes that are not in the map have no engine key.
extern const std::map<int, int> keyCodeMap;

// The engine key code of an editor key code; empty when the key has none, so that nothing
// bound to it ever fires.
std::optional<int> engineKeyCodeFor(int editorKeyCode);
