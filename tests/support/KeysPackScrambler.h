// The "Keys.pack" writer's side, made for tests without the reading code: the key is the
// scramble table mixed with the low bytes of an MT19937 seeded with `seed`, as the tool that
// writes the packs derives it from the project's "User ID". Header-only.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "QKBuildSettings.h"

// The CRC-32 of a key name: its key id.
inline std::uint32_t crcOf(const std::string& text) {
  return static_cast<std::uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(text.data()), text.size()));
}

inline std::vector<std::uint8_t> scrambleKeysText(const std::string& text, std::uint32_t seed) {
  std::mt19937 generator(seed);
  std::uint8_t key[64];
  for (int i = 0; i < 64; ++i) key[i] = qk::buildsettings::kKeysScrambleTable[i] ^ (generator() & 0xFF);
  std::vector<std::uint8_t> bytes(text.begin(), text.end());
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] ^= key[i % 64];
  return bytes;
}
