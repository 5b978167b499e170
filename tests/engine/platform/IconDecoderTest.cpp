/*
 * Builds small ICO files in memory and checks what engine::decodeIcon makes of them. The entry
 * builders turn RGBA pixels, top row first, into PNG or bitmap data, and icoFile puts a directory
 * in front of that data. Sound files are checked by pixels, alpha or size. Broken ones come mainly
 * from truncated and withByte, which spoil a sound file in one place, and must give an empty
 * result.
 */
#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/platform/IconDecoder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using engine::DecodedIcon;

// ICO and DIB fields are little-endian, so the low byte goes first; the casts drop higher bits,
// and 0x0128 becomes 28 01.
void put16(Bytes& out, unsigned value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}
void put32(Bytes& out, std::uint32_t value) {
  put16(out, value & 0xFFFF);
  put16(out, value >> 16);
}

// A 2 × 2 picture, top row first: red, green / blue, white at alpha 128.
const std::uint8_t kPixels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128};

struct Entry {
  int width;
  int height;
  int bitCount;
  Bytes data;
};

// The image data follows the whole directory, so the first offset is 6 header bytes plus 16 per
// entry: 22 for one entry, 38 for two. Each later offset adds the sizes before it, which holds
// only while both loops keep the same order.
Bytes icoFile(const std::vector<Entry>& entries) {
  Bytes out;
  put16(out, 0);
  put16(out, 1);
  put16(out, static_cast<unsigned>(entries.size()));
  std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * entries.size());
  for (const Entry& e : entries) {
    // The directory has one byte per dimension, and the format writes 256 as 0.
    out.push_back(static_cast<std::uint8_t>(e.width == 256 ? 0 : e.width));
    out.push_back(static_cast<std::uint8_t>(e.height == 256 ? 0 : e.height));
    out.push_back(0);
    out.push_back(0);
    put16(out, 1);
    put16(out, static_cast<unsigned>(e.bitCount));
    put32(out, static_cast<std::uint32_t>(e.data.size()));
    put32(out, offset);
    offset += static_cast<std::uint32_t>(e.data.size());
  }
  for (const Entry& e : entries) out.insert(out.end(), e.data.begin(), e.data.end());
  return out;
}

Entry pngEntry(int width, int height, const std::uint8_t* rgba) {
  Entry entry{width, height, 32, {}};
  // The writer hands its output to the callback, which appends, so the data stays whole even if it
  // comes in several pieces.
  stbi_write_png_to_func(
      [](void* context, void* data, int size) {
        auto* bytes = static_cast<std::uint8_t*>(data);
        static_cast<Bytes*>(context)->insert(static_cast<Bytes*>(context)->end(), bytes, bytes + size);
      },
      &entry.data, width, height, 4, rgba, width * 4);
  return entry;
}

// A bottom-up DIB of the 2 × 2 picture; `mask` rows top first, a set bit is transparent.
Entry bitmapEntry(int bitCount, bool keepAlpha, const std::uint8_t maskRows[2]) {
  Entry entry{2, 2, bitCount, {}};
  Bytes& out = entry.data;
  put32(out, 40);
  put32(out, 2);
  // An icon's DIB header counts the mask as extra rows, so a picture 2 high states 4.
  put32(out, 4);  // colour rows and mask rows
  put16(out, 1);
  put16(out, static_cast<unsigned>(bitCount));
  // The remaining six header fields are zero, which means uncompressed pixels, and bring the
  // header to the 40 bytes stated at its start.
  for (int i = 0; i < 6; ++i) put32(out, 0);
  for (int row = 1; row >= 0; --row) {
    std::size_t written = 0;
    for (int x = 0; x < 2; ++x) {
      const std::uint8_t* p = kPixels + (row * 2 + x) * 4;
      // DIB pixels are stored blue, green, red, the reverse of kPixels.
      out.push_back(p[2]);
      out.push_back(p[1]);
      out.push_back(p[0]);
      written += 3;
      if (bitCount == 32) {
        out.push_back(keepAlpha ? p[3] : 0);
        ++written;
      }
    }
    // DIB rows end on a 4-byte boundary: two 24-bit pixels take 6 bytes and get 2 of padding, two
    // 32-bit pixels take 8 and get none.
    while (written % 4 != 0) {
      out.push_back(0);
      ++written;
    }
  }
  if (maskRows != nullptr) {
    for (int row = 1; row >= 0; --row) {
      // A mask row has one bit per pixel, the leftmost in the top bit (0x80 left, 0x40 right), and
      // is padded to 4 bytes like a colour row.
      out.push_back(maskRows[row]);
      out.push_back(0);
      out.push_back(0);
      out.push_back(0);
    }
  }
  return entry;
}

std::uint8_t alphaAt(const DecodedIcon& icon, int x, int y) { return icon.rgba[(y * icon.width + x) * 4 + 3]; }

TEST(IconDecoder, ReadsAPngEntry) {
  auto icon = engine::decodeIcon(icoFile({pngEntry(2, 2, kPixels)}));
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->width, 2);
  EXPECT_EQ(icon->rgba, Bytes(kPixels, kPixels + 16));
}

// The mask is all clear, so the 128 of the last pixel can only come from the bitmap's own alpha
// byte.
TEST(IconDecoder, ReadsA32BitBitmapBottomUpWithItsAlpha) {
  const std::uint8_t noMask[2] = {0, 0};
  auto icon = engine::decodeIcon(icoFile({bitmapEntry(32, true, noMask)}));
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->rgba, Bytes(kPixels, kPixels + 16));
}

// With every alpha byte zero the picture would be invisible, so the mask decides instead; the
// bottom right pixel reads 255, not the 128 of kPixels, because that value was never written.
TEST(IconDecoder, A32BitBitmapWithoutAlphaTakesTheMask) {
  // Top row: right pixel transparent; bottom row: left pixel transparent.
  const std::uint8_t mask[2] = {0x40, 0x80};
  auto icon = engine::decodeIcon(icoFile({bitmapEntry(32, false, mask)}));
  ASSERT_TRUE(icon);
  EXPECT_EQ(alphaAt(*icon, 0, 0), 255);
  EXPECT_EQ(alphaAt(*icon, 1, 0), 0);
  EXPECT_EQ(alphaAt(*icon, 0, 1), 0);
  EXPECT_EQ(alphaAt(*icon, 1, 1), 255);
}

TEST(IconDecoder, A24BitBitmapIsOpaqueWhereTheMaskIsClear) {
  const std::uint8_t mask[2] = {0x00, 0x40};
  auto icon = engine::decodeIcon(icoFile({bitmapEntry(24, false, mask)}));
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->rgba[0], 255);  // red stays red
  EXPECT_EQ(alphaAt(*icon, 0, 0), 255);
  EXPECT_EQ(alphaAt(*icon, 1, 1), 0);
}

TEST(IconDecoder, TakesTheLargestImage) {
  std::vector<std::uint8_t> big(4 * 4 * 4, 200);
  // The larger image comes second, so a decoder that took the first entry would fail here.
  auto icon = engine::decodeIcon(icoFile({pngEntry(2, 2, kPixels), pngEntry(4, 4, big.data())}));
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->width, 4);
}

TEST(IconDecoder, FallsBackWhenTheLargestImageIsOfAnUnreadKind) {
  Entry paletted{16, 16, 8, Bytes(40 + 16 * 16, 0)};
  // Only the header size and the bit count, at byte 14 of the header, are filled in; the 16 × 16
  // entry is the largest, so it has to be passed over for the PNG.
  paletted.data[0] = 40;
  paletted.data[14] = 8;  // 8 bits per pixel: not read
  auto icon = engine::decodeIcon(icoFile({paletted, pngEntry(2, 2, kPixels)}));
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->width, 2);
}

struct BrokenCase {
  const char* name;
  Bytes file;
};

// The length to keep must be below the file's size, since resize would otherwise add zeros instead
// of cutting.
Bytes truncated(Bytes file, std::size_t keep) {
  file.resize(keep);
  return file;
}

Bytes withByte(Bytes file, std::size_t index, std::uint8_t value) {
  file[index] = value;
  return file;
}

class BrokenIcon : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenIcon, GivesNothing) { EXPECT_FALSE(engine::decodeIcon(GetParam().file)); }

const std::uint8_t kNoMask[2] = {0, 0};

// DirectoryCut ends inside the entry at bytes 6 to 21. ImageCut keeps 50 of the 64 image bytes,
// the header and 10 of 16 colour bytes. OffsetBeyondFile sets the top byte of the offset, giving
// 0x7F000016. DamagedPng hits the top byte of the height in the PNG header.
INSTANTIATE_TEST_SUITE_P(
    Files, BrokenIcon,
    ::testing::Values(BrokenCase{"Empty", {}},
                      BrokenCase{"CursorNotIcon", withByte(icoFile({pngEntry(2, 2, kPixels)}), 2, 2)},
                      BrokenCase{"DirectoryCut", truncated(icoFile({pngEntry(2, 2, kPixels)}), 10)},
                      BrokenCase{"ImageCut", truncated(icoFile({bitmapEntry(32, true, kNoMask)}), 6 + 16 + 50)},
                      BrokenCase{"OffsetBeyondFile", withByte(icoFile({pngEntry(2, 2, kPixels)}), 6 + 15, 0x7F)},
                      BrokenCase{"NoEntries", icoFile({})},
                      BrokenCase{"DamagedPng", withByte(icoFile({pngEntry(2, 2, kPixels)}), 6 + 16 + 20, 0xFF)}),
    [](const ::testing::TestParamInfo<BrokenCase>& info) { return std::string(info.param.name); });

}  // namespace
