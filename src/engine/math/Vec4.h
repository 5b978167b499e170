// Four floats: a homogeneous point or a shader uniform value.
#pragma once

namespace engine {

struct Vec4 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 0.0f;

  constexpr Vec4() = default;
  constexpr Vec4(float xValue, float yValue, float zValue, float wValue) : x(xValue), y(yValue), z(zValue), w(wValue) {}

  static const Vec4 ZERO;

  // Exact, with no tolerance: a NaN component makes a vector unequal even to itself, while 0 and
  // -0 compare equal.
  constexpr bool equals(const Vec4& other) const { return *this == other; }
  constexpr bool operator==(const Vec4& other) const = default;

  constexpr Vec4 operator+(const Vec4& v) const { return {x + v.x, y + v.y, z + v.z, w + v.w}; }
  constexpr Vec4 operator-(const Vec4& v) const { return {x - v.x, y - v.y, z - v.z, w - v.w}; }
  constexpr Vec4 operator-() const { return {-x, -y, -z, -w}; }
  constexpr Vec4 operator*(float s) const { return {x * s, y * s, z * s, w * s}; }
  // Divides w as well, so dividing by w leaves w at 1: (2, 4, 6, 2) / 2 is (1, 2, 3, 1).
  constexpr Vec4 operator/(float s) const { return {x / s, y / s, z / s, w / s}; }

  // Includes w: (1, 2, 3, 1) with itself gives 15, not 14.
  constexpr float dot(const Vec4& v) const { return x * v.x + y * v.y + z * v.z + w * v.w; }
};

inline constexpr Vec4 Vec4::ZERO{0.0f, 0.0f, 0.0f, 0.0f};

}  // namespace engine
