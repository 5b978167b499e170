/*
 * Checks the 2D vector helpers that work with angles, lines and interpolation. Angles are in
 * radians and grow anticlockwise with y pointing up, a convention shared by forAngle,
 * rotateByAngle and both forms of getAngle. Tables of named cases drive the geometric functions,
 * including degenerate input such as zero vectors and lines of no length. Plain tests cover
 * lengths, exact equality and the ends of lerp.
 */
#include <gtest/gtest.h>

#include "engine/math/MathTestSupport.h"
#include "engine/math/Vec2.h"

namespace {

using engine::kPi;
using engine::Vec2;

struct ForAngleCase {
  const char* name;
  float angle;
  Vec2 expected;
};

class Vec2ForAngle : public ::testing::TestWithParam<ForAngleCase> {};

TEST_P(Vec2ForAngle, IsCosineSine) {
  const ForAngleCase& c = GetParam();
  // The default tolerance is needed even for quarter turns: kPi / 2 is a rounded float, so its
  // cosine is not exactly 0.
  EXPECT_TRUE(mathtest::near(Vec2::forAngle(c.angle), c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Vec2ForAngle,
    ::testing::Values(ForAngleCase{"Zero", 0.0f, {1.0f, 0.0f}}, ForAngleCase{"QuarterTurn", kPi / 2, {0.0f, 1.0f}},
                      ForAngleCase{"HalfTurn", kPi, {-1.0f, 0.0f}},
                      // A game direction of 45 degrees points down-right: forAngle of minus the angle.
                      ForAngleCase{"GameDirection45", -kPi / 4, {0.70710678f, -0.70710678f}}),
    mathtest::CaseName());

// A point, the pivot it turns about, the angle in radians and where it should end up.
struct RotateCase {
  const char* name;
  Vec2 point;
  Vec2 pivot;
  float angle;
  Vec2 expected;
};

class Vec2RotateByAngle : public ::testing::TestWithParam<RotateCase> {};

TEST_P(Vec2RotateByAngle, TurnsAnticlockwiseAboutPivot) {
  const RotateCase& c = GetParam();
  // Looser than the default because coordinates reach 100, where neighbouring floats are already
  // about 7.6e-6 apart.
  EXPECT_TRUE(mathtest::near(c.point.rotateByAngle(c.pivot, c.angle), c.expected, 1e-4f));
}

// The offset from the pivot is what turns. In QuarterTurnAboutOffCentrePivot it is (2, 0), which
// becomes (0, 2), and adding the pivot (3, 3) gives (3, 5).
INSTANTIATE_TEST_SUITE_P(
    Cases, Vec2RotateByAngle,
    ::testing::Values(RotateCase{"UnitXQuarterTurnAboutOrigin", {1, 0}, Vec2::ZERO, kPi / 2, {0, 1}},
                      // A joystick rotated by 90 degrees turns a drag to the right into "up".
                      RotateCase{
                          "DragRightWithRotation90", {100, 0}, Vec2::ZERO, engine::degreesToRadians(90), {0, 100}},
                      RotateCase{"HalfTurnAboutPivot", {2, 1}, {1, 1}, kPi, {0, 1}},
                      RotateCase{"NegativeAngleTurnsClockwise", {0, 1}, Vec2::ZERO, -kPi / 2, {1, 0}},
                      RotateCase{"QuarterTurnAboutOffCentrePivot", {5, 3}, {3, 3}, kPi / 2, {3, 5}},
                      RotateCase{"PivotItselfStays", {3, 4}, {3, 4}, 1.0f, {3, 4}}),
    mathtest::CaseName());

// Line one runs through a and b, line two through c and d. The expected s and t are compared just
// where intersects is true; the other rows hold placeholders.
struct LineCase {
  const char* name;
  Vec2 a, b, c, d;
  bool intersects;
  float s, t;
};

class Vec2IsLineIntersect : public ::testing::TestWithParam<LineCase> {};

// s is the position along a to b and t along c to d, with 0 at the first point and 1 at the
// second. The lines are treated as endless, so true does not mean that the segments meet: a caller
// who needs that must check that s and t lie between 0 and 1.
TEST_P(Vec2IsLineIntersect, GivesPositionsAlongBothLines) {
  const LineCase& c = GetParam();
  // A value that no case expects, so a write to the outputs on failure would show.
  const float untouched = -12345.0f;
  float s = untouched, t = untouched;
  ASSERT_EQ(Vec2::isLineIntersect(c.a, c.b, c.c, c.d, &s, &t), c.intersects);
  if (c.intersects) {
    EXPECT_NEAR(s, c.s, 1e-6f);
    EXPECT_NEAR(t, c.t, 1e-6f);
  } else {
    EXPECT_EQ(s, untouched);
    EXPECT_EQ(t, untouched);
  }
}

// In EdgeBeyondB the lines cross at (3, 0), three lengths of ab from a and halfway up cd, giving 3
// and 0.5. In BeyondD the crossing (1, 0) lies one length before c, so t is −1. Parallel,
// collinear and zero-length lines have no single crossing and give false.
INSTANTIATE_TEST_SUITE_P(
    Cases, Vec2IsLineIntersect,
    ::testing::Values(LineCase{"CrossInsideBoth", {0, 0}, {2, 0}, {1, -1}, {1, 1}, true, 0.5f, 0.5f},
                      LineCase{"ExactlyAtB", {0, 0}, {1, 0}, {1, -1}, {1, 1}, true, 1.0f, 0.5f},
                      // The deletion test's probe: an edge beyond B gives S > 1.
                      LineCase{"EdgeBeyondB", {0, 0}, {1, 0}, {3, -1}, {3, 1}, true, 3.0f, 0.5f},
                      LineCase{"EdgeBehindA", {0, 0}, {1, 0}, {-2, -1}, {-2, 1}, true, -2.0f, 0.5f},
                      LineCase{"BeyondD", {0, 0}, {2, 0}, {1, 1}, {1, 2}, true, 0.5f, -1.0f},
                      LineCase{"Slanted", {0, 0}, {4, 4}, {0, 4}, {4, 0}, true, 0.5f, 0.5f},
                      LineCase{"Parallel", {0, 0}, {1, 0}, {0, 1}, {1, 1}, false, 0, 0},
                      LineCase{"Collinear", {0, 0}, {1, 0}, {2, 0}, {3, 0}, false, 0, 0},
                      LineCase{"FirstLineIsAPoint", {1, 1}, {1, 1}, {0, 0}, {2, 2}, false, 0, 0},
                      LineCase{"SecondLineIsAPoint", {0, 0}, {2, 0}, {1, 0}, {1, 0}, false, 0, 0}),
    mathtest::CaseName());

TEST(Vec2IsLineIntersect, OutputsAreOptional) { EXPECT_TRUE(Vec2::isLineIntersect({0, 0}, {2, 0}, {1, -1}, {1, 1})); }

// The expected angle is the turn that takes from to to.
struct AngleCase {
  const char* name;
  Vec2 from, to;
  float expected;
};

class Vec2GetAngle : public ::testing::TestWithParam<AngleCase> {};

TEST_P(Vec2GetAngle, IsSignedAnticlockwise) {
  const AngleCase& c = GetParam();
  EXPECT_NEAR(c.from.getAngle(c.to), c.expected, 1e-6f);
}

// Swapping the vectors flips the sign, as the first and third rows show. Opposite vectors could be
// read as a half turn either way; the positive one is expected. A zero vector has no direction and
// gives 0 rather than NaN.
INSTANTIATE_TEST_SUITE_P(Cases, Vec2GetAngle,
                         ::testing::Values(AngleCase{"QuarterAnticlockwise", {1, 0}, {0, 1}, kPi / 2},
                                           AngleCase{"QuarterClockwise", {1, 0}, {0, -1}, -kPi / 2},
                                           AngleCase{"BackFromY", {0, 1}, {1, 0}, -kPi / 2},
                                           AngleCase{"LengthsDoNotMatter", {3, 0}, {0, 5}, kPi / 2},
                                           AngleCase{"Opposite", {1, 0}, {-1, 0}, kPi},
                                           AngleCase{"Same", {2, 2}, {1, 1}, 0.0f},
                                           AngleCase{"FromZeroVector", {0, 0}, {1, 0}, 0.0f},
                                           AngleCase{"ToZeroVector", {1, 0}, {0, 0}, 0.0f}),
                         mathtest::CaseName());

// The point lies in the second quadrant. An arctangent of y / x alone would give −kPi / 4, so the
// signs of both components have to be used.
TEST(Vec2, OwnAngleIsAtan2) { EXPECT_NEAR(Vec2(-1, 1).getAngle(), 3 * kPi / 4, 1e-6f); }

TEST(Vec2, NormalizeKeepsZeroAndScalesOthersToUnit) {
  Vec2 zero = Vec2::ZERO;
  zero.normalize();
  EXPECT_EQ(zero, Vec2::ZERO);
  EXPECT_TRUE(mathtest::near(Vec2(3, 4).getNormalized(), Vec2(0.6f, 0.8f)));
  EXPECT_EQ(Vec2(3, 4).length(), 5.0f);
  // The difference is (3, 4), so the distance is 5.
  EXPECT_EQ(Vec2(1, 1).distance(Vec2(4, 5)), 5.0f);
}

TEST(Vec2, EqualsIsExact) {
  EXPECT_TRUE(Vec2(0.1f, 0.2f).equals(Vec2(0.1f, 0.2f)));
  // Near 2 the step between neighbouring floats is about 2.4e-7, so the two y values differ by the
  // smallest possible amount and must still be unequal.
  EXPECT_FALSE(Vec2(1.0f, 2.0f).equals(Vec2(1.0f, 2.0f + 2.4e-7f)));
}

TEST(Vec2, LerpReachesBothEnds) {
  Vec2 a(1, 2), b(5, -2);
  EXPECT_EQ(a.lerp(b, 0.0f), a);
  EXPECT_EQ(a.lerp(b, 1.0f), b);
  // A quarter of the way along (4, -4) adds (1, -1) to (1, 2).
  EXPECT_EQ(a.lerp(b, 0.25f), Vec2(2, 1));
}

}  // namespace
