// The pass that draws the scene a second time, from the sun's shadow camera, into a depth
// texture: the shadow map the lit materials sample. The scene puts it in front of its forward
// pass when it gets its sun, and skips it while its shadows are off.
#pragma once

#include <memory>

#include "engine/2d/Camera.h"
#include "engine/base/RefPtr.h"
#include "world3d/QKRenderPass.h"
#include "world3d/QKRenderTextureDepth.h"

class QKShadowmapPass final : public QKBaseRenderPass {
 public:
  // The size of the shadow map of a scene's sun.
  static constexpr int kSunShadowMapSize = 2048;

  // The pass holds the camera (the sun's shadow camera), so a sun removed early leaves it valid.
  QKShadowmapPass(engine::Camera* lightCamera, int width, int height, QKScreenScene3D& scene);
  ~QKShadowmapPass() override;

  // The depth texture between its begin and end, drawn through the light camera's
  // view-projection; the scene's visit runs with this pass as its current one, so asset
  // entities leave out the models that cast no shadow. When the texture cannot be drawn into,
  // nothing is drawn and the scene's shadows are switched off (said once in the log).
  void render(engine::Renderer* renderer, const engine::Mat4& transform, std::uint32_t flags) override;
  std::size_t typeHash() const override;
  static std::size_t kindHash();

  // Null when the depth texture could not be made (the pass then draws nothing).
  QKRenderTextureDepth* depthTexture() const { return depthTexture_.get(); }
  engine::Camera* lightCamera() const { return lightCamera_.get(); }

 private:
  QKScreenScene3D& scene_;
  engine::RefPtr<engine::Camera> lightCamera_;
  std::unique_ptr<QKRenderTextureDepth> depthTexture_;
  bool shadowsOffLogged_ = false;
};
