/*
 * Checks the keyframe curve and the map that holds curves by animation id. Curves are built with
 * addPoint, or read from a msgpack map or a text dictionary, and then evaluated, copied, written
 * again or compared with a stretch taken from them. The fixture's tests share one wire helper and
 * one msgpack zone, through which a packed curve goes before it is unpacked. Much of the work
 * tells handles kept as stored from handles recomputed, using curves where the two differ. The
 * last part builds maps by storing, replacing, taking and moving curves, and checks that the quick
 * reading of animation 0 agrees with the map's own entry.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/base/Array.h"
#include "engine/base/Dictionary.h"
#include "engine/base/String.h"
#include "model/QKAnimationCurve.h"
#include "model/QKAnimationCurveMap.h"
#include "model/QKPackedMap.h"
#include "support/PackWire.h"
#include "support/TestModels.h"

namespace {

// Time comes first here, as in the stored pairs, while addPoint takes the value first: {1, 5} is
// the value 5 at time 1.
struct StoredPoint {
  float time;
  float value;
};

// A curve whose points are appended as stored, flat handles, in the given order.
std::unique_ptr<QKAnimationCurve> curveOf(std::vector<StoredPoint> points, int interpolation) {
  // A point added at a time already present replaces the earlier one, so the times given here
  // should differ if all the points are to be kept.
  auto curve = QKAnimationCurve::newDefaultCurve();
  curve->setInterpolation(interpolation);
  for (const StoredPoint& point : points) curve->addPoint(point.value, point.time, false);
  return curve;
}

// --- evaluation -------------------------------------------------------------------------------

struct ValueAtCase {
  // Becomes part of the test's name, so it must be unique and hold only letters, digits and
  // underscores, or GoogleTest refuses it.
  const char* label;
  std::vector<StoredPoint> points;
  // In the table 1 is linear, 2 is cubic, and 7 stands for a value that is neither.
  int interpolation;
  float time;
  float expected;
};

class CurveValueAt : public ::testing::TestWithParam<ValueAtCase> {};

TEST_P(CurveValueAt, EvaluatesPiecewise) {
  auto curve = curveOf(GetParam().points, GetParam().interpolation);
  EXPECT_FLOAT_EQ(curve->valueAt(GetParam().time), GetParam().expected);
}

// Ordered comparisons with NaN are false, so no point counts as later than such a time; the table
// expects the last point's value for it.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Outside the points the nearest end's value holds: with points at 0 and 10, time -1 gives the
// first value and 20 the last. An unknown interpolation gives 0 only between points; at time 11 it
// still gives 10.
INSTANTIATE_TEST_SUITE_P(
    AnimationCurve, CurveValueAt,
    ::testing::Values(ValueAtCase{"empty_is_zero", {}, 2, 3.0f, 0.0f},
                      ValueAtCase{"one_point_everywhere_before", {{1, 5}}, 2, -100.0f, 5.0f},
                      ValueAtCase{"one_point_everywhere_after", {{1, 5}}, 2, 100.0f, 5.0f},
                      ValueAtCase{"linear_middle", {{0, 0}, {10, 10}}, 1, 5.0f, 5.0f},
                      ValueAtCase{"linear_quarter", {{0, 0}, {10, 10}}, 1, 2.5f, 2.5f},
                      ValueAtCase{"linear_before_first", {{0, 0}, {10, 10}}, 1, -1.0f, 0.0f},
                      ValueAtCase{"linear_after_last", {{0, 0}, {10, 10}}, 1, 20.0f, 10.0f},
                      ValueAtCase{"at_last_point", {{0, 0}, {10, 10}}, 1, 10.0f, 10.0f},
                      ValueAtCase{"at_first_point", {{0, 4}, {10, 10}}, 1, 0.0f, 4.0f},
                      // Flat handles 0 and 10: 3·0.5·0.25·0 + 0.125·0 + 3·0.25·0.5·10 + 0.125·10.
                      ValueAtCase{"cubic_flat_handles_middle", {{0, 0}, {10, 10}}, 2, 5.0f, 5.0f},
                      // u = 0.25: 3·0.25²·0.75·10 + 0.25³·10.
                      ValueAtCase{"cubic_flat_handles_quarter", {{0, 0}, {10, 10}}, 2, 2.5f, 1.5625f},
                      ValueAtCase{"other_interpolation_is_zero_between", {{0, 3}, {10, 10}}, 7, 5.0f, 0.0f},
                      ValueAtCase{"other_interpolation_keeps_the_ends", {{0, 3}, {10, 10}}, 7, 11.0f, 10.0f},
                      ValueAtCase{"nan_time_reads_the_last_point", {{0, 3}, {10, 10}}, 1, kNaN, 10.0f}),
    [](const ::testing::TestParamInfo<ValueAtCase>& info) { return std::string(info.param.label); });

// --- building ---------------------------------------------------------------------------------

TEST(AnimationCurve, AddPointKeepsTimeOrderWithFlatHandles) {
  // Added before, between and after the others, past the count a curve holds in itself.
  QKAnimationCurve curve;
  // These are the whole numbers 0 to 8, shuffled, each with the value time + 1. Once sorted, the
  // point at index i must therefore have time i and value i + 1, which is what the loop below
  // compares.
  const float times[] = {2, 0, 1, 8, 5, 3, 7, 4, 6};
  for (float time : times) curve.addPoint(time + 1, time, false);
  // Fatal on purpose: with fewer points the loop below would index past the end.
  ASSERT_EQ(curve.points().size(), std::size(times));
  ASSERT_GT(curve.points().size(), 4u);  // more than a curve keeps in itself
  for (std::size_t i = 0; i < std::size(times); ++i) {
    const QKAnimationCurvePoint& point = curve.points()[i];
    EXPECT_EQ(point.time, static_cast<float>(i));
    EXPECT_EQ(point.value, static_cast<float>(i + 1));
    EXPECT_EQ(point.inHandle, point.value);
    EXPECT_EQ(point.outHandle, point.value);
  }
}

// Each point is the last one when it is added, so the middle point's handles can only come right
// if adding the third point recomputes them.
TEST(AnimationCurve, RecomputedHandlesFollowTheNeighbours) {
  QKAnimationCurve peak;
  // The pairs are (value, time), in addPoint's order and not in StoredPoint's.
  for (auto [value, time] : std::vector<std::pair<float, float>>{{0, 0}, {10, 1}, {0, 2}}) {
    peak.addPoint(value, time, true);
  }
  // Both neighbours have the value 0, so the slope term (0 − 0) / 4 vanishes and the peak stays
  // flat at 10.
  EXPECT_EQ(peak.points()[1].inHandle, 10.0f);
  EXPECT_EQ(peak.points()[1].outHandle, 10.0f);

  QKAnimationCurve ramp;
  for (auto [value, time] : std::vector<std::pair<float, float>>{{0, 0}, {4, 1}, {12, 5}}) {
    ramp.addPoint(value, time, true);
  }
  // v ∓ (next − previous) / 4, whatever the spacing of the times; the ends keep flat handles.
  EXPECT_EQ(ramp.points()[1].inHandle, 1.0f);
  // 4 + (12 − 0) / 4 = 7. The gaps in time are 1 and 4, yet they don't enter the sum.
  EXPECT_EQ(ramp.points()[1].outHandle, 7.0f);
  EXPECT_EQ(ramp.points()[0].outHandle, 0.0f);
  EXPECT_EQ(ramp.points()[2].inHandle, 12.0f);
}

// The values are 0, 10, 0, 6 at times 0 to 3, chosen so that recomputing after the replacement
// would visibly change both the new point and the one before it.
TEST(AnimationCurve, AddingAtAnExistingTimeReplacesThatPointOnly) {
  QKAnimationCurve curve;
  for (auto [value, time] : std::vector<std::pair<float, float>>{{0, 0}, {10, 1}, {0, 2}, {6, 3}}) {
    curve.addPoint(value, time, true);
  }
  // A copy, not a reference: a reference into the curve would follow a change made by addPoint,
  // and the comparison below could not fail.
  const QKAnimationCurvePoint neighbour = curve.points()[1];
  curve.addPoint(5, 2, true);
  ASSERT_EQ(curve.points().size(), 4u);
  EXPECT_EQ(curve.points()[2].value, 5.0f);
  // Flat although handles were asked for: a recompute from the neighbours 10 and 6 would give 5 ∓
  // (6 − 10) / 4, that is 6 and 4.
  EXPECT_EQ(curve.points()[2].inHandle, 5.0f);
  EXPECT_EQ(curve.points()[2].outHandle, 5.0f);
  // Still 10, as from the old neighbours 0 and 0. With the new value 5 at time 2, a recompute
  // would give 8.75 and 11.25.
  EXPECT_EQ(curve.points()[1].inHandle, neighbour.inHandle);  // not recomputed
  EXPECT_EQ(curve.points()[1].outHandle, neighbour.outHandle);
}

// --- stored forms -----------------------------------------------------------------------------

class AnimationCurveForms : public DataLayerTest {
 protected:
  // The override hides the base fixture's SetUp, so it has to be called by hand. The two keys are
  // those under which a curve stores its points and its preset.
  void SetUp() override {
    DataLayerTest::SetUp();
    useKeys({"points", "preset"});
  }

  // A curve with three points whose handles were recomputed before the first point was
  // replaced, so they are not what a recompute would give; linear, preset 4.
  static std::unique_ptr<QKAnimationCurve> unusualCurve() {
    // After the third point the middle one has the handles 8 ∓ (2 − 0) / 4, that is 7.5 and 8.5.
    // Replacing the first value by -1 leaves them alone, while a recompute would now give 7.25 and
    // 8.75. The tests below tell a kept handle from a recomputed one by these numbers.
    auto curve = curveOf({}, QKAnimationCurve::kInterpolationLinear);
    curve->addPoint(0, 0, true);
    curve->addPoint(8, 1, true);
    curve->addPoint(2, 3, true);
    curve->addPoint(-1, 0, false);  // flat handles at the first point again
    return curve;
  }

  // Turns a written map into the form that unpack reads. The zone beside it owns the memory of
  // arrays that msgpack objects merely point to, so it must outlive each map made on it.
  PackWire wire;
  msgpack::zone zone;
};

TEST_F(AnimationCurveForms, PackWritesPairsOfFloat32AndAnIntPreset) {
  auto curve = unusualCurve();
  QKPackedMap map(zone);
  curve->pack(map);

  // The object the add operation made: msgpack-c's byte packer shortens whole-number floats
  // to integers, so the bytes would not show the float32 type.
  ASSERT_NE(map.find("points"), nullptr);
  const msgpack::object& points = *map.find("points");
  ASSERT_EQ(points.type, msgpack::type::ARRAY);
  // Two pairs for each of the three points.
  ASSERT_EQ(points.via.array.size, 6u);
  std::vector<float> flat;
  for (std::uint32_t i = 0; i < points.via.array.size; ++i) {
    const msgpack::object& pair = points.via.array.ptr[i];
    // The type is asserted before the union is read: via.array means something only for an ARRAY
    // object.
    ASSERT_EQ(pair.type, msgpack::type::ARRAY);
    ASSERT_EQ(pair.via.array.size, 2u);
    for (int k = 0; k < 2; ++k) {
      ASSERT_EQ(pair.via.array.ptr[k].type, msgpack::type::FLOAT32);
      // msgpack-c keeps a FLOAT32 object's number in the double member of its union, hence the
      // narrowing back to float.
      flat.push_back(static_cast<float>(pair.via.array.ptr[k].via.f64));
    }
  }
  // (time, value) then (in, out), per point.
  EXPECT_EQ(flat, (std::vector<float>{0, -1, -1, -1, 1, 8, 7.5f, 8.5f, 3, 2, 2, 2}));
  const msgpack::object& preset = wire.raw(map, "preset");
  // A signed number that is not negative is stored by msgpack as a positive integer, and so is
  // read from u64.
  EXPECT_EQ(preset.type, msgpack::type::POSITIVE_INTEGER);
  EXPECT_EQ(preset.via.u64, 4u);
}

// The middle point's handles must come back as 7.5 and 8.5; 7.25 and 8.75 would mean that unpack
// had recomputed them.
TEST_F(AnimationCurveForms, UnpackRestoresPointsHandlesAndPreset) {
  auto curve = unusualCurve();
  QKPackedMap map(zone);
  curve->pack(map);
  QKAnimationCurve restored;
  restored.unpack(wire.received(map));
  ASSERT_EQ(restored.points().size(), curve->points().size());
  for (std::size_t i = 0; i < restored.points().size(); ++i) {
    EXPECT_EQ(restored.points()[i].time, curve->points()[i].time);
    EXPECT_EQ(restored.points()[i].value, curve->points()[i].value);
    EXPECT_EQ(restored.points()[i].inHandle, curve->points()[i].inHandle);
    EXPECT_EQ(restored.points()[i].outHandle, curve->points()[i].outHandle);
  }
  EXPECT_EQ(restored.preset(), curve->preset());
}

TEST_F(AnimationCurveForms, UnpackAppendsAsStoredAndIgnoresAnOddVector) {
  QKPackedMap map(zone);
  // Two pairs make a point: (5, 50) with handles 1 and 2, then (0, 7) with handles 3 and 4. The
  // fifth pair has no partner and gives no point.
  map.addVec2Array("points", std::vector<engine::Vec2>{{5, 50}, {1, 2}, {0, 7}, {3, 4}, {9, 9}});
  map.addInt("preset", -2);
  QKAnimationCurve curve;
  curve.setInterpolation(QKAnimationCurve::kInterpolationLinear);
  curve.unpack(wire.received(map));
  ASSERT_EQ(curve.points().size(), 2u);
  EXPECT_EQ(curve.points()[0].time, 5.0f);  // not sorted
  EXPECT_EQ(curve.points()[1].time, 0.0f);
  EXPECT_EQ(curve.preset(), -2);
  // The scan stops at the first point later than the time: before (5, 50) is its value.
  EXPECT_FLOAT_EQ(curve.valueAt(2), 50.0f);
}

// A copy of the stretch of one time stands in for the curve: wherever it says it holds, it gives
// the curve's value there, bit for bit, for points in order, out of order, at one time twice or
// at a time that is not a number; and in a curve whose points are in order, the stretch of a
// time holds at that time (else a copy would read the curve again every frame).
TEST_F(AnimationCurveForms, AStretchGivesTheCurvesValueWhereverItHolds) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* label;
    std::vector<engine::Vec2> stored;  // (time, value), (in, out) per point
    // Whether the times never decrease; two equal times still count as in order. Only then must a
    // stretch hold at the time it was taken for. The other curves may give stretches that hold
    // nowhere, but not ones that give a wrong value.
    bool inOrder;
  };
  const Case cases[] = {
      {"empty", {}, true},
      {"one point", {{2, 5}, {5, 5}}, true},
      {"in order", {{0, 0}, {0, 1}, {1, 10}, {7, 13}, {3, -4}, {-4, -2}, {7, 7}, {7, 7}}, true},
      {"out of order", {{5, 50}, {50, 50}, {0, 7}, {7, 7}, {3, 4}, {1, 6}, {9, 9}, {9, 9}}, false},
      {"one time twice", {{0, 1}, {1, 1}, {2, 5}, {5, 5}, {2, 9}, {9, 9}, {4, 0}, {0, 0}}, true},
      {"a time not a number", {{0, 0}, {0, 0}, {kNaN, 3}, {3, 3}, {2, 8}, {8, 8}}, false},
  };
  // Covers times before, on, between and after the points, with both infinities and NaN. Each
  // serves both as the time a stretch is taken for and as a time it is asked about, so a stretch
  // that claims too wide a range is caught.
  const float times[] = {-inf, -1.0f, 0.0f, 0.5f, 1.0f, 1.75f, 2.0f, 2.5f, 3.0f,
                         4.0f, 5.0f,  6.0f, 7.0f, 9.0f, 1e30f, inf,  kNaN};
  // NaN is unequal to itself, so == alone would fail where the curve and its stretch both give
  // NaN.
  const auto same = [](float a, float b) { return (std::isnan(a) && std::isnan(b)) || a == b; };
  for (const Case& c : cases) {
    for (int interpolation : {QKAnimationCurve::kInterpolationLinear, QKAnimationCurve::kInterpolationCubic, 7}) {
      SCOPED_TRACE(std::string(c.label) + ", interpolation " + std::to_string(interpolation));
      QKPackedMap map(zone);
      map.addVec2Array("points", c.stored);
      QKAnimationCurve curve;
      curve.setInterpolation(interpolation);
      curve.unpack(wire.received(map));
      for (float time : times) {
        const QKCurveStretch stretch = curve.stretchAt(time);
        // Nothing is demanded for infinite times or NaN: a stretch may decline to hold there, and
        // the caller then has to read the curve.
        if (c.inOrder && std::isfinite(time)) {
          EXPECT_TRUE(stretch.holds(time)) << "at " << time;
        }
        for (float other : times) {
          // valueAt of a stretch is compared only where holds agrees, which is the condition a
          // user of the copy has to check first.
          if (stretch.holds(other)) {
            EXPECT_PRED2(same, stretch.valueAt(other), curve.valueAt(other))
                << "the stretch of " << time << " at " << other;
          }
        }
      }
    }
  }
}

// A curve marked copied counts every change of its points or its interpolation, so that a copy of
// its stretches is made again; an unmarked curve counts none.
TEST_F(AnimationCurveForms, EveryChangeOfACopiedCurveIsCounted) {
  struct Case {
    const char* label;
    std::function<void(QKAnimationCurve&)> change;
  };
  const Case cases[] = {
      {"point added", [](QKAnimationCurve& curve) { curve.addPoint(3, 0.5f, false); }},
      {"handles recomputed", [](QKAnimationCurve& curve) { curve.recomputeHandles(); }},
      {"interpolation",
       [](QKAnimationCurve& curve) { curve.setInterpolation(QKAnimationCurve::kInterpolationLinear); }},
      {"points unpacked",
       [this](QKAnimationCurve& curve) {
         QKPackedMap map(zone);
         map.addVec2Array("points", std::vector<engine::Vec2>{{4, 4}, {4, 4}});
         curve.unpack(wire.received(map));
       }},
      {"points from a dictionary",
       [](QKAnimationCurve& curve) {
         auto source = curveOf({{4, 4}}, QKAnimationCurve::kInterpolationCubic);
         // The dictionary is a temporary that lives until the end of this statement, long enough
         // for the call. Building the source curve must not move the counter either, as the
         // unmarked round shows.
         curve.initWithDictionary(*source->dictionary());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    for (bool marked : {false, true}) {
      auto curve = curveOf({{0, 0}, {1, 2}, {2, 0}}, QKAnimationCurve::kInterpolationCubic);
      // Marked only after its points are in, so that the count read next covers the change alone.
      if (marked) curve->markCopied();
      // The counter belongs to no single curve, so only its difference across the change tells
      // anything.
      const std::uint32_t before = copiedAttributeStores();
      c.change(*curve);
      // Checks that the count moved, not by how much: one change may be counted more than once.
      EXPECT_EQ(copiedAttributeStores() != before, marked);
    }
  }
}

TEST_F(AnimationCurveForms, MalformedMapsThrowTypeError) {
  struct Case {
    const char* label;
    msgpack::object value;
    const char* key;
  };
  // Owns the nested arrays and texts of the cases. Copying a msgpack object copies only its
  // pointers, so the zone has to live until the last unpack below.
  msgpack::zone objects;
  std::vector<msgpack::object> triple{msgpack::object(1), msgpack::object(2), msgpack::object(3)};
  std::vector<msgpack::object> pointsWithTriple{msgpack::object(triple, objects)};
  // Two elements, as a point pair should have, but of the wrong type; the triple above has numbers
  // but the wrong length.
  std::vector<msgpack::object> pointsWithText{msgpack::object(std::vector<std::string>{"a", "b"}, objects)};
  const Case cases[] = {
      {"points_not_an_array", msgpack::object(3), "points"},
      {"point_of_three_numbers", msgpack::object(pointsWithTriple, objects), "points"},
      {"point_of_texts", msgpack::object(pointsWithText, objects), "points"},
      {"preset_float", msgpack::object(1.5f), "preset"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A new curve for each case, so that nothing left from a failed unpack reaches the next one.
    QKAnimationCurve curve;
    EXPECT_THROW(curve.unpack(wire.receivedEntry(c.key, c.value)), msgpack::type_error);
  }
}

TEST_F(AnimationCurveForms, CopyKeepsTimesAndValuesAndRecomputesTheRest) {
  auto curve = unusualCurve();
  QKPackedMap map(zone);
  curve->pack(map);
  // Takes the curve through its stored form, so the source of the copy has the handles 7.5 and
  // 8.5, which the copy must not take over.
  QKAnimationCurve stored;
  stored.unpack(wire.received(map));
  std::unique_ptr<QKAnimationCurve> copy = stored.copy();
  EXPECT_EQ(copy->interpolation(), QKAnimationCurve::kInterpolationCubic);
  EXPECT_EQ(copy->preset(), QKAnimationCurve::kDefaultPreset);
  ASSERT_EQ(copy->points().size(), 3u);
  // Values −1, 8, 2: the middle point gets 8 ∓ (2 − (−1)) / 4.
  EXPECT_EQ(copy->points()[1].inHandle, 7.25f);
  EXPECT_EQ(copy->points()[1].outHandle, 8.75f);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(copy->points()[i].time, stored.points()[i].time);
    EXPECT_EQ(copy->points()[i].value, stored.points()[i].value);
  }
}

TEST_F(AnimationCurveForms, DictionaryWritesThreeDecimalPairs) {
  auto curve = unusualCurve();
  engine::RefPtr<engine::__Dictionary> form = curve->dictionary();
  // The cast gives null when the key is missing or holds another type, and the assertion then
  // stops the test before the loop.
  auto* texts = dynamic_cast<engine::__Array*>(form->objectForKey("points"));
  ASSERT_NE(texts, nullptr);
  std::vector<std::string> written;
  for (engine::Ref* text : *texts) written.push_back(static_cast<engine::__String*>(text)->getString());
  EXPECT_EQ(written, (std::vector<std::string>{"{0.000,-1.000}", "{-1.000,-1.000}", "{1.000,8.000}", "{7.500,8.500}",
                                               "{3.000,2.000}", "{2.000,2.000}"}));
  EXPECT_EQ(form->valueForKey("preset")->getString(), "4");

  QKAnimationCurve restored;
  restored.initWithDictionary(*form);
  ASSERT_EQ(restored.points().size(), 3u);
  // Three decimals hold 7.5 exactly, so equality is fair here. A recompute on reading would have
  // given 7.25.
  EXPECT_EQ(restored.points()[1].inHandle, 7.5f);
  EXPECT_EQ(restored.points()[1].outHandle, 8.5f);
  EXPECT_EQ(restored.preset(), 4);
}

TEST_F(AnimationCurveForms, DictionaryReadsWholePairsAndAMissingPresetAsZero) {
  engine::RefPtr<engine::__Dictionary> form = engine::__Dictionary::create();
  engine::__Array* texts = engine::__Array::create();
  // The first two texts make one point, time 1 and value 2 with handles 3 and 4. The third is half
  // a point and is dropped.
  for (const char* text : {"{1,2}", "{3,4}", "{5,6}"}) texts->addObject(engine::__String::create(text));
  form->setObject(texts, "points");
  QKAnimationCurve curve;
  curve.initWithDictionary(*form);
  ASSERT_EQ(curve.points().size(), 1u);
  EXPECT_EQ(curve.points()[0].time, 1.0f);
  EXPECT_EQ(curve.points()[0].value, 2.0f);
  EXPECT_EQ(curve.points()[0].inHandle, 3.0f);
  EXPECT_EQ(curve.points()[0].outHandle, 4.0f);
  EXPECT_EQ(curve.preset(), 0);
}

TEST_F(AnimationCurveForms, RegistersItsOwnKeysAndThoseOfItsRecord) {
  // The set is shared beyond this test, so names gathered earlier would spoil the exact comparison
  // below. It is emptied again at the end for the same reason.
  keyNameSet().clear();
  QKAnimationCurve().registerKeys();
  EXPECT_EQ(keyNameSet(), (std::set<std::string>{"animation", "points", "preset", "state"}));
  keyNameSet().clear();
}

// --- a curve map's animation 0 ---------------------------------------------------------------

// A flat curve of that value.
std::unique_ptr<QKAnimationCurve> flat(float value) {
  // A curve of one point gives its value at any time, so the time at which the map's tests read it
  // doesn't matter.
  std::unique_ptr<QKAnimationCurve> curve = QKAnimationCurve::newDefaultCurve();
  curve->addPoint(value, 0.0f, true);
  return curve;
}

struct CurveMapCase {
  std::string name;
  // Run inside the test, so that sources and temporaries local to the function are already
  // destroyed when the map is read.
  std::function<QKAnimationCurveMap()> make;
  float offset;  // animation 0's value; 0 without a curve
};

class CurveMapFirst : public ::testing::TestWithParam<CurveMapCase> {};

// Animation 0's curve is held beside the map for the frame's reading: after every change it is
// the map's own entry, never a curve replaced, removed or left in a map moved from.
TEST_P(CurveMapFirst, ReadsTheMapsOwnEntry) {
  const QKAnimationCurveMap curves = GetParam().make();
  const auto entry = curves.find(0);
  // Null both when there is no entry and when the entry holds no curve.
  const QKAnimationCurve* stored = entry == curves.end() ? nullptr : entry->second.get();
  // Compares addresses, not values: a pointer kept to an earlier curve fails here even if that
  // curve had the same value.
  EXPECT_EQ(findCurve(curves, 0), stored);
  EXPECT_EQ(curveOffset(curves, 1.0f, 0), GetParam().offset);
}

INSTANTIATE_TEST_SUITE_P(
    AnimationCurve, CurveMapFirst,
    ::testing::Values(CurveMapCase{"none", [] { return QKAnimationCurveMap(); }, 0.0f},
                      CurveMapCase{"other_ids_only",
                                   [] {
                                     QKAnimationCurveMap curves;
                                     // Neither a positive nor a negative id may be taken for
                                     // animation 0.
                                     curves.store(1, flat(4));
                                     curves.store(-2, flat(5));
                                     return curves;
                                   },
                                   0.0f},
                      CurveMapCase{"replaced",
                                   [] {
                                     QKAnimationCurveMap curves;
                                     // release() gives the curve up to the map, which owns it from
                                     // here on.
                                     setCurve(curves, flat(1).release(), 0, true);
                                     setCurve(curves, flat(2).release(), 0, true);
                                     return curves;
                                   },
                                   2.0f},
                      CurveMapCase{"replaced_and_handed_back",
                                   [] {
                                     QKAnimationCurveMap curves;
                                     std::unique_ptr<QKAnimationCurve> old = flat(1);
                                     // For a moment both `old` and the map hold this curve. The
                                     // next call must take it out of the map, without freeing it,
                                     // before `old` goes out of scope, or it would be deleted
                                     // twice.
                                     setCurve(curves, old.get(), 0, true);
                                     setCurve(curves, flat(3).release(), 0, false);  // `old` owns the first again
                                     return curves;
                                   },
                                   3.0f},
                      CurveMapCase{"removed_by_null",
                                   [] {
                                     QKAnimationCurveMap curves;
                                     setCurve(curves, flat(1).release(), 0, true);
                                     setCurve(curves, nullptr, 0, true);
                                     return curves;
                                   },
                                   0.0f},
                      CurveMapCase{"removed",
                                   [] {
                                     QKAnimationCurveMap curves;
                                     curves.store(0, flat(1));
                                     curves.store(1, flat(2));
                                     // Animation 1 stays in the map, so an answer of 2 would mean
                                     // that the wrong curve was taken for animation 0.
                                     curves.removeCurve(0);
                                     return curves;
                                   },
                                   0.0f},
                      CurveMapCase{"taken_then_stored_again",
                                   [] {
                                     QKAnimationCurveMap curves;
                                     curves.store(0, flat(1));
                                     // The entry gives up its curve to `taken`; storing it again
                                     // must make it readable as animation 0 once more.
                                     std::unique_ptr<QKAnimationCurve> taken = curves.take(0);
                                     curves.store(0, std::move(taken));
                                     return curves;
                                   },
                                   1.0f},
                      CurveMapCase{"moved_from",
                                   [] {
                                     QKAnimationCurveMap curves;
                                     curves.store(0, flat(1));
                                     // The target takes the curve and destroys it when the
                                     // function ends, so a pointer still held by the source would
                                     // dangle.
                                     QKAnimationCurveMap target(std::move(curves));
                                     return curves;  // NOLINT(bugprone-use-after-move): the state left behind
                                   },
                                   0.0f},
                      CurveMapCase{"moved_into_one_with_a_curve",
                                   [] {
                                     QKAnimationCurveMap source;
                                     source.store(0, flat(6));
                                     QKAnimationCurveMap curves;
                                     curves.store(0, flat(1));
                                     // The target already has a curve for animation 0: after the
                                     // move the 6 must be read, not the replaced 1.
                                     curves = std::move(source);
                                     return curves;
                                   },
                                   6.0f},
                      CurveMapCase{"cloned_from_one_that_is_gone",
                                   [] {
                                     QKAnimationCurveMap source;
                                     source.store(0, flat(7));
                                     // The source and its curve are destroyed on return, so the
                                     // clone has to own a curve of its own.
                                     return cloneCurveMap(source);
                                   },
                                   7.0f},
                      CurveMapCase{"entry_without_a_curve",
                                   [] {
                                     QKAnimationCurveMap curves;
                                     // Here find(0) succeeds but gives a null curve, which must
                                     // read as 0 like a missing entry.
                                     curves.store(0, nullptr);
                                     return curves;
                                   },
                                   0.0f}),
    [](const ::testing::TestParamInfo<CurveMapCase>& info) { return info.param.name; });

}  // namespace
