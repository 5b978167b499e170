// The key dictionary: the program-wide table between key names and the key ids
// that the pack maps use as keys, rebuilt from "Keys.pack".
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/QKKeyTable.h"

using QKKeyNameMap = std::unordered_map<std::string, int>;

// The name of a key id; throws std::out_of_range when no name has that id.
std::string keyNameFor(int id);

// A new name-to-id map read from the stored (scrambled) bytes of "Keys.pack": one name per
// line, the id of a name is its 0-based line number, a repeated name keeps its first id.
// More than `maxKeys` lines throw QKLoadLimitError, before they are read into the map.
QKKeyNameMap readKeysDictionary(const std::uint8_t* data, std::size_t length,
                                std::size_t maxKeys = std::numeric_limits<std::size_t>::max());

// Fills the 64-byte key that "Keys.pack" is scrambled with; it depends on the project's
// "User ID" (see setKeysUserIdSource).
void makeKeysScrambleKey(std::array<std::uint8_t, 64>& key);

// Makes the given map the dictionary, and its inverse the id-to-name table.
void rebuildKeyDictionary(QKKeyNameMap map);

// True when the map gives "value", "Class Name", "id" and "User ID" their fixed ids. A
// "Keys.pack" read with the wrong "User ID" or scramble table gives names that fail this.
bool hasFixedKeyIds(const QKKeyNameMap& map);

// The lines of a "Keys.pack" that lists every given name once: the four names with fixed
// ids on their lines, the others in the set's order on the remaining lines. Lines that no
// name needs stay empty.
std::vector<std::string> layOutKeyNames(const std::set<std::string>& names);

// Makes the dictionary the one that lists every given name once, laid out as
// layOutKeyNames does; returns those lines.
std::vector<std::string> rebuildKeyDictionaryFor(const std::set<std::string>& names);

// The stored bytes of a "Keys.pack" of these lines, scrambled with makeKeysScrambleKey:
// what readKeysDictionary reads back. Throws std::invalid_argument for a name that holds
// a line feed.
std::vector<std::uint8_t> writeKeysDictionary(const std::vector<std::string>& lines);

// Where makeKeysScrambleKey reads the project's "User ID" text: the general settings
// install their reader here once they exist. Until then the text is empty. Passing
// nullptr restores that default.
using QKKeysUserIdSource = std::string (*)();
void setKeysUserIdSource(QKKeysUserIdSource source);
