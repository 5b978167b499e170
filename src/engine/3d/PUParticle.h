// The pieces of 3D particle effects: a particle, and the values of scripts that may vary.
#pragma once

#include <random>
#include <utility>
#include <vector>

#include "engine/3d/PUScriptParser.h"
#include "engine/math/Color.h"
#include "engine/math/Mat4.h"
#include "engine/math/Vec3.h"

namespace engine {

struct PUParticle3D {
  Vec3 position;  // world space
  Vec3 velocity;  // world units per second
  Color4F color{1.0f, 1.0f, 1.0f, 1.0f};
  Color4F originalColor{1.0f, 1.0f, 1.0f, 1.0f};
  float width = 1.0f;
  float height = 1.0f;
  float timeToLive = 1.0f;
  float totalTimeToLive = 1.0f;

  // 0 when emitted, 1 at the end of its life.
  float lifeFraction() const { return totalTimeToLive > 0.0f ? 1.0f - timeToLive / totalTimeToLive : 1.0f; }
};

using PURandom = std::minstd_rand;

// A value of a script that is a number, "dyn_random { min a max b }" (uniform between
// them, drawn for each use) or "dyn_curved_linear { control_point x y ... }" (linear
// between the points, read at a time x).
class PUDynamicValue {
 public:
  PUDynamicValue() = default;
  explicit PUDynamicValue(float value) : min_(value), max_(value) {}

  // From a property line ("name 3") or block ("name dyn_random { ... }"). False for a form
  // it does not know; the value is then left as it was.
  bool read(const PUScriptNode& node);
  float get(PURandom& random, float time) const;

 private:
  enum class Kind { FIXED, RANDOM, CURVED };
  Kind kind_ = Kind::FIXED;
  float min_ = 0.0f;
  float max_ = 0.0f;
  std::vector<std::pair<float, float>> points_;
};

// Readers of property values; missing or malformed words, and "nan", read as the fallback.
float puFloat(const PUScriptNode& node, std::size_t index, float fallback);
Vec3 puVec3(const PUScriptNode& node, const Vec3& fallback);
Color4F puColour(const PUScriptNode& node, std::size_t first, const Color4F& fallback);
bool puBool(const PUScriptNode& node, bool fallback);
float puRandomUnit(PURandom& random);

}  // namespace engine
