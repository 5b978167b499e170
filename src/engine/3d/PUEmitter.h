// Where and how 3D particles are born: point, box and sphere-surface emitters.
#pragma once

#include <memory>
#include <string>

#include "engine/3d/PUParticle.h"

namespace engine {

// What an emitter needs of its system at the moment it emits.
struct PUEmitContext {
  const Mat4& world;   // the system's world transform
  float scale;         // the system's world scale (of its x axis)
  float time;          // seconds since the system started
  float defaultWidth;  // the technique's particle size
  float defaultHeight;
  PURandom& random;
};

// Properties read (others are ignored): emission_rate (particles a second), time_to_live
// (seconds), velocity (units a second), angle (degrees of the cone around the direction),
// direction, position (in the system's space), duration (seconds of emitting; 0 for ever),
// colour, start_colour_range and end_colour_range (each particle between the two),
// particle_width, particle_height, all_particle_dimensions, enabled. Numbers may vary
// (dyn_random, dyn_curved_linear over the system's time).
class PUEmitter {
 public:
  // "Point", "Box" or "SphereSurface"; null for another type.
  static std::unique_ptr<PUEmitter> create(const std::string& type);
  virtual ~PUEmitter() = default;

  // False for a property the emitter does not know.
  virtual bool setAttribute(const PUScriptNode& node);

  // How many particles are due after dt seconds (the fraction left over carries on).
  int emissionCount(float dt, float time, PURandom& random);
  // A new particle, in world space.
  PUParticle3D emit(const PUEmitContext& context) const;
  void reset() { remainder_ = 0.0f; }

 protected:
  PUEmitter() = default;
  // Where in the emitter's shape (relative to its position) the particle starts.
  virtual Vec3 shapeOffset(PURandom& /*random*/) const { return Vec3::ZERO; }
  // The direction a particle starting at `offset` takes before the cone is applied.
  virtual Vec3 baseDirection(const Vec3& /*offset*/) const { return direction_; }

  Vec3 direction_{0.0f, 1.0f, 0.0f};

 private:
  PUDynamicValue emissionRate_{10.0f};
  PUDynamicValue timeToLive_{3.0f};
  PUDynamicValue velocity_{100.0f};
  PUDynamicValue angle_{20.0f};
  PUDynamicValue duration_{0.0f};
  PUDynamicValue width_;
  PUDynamicValue height_;
  bool widthSet_ = false;
  bool heightSet_ = false;
  Vec3 position_;
  Color4F colour_{1.0f, 1.0f, 1.0f, 1.0f};
  Color4F colourRangeStart_{1.0f, 1.0f, 1.0f, 1.0f};
  Color4F colourRangeEnd_{1.0f, 1.0f, 1.0f, 1.0f};
  bool colourRange_ = false;
  bool enabled_ = true;
  float remainder_ = 0.0f;
};

}  // namespace engine
