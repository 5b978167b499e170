// The pictures of the GL benchmarks: a frame read back from the window, compared with the
// reference frame the other side of the benchmark drew, so a side that draws another picture
// fails its run instead of giving a figure.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <vector>

#include "engine/platform/GL.h"

// The window's RGBA pixels as the last frame left them.
inline std::vector<unsigned char> readFrame(int width, int height) {
  std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  return pixels;
}

// How many pixels of the frame differ from the reference by more than the tolerance in some
// colour channel.
inline double differingPixels(const std::vector<unsigned char>& frame, const std::vector<unsigned char>& reference,
                              int tolerance) {
  double differing = 0;
  for (std::size_t i = 0; i + 3 < frame.size() && i + 3 < reference.size(); i += 4) {
    bool differs = false;
    for (std::size_t c = 0; c < 3; ++c) differs = differs || std::abs(frame[i + c] - reference[i + c]) > tolerance;
    differing += differs ? 1 : 0;
  }
  return differing;
}
