/*
 * Builds, combines, inverts and takes apart 4×4 matrices that act on column vectors and are stored
 * column by column, so the translation sits in elements 12 to 14. The create functions each fill a
 * fresh matrix, and translate, rotate and scale pass such a matrix to multiply. Determinant and
 * inverse share one set of 2×2 minors. decompose does the work for getScale and getRotation, which
 * ignore its result and so rely on what it writes before it fails.
 */
#include "engine/math/Mat4.h"

#include <cmath>

#include "engine/math/MathUtil.h"

namespace engine {
namespace {

// Element at (row, column) in column-major storage.
constexpr int at(int row, int column) { return column * 4 + row; }

// The 2×2 minors of the top two and the bottom two rows, from which both the determinant and the
// adjugate are built (Laplace expansion along row pairs).
struct RowPairMinors {
  // Both arrays take the column pairs in the order 01, 02, 03, 12, 13, 23, so top[i] and bottom[5
  // - i] cover complementary columns. The determinant and the adjugate index them by this order.
  float top[6];
  float bottom[6];

  explicit RowPairMinors(const float* a) {
    auto e = [a](int row, int col) { return a[at(row, col)]; };
    top[0] = e(0, 0) * e(1, 1) - e(1, 0) * e(0, 1);
    top[1] = e(0, 0) * e(1, 2) - e(1, 0) * e(0, 2);
    top[2] = e(0, 0) * e(1, 3) - e(1, 0) * e(0, 3);
    top[3] = e(0, 1) * e(1, 2) - e(1, 1) * e(0, 2);
    top[4] = e(0, 1) * e(1, 3) - e(1, 1) * e(0, 3);
    top[5] = e(0, 2) * e(1, 3) - e(1, 2) * e(0, 3);
    bottom[0] = e(2, 0) * e(3, 1) - e(3, 0) * e(2, 1);
    bottom[1] = e(2, 0) * e(3, 2) - e(3, 0) * e(2, 2);
    bottom[2] = e(2, 0) * e(3, 3) - e(3, 0) * e(2, 3);
    bottom[3] = e(2, 1) * e(3, 2) - e(3, 1) * e(2, 2);
    bottom[4] = e(2, 1) * e(3, 3) - e(3, 1) * e(2, 3);
    bottom[5] = e(2, 2) * e(3, 3) - e(3, 2) * e(2, 3);
  }

  float determinant() const {
    return top[0] * bottom[5] - top[1] * bottom[4] + top[2] * bottom[3] + top[3] * bottom[2] - top[4] * bottom[1] +
           top[5] * bottom[0];
  }
};

// The rotation whose matrix has the given orthonormal, right-handed columns. Each branch divides by
// the largest of the four candidate terms, so no case loses precision.
Quaternion quaternionFromRotationColumns(const Vec3& c0, const Vec3& c1, const Vec3& c2) {
  // r<row><column>
  float r00 = c0.x, r10 = c0.y, r20 = c0.z;
  float r01 = c1.x, r11 = c1.y, r21 = c1.z;
  float r02 = c2.x, r12 = c2.y, r22 = c2.z;
  float trace = r00 + r11 + r22;
  // Here trace + 1 is 4w², so w is safely away from zero. The identity has trace 3, giving s =
  // 0.25 and w = 1.
  if (trace > 0.0f) {
    float s = 0.5f / std::sqrt(trace + 1.0f);
    return {(r21 - r12) * s, (r02 - r20) * s, (r10 - r01) * s, 0.25f / s};
  }
  // x is the largest component. A half turn about x has the diagonal 1, -1, -1: s is 4 and x is 1,
  // while the trace formula would divide by zero.
  if (r00 > r11 && r00 > r22) {
    float s = 2.0f * std::sqrt(1.0f + r00 - r11 - r22);
    return {0.25f * s, (r01 + r10) / s, (r02 + r20) / s, (r21 - r12) / s};
  }
  if (r11 > r22) {
    float s = 2.0f * std::sqrt(1.0f + r11 - r00 - r22);
    return {(r01 + r10) / s, 0.25f * s, (r12 + r21) / s, (r02 - r20) / s};
  }
  float s = 2.0f * std::sqrt(1.0f + r22 - r00 - r11);
  return {(r02 + r20) / s, (r12 + r21) / s, 0.25f * s, (r10 - r01) / s};
}

}  // namespace

// Applied to a vector, the product acts as b first and then this matrix, so the operands can't be
// swapped.
Mat4 Mat4::operator*(const Mat4& b) const {
  Mat4 product = ZERO;
  for (int c = 0; c < 4; ++c) {
    for (int r = 0; r < 4; ++r) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) {
        sum += m[at(r, k)] * b.m[at(k, c)];
      }
      product.m[at(r, c)] = sum;
    }
  }
  return product;
}

Vec4 Mat4::operator*(const Vec4& v) const {
  auto row = [&](int r) { return m[at(r, 0)] * v.x + m[at(r, 1)] * v.y + m[at(r, 2)] * v.z + m[at(r, 3)] * v.w; };
  return {row(0), row(1), row(2), row(3)};
}

// w = 1 brings in the translation. The resulting w is dropped, not divided by, so a perspective
// matrix needs the Vec4 operator and a division by the caller.
Vec3 Mat4::transformPoint(const Vec3& p) const {
  Vec4 result = *this * Vec4(p.x, p.y, p.z, 1.0f);
  return {result.x, result.y, result.z};
}

// w = 0 leaves the translation out, as suits directions and offsets.
Vec3 Mat4::transformVector(const Vec3& v) const {
  Vec4 result = *this * Vec4(v.x, v.y, v.z, 0.0f);
  return {result.x, result.y, result.z};
}

float Mat4::determinant() const { return RowPairMinors(m).determinant(); }

bool Mat4::inverse() {
  RowPairMinors minors(m);
  float inverseDeterminant = 1.0f / minors.determinant();
  // Catches a zero determinant, one so small that its reciprocal overflows, and NaN. Nothing has
  // been written yet, so the matrix keeps its old value on failure.
  if (!std::isfinite(inverseDeterminant)) {
    return false;
  }
  const float* s = minors.top;
  const float* c = minors.bottom;
  auto e = [this](int row, int col) { return m[at(row, col)]; };
  // The adjugate: each entry is the cofactor of the transposed position.
  float adjugate[16];
  // The whole adjugate is built in a separate array because e, through this, still reads the
  // elements that the last loop overwrites.
  adjugate[at(0, 0)] = e(1, 1) * c[5] - e(1, 2) * c[4] + e(1, 3) * c[3];
  adjugate[at(0, 1)] = -e(0, 1) * c[5] + e(0, 2) * c[4] - e(0, 3) * c[3];
  adjugate[at(0, 2)] = e(3, 1) * s[5] - e(3, 2) * s[4] + e(3, 3) * s[3];
  adjugate[at(0, 3)] = -e(2, 1) * s[5] + e(2, 2) * s[4] - e(2, 3) * s[3];
  adjugate[at(1, 0)] = -e(1, 0) * c[5] + e(1, 2) * c[2] - e(1, 3) * c[1];
  adjugate[at(1, 1)] = e(0, 0) * c[5] - e(0, 2) * c[2] + e(0, 3) * c[1];
  adjugate[at(1, 2)] = -e(3, 0) * s[5] + e(3, 2) * s[2] - e(3, 3) * s[1];
  adjugate[at(1, 3)] = e(2, 0) * s[5] - e(2, 2) * s[2] + e(2, 3) * s[1];
  adjugate[at(2, 0)] = e(1, 0) * c[4] - e(1, 1) * c[2] + e(1, 3) * c[0];
  adjugate[at(2, 1)] = -e(0, 0) * c[4] + e(0, 1) * c[2] - e(0, 3) * c[0];
  adjugate[at(2, 2)] = e(3, 0) * s[4] - e(3, 1) * s[2] + e(3, 3) * s[0];
  adjugate[at(2, 3)] = -e(2, 0) * s[4] + e(2, 1) * s[2] - e(2, 3) * s[0];
  adjugate[at(3, 0)] = -e(1, 0) * c[3] + e(1, 1) * c[1] - e(1, 2) * c[0];
  adjugate[at(3, 1)] = e(0, 0) * c[3] - e(0, 1) * c[1] + e(0, 2) * c[0];
  adjugate[at(3, 2)] = -e(3, 0) * s[3] + e(3, 1) * s[1] - e(3, 2) * s[0];
  adjugate[at(3, 3)] = e(2, 0) * s[3] - e(2, 1) * s[1] + e(2, 2) * s[0];
  for (int i = 0; i < 16; ++i) {
    m[i] = adjugate[i] * inverseDeterminant;
  }
  return true;
}

// A matrix that can't be inverted comes back as an unchanged copy, with no sign of the failure;
// call inverse where that matters.
Mat4 Mat4::getInversed() const {
  Mat4 result = *this;
  result.inverse();
  return result;
}

Mat4 Mat4::getTransposed() const {
  Mat4 result;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      result.m[at(r, c)] = m[at(c, r)];
    }
  }
  return result;
}

// Splits the matrix into translation, scale (the lengths of the first three columns) and rotation
// (those columns divided by the scale). Null skips an output. On false, translation and scale have
// still been written but rotation has not.
bool Mat4::decompose(Vec3* scale, Quaternion* rotation, Vec3* translation) const {
  if (translation != nullptr) {
    *translation = getTranslation();
  }
  Vec3 c0 = column3(0);
  Vec3 c1 = column3(1);
  Vec3 c2 = column3(2);
  Vec3 s(c0.length(), c1.length(), c2.length());
  // A mirroring matrix cannot be a rotation times positive scales: one axis takes the sign.
  if (c0.dot(c1.cross(c2)) < 0.0f) {
    // A mirror in x thus comes out as scale (1, 1, -1) with a half turn about y. The product is
    // the same matrix, though the signs differ from those it was built with.
    s.z = -s.z;
  }
  if (scale != nullptr) {
    *scale = s;
  }
  // A flattened axis has no direction to recover, and dividing by its length would blow up. fabs
  // is needed because z may be negative by now.
  if (std::fabs(s.x) <= kLengthTolerance || std::fabs(s.y) <= kLengthTolerance || std::fabs(s.z) <= kLengthTolerance) {
    return false;
  }
  if (rotation != nullptr) {
    *rotation = quaternionFromRotationColumns(c0 / s.x, c1 / s.y, c2 / s.z).getNormalized();
  }
  return true;
}

// Still right for a flattened matrix, since decompose stores the scale before it gives up.
Vec3 Mat4::getScale() const {
  Vec3 s;
  decompose(&s, nullptr, nullptr);
  return s;
}

// When decompose fails, q keeps its default value.
Quaternion Mat4::getRotation() const {
  Quaternion q;
  decompose(nullptr, &q, nullptr);
  return q;
}

void Mat4::translate(float x, float y, float z) { multiply(createTranslation(x, y, z)); }

void Mat4::rotate(const Quaternion& q) { multiply(createRotation(q)); }

void Mat4::rotate(const Vec3& axis, float angle) { multiply(createRotation(axis, angle)); }

void Mat4::scale(float x, float y, float z) { multiply(createScale(x, y, z)); }

Mat4 Mat4::createTranslation(float x, float y, float z) {
  Mat4 result;
  result.m[12] = x;
  result.m[13] = y;
  result.m[14] = z;
  return result;
}

Mat4 Mat4::createScale(float x, float y, float z) {
  Mat4 result;
  result.m[0] = x;
  result.m[5] = y;
  result.m[10] = z;
  return result;
}

// Expects a unit quaternion; any other length distorts the result. For a quarter turn about z, z
// and w are about 0.707, so zz and wz are 0.5 and the first column becomes (0, 1, 0): x turns onto
// y.
Mat4 Mat4::createRotation(const Quaternion& q) {
  float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
  float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
  float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
  Mat4 result;
  result.m[at(0, 0)] = 1.0f - 2.0f * (yy + zz);
  result.m[at(1, 0)] = 2.0f * (xy + wz);
  result.m[at(2, 0)] = 2.0f * (xz - wy);
  result.m[at(0, 1)] = 2.0f * (xy - wz);
  result.m[at(1, 1)] = 1.0f - 2.0f * (xx + zz);
  result.m[at(2, 1)] = 2.0f * (yz + wx);
  result.m[at(0, 2)] = 2.0f * (xz + wy);
  result.m[at(1, 2)] = 2.0f * (yz - wx);
  result.m[at(2, 2)] = 1.0f - 2.0f * (xx + yy);
  return result;
}

// The angle is in radians and the axis may have any length but zero.
Mat4 Mat4::createRotation(const Vec3& axis, float angle) {
  Vec3 n = axis.getNormalized();
  // A zero axis gives no direction to turn about, so the default matrix is returned.
  if (n.isZero()) {
    return {};
  }
  float c = std::cos(angle);
  float s = std::sin(angle);
  float t = 1.0f - c;
  Mat4 result;
  result.m[at(0, 0)] = t * n.x * n.x + c;
  result.m[at(1, 0)] = t * n.x * n.y + s * n.z;
  result.m[at(2, 0)] = t * n.x * n.z - s * n.y;
  result.m[at(0, 1)] = t * n.x * n.y - s * n.z;
  result.m[at(1, 1)] = t * n.y * n.y + c;
  result.m[at(2, 1)] = t * n.y * n.z + s * n.x;
  result.m[at(0, 2)] = t * n.x * n.z + s * n.y;
  result.m[at(1, 2)] = t * n.y * n.z - s * n.x;
  result.m[at(2, 2)] = t * n.z * n.z + c;
  return result;
}

// Maps the box onto -1 to 1 on each axis. With left 0 and right 800, x is scaled by 0.0025 and
// shifted by -1, so 800 lands on 1. The view looks down negative z: z = -zNear maps to -1 and z =
// -zFar to 1. Opposite bounds must differ, or the divisions fail.
Mat4 Mat4::createOrthographicOffCenter(float left, float right, float bottom, float top, float zNear, float zFar) {
  Mat4 result;
  result.m[0] = 2.0f / (right - left);
  result.m[5] = 2.0f / (top - bottom);
  result.m[10] = -2.0f / (zFar - zNear);
  result.m[12] = -(right + left) / (right - left);
  result.m[13] = -(top + bottom) / (top - bottom);
  result.m[14] = -(zFar + zNear) / (zFar - zNear);
  return result;
}

Mat4 Mat4::createOrthographic(float width, float height, float zNear, float zFar) {
  float halfWidth = width * 0.5f;
  float halfHeight = height * 0.5f;
  return createOrthographicOffCenter(-halfWidth, halfWidth, -halfHeight, halfHeight, zNear, zFar);
}

// The field of view is the vertical one; at 90 degrees f is 1. aspectRatio is width over height
// and narrows x only.
Mat4 Mat4::createPerspective(float fieldOfViewDegrees, float aspectRatio, float zNear, float zFar) {
  float f = 1.0f / std::tan(degreesToRadians(fieldOfViewDegrees) * 0.5f);
  Mat4 result = ZERO;
  result.m[0] = f / aspectRatio;
  result.m[5] = f;
  result.m[10] = (zFar + zNear) / (zNear - zFar);
  // Makes the clip w equal to -z, the distance in front of the camera. With zNear 1 and zFar 3,
  // elements 10 and 14 are -2 and -3, so z = -1 gives -1 / 1 = -1 and z = -3 gives 3 / 3 = 1.
  result.m[11] = -1.0f;
  result.m[14] = 2.0f * zFar * zNear / (zNear - zFar);
  return result;
}

Mat4 Mat4::createLookAt(const Vec3& eye, const Vec3& target, const Vec3& up) {
  // Points from the target back to the eye, because the camera looks along its negative z. eye and
  // target must differ, and up must not be parallel to the line between them, or the cross product
  // leaves no x axis.
  Vec3 zAxis = (eye - target).getNormalized();
  Vec3 xAxis = up.cross(zAxis).getNormalized();
  Vec3 yAxis = zAxis.cross(xAxis);
  // The rows are the camera axes: the transpose of the camera's rotation, then the eye moved to 0.
  Mat4 result;
  result.m[at(0, 0)] = xAxis.x;
  result.m[at(0, 1)] = xAxis.y;
  result.m[at(0, 2)] = xAxis.z;
  result.m[at(1, 0)] = yAxis.x;
  result.m[at(1, 1)] = yAxis.y;
  result.m[at(1, 2)] = yAxis.z;
  result.m[at(2, 0)] = zAxis.x;
  result.m[at(2, 1)] = zAxis.y;
  result.m[at(2, 2)] = zAxis.z;
  // The eye is measured along each camera axis and negated. With the eye at (0, 0, 5) looking at
  // the origin, the origin lands at z = -5, in front of the camera.
  result.m[at(0, 3)] = -xAxis.dot(eye);
  result.m[at(1, 3)] = -yAxis.dot(eye);
  result.m[at(2, 3)] = -zAxis.dot(eye);
  return result;
}

}  // namespace engine
