/*
 * Pins down the geometry of Rect, which is an origin corner plus a size: its edges, point and
 * rectangle hit tests, and the bounding union. Borders count as part of a rectangle in both hit
 * tests, so the tables pair a case exactly on an edge with one slightly past it. The union is
 * checked in both argument orders and through the in-place merge, which must all agree.
 */
#include <gtest/gtest.h>

#include "engine/math/MathTestSupport.h"
#include "engine/math/Rect.h"

namespace {

using engine::Rect;
using engine::Size;
using engine::Vec2;

TEST(Rect, EdgesAndMiddle) {
  // The edges follow from origin plus size: x runs from 10 to 10 + 30 = 40 with its middle at 25,
  // and y from 20 to 60 with its middle at 40.
  Rect r(10, 20, 30, 40);
  EXPECT_EQ(r.getMinX(), 10);
  EXPECT_EQ(r.getMidX(), 25);
  EXPECT_EQ(r.getMaxX(), 40);
  EXPECT_EQ(r.getMinY(), 20);
  EXPECT_EQ(r.getMidY(), 40);
  EXPECT_EQ(r.getMaxY(), 60);
  EXPECT_TRUE(r.equals(Rect(Vec2(10, 20), Size(30, 40))));
  // A height off by 0.001 is enough to make two rectangles unequal.
  EXPECT_FALSE(r.equals(Rect(10, 20, 30, 40.001f)));
}

struct ContainsCase {
  const char* name;
  Vec2 point;
  bool inside;
};

class RectContainsPoint : public ::testing::TestWithParam<ContainsCase> {};

TEST_P(RectContainsPoint, CountsEdgesAsInside) {
  const ContainsCase& c = GetParam();
  // Origin −50 and size 100 make the rectangle run from −50 to 50 on both axes, so it is centred
  // on zero.
  EXPECT_EQ(Rect(-50, -50, 100, 100).containsPoint(c.point), c.inside);
}

// A 100 × 100 touch area about a node's centre: 49 to the right is in, 51 is out.
INSTANTIATE_TEST_SUITE_P(
    Cases, RectContainsPoint,
    ::testing::Values(ContainsCase{"Centre", {0, 0}, true}, ContainsCase{"JustInside", {49, 0}, true},
                      ContainsCase{"JustOutside", {51, 0}, false}, ContainsCase{"OnRightEdge", {50, 0}, true},
                      ContainsCase{"OnLeftEdge", {-50, 10}, true}, ContainsCase{"OnCorner", {50, -50}, true},
                      ContainsCase{"BelowBottom", {0, -50.01f}, false}, ContainsCase{"AboveTop", {0, 50.01f}, false}),
    mathtest::CaseName());

struct IntersectCase {
  const char* name;
  Rect other;
  bool intersects;
};

class RectIntersectsRect : public ::testing::TestWithParam<IntersectCase> {};

// Asked both ways round, since the answer must not depend on which rectangle makes the call.
TEST_P(RectIntersectsRect, TouchingCounts) {
  const IntersectCase& c = GetParam();
  Rect r(0, 0, 10, 10);
  EXPECT_EQ(r.intersectsRect(c.other), c.intersects);
  EXPECT_EQ(c.other.intersectsRect(r), c.intersects);
}

// GapBelow ends at −5.01 + 5 = −0.01, just short of the edge at 0. EmptyOnEdge has no area, yet
// its single point at (10, 5) lies on the right edge and counts as touching.
INSTANTIATE_TEST_SUITE_P(Cases, RectIntersectsRect,
                         ::testing::Values(IntersectCase{"Overlapping", {5, 5, 10, 10}, true},
                                           IntersectCase{"Inside", {2, 2, 1, 1}, true},
                                           IntersectCase{"Same", {0, 0, 10, 10}, true},
                                           IntersectCase{"TouchingRightEdge", {10, 0, 5, 10}, true},
                                           IntersectCase{"TouchingTopEdge", {0, 10, 10, 5}, true},
                                           IntersectCase{"TouchingCorner", {10, 10, 5, 5}, true},
                                           IntersectCase{"GapOnRight", {10.01f, 0, 5, 10}, false},
                                           IntersectCase{"GapBelow", {0, -5.01f, 10, 5}, false},
                                           IntersectCase{"EmptyOnEdge", {10, 5, 0, 0}, true}),
                         mathtest::CaseName());

// Two rectangles and the smallest one that holds both.
struct UnionCase {
  const char* name;
  Rect a, b;
  Rect expected;
};

class RectUnion : public ::testing::TestWithParam<UnionCase> {};

TEST_P(RectUnion, MergeAndUnionWithRectGiveTheBoundingRect) {
  const UnionCase& c = GetParam();
  // A tolerance of 0 asks for exact values, which the whole-number coordinates in the table allow.
  EXPECT_TRUE(mathtest::near(c.a.unionWithRect(c.b), c.expected, 0));
  EXPECT_TRUE(mathtest::near(c.b.unionWithRect(c.a), c.expected, 0));
  // merge changes its object and the test parameter is const, so it runs on a copy.
  Rect merged = c.a;
  merged.merge(c.b);
  EXPECT_TRUE(mathtest::near(merged, c.expected, 0));
}

// Disjoint reaches 20 + 5 = 25 across and 30 + 5 = 35 up. NegativeSize starts at 10 and extends
// back to 0, so its lower corner is (0, 0); taking its origin as the minimum would wrongly give a
// union starting at 10. The result has a positive size again.
INSTANTIATE_TEST_SUITE_P(
    Cases, RectUnion,
    ::testing::Values(UnionCase{"Disjoint", {0, 0, 10, 10}, {20, 30, 5, 5}, {0, 0, 25, 35}},
                      UnionCase{"Nested", {0, 0, 10, 10}, {2, 2, 3, 3}, {0, 0, 10, 10}},
                      UnionCase{"Overlapping", {-5, -5, 10, 10}, {0, 0, 10, 10}, {-5, -5, 15, 15}},
                      // A union started from ZERO keeps the origin inside, even far from the rest.
                      UnionCase{"FromZeroKeepsOrigin", Rect::ZERO, {100, 200, 10, 10}, {0, 0, 110, 210}},
                      UnionCase{"FromZeroWithNegativeRect", Rect::ZERO, {-30, -40, 10, 10}, {-30, -40, 30, 40}},
                      UnionCase{"NegativeSize", {10, 10, -10, -10}, {20, 20, 5, 5}, {0, 0, 25, 25}}),
    mathtest::CaseName());

}  // namespace
