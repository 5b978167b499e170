/*
 * Checks the bounding boxes, planes, rays and view volume against each other on shapes small
 * enough to work out by hand. The ray table is run twice, first on an axis-aligned box and then on
 * the same box and ray moved together, so both kinds of box must give the same answer. The
 * view-volume table builds its planes from a projection matrix and then asks which boxes may be
 * culled.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/math/AABB.h"
#include "engine/math/Frustum.h"
#include "engine/math/MathTestSupport.h"
#include "engine/math/MathUtil.h"
#include "engine/math/OBB.h"
#include "engine/math/Plane.h"
#include "engine/math/Ray.h"

namespace {

using engine::AABB;
using engine::Frustum;
using engine::Mat4;
using engine::OBB;
using engine::Plane;
using engine::Quaternion;
using engine::Ray;
using engine::Vec3;

TEST(AABBTest, EmptyUntilSetAndMergingEmptyAddsNothing) {
  AABB box;
  EXPECT_TRUE(box.isEmpty());
  AABB point(Vec3(1, 2, 3), Vec3(1, 2, 3));
  EXPECT_FALSE(point.isEmpty()) << "a box of zero size stands for a point";
  // Merging into an empty box takes over the other box's corners, so no trace of the starting
  // values may remain.
  box.merge(point);
  EXPECT_TRUE(mathtest::near(box._min, Vec3(1, 2, 3)));
  box.merge(AABB());
  EXPECT_TRUE(mathtest::near(box._max, Vec3(1, 2, 3)));
  // Each axis is merged by itself: the minimum of (1, 2, 3) and (-1, 5, 0) is (-1, 2, 0), and the
  // maximum of (1, 2, 3) and (0, 6, 2) is (1, 6, 3).
  box.merge(AABB(Vec3(-1, 5, 0), Vec3(0, 6, 2)));
  EXPECT_TRUE(mathtest::near(box._min, Vec3(-1, 2, 0)));
  EXPECT_TRUE(mathtest::near(box._max, Vec3(1, 6, 3)));
  AABB empty;
  empty.transform(Mat4::createTranslation(5, 5, 5));
  EXPECT_TRUE(empty.isEmpty());
  EXPECT_FALSE(empty.intersects(box));
}

// Re-boxing at each level: a unit cube turned 45° about z twice (once per level) is not the
// cube turned 90° (which would be the unit cube again) but grows at each step.
TEST(AABBTest, TransformBoxesTheTurnedCornersAtEveryLevel) {
  Mat4 turn = Mat4::createRotation(Vec3::UNIT_Z, engine::kPi / 4);
  AABB box(Vec3(-1, -1, -1), Vec3(1, 1, 1));
  box.transform(turn);
  // The corner (1, -1) turns to x = cos 45° + sin 45° = √2. The second turn starts from a square
  // of half width √2, so it reaches √2 · √2 = 2.
  EXPECT_NEAR(box._max.x, std::sqrt(2.0f), 1e-5f);
  box.transform(turn);
  EXPECT_NEAR(box._max.x, 2.0f, 1e-5f);
  EXPECT_NEAR(box._max.z, 1.0f, 1e-5f);
  AABB once(Vec3(-1, -1, -1), Vec3(1, 1, 1));
  once.transform(turn * turn);
  EXPECT_NEAR(once._max.x, 1.0f, 1e-5f);
}

TEST(OBBTest, KeepsItsOrientationAndTakesTheScaleInItsExtents) {
  OBB box(AABB(Vec3(0, 0, 0), Vec3(2, 4, 6)));
  EXPECT_TRUE(mathtest::near(box._center, Vec3(1, 2, 3)));
  EXPECT_TRUE(mathtest::near(box._extents, Vec3(1, 2, 3)));
  // The scale acts first, then the turn, then the move. The centre (1, 2, 3) goes to (3, 2, 3),
  // then (-2, 3, 3), then (8, 3, 3).
  Mat4 m = Mat4::createTranslation(10, 0, 0);
  m.rotate(Vec3::UNIT_Z, engine::kPi / 2);
  m.scale(3, 1, 1);
  box.transform(m);
  EXPECT_TRUE(mathtest::near(box._xAxis, Vec3(0, 1, 0)));
  EXPECT_TRUE(mathtest::near(box._yAxis, Vec3(-1, 0, 0)));
  EXPECT_TRUE(mathtest::near(box._extents, Vec3(3, 2, 3)));
  EXPECT_TRUE(mathtest::near(box._center, Vec3(8, 3, 3), 1e-5f));
  // The box's own x axis now points along world y with half length 3, so from the centre at y = 3
  // it ends at y = 6.
  EXPECT_TRUE(box.containPoint(Vec3(8, 5.9f, 3)));
  EXPECT_FALSE(box.containPoint(Vec3(8, 6.1f, 3)));
}

struct RayBoxCase {
  const char* name;
  Vec3 origin;
  Vec3 direction;
  bool hits;
  // Compared only when hits is true; the 0 in a missing case is filler.
  float distance;
};

class RayBox : public ::testing::TestWithParam<RayBoxCase> {};

TEST_P(RayBox, MeetsTheBoxAtTheFirstPointOnTheRay) {
  const RayBoxCase& c = GetParam();
  AABB box(Vec3(-1, -1, -1), Vec3(1, 1, 1));
  Ray ray(c.origin, c.direction);
  float distance = -1;
  EXPECT_EQ(ray.intersects(box, &distance), c.hits);
  if (c.hits) {
    EXPECT_NEAR(distance, c.distance, 1e-5f);
  }
  // The same box turned and moved as an oriented box, with the ray moved alike.
  Mat4 m = Mat4::createTranslation(4, -2, 7);
  m.rotate(Vec3(1, 2, 3), 0.7f);
  OBB oriented(box);
  oriented.transform(m);
  // The matrix only turns and moves, so lengths are kept and the expected distance still holds.
  // The wider tolerance below allows for the extra rounding.
  ray.transform(m);
  float orientedDistance = -1;
  EXPECT_EQ(ray.intersects(oriented, &orientedDistance), c.hits);
  if (c.hits) {
    EXPECT_NEAR(orientedDistance, c.distance, 1e-4f);
  }
}

// The slanted ray enters at (-1, 0, -1), having gone 2 along x and 2 along z, which is √8. Its
// direction is not of unit length, so this also needs the ray to normalise it. A ray starting
// inside reports 0, not the distance to the way out.
const RayBoxCase kRayBoxCases[] = {
    {"StraightOn", {0, 0, 5}, {0, 0, -1}, true, 4},   {"Slanted", {-3, 0, -3}, {1, 0, 1}, true, std::sqrt(8.0f)},
    {"FromInside", {0.5f, 0, 0}, {1, 0, 0}, true, 0}, {"PointingAway", {0, 0, 5}, {0, 0, 1}, false, 0},
    {"Beside", {0, 2, 5}, {0, 0, -1}, false, 0},
};

INSTANTIATE_TEST_SUITE_P(Rays, RayBox, ::testing::ValuesIn(kRayBoxCases), mathtest::CaseName());

TEST(RayTest, EmptyBoxIsNeverHitAndPlanesAreMetBehindToo) {
  Ray ray(Vec3(0, 10, 0), Vec3(0, -2, 0));
  EXPECT_TRUE(mathtest::near(ray._direction, Vec3(0, -1, 0)));
  EXPECT_FALSE(ray.intersects(AABB()));
  // This is the plane y = 2, which is 8 below the ray's origin at y = 10. The distance is signed,
  // so the plane y = 12 behind the ray gives -2.
  Plane ground(Vec3(0, 1, 0), 2.0f);
  EXPECT_NEAR(ray.dist(ground), 8.0f, 1e-5f);
  EXPECT_TRUE(mathtest::near(ray.intersects(ground), Vec3(0, 2, 0)));
  Plane above(Vec3(0, 1, 0), Vec3(0, 12, 0));
  EXPECT_NEAR(ray.dist(above), -2.0f, 1e-5f);
  Ray parallel(Vec3(0, 10, 0), Vec3(1, 0, 0));
  // A parallel ray has no meeting point: the distance is infinite and the point returned is the
  // ray's own origin.
  EXPECT_TRUE(std::isinf(parallel.dist(ground)));
  EXPECT_TRUE(mathtest::near(parallel.intersects(ground), Vec3(0, 10, 0)));
}

TEST(PlaneTest, SidesFollowTheNormalAndThreePointsTurnByTheRightHand) {
  Plane plane(Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0));
  EXPECT_TRUE(mathtest::near(plane.getNormal(), Vec3(0, 0, 1)));
  EXPECT_EQ(plane.getSide(Vec3(3, 3, 1)), engine::PointSide::FRONT_PLANE);
  EXPECT_EQ(plane.getSide(Vec3(3, 3, -1)), engine::PointSide::BEHIND_PLANE);
  EXPECT_EQ(plane.getSide(Vec3(3, 3, 0)), engine::PointSide::IN_PLANE);
  // The normal has length 2, so both parts are halved and the plane is y = 2, 3 below the point at
  // y = 5.
  Plane scaled(Vec3(0, 2, 0), 4.0f);
  EXPECT_NEAR(scaled.dist2Plane(Vec3(0, 5, 0)), 3.0f, 1e-6f) << "the normal and distance are normalised together";
}

// A camera at the origin looking down −z, near 1, far 100, 90° field of view, square.
struct FrustumCase {
  const char* name;
  Vec3 min;
  Vec3 max;
  bool outside;
};

class FrustumBoxes : public ::testing::TestWithParam<FrustumCase> {};

TEST_P(FrustumBoxes, OutsideOnlyWhenWhollyBeyondAPlane) {
  const FrustumCase& c = GetParam();
  Frustum frustum;
  frustum.initFrustum(Mat4::createPerspective(90, 1, 1, 100));
  EXPECT_EQ(frustum.isOutOfFrustum(AABB(c.min, c.max)), c.outside);
}

// With a 90° view the sides lie as far from the axis as the depth, so at z = -10 the left side is
// at x = -10. The box above the top starts at y = 11.5, beyond the 11 reached at its deepest z.
// The largest box has no corner inside the volume and must still be kept.
const FrustumCase kFrustumCases[] = {
    {"PointInside", {0, 0, -50}, {0, 0, -50}, false},
    {"PointJustBeforeTheFarPlane", {0, 0, -99.9f}, {0, 0, -99.9f}, false},
    {"PointJustPastTheFarPlane", {0, 0, -100.1f}, {0, 0, -100.1f}, true},
    {"PointBeforeTheNearPlane", {0, 0, -0.9f}, {0, 0, -0.9f}, true},
    {"PointBehindTheCamera", {0, 0, 5}, {0, 0, 5}, true},
    {"PointJustInsideTheLeftSide", {-9.9f, 0, -10}, {-9.9f, 0, -10}, false},
    {"PointJustOutsideTheLeftSide", {-10.1f, 0, -10}, {-10.1f, 0, -10}, true},
    {"BoxStraddlingTheFarPlane", {-1, -1, -120}, {1, 1, -90}, false},
    {"BoxOutsideAboveTheTop", {-1, 11.5f, -11}, {1, 12, -10}, true},
    {"BoxHoldingTheWholeVolume", {-500, -500, -500}, {500, 500, 500}, false},
};

INSTANTIATE_TEST_SUITE_P(Boxes, FrustumBoxes, ::testing::ValuesIn(kFrustumCases), mathtest::CaseName());

TEST(FrustumTest, OrthographicVolumeAndAnOrientedBox) {
  Frustum frustum;
  frustum.initFrustum(Mat4::createOrthographicOffCenter(-10, 10, -5, 5, 1, 50));
  EXPECT_TRUE(frustum.containsPoint(Vec3(9, 4, -49)));
  EXPECT_FALSE(frustum.containsPoint(Vec3(11, 0, -10)));
  OBB turned(AABB(Vec3(-1, -1, -1), Vec3(1, 1, 1)));
  Mat4 m = Mat4::createTranslation(11.2f, 0, -10);
  m.rotate(Vec3::UNIT_Z, engine::kPi / 4);
  // Turned by 45°, the box reaches √2 to the left of its centre: 11.2 - 1.414 = 9.786, inside the
  // right side at 10. One unit further right it ends at 10.786, wholly outside.
  turned.transform(m);
  EXPECT_FALSE(frustum.isOutOfFrustum(turned)) << "its corner reaches back over the right side";
  turned._center.x += 1;
  EXPECT_TRUE(frustum.isOutOfFrustum(turned));
}

}  // namespace
