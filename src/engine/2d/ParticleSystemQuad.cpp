/*
 * Turns the live particles of a system into textured quads and hands them to the renderer as one
 * command. The quad array matches the particle storage and gets its texture coordinates once, when
 * the storage is set up or changes size. Each draw then rewrites only corner positions and
 * colours, for the first particleCount_ quads.
 */
#include "engine/2d/ParticleSystemQuad.h"

#include <cmath>

#include "engine/math/MathUtil.h"
#include "engine/renderer/GLProgram.h"
#include "engine/renderer/GLProgramState.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture2D.h"

namespace engine {

ParticleSystemQuad* ParticleSystemQuad::create() {
  auto* system = new ParticleSystemQuad();
  system->autorelease();
  return system;
}

ParticleSystemQuad* ParticleSystemQuad::createWithTotalParticles(int numberOfParticles) {
  auto* system = new ParticleSystemQuad();
  // A failed init drops the construction reference at once; the system is not in the autorelease
  // pool yet.
  if (!system->initWithTotalParticles(numberOfParticles)) {
    system->release();
    return nullptr;
  }
  system->autorelease();
  return system;
}

bool ParticleSystemQuad::initWithTotalParticles(int numberOfParticles) {
  if (!ParticleSystem::initWithTotalParticles(numberOfParticles)) return false;
  resetQuads();
  setGLProgramState(GLProgramState::getOrCreateWithGLProgramName(GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP));
  return true;
}

void ParticleSystemQuad::setTotalParticles(int numberOfParticles) {
  ParticleSystem::setTotalParticles(numberOfParticles);
  // Keeps one quad per particle slot, since updateQuads indexes both arrays with the same i.
  if (quads_.size() != particles_.size()) resetQuads();
}

void ParticleSystemQuad::resetQuads() {
  // Every particle shows the whole image (texture v grows downwards): set once here, not
  // at every draw.
  V3F_C4B_T2F_Quad quad{};
  quad.tl.texCoords = {0.0f, 0.0f};
  quad.bl.texCoords = {0.0f, 1.0f};
  quad.tr.texCoords = {1.0f, 0.0f};
  quad.br.texCoords = {1.0f, 1.0f};
  quads_.assign(particles_.size(), quad);
}

void ParticleSystemQuad::updateQuads() {
  const Mat4 toNode = drawTransform();
  const bool premultiply = !texture_ || texture_->hasPremultipliedAlpha();
  for (std::size_t i = 0; i < particleCount_; ++i) {
    const Particle& p = particles_[i];
    V3F_C4B_T2F_Quad& quad = quads_[i];
    Vec2 centre = drawnPosition(p, toNode);
    float half = p.size * 0.5f;
    // Clockwise spin, as node rotations turn.
    float angle = -degreesToRadians(p.rotation);
    float c = std::cos(angle);
    float s = std::sin(angle);
    // Turns a corner offset about the particle's centre. With size 10 and rotation 90, c is 0 and
    // s is -1, so the top right corner (5, 5) goes to (5, -5), a quarter turn clockwise.
    auto corner = [&](float x, float y) { return Vec3(centre.x + x * c - y * s, centre.y + x * s + y * c, 0.0f); };
    quad.bl.vertices = corner(-half, -half);
    quad.br.vertices = corner(half, -half);
    quad.tl.vertices = corner(-half, half);
    quad.tr.vertices = corner(half, half);

    Color4F color = p.color;
    // The tint has to match the texture's alpha form: red 1 at alpha 0.5 becomes 0.5 here, and
    // stays 1 for a straight-alpha texture.
    if (premultiply) color = {color.r * color.a, color.g * color.a, color.b * color.a, color.a};
    quad.bl.colors = quad.br.colors = quad.tl.colors = quad.tr.colors = Color4B(color);
  }
}

void ParticleSystemQuad::draw(Renderer* renderer, const Mat4& transform, std::uint32_t /*flags*/) {
  if (!texture_ || particleCount_ == 0) return;
  // Here rather than in update: FREE and RELATIVE particles depend on where the emitter
  // is now, which its owner may change after the update.
  updateQuads();
  QuadCommand& command = quadCommands_.next(*renderer);
  command.init(globalZOrder_, texture_.get(), programState_.get(), blend_, quads_.data(), particleCount_, transform);
  renderer->addCommand(&command);
}

}  // namespace engine
