/*
 * Draws a group of queued commands into a depth texture, in two phases. While the frame is being
 * queued, begin and end hand the renderer a start command, a group with its own queue and an end
 * command. When the renderer reaches them, onBegin and onEnd switch the frame buffer, viewport and
 * matrices over and back. The commands are members and their callbacks capture this, so the target
 * has to stay alive until they have run.
 */
#include "engine/renderer/DepthRenderTarget.h"

#include "engine/core/Services.h"
#include "engine/renderer/GLStateCache.h"
#include "engine/renderer/Renderer.h"

namespace engine {

DepthRenderTarget* DepthRenderTarget::create(int width, int height, bool compareMode) {
  auto* target = new DepthRenderTarget();
  if (!target->init(width, height, compareMode)) {
    target->release();
    return nullptr;
  }
  target->autorelease();
  return target;
}

bool DepthRenderTarget::init(int width, int height, bool compareMode) {
  if (width <= 0 || height <= 0) return false;
  width_ = width;
  height_ = height;
  compareMode_ = compareMode;
  viewport_ = Rect(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height));
  queueId_ = services().renderer->createRenderQueue();
  // Without a GL context this makes nothing; getTextureName and ensureFramebuffer try again later.
  makeTexture();
  return true;
}

DepthRenderTarget::~DepthRenderTarget() {
  if (isGLContextReady()) {
    if (framebuffer_ != 0) glDeleteFramebuffers(1, &framebuffer_);
    if (texture_ != 0) gl::deleteTexture(texture_);
  }
  // The renderer may already be gone when the target is destroyed, hence servicesIfAny and the
  // null check.
  if (Renderer* renderer = servicesIfAny().renderer) renderer->releaseRenderQueue(queueId_);
}

// Const because the getter getTextureName makes the texture on demand; the members it writes are
// mutable for that. Once texture_ is set, further calls return at once.
void DepthRenderTarget::makeTexture() const {
  if (texture_ != 0 || !isGLContextReady()) return;
  glGenTextures(1, &texture_);
  gl::bindTexture2D(texture_);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // Sampling then gives a comparison result instead of the stored depth, so the shader has to
  // declare a shadow sampler; a plain sampler2D on such a texture has undefined results.
  if (compareMode_) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
  }
  // Null data reserves storage with undefined contents; the clear in onBegin gives the first
  // defined depths.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT16, width_, height_, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT,
               nullptr);
  gl::bindTexture2D(0);
  textureError_ = glGetError();
}

GLuint DepthRenderTarget::getTextureName() const {
  makeTexture();
  return texture_;
}

bool DepthRenderTarget::ensureFramebuffer() {
  if (framebuffer_ != 0) return true;
  // The status starts as complete and changes only after a failed check, so it doubles as the mark
  // of an earlier failure. A missing texture leaves it alone, and a later call tries again.
  if (framebufferStatus_ != GL_FRAMEBUFFER_COMPLETE) return false;
  makeTexture();
  if (texture_ == 0) return false;
  // This runs from begin, in the middle of queueing, so the caller's binding is put back below
  // whether or not the check succeeds.
  GLint previous = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
  glGenFramebuffers(1, &framebuffer_);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, texture_, 0);
  // No colour: desktop GL calls a frame buffer incomplete that would draw or read one.
  glDrawBuffer(GL_NONE);
  glReadBuffer(GL_NONE);
  GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    // Kept: a frame buffer GL could not complete once is not tried again.
    framebufferStatus_ = status;
    glDeleteFramebuffers(1, &framebuffer_);
    framebuffer_ = 0;
    return false;
  }
  return true;
}

bool DepthRenderTarget::begin(float globalOrder) {
  // Made here, not when the commands run: the pass's draws are left out of the queue when GL
  // cannot complete the frame buffer, rather than drawn into whatever frame buffer is bound.
  if (isGLContextReady() && !ensureFramebuffer()) return false;
  Renderer* renderer = services().renderer;
  // The start, group and end commands get the same global order and 3D flag, so that their
  // queueing order decides when they run.
  beginCommand_.init(globalOrder);
  beginCommand_.set3D(true);
  beginCommand_.setTransparent(false);
  beginCommand_.func = [this] { onBegin(); };
  renderer->addCommand(&beginCommand_);
  groupCommand_.init(globalOrder, queueId_);
  groupCommand_.set3D(true);
  renderer->addCommand(&groupCommand_);
  // Pushed only after the group command is queued; otherwise that command would land in its own
  // queue.
  renderer->pushGroup(queueId_);
  return true;
}

void DepthRenderTarget::end() {
  Renderer* renderer = services().renderer;
  // Popped first, so that the end command joins the outer queue behind the group and not the group
  // itself.
  renderer->popGroup();
  endCommand_.init(groupCommand_.getGlobalOrder());
  endCommand_.set3D(true);
  endCommand_.setTransparent(false);
  endCommand_.func = [this] { onEnd(); };
  renderer->addCommand(&endCommand_);
}

void DepthRenderTarget::onBegin() {
  drawing_ = true;
  Services& shared = services();
  shared.matrixStack(MATRIX_STACK_TYPE::MATRIX_STACK_PROJECTION).push();
  // Read at render time: a view projection set after begin but before rendering still counts.
  shared.matrixStack(MATRIX_STACK_TYPE::MATRIX_STACK_PROJECTION).load(viewProjection_);
  shared.matrixStack(MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW).push();
  shared.matrixStack(MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW).loadIdentity();
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &savedFramebuffer_);
  glGetIntegerv(GL_VIEWPORT, savedViewport_);
  // The pushes and the saved state come before this return, so onEnd has something to pop and
  // restore in either case.
  if (framebuffer_ == 0) return;
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  glViewport(0, 0, width_, height_);
  // Cleared with depth writes on; the previous mask and clear value come back.
  GLboolean mask = GL_TRUE;
  GLfloat clearValue = 1.0f;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
  glGetFloatv(GL_DEPTH_CLEAR_VALUE, &clearValue);
  // glClear obeys the depth mask: with writes off, the old depths would stay.
  glDepthMask(GL_TRUE);
  glClearDepth(1.0);
  glClear(GL_DEPTH_BUFFER_BIT);
  glClearDepth(clearValue);
  glDepthMask(mask);
}

void DepthRenderTarget::onEnd() {
  drawing_ = false;
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(savedFramebuffer_));
  glViewport(savedViewport_[0], savedViewport_[1], savedViewport_[2], savedViewport_[3]);
  Services& shared = services();
  shared.matrixStack(MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW).pop();
  shared.matrixStack(MATRIX_STACK_TYPE::MATRIX_STACK_PROJECTION).pop();
}

}  // namespace engine
