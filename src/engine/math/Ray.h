// A half line from an origin along a unit direction, and where it meets boxes and planes.
#pragma once

#include "engine/math/Vec3.h"

namespace engine {

struct AABB;
struct Mat4;
struct OBB;
struct Plane;

struct Ray {
  Vec3 _origin;
  // Of unit length (a zero direction stays zero).
  Vec3 _direction{0.0f, 0.0f, -1.0f};

  Ray() = default;
  Ray(const Vec3& origin, const Vec3& direction) : _origin(origin), _direction(direction.getNormalized()) {}

  void set(const Vec3& origin, const Vec3& direction) {
    _origin = origin;
    _direction = direction.getNormalized();
  }

  // True when the ray meets the box at a distance of 0 or more; `distance` (if given)
  // gets the distance to the first point of the box on the ray: 0 from inside it. An empty
  // box is never met.
  bool intersects(const AABB& aabb, float* distance = nullptr) const;
  bool intersects(const OBB& obb, float* distance = nullptr) const;
  // The signed distance along the ray to the plane: negative behind the origin, infinite
  // when the ray runs parallel to it.
  float dist(const Plane& plane) const;
  // The point where the line of the ray meets the plane (behind the origin too); the
  // origin itself when they are parallel.
  Vec3 intersects(const Plane& plane) const;

  // The origin as a point and the direction as a vector, normalised again.
  void transform(const Mat4& matrix);
};

}  // namespace engine
