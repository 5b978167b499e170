// A plane: the points p with normal · p = dist.
#pragma once

#include "engine/math/Vec3.h"

namespace engine {

enum class PointSide { IN_PLANE, FRONT_PLANE, BEHIND_PLANE };

struct Plane {
  // Of unit length.
  Vec3 _normal{0.0f, 0.0f, 1.0f};
  float _dist = 0.0f;

  Plane() = default;
  // The normal is normalised (and `dist` scaled with it).
  Plane(const Vec3& normal, float dist);
  // Through the point.
  Plane(const Vec3& normal, const Vec3& point);
  // Through three points, the normal by the right hand from p1 → p2 to p1 → p3.
  Plane(const Vec3& p1, const Vec3& p2, const Vec3& p3);

  const Vec3& getNormal() const { return _normal; }
  float getDist() const { return _dist; }
  // Signed distance: positive on the side the normal points to.
  float dist2Plane(const Vec3& point) const { return _normal.dot(point) - _dist; }
  PointSide getSide(const Vec3& point) const;
};

}  // namespace engine
