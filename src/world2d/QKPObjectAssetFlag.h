// A textured strip of cloth fixed at one end that waves in place: a tapered triangle strip whose
// free end sways with a noise wave.
#pragma once

#include <array>
#include <memory>

#include "engine/base/RefPtr.h"
#include "engine/renderer/Texture2D.h"
#include "world2d/QKPDecorationDraw.h"
#include "world2d/QKPObjectAsset.h"

class QKModelObjectFlag;

class QKPObjectAssetFlag : public QKPObjectAsset {
 public:
  // Pairs of vertices along the strip.
  static constexpr int kSteps = 20;

  static QKPObjectAssetFlag* create(const std::shared_ptr<QKModelObjectFlag>& model);

  void update(float dt) override;
  // The 100 × 100 square around the object's place in the game field, however deep it sits.
  engine::Rect activationRect() const override;
  void draw(engine::Renderer* renderer, const engine::Mat4& transform, std::uint32_t flags) override;
  // The drawing itself, under the director's current model-view matrix.
  void drawNow();

  float phase() const { return phase_; }
  engine::Texture2D* texture() const { return texture_.get(); }

 protected:
  explicit QKPObjectAssetFlag(const std::shared_ptr<QKModelObjectFlag>& model);

 private:
  std::shared_ptr<QKModelObjectFlag> flagModel_;
  engine::RefPtr<engine::Texture2D> texture_;
  QKPDecorationProgram program_;
  float phase_ = 0.0f;
  std::array<engine::Vec2, kSteps * 2> vertices_;
  std::array<engine::Vec2, kSteps * 2> texCoords_;
  QKPDecorationCommands commands_;
};
