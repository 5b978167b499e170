/*
 * Turns encoded or raw bytes into one malloc'd RGBA buffer, and writes that buffer out as PNG. A
 * file is read whole and passed to the in-memory decoder, which checks the header's size against
 * the budget, decodes, then premultiplies the colours in place. Raw pixels skip the budget and the
 * premultiplication and are copied. Both ways replace the pixels, size and alpha flag only after
 * the last step that can fail, so a failed call leaves the earlier image as it was.
 */
#include "engine/renderer/Image.h"

#include <stb_image.h>
#include <stb_image_write.h>

#include <cstring>
#include <limits>
#include <vector>

#include "QKBuildSettings.h"
#include "base/QKDebugLog.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/GL.h"
#include "engine/platform/UnreadableFile.h"

namespace engine {

Image::Budget Image::Budget::player() {
  Budget budget{qk::buildsettings::kImageMaxPixels, 0};
  if (isGLContextReady()) {
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    budget.maxSide = largest;
  }
  return budget;
}

bool Image::initWithImageFile(const std::string& path, const Budget& budget) {
  const std::string fullPath = FileUtils::getInstance()->fullPathForFilename(path);
  std::vector<std::uint8_t> bytes;
  const int error = FileUtils::readFileAtPath(fullPath, bytes);
  // The bytes decide, not the error code, so an empty file is reported as unreadable too.
  if (bytes.empty()) {
    reportUnreadableFile("Image", fullPath.empty() ? path : fullPath, error);
    return false;
  }
  return initWithImageData(bytes.data(), static_cast<ssize_t>(bytes.size()), budget, path);
}

bool Image::initWithImageData(const unsigned char* data, ssize_t length, const Budget& budget,
                              const std::string& name) {
  // stb_image takes the length as an int; a longer buffer is refused here, before the casts below
  // could change its value.
  if (data == nullptr || length <= 0 || length > std::numeric_limits<int>::max()) {
    if (!name.empty()) debugLogWhole("Image: cannot decode \"%s\"", name.c_str());
    return false;
  }
  int width = 0;
  int height = 0;
  int channels = 0;
  // The header tells the size: a picture beyond the budget is refused before its pixels exist.
  if (stbi_info_from_memory(data, static_cast<int>(length), &width, &height, &channels) == 0) {
    if (!name.empty()) debugLogWhole("Image: cannot decode \"%s\": %s", name.c_str(), stbi_failure_reason());
    return false;
  }
  // Widened before multiplying: 65536 × 65536 is 4294967296, which a 32-bit int cannot hold.
  const auto pixels = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
  if (pixels > budget.maxPixels || (budget.maxSide > 0 && (width > budget.maxSide || height > budget.maxSide))) {
    if (!name.empty()) {
      debugLogWhole(
          "Image: \"%s\" is refused: %d × %d pixels, beyond the %llu pixels an image may have or the "
          "largest texture side (%d)",
          name.c_str(), width, height, static_cast<unsigned long long>(budget.maxPixels), budget.maxSide);
    }
    return false;
  }
  // Row 0 is the top row: stb_image's global flip setting is never changed here.
  stbi_uc* decoded = stbi_load_from_memory(data, static_cast<int>(length), &width, &height, &channels, 4);
  if (decoded == nullptr) {
    if (!name.empty()) debugLogWhole("Image: cannot decode \"%s\": %s", name.c_str(), stbi_failure_reason());
    return false;
  }
  // The image owns the buffer from here and frees any earlier one; `decoded` still points into it
  // for the loop below.
  pixels_.reset(decoded);
  width_ = width;
  height_ = height;
  // Premultiplied, so that the default blending (one, one − source alpha) and linear
  // filtering give no dark fringes.
  const std::size_t bytes = static_cast<std::size_t>(width) * height * 4;
  for (std::size_t i = 0; i < bytes; i += 4) {
    unsigned alpha = decoded[i + 3];
    if (alpha == 255) continue;
    for (int c = 0; c < 3; ++c) {
      // Adding 127 rounds to nearest: 201 at alpha 128 gives (25728 + 127) / 255 = 101, where
      // plain division would give 100.
      decoded[i + c] = static_cast<unsigned char>((decoded[i + c] * alpha + 127) / 255);
    }
  }
  premultipliedAlpha_ = true;
  return true;
}

bool Image::initWithRawData(const unsigned char* data, ssize_t length, int width, int height, int bitsPerComponent,
                            bool premultipliedAlpha) {
  if (data == nullptr || width <= 0 || height <= 0 || bitsPerComponent != 8 ||
      length < static_cast<ssize_t>(width) * height * 4) {
    return false;
  }
  const std::size_t bytes = static_cast<std::size_t>(width) * height * 4;
  // Must come from malloc, because FreePixels releases it with std::free.
  auto* copy = static_cast<unsigned char*>(std::malloc(bytes));
  if (copy == nullptr) return false;
  std::memcpy(copy, data, bytes);
  pixels_.reset(copy);
  width_ = width;
  height_ = height;
  premultipliedAlpha_ = premultipliedAlpha;
  return true;
}

std::uint32_t Image::getPixelRGBA(int x, int y) const {
  // An image without pixels has size 0 × 0, so this test also keeps the null buffer from being
  // read.
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  const unsigned char* p = pixels_.get() + (static_cast<std::size_t>(y) * width_ + x) * 4;
  // Red lands in the top byte and alpha in the lowest: opaque red is 0xFF0000FF.
  return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
         (static_cast<std::uint32_t>(p[2]) << 8) | p[3];
}

bool Image::saveToFile(const std::string& path) const {
  if (!pixels_) return false;
  return stbi_write_png(path.c_str(), width_, height_, 4, pixels_.get(), width_ * 4) != 0;
}

}  // namespace engine
