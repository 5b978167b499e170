/*
 * Works out how the design area is scaled and placed in the frame. The policy settles the scales,
 * and for the fixed policies the window size; the viewport and visible part are then derived from
 * these, so the order matters.
 */
#include "engine/platform/ResolutionPolicy.h"

#include <algorithm>
#include <cmath>

namespace engine {

ResolutionLayout computeResolutionLayout(const Size& frameSize, const Size& designSize, ResolutionPolicy policy) {
  ResolutionLayout layout;
  layout.winSize = designSize;
  // Keeps zero sizes out of the divisions below.
  if (frameSize.width <= 0.0f || frameSize.height <= 0.0f || designSize.width <= 0.0f || designSize.height <= 0.0f) {
    layout.visibleSize = designSize;
    layout.viewport = Rect(0.0f, 0.0f, frameSize.width, frameSize.height);
    return layout;
  }

  float scaleX = frameSize.width / designSize.width;
  float scaleY = frameSize.height / designSize.height;
  switch (policy) {
    case ResolutionPolicy::NO_BORDER:
      // Frame 1920×1080, design 960×640: ratios 2 and 1.6875 give 2, a 1920×1280 viewport at y
      // -100, and 960×540 visible from y 50.
      scaleX = scaleY = std::max(scaleX, scaleY);
      break;
    case ResolutionPolicy::FIXED_HEIGHT:
      scaleX = scaleY;
      // With the same sizes, 1920 / 1.6875 = 1137.8 becomes 1138, and the viewport is 1920.375
      // wide.
      layout.winSize.width = std::ceil(frameSize.width / scaleX);
      break;
    case ResolutionPolicy::FIXED_WIDTH:
      scaleY = scaleX;
      layout.winSize.height = std::ceil(frameSize.height / scaleY);
      break;
    case ResolutionPolicy::UNKNOWN:
      break;
  }
  layout.scaleX = scaleX;
  layout.scaleY = scaleY;

  float viewportWidth = layout.winSize.width * scaleX;
  float viewportHeight = layout.winSize.height * scaleY;
  layout.viewport = Rect((frameSize.width - viewportWidth) / 2.0f, (frameSize.height - viewportHeight) / 2.0f,
                         viewportWidth, viewportHeight);

  if (policy == ResolutionPolicy::NO_BORDER) {
    layout.visibleSize = Size(frameSize.width / scaleX, frameSize.height / scaleY);
    layout.visibleOrigin = Vec2((layout.winSize.width - layout.visibleSize.width) / 2.0f,
                                (layout.winSize.height - layout.visibleSize.height) / 2.0f);
  } else {
    layout.visibleSize = layout.winSize;
  }
  return layout;
}

}  // namespace engine
