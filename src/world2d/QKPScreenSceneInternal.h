// What the game field's source files share and no one else needs: the sound group of the world's
// sounds and the placement of an affine 2D transform.
#pragma once

#include <cmath>

#include "engine/2d/Node.h"
#include "engine/math/Mat4.h"
#include "engine/math/MathHelpers.h"
#include "engine/math/Vec2.h"

namespace QKPScreenSceneInternal {

inline constexpr int kWorldSounds = 1;

// Position, rotation (degrees) and scale of an affine 2D transform.
struct Placement {
  engine::Vec2 position;
  float rotation;
  engine::Vec2 scale;
};

inline Placement placementOf(const engine::Mat4& t, bool signedScale) {
  const float a = t.m[0], b = t.m[1], c = t.m[4], d = t.m[5];
  Placement placement;
  placement.position = engine::Vec2(t.m[12], t.m[13]);
  const float radians = d != 0.0f ? std::atan(-b / a) : std::atan(c / d);
  placement.rotation = radians * engine::kDegreesPerRadian;
  float sx = std::sqrt(a * a + b * b);
  float sy = std::sqrt(c * c + d * d);
  if (signedScale) {
    if (a < 0.0f) sx = -sx;
    if (d < 0.0f) sy = -sy;
  }
  placement.scale = engine::Vec2(sx, sy);
  return placement;
}

inline void place(engine::Node* node, const Placement& placement) {
  node->setPosition(placement.position);
  node->setRotation(placement.rotation);
  node->setScaleX(placement.scale.x);
  node->setScaleY(placement.scale.y);
}

}  // namespace QKPScreenSceneInternal
