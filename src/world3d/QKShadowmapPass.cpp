#include "world3d/QKShadowmapPass.h"

#include <typeinfo>

#include "base/QKDebugLog.h"
#include "world3d/QKScreenScene3D.h"

QKShadowmapPass::QKShadowmapPass(engine::Camera* lightCamera, int width, int height, QKScreenScene3D& scene)
    : scene_(scene), lightCamera_(lightCamera), depthTexture_(QKRenderTextureDepth::create(width, height)) {}

QKShadowmapPass::~QKShadowmapPass() = default;

void QKShadowmapPass::render(engine::Renderer* renderer, const engine::Mat4& transform, std::uint32_t flags) {
  if (!depthTexture_ || !lightCamera_) return;
  depthTexture_->setViewProjection(lightCamera_->getViewProjectionMatrix());
  if (!depthTexture_->begin()) {
    // No shadow map can be drawn: the scene draws without shadows rather than sample a map
    // that was never drawn.
    if (!shadowsOffLogged_) {
      shadowsOffLogged_ = true;
      debugLog("3D scene: shadows switched off, their depth texture cannot be drawn into");
    }
    scene_.setShadowsEnabled(false);
    return;
  }
  // The casters sort nearest first from the light, not from the camera: the depth map is
  // drawn front to back and hidden fragments are not shaded.
  const engine::Mat4 cameraView = engine::Camera::replacePassViewMatrix(lightCamera_->getViewMatrix());
  scene_.visit(renderer, transform, flags);
  engine::Camera::replacePassViewMatrix(cameraView);
  depthTexture_->end();
}

std::size_t QKShadowmapPass::typeHash() const { return kindHash(); }

std::size_t QKShadowmapPass::kindHash() { return typeid(QKShadowmapPass).hash_code(); }
