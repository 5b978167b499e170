// Decoded pixels, RGBA with 8 bits per channel.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/base/Ref.h"

namespace engine {

// Images read from files (PNG, JPEG and the other formats stb_image reads) come with
// premultiplied alpha, as the default sprite blending expects. Raw pixels are kept as
// given.
class Image : public Ref {
 public:
  // What one decoded image may be, checked from the file's header before anything is decoded.
  struct Budget {
    std::uint64_t maxPixels = 0;
    // The longest side; 0: any.
    int maxSide = 0;

    // The build's pixel budget and the current GL context's largest texture (any side
    // without a context).
    static Budget player();
  };

  Image() = default;

  // A file through the file utilities; false, with one log line naming it, when it is
  // missing, cannot be decoded or is beyond the budget.
  bool initWithImageFile(const std::string& path, const Budget& budget = Budget::player());
  // Encoded bytes (PNG, JPEG...); false when they cannot be decoded or are beyond the budget,
  // with a log line naming `name` when it is not empty.
  bool initWithImageData(const unsigned char* data, ssize_t length, const Budget& budget = Budget::player(),
                         const std::string& name = std::string());
  // width × height pixels of 4 bytes; only 8 bits per component are supported.
  bool initWithRawData(const unsigned char* data, ssize_t length, int width, int height, int bitsPerComponent,
                       bool premultipliedAlpha = false);

  const unsigned char* getData() const { return pixels_.get(); }
  unsigned char* getData() { return pixels_.get(); }
  ssize_t getDataLen() const { return static_cast<ssize_t>(static_cast<std::size_t>(width_) * height_ * 4); }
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
  struct FreePixels {
    void operator()(unsigned char* pixels) const { std::free(pixels); }
  };
  // The decoder's own buffer (it allocates with malloc), kept as it is: the only copy.
  std::unique_ptr<unsigned char, FreePixels> pixels_;
  int width_ = 0;
  int height_ = 0;
  bool premultipliedAlpha_ = false;
};

}  // namespace engine
