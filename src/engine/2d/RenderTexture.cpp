/*
 * Redirects drawing into a texture through queued commands rather than GL calls made at once.
 * begin queues a command for onBegin, then a group that collects what is visited next; end closes
 * the group and queues a command for onEnd. When these run, onBegin switches framebuffer, viewport
 * and projection and onEnd puts them back, so a begin needs its end. The framebuffer is made on
 * first use, by onBegin or newImage, and visit shows the texture through a sprite.
 */
#include "engine/2d/RenderTexture.h"

#include "base/QKDebugLog.h"
#include "engine/2d/Sprite.h"
#include "engine/core/Services.h"
#include "engine/renderer/FramebufferReader.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture2D.h"

namespace engine {
namespace {
// Depth range of the capture projection: room for nodes placed in z.
constexpr float kCaptureDepth = 1024.0f;
}  // namespace

RenderTexture* RenderTexture::create(int width, int height) { return create(width, height, 0); }

RenderTexture* RenderTexture::create(int width, int height, GLuint depthStencilFormat) {
  auto* texture = new RenderTexture();
  if (!texture->initWithWidthAndHeight(width, height, depthStencilFormat)) {
    texture->release();
    return nullptr;
  }
  texture->autorelease();
  return texture;
}

bool RenderTexture::initWithWidthAndHeight(int width, int height, GLuint depthStencilFormat) {
  if (width <= 0 || height <= 0) return false;
  width_ = width;
  height_ = height;
  depthStencilFormat_ = depthStencilFormat;
  auto* texture = new Texture2D();
  bool made = texture->initWithData(nullptr, 0, width, height, true);
  if (made) {
    sprite_ = Sprite::createWithTexture(texture);
  }
  // The sprite holds its own reference by now, so the construction reference can go; if no sprite
  // was made, this frees the texture.
  texture->release();
  if (sprite_ == nullptr) return false;
  // The sprite is not added as a child, so this reference keeps it past the autorelease pool until
  // the destructor.
  sprite_->retain();
  // GL stores the first row at the bottom, images at the top.
  sprite_->setFlippedY(true);
  queueId_ = services().renderer->createRenderQueue();
  return true;
}

RenderTexture::~RenderTexture() {
  if (framebuffer_ != 0 && isGLContextReady()) glDeleteFramebuffers(1, &framebuffer_);
  if (depthRenderbuffer_ != 0 && isGLContextReady()) glDeleteRenderbuffers(1, &depthRenderbuffer_);
  if (sprite_ != nullptr) sprite_->release();
  services().renderer->releaseRenderQueue(queueId_);
}

Texture2D* RenderTexture::getTexture() const { return sprite_->getTexture(); }

void RenderTexture::begin() {
  Renderer* renderer = services().renderer;
  beginCommand_.init(globalZOrder_);
  // Runs when the queue is rendered, not now, so this object must still be alive then.
  beginCommand_.func = [this] { onBegin(); };
  renderer->addCommand(&beginCommand_);
  groupCommand_.init(globalZOrder_, queueId_);
  renderer->addCommand(&groupCommand_);
  renderer->pushGroup(queueId_);
  // onBegin reads the flag later, while rendering. A plain begin draws over what the texture
  // already holds.
  clearOnBegin_ = false;
}

void RenderTexture::beginWithClear(float r, float g, float b, float a) { beginWithClear(r, g, b, a, 1.0f); }

void RenderTexture::beginWithClear(float r, float g, float b, float a, float depthValue) {
  // Must come first, as begin resets clearOnBegin_. Setting the flag and values afterwards is in
  // time, because onBegin has only been queued.
  begin();
  clearOnBegin_ = true;
  clearDepth_ = depthValue;
  clearColor_[0] = r;
  clearColor_[1] = g;
  clearColor_[2] = b;
  clearColor_[3] = a;
}

void RenderTexture::end() {
  Renderer* renderer = services().renderer;
  // Popped before the end command is added, so that command lands in the outer queue, behind the
  // group, rather than inside it.
  renderer->popGroup();
  endCommand_.init(globalZOrder_);
  endCommand_.func = [this] { onEnd(); };
  renderer->addCommand(&endCommand_);
}

// Makes the framebuffer once; later calls return true at once. The caller's framebuffer binding is
// restored either way, and a failure resets both names to 0, so the next call tries again.
bool RenderTexture::ensureFramebuffer() {
  if (framebuffer_ != 0) return true;
  GLint previous = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
  glGenFramebuffers(1, &framebuffer_);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, getTexture()->getName(), 0);
  if (depthStencilFormat_ != 0) {
    glGenRenderbuffers(1, &depthRenderbuffer_);
    glBindRenderbuffer(GL_RENDERBUFFER, depthRenderbuffer_);
    glRenderbufferStorage(GL_RENDERBUFFER, depthStencilFormat_, width_, height_);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    // A packed depth and stencil format needs the combined attachment point; a depth-only one such
    // as GL_DEPTH_COMPONENT16 goes to the depth point.
    GLenum attachment = depthStencilFormat_ == GL_DEPTH24_STENCIL8 || depthStencilFormat_ == GL_DEPTH_STENCIL
                            ? GL_DEPTH_STENCIL_ATTACHMENT
                            : GL_DEPTH_ATTACHMENT;
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, depthRenderbuffer_);
  }
  GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    debugLog("RenderTexture: frame buffer incomplete: %u", status);
    glDeleteFramebuffers(1, &framebuffer_);
    framebuffer_ = 0;
    if (depthRenderbuffer_ != 0) glDeleteRenderbuffers(1, &depthRenderbuffer_);
    depthRenderbuffer_ = 0;
    return false;
  }
  return true;
}

void RenderTexture::onBegin() {
  Services& shared = services();
  shared.matrixStack(MATRIX_STACK_TYPE::MATRIX_STACK_PROJECTION).push();
  shared.matrixStack(MATRIX_STACK_TYPE::MATRIX_STACK_PROJECTION)
      .load(Mat4::createOrthographicOffCenter(0.0f, static_cast<float>(width_), 0.0f, static_cast<float>(height_),
                                              -kCaptureDepth, kCaptureDepth));
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &savedFramebuffer_);
  glGetIntegerv(GL_VIEWPORT, savedViewport_);
  // The projection is pushed and the framebuffer and viewport are saved before this return, so
  // onEnd has matching state to restore even on failure.
  if (!ensureFramebuffer()) return;
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  glViewport(0, 0, width_, height_);
  if (clearOnBegin_) {
    glClearColor(clearColor_[0], clearColor_[1], clearColor_[2], clearColor_[3]);
    GLbitfield buffers = GL_COLOR_BUFFER_BIT;
    if (depthRenderbuffer_ != 0) {
      // With depth writes on for the clear; the renderer sets its own state again after.
      glDepthMask(GL_TRUE);
      glClearDepth(clearDepth_);
      buffers |= GL_DEPTH_BUFFER_BIT;
      if (depthStencilFormat_ == GL_DEPTH24_STENCIL8 || depthStencilFormat_ == GL_DEPTH_STENCIL) {
        buffers |= GL_STENCIL_BUFFER_BIT;
      }
    }
    glClear(buffers);
    // Clear values are global GL state, so they go back to depth 1 and the renderer's own colour
    // for later clears.
    glClearDepth(1.0);
    const Color4F& clear = shared.renderer->getClearColor();
    glClearColor(clear.r, clear.g, clear.b, clear.a);
  }
}

void RenderTexture::onEnd() {
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(savedFramebuffer_));
  glViewport(savedViewport_[0], savedViewport_[1], savedViewport_[2], savedViewport_[3]);
  services().matrixStack(MATRIX_STACK_TYPE::MATRIX_STACK_PROJECTION).pop();
}

Image* RenderTexture::newImage() {
  if (!isGLContextReady() || !ensureFramebuffer()) return nullptr;
  GLint previous = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  Image* image = readFramebufferPixels(0, 0, width_, height_);
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
  return image;
}

void RenderTexture::visit(Renderer* renderer, const Mat4& parentTransform, std::uint32_t parentFlags) {
  if (!visible_) return;
  // The sprite stands for this node: it is drawn with this node's transform.
  Mat4 transform = parentTransform * getNodeToParentTransform();
  modelViewTransform_ = transform;
  // The dirty flag makes the sprite take up this transform even when the parent's flags report no
  // change.
  sprite_->visit(renderer, transform, parentFlags | FLAGS_TRANSFORM_DIRTY);
  Node::visit(renderer, parentTransform, parentFlags);
}

void RenderTexture::setCameraMask(unsigned short mask, bool applyChildren) {
  Node::setCameraMask(mask, applyChildren);
  // The sprite is not a child, so the mask has to be passed on to it here.
  sprite_->setCameraMask(mask, applyChildren);
}

}  // namespace engine
