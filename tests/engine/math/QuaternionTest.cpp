/*
 * Checks quaternion algebra against independent ways of reaching the same rotation: rotating a
 * vector step by step, the matching Mat4, or a known axis and angle. Tables of named cases feed
 * the parameterised suites, while single facts and exact edge values have plain tests. Comparisons
 * go through mathtest::near where the sign of the quaternion is fixed, and through
 * mathtest::sameRotation where q and −q are both right answers. EXPECT_EQ is kept for results that
 * must come out exact, such as the ends of an interpolation or a zero quaternion left alone.
 */
#include <gtest/gtest.h>

#include "engine/math/Mat4.h"
#include "engine/math/MathTestSupport.h"
#include "engine/math/Quaternion.h"

namespace {

using engine::kPi;
using engine::Mat4;
using engine::Quaternion;
using engine::Vec3;

// The angle in radians that turns rotation a into rotation b.
float angleBetween(const Quaternion& a, const Quaternion& b) { return (a.getConjugated() * b).getAxisAngle(nullptr); }

TEST(Quaternion, DefaultIsIdentity) {
  EXPECT_TRUE(Quaternion().isIdentity());
  // The constructor takes x, y, z, w, so the real part is the last argument.
  EXPECT_EQ(Quaternion(), Quaternion(0, 0, 0, 1));
  EXPECT_TRUE(Mat4::createRotation(Quaternion()).isIdentity());
}

TEST(QuaternionMultiply, RightOperandIsAppliedFirst) {
  Quaternion quarterZ(Vec3::UNIT_Z, kPi / 2);
  Quaternion quarterX(Vec3::UNIT_X, kPi / 2);
  // x first takes +y to +z, which z leaves alone; z first takes +y to −x, which x leaves alone.
  EXPECT_TRUE(mathtest::near(quarterZ * quarterX * Vec3::UNIT_Y, Vec3::UNIT_Z));
  EXPECT_TRUE(mathtest::near(quarterX * quarterZ * Vec3::UNIT_Y, -Vec3::UNIT_X));
  EXPECT_EQ(Quaternion::multiply(quarterZ, quarterX), quarterZ * quarterX);
  // The member multiply changes its object, so it works on a copy. Its argument goes on the right:
  // the copy becomes quarterZ * quarterX, not the reverse.
  Quaternion inPlace = quarterZ;
  inPlace.multiply(quarterX);
  EXPECT_EQ(inPlace, quarterZ * quarterX);
}

// Two rotations and a vector to turn. In a * b the rotation b acts first.
struct ProductCase {
  const char* name;
  Quaternion a, b;
  Vec3 v;
};

class QuaternionProduct : public ::testing::TestWithParam<ProductCase> {};

// Ties three operations together: the quaternion product, turning a vector by a quaternion, and
// the conversion to a matrix. A change of operand order in just one of them breaks an equality
// here.
TEST_P(QuaternionProduct, MatchesRotatingTwiceAndTheMatrixProduct) {
  const ProductCase& c = GetParam();
  EXPECT_TRUE(mathtest::near((c.a * c.b) * c.v, c.a * (c.b * c.v), 1e-5f));
  // Comparing matrices avoids the sign question, because q and −q convert to the same matrix.
  EXPECT_TRUE(
      mathtest::near(Mat4::createRotation(c.a * c.b), Mat4::createRotation(c.a) * Mat4::createRotation(c.b), 1e-5f));
  EXPECT_TRUE(mathtest::near(c.a * c.v, Mat4::createRotation(c.a).transformVector(c.v), 1e-5f));
}

// ZThenY lists the Y rotation first because the right operand, Z, acts first. SlantedAxes passes
// axes that are not of unit length. In HalfTurns the product has a real part of 0 and is a half
// turn about z: (1, 1, 1) goes to (-1, 1, -1) and then to (-1, -1, 1).
INSTANTIATE_TEST_SUITE_P(
    Cases, QuaternionProduct,
    ::testing::Values(ProductCase{"ZThenY", {Vec3::UNIT_Y, 0.4f}, {Vec3::UNIT_Z, 1.1f}, {1, 2, 3}},
                      ProductCase{"SlantedAxes", {{1, 2, 3}, -0.8f}, {{-2, 0.5f, 1}, 2.5f}, {0, -1, 4}},
                      ProductCase{"WithIdentity", {}, {{0, 1, 1}, 1.0f}, {3, 0, 0}},
                      ProductCase{"HalfTurns", {Vec3::UNIT_X, kPi}, {Vec3::UNIT_Y, kPi}, {1, 1, 1}}),
    mathtest::CaseName());

// A positive quarter turn carries x to y about z, y to z about x, and z to x about y. The last
// line repeats the y case through the matrix built straight from axis and angle, so both routes
// share one handedness.
TEST(QuaternionRotation, FollowsTheRightHandRule) {
  EXPECT_TRUE(mathtest::near(Quaternion(Vec3::UNIT_Z, kPi / 2) * Vec3::UNIT_X, Vec3::UNIT_Y));
  EXPECT_TRUE(mathtest::near(Quaternion(Vec3::UNIT_X, kPi / 2) * Vec3::UNIT_Y, Vec3::UNIT_Z));
  EXPECT_TRUE(mathtest::near(Quaternion(Vec3::UNIT_Y, kPi / 2) * Vec3::UNIT_Z, Vec3::UNIT_X));
  EXPECT_TRUE(mathtest::near(Mat4::createRotation(Vec3::UNIT_Y, kPi / 2).transformVector(Vec3::UNIT_Z), Vec3::UNIT_X));
}

TEST(QuaternionAxisAngle, RoundTrips) {
  Vec3 axis;
  // The axis {1, 2, 2} has length 3 and comes back divided by it, as (1/3, 2/3, 2/3): the input
  // need not be of unit length, but the axis handed back is.
  float angle = Quaternion::createFromAxisAngle({1, 2, 2}, 1.0f).getAxisAngle(&axis);
  EXPECT_NEAR(angle, 1.0f, 1e-6f);
  EXPECT_TRUE(mathtest::near(axis, Vec3(1.0f / 3, 2.0f / 3, 2.0f / 3)));
  // The identity has no axis, so zero is written over the one left by the call above rather than
  // leaving it stale.
  EXPECT_EQ(Quaternion().getAxisAngle(&axis), 0.0f);
  EXPECT_EQ(axis, Vec3::ZERO);
  // No axis, no rotation.
  EXPECT_TRUE(Quaternion::createFromAxisAngle(Vec3::ZERO, 1.0f).isIdentity());
  EXPECT_TRUE(Mat4::createRotation(Vec3::ZERO, 1.0f).isIdentity());
}

// Exact equality, sign included: an animation that reaches t = 1 must land on its target without a
// rounding remainder.
TEST(QuaternionSlerp, EndsAreExact) {
  Quaternion a({1, 2, 3}, 0.3f), b({-1, 0, 2}, 2.0f);
  EXPECT_EQ(Quaternion::slerp(a, b, 0.0f), a);
  EXPECT_EQ(Quaternion::slerp(a, b, 1.0f), b);
}

// One interpolation from a to b at t, with the rotation it should give.
struct SlerpCase {
  const char* name;
  Quaternion a, b;
  float t;
  Quaternion expected;
};

// The cases run as Cases/QuaternionSlerp, a separate suite from the plain QuaternionSlerp tests,
// so the two can share the name although their fixtures differ. A filter of QuaternionSlerp.* does
// not select the cases.
class QuaternionSlerp : public ::testing::TestWithParam<SlerpCase> {};

TEST_P(QuaternionSlerp, TurnsTheShareTOfTheShorterArc) {
  const SlerpCase& c = GetParam();
  Quaternion result = Quaternion::slerp(c.a, c.b, c.t);
  // Either sign is accepted, since slerp may negate one end to take the shorter arc. The dot
  // product below is the squared length, which has to stay 1.
  EXPECT_TRUE(mathtest::sameRotation(result, c.expected, 1e-5f));
  EXPECT_NEAR(result.dot(result), 1.0f, 1e-5f);
}

Quaternion negated(const Quaternion& q) { return {-q.x, -q.y, -q.z, -q.w}; }

// Quarter goes from 30 to 150 degrees, so a quarter of the 120 between them ends at 60. In
// NegatedTarget the dot product of the two ends is about −0.71, and that negative sign marks the
// long way round. NearlyEqual and SameRotation bring the angle close to zero, where the textbook
// weights divide by its sine.
INSTANTIATE_TEST_SUITE_P(
    Cases, QuaternionSlerp,
    ::testing::Values(
        SlerpCase{"Midpoint", {}, {Vec3::UNIT_Y, kPi / 2}, 0.5f, {Vec3::UNIT_Y, kPi / 4}},
        // Easing towards a target: 3% of the remaining angle.
        SlerpCase{"ThreePercent", {}, {Vec3::UNIT_Z, kPi / 2}, 0.03f, {Vec3::UNIT_Z, 0.03f * kPi / 2}},
        SlerpCase{"Quarter", {Vec3::UNIT_X, kPi / 6}, {Vec3::UNIT_X, 5 * kPi / 6}, 0.25f, {Vec3::UNIT_X, kPi / 3}},
        // −b is the same rotation as b: the path must not go the long way round.
        SlerpCase{"NegatedTarget", {}, negated(Quaternion(Vec3::UNIT_Y, kPi / 2)), 0.5f, {Vec3::UNIT_Y, kPi / 4}},
        SlerpCase{"NearlyEqual", {Vec3::UNIT_Z, 1.0f}, {Vec3::UNIT_Z, 1.001f}, 0.5f, {Vec3::UNIT_Z, 1.0005f}},
        SlerpCase{"SameRotation", {{1, 1, 0}, 0.7f}, {{1, 1, 0}, 0.7f}, 0.5f, {{1, 1, 0}, 0.7f}}),
    mathtest::CaseName());

// Checks constant angular speed between two different axes. The dot product of a and b is about
// 0.41, so the direct path is already the shorter one and total is the angle that slerp covers.
TEST(QuaternionSlerp, AngleFromStartGrowsLinearly) {
  Quaternion a({0, 1, 1}, 0.2f), b({1, -1, 0}, 2.2f);
  float total = angleBetween(a, b);
  for (float t : {0.1f, 0.4f, 0.8f}) {
    EXPECT_NEAR(angleBetween(a, Quaternion::slerp(a, b, t)), t * total, 1e-4f) << t;
  }
}

// Halfway between the identity and a half turn about z lies (0, 0, 0.5, 0.5), whose length is
// about 0.71. A caller that needs a rotation has to normalise the result.
TEST(QuaternionLerp, IsComponentWiseAndNotNormalised) {
  Quaternion a, b(0, 0, 1, 0);
  EXPECT_EQ(Quaternion::lerp(a, b, 0.0f), a);
  EXPECT_EQ(Quaternion::lerp(a, b, 1.0f), b);
  EXPECT_EQ(Quaternion::lerp(a, b, 0.5f), Quaternion(0, 0, 0.5f, 0.5f));
}

struct MatrixRoundTripCase {
  const char* name;
  Vec3 axis;
  float angle;
};

// The trace of a rotation matrix is 1 + 2 cos(angle): 3 for no turn, 1 for a quarter turn and −1
// for a half turn. The angles in the table are spread to cover both signs.
class QuaternionFromRotationMatrix : public ::testing::TestWithParam<MatrixRoundTripCase> {};

TEST_P(QuaternionFromRotationMatrix, RoundTripsThroughTheMatrix) {
  const MatrixRoundTripCase& c = GetParam();
  Quaternion q = Quaternion::createFromAxisAngle(c.axis, c.angle);
  Mat4 rotation = Mat4::createRotation(q);
  // The matrix does not keep the sign of q, so the quaternion read back may be −q.
  EXPECT_TRUE(mathtest::sameRotation(Quaternion::createFromRotationMatrix(rotation), q, 1e-5f));
  EXPECT_TRUE(mathtest::near(Mat4::createRotation(c.axis, c.angle), rotation, 1e-5f));
  // A scaled matrix still gives its rotation.
  Mat4 scaled = Mat4::createTranslation(1, 2, 3) * rotation * Mat4::createScale(2, 0.5f, 3);
  // Scaling on the right stretches the basis columns to lengths 2, 0.5 and 3, which have to be
  // divided out before the rotation is read. The translation must not affect it.
  EXPECT_TRUE(mathtest::sameRotation(Quaternion::createFromRotationMatrix(scaled), q, 1e-5f));
}

// Half turns about each axis reach the three branches where the trace is not positive.
INSTANTIATE_TEST_SUITE_P(Cases, QuaternionFromRotationMatrix,
                         ::testing::Values(MatrixRoundTripCase{"Identity", Vec3::UNIT_X, 0},
                                           MatrixRoundTripCase{"SmallAngle", {1, 2, 3}, 1e-3f},
                                           MatrixRoundTripCase{"Quarter", {0, 1, 1}, kPi / 2},
                                           MatrixRoundTripCase{"Negative", {2, -1, 0.5f}, -2.0f},
                                           MatrixRoundTripCase{"HalfTurnX", Vec3::UNIT_X, kPi},
                                           MatrixRoundTripCase{"HalfTurnY", Vec3::UNIT_Y, kPi},
                                           MatrixRoundTripCase{"HalfTurnZ", Vec3::UNIT_Z, kPi},
                                           MatrixRoundTripCase{"NearlyHalfTurnMostlyX", {3, 1, 0.5f}, kPi - 0.01f},
                                           MatrixRoundTripCase{"NearlyHalfTurnMostlyY", {0.5f, 3, 1}, kPi - 0.01f},
                                           MatrixRoundTripCase{"NearlyHalfTurnMostlyZ", {1, 0.5f, 3}, kPi - 0.01f}),
                         mathtest::CaseName());

TEST(QuaternionFromRotationMatrix, MatrixWithoutRotationGivesIdentity) {
  // A look-at whose target is at the eye normalises zero vectors into the basis columns.
  Mat4 degenerate;
  // These nine entries are the three basis columns. The rest of the matrix keeps its default
  // values.
  for (int i : {0, 1, 2, 4, 5, 6, 8, 9, 10}) {
    degenerate.m[i] = 0.0f;
  }
  EXPECT_TRUE(Quaternion::createFromRotationMatrix(degenerate).isIdentity());
}

// The inverse divides by the squared length, which is 0 here. The in-place form reports this with
// false; getInversed has no such result and returns the zero quaternion.
TEST(QuaternionInverse, ZeroHasNoneAndStaysUnchanged) {
  Quaternion zero = Quaternion::ZERO;
  EXPECT_FALSE(zero.inverse());
  EXPECT_EQ(zero, Quaternion::ZERO);
  EXPECT_EQ(Quaternion::ZERO.getInversed(), Quaternion::ZERO);
}

TEST(QuaternionInverse, UndoesTheRotation) {
  // The last two have squared lengths 4 and 30, so the conjugate alone is not enough. For (0, 0,
  // 2, 0) the inverse is (0, 0, -0.5, 0).
  for (Quaternion q : {Quaternion({1, 2, 3}, 0.9f), Quaternion(0, 0, 2, 0), Quaternion(1, 2, 3, 4)}) {
    Quaternion inverse = q;
    ASSERT_TRUE(inverse.inverse());
    EXPECT_TRUE(mathtest::near(q * inverse, Quaternion(), 1e-6f));
    EXPECT_TRUE(mathtest::near(inverse * q, Quaternion(), 1e-6f));
  }
  Quaternion unit({1, 2, 3}, 0.9f);
  // With a squared length of 1 nothing is left to divide by, and the inverse equals the conjugate.
  EXPECT_TRUE(mathtest::near(unit.getInversed(), unit.getConjugated(), 1e-6f));
}

TEST(QuaternionNormalize, KeepsZeroAndScalesOthersToUnit) {
  Quaternion zero = Quaternion::ZERO;
  zero.normalize();
  EXPECT_EQ(zero, Quaternion::ZERO);
  // The length is 5, from 3 and 4, which gives 0.6 and 0.8.
  EXPECT_TRUE(mathtest::near(Quaternion(0, 0, 3, 4).getNormalized(), Quaternion(0, 0, 0.6f, 0.8f)));
}

}  // namespace
