#include "engine/math/Frustum.h"

#include "engine/math/AABB.h"
#include "engine/math/Mat4.h"
#include "engine/math/OBB.h"

namespace engine {
namespace {

// Row r of the column-major matrix.
Vec4 row(const Mat4& m, int r) { return {m.m[r], m.m[4 + r], m.m[8 + r], m.m[12 + r]}; }

// The plane a·x + b·y + c·z + d ≥ 0 in the form normal · p = dist.
Plane planeFrom(const Vec4& v) { return Plane(Vec3(v.x, v.y, v.z), -v.w); }

}  // namespace

void Frustum::initFrustum(const Mat4& viewProjection) {
  // A point is inside when −w ≤ x, y, z ≤ w in clip space; each bound is a plane in world
  // space made of the rows of the matrix.
  Vec4 x = row(viewProjection, 0);
  Vec4 y = row(viewProjection, 1);
  Vec4 z = row(viewProjection, 2);
  Vec4 w = row(viewProjection, 3);
  planes_[PLANE_LEFT] = planeFrom(w + x);
  planes_[PLANE_RIGHT] = planeFrom(w - x);
  planes_[PLANE_BOTTOM] = planeFrom(w + y);
  planes_[PLANE_TOP] = planeFrom(w - y);
  planes_[PLANE_NEAR] = planeFrom(w + z);
  planes_[PLANE_FAR] = planeFrom(w - z);
}

bool Frustum::isOutOfFrustum(const AABB& aabb) const {
  if (aabb.isEmpty()) return true;
  for (const Plane& plane : planes_) {
    // The corner farthest along the normal: when even it is behind, the whole box is.
    const Vec3& n = plane.getNormal();
    Vec3 farthest(n.x >= 0.0f ? aabb._max.x : aabb._min.x, n.y >= 0.0f ? aabb._max.y : aabb._min.y,
                  n.z >= 0.0f ? aabb._max.z : aabb._min.z);
    if (plane.dist2Plane(farthest) < 0.0f) return true;
  }
  return false;
}

bool Frustum::isOutOfFrustum(const OBB& obb) const {
  Vec3 corners[8];
  obb.getCorners(corners);
  for (const Plane& plane : planes_) {
    bool allBehind = true;
    for (const Vec3& corner : corners) {
      if (plane.dist2Plane(corner) >= 0.0f) {
        allBehind = false;
        break;
      }
    }
    if (allBehind) return true;
  }
  return false;
}

bool Frustum::containsPoint(const Vec3& point) const { return !isOutOfFrustum(AABB(point, point)); }

}  // namespace engine
