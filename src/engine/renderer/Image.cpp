#include "engine/renderer/Image.h"

#include <stb_image.h>
#include <stb_image_write.h>

#include "base/QKDebugLog.h"
#include "engine/platform/FileUtils.h"

namespace engine {

bool Image::initWithImageFile(const std::string& path) {
  std::vector<std::uint8_t> bytes = FileUtils::getInstance()->getDataFromFile(path);
  if (bytes.empty()) {
    debugLog("Image: cannot read \"%s\"", path.c_str());
    return false;
  }
  if (!initWithImageData(bytes.data(), static_cast<ssize_t>(bytes.size()))) {
    debugLog("Image: cannot decode \"%s\"", path.c_str());
    return false;
  }
  return true;
}

bool Image::initWithImageData(const unsigned char* data, ssize_t length) {
  if (data == nullptr || length <= 0) return false;
  int width = 0;
  int height = 0;
  int channels = 0;
  // Row 0 is the top row: stb_image's global flip setting is never changed here.
  stbi_uc* decoded = stbi_load_from_memory(data, static_cast<int>(length), &width, &height, &channels, 4);
  if (decoded == nullptr) return false;
  width_ = width;
  height_ = height;
  pixels_.assign(decoded, decoded + static_cast<std::size_t>(width) * height * 4);
  stbi_image_free(decoded);
  // Premultiplied, so that the default blending (one, one − source alpha) and linear
  // filtering give no dark fringes.
  for (std::size_t i = 0; i < pixels_.size(); i += 4) {
    unsigned alpha = pixels_[i + 3];
    if (alpha == 255) continue;
    for (int c = 0; c < 3; ++c) {
      pixels_[i + c] = static_cast<unsigned char>((pixels_[i + c] * alpha + 127) / 255);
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
  width_ = width;
  height_ = height;
  pixels_.assign(data, data + static_cast<std::size_t>(width) * height * 4);
  premultipliedAlpha_ = premultipliedAlpha;
  return true;
}

std::uint32_t Image::getPixelRGBA(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  const unsigned char* p = pixels_.data() + (static_cast<std::size_t>(y) * width_ + x) * 4;
  return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
         (static_cast<std::uint32_t>(p[2]) << 8) | p[3];
}

bool Image::saveToFile(const std::string& path) const {
  if (pixels_.empty()) return false;
  return stbi_write_png(path.c_str(), width_, height_, 4, pixels_.data(), width_ * 4) != 0;
}

}  // namespace engine
