/*
 * Builds an oriented box from an axis-aligned one, tests points by projecting their offset from
 * the centre onto the unit axes, and moves the box by a matrix.
 */
#include "engine/math/OBB.h"

#include <cmath>

#include "engine/math/Mat4.h"

namespace engine {

OBB::OBB(const AABB& aabb) {
  if (aabb.isEmpty()) return;
  _center = aabb.getCenter();
  _extents = (aabb._max - aabb._min) * 0.5f;
}

void OBB::getCorners(Vec3* corners) const {
  Vec3 x = getExtentX();
  Vec3 y = getExtentY();
  Vec3 z = getExtentZ();
  corners[0] = _center - x + y + z;
  corners[1] = _center - x - y + z;
  corners[2] = _center + x - y + z;
  corners[3] = _center + x + y + z;
  corners[4] = _center + x + y - z;
  corners[5] = _center + x - y - z;
  corners[6] = _center - x - y - z;
  corners[7] = _center - x + y - z;
}

bool OBB::containPoint(const Vec3& point) const {
  Vec3 d = point - _center;
  return std::fabs(d.dot(_xAxis)) <= _extents.x && std::fabs(d.dot(_yAxis)) <= _extents.y &&
         std::fabs(d.dot(_zAxis)) <= _extents.z;
}

void OBB::transform(const Mat4& matrix) {
  _center = matrix.transformPoint(_center);
  Vec3* axes[3] = {&_xAxis, &_yAxis, &_zAxis};
  float* extents[3] = {&_extents.x, &_extents.y, &_extents.z};
  for (int i = 0; i < 3; ++i) {
    // The length is read before normalising: an axis stretched to length 2 turns a half size of 3
    // into 6, and the axis returns to unit length for containPoint.
    Vec3 turned = matrix.transformVector(*axes[i]);
    *extents[i] *= turned.length();
    *axes[i] = turned.getNormalized();
  }
}

}  // namespace engine
