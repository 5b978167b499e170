// Full-screen image filters over the drawn 3D world: a simple effect (a 3 x 3 sharpen or blur
// kernel, grayscale and pixelation) and a separable Gaussian blur. They belong to a render pass
// of the kind QKFboPostEffectsPass, which the post-effects component of the scene configures
// from its child effect models. While one of its effects is enabled, the pass has the scene
// drawn into the first buffer of a chain of ping-pong frame buffers, runs every enabled effect
// in list order (each draws the current buffer into the next one), and shows the last buffer in
// the scene's place; with no effect enabled the scene draws straight to the screen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/RefPtr.h"
#include "engine/math/Vec2.h"
#include "engine/platform/GL.h"
#include "engine/renderer/CustomCommand.h"
#include "engine/renderer/GLProgramState.h"
#include "engine/renderer/GroupCommand.h"
#include "world3d/QKRenderPass.h"

class QKModel;
class QKModelComponentGaussianBlurEffect;
class QKModelComponentSimpleEffects;

// One colour frame buffer of the chain, with a depth buffer so that the scene can be drawn into
// it. Without a GL context it keeps its size and its drawing state and draws nothing.
class QKFboBuffer {
 public:
  QKFboBuffer() = default;
  ~QKFboBuffer();
  QKFboBuffer(const QKFboBuffer&) = delete;
  QKFboBuffer& operator=(const QKFboBuffer&) = delete;

  // (Re)makes the GL objects for this size in pixels; nothing when it has them already. False
  // when the frame buffer cannot be completed (logged).
  bool ensureSize(int width, int height);
  // Binds the buffer (remembering the frame buffer and viewport in use) and sets the viewport
  // to the whole buffer.
  void beginDrawing();
  // Binds what beginDrawing found.
  void endDrawing();
  // Clears colour and depth (depth writes on for the clear).
  void clear(float red, float green, float blue, float alpha) const;
  // A full-screen quad drawn with the state's program from the source texture on unit 0,
  // without depth test or blending.
  void drawQuad(engine::GLProgramState& state, GLuint sourceTexture) const;

  GLuint texture() const { return texture_; }
  int width() const { return width_; }
  int height() const { return height_; }
  bool isDrawing() const { return drawing_; }

 private:
  void deleteObjects();

  int width_ = 0;
  int height_ = 0;
  bool drawing_ = false;
  GLuint framebuffer_ = 0;
  GLuint texture_ = 0;
  GLuint depthBuffer_ = 0;
  GLint savedFramebuffer_ = 0;
  GLint savedViewport_[4] = {0, 0, 0, 0};
};

// The ping-pong buffers of the pass and a cursor.
class QKFboBufferChain {
 public:
  // No buffer is current until the first restart.
  explicit QKFboBufferChain(std::size_t count);

  // The buffer under the cursor; null when the cursor is past the last buffer.
  QKFboBuffer* current() const { return cursor_ < buffers_.size() ? buffers_[cursor_].get() : nullptr; }
  // The buffer under the cursor ends drawing and the cursor moves on, wrapping past the last
  // buffer to the first; the buffer it lands on begins drawing and is returned.
  QKFboBuffer* advance();
  // The cursor back on the first buffer, which begins drawing; every buffer sized first.
  // False when a buffer cannot be made (nothing begins then).
  bool restart(int width, int height);
  std::size_t size() const { return buffers_.size(); }

 private:
  std::vector<std::unique_ptr<QKFboBuffer>> buffers_;
  std::size_t cursor_ = 0;  // past the last buffer until the first restart
};

class QKBaseFboEffect {
 public:
  virtual ~QKBaseFboEffect() = default;
  virtual std::size_t typeHash() const = 0;
  // Draws the chain's current buffer through the effect into the following ones.
  virtual void apply(QKFboBufferChain& chain) = 0;

  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled) { enabled_ = enabled; }

 private:
  bool enabled_ = false;
};

class QKSimpleFboEffects final : public QKBaseFboEffect {
 public:
  // The kernel kinds of "kernelEffectType".
  static constexpr int kKernelNone = 0;
  static constexpr int kKernelSharpen = 1;
  static constexpr int kKernelBlur = 2;

  // With its own state of the "SimplePostEffect" program; without one (the program did not
  // compile) the effect draws nothing.
  QKSimpleFboEffects();
  ~QKSimpleFboEffects() override;
  static std::size_t kindHash();
  std::size_t typeHash() const override { return kindHash(); }

  // Takes the model's settings and enables the effect.
  void configure(const QKModelComponentSimpleEffects& model);
  // "kSharpen" 1, "kBlur" 2, any other name 0 (exact comparison).
  void setKernelKind(const std::string& name);
  // "kernelEffectType", "grayscaleState", "kernelOffset" and "pixelateAmount" of the state.
  void applyUniforms();
  void apply(QKFboBufferChain& chain) override;

  int kernelKind() const { return kernelKind_; }
  bool grayscale() const { return grayscale_; }
  float kernelOffset() const { return kernelOffset_; }
  const engine::Vec2& pixelateAmount() const { return pixelateAmount_; }
  engine::GLProgramState* programState() const { return state_.get(); }

 private:
  engine::RefPtr<engine::GLProgramState> state_;
  int kernelKind_ = kKernelNone;
  bool grayscale_ = false;
  float kernelOffset_ = 300.0f;
  engine::Vec2 pixelateAmount_{150.0f, 125.0f};
};

class QKGaussianBlurFboEffect final : public QKBaseFboEffect {
 public:
  // The weight table of the shader holds this many values; a larger blur size is clamped.
  static constexpr std::size_t kMaxWeights = 64;

  // With its own state of the "GaussianBlurPostEffect" program; without one the effect draws
  // nothing.
  QKGaussianBlurFboEffect();
  ~QKGaussianBlurFboEffect() override;
  static std::size_t kindHash();
  std::size_t typeHash() const override { return kindHash(); }

  // Takes the model's settings (the blur size clamped to 1 .. 64) and enables the effect.
  void configure(const QKModelComponentGaussianBlurEffect& model);
  // `passes` pairs of a horizontal and a vertical pass, each into the next buffer of the chain.
  // Nothing for 0 passes or without a current buffer.
  void apply(QKFboBufferChain& chain) override;
  // "pixelSize", "weights", "passesCount" (the blur size), "horizontalOffset" and
  // "verticalOffset" of the state.
  void setBlurUniforms(const engine::Vec2& pixelSize);

  // The weights of a blur of n values (1 .. 64): the centre weight first, each other counted on
  // both sides, so that the kernel sums to 1.
  static std::vector<float> computeWeights(std::size_t n);

  unsigned passes() const { return passes_; }
  unsigned blurSize() const { return blurSize_; }
  const engine::Vec2& horizontalOffset() const { return horizontalOffset_; }
  const engine::Vec2& verticalOffset() const { return verticalOffset_; }
  engine::GLProgramState* programState() const { return state_.get(); }

 private:
  void setHorizontal(int horizontal);

  engine::RefPtr<engine::GLProgramState> state_;
  unsigned passes_ = 5;
  unsigned blurSize_ = 5;
  engine::Vec2 horizontalOffset_{1.0f, 1.0f};
  engine::Vec2 verticalOffset_{1.0f, 1.0f};
  // Set when the pixel size was last uploaded, to upload it again only when the buffers change.
  engine::Vec2 uploadedPixelSize_;
  GLint horizontalLocation_ = -2;  // -2: not looked up yet
};

class QKFboPostEffectsPass final : public QKBaseRenderPass {
 public:
  // The chain holds two buffers: the effects ping-pong between them.
  static constexpr std::size_t kBufferCount = 2;

  QKFboPostEffectsPass();
  ~QKFboPostEffectsPass() override;

  static std::size_t kindHash();
  std::size_t typeHash() const override { return kindHash(); }
  // Queues the start of the scene's drawing into the chain; what the other passes queue until
  // postRender goes into it.
  void preRender(engine::Renderer* renderer) override;
  void render(engine::Renderer* renderer, const engine::Mat4& transform, std::uint32_t flags) override;
  // Queues the effects and the showing of the last buffer.
  void postRender(engine::Renderer* renderer) override;

  // Builds the effects on first use (one simple effect, one Gaussian blur); then the effects
  // that the component's child models configure, in their order, followed, disabled, by those
  // that no model took. A second child model of a kind finds no effect left and is ignored.
  void rebuildEffects(const QKModel& postEffectsModel);
  // Every effect disabled.
  void disableEffects();
  const std::vector<std::unique_ptr<QKBaseFboEffect>>& effects() const { return effects_; }
  bool hasEnabledEffect() const;

 private:
  void onBegin();
  void onEnd();

  std::vector<std::unique_ptr<QKBaseFboEffect>> effects_;
  std::vector<std::unique_ptr<QKBaseFboEffect>> pool_;  // scratch of rebuildEffects
  QKFboBufferChain chain_;
  engine::RefPtr<engine::GLProgramState> presentState_;
  int queueId_ = 0;
  engine::CustomCommand beginCommand_;
  engine::GroupCommand groupCommand_;
  engine::CustomCommand endCommand_;
  // Whether this frame's scene went into the chain (decided at render time).
  bool capturing_ = false;
};
