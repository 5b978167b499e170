// What the engine makes of a JSON text when JSON.parse reads it, told from the text alone, in one
// pass over the engine's own characters: how many objects, arrays and strings, what they take of
// the object heap, and the most memory the parse holds at once (the text as a string, the parse's
// growing lists of elements and members, the values made). The save of the scripts' settings
// weighs a text with it before it keeps it, so that what a save writes, the next start reads back
// within the scripts' bounds: JSON keeps no sharing (an object the settings refer to a million
// times is read back as a million objects), and reading a list back takes room the list itself
// did not.
//
// The figures are upper bounds of what Debian's SpiderMonkey 102 makes, each cell and block counted
// at the size its kind takes there (tests/script/host/QKScriptJsonCostTest.cpp restores texts of
// every kind within the bounds they give). Strings and member names that the engine keeps once
// however often they come (names are atoms; a collection keeps one copy of equal short strings)
// are counted once on the object heap, by a hash of their text.
//
// The same pass measures the text as UTF-8 and finds its first NUL character, which a save keeps
// out; a text that is no JSON is only measured.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

struct QKJsonTextScan {
  std::size_t utf8Bytes = 0;           // the text's length in UTF-8
  std::optional<std::size_t> nulByte;  // where its first NUL character is, in bytes of UTF-8
  bool json = false;                   // the whole text is one JSON value; nothing below otherwise
  std::uint64_t objects = 0;           // every object, the outermost too
  std::uint64_t arrays = 0;
  std::uint64_t strings = 0;       // string values (not member names)
  std::uint64_t largestArray = 0;  // the most elements of one array
  std::uint64_t deepest = 0;       // the most objects and arrays one value lies in, itself counted
  std::uint64_t heapBytes = 0;     // what the values take of the object heap, once made
  std::uint64_t memoryBytes = 0;   // the most the parse holds at once: the text, its room, the values
};

// The text as the engine holds it: Latin-1 or UTF-16 characters.
QKJsonTextScan scanJsonText(std::span<const unsigned char> latin1);
QKJsonTextScan scanJsonText(std::span<const char16_t> utf16);
