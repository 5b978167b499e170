/*
 * Captures a 3D scene into an off-screen buffer, runs the enabled effects over the picture and
 * draws the result where the scene would have gone. preRender and postRender queue commands around
 * the scene's drawing, and their callbacks do the GL work when the renderer reaches them. The
 * buffers form a ring: an effect takes the current one as its source, advances the ring and draws
 * into the next. A buffer restores the outer target when it ends, which is how the last picture
 * gets out. Until rebuildEffects has enabled an effect, nothing is captured.
 */
#include "world3d/QKPostEffectPass.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>
#include <typeinfo>

#include "base/QKDebugLog.h"
#include "engine/core/Services.h"
#include "engine/renderer/GLProgram.h"
#include "engine/renderer/GLProgramCache.h"
#include "engine/renderer/GLStateCache.h"
#include "engine/renderer/Renderer.h"
#include "models/components/QKModelEffectComponents.h"
#include "world3d/QKMaterials.h"

namespace {

// The full-screen quad as a triangle strip: positions in clip space, texture coordinates with
// the buffer's bottom row at 0.
constexpr GLfloat kPostEffectQuadPositions[] = {-1.0f, -1.0f, 1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f};
constexpr GLfloat kPostEffectQuadTexCoords[] = {0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f};

// Effects sample their source on unit 0.
constexpr int kPostEffectSourceUnit = 0;

engine::GLProgramState* retainedEffectState(QKMaterialKind kind) {
  engine::GLProgramState* state = createProgramState(kind, false);
  if (state == nullptr) return nullptr;
  state->setUniformInt("texture", kPostEffectSourceUnit);
  return state;
}

}  // namespace

// --- QKFboBuffer ---------------------------------------------------------------------------------

QKFboBuffer::~QKFboBuffer() { deleteObjects(); }

// Without a context the names are only forgotten. The recorded size stays, so ensureSize relies on
// the zero framebuffer to know that it has to build anew.
void QKFboBuffer::deleteObjects() {
  if (engine::isGLContextReady()) {
    if (framebuffer_ != 0) glDeleteFramebuffers(1, &framebuffer_);
    if (depthBuffer_ != 0) glDeleteRenderbuffers(1, &depthBuffer_);
    if (texture_ != 0) engine::gl::deleteTexture(texture_);
  }
  framebuffer_ = 0;
  depthBuffer_ = 0;
  texture_ = 0;
}

// Without a GL context the size is only recorded and the call succeeds; the first call with a
// context then finds no framebuffer and creates the objects, even at the same size. The caller's
// framebuffer binding is put back at the end.
bool QKFboBuffer::ensureSize(int width, int height) {
  if (width <= 0 || height <= 0) return false;
  if (width == width_ && height == height_ && (framebuffer_ != 0 || !engine::isGLContextReady())) return true;
  deleteObjects();
  width_ = width;
  height_ = height;
  if (!engine::isGLContextReady()) return true;
  GLint previous = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
  glGenTextures(1, &texture_);
  engine::gl::bindTexture2D(texture_);
  // The texture has no mipmaps, so it needs a filter that uses none; GL's default would leave it
  // incomplete. Clamping makes samples beyond an edge repeat the edge instead of wrapping round to
  // the other side.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  engine::gl::bindTexture2D(0);
  glGenRenderbuffers(1, &depthBuffer_);
  glBindRenderbuffer(GL_RENDERBUFFER, depthBuffer_);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  glGenFramebuffers(1, &framebuffer_);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthBuffer_);
  const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    debugLog("[QKFboPostEffectsPass] frame buffer incomplete: %u", status);
    deleteObjects();
    // A width of 0 is turned down above, so no later call can match this size and the next one
    // tries again.
    width_ = 0;
    height_ = 0;
    return false;
  }
  return true;
}

// Marks the buffer as drawing even when it has no framebuffer, so that the chain and onEnd take
// the same path without a GL context.
void QKFboBuffer::beginDrawing() {
  drawing_ = true;
  if (framebuffer_ == 0) return;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &savedFramebuffer_);
  glGetIntegerv(GL_VIEWPORT, savedViewport_);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  glViewport(0, 0, width_, height_);
}

void QKFboBuffer::endDrawing() {
  if (!drawing_) return;
  drawing_ = false;
  if (framebuffer_ == 0) return;
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(savedFramebuffer_));
  glViewport(savedViewport_[0], savedViewport_[1], savedViewport_[2], savedViewport_[3]);
}

// Clears whatever framebuffer is bound, so it belongs between beginDrawing and endDrawing. Depth
// writes must be on, because glClear leaves the depth buffer alone when they are off. The clear
// colour is restored; depth writes stay on.
void QKFboBuffer::clear(float red, float green, float blue, float alpha) const {
  if (framebuffer_ == 0) return;
  GLfloat previousColor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  glGetFloatv(GL_COLOR_CLEAR_VALUE, previousColor);
  glClearColor(red, green, blue, alpha);
  engine::gl::setDepthWrite(true);
  glClearDepth(1.0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glClearColor(previousColor[0], previousColor[1], previousColor[2], previousColor[3]);
}

// Draws to the framebuffer bound at the moment, not necessarily to this buffer: effects call it
// after beginDrawing on their target, onEnd after endDrawing to reach the outer one. The source
// must not be the texture of the bound framebuffer, since GL leaves that result undefined.
void QKFboBuffer::drawQuad(engine::GLProgramState& state, GLuint sourceTexture) const {
  if (!engine::isGLContextReady()) return;
  engine::Services& shared = engine::services();
  engine::MatrixStack& projection = shared.matrixStack(engine::MATRIX_STACK_TYPE::MATRIX_STACK_PROJECTION);
  // The quad is already in clip space, so the state is applied with an identity projection, and
  // the old one returns right after.
  projection.push();
  projection.loadIdentity();
  state.apply(engine::Mat4::IDENTITY);
  projection.pop();
  engine::gl::bindTexture2DN(kPostEffectSourceUnit, sourceTexture);
  engine::gl::setDepthTest(false);
  engine::gl::setDepthWrite(false);
  engine::gl::setCullFace(false);
  // These factors make the quad replace what is there, alpha included. This and the other settings
  // stay in force after the draw.
  engine::gl::blendFunc(GL_ONE, GL_ZERO);
  // The vertex arrays lie in client memory: with a buffer bound, GL would take their addresses for
  // offsets into it.
  engine::gl::bindVertexBuffer(0);
  engine::gl::enableVertexAttribs(engine::gl::VERTEX_ATTRIB_FLAG_POSITION | engine::gl::VERTEX_ATTRIB_FLAG_TEX_COORD);
  glVertexAttribPointer(engine::GLProgram::VERTEX_ATTRIB_POSITION, 2, GL_FLOAT, GL_FALSE, 0, kPostEffectQuadPositions);
  glVertexAttribPointer(engine::GLProgram::VERTEX_ATTRIB_TEX_COORD, 2, GL_FLOAT, GL_FALSE, 0, kPostEffectQuadTexCoords);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  if (engine::Renderer* renderer = shared.renderer) {
    renderer->addDrawnBatches(1);
    renderer->addDrawnVertices(4);
  }
}

// --- QKFboBufferChain ----------------------------------------------------------------------------

QKFboBufferChain::QKFboBufferChain(std::size_t count) {
  buffers_.reserve(count);
  for (std::size_t i = 0; i < count; ++i) buffers_.push_back(std::make_unique<QKFboBuffer>());
  cursor_ = count;
}

// Ends the current buffer before the next begins, so each one saves the outer target rather than
// its predecessor. With three buffers the order is 0, 1, 2, 0. An effect reads the buffer it has
// just left, so the ring needs at least two.
QKFboBuffer* QKFboBufferChain::advance() {
  if (buffers_.empty()) return nullptr;
  if (QKFboBuffer* buffer = current()) {
    buffer->endDrawing();
    ++cursor_;
  }
  if (cursor_ >= buffers_.size()) cursor_ = 0;
  QKFboBuffer* next = buffers_[cursor_].get();
  next->beginDrawing();
  return next;
}

// When a buffer cannot be sized, the cursor stays where it was and no buffer is begun; onEnd
// notices this through isDrawing.
bool QKFboBufferChain::restart(int width, int height) {
  for (const std::unique_ptr<QKFboBuffer>& buffer : buffers_) {
    if (!buffer->ensureSize(width, height)) return false;
  }
  // Past the last buffer: the advance begins the first without ending another.
  cursor_ = buffers_.size();
  return advance() != nullptr;
}

// --- QKSimpleFboEffects --------------------------------------------------------------------------

QKSimpleFboEffects::QKSimpleFboEffects() : state_(retainedEffectState(kQKMaterialSimplePostEffect)) { applyUniforms(); }

QKSimpleFboEffects::~QKSimpleFboEffects() = default;

std::size_t QKSimpleFboEffects::kindHash() { return typeid(QKSimpleFboEffects).hash_code(); }

void QKSimpleFboEffects::configure(const QKModelComponentSimpleEffects& model) {
  setKernelKind(model.kernelEffect());
  kernelOffset_ = model.kernelOffset();
  grayscale_ = model.grayscale();
  pixelateAmount_ = model.pixelateAmount();
  applyUniforms();
  setEnabled(true);
}

void QKSimpleFboEffects::setKernelKind(const std::string& name) {
  if (name == "kSharpen") {
    kernelKind_ = kKernelSharpen;
  } else if (name == "kBlur") {
    kernelKind_ = kKernelBlur;
  } else {
    kernelKind_ = kKernelNone;
  }
}

// The values only change when the effect is configured: the state keeps them for every draw.
void QKSimpleFboEffects::applyUniforms() {
  if (!state_) return;
  state_->setUniformInt("kernelEffectType", kernelKind_);
  state_->setUniformInt("grayscaleState", grayscale_ ? 1 : 0);
  state_->setUniformFloat("kernelOffset", kernelOffset_);
  state_->setUniformVec2("pixelateAmount", pixelateAmount_);
}

// The source is taken before the advance, which moves the current buffer on. When the draw is
// skipped the ring does not move, and the next effect reads the same picture.
void QKSimpleFboEffects::apply(QKFboBufferChain& chain) {
  QKFboBuffer* source = chain.current();
  if (source == nullptr || !state_) return;
  chain.advance()->drawQuad(*state_, source->texture());
}

// --- QKGaussianBlurFboEffect ---------------------------------------------------------------------

QKGaussianBlurFboEffect::QKGaussianBlurFboEffect() : state_(retainedEffectState(kQKMaterialGaussianBlurPostEffect)) {
  setBlurUniforms(uploadedPixelSize_);
}

QKGaussianBlurFboEffect::~QKGaussianBlurFboEffect() = default;

std::size_t QKGaussianBlurFboEffect::kindHash() { return typeid(QKGaussianBlurFboEffect).hash_code(); }

// One half of a Gaussian whose standard deviation is a third of the range, since 4.5 = 1 / (2 ×
// (1/3)²). The centre gets 1 minus twice the sum of the others, so a kernel mirrored around it
// adds up to 1. For n = 3 the side weights are about 0.1295 and 0.0044 and the centre 0.732. For n
// = 1 the loop does not run, which avoids dividing by n - 1 = 0.
std::vector<float> QKGaussianBlurFboEffect::computeWeights(std::size_t n) {
  n = std::clamp<std::size_t>(n, 1, kMaxWeights);
  std::vector<float> weights(n, 0.0f);
  weights[0] = 1.0f;
  const float scale = 1.0f / (std::sqrt(2.0f * std::numbers::pi_v<float>) * 0.33333334f * static_cast<float>(n));
  for (std::size_t i = 1; i < n; ++i) {
    const float x = (1.0f / static_cast<float>(n - 1)) * static_cast<float>(i);
    weights[i] = scale * std::exp(x * x * -4.4999995f);
    weights[0] -= 2.0f * weights[i];
  }
  return weights;
}

void QKGaussianBlurFboEffect::configure(const QKModelComponentGaussianBlurEffect& model) {
  // Cut off at 0 before the cast, as -1 would become billions of passes.
  passes_ = static_cast<unsigned>(std::max(model.passetsCount(), 0));
  // The shader's table holds 64 weights; a size of 0 would have no centre weight at all.
  blurSize_ = static_cast<unsigned>(std::clamp<int>(model.blurSize(), 1, static_cast<int>(kMaxWeights)));
  horizontalOffset_ = model.horizontalOffset();
  verticalOffset_ = model.verticalOffset();
  // Uploads with the last known pixel size; apply corrects it once it sees the buffer.
  setBlurUniforms(uploadedPixelSize_);
  setEnabled(true);
}

void QKGaussianBlurFboEffect::setBlurUniforms(const engine::Vec2& pixelSize) {
  uploadedPixelSize_ = pixelSize;
  if (!state_) return;
  state_->setUniformVec2("pixelSize", pixelSize);
  const std::vector<float> weights = computeWeights(blurSize_);
  state_->setUniformFloatv("weights", weights.size(), weights.data());
  // This uniform gets the number of weights; the number of passes is not uploaded and serves as
  // the loop count of apply.
  state_->setUniformInt("passesCount", static_cast<int>(blurSize_));
  state_->setUniformVec2("horizontalOffset", horizontalOffset_);
  state_->setUniformVec2("verticalOffset", verticalOffset_);
}

// "horizontal" is the one uniform that changes between the draws of a frame: it is set on the
// program itself (by its location, looked up once), which the state's own uniforms leave alone.
void QKGaussianBlurFboEffect::setHorizontal(int horizontal) {
  engine::GLProgram* program = state_->getGLProgram();
  program->use();
  // -2 means not looked up yet. GL answers -1 for a missing uniform, which is kept and not asked
  // for again, and GL ignores a value set at location -1.
  if (horizontalLocation_ == -2) horizontalLocation_ = program->getUniformLocationForName("horizontal");
  program->setUniformLocationWith1i(horizontalLocation_, horizontal);
}

// Each pass advances the ring twice, blurring horizontally and then vertically, and the vertical
// result is the source of the next pass: 3 passes make 6 draws. With 0 passes the ring stays where
// it is.
void QKGaussianBlurFboEffect::apply(QKFboBufferChain& chain) {
  QKFboBuffer* source = chain.current();
  if (passes_ == 0 || source == nullptr || !state_) return;
  // The size of one texel: a width of 1000 gives 0.001. The lower bound of 1 avoids a division by
  // zero.
  const engine::Vec2 pixelSize(1.0f / static_cast<float>(std::max(source->width(), 1)),
                               1.0f / static_cast<float>(std::max(source->height(), 1)));
  if (pixelSize != uploadedPixelSize_) {
    uploadedPixelSize_ = pixelSize;
    state_->setUniformVec2("pixelSize", pixelSize);
  }
  for (unsigned pass = 0; pass < passes_; ++pass) {
    setHorizontal(1);
    QKFboBuffer* horizontal = chain.advance();
    horizontal->drawQuad(*state_, source->texture());
    setHorizontal(0);
    QKFboBuffer* vertical = chain.advance();
    vertical->drawQuad(*state_, horizontal->texture());
    source = vertical;
  }
}

// --- QKFboPostEffectsPass ------------------------------------------------------------------------

QKFboPostEffectsPass::QKFboPostEffectsPass() : chain_(kBufferCount) {
  if (engine::Renderer* renderer = engine::servicesIfAny().renderer) queueId_ = renderer->createRenderQueue();
  engine::GLProgram* present =
      engine::GLProgramCache::getInstance()->getGLProgram(engine::GLProgram::SHADER_NAME_POSITION_COLOR);
  presentState_ = engine::GLProgramState::create(present);
  if (presentState_) presentState_->setUniformVec4("u_color", engine::Vec4(1.0f, 1.0f, 1.0f, 1.0f));
}

QKFboPostEffectsPass::~QKFboPostEffectsPass() {
  if (queueId_ != 0) {
    if (engine::Renderer* renderer = engine::servicesIfAny().renderer) renderer->releaseRenderQueue(queueId_);
  }
}

std::size_t QKFboPostEffectsPass::kindHash() { return typeid(QKFboPostEffectsPass).hash_code(); }

bool QKFboPostEffectsPass::hasEnabledEffect() const {
  return std::any_of(effects_.begin(), effects_.end(),
                     [](const std::unique_ptr<QKBaseFboEffect>& effect) { return effect->isEnabled(); });
}

// Reuses the effect objects: the first call creates one of each kind, later calls only reorder and
// configure them. The order follows the model's children and is the one onEnd applies. A second
// child of the same kind finds none left in the pool and is ignored.
void QKFboPostEffectsPass::rebuildEffects(const QKModel& postEffectsModel) {
  if (effects_.empty()) {
    effects_.push_back(std::make_unique<QKSimpleFboEffects>());
    effects_.push_back(std::make_unique<QKGaussianBlurFboEffect>());
  }
  pool_.clear();
  std::move(effects_.begin(), effects_.end(), std::back_inserter(pool_));
  effects_.clear();
  // The first effect of the pool of that kind, taken out of it; null when none is left.
  auto take = [this](std::size_t kind) -> std::unique_ptr<QKBaseFboEffect> {
    auto found = std::find_if(pool_.begin(), pool_.end(), [kind](const std::unique_ptr<QKBaseFboEffect>& effect) {
      return effect && effect->typeHash() == kind;
    });
    if (found == pool_.end()) return nullptr;
    std::unique_ptr<QKBaseFboEffect> effect = std::move(*found);
    pool_.erase(found);
    return effect;
  };
  for (const std::shared_ptr<QKModel>& child : postEffectsModel.children()) {
    if (auto simple = modelCast<QKModelComponentSimpleEffects>(child)) {
      if (std::unique_ptr<QKBaseFboEffect> effect = take(QKSimpleFboEffects::kindHash())) {
        static_cast<QKSimpleFboEffects&>(*effect).configure(*simple);
        effects_.push_back(std::move(effect));
      }
    } else if (auto blur = modelCast<QKModelComponentGaussianBlurEffect>(child)) {
      if (std::unique_ptr<QKBaseFboEffect> effect = take(QKGaussianBlurFboEffect::kindHash())) {
        static_cast<QKGaussianBlurFboEffect&>(*effect).configure(*blur);
        effects_.push_back(std::move(effect));
      }
    }
  }
  // Effects without a child are kept at the end, switched off, so the next rebuild still finds one
  // of each kind.
  for (std::unique_ptr<QKBaseFboEffect>& effect : pool_) {
    effect->setEnabled(false);
    effects_.push_back(std::move(effect));
  }
  pool_.clear();
}

void QKFboPostEffectsPass::disableEffects() {
  for (const std::unique_ptr<QKBaseFboEffect>& effect : effects_) effect->setEnabled(false);
}

// Queues the begin command ahead of the group, so that the buffer is bound before the scene's
// commands run; pushGroup sends what follows into the group's queue. capturing_ tells postRender
// whether there is a group to pop. With no enabled effect the scene draws directly to its target.
void QKFboPostEffectsPass::preRender(engine::Renderer* renderer) {
  capturing_ = false;
  if (renderer == nullptr || queueId_ == 0 || !hasEnabledEffect()) return;
  beginCommand_.init(0.0f);
  beginCommand_.set3D(true);
  beginCommand_.setTransparent(false);
  beginCommand_.func = [this] { onBegin(); };
  renderer->addCommand(&beginCommand_);
  groupCommand_.init(0.0f, queueId_);
  groupCommand_.set3D(true);
  renderer->addCommand(&groupCommand_);
  renderer->pushGroup(queueId_);
  capturing_ = true;
}

// Draws nothing itself: the work is done around the scene's drawing, in preRender and postRender.
void QKFboPostEffectsPass::render(engine::Renderer* renderer, const engine::Mat4& transform, std::uint32_t flags) {
  (void)renderer, (void)transform, (void)flags;
}

void QKFboPostEffectsPass::postRender(engine::Renderer* renderer) {
  if (!capturing_) return;
  capturing_ = false;
  // The group is closed first; the end command would otherwise land inside the group's queue
  // instead of after it.
  renderer->popGroup();
  endCommand_.init(0.0f);
  endCommand_.set3D(true);
  endCommand_.setTransparent(false);
  endCommand_.func = [this] { onEnd(); };
  renderer->addCommand(&endCommand_);
}

void QKFboPostEffectsPass::onBegin() {
  // The buffers take the size of the current viewport. If they cannot be made, for example at a
  // width of 0, the scene goes straight to the outer target. The clear is needed because a reused
  // buffer still holds an earlier picture.
  GLint viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, viewport);
  if (!chain_.restart(viewport[2], viewport[3])) return;
  const engine::Color4F& clear = engine::services().renderer->getClearColor();
  chain_.current()->clear(clear.r, clear.g, clear.b, clear.a);
}

void QKFboPostEffectsPass::onEnd() {
  QKFboBuffer* scene = chain_.current();
  if (scene == nullptr || !scene->isDrawing()) return;
  for (const std::unique_ptr<QKBaseFboEffect>& effect : effects_) {
    if (effect->isEnabled()) effect->apply(chain_);
  }
  QKFboBuffer* last = chain_.current();
  // Ending the last buffer brings back the outer framebuffer and viewport. It must come before the
  // draw, which would otherwise sample the texture it is drawing to. With the simple effect
  // followed by one blur pass, the picture presented here is the fourth: scene, simple,
  // horizontal, vertical.
  last->endDrawing();
  if (presentState_) last->drawQuad(*presentState_, last->texture());
}
