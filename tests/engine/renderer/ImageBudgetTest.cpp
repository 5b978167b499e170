// An image's size is read from its header and checked against the budget before any pixel is
// decoded; a refusal is one line that names the file.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/base/RefPtr.h"
#include "engine/renderer/Image.h"
#include "support/LogCapture.h"

namespace {

using engine::Image;
using engine::RefPtr;

// A PNG whose header says width × height pixels and whose data ends at once: only a reader that
// looks at the header first can tell its size without failing to decode it.
std::string headerOnlyPng(std::uint32_t width, std::uint32_t height) {
  std::string png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
  for (std::uint32_t side : {width, height}) {
    for (int shift = 24; shift >= 0; shift -= 8) png += static_cast<char>((side >> shift) & 0xFF);
  }
  png += std::string("\x08\x06\x00\x00\x00", 5);
  png += std::string("\0\0\0\0", 4);  // the checksum is not what the header reader looks at
  return png;
}

// A real 8 × 4 PNG, made by the image class itself.
std::string smallPng() {
  const std::vector<unsigned char> pixels(8 * 4 * 4, 200);
  RefPtr<Image> image(new Image());
  image->release();
  image->initWithRawData(pixels.data(), static_cast<ssize_t>(pixels.size()), 8, 4, 8);
  const std::string path = ::testing::TempDir() + "small-image.png";
  image->saveToFile(path);
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  std::remove(path.c_str());
  return bytes;
}

struct ImageBudgetCase {
  const char* name;
  std::string bytes;
  Image::Budget budget;
  const char* line;  // how the one line starts, FILE standing for the file's path; null: the image loads
};

const ImageBudgetCase kImageBudgetCases[] = {
    {"AtThePixelBudget", smallPng(), {32, 0}, nullptr},
    {"OnePixelBeyond", smallPng(), {31, 0}, "Image: \"FILE\" is refused: 8 × 4 pixels, beyond the 31 pixels"},
    {"AtTheLargestSide", smallPng(), {1000, 8}, nullptr},
    {"WiderThanTheLargestSide", smallPng(), {1000, 7}, "Image: \"FILE\" is refused: 8 × 4 pixels"},
    {"AHugeHeaderIsRefusedBeforeDecoding",
     headerOnlyPng(16384, 16384),
     {33554432, 16384},
     "Image: \"FILE\" is refused: 16384 × 16384 pixels, beyond the 33554432 pixels an image may have or the "
     "largest texture side (16384)"},
    {"BeyondTheLargestTexture",
     headerOnlyPng(16385, 16),
     {1ull << 40, 16384},
     "Image: \"FILE\" is refused: 16385 × 16 pixels"},
    {"NotAnImage", "not an image at all", {1000, 0}, "Image: cannot decode \"FILE\""},
};

class ImageBudget : public ::testing::TestWithParam<ImageBudgetCase> {};

TEST_P(ImageBudget, IsCheckedFromTheHeader) {
  const ImageBudgetCase& budgetCase = GetParam();
  const std::string path = ::testing::TempDir() + "budget-" + budgetCase.name + ".png";
  std::ofstream(path, std::ios::binary | std::ios::trunc) << budgetCase.bytes;
  LogCapture log;
  RefPtr<Image> image(new Image());
  image->release();
  const bool loaded = image->initWithImageFile(path, budgetCase.budget);
  if (budgetCase.line == nullptr) {
    EXPECT_TRUE(loaded);
    EXPECT_EQ(image->getWidth(), 8);
    EXPECT_EQ(image->getDataLen(), 8 * 4 * 4);
    EXPECT_EQ(image->getPixelRGBA(7, 3), 0x9D9D9DC8u) << "premultiplied";
    EXPECT_TRUE(log.lines().empty());
  } else {
    EXPECT_FALSE(loaded);
    EXPECT_EQ(image->getData(), nullptr);
    ASSERT_EQ(log.lines().size(), 1u) << ::testing::PrintToString(log.lines());
    std::string expected = budgetCase.line;
    expected.replace(expected.find("FILE"), 4, path);
    EXPECT_EQ(log.lines()[0].rfind(expected, 0), 0u) << log.lines()[0];
  }
  std::remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(Budgets, ImageBudget, ::testing::ValuesIn(kImageBudgetCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
