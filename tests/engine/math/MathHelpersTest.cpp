/*
 * Checks the helpers that turn Euler degrees into quaternions and back, measure the angle between
 * rotations, aim a rotation at a target and evaluate a cubic curve. Expected rotations are built
 * separately from axis and angle, so the helpers are not tested against themselves. Much of the
 * weight is on the edges: arcsine and arccosine inputs just out of range, and directions that do
 * not define a rotation.
 */
#include <gtest/gtest.h>

#include "engine/math/Mat4.h"
#include "engine/math/MathHelpers.h"
#include "engine/math/MathTestSupport.h"

namespace {

using engine::kPi;
using engine::Mat4;
using engine::Quaternion;
using engine::Vec3;

Quaternion axisDegrees(const Vec3& axis, float degrees) {
  return Quaternion::createFromAxisAngle(axis, engine::degreesToRadians(degrees));
}

struct HelperEulerCase {
  const char* name;
  Vec3 degrees;
};

class EulerRoundTrip : public ::testing::TestWithParam<HelperEulerCase> {};

TEST_P(EulerRoundTrip, IsTheZNegatedProductAndInvertsBack) {
  const Vec3& d = GetParam().degrees;
  Quaternion q = engine::eulerToQuaternion(d);
  // The turn about x acts first, then y, then z with its sign reversed.
  Quaternion product =
      axisDegrees(Vec3::UNIT_Z, -d.z) * axisDegrees(Vec3::UNIT_Y, d.y) * axisDegrees(Vec3::UNIT_X, d.x);
  EXPECT_TRUE(mathtest::near(q, product, 1e-5f));
  // The same angles can only come back while y is within ±90° and x and z within ±180°, as all the
  // cases are. The tolerance is in degrees and fairly wide because the arcsine is very steep near
  // 90°, as in the steep case.
  EXPECT_TRUE(mathtest::near(engine::quaternionToEulerDegrees(q), d, 2e-3f));
}

INSTANTIATE_TEST_SUITE_P(MathHelpers, EulerRoundTrip,
                         ::testing::Values(HelperEulerCase{"zero", {0, 0, 0}}, HelperEulerCase{"x", {10, 0, 0}},
                                           HelperEulerCase{"y", {0, 45, 0}}, HelperEulerCase{"z", {0, 0, 90}},
                                           HelperEulerCase{"mixed", {10, 20, 30}},
                                           HelperEulerCase{"negative", {-120, -60, 170}},
                                           HelperEulerCase{"steep", {30, 89, -45}}),
                         mathtest::CaseName());

TEST(MathHelpers, EulerZIsTurnedTheOtherWay) {
  Quaternion q = engine::eulerToQuaternionXYZ(0, 0, 90);
  // Half of 90° is 45°, whose sine and cosine are both 0.7071; only z is negated.
  EXPECT_TRUE(mathtest::near(q, Quaternion(0, 0, -0.70710678f, 0.70710678f), 1e-6f));
}

TEST(MathHelpers, EulerYBeyondTheArcsineRangeIsClampedToNinety) {
  // Float components leave a quarter turn about y a little short of unit length, or a little over.
  Vec3 back = engine::quaternionToEulerDegrees(engine::eulerToQuaternionXYZ(0, 90, 0));
  EXPECT_FLOAT_EQ(back.y, 90.0f);
  // Here the sine works out as 2 · 0.70710683 · -0.70710683, slightly below -1, where an arcsine
  // without a clamp gives not-a-number.
  EXPECT_FLOAT_EQ(engine::quaternionToEulerDegrees(Quaternion(0, -0.70710683f, 0, 0.70710683f)).y, -90.0f);
}

TEST(MathHelpers, AngleBetweenRotations) {
  Quaternion q = engine::eulerToQuaternionXYZ(10, 20, 30);
  EXPECT_FLOAT_EQ(engine::quaternionAngle(q, q), 0.0f);
  // A quaternion and its negative are the same rotation, so the angle must ignore the sign of the
  // dot product.
  EXPECT_FLOAT_EQ(engine::quaternionAngle(q, Quaternion(-q.x, -q.y, -q.z, -q.w)), 0.0f);
  EXPECT_NEAR(engine::quaternionAngle(Quaternion(), axisDegrees(Vec3::UNIT_Y, 90)), kPi / 2, 1e-5f);
  // A dot product past 1 (from rounding or a quaternion that is not unit) is clamped.
  EXPECT_FLOAT_EQ(engine::quaternionAngle(Quaternion(0, 0, 0, 2), Quaternion()), 0.0f);
}

TEST(MathHelpers, LookAtTurnsMinusZTowardsTheTargetAndYTowardsUp) {
  Vec3 from(1, 2, 3), to(4, -2, 3);
  Quaternion q = engine::lookAtQuaternion(from, to, Vec3::UNIT_Y);
  EXPECT_NEAR(q.dot(q), 1.0f, 1e-5f);
  // The direction is (3, -4, 0) with length 5, so minus z must land on (0.6, -0.8, 0).
  EXPECT_TRUE(mathtest::near(q * Vec3(0, 0, -1), (to - from).getNormalized(), 1e-5f));
  EXPECT_GT((q * Vec3::UNIT_Y).dot(Vec3::UNIT_Y), 0.0f);
  // The turned y axis has to stay square to the view direction, so it only leans towards up and
  // does not equal it.
  EXPECT_NEAR((q * Vec3::UNIT_Y).dot(to - from), 0.0f, 1e-5f);
}

TEST(MathHelpers, LookAtWithoutADirectionGivesTheIdentity) {
  EXPECT_TRUE(mathtest::sameRotation(engine::lookAtQuaternion(Vec3(), Vec3(), Vec3::UNIT_Y), Quaternion(), 1e-6f));
  // Looking straight down is parallel to the up vector, so no sideways axis can be formed from the
  // two.
  EXPECT_TRUE(
      mathtest::sameRotation(engine::lookAtQuaternion(Vec3(0, 5, 0), Vec3(), Vec3::UNIT_Y), Quaternion(), 1e-6f));
}

TEST(MathHelpers, BezierPointEndsAtTheOuterControlPointsAndIsNotClamped) {
  Vec3 p0(0, 0, 0), p1(1, 2, 0), p2(3, 2, 0), p3(4, 0, 8);
  EXPECT_EQ(engine::bezierPoint3D(0, p0, p1, p2, p3), p0);
  EXPECT_EQ(engine::bezierPoint3D(1, p0, p1, p2, p3), p3);
  // At the middle the weights are 1/8, 3/8, 3/8 and 1/8, so x = (3 + 9 + 4) / 8 = 2, y = (6 + 6) /
  // 8 = 1.5 and z = 8 / 8 = 1.
  EXPECT_TRUE(mathtest::near(engine::bezierPoint3D(0.5f, p0, p1, p2, p3), Vec3(2, 1.5f, 1)));
  // Past the end the cubic goes on: t = 2 of a straight, evenly spaced curve lies at twice p3.
  EXPECT_TRUE(mathtest::near(engine::bezierPoint3D(2, Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(2, 0, 0), Vec3(3, 0, 0)),
                             Vec3(6, 0, 0), 1e-5f));
}

}  // namespace
