// Collision polygons and circles: editing, convexity, boxes, the pack and dictionary forms, and
// the Box2D fixture definitions, which must never hand Box2D a polygon its assertions reject
// (Debian's Box2D keeps them on: one would end the process).
#include <box2d/b2_circle_shape.h>
#include <box2d/b2_polygon_shape.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/Array.h"
#include "engine/base/Dictionary.h"
#include "engine/base/String.h"
#include "model/QKPackedMap.h"
#include "models/QKModelParticleObjects.h"
#include "models/QKModelShapes.h"
#include "models/QKModelWorldObjects.h"
#include "support/PackWire.h"
#include "support/TestModels.h"

namespace {

using engine::Size;
using engine::Vec2;

// Hands back a list of its own, so a comparison is unaffected if the shape is edited afterwards.
std::vector<Vec2> pointsOf(const QKModelPolygon& polygon) { return polygon.points(); }

// Builds a shape of class T that holds exactly the given points, without notifying anyone. The
// tests use it for starting states, so it must not depend on the editing rules that some of them
// check.
template <class T>
std::shared_ptr<T> shapeWith(const std::vector<Vec2>& points) {
  std::shared_ptr<T> shape = T::create();
  // The qualified name calls the polygon's own addPoint even where T overrides it, so a circle's
  // rules on editing have no say in the starting state.
  for (const Vec2& point : points) shape->QKModelPolygon::addPoint(point, true);
  return shape;
}

// Scaling to world units rounds in float, so each axis may differ by just under 0.00001. A NaN on
// either side makes the comparison false, and the test then fails rather than passing by accident.
bool near(const b2Vec2& a, const Vec2& b) { return std::fabs(a.x - b.x) < 1e-5f && std::fabs(a.y - b.y) < 1e-5f; }

class Shapes : public DataLayerTest {};

// --- fixture definitions ------------------------------------------------------------------------

enum class Expected { kNoShape, kPolygon, kCircle };

// One row: the points go through createFixtureDef with the given scale, and the result is compared
// with `expected` and `world`. World values are design pixels times the scale times 0.05, with y
// turned over: (20, 0) becomes (1, 0) and (0, 20) becomes (0, -1).
struct FixtureCase {
  const char* label;
  bool circle;
  std::vector<Vec2> points;  // design pixels
  Vec2 scale;
  // kNoShape also means that canMakeShape has to answer false for the same points and scale.
  Expected expected;
  // Polygon: the world corners Box2D keeps, in any order. Circle: centre, then (radius, 0).
  std::vector<Vec2> world;
};

// Every ordered comparison with NaN is false, so a check that merely refuses values below a limit
// would let it through. It stands ahead of the case table because objects of one source file are
// initialised in the order they are written, and the table copies it.
const float kShapeNaN = std::numeric_limits<float>::quiet_NaN();

// Eight corners of an octagon of radius 100 around the origin.
std::vector<Vec2> octagon() {
  // Eight is the number of corners Box2D allows in a polygon by default, so this shape sits
  // exactly on the limit.
  std::vector<Vec2> corners;
  for (int i = 0; i < 8; ++i) {
    // 0.7853982 is a quarter of pi, an eighth of a full turn. For i = 2 the angle is about 1.5708
    // and the corner lands at about (0, 100).
    float angle = static_cast<float>(i) * 0.7853982f;
    corners.emplace_back(100.0f * std::cos(angle), 100.0f * std::sin(angle));
  }
  return corners;
}

// The ninth point lies far outside the octagon. If it ever reached the hull it would become a
// corner there, and the comparison with octagonWorld would fail.
std::vector<Vec2> octagonAndOneMore() {
  std::vector<Vec2> points = octagon();
  points.emplace_back(500.0f, 500.0f);
  return points;
}

// The octagon at scale (1, 1) in world units: the corner (100, 0) becomes (5, 0), and the one near
// (0, 100) comes near (0, -5). Turning y over reverses the winding, which does no harm here
// because the corners are compared in any order.
std::vector<Vec2> octagonWorld() {
  std::vector<Vec2> world;
  for (const Vec2& p : octagon()) world.emplace_back(p.x * 0.05f, p.y * -0.05f);
  return world;
}

// The refused rows fail for different reasons. The points of "collinear" are 0.5 world units
// apart, so they pass the check for near duplicates and only the missing area rules them out. With
// "zero_scale" the points (0, 0) and (20, 0) fall together. In "box_with_a_point_on_an_edge" five
// points go in and four corners come out, as the hull drops (0, -20), which lies on the straight
// line between its neighbours.
const FixtureCase kFixtureCases[] = {
    {"triangle", false, {{0, 0}, {20, 0}, {0, 20}}, {1, 1}, Expected::kPolygon, {{0, 0}, {1, 0}, {0, -1}}},
    {"triangle_mirrored_and_doubled",
     false,
     {{0, 0}, {20, 0}, {0, 20}},
     {-2, 1},
     Expected::kPolygon,
     {{0, 0}, {-2, 0}, {0, -1}}},
    {"box_with_a_point_on_an_edge",
     false,
     {{-20, -20}, {0, -20}, {20, -20}, {20, 20}, {-20, 20}},
     {1, 1},
     Expected::kPolygon,
     {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}}},
    // (0, 0) and (0.5, 0) lie 0.025 world units apart: squared 0.000625, below 0.0025.
    {"near_duplicates", false, {{0, 0}, {0.5f, 0}, {20, 0}, {0, 20}}, {1, 1}, Expected::kNoShape, {}},
    {"two_points", false, {{0, 0}, {20, 0}}, {1, 1}, Expected::kNoShape, {}},
    {"no_points", false, {}, {1, 1}, Expected::kNoShape, {}},
    // Mended: Box2D asserts on a hull without an area.
    {"collinear", false, {{0, 0}, {10, 0}, {20, 0}}, {1, 1}, Expected::kNoShape, {}},
    {"collinear_four", false, {{0, 0}, {10, 10}, {20, 20}, {30, 30}}, {1, 1}, Expected::kNoShape, {}},
    {"vanishing_area", false, {{0, 0}, {4, 0}, {2, 0.000001f}}, {1, 1}, Expected::kNoShape, {}},
    {"zero_scale", false, {{0, 0}, {20, 0}, {0, 20}}, {0, 1}, Expected::kNoShape, {}},
    {"not_a_number", false, {{0, 0}, {20, 0}, {kShapeNaN, 20}}, {1, 1}, Expected::kNoShape, {}},
    {"infinite", false, {{0, 0}, {20, 0}, {0, std::numeric_limits<float>::infinity()}}, {1, 1}, Expected::kNoShape, {}},
    {"eight_points", false, octagon(), {1, 1}, Expected::kPolygon, octagonWorld()},
    // Mended: Box2D asserts on more than eight points; the ninth never shaped a body.
    {"nine_points_use_the_first_eight", false, octagonAndOneMore(), {1, 1}, Expected::kPolygon, octagonWorld()},
    // Radius 30 design pixels × 0.05 × |2|; the vertical scale plays no part.
    {"circle", true, {{10, 10}, {40, 10}}, {2, 1}, Expected::kCircle, {{1, -0.5f}, {3, 0}}},
    {"circle_mirrored", true, {{10, 10}, {40, 10}}, {-2, 1}, Expected::kCircle, {{-1, -0.5f}, {3, 0}}},
    {"circle_of_one_point", true, {{3, 4}}, {1, 1}, Expected::kCircle, {{0.15f, -0.2f}, {0.25f, 0}}},
    {"circle_without_points", true, {}, {1, 1}, Expected::kNoShape, {}},
};

class FixtureDefs : public Shapes, public ::testing::WithParamInterface<FixtureCase> {};

// Runs a row through both canMakeShape and createFixtureDef. The two have to agree, so that a
// caller can ask first and rely on the answer when it builds the body.
TEST_P(FixtureDefs, GiveBox2DOnlyShapesItAccepts) {
  const FixtureCase& c = GetParam();
  // The cast gives both branches of the conditional the same pointer type. The object is still a
  // circle, and createFixtureDef below takes the circle's way for it.
  std::shared_ptr<QKModelPolygon> shape =
      c.circle ? std::static_pointer_cast<QKModelPolygon>(shapeWith<QKModelCircle>(c.points))
               : shapeWith<QKModelPolygon>(c.points);
  // A Box2D fixture definition points at its shape without owning it. The returned value carries
  // both, so the definition can be used only as long as the shape held beside it is alive.
  QKShapeFixtureDef fixture = shape->createFixtureDef(c.scale.x, c.scale.y);

  // Holds for refused shapes too: both pointers are then null, and a caller can test either of
  // them.
  EXPECT_EQ(fixture.definition.shape, fixture.shape.get());
  EXPECT_EQ(shape->canMakeShape(c.scale.x, c.scale.y), c.expected != Expected::kNoShape);
  // Box2D's defaults; the 2D world completes them.
  EXPECT_EQ(fixture.definition.friction, 0.2f);
  // Friction, restitution, density, sensor flag, filter and user data are checked for refused
  // shapes as well, so the definition is filled in the same way whether or not there is a shape.
  EXPECT_EQ(fixture.definition.restitution, 0.0f);
  EXPECT_EQ(fixture.definition.density, 0.0f);
  EXPECT_FALSE(fixture.definition.isSensor);
  EXPECT_EQ(fixture.definition.filter.categoryBits, 0x0001);
  EXPECT_EQ(fixture.definition.filter.maskBits, 0xFFFF);
  EXPECT_EQ(fixture.definition.filter.groupIndex, 0);
  EXPECT_EQ(fixture.definition.userData.pointer, 0u);

  switch (c.expected) {
    case Expected::kNoShape:
      EXPECT_EQ(fixture.shape, nullptr);
      break;
    case Expected::kPolygon: {
      ASSERT_NE(fixture.shape, nullptr);
      // The cast below is unchecked, so the type has to be settled first. ASSERT leaves the test
      // here, where EXPECT would go on and read a circle as a polygon.
      ASSERT_EQ(fixture.shape->GetType(), b2Shape::e_polygon);
      const auto& polygon = static_cast<const b2PolygonShape&>(*fixture.shape);
      // Equal counts make the search below conclusive: if every expected corner is found and the
      // number is the same, there is no room for an extra one.
      ASSERT_EQ(polygon.m_count, static_cast<int>(c.world.size()));
      for (const Vec2& corner : c.world) {
        // Box2D picks its own starting corner and order when it builds the hull, so each expected
        // corner is looked for among all the vertices instead of at the same index.
        EXPECT_TRUE(std::any_of(polygon.m_vertices, polygon.m_vertices + polygon.m_count,
                                [&](const b2Vec2& vertex) { return near(vertex, corner); }))
            << "(" << corner.x << ", " << corner.y << ")";
      }
      break;
    }
    // For circles `world` holds the centre first and the radius as the x of the second entry. With
    // the points (10, 10) and (40, 10) and the scale (2, 1), the centre is 10 × 2 × 0.05 = 1 and
    // 10 × 1 × -0.05 = -0.5. A circle with the single point (3, 4) gets the radius 5 × 0.05 =
    // 0.25, its distance from the origin.
    case Expected::kCircle: {
      ASSERT_NE(fixture.shape, nullptr);
      ASSERT_EQ(fixture.shape->GetType(), b2Shape::e_circle);
      const auto& circle = static_cast<const b2CircleShape&>(*fixture.shape);
      EXPECT_TRUE(near(circle.m_p, c.world[0]));
      EXPECT_NEAR(circle.m_radius, c.world[1].x, 1e-5f);
      break;
    }
  }
}

// The label becomes part of the test's name, so it has to be unique in the table and made of
// letters, digits and underscores, as gtest demands.
INSTANTIATE_TEST_SUITE_P(Shapes, FixtureDefs, ::testing::ValuesIn(kFixtureCases),
                         [](const auto& info) { return std::string(info.param.label); });

// Why the shapes check first: what they refuse ends the process inside Box2D.
TEST(Box2DPolygonDeathTest, EndsTheProcessOnAPolygonTheShapesRefuse) {
  // In this style the child process starts the test program anew and runs just this test, instead
  // of carrying on from a fork. That is the dependable way when the process may have other
  // threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The points are half a unit apart, far beyond the distance at which Box2D merges neighbours.
  // What it stops on is therefore the missing area, not a shortage of distinct points.
  const b2Vec2 collinear[3] = {{0, 0}, {0.5f, 0}, {1, 0}};
  EXPECT_DEATH(b2PolygonShape().Set(collinear, 3), "");
  b2Vec2 nine[9];
  // The last angle is 8 × 0.7 = 5.6, less than a full turn of about 6.28, so all nine points are
  // distinct corners of a convex figure. Their number is the one thing wrong with them.
  for (int i = 0; i < 9; ++i) nine[i] = b2Vec2(std::cos(i * 0.7f), std::sin(i * 0.7f));
  EXPECT_DEATH(b2PolygonShape().Set(nine, 9), "");
}

TEST_F(Shapes, NearDuplicatesAreLookedForAmongTheFirstEightPointsOnly) {
  // The first eight points are one unit apart. The ninth is only 0.01 away from the first, yet it
  // must not count, since a fixture never uses it. The distances are measured on the points as
  // given, with no scale applied.
  std::vector<Vec2> points = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {0, 0.01f}};
  EXPECT_FALSE(QKModelPolygon::hasNearDuplicates(points.data(), static_cast<int>(points.size())));
  // Index 7 is the last one looked at, and its near neighbour is the very first point. The search
  // must therefore compare these two ends of the list and not just points that follow one another.
  points[7] = Vec2(0.0f, 0.049f);  // 0.049² < 0.0025
  EXPECT_TRUE(QKModelPolygon::hasNearDuplicates(points.data(), 8));
  // A distance of 0.05 is already enough for the points to count as separate.
  points[7] = Vec2(0.0f, 0.05f);
  EXPECT_FALSE(QKModelPolygon::hasNearDuplicates(points.data(), 8));
}

// The return value is the number of points written, not the number the polygon has. Three points
// with a maximum of 2 give 2, and a third would be written past the end of the buffer. The factors
// are used as they are, without the 0.05 of the fixtures: (3, 4) times (2, -1) is (6, -4).
TEST_F(Shapes, ScaledPointsCopiesAtMostTheMaximum) {
  auto polygon = shapeWith<QKModelPolygon>({{1, 2}, {3, 4}, {5, 6}});
  Vec2 buffer[2];
  EXPECT_EQ(polygon->scaledPoints(buffer, 2, 2.0f, -1.0f), 2);
  EXPECT_EQ(buffer[0], Vec2(2, -2));
  EXPECT_EQ(buffer[1], Vec2(6, -4));
}

// --- editing ------------------------------------------------------------------------------------

struct EditCase {
  // One edit with the points before and after it. The same row serves for the silent and the
  // notifying run.
  const char* label;
  bool circle;
  std::vector<Vec2> before;
  // A plain function pointer: the lambdas in the table capture nothing and so convert to it. The
  // shape arrives as a polygon reference even when it is a circle, which is how the rows reach the
  // circle's own rules.
  void (*edit)(QKModelPolygon&, bool silent);
  std::vector<Vec2> after;
  bool changes;  // notifies when not silent
};

// Indices outside the valid range are ignored without an exception and without an event. A circle
// has rules of its own, as it holds a centre and a rim point rather than a free list.
const EditCase kEditCases[] = {
    {"add",
     false,
     {{1, 1}},
     [](QKModelPolygon& p, bool s) {
       p.addPoint({2, 2}, s);
     },
     {{1, 1}, {2, 2}},
     true},
    {"insert_at_the_count_appends",
     false,
     {{1, 1}},
     [](QKModelPolygon& p, bool s) {
       // The count itself is a valid index for inserting, though not for removing or setting: with
       // one point, index 1 means the end of the list.
       p.insertPoint(1, {2, 2}, s);
     },
     {{1, 1}, {2, 2}},
     true},
    {"insert_before",
     false,
     {{1, 1}, {3, 3}},
     [](QKModelPolygon& p, bool s) {
       p.insertPoint(1, {2, 2}, s);
     },
     {{1, 1}, {2, 2}, {3, 3}},
     true},
    {"insert_past_the_count",
     false,
     {{1, 1}},
     [](QKModelPolygon& p, bool s) {
       // One step beyond the count would leave a gap, so the call does nothing.
       p.insertPoint(2, {2, 2}, s);
     },
     {{1, 1}},
     false},
    {"insert_negative",
     false,
     {{1, 1}},
     [](QKModelPolygon& p, bool s) {
       p.insertPoint(-1, {2, 2}, s);
     },
     {{1, 1}},
     false},
    {"remove", false, {{1, 1}, {2, 2}}, [](QKModelPolygon& p, bool s) { p.removePoint(0, s); }, {{2, 2}}, true},
    {"remove_out_of_range", false, {{1, 1}}, [](QKModelPolygon& p, bool s) { p.removePoint(1, s); }, {{1, 1}}, false},
    {"set",
     false,
     {{1, 1}, {2, 2}},
     [](QKModelPolygon& p, bool s) {
       p.setPoint(1, {5, 5}, s);
     },
     {{1, 1}, {5, 5}},
     true},
    {"set_out_of_range",
     false,
     {{1, 1}},
     [](QKModelPolygon& p, bool s) {
       p.setPoint(-1, {5, 5}, s);
     },
     {{1, 1}},
     false},
    {"clear", false, {{1, 1}}, [](QKModelPolygon& p, bool s) { p.clearPoints(s); }, {}, true},
    {"clear_empty", false, {}, [](QKModelPolygon& p, bool s) { p.clearPoints(s); }, {}, false},
    {"circle_add_third",
     true,
     {{0, 0}, {5, 0}},
     [](QKModelPolygon& p, bool s) {
       // A circle is complete with two points, and a third is dropped without an event.
       p.addPoint({9, 9}, s);
     },
     {{0, 0}, {5, 0}},
     false},
    {"circle_insert_into_empty_makes_the_default_circle",
     true,
     {},
     [](QKModelPolygon& p, bool s) {
       // Neither the index 7 nor the point (9, 9) is used. An empty circle gets its centre at the
       // origin and its rim 30 to the right, whatever was asked for.
       p.insertPoint(7, {9, 9}, s);
     },
     {{0, 0}, {30, 0}},
     true},
    {"circle_insert_into_a_circle",
     true,
     {{0, 0}, {5, 0}},
     [](QKModelPolygon& p, bool s) {
       p.insertPoint(0, {9, 9}, s);
     },
     {{0, 0}, {5, 0}},
     false},
    {"circle_remove_clears", true, {{0, 0}, {5, 0}}, [](QKModelPolygon& p, bool s) { p.removePoint(1, s); }, {}, true},
    {"circle_moving_the_centre_moves_the_rim",
     true,
     {{1, 1}, {4, 5}},
     [](QKModelPolygon& p, bool s) {
       // The rim takes the same step as the centre, so the radius stays. The centre goes from (1,
       // 1) to (11, -1), a step of (10, -2), which carries the rim from (4, 5) to (14, 3), and the
       // distance is 5 before and after.
       p.setPoint(0, {11, -1}, s);
     },
     {{11, -1}, {14, 3}},
     true},
    {"circle_moving_the_rim",
     true,
     {{1, 1}, {4, 5}},
     [](QKModelPolygon& p, bool s) {
       // Here only the rim moves, so the radius changes from 5 to 6 while the centre stays in
       // place.
       p.setPoint(1, {7, 1}, s);
     },
     {{1, 1}, {7, 1}},
     true},
    {"circle_moving_a_lone_centre",
     true,
     {{1, 1}},
     [](QKModelPolygon& p, bool s) {
       // With no rim to carry along, just the one point changes, and none is added.
       p.setPoint(0, {2, 2}, s);
     },
     {{2, 2}},
     true},
};

class Edits : public Shapes, public ::testing::WithParamInterface<EditCase> {};

// Silence may suppress only the event, never the edit itself, so the points are compared in both
// runs. One edit gives one event, even when a circle's centre moves and two points change.
TEST_P(Edits, ChangeThePointsAndNotifyUnlessSilent) {
  const EditCase& c = GetParam();
  for (bool silent : {false, true}) {
    // A new shape for each run, since the first edit has already altered the old one.
    std::shared_ptr<QKModelPolygon> shape =
        c.circle ? std::static_pointer_cast<QKModelPolygon>(shapeWith<QKModelCircle>(c.before))
                 : shapeWith<QKModelPolygon>(c.before);
    RecordingConsumer events;
    shape->addConsumer(&events);
    c.edit(*shape, silent);
    EXPECT_EQ(pointsOf(*shape), c.after);
    EXPECT_EQ(events.events.size(), c.changes && !silent ? 1u : 0u) << (silent ? "silent" : "notifying");
    // `events` is destroyed before the shape, being declared later. It is taken off first so that
    // the shape does not keep the address of a dead consumer.
    shape->removeConsumer(&events);
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, Edits, ::testing::ValuesIn(kEditCases),
                         [](const auto& info) { return std::string(info.param.label); });

struct ConvexCase {
  const char* label;
  std::vector<Vec2> points;
  bool convex;
};

// The "arrow" row traced: the cross products of successive edges are 100, 35 and -30. The third
// has another sign than the first, so the polygon is not convex. The two squares differ only in
// winding and both pass, because the turns need to agree with each other and not with a fixed
// direction. Two points make no corner and are refused.
const ConvexCase kConvexCases[] = {
    {"square", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true},
    {"square_clockwise", {{0, 0}, {0, 10}, {10, 10}, {10, 0}}, true},
    {"arrow", {{0, 0}, {10, 5}, {0, 10}, {3, 5}}, false},
    {"two_points", {{0, 0}, {10, 0}}, false},
    // The first turn is 0: no later turn can fail.
    {"first_turn_straight", {{0, 0}, {5, 0}, {10, 0}, {0, 10}, {3, 3}}, true},
};

class Convexity : public Shapes, public ::testing::WithParamInterface<ConvexCase> {};

// The sign of the first turn sets the direction that the later corners are measured against.
TEST_P(Convexity, FollowsTheTurnOfTheFirstCorner) {
  EXPECT_EQ(shapeWith<QKModelPolygon>(GetParam().points)->isConvex(), GetParam().convex);
}

INSTANTIATE_TEST_SUITE_P(Shapes, Convexity, ::testing::ValuesIn(kConvexCases),
                         [](const auto& info) { return std::string(info.param.label); });

// The circle here has no points at all and still answers true, while a polygon of two points
// answers false.
TEST_F(Shapes, ACircleIsAlwaysConvex) { EXPECT_TRUE(QKModelCircle::create()->isConvex()); }

// --- fitting to a size --------------------------------------------------------------------------

struct FitCase {
  const char* label;
  bool circle;
  std::vector<Vec2> before;
  // Width and height in design pixels. A value of zero is allowed in the rows and leads to a
  // replacement size.
  Size size;
  // Subtracted from the centre, not added: the offset (2, 3) puts a circle's centre at (-2, -3).
  Vec2 offset;
  std::vector<Vec2> after;
};

// The first row traced: half of 40 × 20 is (20, 10), and taking away the offset (5, -5) gives x
// from -25 to 15 and y from -5 to 15. A box needs both sides, so 0 × 50 falls back to 120 × 80. A
// circle makes do with one of them and gets the radius 10 from the same size.
const FitCase kFitCases[] = {
    {"box_around_minus_the_offset", false, {}, {40, 20}, {5, -5}, {{-25, -5}, {15, -5}, {15, 15}, {-25, 15}}},
    {"box_added_after_existing_points", false, {{1, 1}}, {2, 2}, {0, 0}, {{1, 1}, {-1, -1}, {1, -1}, {1, 1}, {-1, 1}}},
    {"box_of_unusable_size_is_120_by_80", false, {}, {0, 50}, {0, 0}, {{-60, -40}, {60, -40}, {60, 40}, {-60, 40}}},
    {"circle_radius_from_width_and_height", true, {}, {0, 50}, {0, 0}, {{0, 0}, {10, 0}}},
    {"circle_radius_30_without_a_size", true, {}, {0, 0}, {2, 3}, {{-2, -3}, {28, -3}}},
    {"circle_keeps_its_two_points", true, {{1, 1}, {2, 2}}, {50, 50}, {0, 0}, {{1, 1}, {2, 2}}},
};

class Fits : public Shapes, public ::testing::WithParamInterface<FitCase> {};

// Fitting appends the box to points that are already there, whereas a finished circle keeps what
// it has.
TEST_P(Fits, AddTheBoxOrTheCircle) {
  const FitCase& c = GetParam();
  std::shared_ptr<QKModelPolygon> shape =
      c.circle ? std::static_pointer_cast<QKModelPolygon>(shapeWith<QKModelCircle>(c.before))
               : shapeWith<QKModelPolygon>(c.before);
  RecordingConsumer events;
  shape->addConsumer(&events);
  shape->fitToSize(c.size, c.offset, false);
  EXPECT_EQ(pointsOf(*shape), c.after);
  // One event for the whole fit, not one for each of the four corners. It comes even for the
  // circle whose two points were left alone, unlike the edits above, which keep quiet when nothing
  // changes.
  EXPECT_EQ(events.events.size(), 1u);
  shape->removeConsumer(&events);
}

INSTANTIATE_TEST_SUITE_P(Shapes, Fits, ::testing::ValuesIn(kFitCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(Shapes, RadiusIsTheDistanceFromTheCentreToTheRim) {
  EXPECT_EQ(QKModelCircle::create()->radius(), 0.0f);
  // With the rim missing, the distance is taken from the origin: (3, 4) gives 5.
  EXPECT_EQ(shapeWith<QKModelCircle>({{3, 4}})->radius(), 5.0f);
  auto circle = shapeWith<QKModelCircle>({{10, 10}, {40, 10}});
  EXPECT_EQ(circle->radius(), 30.0f);
  EXPECT_EQ(circle->center(), Vec2(10, 10));
  // An index past the end reads as the zero vector instead of failing.
  EXPECT_EQ(circle->pointAt(2), Vec2(0, 0));
}

// --- pack and dictionary forms --------------------------------------------------------------------

class ShapeForms : public Shapes {
 protected:
  void SetUp() override {
    Shapes::SetUp();
    // Has to run before the next line, which copies the collected key names. The circle itself is
    // a temporary and is not needed afterwards.
    QKModelCircle::create()->registerKeys();
    useKeys(std::vector<std::string>(keyNameSet().begin(), keyNameSet().end()));
  }

  // The map is built on the fixture's zone, so it stays readable after this function has returned.
  QKPackedMap packed(const QKModelPolygon& shape) {
    QKPackedMap map(zone);
    shape.packAttributes(map);
    return map;
  }

  // A msgpack zone owns the memory of the objects made in it and frees it all at once. As a member
  // it outlives the maps that the test bodies create.
  msgpack::zone zone;
  PackWire wire;
};

// The list is written even when it is empty. Leaving the entry out would mean something else to
// the receiver, which keeps its old points when the key is absent.
TEST_F(ShapeForms, AnEmptyPolygonPacksAnEmptyPointListAndAZeroVector) {
  auto polygon = QKModelPolygon::create();
  QKPackedMap map = packed(*polygon);
  const msgpack::object& points = wire.raw(map, "points");
  ASSERT_EQ(points.type, msgpack::type::ARRAY);
  EXPECT_EQ(points.via.array.size, 0u);
  const msgpack::object& vector = wire.raw(map, "oneWayCollisionVector");
  ASSERT_EQ(vector.type, msgpack::type::ARRAY);
  // Has to be an ASSERT, because the next lines read both elements directly.
  ASSERT_EQ(vector.via.array.size, 2u);
  EXPECT_EQ(vector.via.array.ptr[0].as<float>(), 0.0f);
  EXPECT_EQ(vector.via.array.ptr[1].as<float>(), 0.0f);
}

TEST_F(ShapeForms, PointsTravelAsFloat32PairsAndComeBack) {
  auto circle = shapeWith<QKModelCircle>({{1.5f, -2.25f}, {31.5f, -2.25f}});
  circle->setName("Wheel");
  QKPackedMap map = packed(*circle);
  const msgpack::object& first = wire.raw(map, "points").via.array.ptr[0];
  ASSERT_EQ(first.via.array.size, 2u);
  // A double would also read back correctly, so only this check of the wire type catches a change
  // of the format.
  EXPECT_EQ(first.via.array.ptr[0].type, msgpack::type::FLOAT32);

  auto loaded = QKModelCircle::create();
  loaded->unpackAttributes(wire.received(map));
  // Unpacking takes over the id as well, so the loaded circle stands for the same model. A clone,
  // by contrast, gets a new id.
  EXPECT_EQ(loaded->id(), circle->id());
  EXPECT_EQ(loaded->name(), "Wheel");
  EXPECT_EQ(pointsOf(*loaded), pointsOf(*circle));
  EXPECT_EQ(loaded->oneWayCollisionVector(), Vec2(0, 0));
}

TEST_F(ShapeForms, UnpackingReplacesThePointsAndKeepsTheFirstEight) {
  std::vector<Vec2> twelve;
  // Each point is different, so a wrong order or a wrong cut would show. The last one kept is i =
  // 7, which is (7.5, -7).
  for (int i = 0; i < 12; ++i) twelve.emplace_back(static_cast<float>(i) + 0.5f, -static_cast<float>(i));
  QKPackedMap map(zone);
  map.addVec2Array("points", twelve);
  map.addVec2("oneWayCollisionVector", 0.5f, -1.0f);
  // The point (99, 99) is there to be lost: it would turn up in the result if unpacking appended.
  auto polygon = shapeWith<QKModelPolygon>({{99, 99}});
  polygon->unpackAttributes(wire.received(map));
  EXPECT_EQ(pointsOf(*polygon), std::vector<Vec2>(twelve.begin(), twelve.begin() + 8));
  EXPECT_EQ(polygon->oneWayCollisionVector(), Vec2(0.5f, -1.0f));
}

TEST_F(ShapeForms, AbsentEntriesLeaveTheFields) {
  auto polygon = shapeWith<QKModelPolygon>({{1, 2}});
  QKPackedMap map(zone);
  // The polygon's own id is sent back to it, so the map has an entry but nothing that touches the
  // points.
  map.addUInt("id", polygon->id());
  polygon->unpackAttributes(wire.received(map));
  EXPECT_EQ(pointsOf(*polygon), std::vector<Vec2>{Vec2(1, 2)});
}

// A key together with a value whose type or length does not fit it.
struct MalformedCase {
  const char* label;
  const char* key;
  // Builds the value inside the given zone, so that it is still valid after the function's local
  // containers are gone.
  msgpack::object (*make)(msgpack::zone&);
};

// Lengths count as much as types: a point of three numbers is refused rather than cut to two, and
// text is not converted even where it spells a number.
const MalformedCase kMalformedCases[] = {
    {"points_not_an_array", "points", [](msgpack::zone&) { return msgpack::object(7); }},
    {"point_of_three", "points",
     [](msgpack::zone& zone) {
       std::vector<std::vector<float>> points = {{1, 2, 3}};
       // Passing the zone makes msgpack put the nested arrays there. The local vector ends with
       // this function.
       return msgpack::object(points, zone);
     }},
    {"point_of_text", "points",
     [](msgpack::zone& zone) {
       std::vector<std::vector<std::string>> points = {{"1", "2"}};
       return msgpack::object(points, zone);
     }},
    {"vector_of_one", "oneWayCollisionVector",
     [](msgpack::zone& zone) {
       std::vector<float> vector = {1};
       return msgpack::object(vector, zone);
     }},
};

class MalformedShapePack : public ShapeForms, public ::testing::WithParamInterface<MalformedCase> {};

// msgpack::type_error derives from std::bad_cast, so callers can catch either one. The map holds
// just the faulty entry, so no other key can be the cause.
TEST_P(MalformedShapePack, IsABadCast) {
  auto polygon = QKModelPolygon::create();
  QKPackedMap map = wire.receivedEntry(GetParam().key, GetParam().make(zone));
  EXPECT_THROW(polygon->unpackAttributes(map), msgpack::type_error);
}

INSTANTIATE_TEST_SUITE_P(Shapes, MalformedShapePack, ::testing::ValuesIn(kMalformedCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(ShapeForms, DictionaryFormWritesPointTextsAndAddsThemBack) {
  auto polygon = shapeWith<QKModelPolygon>({{1.5f, 2}, {-3, 4.25f}, {5, 6}});
  engine::__Dictionary* form = polygon->dictionary();
  auto* points = dynamic_cast<engine::__Array*>(form->objectForKey("points"));
  ASSERT_NE(points, nullptr);
  ASSERT_EQ(points->count(), 3u);
  // Six decimals and no space after the comma. The text is compared exactly, so any change in the
  // formatting shows here.
  EXPECT_EQ(static_cast<engine::__String*>(points->getObjectAtIndex(1))->getString(), "{-3.000000,4.250000}");
  EXPECT_EQ(form->valueForKey("oneWayCollisionVector")->getString(), "{0.000000,0.000000}");

  // Reading a dictionary appends to the points already there, while unpacking a map replaces them.
  // The point (9, 9) therefore stays at the front.
  auto polygonCopy = shapeWith<QKModelPolygon>({{9, 9}});
  polygonCopy->initWithDictionary(form);
  EXPECT_EQ(pointsOf(*polygonCopy), (std::vector<Vec2>{{9, 9}, {1.5f, 2}, {-3, 4.25f}, {5, 6}}));

  // A circle takes two points at most.
  auto circle = QKModelCircle::create();
  // The same three points go into a circle, which keeps the first two and drops (5, 6).
  circle->initWithDictionary(form);
  EXPECT_EQ(pointsOf(*circle), (std::vector<Vec2>{{1.5f, 2}, {-3, 4.25f}}));
}

TEST_F(ShapeForms, ACopyHasThePointsAndVectorOfItsSource) {
  QKPackedMap map(zone);
  map.addVec2Array("points", std::vector<Vec2>{{1, 2}, {3, 4}});
  // The vector must differ from the default (0, 0), or the copy would match even if it had never
  // been given the value.
  map.addVec2("oneWayCollisionVector", 0.0f, 1.0f);
  auto polygon = QKModelPolygon::create();
  polygon->unpackAttributes(wire.received(map));
  auto copy = std::static_pointer_cast<QKModelPolygon>(polygon->clone(false, false));
  EXPECT_NE(copy->id(), polygon->id());
  EXPECT_EQ(pointsOf(*copy), pointsOf(*polygon));
  EXPECT_EQ(copy->oneWayCollisionVector(), Vec2(0, 1));
}

// --- polygons owned by objects --------------------------------------------------------------------

struct OwnedPolygonCase {
  const char* className;
  // Half the side of the square, which is centred on the origin: 30 means corners from (-30, -30)
  // to (30, 30).
  float half;
  std::shared_ptr<QKModelPolygon> (*shapeOf)(const QKModel&);
};

// Each lambda casts without a check, so the class named in a row and the class it casts to have to
// belong together.
const OwnedPolygonCase kOwnedPolygonCases[] = {
    {"QKModelObjectLogic", 30.0f,
     [](const QKModel& m) { return static_cast<const QKBaseModelObjectLogic&>(m).collisionShape(); }},
    {"QKModelObjectParticles", 5.0f,
     [](const QKModel& m) { return static_cast<const QKBaseModelObjectParticles&>(m).collisionShape(); }},
};

class OwnedPolygons : public Shapes, public ::testing::WithParamInterface<OwnedPolygonCase> {};

// Made with the object, and anew for a copy; never registered, never a child.
TEST_P(OwnedPolygons, AreSquaresOfTheirOwn) {
  const OwnedPolygonCase& c = GetParam();
  // The registry maps a class name to a function that makes the object. The entry is used at once,
  // so the name has to be a registered one.
  std::shared_ptr<QKModel> object = controller()->registry().find(c.className)->second();
  // The object is registered on purpose: only then does it mean something that the controller does
  // not know the id of its shape.
  controller()->addModel(object, QKModel::kAppend);
  std::shared_ptr<QKModel> copy = object->clone(false, true);
  const float h = c.half;
  const std::vector<Vec2> square = {{-h, -h}, {h, -h}, {h, h}, {-h, h}};
  std::shared_ptr<QKModelPolygon> own = c.shapeOf(*object);
  std::shared_ptr<QKModelPolygon> copied = c.shapeOf(*copy);
  ASSERT_NE(own, nullptr);
  ASSERT_NE(copied, nullptr);
  // Two objects with one shape between them would both change when either was edited.
  EXPECT_NE(own, copied);
  // Compares the exact type, which a circle would fail although it is a polygon by kind.
  EXPECT_EQ(own->typeId(), QKModelPolygon::staticTypeId());
  EXPECT_EQ(pointsOf(*own), square);
  EXPECT_EQ(pointsOf(*copied), square);
  EXPECT_EQ(controller()->getModel(own->id()), nullptr);
  EXPECT_EQ(controller()->getModel(copied->id()), nullptr);
  EXPECT_TRUE(object->children().empty());
}

INSTANTIATE_TEST_SUITE_P(Shapes, OwnedPolygons, ::testing::ValuesIn(kOwnedPolygonCases),
                         [](const auto& info) { return std::string(info.param.className); });

}  // namespace
