// The player's shared rotation and curve helpers over the engine's value types: Euler angles in
// degrees to and from quaternions, the look-at rotation, the angle between two rotations and the
// cubic Bezier point. The 3D scene, the components and the script host all use them, so they
// live below every one of those layers.
#pragma once

#include "engine/math/Quaternion.h"
#include "engine/math/Vec3.h"

namespace engine {

// Degrees to radians and back with the factors the player's data were made with.
inline constexpr float kRadiansPerDegree = 0.017453292f;
inline constexpr float kDegreesPerRadian = 57.29578f;

// The rotation qz(−z) × qy(y) × qx(x) of Euler angles in degrees: about x first, then y, then
// about z with the z angle negated. quaternionToEulerDegrees inverts it.
Quaternion eulerToQuaternionXYZ(float x, float y, float z);
inline Quaternion eulerToQuaternion(const Vec3& degrees) {
  return eulerToQuaternionXYZ(degrees.x, degrees.y, degrees.z);
}

// The Euler angles in degrees of a unit quaternion made by eulerToQuaternion; the y angle comes
// from an arcsine whose argument (taken over the squared length) is clamped to [−1, 1], so it
// stays within [−90, 90].
Vec3 quaternionToEulerDegrees(const Quaternion& q);

// The angle in radians between two rotations: 2·acos(|d|), d the dot product of all four
// components over the two lengths, clamped to [−1, 1] (a zero quaternion counts as length 1). A
// quaternion and its negation are the same rotation (angle 0).
float quaternionAngle(const Quaternion& a, const Quaternion& b);

// The rotation that puts a node at `from` with its local −z axis towards `to` and its local y
// axis towards `up`, normalised. Equal points (or `up` along the view direction) give the
// rotation of a degenerate matrix, which is the identity.
Quaternion lookAtQuaternion(const Vec3& from, const Vec3& to, const Vec3& up);

// The cubic Bezier curve (1−t)³p0 + 3(1−t)²t·p1 + 3(1−t)t²·p2 + t³p3; t is not clamped.
Vec3 bezierPoint3D(float t, const Vec3& p0, const Vec3& p1, const Vec3& p2, const Vec3& p3);

}  // namespace engine
