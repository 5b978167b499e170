// The six planes of a camera's view volume.
#pragma once

#include "engine/math/Plane.h"

namespace engine {

struct AABB;
struct Mat4;
struct OBB;

// Each plane's normal points into the volume.
class Frustum {
 public:
  enum Side { PLANE_LEFT, PLANE_RIGHT, PLANE_BOTTOM, PLANE_TOP, PLANE_NEAR, PLANE_FAR, SIDE_COUNT };

  // From a view-projection matrix (perspective or orthographic).
  void initFrustum(const Mat4& viewProjection);

  // True when the box lies wholly outside one of the planes. A box of zero size is a point:
  // it is out when the point is. An empty box is out.
  bool isOutOfFrustum(const AABB& aabb) const;
  bool isOutOfFrustum(const OBB& obb) const;
  bool containsPoint(const Vec3& point) const;

  const Plane& getPlane(Side side) const { return planes_[side]; }

 private:
  Plane planes_[SIDE_COUNT];
};

}  // namespace engine
