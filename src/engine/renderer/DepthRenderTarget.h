// A depth texture with its frame buffer: what a shadow pass draws the scene into.
#pragma once

#include "engine/base/Ref.h"
#include "engine/math/Mat4.h"
#include "engine/math/Rect.h"
#include "engine/platform/GL.h"
#include "engine/renderer/CustomCommand.h"
#include "engine/renderer/GroupCommand.h"

namespace engine {

// A depth-only target (a GL_DEPTH_COMPONENT texture of 16-bit values, linear filtering,
// clamped to the edge). Between begin and end everything queued is drawn into it, in its
// own group at begin's place in the queue: begin, the draws and end run in that order
// whatever buckets the draws fall into. While it draws, the projection top is the view
// projection given (say a light's) and the model-view top the identity, the viewport is the
// texture; the frame buffer, the viewport and both matrices are restored at end.
class DepthRenderTarget : public Ref {
 public:
  // Null when the size is not positive. With `compareMode` the texture compares (the
  // reference ≤ the stored depth) for shadow samplers. Autoreleased.
  static DepthRenderTarget* create(int width, int height, bool compareMode);

  void setViewProjection(const Mat4& viewProjection) { viewProjection_ = viewProjection; }
  const Mat4& getViewProjection() const { return viewProjection_; }

  // Queue the start and the end of a pass (3D, opaque commands of the given global order).
  // The texture is cleared to depth 1 when the pass starts. The first pass makes the frame
  // buffer; when GL cannot complete it, begin queues nothing and answers false, then and at
  // every later pass (nothing is drawn into the frame buffer bound instead): call end only
  // after a begin that answered true.
  bool begin(float globalOrder = 0.0f);
  void end();

  // The GL error left by making the texture (GL_NO_ERROR when it was made cleanly or not yet).
  GLenum getTextureError() const { return textureError_; }
  // The status of a frame buffer that GL could not complete; GL_FRAMEBUFFER_COMPLETE otherwise.
  GLenum getFramebufferStatus() const { return framebufferStatus_; }

  // The GL texture (0 without a GL context).
  GLuint getTextureName() const;
  // From creation until the end of the first pass, and during every pass: a shader must
  // not sample the texture then.
  bool isDrawing() const { return drawing_; }
  int getWidth() const { return width_; }
  int getHeight() const { return height_; }
  const Rect& getViewport() const { return viewport_; }

 protected:
  DepthRenderTarget() = default;
  ~DepthRenderTarget() override;

 private:
  bool init(int width, int height, bool compareMode);
  void makeTexture() const;
  bool ensureFramebuffer();
  void onBegin();
  void onEnd();

  int width_ = 0;
  int height_ = 0;
  bool compareMode_ = false;
  Rect viewport_;
  Mat4 viewProjection_;
  bool drawing_ = true;
  int queueId_ = 0;
  CustomCommand beginCommand_;
  GroupCommand groupCommand_;
  CustomCommand endCommand_;

  mutable GLuint texture_ = 0;
  mutable GLenum textureError_ = GL_NO_ERROR;
  GLenum framebufferStatus_ = GL_FRAMEBUFFER_COMPLETE;
  GLuint framebuffer_ = 0;
  GLint savedFramebuffer_ = 0;
  GLint savedViewport_[4] = {0, 0, 0, 0};
};

}  // namespace engine
