// A 3D point or direction.
#pragma once

#include <cmath>

#include "engine/math/MathUtil.h"

namespace engine {

struct Vec3 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;

  constexpr Vec3() = default;
  constexpr Vec3(float xValue, float yValue, float zValue) : x(xValue), y(yValue), z(zValue) {}

  static const Vec3 ZERO;
  static const Vec3 UNIT_X;
  static const Vec3 UNIT_Y;
  static const Vec3 UNIT_Z;

  // Component-by-component exact comparison.
  constexpr bool equals(const Vec3& other) const { return *this == other; }
  constexpr bool operator==(const Vec3& other) const = default;
  constexpr bool isZero() const { return x == 0.0f && y == 0.0f && z == 0.0f; }

  constexpr Vec3 operator+(const Vec3& v) const { return {x + v.x, y + v.y, z + v.z}; }
  constexpr Vec3 operator-(const Vec3& v) const { return {x - v.x, y - v.y, z - v.z}; }
  constexpr Vec3 operator-() const { return {-x, -y, -z}; }
  constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
  constexpr Vec3 operator/(float s) const { return {x / s, y / s, z / s}; }
  constexpr Vec3& operator+=(const Vec3& v) { return *this = *this + v; }
  constexpr Vec3& operator-=(const Vec3& v) { return *this = *this - v; }
  constexpr Vec3& operator*=(float s) { return *this = *this * s; }
  constexpr Vec3& operator/=(float s) { return *this = *this / s; }

  constexpr float dot(const Vec3& v) const { return x * v.x + y * v.y + z * v.z; }
  // The right-handed cross product this × v (it does not change this vector).
  [[nodiscard]] constexpr Vec3 cross(const Vec3& v) const {
    return {y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x};
  }

  constexpr float lengthSquared() const { return dot(*this); }
  float length() const { return std::sqrt(lengthSquared()); }
  constexpr float distanceSquared(const Vec3& v) const { return (v - *this).lengthSquared(); }
  float distance(const Vec3& v) const { return (v - *this).length(); }

  // Scales to unit length; a zero (or vanishingly short) vector stays unchanged, which look-at
  // rotations rely on for a target at the eye.
  void normalize() {
    float n = length();
    if (n > kLengthTolerance) {
      *this /= n;
    }
  }
  [[nodiscard]] Vec3 getNormalized() const {
    Vec3 v = *this;
    v.normalize();
    return v;
  }

  // this × (1 − alpha) + target × alpha.
  [[nodiscard]] constexpr Vec3 lerp(const Vec3& target, float alpha) const {
    return *this * (1.0f - alpha) + target * alpha;
  }
};

inline constexpr Vec3 Vec3::ZERO{0.0f, 0.0f, 0.0f};
inline constexpr Vec3 Vec3::UNIT_X{1.0f, 0.0f, 0.0f};
inline constexpr Vec3 Vec3::UNIT_Y{0.0f, 1.0f, 0.0f};
inline constexpr Vec3 Vec3::UNIT_Z{0.0f, 0.0f, 1.0f};

constexpr Vec3 operator*(float s, const Vec3& v) { return v * s; }

}  // namespace engine
