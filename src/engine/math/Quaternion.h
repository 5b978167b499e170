// A rotation as a quaternion (x, y, z imaginary, w real), combined with the Hamilton product.
#pragma once

#include "engine/math/Vec3.h"

namespace engine {

struct Mat4;

struct Quaternion {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 1.0f;

  // The identity rotation.
  constexpr Quaternion() = default;
  constexpr Quaternion(float xValue, float yValue, float zValue, float wValue)
      : x(xValue), y(yValue), z(zValue), w(wValue) {}
  // The rotation by angle (radians, anticlockwise seen from the tip of the axis) about axis (any
  // length; a zero axis gives the identity).
  Quaternion(const Vec3& axis, float angle) : Quaternion(createFromAxisAngle(axis, angle)) {}

  static const Quaternion ZERO;
  static constexpr Quaternion identity() { return {}; }

  constexpr bool operator==(const Quaternion& other) const = default;
  constexpr bool isIdentity() const { return *this == identity(); }
  constexpr bool isZero() const { return x == 0.0f && y == 0.0f && z == 0.0f && w == 0.0f; }

  // The Hamilton product this × q: rotating by the result applies q first, then this.
  constexpr Quaternion operator*(const Quaternion& q) const {
    return {w * q.x + x * q.w + y * q.z - z * q.y,  //
            w * q.y - x * q.z + y * q.w + z * q.x,  //
            w * q.z + x * q.y - y * q.x + z * q.w,  //
            w * q.w - x * q.x - y * q.y - z * q.z};
  }
  // this = this × q.
  constexpr void multiply(const Quaternion& q) { *this = *this * q; }
  // The product a × b: b is applied first.
  static constexpr Quaternion multiply(const Quaternion& a, const Quaternion& b) { return a * b; }

  // v turned by this rotation (this must have unit length).
  Vec3 operator*(const Vec3& v) const;

  constexpr float dot(const Quaternion& q) const { return x * q.x + y * q.y + z * q.z + w * q.w; }

  constexpr void conjugate() { *this = getConjugated(); }
  [[nodiscard]] constexpr Quaternion getConjugated() const { return {-x, -y, -z, w}; }

  // Replaces this with its inverse. A zero (or vanishingly short) quaternion has none: it is left
  // unchanged and false is returned.
  bool inverse();
  // The inverse, or this quaternion unchanged when it has none.
  [[nodiscard]] Quaternion getInversed() const;

  // Scales to unit length; a zero quaternion stays unchanged.
  void normalize();
  [[nodiscard]] Quaternion getNormalized() const;

  // The rotation axis (unit length, zero for the identity) and angle in radians, in [0, 2π].
  float getAxisAngle(Vec3* axis) const;

  static Quaternion createFromAxisAngle(const Vec3& axis, float angle);
  // The rotation part of m. Each basis column is normalised first, so a scaled matrix gives its
  // rotation; a matrix with a zero-length basis column has no rotation and gives the identity.
  static Quaternion createFromRotationMatrix(const Mat4& m);

  // Component-wise (1 − t)·a + t·b, not normalised: t = 0 gives a, t = 1 gives b.
  static constexpr Quaternion lerp(const Quaternion& a, const Quaternion& b, float t) {
    float s = 1.0f - t;
    return {s * a.x + t * b.x, s * a.y + t * b.y, s * a.z + t * b.z, s * a.w + t * b.w};
  }
  // Spherical interpolation along the shorter arc: t = 0 gives a, t = 1 gives b, and the rotation angle
  // from a grows in proportion to t. a and b must have unit length.
  static Quaternion slerp(const Quaternion& a, const Quaternion& b, float t);
};

inline constexpr Quaternion Quaternion::ZERO{0.0f, 0.0f, 0.0f, 0.0f};

}  // namespace engine
