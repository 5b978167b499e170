// A particle system drawn as one textured quad per particle.
#pragma once

#include <vector>

#include "engine/2d/ParticleSystem.h"
#include "engine/renderer/PassCommands.h"
#include "engine/renderer/QuadCommand.h"
#include "engine/renderer/Types.h"

namespace engine {

// All particles go to the renderer as one quad command (one draw call), each a square
// of its size turned by its spin and tinted by its colour.
class ParticleSystemQuad : public ParticleSystem {
 public:
  // An empty system, to be initialised with initWithTotalParticles. Autoreleased.
  static ParticleSystemQuad* create();
  // Autoreleased; null for a negative count.
  static ParticleSystemQuad* createWithTotalParticles(int numberOfParticles);

  // The game constructs systems itself, then initialises them.
  ParticleSystemQuad() = default;

  bool initWithTotalParticles(int numberOfParticles) override;
  void setTotalParticles(int numberOfParticles) override;

  void draw(Renderer* renderer, const Mat4& transform, std::uint32_t flags) override;

  // The quads of the last draw, in the system's space.
  const V3F_C4B_T2F_Quad* getQuads() const { return quads_.data(); }

 protected:
  ~ParticleSystemQuad() override = default;

 private:
  // One quad per particle of the room, texture coordinates set.
  void resetQuads();
  void updateQuads();

  std::vector<V3F_C4B_T2F_Quad> quads_;  // one per particle of the room
  // A system visited twice in one pass (a mirror's capture) needs two.
  PassCommands<QuadCommand> quadCommands_;
};

}  // namespace engine
