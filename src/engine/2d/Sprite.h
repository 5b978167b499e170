// A textured quad: a whole image, a region of it, or an atlas frame.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/2d/Node.h"
#include "engine/math/BlendFunc.h"
#include "engine/renderer/PassCommands.h"
#include "engine/renderer/QuadCommand.h"
#include "engine/renderer/Types.h"

namespace engine {

class SpriteFrame;
class Texture2D;

// The content size is the frame's untrimmed size; a trimmed frame's pixels sit inside it
// where its offset puts them. The tint (colour) multiplies the texture; with a
// premultiplied texture the opacity scales the colour too. Blending follows the texture:
// premultiplied alpha (one, one − source alpha) for images from files, straight alpha
// otherwise, until set explicitly.
class Sprite : public Node {
 public:
  // An empty sprite: no texture, nothing drawn until it gets one.
  static Sprite* create();
  // The whole image file (through the texture cache); null when it cannot be loaded.
  static Sprite* create(const std::string& filename);
  static Sprite* createWithTexture(Texture2D* texture);
  static Sprite* createWithTexture(Texture2D* texture, const Rect& rect, bool rotated = false);
  static Sprite* createWithSpriteFrame(SpriteFrame* frame);
  // The frame of the sprite-frame cache; null when there is none of that name.
  static Sprite* createWithSpriteFrameName(const std::string& frameName);

  bool init() override;
  bool initWithTexture(Texture2D* texture, const Rect& rect, bool rotated);

  // Changes the texture only (the rectangle stays) and the blending to suit it.
  virtual void setTexture(Texture2D* texture);
  // The whole image of the file.
  void setTexture(const std::string& filename);
  Texture2D* getTexture() const { return texture_.get(); }

  // The region of the texture to show, in texture pixels; the content size becomes its size.
  virtual void setTextureRect(const Rect& rect);
  void setTextureRect(const Rect& rect, bool rotated, const Size& untrimmedSize);
  const Rect& getTextureRect() const { return rect_; }
  bool isTextureRectRotated() const { return rectRotated_; }

  virtual void setSpriteFrame(SpriteFrame* frame);
  void setSpriteFrame(const std::string& frameName);
  // The frame last set, or null.
  SpriteFrame* getSpriteFrame() const { return frame_.get(); }
  bool isFrameDisplayed(const SpriteFrame* frame) const { return frame != nullptr && frame == frame_.get(); }

  void setBlendFunc(const BlendFunc& blend) { blend_ = blend; }
  const BlendFunc& getBlendFunc() const { return blend_; }

  void setFlippedX(bool flipped);
  void setFlippedY(bool flipped);
  bool isFlippedX() const { return flippedX_; }
  bool isFlippedY() const { return flippedY_; }

  // The quad in the sprite's own space.
  const V3F_C4B_T2F_Quad& getQuad() const { return quad_; }

  void updateDisplayedOpacity(std::uint8_t parentOpacity) override;
  void updateDisplayedColor(const Color3B& parentColor) override;
  void setGLProgramState(GLProgramState* state) override;
  // Queues the quad, unless it would leave the frame as it is: fully transparent under its
  // own program and an alpha blend (a hidden placeholder costs no pixels).
  void draw(Renderer* renderer, const Mat4& transform, std::uint32_t flags) override;

 protected:
  Sprite();
  ~Sprite() override;

 private:
  void updateBlendFunc();
  void updateVertices();
  void updateTextureCoords();
  void updateColor();
  bool leavesFrameUnchanged() const;

  RefPtr<Texture2D> texture_;
  // Drawn with the sprite's own program: texture times the tint, alpha included.
  bool ownProgram_ = false;
  RefPtr<SpriteFrame> frame_;
  Rect rect_;
  bool rectRotated_ = false;
  Vec2 frameOffset_;  // the trimmed part's offset from the centre, before flipping
  bool flippedX_ = false;
  bool flippedY_ = false;
  BlendFunc blend_ = BlendFunc::ALPHA_PREMULTIPLIED;
  V3F_C4B_T2F_Quad quad_;

  // A sprite visited twice in one pass needs two.
  PassCommands<QuadCommand> quadCommands_;
};

}  // namespace engine
