// The point and 3D vector attributes: per-axis limits, variance, empty flags and curves, their
// pack form (hand-checked on the wire), and their dictionary forms.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/Array.h"
#include "engine/base/Dictionary.h"
#include "engine/base/String.h"
#include "model/QKAttributePoint.h"
#include "model/QKAttributeVector3D.h"
#include "model/QKCopiedStores.h"
#include "model/QKPackedMap.h"
#include "support/PackWire.h"
#include "support/ScriptedDraws.h"
#include "support/TestModels.h"

namespace {

using engine::Vec2;
using engine::Vec3;

// Fixture for the attributes with two and three axes. A case creates the attributes it needs
// through make(), and the recording consumer is in place before the first of them.
class Axes : public DataLayerTest {
 protected:
  void SetUp() override {
    DataLayerTest::SetUp();
    // One list serves both classes; the two Z keys belong to the 3D vector.
    useKeys({"overridden", "value", "variableValue", "isXEmpty", "isYEmpty", "isZEmpty", "animationsX", "animationsY",
             "animationsZ", "state", "animation", "points", "preset"});
    model = makeModel("m");
    model->addConsumer(&events);
  }

  template <class A>
  A* make(const std::string& name = "A", std::int32_t flags = 0) {
    // The attach event is dropped along with all earlier ones, so a case that counts events makes
    // its attributes first or counts before the next make().
    auto* made = new A(name, model.get(), flags);
    events.events.clear();
    return made;
  }

  // A curve with one point (time, value), owned by the caller until handed over.
  static QKAnimationCurve* curveThrough(float time, float value) {
    // The parameters come as time, value, but addPoint wants the value first. With a single point
    // the curve gives that value at other times too.
    QKAnimationCurve* curve = QKAnimationCurve::newDefaultCurve().release();
    curve->addPoint(value, time, true);
    return curve;
  }

  // Builds dictionaries of texts; curve lists are not texts and must be added with setObject.
  static engine::RefPtr<engine::__Dictionary> dictionaryOf(
      std::initializer_list<std::pair<const char*, const char*>> entries) {
    engine::RefPtr<engine::__Dictionary> form = engine::__Dictionary::create();
    for (const auto& [key, text] : entries) form->setObject(engine::__String::create(text), key);
    return form;
  }

  // Meant for keys the dictionary holds, as the result of the lookup is used without a check.
  static std::string text(const engine::RefPtr<engine::__Dictionary>& form, const char* key) {
    return form->valueForKey(key)->getString();
  }

  // Counts change events of one attribute by exact text, so events of other attributes, or with a
  // number other than 0, are left out.
  std::vector<std::string> valueEvents(const std::string& name) const {
    std::vector<std::string> found;
    for (const std::string& event : events.events) {
      if (event == "attributeChanged " + name + " 0") found.push_back(event);
    }
    return found;
  }

  RecordingConsumer events;  // outlives the model it observes
  std::shared_ptr<QKModel> model;
  PackWire wire;
  msgpack::zone zone;
};

// --- construction, limits, setters ---------------------------------------------------------------

TEST_F(Axes, NewAttributesHoldZeroWithinTheFloatRangeAndNoCurves) {
  auto* point = make<QKAttributePoint>("P", 1);
  auto* vector = make<QKAttributeVector3D>("V");
  EXPECT_STREQ(point->className(), "QKAttributePoint");
  EXPECT_STREQ(vector->className(), "QKAttributeVector3D");
  EXPECT_EQ(point->flags(), 1);
  EXPECT_EQ(point->value(), Vec2());
  EXPECT_EQ(point->variableValue(), Vec2());
  EXPECT_EQ(point->minimum(), Vec2(-FLT_MAX, -FLT_MAX));
  EXPECT_EQ(point->maximum(), Vec2(FLT_MAX, FLT_MAX));
  EXPECT_EQ(vector->minimum(), Vec3(-FLT_MAX, -FLT_MAX, -FLT_MAX));
  EXPECT_EQ(vector->maximum(), Vec3(FLT_MAX, FLT_MAX, FLT_MAX));
  // A single check over all the flags: it fails as soon as one of them is set.
  EXPECT_FALSE(point->canBeEmpty() || point->isXEmpty() || point->isYEmpty());
  EXPECT_FALSE(vector->hasAnimations());
}

TEST_F(Axes, SetValueClampsEachAxisAndNotifiesOnlyOnAChange) {
  auto* point = make<QKAttributePoint>("P");
  point->setMinimum(Vec2(0, 0));
  point->setMaximum(Vec2(10, 10));
  // Each axis is clamped by itself, -5 up to 0 and 20 down to 10, yet the two changes make one
  // event. Setting the clamped result again makes none.
  point->setValue(Vec2(-5, 20), false);
  EXPECT_EQ(point->value(), Vec2(0, 10));
  point->setValue(Vec2(0, 10), false);
  EXPECT_EQ(valueEvents("P").size(), 1u);
  // The NaN touches x alone; y takes its 5 as usual.
  point->setValue(Vec2(NAN, 5), false);  // a NaN becomes the minimum
  EXPECT_EQ(point->value(), Vec2(0, 5));

  auto* vector = make<QKAttributeVector3D>("V");
  vector->setMinimum(Vec3(-1, -1, -1));
  vector->setMaximum(Vec3(1, 1, 1));
  // 3 comes down to 1, -3 up to -1 and 0.5 stays. The true asks for silence, although the value
  // changes.
  vector->setValue(Vec3(3, -3, 0.5f), true);
  EXPECT_EQ(vector->value(), Vec3(1, -1, 0.5f));
  EXPECT_TRUE(valueEvents("V").empty());
  // A change on one axis is enough for an event.
  vector->setValue(Vec3(1, -1, 0.25f), false);
  EXPECT_EQ(valueEvents("V").size(), 1u);
}

TEST_F(Axes, NarrowedLimitsPullValueAndVariablePartInSilently) {
  auto* point = make<QKAttributePoint>("P");
  point->setValue(Vec2(3, -3), true);
  point->setVariableValue(Vec2(2, 9), true);
  // Of the value (3, -3), x rises to 5; of the variable part (2, 9), x rises to 5 as well. The
  // maximum set next lowers the variable y from 9 to 4 and leaves the value alone.
  point->setMinimum(Vec2(5, -5));
  point->setMaximum(Vec2(8, 4));
  EXPECT_EQ(point->value(), Vec2(5, -3));
  EXPECT_EQ(point->variableValue(), Vec2(5, 4));
  EXPECT_TRUE(events.events.empty());
}

TEST_F(Axes, SetEmptyNotifiesOnceOnlyWhenTheFlagsMayBeSetAndChange) {
  auto* point = make<QKAttributePoint>("P");
  // The second argument is false, so this call asks for an event and gets none because of the
  // missing permission.
  point->setEmpty(true, false);  // cannot be empty: stored, not told
  EXPECT_TRUE(point->isXEmpty() && point->isYEmpty());
  EXPECT_TRUE(events.events.empty());
  point->setCanBeEmpty(true, false);
  // The flags go from true to false, the one event of this case. The repeat changes nothing, and
  // the last call is told to be silent.
  point->setEmpty(false, false);
  point->setEmpty(false, false);
  point->setEmpty(true, true);
  EXPECT_EQ(valueEvents("P").size(), 1u);
}

TEST_F(Axes, ClearingCanBeEmptyClearsEachSetFlagWithItsOwnNotification) {
  auto* vector = make<QKAttributeVector3D>("V");
  vector->setCanBeEmpty(true, false);
  // setEmpty sets every axis at once; a pack is the way to set x and z and leave y clear.
  QKPackedMap flags(zone);
  flags.addBool("isXEmpty", true);
  flags.addBool("isZEmpty", true);
  vector->unpack(wire.received(flags));
  // Two flags were set, so two events follow, not one for the attribute and not one per axis.
  vector->setCanBeEmpty(false, false);
  EXPECT_FALSE(vector->isAxisEmpty(0) || vector->isAxisEmpty(1) || vector->isAxisEmpty(2));
  EXPECT_EQ(valueEvents("V").size(), 2u);

  vector->unpack(wire.received(flags));  // a pack may set them on an attribute that cannot be empty
  // The permission was already off, so the flags are cleared without an event and the count stays
  // at 2.
  vector->setCanBeEmpty(false, false);
  EXPECT_FALSE(vector->isAxisEmpty(0));
  EXPECT_EQ(valueEvents("V").size(), 2u);
}

// --- random variance -----------------------------------------------------------------------------

TEST_F(Axes, RandomValueDrawsOneNumberPerAxisTheLastAxisFirst) {
  auto* point = make<QKAttributePoint>("P");
  point->setValue(Vec2(10, 20), true);
  point->setVariableValue(Vec2(1, 2), true);
  {
    // The first number goes to y: 20 + 2 = 22, and 10 - 1 = 9 for x. Drawing x first would give
    // (11, 18).
    ScriptedDraws draws({32767, 0});  // +1 for y, -1 for x
    EXPECT_EQ(point->randomValue(), Vec2(9, 22));
    EXPECT_EQ(draws.used(), 2u);
  }
  point->setVariableValue(Vec2(0, 0), true);
  {
    // The number of draws does not depend on the variable part, so later random values stay the
    // same whether or not an attribute varies.
    ScriptedDraws draws({123, 4567});
    EXPECT_EQ(point->randomValue(), Vec2(10, 20));
    EXPECT_EQ(draws.used(), 2u);  // drawn even without variance
  }

  auto* vector = make<QKAttributeVector3D>("V");
  vector->setValue(Vec3(1, 2, 3), true);
  vector->setVariableValue(Vec3(1, 1, 1), true);
  // z = 3 + 1, y = 2 - 1, x = 1 + 1.
  ScriptedDraws draws({32767, 0, 32767});  // z, y, x
  EXPECT_EQ(vector->randomValue(), Vec3(2, 1, 4));
  EXPECT_EQ(draws.used(), 3u);
}

// --- curves --------------------------------------------------------------------------------------

TEST_F(Axes, AddAnimationCurveTakesOneCurvePerAxisAndNotifiesPerAxis) {
  auto* point = make<QKAttributePoint>("P");
  QKAnimationCurve* x = curveThrough(0, 4);
  QKAnimationCurve* y = curveThrough(0, 6);
  // The list is in axis order, and the attribute owns both curves from here on. Each axis reports
  // by itself, which makes two events.
  point->addAnimationCurve({x, y}, 2);
  EXPECT_EQ(point->animationCurves(2), (std::vector<QKAnimationCurve*>{x, y}));
  EXPECT_EQ(point->curveOffset(1.0f, 2), Vec2(4, 6));
  // An animation without curves offsets both axes by 0.
  EXPECT_EQ(point->curveOffset(1.0f, 3), Vec2(0, 0));
  EXPECT_EQ(valueEvents("P").size(), 2u);

  // Both axes report again, also x, whose curve stays the same, so the count goes from 2 to 4. The
  // y pointer must not be used after this.
  point->addAnimationCurve({x, nullptr}, 2);  // the same x stays, a null removes y
  EXPECT_EQ(point->animationCurves(2), (std::vector<QKAnimationCurve*>{x}));
  EXPECT_EQ(valueEvents("P").size(), 4u);
}

TEST_F(Axes, AddAnimationCurveWithTooShortAListThrowsAfterTheAxesItCovers) {
  auto* vector = make<QKAttributeVector3D>("V");
  QKAnimationCurve* x = curveThrough(0, 1);
  QKAnimationCurve* y = curveThrough(0, 2);
  // The missing third entry is noticed when z is reached. x and y are stored and reported by then
  // and are not rolled back, so a caller that catches this no longer owns them.
  EXPECT_THROW(vector->addAnimationCurve({x, y}, 0), std::out_of_range);
  EXPECT_EQ(vector->animationCurves(0), (std::vector<QKAnimationCurve*>{x, y, nullptr}));
  EXPECT_EQ(valueEvents("V").size(), 2u);
}

TEST_F(Axes, AVectorListsThreeCurvesAndAPointOnlyThoseItHas) {
  auto* point = make<QKAttributePoint>("P");
  auto* vector = make<QKAttributeVector3D>("V");
  QKAnimationCurve* y = curveThrough(0, 1);
  point->addAnimationCurve({nullptr, y}, 0);
  // The position in a point's list is therefore not the axis: the y curve sits at index 0. A
  // vector keeps a null in each free place, so there the index is the axis.
  EXPECT_EQ(point->animationCurves(0), (std::vector<QKAnimationCurve*>{y}));
  EXPECT_EQ(vector->animationCurves(0), (std::vector<QKAnimationCurve*>(3, nullptr)));
}

TEST_F(Axes, AKeyframeMakesTheMissingCurvesAndNotifiesOnce) {
  auto* vector = make<QKAttributeVector3D>("V");
  vector->setValue(Vec3(10, 10, 10), true);
  // The components are offsets to the value, not values: 10 + 1 gives the 11 read back by valueAt
  // below. One event covers all three new curves, unlike addAnimationCurve, which reports each
  // axis.
  vector->addKeyframe(Vec3(1, 2, 3), 0.5f, 0);
  EXPECT_EQ(valueEvents("V").size(), 1u);
  EXPECT_TRUE(vector->hasAnimations());
  std::vector<QKAnimationCurve*> curves = vector->animationCurves(0);
  for (std::size_t axis = 0; axis < 3; ++axis) {
    ASSERT_NE(curves[axis], nullptr);
    ASSERT_EQ(curves[axis]->points().size(), 1u);
    EXPECT_EQ(curves[axis]->points()[0].time, 0.5f);
    // The components were 1, 2 and 3, so each is its axis index plus 1.
    EXPECT_EQ(curves[axis]->points()[0].value, static_cast<float>(axis + 1));
  }
  EXPECT_EQ(vector->valueAt(0.5f, 0), Vec3(11, 12, 13));
  // Animation 1 has no curves, so the value comes back without an offset.
  EXPECT_EQ(vector->valueAt(0.5f, 1), Vec3(10, 10, 10));

  vector->addKeyframe(Vec3(4, 5, 6), 0.5f, 0);  // the same time takes the new components
  // The same pointers as before: the curves are edited in place, so pointers taken earlier stay
  // valid after a second keyframe.
  EXPECT_EQ(vector->animationCurves(0), curves);
  EXPECT_EQ(vector->curveOffset(0.5f, 0), Vec3(4, 5, 6));
}

TEST_F(Axes, CopiesCloneTheCurvesAndClearEmptyFlagsThatCannotBeSet) {
  auto* point = make<QKAttributePoint>("P");
  point->setMinimum(Vec2(-3, -3));
  point->setVariableValue(Vec2(1, 2), true);
  point->setEmpty(true, true);  // stored although the point cannot be empty
  point->addAnimationCurve({curveThrough(1, 7), nullptr}, 4);

  // The copy drops the stored flags because it may not be empty, and gets curves of its own, so
  // that deleting one attribute leaves the other's intact.
  auto* copy = static_cast<QKAttributePoint*>(point->cloneWithName("Copy"));
  EXPECT_FALSE(copy->isXEmpty() || copy->isYEmpty());
  EXPECT_EQ(copy->minimum(), Vec2(-3, -3));
  EXPECT_EQ(copy->variableValue(), Vec2(1, 2));
  ASSERT_EQ(copy->animationCurves(4).size(), 1u);
  EXPECT_NE(copy->animationCurves(4)[0], point->animationCurves(4)[0]);
  EXPECT_EQ(copy->curveOffset(1, 4), Vec2(7, 0));

  point->setCanBeEmpty(true, true);
  // With the permission given, the same flags do reach a copy, and the permission goes with them.
  point->setEmpty(true, true);
  auto* emptyCopy = static_cast<QKAttributePoint*>(point->cloneWithName("Empty Copy"));
  EXPECT_TRUE(emptyCopy->isXEmpty() && emptyCopy->isYEmpty() && emptyCopy->canBeEmpty());
}

// Animation 0's curves are read beside the value: every way of replacing or removing them must
// be seen there (a curve read after it was deleted shows under the sanitizers).
TEST_F(Axes, AnimationZeroFollowsEveryChangeOfTheCurves) {
  auto* point = make<QKAttributePoint>("P");
  point->addAnimationCurve({curveThrough(0, 1), curveThrough(0, 2)}, 0);
  EXPECT_EQ(point->curveOffset(0, 0), Vec2(1, 2));

  // Taken before the curves change: it must go on reading its own (1, 2) when the original's are
  // replaced and deleted.
  auto* copy = static_cast<QKAttributePoint*>(point->cloneWithName("Copy"));
  point->addAnimationCurve({curveThrough(0, 3), nullptr}, 0);  // replaces x, removes y
  EXPECT_EQ(point->curveOffset(0, 0), Vec2(3, 0));
  EXPECT_EQ(copy->curveOffset(0, 0), Vec2(1, 2));

  QKPackedMap map(zone);
  copy->pack(map);
  // Brings back both curves from the copy, y included, which had been removed.
  point->unpack(wire.received(map));
  EXPECT_EQ(point->curveOffset(0, 0), Vec2(1, 2));

  engine::RefPtr<engine::__Dictionary> form = engine::__Dictionary::create();
  // The form has no "animationsY", so y keeps its offset of 2 while x falls to 0.
  form->setObject(engine::__Array::create(), "animationsX");  // an empty list clears the axis
  point->initWithDictionary(*form);
  EXPECT_EQ(point->curveOffset(0, 0), Vec2(0, 2));

  auto* vector = make<QKAttributeVector3D>("V");
  // A keyframe creates the curves itself, another way for animation 0 to come into being.
  vector->addKeyframe(Vec3(1, 2, 3), 0, 0);
  EXPECT_EQ(vector->curveOffset(0, 0), Vec3(1, 2, 3));
}

// Whoever keeps a copy of a marked attribute's curves (a 3D entity keeps stretches of them) makes
// it again when a store is counted: curves replaced from a pack or a dictionary are a store,
// though the value stays as it was. An unmarked attribute counts none.
TEST_F(Axes, CurvesReplacedWithTheValueUnchangedAreCountedForACopiedAttribute) {
  struct Case {
    const char* label;
    bool vector;      // else a point
    bool dictionary;  // else a pack
  };
  const Case cases[] = {{"point from a pack", false, false},
                        {"point from a dictionary", false, true},
                        {"vector from a pack", true, false},
                        {"vector from a dictionary", true, true}};
  // The attribute's curves of animation 0 give `offset` on every axis at time 0.
  int count = 0;
  // Returns the common base so that one loop can treat both classes alike; the counter gives each
  // attribute a name of its own.
  const auto attribute = [this, &count](bool vector, float offset) -> QKAttribute* {
    const std::string name = "A" + std::to_string(++count);
    if (vector) {
      auto* made = make<QKAttributeVector3D>(name);
      made->setValue(Vec3(1, 2, 3), true);
      made->addAnimationCurve({curveThrough(0, offset), curveThrough(0, offset), curveThrough(0, offset)}, 0);
      return made;
    }
    auto* made = make<QKAttributePoint>(name);
    made->setValue(Vec2(1, 2), true);
    made->addAnimationCurve({curveThrough(0, offset), curveThrough(0, offset)}, 0);
    return made;
  };
  // The two classes return offsets of different types, so the case's flag picks the cast; it must
  // match the class that attribute() made.
  const auto xOffset = [](const Case& c, const QKAttribute& a) {
    return c.vector ? static_cast<const QKAttributeVector3D&>(a).curveOffset(0, 0).x
                    : static_cast<const QKAttributePoint&>(a).curveOffset(0, 0).x;
  };
  for (const Case& c : cases) {
    for (bool marked : {false, true}) {
      SCOPED_TRACE(std::string(c.label) + (marked ? ", marked" : ""));
      QKAttribute* kept = attribute(c.vector, 4);
      // Same value as kept but an offset of 9 instead of 4, so the curves are all that differs.
      const QKAttribute* source = attribute(c.vector, 9);
      // Marked once it is fully built, so that its own setup is not counted.
      if (marked) kept->markCopied();
      // The counter is not reset between cases, so what matters is whether it moves from here. The
      // source is built before this point and is never marked.
      const std::uint32_t before = copiedAttributeStores();
      if (c.dictionary) {
        kept->initWithDictionary(*source->dictionary());
      } else {
        QKPackedMap map(zone);
        source->pack(map);
        kept->unpack(wire.received(map));
      }
      EXPECT_EQ(xOffset(c, *kept), 9.0f);
      // True on both sides or false on both: the counter moves for the marked attribute and stands
      // still for the unmarked one.
      EXPECT_EQ(copiedAttributeStores() != before, marked);
    }
  }
}

// --- pack form -----------------------------------------------------------------------------------

TEST_F(Axes, PointPackCarriesFloat32PairsRawFlagsAndOnlyHeldCurves) {
  auto* point = make<QKAttributePoint>("P");
  // No component is a whole number, so each stays a float32 in the bytes and its type can be
  // checked.
  point->setValue(Vec2(1.5f, -2.25f), true);
  point->setVariableValue(Vec2(0.5f, 0.75f), true);
  point->setEmpty(true, true);
  // Only x gets a curve, so "animationsX" is written and "animationsY" is left out.
  point->addAnimationCurve({curveThrough(1, 2), nullptr}, 3);
  QKPackedMap map(zone);
  point->pack(map);

  const msgpack::object& value = wire.raw(map, "value");
  ASSERT_EQ(value.type, msgpack::type::ARRAY);
  ASSERT_EQ(value.via.array.size, 2u);
  EXPECT_EQ(value.via.array.ptr[0].type, msgpack::type::FLOAT32);
  // msgpack-c keeps the decoded number as a double for float32 too, and -2.25 is exact in both.
  EXPECT_EQ(value.via.array.ptr[1].via.f64, -2.25);
  EXPECT_EQ(wire.raw(map, "variableValue").via.array.ptr[1].type, msgpack::type::FLOAT32);
  EXPECT_EQ(wire.raw(map, "isXEmpty").type, msgpack::type::BOOLEAN);
  EXPECT_TRUE(wire.raw(map, "isYEmpty").via.boolean);  // as stored, though it cannot be empty
  EXPECT_TRUE(wire.holds(map, "animationsX"));
  EXPECT_FALSE(wire.holds(map, "animationsY"));

  auto* loaded = make<QKAttributePoint>("Loaded");
  loaded->unpack(wire.received(map));
  EXPECT_EQ(loaded->value(), Vec2(1.5f, -2.25f));
  EXPECT_EQ(loaded->variableValue(), Vec2(0.5f, 0.75f));
  EXPECT_TRUE(loaded->isXEmpty() && loaded->isYEmpty());
  EXPECT_EQ(loaded->curveOffset(1, 3), Vec2(2, 0));
  EXPECT_TRUE(events.events.empty());
}

TEST_F(Axes, VectorPackCarriesFloat32TriplesAndReadsBack) {
  auto* vector = make<QKAttributeVector3D>("V");
  vector->setValue(Vec3(0.5f, -1.5f, 2.5f), true);
  // The zeros travel as integers, so this part also shows that a component is read from either
  // form.
  vector->setVariableValue(Vec3(0.25f, 0, 0), true);
  vector->setCanBeEmpty(true, true);
  QKPackedMap flags(zone);
  flags.addBool("isZEmpty", true);
  // This map holds a flag alone; the value and variable part set above stay as they are.
  vector->unpack(wire.received(flags));
  vector->addKeyframe(Vec3(1, 2, 3), 0.5f, 0);
  QKPackedMap map(zone);
  vector->pack(map);

  const msgpack::object& value = wire.raw(map, "value");
  ASSERT_EQ(value.via.array.size, 3u);
  EXPECT_EQ(value.via.array.ptr[2].type, msgpack::type::FLOAT32);
  EXPECT_EQ(value.via.array.ptr[2].via.f64, 2.5);
  for (const char* key : {"animationsX", "animationsY", "animationsZ"}) EXPECT_TRUE(wire.holds(map, key)) << key;

  auto* loaded = make<QKAttributeVector3D>("Loaded");
  loaded->unpack(wire.received(map));
  EXPECT_EQ(loaded->value(), Vec3(0.5f, -1.5f, 2.5f));
  EXPECT_EQ(loaded->variableValue(), Vec3(0.25f, 0, 0));
  // The flags are kept per axis: z arrives set while x stays clear.
  EXPECT_TRUE(loaded->isAxisEmpty(2));
  EXPECT_FALSE(loaded->isAxisEmpty(0));
  EXPECT_EQ(loaded->curveOffset(0.5f, 0), Vec3(1, 2, 3));
}

TEST_F(Axes, UnpackStoresOutsideTheLimits) {
  auto* point = make<QKAttributePoint>("P");
  point->setMinimum(Vec2(0, 0));
  point->setMaximum(Vec2(10, 10));
  QKPackedMap map(zone);
  // Both components lie outside the limits, one on each side, and are stored as they stand;
  // setValue would make them (0, 10).
  map.addVec2("value", -5, 20);
  point->unpack(wire.received(map));
  EXPECT_EQ(point->value(), Vec2(-5, 20));
}

TEST_F(Axes, EachAxisReadsItsOwnCurveListAndAnEmptyListKeepsTheCurves) {
  auto* source = make<QKAttributePoint>("Source");
  // A curve on x alone, so the packed map has no key for the y list.
  source->addAnimationCurve({curveThrough(0, 5), nullptr}, 1);
  QKPackedMap xOnly(zone);
  source->pack(xOnly);

  auto* point = make<QKAttributePoint>("P");
  point->addAnimationCurve({nullptr, curveThrough(0, 8)}, 1);
  // x gains the curve of the pack and y keeps its own 8, although both belong to animation 1.
  point->unpack(wire.received(xOnly));
  EXPECT_EQ(point->curveOffset(0, 1), Vec2(5, 8));  // y kept: no "animationsY" in the pack

  // An empty list for x leaves the 5 in place, where the dictionary form would clear it.
  point->unpack(wire.receivedEntry("animationsX", msgpack::object(std::vector<int>{}, zone)));
  EXPECT_EQ(point->curveOffset(0, 1), Vec2(5, 8));
}

struct WrongShape {
  // Becomes part of the test name, so it may hold letters and digits but no spaces, and must
  // differ from the others.
  const char* label;
  bool vector;  // else a point
  const char* key;
  std::function<msgpack::object(msgpack::zone&)> make;
};

// Joins the axis fixture with a parameter, so each wrong shape runs with a model and attribute of
// its own.
class AxesWrongShapes : public Axes, public ::testing::WithParamInterface<WrongShape> {};

TEST_P(AxesWrongShapes, AreABadCast) {
  // Both branches are cast to the shared base because the conditional operator needs one type.
  QKBaseAttribute* attribute = GetParam().vector ? static_cast<QKBaseAttribute*>(make<QKAttributeVector3D>("A"))
                                                 : static_cast<QKBaseAttribute*>(make<QKAttributePoint>("A"));
  EXPECT_THROW(attribute->unpack(wire.receivedEntry(GetParam().key, GetParam().make(zone))), msgpack::type_error);
}

INSTANTIATE_TEST_SUITE_P(
    Axes, AxesWrongShapes,
    ::testing::Values(
        WrongShape{"PointValueOfThree", false, "value",
                   [](msgpack::zone& z) {
                     // A pair must have exactly two elements: a third is refused, not ignored.
                     return msgpack::object(std::vector<float>{1, 2, 3}, z);
                   }},
        WrongShape{"PointValueNotAnArray", false, "value", [](msgpack::zone&) { return msgpack::object(1.5f); }},
        WrongShape{"PointVariableOfText", false, "variableValue",
                   [](msgpack::zone& z) {
                     return msgpack::object(std::vector<std::string>{"1", "2"}, z);
                   }},
        WrongShape{"PointFlagAsInteger", false, "isYEmpty", [](msgpack::zone&) { return msgpack::object(1); }},
        WrongShape{"PointCurvesNotAList", false, "animationsY", [](msgpack::zone&) { return msgpack::object(2); }},
        WrongShape{"VectorValueOfTwo", true, "value",
                   [](msgpack::zone& z) {
                     return msgpack::object(std::vector<float>{1, 2}, z);
                   }},
        WrongShape{"VectorFlagAsText", true, "isZEmpty",
                   [](msgpack::zone& z) { return msgpack::object(std::string("true"), z); }},
        WrongShape{"VectorCurveRecordNotAMap", true, "animationsZ",
                   [](msgpack::zone& z) { return msgpack::object(std::vector<int>{1}, z); }}),
    [](const ::testing::TestParamInfo<WrongShape>& info) { return std::string(info.param.label); });

// --- dictionary forms ----------------------------------------------------------------------------

TEST_F(Axes, PointDictionaryWritesEveryFieldOfThePack) {
  auto* point = make<QKAttributePoint>("P");
  point->setValue(Vec2(1.5f, -2), true);
  point->setVariableValue(Vec2(2, 0), true);
  point->setEmpty(true, true);
  point->addAnimationCurve({nullptr, curveThrough(0, 1)}, 0);
  // Clears both flags again; the pack below then sets x alone, which setEmpty cannot do.
  point->setEmpty(false, true);
  QKPackedMap xFlag(zone);
  xFlag.addBool("isXEmpty", true);
  point->unpack(wire.received(xFlag));

  engine::RefPtr<engine::__Dictionary> form = point->dictionary();
  // A point writes three decimals, while the 3D vector writes four.
  EXPECT_EQ(text(form, "value"), "{1.500,-2.000}");
  // Written although one component is 0, so that the dictionary carries the whole part.
  EXPECT_EQ(text(form, "variableValue"), "{2.000,0.000}");
  EXPECT_EQ(text(form, "isXEmpty"), "1");
  EXPECT_EQ(text(form, "isYEmpty"), "0");
  EXPECT_EQ(form->objectForKey("animationsX"), nullptr);
  EXPECT_NE(dynamic_cast<engine::__Array*>(form->objectForKey("animationsY")), nullptr);

  auto* loaded = make<QKAttributePoint>("Loaded");
  // Loaded from texts and one curve list, the attribute ends with the same state, the single x
  // flag included.
  loaded->initWithDictionary(*form);
  EXPECT_EQ(loaded->value(), Vec2(1.5f, -2));
  EXPECT_EQ(loaded->variableValue(), Vec2(2, 0));
  EXPECT_TRUE(loaded->isXEmpty());
  EXPECT_FALSE(loaded->isYEmpty());
  EXPECT_EQ(loaded->curveOffset(0, 0), Vec2(0, 1));
  EXPECT_TRUE(events.events.empty());
}

TEST_F(Axes, PointDictionaryReadingClampsAndMissingFlagsReadFalse) {
  auto* point = make<QKAttributePoint>("P");
  point->setMinimum(Vec2(0, 0));
  point->setMaximum(Vec2(10, 10));
  point->setValue(Vec2(5, 5), true);
  point->setEmpty(true, true);
  point->addAnimationCurve({curveThrough(0, 1), nullptr}, 0);
  events.events.clear();

  // Dictionary reading clamps where unpack does not: (-5, 20) becomes (0, 10) and (30, 1) becomes
  // (10, 1).
  point->initWithDictionary(*dictionaryOf({{"value", "{-5,20}"}, {"variableValue", "{30,1}"}}));
  EXPECT_EQ(point->value(), Vec2(0, 10));
  EXPECT_EQ(point->variableValue(), Vec2(10, 1));
  // The point's flags fall back to false when their keys are missing; the 3D vector keeps its
  // flags in that case.
  EXPECT_FALSE(point->isXEmpty() || point->isYEmpty());
  EXPECT_NE(point->animationCurves(0).size(), 0u);  // no curve key: kept

  // An empty text leaves the value alone instead of reading as zero.
  point->initWithDictionary(*dictionaryOf({{"value", ""}}));
  EXPECT_EQ(point->value(), Vec2(0, 10));
  engine::RefPtr<engine::__Dictionary> clearing = engine::__Dictionary::create();
  clearing->setObject(engine::__Array::create(), "animationsX");
  point->initWithDictionary(*clearing);
  EXPECT_TRUE(point->animationCurves(0).empty());
  EXPECT_TRUE(events.events.empty());
}

TEST_F(Axes, VectorDictionaryTextRoundTripsAndCarriesVariableAndFlags) {
  auto* vector = make<QKAttributeVector3D>("V");
  vector->setValue(Vec3(1, 2, 3), true);
  vector->setVariableValue(Vec3(0.5f, 0, 0), true);
  vector->setCanBeEmpty(true, true);
  QKPackedMap flags(zone);
  flags.addBool("isYEmpty", true);
  vector->unpack(wire.received(flags));
  vector->addKeyframe(Vec3(1, 1, 1), 0, 0);

  engine::RefPtr<engine::__Dictionary> form = vector->dictionary();
  // The text ends in two closing braces. vec3FromText treats braces as separators, so the second
  // does not disturb the reading back.
  EXPECT_EQ(text(form, "value"), "{1.0000,2.0000,3.0000}}");
  EXPECT_EQ(text(form, "variableValue"), "{0.5000,0.0000,0.0000}}");
  EXPECT_EQ(text(form, "isYEmpty"), "1");
  EXPECT_EQ(text(form, "isZEmpty"), "0");

  auto* loaded = make<QKAttributeVector3D>("Loaded");
  loaded->initWithDictionary(*form);
  EXPECT_EQ(loaded->value(), Vec3(1, 2, 3));
  EXPECT_EQ(loaded->variableValue(), Vec3(0.5f, 0, 0));
  EXPECT_TRUE(loaded->isAxisEmpty(1));
  EXPECT_EQ(loaded->curveOffset(0, 0), Vec3(1, 1, 1));
  EXPECT_TRUE(events.events.empty());
}

TEST_F(Axes, VectorDictionaryLeavesWhatItDoesNotHoldWhole) {
  auto* vector = make<QKAttributeVector3D>("V");
  vector->setMaximum(Vec3(5, 5, 5));
  vector->setValue(Vec3(1, 2, 3), true);
  QKPackedMap flags(zone);
  flags.addBool("isXEmpty", true);
  vector->unpack(wire.received(flags));

  // Two numbers are not enough for a vector, and no axis is taken from them, not even the two
  // present.
  vector->initWithDictionary(*dictionaryOf({{"value", "{7,8}"}}));  // two numbers: left out
  EXPECT_EQ(vector->value(), Vec3(1, 2, 3));
  EXPECT_TRUE(vector->isAxisEmpty(0));  // flags absent from the dictionary stay
  // Spaces around the numbers are accepted. 7 and 9 come down to the maximum of 5, and -8 stays
  // because the minimum was not narrowed.
  vector->initWithDictionary(*dictionaryOf({{"value", "{ 7, -8 ,9}}"}}));
  EXPECT_EQ(vector->value(), Vec3(5, -8, 5));
}

struct VectorText {
  const char* label;
  const char* text;
  // The result expected from vec3FromText: whether three numbers were found.
  bool read;
  Vec3 vector;
};

// A plain parameterized fixture, as the parser needs neither a model nor keys.
class VectorTexts : public ::testing::TestWithParam<VectorText> {};

TEST_P(VectorTexts, SplitAtBracesAndCommas) {
  // Starts at a vector no text here yields, so the cases that fail show that the target is left
  // untouched.
  Vec3 vector(-1, -1, -1);
  EXPECT_EQ(vec3FromText(GetParam().text, vector), GetParam().read);
  EXPECT_EQ(vector, GetParam().vector);
}

// Numbers past the third are ignored, while fewer than three make the read fail as a whole.
INSTANTIATE_TEST_SUITE_P(Axes, VectorTexts,
                         ::testing::Values(VectorText{"Written", "{1.0000,2.0000,3.0000}}", true, Vec3(1, 2, 3)},
                                           VectorText{"Plain", "4,5,6", true, Vec3(4, 5, 6)},
                                           VectorText{"MoreThanThree", "{1,2,3,4}", true, Vec3(1, 2, 3)},
                                           VectorText{"TwoNumbers", "{1,2}", false, Vec3(-1, -1, -1)},
                                           VectorText{"Empty", "", false, Vec3(-1, -1, -1)},
                                           VectorText{"OnlySeparators", "{,,}", false, Vec3(-1, -1, -1)}),
                         [](const ::testing::TestParamInfo<VectorText>& info) {
                           return std::string(info.param.label);
                         });

}  // namespace
