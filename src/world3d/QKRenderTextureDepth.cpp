/*
 * Wraps an engine depth target: create makes it, begin opens its drawing, and bindShadowMapUniform
 * hands the finished texture to materials. The target's drawing state links the last two, deciding
 * whether the unit gets the texture or nothing.
 */
#include "world3d/QKRenderTextureDepth.h"

#include "app/util/QKTextureHelpers.h"
#include "base/QKDebugLog.h"
#include "engine/renderer/GLProgram.h"
#include "engine/renderer/GLStateCache.h"

std::unique_ptr<QKRenderTextureDepth> QKRenderTextureDepth::create(int width, int height) {
  debugLog("init depth texture: %d %d", width, height);
  // The same answer goes to the target and the wrapper, so comparesDepth() agrees with how the
  // texture was requested.
  const bool compare = gpuAllowsShadowFiltering();
  engine::DepthRenderTarget* target = engine::DepthRenderTarget::create(width, height, compare);
  if (target == nullptr) return nullptr;
  // The texture stays in use; its frame buffer will say whether it can be drawn.
  if (const GLenum error = target->getTextureError(); error != GL_NO_ERROR) {
    debugLog("[RenderTextureDepth]: OpenGLError: %d\n", static_cast<int>(error));
  }
  return std::unique_ptr<QKRenderTextureDepth>(new QKRenderTextureDepth(target, compare));
}

QKRenderTextureDepth::QKRenderTextureDepth(engine::DepthRenderTarget* target, bool comparesDepth)
    : target_(target), comparesDepth_(comparesDepth) {}

bool QKRenderTextureDepth::begin() {
  if (target_->begin(0.0f)) return true;
  // A begin that keeps failing logs its status once per object, not on each call.
  if (!incompleteLogged_) {
    incompleteLogged_ = true;
    debugLog("[RenderTextureDepth]: frame buffer incomplete: %d\n", static_cast<int>(target_->getFramebufferStatus()));
  }
  return false;
}

// The frame buffer and the texture go with the target.
QKRenderTextureDepth::~QKRenderTextureDepth() = default;

void QKRenderTextureDepth::bindShadowMapUniform(engine::GLProgram* program, engine::Uniform* uniform) const {
  // Sampling a texture while drawing into it is undefined in GL, so the unit is emptied and the
  // uniform left untouched.
  if (target_->isDrawing()) {
    engine::gl::bindTexture2DN(kShadowMapTextureUnit, 0);
    return;
  }
  if (program != nullptr && uniform != nullptr) {
    program->setUniformLocationWith1i(uniform->location, static_cast<GLint>(kShadowMapTextureUnit));
  }
  engine::gl::bindTexture2DN(kShadowMapTextureUnit, target_->getTextureName());
}
