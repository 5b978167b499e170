#include "engine/math/Quaternion.h"

#include <algorithm>
#include <cmath>

#include "engine/math/Mat4.h"

namespace engine {

Vec3 Quaternion::operator*(const Vec3& v) const {
  // q·v·q* expanded for a unit q: two cross products instead of two quaternion products.
  Vec3 axis(x, y, z);
  Vec3 t = axis.cross(v) * 2.0f;
  return v + t * w + axis.cross(t);
}

bool Quaternion::inverse() {
  float normSquared = dot(*this);
  if (normSquared <= kLengthTolerance) {
    return false;
  }
  *this = getConjugated();
  x /= normSquared;
  y /= normSquared;
  z /= normSquared;
  w /= normSquared;
  return true;
}

Quaternion Quaternion::getInversed() const {
  Quaternion q = *this;
  q.inverse();
  return q;
}

void Quaternion::normalize() {
  float n = std::sqrt(dot(*this));
  if (n > kLengthTolerance) {
    x /= n;
    y /= n;
    z /= n;
    w /= n;
  }
}

Quaternion Quaternion::getNormalized() const {
  Quaternion q = *this;
  q.normalize();
  return q;
}

float Quaternion::getAxisAngle(Vec3* axis) const {
  Quaternion q = getNormalized();
  if (axis != nullptr) {
    *axis = Vec3(q.x, q.y, q.z).getNormalized();
  }
  return 2.0f * std::acos(std::clamp(q.w, -1.0f, 1.0f));
}

Quaternion Quaternion::createFromAxisAngle(const Vec3& axis, float angle) {
  Vec3 n = axis.getNormalized();
  if (n.isZero()) {
    return identity();
  }
  float half = angle * 0.5f;
  float s = std::sin(half);
  return {n.x * s, n.y * s, n.z * s, std::cos(half)};
}

Quaternion Quaternion::createFromRotationMatrix(const Mat4& m) { return m.getRotation(); }

Quaternion Quaternion::slerp(const Quaternion& a, const Quaternion& b, float t) {
  // The exact ends: callers step towards a target and test for arrival.
  if (t == 0.0f) {
    return a;
  }
  if (t == 1.0f) {
    return b;
  }
  // q and −q are the same rotation; taking the one nearer to a keeps to the shorter arc.
  float cosTheta = a.dot(b);
  Quaternion target = b;
  if (cosTheta < 0.0f) {
    cosTheta = -cosTheta;
    target = Quaternion(-b.x, -b.y, -b.z, -b.w);
  }
  if (cosTheta > 0.9995f) {
    // Nearly equal: sin θ is too small to divide by, and the arc is straight enough to interpolate.
    return lerp(a, target, t).getNormalized();
  }
  float theta = std::acos(cosTheta);
  float sinTheta = std::sin(theta);
  float weightA = std::sin((1.0f - t) * theta) / sinTheta;
  float weightB = std::sin(t * theta) / sinTheta;
  return {weightA * a.x + weightB * target.x, weightA * a.y + weightB * target.y, weightA * a.z + weightB * target.z,
          weightA * a.w + weightB * target.w};
}

}  // namespace engine
