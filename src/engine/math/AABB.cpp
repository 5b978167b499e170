/*
 * Grows, tests and transforms axis-aligned boxes by comparing minimum and maximum on each axis. An
 * empty box is stored inverted, which lets the growing methods start from it without a special
 * case.
 */
#include "engine/math/AABB.h"

#include <algorithm>
#include <limits>

#include "engine/math/Mat4.h"

namespace engine {

void AABB::reset() {
  // With inverted extremes, the first point added becomes both minimum and maximum.
  constexpr float big = std::numeric_limits<float>::max();
  _min = Vec3(big, big, big);
  _max = Vec3(-big, -big, -big);
}

void AABB::getCorners(Vec3* corners) const {
  corners[0] = Vec3(_min.x, _max.y, _max.z);
  corners[1] = Vec3(_min.x, _min.y, _max.z);
  corners[2] = Vec3(_max.x, _min.y, _max.z);
  corners[3] = Vec3(_max.x, _max.y, _max.z);
  corners[4] = Vec3(_max.x, _max.y, _min.z);
  corners[5] = Vec3(_max.x, _min.y, _min.z);
  corners[6] = Vec3(_min.x, _min.y, _min.z);
  corners[7] = Vec3(_min.x, _max.y, _min.z);
}

bool AABB::intersects(const AABB& other) const {
  if (isEmpty() || other.isEmpty()) return false;
  return _min.x <= other._max.x && _max.x >= other._min.x && _min.y <= other._max.y && _max.y >= other._min.y &&
         _min.z <= other._max.z && _max.z >= other._min.z;
}

bool AABB::containPoint(const Vec3& point) const {
  return point.x >= _min.x && point.x <= _max.x && point.y >= _min.y && point.y <= _max.y && point.z >= _min.z &&
         point.z <= _max.z;
}

void AABB::merge(const AABB& other) {
  // A box inverted on one axis only could still widen the others, so it is skipped whole.
  if (other.isEmpty()) return;
  _min = Vec3(std::min(_min.x, other._min.x), std::min(_min.y, other._min.y), std::min(_min.z, other._min.z));
  _max = Vec3(std::max(_max.x, other._max.x), std::max(_max.y, other._max.y), std::max(_max.z, other._max.z));
}

void AABB::updateMinMax(const Vec3* points, int count) {
  for (int i = 0; i < count; ++i) {
    const Vec3& p = points[i];
    _min = Vec3(std::min(_min.x, p.x), std::min(_min.y, p.y), std::min(_min.z, p.z));
    _max = Vec3(std::max(_max.x, p.x), std::max(_max.y, p.y), std::max(_max.z, p.z));
  }
}

// A square from (0, 0) to (2, 2) turned 45 degrees about z becomes about (-1.41, 0) to (1.41,
// 2.83).
void AABB::transform(const Mat4& matrix) {
  if (isEmpty()) return;
  Vec3 corners[8];
  getCorners(corners);
  for (Vec3& corner : corners) corner = matrix.transformPoint(corner);
  // The corners are already copied out; without the reset the old bounds would stay inside the
  // result.
  reset();
  updateMinMax(corners, 8);
}

}  // namespace engine
