// A water mirror of a 2D world. Each frame the game field draws the screen a second time into
// the mirror's render texture, seen from one mirror height away along the mirror's up
// direction; the mirror then shows that texture upside down at its own place, through the
// game's "/shaders/WaterReflection.fsh" tinted by its "Color".
#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "engine/2d/RenderTexture.h"
#include "engine/base/RefPtr.h"
#include "engine/renderer/GLProgram.h"
#include "world2d/QKPObjectAsset.h"

class QKModelObjectMirror;

class QKPObjectAssetMirror : public QKPObjectAsset {
 public:
  static constexpr float kPixelsPerScale = 100.0f;

  static QKPObjectAssetMirror* create(const std::shared_ptr<QKModelObjectMirror>& model);

  // Before the game field draws the screen into this mirror: prepares the texture on first
  // use, hides the mirror, starts drawing into the texture and pushes the capture transform
  // on the director's model-view stack. False (and nothing begun) when the mirror has no
  // texture, so the game field draws nothing for it.
  bool beginCapture();
  // After that drawing: ends the texture's drawing, pops the transform, shows the mirror.
  void endCapture();
  // The capture transform of a mirror of that scale, rotation (degrees) and position over a
  // game field node at `fieldPosition`.
  static engine::Mat4 captureTransform(const engine::Vec2& scale, float rotation, const engine::Vec2& position,
                                       const engine::Vec2& fieldPosition);
  // Texture size of a scale: |scale| × 100 cut toward zero on each axis.
  static int textureSide(float scale);

  void visit(engine::Renderer* renderer, const engine::Mat4& parentTransform, std::uint32_t parentFlags) override;
  // A mirror runs no per-frame work.
  void update(float dt) override;

  engine::RenderTexture* renderTexture() const { return renderTexture_.get(); }
  bool isInitialised() const { return initialised_; }
  GLint shadeColorLocation() const { return shadeColorLocation_; }
  // Called with the mirror as it goes, so the game field that captures it lets it go.
  void setForget(std::function<void(QKPObject*)> forget) { forget_ = std::move(forget); }
  // The shader the reflection is drawn with, when the game's data has one.
  engine::GLProgram* reflectionProgram() const { return program_.get(); }

 protected:
  explicit QKPObjectAssetMirror(const std::shared_ptr<QKModelObjectMirror>& model);
  ~QKPObjectAssetMirror() override;

 private:
  void prepareReflection();
  engine::Vec2 captureScale() const;

  std::shared_ptr<QKModelObjectMirror> mirrorModel_;
  std::function<void(QKPObject*)> forget_;
  engine::RefPtr<engine::RenderTexture> renderTexture_;
  engine::RefPtr<engine::GLProgram> program_;
  GLint shadeColorLocation_ = -1;
  bool initialised_ = false;
  bool capturing_ = false;
};
