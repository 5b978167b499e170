// A texture that the scene can be drawn into, shown through a sprite.
#pragma once

#include "engine/2d/Node.h"
#include "engine/platform/GL.h"
#include "engine/renderer/CustomCommand.h"
#include "engine/renderer/GroupCommand.h"

namespace engine {

class Image;
class Sprite;
class Texture2D;

// Between begin and end, everything visited is drawn into the texture instead of the
// window: the projection maps the current model-view's units 1:1 onto texture pixels,
// (0, 0) at the texture's bottom-left corner. The commands queued in between form one
// group at the render texture's place in the queue.
//
// The texture is shown by getSprite(), centred on the render texture's position and
// flipped so that it appears the way it was drawn. The sprite has camera mask 1 like any
// new node; set the render texture's camera mask for other cameras.
class RenderTexture : public Node {
 public:
  // Null when the size is not positive. Autoreleased.
  static RenderTexture* create(int width, int height);
  // With a depth (or depth and stencil) buffer of the format (GL_DEPTH_COMPONENT16,
  // GL_DEPTH_COMPONENT24, GL_DEPTH24_STENCIL8; 0 for none), so that 3D content drawn
  // into the texture is depth-tested.
  static RenderTexture* create(int width, int height, GLuint depthStencilFormat);

  void begin();
  // Begins and clears the texture to the colour first (and the depth buffer, if there is
  // one, to 1).
  void beginWithClear(float r, float g, float b, float a);
  void beginWithClear(float r, float g, float b, float a, float depthValue);
  GLuint getDepthStencilFormat() const { return depthStencilFormat_; }
  void end();

  Sprite* getSprite() const { return sprite_; }
  Texture2D* getTexture() const;
  // The texture's pixels as last drawn, top row first; null without a GL context. The
  // caller releases the image.
  Image* newImage();

  void visit(Renderer* renderer, const Mat4& parentTransform, std::uint32_t parentFlags) override;
  void setCameraMask(unsigned short mask, bool applyChildren = true) override;

 protected:
  RenderTexture() = default;
  ~RenderTexture() override;

 private:
  bool initWithWidthAndHeight(int width, int height, GLuint depthStencilFormat);
  void onBegin();
  void onEnd();
  bool ensureFramebuffer();

  int width_ = 0;
  int height_ = 0;
  Sprite* sprite_ = nullptr;  // retained
  int queueId_ = 0;
  CustomCommand beginCommand_;
  GroupCommand groupCommand_;
  CustomCommand endCommand_;
  bool clearOnBegin_ = false;
  float clearColor_[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float clearDepth_ = 1.0f;

  GLuint depthStencilFormat_ = 0;
  GLuint depthRenderbuffer_ = 0;
  GLuint framebuffer_ = 0;
  GLint savedFramebuffer_ = 0;
  GLint savedViewport_[4] = {0, 0, 0, 0};
};

}  // namespace engine
