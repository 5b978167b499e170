/*
 * Turns the bytes of an .ico file into one RGBA picture, top row first. The directory is checked
 * and its usable entries are sorted by preference; each is then tried in turn, as PNG or as bitmap
 * by its first bytes, until one decodes. Entries are views into the caller's bytes, so those must
 * stay alive for the whole call; the result owns its pixels. No state is kept between calls.
 */
#include "engine/platform/IconDecoder.h"

#include <stb_image.h>

#include <algorithm>
#include <cstring>

namespace engine {
namespace {

constexpr std::size_t kDirectoryBytes = 6;
constexpr std::size_t kEntryBytes = 16;
constexpr std::size_t kBitmapHeaderBytes = 40;
constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// Far above any icon; keeps the size arithmetic below in range.
constexpr int kMaxSide = 1024;

// Little-endian, read byte by byte, so neither alignment nor the host's byte order matters: 01 02
// gives 0x0201. The caller checks the range first.
std::uint16_t read16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t read32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Size and depth as the directory claims them, used only for sorting; the decoders take the real
// ones from the data.
struct Entry {
  int width;
  int height;
  int bitCount;
  std::span<const std::uint8_t> data;
};

std::optional<DecodedIcon> decodePng(std::span<const std::uint8_t> data) {
  int width = 0;
  int height = 0;
  int channels = 0;
  // A picture larger than any icon is not decoded at all.
  if (stbi_info_from_memory(data.data(), static_cast<int>(data.size()), &width, &height, &channels) == 0 ||
      width > kMaxSide || height > kMaxSide) {
    return std::nullopt;
  }
  // The final 4 asks for RGBA whatever the file stores, so the copy below can count width × height
  // × 4 bytes; `channels` receives the file's own count.
  stbi_uc* pixels = stbi_load_from_memory(data.data(), static_cast<int>(data.size()), &width, &height, &channels, 4);
  if (pixels == nullptr) {
    return std::nullopt;
  }
  DecodedIcon icon{width, height,
                   std::vector<std::uint8_t>(pixels, pixels + static_cast<std::size_t>(width) * height * 4)};
  stbi_image_free(pixels);
  return icon;
}

// An uncompressed bottom-up DIB whose height counts the colour rows and the mask rows.
std::optional<DecodedIcon> decodeBitmap(std::span<const std::uint8_t> data) {
  if (data.size() < kBitmapHeaderBytes) {
    return std::nullopt;
  }
  std::uint32_t headerSize = read32(data.data());
  auto width = static_cast<std::int32_t>(read32(data.data() + 4));
  auto doubledHeight = static_cast<std::int32_t>(read32(data.data() + 8));
  int bitCount = read16(data.data() + 14);
  std::uint32_t compression = read32(data.data() + 16);
  // The bound on headerSize keeps the subtraction for `available` from wrapping. A negative
  // height, which marks a top-down bitmap, is refused, as the row loops assume bottom-up.
  if (headerSize < kBitmapHeaderBytes || headerSize > data.size() || compression != 0 ||
      (bitCount != 32 && bitCount != 24) || width <= 0 || width > kMaxSide || doubledHeight <= 0 ||
      doubledHeight % 2 != 0 || doubledHeight / 2 > kMaxSide) {
    return std::nullopt;
  }
  int height = doubledHeight / 2;
  // Rows are padded to 4 bytes: 17 pixels of 24 bits are 408 bits, so 52 bytes; their mask row
  // takes 4.
  std::size_t colorStride = ((static_cast<std::size_t>(width) * bitCount + 31) / 32) * 4;
  std::size_t maskStride = ((static_cast<std::size_t>(width) + 31) / 32) * 4;
  std::size_t colorBytes = colorStride * height;
  std::size_t maskBytes = maskStride * height;
  const std::uint8_t* colors = data.data() + headerSize;
  std::size_t available = data.size() - headerSize;
  // 32-bit icons may leave the mask out; 24-bit ones need it for their transparency.
  bool hasMask = available >= colorBytes + maskBytes;
  if (available < colorBytes || (bitCount == 24 && !hasMask)) {
    return std::nullopt;
  }
  const std::uint8_t* mask = colors + colorBytes;

  DecodedIcon icon{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4)};
  int bytesPerPixel = bitCount / 8;
  bool anyAlpha = false;
  for (int row = 0; row < height; ++row) {
    // Flips the picture: with a height of 32, target row 0 comes from stored row 31.
    const std::uint8_t* source = colors + colorStride * (height - 1 - row);
    std::uint8_t* target = icon.rgba.data() + static_cast<std::size_t>(row) * width * 4;
    for (int x = 0; x < width; ++x) {
      const std::uint8_t* bgr = source + static_cast<std::size_t>(x) * bytesPerPixel;
      target[x * 4 + 0] = bgr[2];
      target[x * 4 + 1] = bgr[1];
      target[x * 4 + 2] = bgr[0];
      target[x * 4 + 3] = bytesPerPixel == 4 ? bgr[3] : 255;
      // One pixel with non-zero alpha anywhere makes the whole picture keep its own alpha.
      anyAlpha = anyAlpha || (bytesPerPixel == 4 && bgr[3] != 0);
    }
  }
  // Old 32-bit icons leave the alpha at zero and rely on the mask, like 24-bit ones.
  bool useMask = hasMask && (bytesPerPixel == 3 || !anyAlpha);
  if (useMask) {
    for (int row = 0; row < height; ++row) {
      const std::uint8_t* maskRow = mask + maskStride * (height - 1 - row);
      std::uint8_t* target = icon.rgba.data() + static_cast<std::size_t>(row) * width * 4;
      for (int x = 0; x < width; ++x) {
        // The leftmost pixel is the highest bit: x = 10 reads bit 5 of byte 1.
        bool transparent = (maskRow[x / 8] >> (7 - x % 8)) & 1;
        target[x * 4 + 3] = transparent ? 0 : 255;
      }
    }
  }
  return icon;
}

// Data shorter than the signature goes to decodeBitmap, which refuses anything below its header
// size.
std::optional<DecodedIcon> decodeEntry(const Entry& entry) {
  if (entry.data.size() >= sizeof(kPngSignature) &&
      std::memcmp(entry.data.data(), kPngSignature, sizeof(kPngSignature)) == 0) {
    return decodePng(entry.data);
  }
  return decodeBitmap(entry.data);
}

}  // namespace

std::optional<DecodedIcon> decodeIcon(std::span<const std::uint8_t> file) {
  // The first word is reserved as 0; type 1 means icon, where 2 would be a cursor.
  if (file.size() < kDirectoryBytes || read16(file.data()) != 0 || read16(file.data() + 2) != 1) {
    return std::nullopt;
  }
  std::size_t count = read16(file.data() + 4);
  if (file.size() < kDirectoryBytes + count * kEntryBytes) {
    return std::nullopt;
  }
  std::vector<Entry> entries;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* e = file.data() + kDirectoryBytes + i * kEntryBytes;
    std::uint32_t size = read32(e + 8);
    std::uint32_t offset = read32(e + 12);
    // Subtracting avoids a 32-bit overflow of offset + size. In a file of 1000 bytes, offset 900
    // with size 200 is skipped, since only 100 remain.
    if (offset > file.size() || size > file.size() - offset || size == 0) {
      continue;
    }
    // A byte of 0 stands for 256 pixels.
    int width = e[0] == 0 ? 256 : e[0];
    int height = e[1] == 0 ? 256 : e[1];
    entries.push_back({width, height, read16(e + 6), file.subspan(offset, size)});
  }
  // Largest first, then the deepest colours.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    // 256 × 256 comes before 48 × 48; full ties keep the file's order, as the sort is stable.
    if (a.width * a.height != b.width * b.height) return a.width * a.height > b.width * b.height;
    return a.bitCount > b.bitCount;
  });
  for (const Entry& entry : entries) {
    if (auto icon = decodeEntry(entry)) {
      return icon;
    }
  }
  return std::nullopt;
}

}  // namespace engine
