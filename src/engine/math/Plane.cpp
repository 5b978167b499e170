/*
 * Builds planes with unit normals, so getSide compares a true distance with its tolerance.
 */
#include "engine/math/Plane.h"

namespace engine {
namespace {
constexpr float kOnPlaneTolerance = 1e-5f;
}  // namespace

Plane::Plane(const Vec3& normal, float dist) {
  float length = normal.length();
  // A shorter normal, as from three equal points, leaves the default +z normal; the point
  // constructor still sets the distance from it.
  if (length > kLengthTolerance) {
    _normal = normal / length;
    _dist = dist / length;
  }
}

Plane::Plane(const Vec3& normal, const Vec3& point) : Plane(normal, 0.0f) { _dist = _normal.dot(point); }

Plane::Plane(const Vec3& p1, const Vec3& p2, const Vec3& p3) : Plane((p2 - p1).cross(p3 - p1), p1) {}

PointSide Plane::getSide(const Vec3& point) const {
  float d = dist2Plane(point);
  if (d > kOnPlaneTolerance) return PointSide::FRONT_PLANE;
  if (d < -kOnPlaneTolerance) return PointSide::BEHIND_PLANE;
  return PointSide::IN_PLANE;
}

}  // namespace engine
