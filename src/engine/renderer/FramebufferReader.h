// Reads pixels back from the bound frame buffer (screenshots, tests, render textures).
#pragma once

namespace engine {

class Image;

// The rectangle (GL coordinates: x, y from the bottom-left) of the frame buffer now bound,
// as an image with the top row first. Null without a GL context. The caller releases it.
Image* readFramebufferPixels(int x, int y, int width, int height);

}  // namespace engine
