// A region of a texture that a sprite shows: an atlas frame, possibly rotated and trimmed.
#pragma once

#include "engine/base/Ref.h"
#include "engine/base/RefPtr.h"
#include "engine/math/Rect.h"
#include "engine/math/Size.h"
#include "engine/math/Vec2.h"

namespace engine {

class Texture2D;

// `rect` is in texture pixels, origin at the texture's top-left corner, and has the
// frame's own orientation: a rotated frame is stored turned 90° clockwise in the atlas
// and covers rect.size.height × rect.size.width pixels there. A trimmed frame lost its
// transparent border: `originalSize` is the untrimmed size and `offset` how far the
// centre of the kept part lies from the centre of the original (y up).
class SpriteFrame : public Ref {
 public:
  static SpriteFrame* createWithTexture(Texture2D* texture, const Rect& rect);
  static SpriteFrame* createWithTexture(Texture2D* texture, const Rect& rect, bool rotated, const Vec2& offset,
                                        const Size& originalSize);

  Texture2D* getTexture() const { return texture_.get(); }
  const Rect& getRect() const { return rect_; }
  bool isRotated() const { return rotated_; }
  const Vec2& getOffset() const { return offset_; }
  const Size& getOriginalSize() const { return originalSize_; }

 protected:
  SpriteFrame() = default;
  ~SpriteFrame() override;

 private:
  RefPtr<Texture2D> texture_;
  Rect rect_;
  bool rotated_ = false;
  Vec2 offset_;
  Size originalSize_;
};

}  // namespace engine
