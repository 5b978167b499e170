/*
 * Checks Vec3 normalising, cross product, lengths and lerp. Normalising gets the closest look,
 * because very short vectors must either reach unit length or be left untouched.
 */
#include <gtest/gtest.h>

#include "engine/math/MathTestSupport.h"
#include "engine/math/Vec3.h"

namespace {

using engine::Vec3;

TEST(Vec3, NormalizeLeavesZeroVectorUnchanged) {
  Vec3 v = Vec3::ZERO;
  v.normalize();
  EXPECT_EQ(v, Vec3::ZERO);
  EXPECT_EQ(Vec3::ZERO.getNormalized(), Vec3::ZERO);
  // Too short to divide by safely: also left alone rather than turned into infinities.
  Vec3 tiny(1e-38f, 0.0f, 0.0f);
  // The square of 1e-38 is too small for a float and becomes 0, so a length computed in floats
  // would be 0 as well.
  tiny.normalize();
  EXPECT_EQ(tiny, Vec3(1e-38f, 0.0f, 0.0f));
}

TEST(Vec3, NormalizeGivesUnitLength) {
  EXPECT_TRUE(mathtest::near(Vec3(0, 3, -4).getNormalized(), Vec3(0, 0.6f, -0.8f)));
  // Short but still usable: the squares, near 1e-20, fit in a float, so this vector must not be
  // taken for zero.
  EXPECT_NEAR(Vec3(1e-10f, 2e-10f, 0).getNormalized().length(), 1.0f, 1e-6f);
}

TEST(Vec3, CrossIsRightHanded) {
  EXPECT_EQ(Vec3::UNIT_X.cross(Vec3::UNIT_Y), Vec3::UNIT_Z);
  EXPECT_EQ(Vec3::UNIT_Y.cross(Vec3::UNIT_Z), Vec3::UNIT_X);
  EXPECT_EQ(Vec3::UNIT_Z.cross(Vec3::UNIT_X), Vec3::UNIT_Y);
  EXPECT_EQ(Vec3::UNIT_Y.cross(Vec3::UNIT_X), -Vec3::UNIT_Z);
}

TEST(Vec3, LengthDistanceDotAndLerp) {
  Vec3 a(1, 2, 2), b(4, 6, 2);
  EXPECT_EQ(a.length(), 3.0f);
  // The difference is (3, 4, 0).
  EXPECT_EQ(a.distance(b), 5.0f);
  EXPECT_EQ(a.dot(b), 20.0f);
  EXPECT_EQ(a.lerp(b, 0.0f), a);
  EXPECT_EQ(a.lerp(b, 1.0f), b);
  EXPECT_EQ(a.lerp(b, 0.5f), Vec3(2.5f, 4.0f, 2.0f));
}

}  // namespace
