// How the game's design resolution is fitted into the window's frame.
#pragma once

#include "engine/math/Rect.h"
#include "engine/math/Size.h"
#include "engine/math/Vec2.h"

namespace engine {

enum class ResolutionPolicy {
  // One scale (the larger of the two ratios) fills the frame; the design area is
  // cropped on one axis, so the visible size is smaller than the design size there.
  NO_BORDER,
  // The design height fills the frame height; the window width follows the frame's
  // aspect ratio, so the window size can differ from the design size.
  FIXED_HEIGHT,
  // The design width fills the frame width; the window height follows.
  FIXED_WIDTH,
  // No policy chosen yet: each axis is stretched on its own and the window size is the
  // design size.
  UNKNOWN,
};

// What a policy gives for one frame and design size. Sizes are in design points except
// the frame and the viewport, which are in frame pixels.
struct ResolutionLayout {
  float scaleX = 1.0f;
  float scaleY = 1.0f;
  // The director's window size: the design size, or the size the fixed policies widen
  // (or heighten) it to. Its width or height is rounded up so that the viewport
  // covers the whole frame.
  Size winSize;
  // The part of the window the frame shows, and where it starts.
  Size visibleSize;
  Vec2 visibleOrigin;
  // Where the window size lands in the frame: centred, possibly larger than the frame.
  Rect viewport;
};

// Pure arithmetic, so tests and the headless view share it with the real window. A zero
// frame or design dimension gives scale 1 and the design size unchanged.
ResolutionLayout computeResolutionLayout(const Size& frameSize, const Size& designSize, ResolutionPolicy policy);

}  // namespace engine
