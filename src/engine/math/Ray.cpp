/*
 * Finds where a ray meets boxes and planes, as distances along its unit direction. Both box tests
 * end in one slab test, the oriented one after expressing the ray in the box's own axes. The plane
 * point is built from the signed distance that dist returns.
 */
#include "engine/math/Ray.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/math/AABB.h"
#include "engine/math/Mat4.h"
#include "engine/math/OBB.h"
#include "engine/math/Plane.h"

namespace engine {
namespace {

// Slabs: the ray's parameter interval inside the box [min, max] along each axis, given the
// origin and direction in the box's frame.
bool slabs(const float origin[3], const float direction[3], const float min[3], const float max[3], float* distance) {
  // Starting at 0 rejects boxes behind the origin, whose leaving distance is negative, and reports
  // 0 from inside.
  float enter = 0.0f;
  float leave = std::numeric_limits<float>::max();
  for (int axis = 0; axis < 3; ++axis) {
    // Treated as parallel to this slab: the origin alone decides, and no division by zero happens.
    if (std::fabs(direction[axis]) < 1e-12f) {
      if (origin[axis] < min[axis] || origin[axis] > max[axis]) return false;
      continue;
    }
    // A start at x = 5 heading along −x meets the slab [−1, 1] at t1 = 6 and t2 = 4, hence the
    // swap.
    float t1 = (min[axis] - origin[axis]) / direction[axis];
    float t2 = (max[axis] - origin[axis]) / direction[axis];
    if (t1 > t2) std::swap(t1, t2);
    enter = std::max(enter, t1);
    leave = std::min(leave, t2);
    if (enter > leave) return false;
  }
  if (distance != nullptr) *distance = enter;
  return true;
}

}  // namespace

bool Ray::intersects(const AABB& aabb, float* distance) const {
  if (aabb.isEmpty()) return false;
  const float origin[3] = {_origin.x, _origin.y, _origin.z};
  const float direction[3] = {_direction.x, _direction.y, _direction.z};
  const float min[3] = {aabb._min.x, aabb._min.y, aabb._min.z};
  const float max[3] = {aabb._max.x, aabb._max.y, aabb._max.z};
  return slabs(origin, direction, min, max, distance);
}

bool Ray::intersects(const OBB& obb, float* distance) const {
  // In the box's frame: coordinates along its axes, measured from its centre.
  Vec3 d = _origin - obb._center;
  // Projection is linear, so the distance found here holds unchanged outside the box's frame.
  const float origin[3] = {d.dot(obb._xAxis), d.dot(obb._yAxis), d.dot(obb._zAxis)};
  const float direction[3] = {_direction.dot(obb._xAxis), _direction.dot(obb._yAxis), _direction.dot(obb._zAxis)};
  const float max[3] = {obb._extents.x, obb._extents.y, obb._extents.z};
  const float min[3] = {-max[0], -max[1], -max[2]};
  return slabs(origin, direction, min, max, distance);
}

float Ray::dist(const Plane& plane) const {
  float along = plane._normal.dot(_direction);
  if (std::fabs(along) < 1e-12f) return std::numeric_limits<float>::infinity();
  return -plane.dist2Plane(_origin) / along;
}

Vec3 Ray::intersects(const Plane& plane) const {
  float t = dist(plane);
  // An infinite distance times a zero direction component would give NaN.
  if (!std::isfinite(t)) return _origin;
  return _origin + _direction * t;
}

void Ray::transform(const Mat4& matrix) {
  _origin = matrix.transformPoint(_origin);
  _direction = matrix.transformVector(_direction).getNormalized();
}

}  // namespace engine
