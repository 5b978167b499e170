/*
 * Builds autoreleased sprite frames: the short factory describes an unrotated, untrimmed region,
 * whose original size is the region's own, and hands it to the full one.
 */
#include "engine/2d/SpriteFrame.h"

#include "engine/renderer/Texture2D.h"

namespace engine {

SpriteFrame* SpriteFrame::createWithTexture(Texture2D* texture, const Rect& rect) {
  return createWithTexture(texture, rect, false, Vec2::ZERO, rect.size);
}

SpriteFrame* SpriteFrame::createWithTexture(Texture2D* texture, const Rect& rect, bool rotated, const Vec2& offset,
                                            const Size& originalSize) {
  auto* frame = new SpriteFrame();
  frame->texture_.reset(texture);
  frame->rect_ = rect;
  frame->rotated_ = rotated;
  frame->offset_ = offset;
  frame->originalSize_ = originalSize;
  // A caller that keeps the frame beyond the current pool must retain it.
  frame->autorelease();
  return frame;
}

SpriteFrame::~SpriteFrame() = default;

}  // namespace engine
