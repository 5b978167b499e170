#include "engine/math/MathHelpers.h"

#include <algorithm>
#include <cmath>

#include "engine/math/Mat4.h"

namespace engine {

Quaternion eulerToQuaternionXYZ(float x, float y, float z) {
  float hx = x * kRadiansPerDegree * 0.5f;
  float hy = y * kRadiansPerDegree * 0.5f;
  float hz = -z * kRadiansPerDegree * 0.5f;
  float cx = std::cos(hx), sx = std::sin(hx);
  float cy = std::cos(hy), sy = std::sin(hy);
  float cz = std::cos(hz), sz = std::sin(hz);
  return {cy * sx * cz - sy * cx * sz,  //
          sy * cx * cz + cy * sx * sz,  //
          cy * cx * sz - sy * sx * cz,  //
          sy * sx * sz + cy * cx * cz};
}

Vec3 quaternionToEulerDegrees(const Quaternion& q) {
  float x = std::atan2(2.0f * (q.z * q.y + q.w * q.x), 1.0f - 2.0f * (q.x * q.x + q.y * q.y));
  // The sine of y over the squared length: a rotation of ±90 degrees about y, whose float
  // components come out a little short of unit length, then still reaches the clamp at ±1.
  float lengthSquared = q.dot(q);
  float sine = 2.0f * (q.w * q.y - q.z * q.x);
  if (lengthSquared > 0.0f) sine /= lengthSquared;
  float y = std::asin(std::clamp(sine, -1.0f, 1.0f));
  float z = -std::atan2(2.0f * (q.w * q.z + q.y * q.x), 1.0f - 2.0f * (q.z * q.z + q.y * q.y));
  return {x * kDegreesPerRadian, y * kDegreesPerRadian, z * kDegreesPerRadian};
}

float quaternionAngle(const Quaternion& a, const Quaternion& b) {
  // The dot product over the lengths, so that a rotation and itself (or its negation) give exactly
  // 0 although float components leave unit quaternions a little short of length 1.
  float d = a.dot(b);
  float lengths = std::sqrt(a.dot(a) * b.dot(b));
  if (lengths > 0.0f) d /= lengths;
  return 2.0f * std::acos(std::fabs(std::clamp(d, -1.0f, 1.0f)));
}

Quaternion lookAtQuaternion(const Vec3& from, const Vec3& to, const Vec3& up) {
  Vec3 forward = (from - to).getNormalized();
  Vec3 right = up.getNormalized().cross(forward).getNormalized();
  Vec3 upAxis = forward.cross(right).getNormalized();
  Mat4 rotation;
  const Vec3 columns[3] = {right, upAxis, forward};
  for (int column = 0; column < 3; ++column) {
    rotation.m[column * 4 + 0] = columns[column].x;
    rotation.m[column * 4 + 1] = columns[column].y;
    rotation.m[column * 4 + 2] = columns[column].z;
  }
  Quaternion q = Quaternion::createFromRotationMatrix(rotation);
  q.normalize();
  return q;
}

Vec3 bezierPoint3D(float t, const Vec3& p0, const Vec3& p1, const Vec3& p2, const Vec3& p3) {
  float s = 1.0f - t;
  return p0 * (s * s * s) + p1 * (3.0f * s * s * t) + p2 * (3.0f * s * t * t) + p3 * (t * t * t);
}

}  // namespace engine
