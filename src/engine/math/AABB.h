// An axis-aligned box in 3D: the bounds of meshes, entities and their queries.
#pragma once

#include "engine/math/Vec3.h"

namespace engine {

struct Mat4;

// Empty when a minimum exceeds its maximum on any axis (the default). A box of zero size
// (min equal to max) is not empty: it stands for a point.
struct AABB {
  Vec3 _min;
  Vec3 _max;

  // An empty box.
  AABB() { reset(); }
  AABB(const Vec3& min, const Vec3& max) : _min(min), _max(max) {}

  // Makes the box empty.
  void reset();
  void set(const Vec3& min, const Vec3& max) {
    _min = min;
    _max = max;
  }
  bool isEmpty() const { return _min.x > _max.x || _min.y > _max.y || _min.z > _max.z; }

  Vec3 getCenter() const { return (_min + _max) * 0.5f; }
  // The eight corners: the four of the near face (z = max) left-top, left-bottom,
  // right-bottom, right-top, then the same of the far face (z = min).
  void getCorners(Vec3* corners) const;

  // Touching counts. Empty boxes intersect nothing.
  bool intersects(const AABB& other) const;
  bool containPoint(const Vec3& point) const;

  // Grows the box to hold `other` too (an empty box adds nothing).
  void merge(const AABB& other);
  // Grows the box to hold the points.
  void updateMinMax(const Vec3* points, int count);

  // Becomes the axis-aligned box around the transformed corners (so it may grow under a
  // rotation). An empty box stays empty.
  void transform(const Mat4& matrix);
};

}  // namespace engine
