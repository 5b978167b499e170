// A 4×4 float matrix in column-major order, the layout OpenGL and scripts see.
#pragma once

#include <array>

#include "engine/math/Quaternion.h"
#include "engine/math/Vec3.h"
#include "engine/math/Vec4.h"

namespace engine {

struct Mat4 {
  // m[0..3] is the first column; m[12], m[13], m[14] hold the translation.
  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

  // The identity.
  constexpr Mat4() = default;
  explicit constexpr Mat4(const std::array<float, 16>& columnMajor) {
    for (int i = 0; i < 16; ++i) {
      m[i] = columnMajor[i];
    }
  }

  static const Mat4 IDENTITY;
  static const Mat4 ZERO;

  // Exact comparison of all 16 elements.
  constexpr bool operator==(const Mat4& other) const {
    for (int i = 0; i < 16; ++i) {
      if (m[i] != other.m[i]) {
        return false;
      }
    }
    return true;
  }
  constexpr bool isIdentity() const { return *this == Mat4(); }
  constexpr void setIdentity() { *this = Mat4(); }

  // The product this · b: a point is transformed by b first, then by this.
  Mat4 operator*(const Mat4& b) const;
  // this = this · b.
  void multiply(const Mat4& b) { *this = *this * b; }
  Vec4 operator*(const Vec4& v) const;

  // This matrix applied to (p, 1), the fourth component dropped (no perspective divide).
  Vec3 transformPoint(const Vec3& p) const;
  // This matrix applied to (v, 0): rotation and scale, no translation.
  Vec3 transformVector(const Vec3& v) const;

  float determinant() const;
  // Replaces this with its inverse. A singular matrix is left unchanged and false is returned.
  bool inverse();
  // The inverse, or this matrix unchanged when it is singular.
  [[nodiscard]] Mat4 getInversed() const;
  [[nodiscard]] Mat4 getTransposed() const;

  // Splits the matrix into T · R · S. Any output may be null. The scale is the length of each basis
  // column, with z negated when the matrix mirrors. Returns false, with scale and translation
  // still written but the rotation not, when a scale component is zero.
  bool decompose(Vec3* scale, Quaternion* rotation, Vec3* translation) const;
  Vec3 getScale() const;
  // The rotation part (the identity when a scale component is zero).
  Quaternion getRotation() const;
  constexpr Vec3 getTranslation() const { return {m[12], m[13], m[14]}; }
  // The first three entries of column c (0 to 3): the transformed axis c, or the translation.
  constexpr Vec3 column3(int c) const { return {m[c * 4], m[c * 4 + 1], m[c * 4 + 2]}; }

  // The instance operations post-multiply: translate then rotate gives T · R.
  void translate(float x, float y, float z);
  void translate(const Vec3& t) { translate(t.x, t.y, t.z); }
  void rotate(const Quaternion& q);
  // Angle in radians, anticlockwise seen from the tip of the axis.
  void rotate(const Vec3& axis, float angle);
  void scale(float s) { scale(s, s, s); }
  void scale(float x, float y, float z);
  void scale(const Vec3& s) { scale(s.x, s.y, s.z); }

  static Mat4 createTranslation(float x, float y, float z);
  static Mat4 createTranslation(const Vec3& t) { return createTranslation(t.x, t.y, t.z); }
  static Mat4 createScale(float x, float y, float z);
  static Mat4 createScale(const Vec3& s) { return createScale(s.x, s.y, s.z); }
  // The rotation matrix of q (q must have unit length).
  static Mat4 createRotation(const Quaternion& q);
  // Angle in radians, anticlockwise seen from the tip of the axis; the axis may have any length
  // (a zero axis gives the identity).
  static Mat4 createRotation(const Vec3& axis, float angle);

  // The glOrtho matrix: the box [left, right] × [bottom, top] × [−near, −far] in eye space maps to
  // the cube [−1, 1]³.
  static Mat4 createOrthographicOffCenter(float left, float right, float bottom, float top, float zNear, float zFar);
  // The orthographic projection centred on the view axis: width × height at the origin.
  static Mat4 createOrthographic(float width, float height, float zNear, float zFar);
  // The gluPerspective matrix: vertical field of view in degrees, aspect = width / height.
  static Mat4 createPerspective(float fieldOfViewDegrees, float aspectRatio, float zNear, float zFar);
  // The gluLookAt view matrix: the eye goes to the origin looking down −z with up along +y.
  static Mat4 createLookAt(const Vec3& eye, const Vec3& target, const Vec3& up);
};

inline constexpr Mat4 Mat4::IDENTITY{};
inline constexpr Mat4 Mat4::ZERO{std::array<float, 16>{}};

}  // namespace engine
