// An oriented box: a centre, three unit axes and the half sizes along them.
#pragma once

#include "engine/math/AABB.h"
#include "engine/math/Vec3.h"

namespace engine {

struct Mat4;

struct OBB {
  Vec3 _center;
  Vec3 _xAxis{1.0f, 0.0f, 0.0f};
  Vec3 _yAxis{0.0f, 1.0f, 0.0f};
  Vec3 _zAxis{0.0f, 0.0f, 1.0f};
  // Half sizes along the axes.
  Vec3 _extents;

  OBB() = default;
  // The box itself, with the world axes (an empty box gives a box of no size at the origin).
  explicit OBB(const AABB& aabb);

  // Each axis scaled by its half size.
  Vec3 getExtentX() const { return _xAxis * _extents.x; }
  Vec3 getExtentY() const { return _yAxis * _extents.y; }
  Vec3 getExtentZ() const { return _zAxis * _extents.z; }
  // The eight corners, in the order of AABB::getCorners for the untransformed box.
  void getCorners(Vec3* corners) const;
  bool containPoint(const Vec3& point) const;

  // Moves the centre and turns the axes with the matrix; the axes stay of unit length and
  // the half sizes take the scale along them, so the box keeps its orientation.
  void transform(const Mat4& matrix);
};

}  // namespace engine
