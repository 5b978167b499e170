/*
 * Draws the scene by passing the render call, arguments unchanged, to the scene's own visit.
 */
#include "world3d/QKRenderPass.h"

#include <typeinfo>

#include "world3d/QKScreenScene3D.h"

void QKForwardPass::render(engine::Renderer* renderer, const engine::Mat4& transform, std::uint32_t flags) {
  scene_.visit(renderer, transform, flags);
}

std::size_t QKForwardPass::typeHash() const { return typeid(QKForwardPass).hash_code(); }
