// Reads Windows .ico files, which SDL cannot load, for the window icon.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace engine {

struct DecodedIcon {
  int width = 0;
  int height = 0;
  // width × height pixels, 4 bytes each (R, G, B, A, not premultiplied), top row first.
  std::vector<std::uint8_t> rgba;
};

// The largest image of the icon file. PNG entries and uncompressed 32-bit and 24-bit
// bitmap entries are read; an icon holding only other kinds, or any damaged or
// truncated file, gives nothing.
std::optional<DecodedIcon> decodeIcon(std::span<const std::uint8_t> file);

}  // namespace engine
