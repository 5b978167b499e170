/*
 * Copies a rectangle of the bound frame buffer into a new RGBA image, turning the rows over on the
 * way.
 */
#include "engine/renderer/FramebufferReader.h"

#include <algorithm>
#include <vector>

#include "engine/platform/GL.h"
#include "engine/renderer/Image.h"

namespace engine {

Image* readFramebufferPixels(int x, int y, int width, int height) {
  if (!isGLContextReady() || width <= 0 || height <= 0) return nullptr;
  std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
  std::vector<unsigned char> pixels(rowBytes * height);
  // Rows come without padding, as rowBytes assumes.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  // GL's first row is the bottom one.
  std::vector<unsigned char> flipped(pixels.size());
  for (int row = 0; row < height; ++row) {
    // With height 3, output rows 0, 1 and 2 come from GL rows 2, 1 and 0.
    std::copy_n(pixels.data() + rowBytes * (height - 1 - row), rowBytes, flipped.data() + rowBytes * row);
  }
  auto* image = new Image();
  image->initWithRawData(flipped.data(), static_cast<ssize_t>(flipped.size()), width, height, 8, true);
  return image;
}

}  // namespace engine
