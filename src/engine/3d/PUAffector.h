// What changes 3D particles as they live: linear force, colour and scale affectors.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/3d/PUParticle.h"

namespace engine {

// LinearForce: force_vector, force_application (add: the force accelerates the particle;
// average: the velocity moves half-way to it). Colour: time_colour <t> <r> <g> <b> [<a>]
// (as many as wanted, over the particle's life 0 to 1), colour_operation (set, multiply:
// times the colour the particle was born with). Scale: xyz_scale, x_scale, y_scale (units
// a second added to the size). Forces and sizes grow with the system's scale.
class PUAffector {
 public:
  // "LinearForce", "Colour" or "Scale"; null for another type.
  static std::unique_ptr<PUAffector> create(const std::string& type);
  virtual ~PUAffector() = default;

  // False for a property the affector does not know.
  virtual bool setAttribute(const PUScriptNode& node) = 0;
  virtual void affect(PUParticle3D& particle, float dt, float scale, float time, PURandom& random) const = 0;
};

}  // namespace engine
