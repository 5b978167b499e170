/*
 * Pins down the conventions of the 4×4 matrix: column-major storage, column vectors, and the right
 * operand applied first. Later tests build on these: matrices are composed from translation,
 * rotation and scale, then inverted, decomposed or changed in place, and compared within a
 * tolerance. Projection and view matrices are checked by where they send known points, not by
 * their entries. Most groups pair a table of named cases with one parameterised body, so a new
 * case needs only a new row. The last group ties the matrix to the clockwise degrees used for a
 * node's 2D rotation.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/math/Mat4.h"
#include "engine/math/MathTestSupport.h"

namespace {

using engine::kPi;
using engine::Mat4;
using engine::Quaternion;
using engine::Vec3;
using engine::Vec4;

// A point is scaled first, then turned, then moved. This is the order decompose() has to undo, so
// the round-trip tests rely on it.
Mat4 composeTRS(const Vec3& translation, const Quaternion& rotation, const Vec3& scale) {
  return Mat4::createTranslation(translation) * Mat4::createRotation(rotation) * Mat4::createScale(scale);
}

TEST(Mat4Layout, IsColumnMajorWithTranslationInTwelveToFourteen) {
  Mat4 translation = Mat4::createTranslation(1, 2, 3);
  EXPECT_EQ(translation.m[12], 1.0f);
  EXPECT_EQ(translation.m[13], 2.0f);
  EXPECT_EQ(translation.m[14], 3.0f);
  EXPECT_EQ(translation.getTranslation(), Vec3(1, 2, 3));
  EXPECT_EQ(Mat4(), Mat4({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
  EXPECT_TRUE(Mat4().isIdentity());
  EXPECT_FALSE(translation.isIdentity());
  // The first column is where the x axis goes: a quarter turn about z sends it to +y.
  Mat4 quarterTurn = Mat4::createRotation(Vec3::UNIT_Z, kPi / 2);
  // m[1] is the y part of the first column, sin 90° = 1. m[4] is the x part of the second column,
  // -sin 90° = -1. A row-major layout would swap the two signs.
  EXPECT_NEAR(quarterTurn.m[1], 1.0f, 1e-6f);
  EXPECT_NEAR(quarterTurn.m[4], -1.0f, 1e-6f);
}

TEST(Mat4Transform, PointsMoveAndVectorsDoNot) {
  Mat4 translation = Mat4::createTranslation(5, 5, 5);
  EXPECT_EQ(translation.transformPoint(Vec3(1, 2, 3)), Vec3(6, 7, 8));
  EXPECT_EQ(translation.transformVector(Vec3(1, 2, 3)), Vec3(1, 2, 3));
  EXPECT_EQ(translation * Vec4(1, 2, 3, 1), Vec4(6, 7, 8, 1));
  // The translation is multiplied by w, so with w = 2 each part moves by 10 instead of 5. That is
  // also why vectors, taken with w = 0, stay put.
  EXPECT_EQ(translation * Vec4(1, 2, 3, 2), Vec4(11, 12, 13, 2));
  Mat4 scale = Mat4::createScale(2, 3, 4);
  EXPECT_EQ(scale.transformVector(Vec3(1, 1, 1)), Vec3(2, 3, 4));
}

TEST(Mat4Product, RightOperandIsAppliedFirst) {
  // A point is transformed by b first, then by a.
  Mat4 a = Mat4::createTranslation(1, 0, 0);
  Mat4 b = Mat4::createRotation(Vec3::UNIT_Y, kPi / 2);
  // The turn takes (0, 0, 1) to (1, 0, 0) and the move then gives (2, 0, 0). In the other order
  // the result would be (1, 0, -1), so this point tells the two orders apart.
  Vec3 p(0, 0, 1);
  EXPECT_TRUE(mathtest::near((a * b).transformPoint(p), a.transformPoint(b.transformPoint(p))));
  EXPECT_TRUE(mathtest::near((a * b).transformPoint(p), Vec3(2, 0, 0)));
  Mat4 inPlace = a;
  // multiply() puts its argument on the right, the same as a * b.
  inPlace.multiply(b);
  EXPECT_EQ(inPlace, a * b);
}

struct MatrixCase {
  const char* name;
  Mat4 matrix;
};

// The raw arrays are written column by column, so the sheared matrix has its translation (4, 5, 6)
// in the last group. The general projective one has the bottom row (1, 0, 1, 4), which would
// expose an inverse that takes that row to be (0, 0, 0, 1).
std::vector<MatrixCase> invertibleMatrices() {
  return {
      {"Identity", Mat4()},
      {"Translation", Mat4::createTranslation(1, -2, 3)},
      {"RotationAboutSlantedAxis", Mat4::createRotation(Vec3(1, 2, 3), 0.7f)},
      {"MirroringScale", Mat4::createScale(2, 0.5f, -3)},
      {"TranslatedRotatedScaled",
       composeTRS({10, -20, 30}, Quaternion::createFromAxisAngle({0, 1, 1}, 2.0f), {0.25f, 4, 1.5f})},
      {"Sheared", Mat4({1, 0.5f, 0, 0, 0.2f, 1, 0.3f, 0, 0, 0.1f, 1, 0, 4, 5, 6, 1})},
      {"ScreenOrthographic", Mat4::createOrthographicOffCenter(0, 1136, 0, 640, -1024, 1024)},
      {"Perspective", Mat4::createPerspective(60, 1.5f, 0.5f, 200)},
      {"LookAt", Mat4::createLookAt({3, 4, 5}, {0, 1, 0}, Vec3::UNIT_Y)},
      {"GeneralProjective", Mat4({2, 1, 0, 1, -1, 3, 1, 0, 0, 2, 1, 1, 1, 0, -2, 4})},
  };
}

class Mat4Inverse : public ::testing::TestWithParam<MatrixCase> {};

TEST_P(Mat4Inverse, ProductWithOriginalIsIdentity) {
  const Mat4& original = GetParam().matrix;
  Mat4 inverse = original;
  // inverse() works in place and reports success, hence the copy. It is an ASSERT because the
  // products below mean nothing if no inverse was found.
  ASSERT_TRUE(inverse.inverse());
  EXPECT_EQ(inverse, original.getInversed());
  EXPECT_TRUE(mathtest::near(inverse * original, Mat4::IDENTITY, 1e-4f));
  EXPECT_TRUE(mathtest::near(original * inverse, Mat4::IDENTITY, 1e-4f));
}

INSTANTIATE_TEST_SUITE_P(Cases, Mat4Inverse, ::testing::ValuesIn(invertibleMatrices()), mathtest::CaseName());

class Mat4SingularInverse : public ::testing::TestWithParam<MatrixCase> {};

// When there is no inverse, getInversed() hands back the matrix itself, so only the bool from
// inverse() tells a caller that it failed.
TEST_P(Mat4SingularInverse, FailsAndLeavesMatrixUnchanged) {
  const Mat4& singular = GetParam().matrix;
  Mat4 copy = singular;
  EXPECT_FALSE(copy.inverse());
  EXPECT_EQ(copy, singular);
  EXPECT_EQ(singular.getInversed(), singular);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Mat4SingularInverse,
    ::testing::Values(MatrixCase{"Zero", Mat4::ZERO}, MatrixCase{"FlattenedZ", Mat4::createScale(1, 1, 0)},
                      MatrixCase{"TwoEqualColumns", Mat4({1, 2, 3, 0, 1, 2, 3, 0, 0, 0, 1, 0, 0, 0, 0, 1})}),
    mathtest::CaseName());

TEST(Mat4Determinant, IsScaleVolumeWithMirrorSign) {
  // Scaling by 2, 3 and 4 makes a unit cube 24 times larger, and mirroring one axis flips the
  // sign. Rotation and translation leave volume alone, so with unit scale the determinant stays 1.
  EXPECT_FLOAT_EQ(Mat4::createScale(2, 3, 4).determinant(), 24.0f);
  EXPECT_FLOAT_EQ(Mat4::createScale(2, 3, -4).determinant(), -24.0f);
  EXPECT_NEAR(composeTRS({7, 8, 9}, Quaternion({1, 1, 1}, 1.0f), {1, 1, 1}).determinant(), 1.0f, 1e-5f);
}

struct DecomposeCase {
  const char* name;
  Vec3 scale;
  Vec3 axis;
  // In radians, about the axis above, which need not be of unit length.
  float angle;
  Vec3 translation;
};

class Mat4Decompose : public ::testing::TestWithParam<DecomposeCase> {};

TEST_P(Mat4Decompose, RoundTripsScaleRotationTranslation) {
  const DecomposeCase& c = GetParam();
  Quaternion rotation = Quaternion::createFromAxisAngle(c.axis, c.angle);
  Mat4 composed = composeTRS(c.translation, rotation, c.scale);

  Vec3 scale, translation;
  // Filled with a value no rotation has, so a decompose() that reports success without writing the
  // quaternion is caught.
  Quaternion decomposed(9, 9, 9, 9);
  ASSERT_TRUE(composed.decompose(&scale, &decomposed, &translation));
  EXPECT_TRUE(mathtest::near(scale, c.scale, 1e-5f));
  // A quaternion and its negative are the same turn, so the comparison is by rotation and not by
  // component.
  EXPECT_TRUE(mathtest::sameRotation(decomposed, rotation, 1e-5f));
  EXPECT_EQ(translation, c.translation);
  EXPECT_TRUE(mathtest::near(composeTRS(translation, decomposed, scale), composed, 1e-4f));

  // The single getters must agree with what decompose() gives for the same matrix.
  EXPECT_TRUE(mathtest::near(composed.getScale(), c.scale, 1e-5f));
  EXPECT_TRUE(mathtest::sameRotation(composed.getRotation(), rotation, 1e-5f));
}

// A half turn has w = cos 90° = 0, so its quaternion cannot be found by dividing by w; the three
// axes each put the whole weight on a different component. The nearly half turn has w of about
// 0.005. The small uniform scale has a determinant of only 1e-9 and must still count as
// decomposable.
INSTANTIATE_TEST_SUITE_P(
    Cases, Mat4Decompose,
    ::testing::Values(DecomposeCase{"Identity", {1, 1, 1}, Vec3::UNIT_X, 0, Vec3::ZERO},
                      DecomposeCase{"TranslationOnly", {1, 1, 1}, Vec3::UNIT_X, 0, {5, -6, 7}},
                      // A rotation scaled by 2 on x gives scale (2, 1, 1) and the same rotation.
                      DecomposeCase{"RotationScaledOnX", {2, 1, 1}, Vec3::UNIT_Y, kPi / 2, Vec3::ZERO},
                      DecomposeCase{"AllThree", {0.5f, 3, 1.5f}, {1, 1, 0}, 1.2f, {10, -20, 30}},
                      DecomposeCase{"SmallUniformScale", {1e-3f, 1e-3f, 1e-3f}, {0, 0, 1}, 0.3f, {1, 2, 3}},
                      DecomposeCase{"HalfTurnAboutX", {1, 2, 3}, Vec3::UNIT_X, kPi, Vec3::ZERO},
                      DecomposeCase{"HalfTurnAboutY", {1, 2, 3}, Vec3::UNIT_Y, kPi, Vec3::ZERO},
                      DecomposeCase{"HalfTurnAboutZ", {1, 2, 3}, Vec3::UNIT_Z, kPi, Vec3::ZERO},
                      DecomposeCase{"NearlyHalfTurnSlanted", {2, 2, 2}, {1, -2, 0.5f}, kPi - 0.01f, {0, 0, -1}}),
    mathtest::CaseName());

TEST(Mat4Decompose, MirrorPutsTheSignOnZAndStillRecomposes) {
  Quaternion rotation = Quaternion::createFromAxisAngle({0, 1, 0}, 0.5f);
  Mat4 mirrored = composeTRS({1, 2, 3}, rotation, {-2, 1, 1});
  Vec3 scale, translation;
  Quaternion decomposed;
  ASSERT_TRUE(mirrored.decompose(&scale, &decomposed, &translation));
  // Column lengths carry no sign, so which axis was mirrored cannot be recovered. Scale (-2, 1, 1)
  // comes back as (2, 1, -1) with an extra half turn about y in the rotation. For that reason the
  // rotation is not compared with the one put in; only the recomposed matrix is.
  EXPECT_TRUE(mathtest::near(scale, Vec3(2, 1, -1)));
  EXPECT_TRUE(mathtest::near(composeTRS(translation, decomposed, scale), mirrored, 1e-5f));
}

TEST(Mat4Decompose, ZeroScaleGivesNoRotationButStillScaleAndTranslation) {
  Mat4 flattened = composeTRS({4, 5, 6}, Quaternion({1, 0, 0}, 0.4f), {0, 1, 1});
  Vec3 scale, translation;
  Quaternion untouched(9, 9, 9, 9);
  // The x column has zero length and so no direction to read a rotation from. The quaternion is
  // left as it was, while scale and translation are written even though the result is false.
  // getRotation() has no way to report this and gives the identity.
  EXPECT_FALSE(flattened.decompose(&scale, &untouched, &translation));
  EXPECT_EQ(untouched, Quaternion(9, 9, 9, 9));
  EXPECT_TRUE(mathtest::near(scale, Vec3(0, 1, 1)));
  EXPECT_EQ(translation, Vec3(4, 5, 6));
  EXPECT_TRUE(flattened.getRotation().isIdentity());
  // Outputs are optional.
  EXPECT_TRUE(Mat4::createTranslation(1, 2, 3).decompose(nullptr, nullptr, nullptr));
}

struct PostMultiplyCase {
  const char* name;
  // Applied to an identity matrix, so the result is just the product of the steps in call order.
  void (*build)(Mat4&);
  Mat4 expected;
  Vec3 point;
  Vec3 transformed;
};

class Mat4InstanceOperations : public ::testing::TestWithParam<PostMultiplyCase> {};

TEST_P(Mat4InstanceOperations, PostMultiply) {
  const PostMultiplyCase& c = GetParam();
  Mat4 m;
  c.build(m);
  EXPECT_TRUE(mathtest::near(m, c.expected, 1e-6f));
  // The point is worked out by hand, so this check does not depend on the matrix product used to
  // build the expected matrix.
  EXPECT_TRUE(mathtest::near(m.transformPoint(c.point), c.transformed, 1e-5f));
}

// Each in-place call multiplies on the right, so the last call made is the first to act on a
// point. Between them these builders also use the different overloads: three numbers or a Vec3,
// one factor or three, axis and angle or quaternion.
void translateThenRotate(Mat4& m) {
  m.translate(1, 2, 3);
  m.rotate(Vec3::UNIT_Z, kPi / 2);
}
void rotateThenTranslate(Mat4& m) {
  m.rotate(Vec3::UNIT_Z, kPi / 2);
  m.translate(Vec3(1, 2, 3));
}
void translateThenScale(Mat4& m) {
  m.translate(1, 2, 3);
  m.scale(2);
}
void scaleThenTranslate(Mat4& m) {
  m.scale(2, 2, 2);
  m.translate(1, 2, 3);
}
void translateThenRotateByQuaternion(Mat4& m) {
  m.translate(1, 2, 3);
  m.rotate(Quaternion(Vec3::UNIT_Z, kPi / 2));
}

// The order shows in the numbers. Rotating then translating moves (1, 0, 0) to (2, 2, 3) and turns
// that to (-2, 2, 3). Scaling then translating moves (1, 1, 1) to (2, 3, 4) and doubles it to (4,
// 6, 8), whereas translating then scaling gives (3, 4, 5).
std::vector<PostMultiplyCase> postMultiplyCases() {
  Mat4 t = Mat4::createTranslation(1, 2, 3);
  Mat4 r = Mat4::createRotation(Vec3::UNIT_Z, kPi / 2);
  Mat4 s = Mat4::createScale(2, 2, 2);
  return {
      // translate then rotate gives T·R: the point turns first, then moves.
      {"TranslateThenRotate", translateThenRotate, t * r, {1, 0, 0}, {1, 3, 3}},
      {"RotateThenTranslate", rotateThenTranslate, r * t, {1, 0, 0}, {-2, 2, 3}},
      {"TranslateThenScale", translateThenScale, t * s, {1, 1, 1}, {3, 4, 5}},
      {"ScaleThenTranslate", scaleThenTranslate, s * t, {1, 1, 1}, {4, 6, 8}},
      {"TranslateThenRotateByQuaternion", translateThenRotateByQuaternion, t * r, {0, 1, 0}, {0, 2, 3}},
  };
}

INSTANTIATE_TEST_SUITE_P(Cases, Mat4InstanceOperations, ::testing::ValuesIn(postMultiplyCases()), mathtest::CaseName());

struct OrthographicCase {
  const char* name;
  // The near and far values are distances in front of the eye and may be negative: -1024 puts the
  // near plane behind it, at z = 1024.
  float left, right, bottom, top, zNear, zFar;
};

class Mat4OrthographicOffCenter : public ::testing::TestWithParam<OrthographicCase> {};

TEST_P(Mat4OrthographicOffCenter, MapsBoxCornersToUnitCube) {
  const OrthographicCase& c = GetParam();
  Mat4 projection = Mat4::createOrthographicOffCenter(c.left, c.right, c.bottom, c.top, c.zNear, c.zFar);
  // Eye space looks down −z: the near plane is at z = −near.
  EXPECT_TRUE(mathtest::near(projection * Vec4(c.left, c.bottom, -c.zNear, 1), Vec4(-1, -1, -1, 1)));
  EXPECT_TRUE(mathtest::near(projection * Vec4(c.right, c.top, -c.zFar, 1), Vec4(1, 1, 1, 1)));
  EXPECT_TRUE(mathtest::near(projection * Vec4(c.left, c.top, -c.zFar, 1), Vec4(-1, 1, 1, 1)));
  EXPECT_TRUE(mathtest::near(projection * Vec4(c.right, c.bottom, -c.zNear, 1), Vec4(1, -1, -1, 1)));
  // Depth is linear in an orthographic projection, so the point halfway between the planes lands
  // on 0. For the design screen that point is (568, 320, 0).
  Vec4 centre((c.left + c.right) / 2, (c.bottom + c.top) / 2, -(c.zNear + c.zFar) / 2, 1);
  EXPECT_TRUE(mathtest::near(projection * centre, Vec4(0, 0, 0, 1)));
}

INSTANTIATE_TEST_SUITE_P(Cases, Mat4OrthographicOffCenter,
                         ::testing::Values(OrthographicCase{"DesignScreen", 0, 1136, 0, 640, -1024, 1024},
                                           OrthographicCase{"OffCentre", -100, 300, -50, 25, 0.5f, 10},
                                           OrthographicCase{"Symmetric", -1, 1, -1, 1, 1, 3}),
                         mathtest::CaseName());

TEST(Mat4Orthographic, IsOffCentreAboutTheViewAxis) {
  EXPECT_EQ(Mat4::createOrthographic(800, 600, 1, 100),
            Mat4::createOrthographicOffCenter(-400, 400, -300, 300, 1, 100));
}

struct PerspectiveCase {
  const char* name;
  // The field of view is the full vertical angle in degrees, and aspect is width over height.
  float fieldOfView, aspect, zNear, zFar;
};

class Mat4Perspective : public ::testing::TestWithParam<PerspectiveCase> {};

TEST_P(Mat4Perspective, MapsFrustumCornersToUnitCube) {
  const PerspectiveCase& c = GetParam();
  Mat4 projection = Mat4::createPerspective(c.fieldOfView, c.aspect, c.zNear, c.zFar);
  // Half the height of the view at depth 1. At 90° it is 1, so with aspect 2 the near plane at 1
  // is 4 wide and 2 high, and the far plane at 10 is 40 by 20.
  float tanHalf = std::tan(engine::degreesToRadians(c.fieldOfView) / 2);
  // Divides by w to reach the unit cube. A negative w would mirror the point through the centre,
  // so its sign is checked as well.
  auto normalizedDevice = [&](float x, float y, float z) {
    Vec4 clip = projection * Vec4(x, y, z, 1);
    EXPECT_GT(clip.w, 0.0f);
    return engine::Vec3(clip.x / clip.w, clip.y / clip.w, clip.z / clip.w);
  };
  for (float depth : {c.zNear, c.zFar}) {
    float halfHeight = depth * tanHalf;
    float halfWidth = halfHeight * c.aspect;
    // The exact comparison is sound because depth is a copy of one of the two values.
    float expectedZ = depth == c.zNear ? -1.0f : 1.0f;
    SCOPED_TRACE(depth);
    EXPECT_TRUE(mathtest::near(normalizedDevice(halfWidth, halfHeight, -depth), Vec3(1, 1, expectedZ), 1e-4f));
    EXPECT_TRUE(mathtest::near(normalizedDevice(-halfWidth, -halfHeight, -depth), Vec3(-1, -1, expectedZ), 1e-4f));
    EXPECT_TRUE(mathtest::near(normalizedDevice(0, 0, -depth), Vec3(0, 0, expectedZ), 1e-4f));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Mat4Perspective,
                         ::testing::Values(PerspectiveCase{"RightAngleWide", 90, 2, 1, 10},
                                           PerspectiveCase{"Sixty", 60, 1136.0f / 640.0f, 0.5f, 200},
                                           PerspectiveCase{"NarrowTall", 30, 0.5f, 2, 50}),
                         mathtest::CaseName());

struct LookAtCase {
  const char* name;
  Vec3 eye, target, up;
  // A point in the world and, below it, the place where the view matrix must put it.
  Vec3 world;
  Vec3 view;
};

class Mat4LookAt : public ::testing::TestWithParam<LookAtCase> {};

TEST_P(Mat4LookAt, PutsEyeAtOriginLookingDownMinusZ) {
  const LookAtCase& c = GetParam();
  Mat4 view = Mat4::createLookAt(c.eye, c.target, c.up);
  EXPECT_TRUE(mathtest::near(view.transformPoint(c.eye), Vec3::ZERO, 1e-5f));
  // The target ends up straight ahead, at minus its distance from the eye. The eye and target
  // alone do not fix the roll about the view axis; the third point does.
  EXPECT_TRUE(mathtest::near(view.transformPoint(c.target), Vec3(0, 0, -c.eye.distance(c.target)), 1e-5f));
  EXPECT_TRUE(mathtest::near(view.transformPoint(c.world), c.view, 1e-5f));
}

// In the slanted case from plus x, right is (0, 1, -1)/√2 and up is (0, 1, 1)/√2. The world point
// (0, 0, -1) therefore lies 0.7071 to the right and 0.7071 down, 5 ahead. Looking straight down
// needs an up hint that is not y, as y would be parallel to the view.
INSTANTIATE_TEST_SUITE_P(
    Cases, Mat4LookAt,
    ::testing::Values(
        LookAtCase{"DefaultCamera", {0, 0, 5}, Vec3::ZERO, Vec3::UNIT_Y, {1, 2, 0}, {1, 2, -5}},
        // Looking down −x with y up, world −z is on the right.
        LookAtCase{"FromPlusX", {5, 0, 0}, Vec3::ZERO, Vec3::UNIT_Y, {0, 0, -1}, {1, 0, -5}},
        // Only the part of up across the view direction counts.
        LookAtCase{"SlantedUpHint", {0, 0, 5}, Vec3::ZERO, {0, 1, 1}, {1, 2, 0}, {1, 2, -5}},
        LookAtCase{"LongUpHint", {0, 0, 5}, Vec3::ZERO, {0, 3, 0}, {1, 2, 0}, {1, 2, -5}},
        LookAtCase{
            "SlantedUpHintFromPlusX", {5, 0, 0}, Vec3::ZERO, {0, 1, 1}, {0, 0, -1}, {0.70710678f, -0.70710678f, -5}},
        LookAtCase{"FromAboveWithMinusZUp", {0, 10, 0}, Vec3::ZERO, {0, 0, -1}, {0, 0, -1}, {0, 1, -10}},
        LookAtCase{"OffsetEye", {1, 2, 3}, {1, 2, 0}, Vec3::UNIT_Y, {2, 2, 0}, {1, 0, -3}}),
    mathtest::CaseName());

// A node's 2D rotation is in degrees, clockwise-positive: its matrix turns by minus that angle about
// z. Read as the affine (a, b, c, d, tx, ty) = (m[0], m[1], m[4], m[5], m[12], m[13]), such a node's
// transform must decompose as rotation = atan(−b / a) and x scale = ±√(a² + b²).
struct Mat4AffineCase {
  const char* name;
  float clockwiseDegrees;
  float scaleX, scaleY;
};

class Mat4NodeAffine : public ::testing::TestWithParam<Mat4AffineCase> {};

TEST_P(Mat4NodeAffine, DecomposesAsRotationAtanMinusBOverA) {
  const Mat4AffineCase& c = GetParam();
  float r = engine::degreesToRadians(c.clockwiseDegrees);
  // The angle is negated here, which puts the minus sign on b and not on m[4].
  Mat4 node = Mat4::createTranslation(30, 40, 0) * Mat4::createRotation(Vec3::UNIT_Z, -r) *
              Mat4::createScale(c.scaleX, c.scaleY, 1);
  float a = node.m[0], b = node.m[1], cc = node.m[4], d = node.m[5];
  EXPECT_NEAR(a, c.scaleX * std::cos(r), 1e-5f);
  EXPECT_NEAR(b, -c.scaleX * std::sin(r), 1e-5f);
  EXPECT_NEAR(cc, c.scaleY * std::sin(r), 1e-5f);
  EXPECT_NEAR(d, c.scaleY * std::cos(r), 1e-5f);
  EXPECT_EQ(node.m[12], 30.0f);
  EXPECT_EQ(node.m[13], 40.0f);
  // The x scale cancels out of b / a, even when negative: for the flipped case a = -1.732 and b =
  // 1, giving atan(0.577) = 30°. The arctangent only covers -90° to 90°, so the cases stay within
  // that range.
  EXPECT_NEAR(engine::radiansToDegrees(std::atan(-b / a)), c.clockwiseDegrees, 1e-3f);
  // The root loses the sign of the scale, so a flip has to be found some other way.
  EXPECT_NEAR(std::sqrt(a * a + b * b), std::fabs(c.scaleX), 1e-5f);
}

INSTANTIATE_TEST_SUITE_P(Cases, Mat4NodeAffine,
                         ::testing::Values(Mat4AffineCase{"Unrotated", 0, 1, 1},
                                           Mat4AffineCase{"Clockwise30", 30, 1, 1},
                                           Mat4AffineCase{"Anticlockwise45Scaled", -45, 2, 0.5f},
                                           Mat4AffineCase{"Clockwise80Scaled", 80, 1.5f, 3},
                                           Mat4AffineCase{"FlippedX", 30, -2, 1}),
                         mathtest::CaseName());

TEST(Mat4NodeAffine, ClockwiseQuarterTurnSendsLocalXDown) {
  Mat4 node = Mat4::createRotation(Vec3::UNIT_Z, -engine::degreesToRadians(90));
  EXPECT_TRUE(mathtest::near(node.transformPoint(Vec3::UNIT_X), Vec3(0, -1, 0), 1e-6f));
}

}  // namespace
