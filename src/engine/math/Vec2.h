// A 2D point or direction in design pixels (or any 2D unit).
#pragma once

#include <cmath>

#include "engine/math/MathUtil.h"

namespace engine {

struct Vec2 {
  float x = 0.0f;
  float y = 0.0f;

  constexpr Vec2() = default;
  constexpr Vec2(float xValue, float yValue) : x(xValue), y(yValue) {}

  static const Vec2 ZERO;

  // Component-by-component exact comparison.
  constexpr bool equals(const Vec2& other) const { return x == other.x && y == other.y; }
  constexpr bool operator==(const Vec2& other) const = default;

  constexpr Vec2 operator+(const Vec2& v) const { return {x + v.x, y + v.y}; }
  constexpr Vec2 operator-(const Vec2& v) const { return {x - v.x, y - v.y}; }
  constexpr Vec2 operator-() const { return {-x, -y}; }
  constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
  constexpr Vec2 operator/(float s) const { return {x / s, y / s}; }
  constexpr Vec2& operator+=(const Vec2& v) { return *this = *this + v; }
  constexpr Vec2& operator-=(const Vec2& v) { return *this = *this - v; }
  constexpr Vec2& operator*=(float s) { return *this = *this * s; }
  constexpr Vec2& operator/=(float s) { return *this = *this / s; }

  constexpr float dot(const Vec2& v) const { return x * v.x + y * v.y; }
  // The z component of the 3D cross product: positive when v lies anticlockwise of this vector.
  constexpr float cross(const Vec2& v) const { return x * v.y - y * v.x; }

  constexpr float lengthSquared() const { return dot(*this); }
  float length() const { return std::sqrt(lengthSquared()); }
  constexpr float distanceSquared(const Vec2& v) const { return (v - *this).lengthSquared(); }
  float distance(const Vec2& v) const { return (v - *this).length(); }

  // Scales to unit length; a zero (or vanishingly short) vector stays unchanged.
  void normalize() {
    float n = length();
    if (n > kLengthTolerance) {
      *this /= n;
    }
  }
  [[nodiscard]] Vec2 getNormalized() const {
    Vec2 v = *this;
    v.normalize();
    return v;
  }

  // this × (1 − alpha) + target × alpha.
  [[nodiscard]] constexpr Vec2 lerp(const Vec2& target, float alpha) const {
    return *this * (1.0f - alpha) + target * alpha;
  }

  // The direction of this vector in radians, atan2(y, x).
  float getAngle() const { return std::atan2(y, x); }

  // The signed angle in radians that turns this vector onto other: positive anticlockwise, in [−π, π];
  // 0 when either vector is zero.
  float getAngle(const Vec2& other) const {
    Vec2 a = getNormalized();
    Vec2 b = other.getNormalized();
    return std::atan2(a.cross(b), a.dot(b));
  }

  // This point turned anticlockwise by angle (radians) about pivot.
  [[nodiscard]] Vec2 rotateByAngle(const Vec2& pivot, float angle) const {
    float c = std::cos(angle);
    float s = std::sin(angle);
    Vec2 d = *this - pivot;
    return pivot + Vec2(d.x * c - d.y * s, d.x * s + d.y * c);
  }

  // The unit vector at angle a (radians): (cos a, sin a).
  static Vec2 forAngle(float a) { return {std::cos(a), std::sin(a)}; }

  // Intersects the line through A and B with the line through C and D. On success, the
  // intersection is A + S·(B − A) = C + T·(D − C): S in [0, 1] lies between A and B, S > 1 beyond B.
  // Parallel or coincident lines, and a line given by two equal points, give false and leave S, T alone.
  static bool isLineIntersect(const Vec2& A, const Vec2& B, const Vec2& C, const Vec2& D, float* S = nullptr,
                              float* T = nullptr) {
    Vec2 ab = B - A;
    Vec2 cd = D - C;
    float denominator = ab.cross(cd);
    if (denominator == 0.0f) {
      return false;
    }
    Vec2 ac = C - A;
    if (S != nullptr) {
      *S = ac.cross(cd) / denominator;
    }
    if (T != nullptr) {
      *T = ac.cross(ab) / denominator;
    }
    return true;
  }
};

inline constexpr Vec2 Vec2::ZERO{0.0f, 0.0f};

constexpr Vec2 operator*(float s, const Vec2& v) { return v * s; }

}  // namespace engine
