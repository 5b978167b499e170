// The depth texture the shadow-map pass draws the scene into from the sun's shadow camera, with
// its frame buffer. The lit materials sample it as "shadowMapTexture" on texture unit 4.
#pragma once

#include <memory>

#include "engine/base/RefPtr.h"
#include "engine/math/Mat4.h"
#include "engine/platform/GL.h"
#include "engine/renderer/DepthRenderTarget.h"

namespace engine {
class GLProgram;
struct Uniform;
}  // namespace engine

class QKRenderTextureDepth {
 public:
  // The unit the lit materials read the shadow map from.
  static constexpr GLuint kShadowMapTextureUnit = 4;

  // Null when the size is not positive. Compares depths in the texture (for filtered shadow
  // look-ups) when the GPU allows shadow filtering.
  static std::unique_ptr<QKRenderTextureDepth> create(int width, int height);
  ~QKRenderTextureDepth();
  QKRenderTextureDepth(const QKRenderTextureDepth&) = delete;
  QKRenderTextureDepth& operator=(const QKRenderTextureDepth&) = delete;

  // The projection used while the texture is drawn (the shadow camera's view-projection).
  void setViewProjection(const engine::Mat4& viewProjection) { target_->setViewProjection(viewProjection); }
  // Queue the start and the end of the drawing around what the scene queues in between: the
  // texture is cleared to depth 1 with the engine's depth mask and clear value kept, the
  // projection is the view-projection above and the model-view the identity; the frame buffer,
  // the viewport and both matrices come back at the end. The first begin makes the frame
  // buffer; when GL cannot complete it, begin says so once in the log, queues nothing and
  // answers false (then and ever after), and nothing may be drawn for the texture.
  bool begin();
  void end() { target_->end(); }

  // The provider of "shadowMapTexture": binds the depth texture to unit 4 and points the
  // uniform there; while the texture is being drawn (and before its first pass has ended) it
  // binds nothing (texture 0) to unit 4 instead.
  void bindShadowMapUniform(engine::GLProgram* program, engine::Uniform* uniform) const;

  bool isDrawing() const { return target_->isDrawing(); }
  GLuint textureName() const { return target_->getTextureName(); }
  int width() const { return target_->getWidth(); }
  int height() const { return target_->getHeight(); }
  bool comparesDepth() const { return comparesDepth_; }

 private:
  QKRenderTextureDepth(engine::DepthRenderTarget* target, bool comparesDepth);

  engine::RefPtr<engine::DepthRenderTarget> target_;
  bool comparesDepth_;
  bool incompleteLogged_ = false;
};
