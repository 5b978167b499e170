/*
 * Checks the free maths functions for noise, Bezier curves, paths, projections, matrices,
 * rotations, easing and string splitting. Each test feeds in values whose answer can be worked out
 * by hand and compares within a tolerance where rounding matters. The functions are called
 * directly and need no engine fixture; the noise test alone seeds the random generator first.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "app/util/QKMathHelpers.h"
#include "engine/base/Random.h"

namespace {

constexpr float kTolerance = 0.001f;

void expectNear(const engine::Vec3& actual, const engine::Vec3& expected, float tolerance = kTolerance) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// The same rotation (q and −q are one rotation).
void expectSameRotation(const engine::Quaternion& a, const engine::Quaternion& b) {
  // The dot product of two unit quaternions is 1 or -1 when they stand for the same rotation, so
  // the sign is dropped before comparing.
  EXPECT_NEAR(std::fabs(a.dot(b)), 1.0f, kTolerance);
}

TEST(PerlinNoise, IsZeroAtEveryIntegerAndRepeatsEvery256) {
  // A fixed seed makes the random numbers the same in every run, so a failure can be repeated.
  engine::seedRand15(7);
  for (double x : {0.0, 1.0, 2.0, 17.0, -3.0, 1000.0}) EXPECT_DOUBLE_EQ(perlinNoise1(x), 0.0) << x;
  bool varies = false;
  for (double x = 0.1; x < 10.0; x += 0.37) {
    EXPECT_NEAR(perlinNoise1(x), perlinNoise1(x + 256.0), 1e-9) << x;
    EXPECT_LE(std::fabs(perlinNoise1(x)), 1.0) << x;
    // Without this check a function that returned 0 everywhere would pass all the others.
    varies = varies || perlinNoise1(x) != 0.0;
  }
  EXPECT_TRUE(varies);
}

TEST(Bezier, EndsAtItsOuterControlPointsAndMeasuresAStraightSegment) {
  const engine::Vec3 p0(0, 0, 0), p1(1, 0, 0), p2(2, 0, 0), p3(3, 0, 0);
  expectNear(bezierPoint3D(0.0f, p0, p1, p2, p3), p0);
  expectNear(bezierPoint3D(1.0f, p0, p1, p2, p3), p3);
  // The control points are evenly spaced on a straight line, so the curve's length is simply the
  // distance from 0 to 3.
  EXPECT_NEAR(bezierLength(p0, p1, p2, p3), 3.0f, kTolerance);
  expectNear(bezierTangent3D(0.5f, p0, p1, p2, p3), engine::Vec3(1, 0, 0));
}

TEST(Bezier, PathLengthSumsWholeSegmentsOnly) {
  // Every four points form a segment of their own and neighbours share none, which is why (3, 0,
  // 0) appears twice. Each segment is 3 long, 6 in all.
  const std::vector<engine::Vec3> twoSegments = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0},
                                                 {3, 0, 0}, {3, 1, 0}, {3, 2, 0}, {3, 3, 0}};
  std::vector<engine::Vec3> samples;
  EXPECT_NEAR(bezierPathLength(twoSegments, samples), 6.0f, kTolerance);
  // 11 samples for each of the two segments.
  EXPECT_EQ(samples.size(), 22u);
  std::vector<engine::Vec3> nine = twoSegments;
  // A ninth point begins a segment that lacks its other three points. It must add neither length
  // nor samples, however far away it lies.
  nine.push_back({100, 100, 100});
  // Emptied so that the count below comes from the second call alone.
  samples.clear();
  EXPECT_NEAR(bezierPathLength(nine, samples), 6.0f, kTolerance);
  EXPECT_EQ(samples.size(), 22u);
}

TEST(ClosestPathPoint, MeasuresAlongThePathToTheFootOfThePerpendicular) {
  const std::vector<engine::Vec3> path = {{0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {30, 0, 0}};
  engine::Vec3 nearest;
  // The result is the distance walked along the path, not the distance to it: 10 + 10 + 5 = 25,
  // with the point 4 away to the side.
  EXPECT_NEAR(closestPathPoint(path, engine::Vec3(25, 4, 0), &nearest), 25.0f, kTolerance);
  expectNear(nearest, engine::Vec3(25, 0, 0));
  // Past the end of the path the answer stops at the last point, so x = 45 gives 30.
  EXPECT_NEAR(closestPathPoint(path, engine::Vec3(45, 3, 0), &nearest), 30.0f, kTolerance);
  expectNear(nearest, engine::Vec3(30, 0, 0));
  // An empty path gives a length of 0; callers should not read the nearest point in that case, as
  // nothing is checked about it.
  EXPECT_EQ(closestPathPoint({}, engine::Vec3(1, 2, 3), &nearest), 0.0f);
}

TEST(Projection, KeepsAVerticalLineFinite) {
  // Both points have x = 5, so a method based on the slope would divide by zero.
  const engine::Vec2 foot = projectPointOnLine({5, 0}, {5, 10}, {0, 3});
  EXPECT_NEAR(foot.x, 5.0f, kTolerance);
  EXPECT_NEAR(foot.y, 3.0f, kTolerance);
  // The line goes on beyond its two points: they span x from 0 to 2, yet the foot lies at 7.
  expectNear(projectPointOnLine3D({0, 0, 0}, {2, 0, 0}, {7, 5, 1}), engine::Vec3(7, 0, 0));
}

TEST(DecomposeTransform, SplitsRotationScaleAndTranslation) {
  const engine::Quaternion rotation = quaternionFromEulerDegrees(20.0f, 30.0f, 40.0f);
  engine::Mat4 m = engine::Mat4::createTranslation(1, 2, 3);
  m.rotate(rotation);
  engine::Vec3 translation, scale;
  engine::Quaternion found;
  decomposeTransform(m, translation, found, scale);
  expectNear(translation, engine::Vec3(1, 2, 3));
  expectNear(scale, engine::Vec3(1, 1, 1));
  expectSameRotation(found, rotation);

  // Scaling after the rotation stretches the matrix's own x axis. The rotation has to be found
  // after that stretch is divided out, so it must equal the earlier one.
  m.scale(2, 1, 1);
  decomposeTransform(m, translation, found, scale);
  expectNear(scale, engine::Vec3(2, 1, 1));
  expectSameRotation(found, rotation);
}

TEST(InterpolateTranslation, BlendsTheMatricesUpDirections) {
  engine::Mat4 a = engine::Mat4::createTranslation(100, 0, 0);
  engine::Mat4 b = engine::Mat4::createTranslation(0, 50, 0);
  // A quarter turn about z takes the up direction (0, 1, 0) to (-1, 0, 0).
  b.rotate(engine::Quaternion::createFromAxisAngle(engine::Vec3(0, 0, 1), static_cast<float>(M_PI / 2)));
  // Up directions (0, 1, 0) and (−1, 0, 0), whatever the translations.
  expectNear(interpolateTranslation(0.0f, a, b), engine::Vec3(0, 1, 0));
  // The blend is linear and not normalised: halfway it is only about 0.71 long, so callers that
  // need a direction must scale it themselves.
  expectNear(interpolateTranslation(0.5f, a, b), engine::Vec3(-0.5f, 0.5f, 0));
  expectNear(interpolateTranslation(1.0f, a, b), engine::Vec3(-1, 0, 0));
}

struct EulerCase {
  const char* name;
  engine::Vec3 degrees;
};

class EulerRoundTrip : public ::testing::TestWithParam<EulerCase> {};

TEST_P(EulerRoundTrip, ComesBackFromItsQuaternion) {
  // Comparing angles rather than quaternions requires each case to stay inside the range the
  // conversion returns. With y near 90 degrees the x and z turns become hard to tell apart, so 85
  // is a demanding case.
  expectNear(quaternionToEulerDegrees(eulerToQuaternion(GetParam().degrees)), GetParam().degrees, 0.01f);
}

INSTANTIATE_TEST_SUITE_P(Euler, EulerRoundTrip,
                         ::testing::Values(EulerCase{"Zero", {0, 0, 0}}, EulerCase{"XOnly", {45, 0, 0}},
                                           EulerCase{"ZOnly", {0, 0, -30}}, EulerCase{"All", {10, 20, 30}},
                                           EulerCase{"NearTheYLimit", {-60, 85, 120}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Euler, TheTwoConversionsTurnZOppositeWaysAndAgreeOtherwise) {
  expectSameRotation(eulerToQuaternionXYZ(0, 0, 30), quaternionFromEulerDegrees(0, 0, -30));
  expectSameRotation(eulerToQuaternion({40, 0, 0}), quaternionFromEulerVec3({40, 0, 0}));
  expectSameRotation(eulerToQuaternion({0, 40, 0}), quaternionFromEulerVec3({0, 40, 0}));
  // quaternionFromEulerDegrees applies z first, then x, then y.
  const engine::Quaternion combined = quaternionFromEulerDegrees(30, 40, 50);
  // In a quaternion product the right-hand factor is applied first, so the order z, x, y is
  // written from right to left.
  const engine::Quaternion ordered = quaternionFromEulerDegrees(0, 40, 0) * quaternionFromEulerDegrees(30, 0, 0) *
                                     quaternionFromEulerDegrees(0, 0, 50);
  expectSameRotation(combined, ordered);
}

TEST(QuaternionAngle, IsTheAngleBetweenTwoRotations) {
  const engine::Quaternion a = quaternionFromEulerDegrees(0, 10, 0);
  const engine::Quaternion b = quaternionFromEulerDegrees(0, 70, 0);
  // The result is in radians: 70 - 10 = 60 degrees, about 1.047.
  EXPECT_NEAR(quaternionAngle(a, b), 60.0f * 0.017453292f, kTolerance);
  EXPECT_NEAR(quaternionAngle(a, a), 0.0f, 0.01f);
}

TEST(LookAt, TurnsTheZAxisFromTheTargetToTheViewer) {
  // The arguments are viewer, target and up. The z axis ends up pointing back at the viewer, not
  // forward to the target.
  const engine::Quaternion q = lookAtQuaternion({0, 0, 10}, {0, 0, 0}, {0, 1, 0});
  expectNear(q * engine::Vec3(0, 0, 1), engine::Vec3(0, 0, 1));
  const engine::Quaternion side = lookAtQuaternion({5, 0, 0}, {0, 0, 0}, {0, 1, 0});
  expectNear(side * engine::Vec3(0, 0, 1), engine::Vec3(1, 0, 0));
  expectNear(side * engine::Vec3(0, 1, 0), engine::Vec3(0, 1, 0));
}

TEST(EaseInOutQuad, StartsHalfwayAndEndsOnTheMark) {
  EXPECT_FLOAT_EQ(easeInOutQuad(0.0f), 0.0f);
  // The first half follows 2t², so 0.25 gives 0.125. The second half mirrors it as 1 - 2(1 - t)²,
  // so 0.75 gives 0.875, and the two meet at 0.5.
  EXPECT_FLOAT_EQ(easeInOutQuad(0.25f), 0.125f);
  EXPECT_FLOAT_EQ(easeInOutQuad(0.5f), 0.5f);
  EXPECT_FLOAT_EQ(easeInOutQuad(0.75f), 0.875f);
  EXPECT_FLOAT_EQ(easeInOutQuad(1.0f), 1.0f);
}

TEST(SplitString, KeepsEmptyPiecesButNoTrailingOne) {
  // The two commas in a row keep an empty piece between them, while the final comma adds no fourth
  // piece.
  EXPECT_EQ(splitString("a,,b,", ','), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(splitString("", ','), std::vector<std::string>{});
  EXPECT_EQ(splitString("one", ','), std::vector<std::string>{"one"});
}

}  // namespace
