// The passes that draw a 3D scene for its camera entity, in the order of the scene's list: each
// gets its three calls in three sweeps (all pre-renders, all renders, all post-renders). The
// forward pass draws the scene's nodes as the engine visits them; the shadow-map pass comes with
// the sun's shadows.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/math/Mat4.h"

namespace engine {
class Renderer;
}  // namespace engine

class QKScreenScene3D;

class QKBaseRenderPass {
 public:
  virtual ~QKBaseRenderPass() = default;
  virtual void preRender(engine::Renderer* renderer) { (void)renderer; }
  virtual void render(engine::Renderer* renderer, const engine::Mat4& transform, std::uint32_t flags) = 0;
  virtual void postRender(engine::Renderer* renderer) { (void)renderer; }
  // Tells the kinds of pass apart (the scene skips the shadow-map pass while shadows are off).
  virtual std::size_t typeHash() const = 0;
};

class QKForwardPass final : public QKBaseRenderPass {
 public:
  explicit QKForwardPass(QKScreenScene3D& scene) : scene_(scene) {}
  // The scene's own visit; while a pass runs, that visit takes the plain road.
  void render(engine::Renderer* renderer, const engine::Mat4& transform, std::uint32_t flags) override;
  std::size_t typeHash() const override;

 private:
  QKScreenScene3D& scene_;
};
