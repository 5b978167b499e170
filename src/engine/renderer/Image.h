// Decoded pixels, RGBA with 8 bits per channel.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/Ref.h"

namespace engine {

// Images read from files (PNG, JPEG and the other formats stb_image reads) come with
// premultiplied alpha, as the default sprite blending expects. Raw pixels are kept as
// given.
class Image : public Ref {
 public:
  Image() = default;

  // A file through the file utilities; false (with a log line naming it) when it is
  // missing or cannot be decoded.
  bool initWithImageFile(const std::string& path);
  bool initWithImageData(const unsigned char* data, ssize_t length);
  // width × height pixels of 4 bytes; only 8 bits per component are supported.
  bool initWithRawData(const unsigned char* data, ssize_t length, int width, int height, int bitsPerComponent,
                       bool premultipliedAlpha = false);

  const unsigned char* getData() const { return pixels_.data(); }
  unsigned char* getData() { return pixels_.data(); }
  ssize_t getDataLen() const { return static_cast<ssize_t>(pixels_.size()); }
  int getWidth() const { return width_; }
  int getHeight() const { return height_; }
  bool hasPremultipliedAlpha() const { return premultipliedAlpha_; }
  // The pixel at (x, y), y from the top row.
  std::uint32_t getPixelRGBA(int x, int y) const;

  // Writes a PNG; false on failure.
  bool saveToFile(const std::string& path) const;

 protected:
  ~Image() override = default;

 private:
  std::vector<unsigned char> pixels_;
  int width_ = 0;
  int height_ = 0;
  bool premultipliedAlpha_ = false;
};

}  // namespace engine
