// The colour and gradient attributes: values, stops read at exact positions, their pack form
// (hand-checked on the wire) and their dictionary forms.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/Array.h"
#include "engine/base/Dictionary.h"
#include "engine/base/String.h"
#include "model/QKAttributeColor.h"
#include "model/QKAttributeGradient.h"
#include "model/QKPackedMap.h"
#include "support/PackWire.h"
#include "support/TestModels.h"

namespace {

using engine::Color4F;

// Exercises a colour attribute and a gradient attribute against a real model, through three
// routes: setters, packed msgpack maps and string dictionaries. Each test makes its attribute
// inside the shared model, changes it, then checks the packed or dictionary form and loads that
// form into a second attribute. A recording consumer on the model shows which changes were
// announced, and making an attribute empties that record. The msgpack objects point into the
// fixture's zone, so they are usable only while the fixture lives.
class Colors : public DataLayerTest {
 protected:
  void SetUp() override {
    DataLayerTest::SetUp();
    useKeys({"overridden", "value", "pos", "color", "gradients"});
    model = makeModel("m");
    model->addConsumer(&events);
  }

  template <class A>
  A* make(const std::string& name = "A") {
    // The model is handed to the constructor and the tests never delete the pointer. Clearing the
    // record afterwards keeps creation out of the event checks, but it also drops what earlier
    // attributes in the same test recorded.
    auto* made = new A(name, model.get());
    events.events.clear();
    return made;
  }

  // One packed stop; either key may be left out.
  msgpack::object stopObject(const float* position, const Color4F* color) {
    // The stop is built in the fixture's zone, not a local one, because the returned msgpack
    // object only refers to its nested data and must stay readable after this function ends.
    QKPackedMap stop(zone);
    if (position) stop.addFloat("pos", *position);
    if (color) stop.addFloat4("color", color->r, color->g, color->b, color->a);
    return stop.toObject();
  }

  QKPackedMap gradientsMap(const std::vector<msgpack::object>& stops) {
    QKPackedMap map(zone);
    map.addArray("gradients", stops);
    return wire.received(map);
  }

  // Members are destroyed in reverse order, so declaring the consumer before the model keeps it
  // alive until the model is gone.
  RecordingConsumer events;  // outlives the model it observes
  std::shared_ptr<QKModel> model;
  PackWire wire;
  msgpack::zone zone;
};

// --- colour --------------------------------------------------------------------------------------

TEST_F(Colors, ANewColourIsOpaqueBlackOnTheModelsScale) {
  auto* color = make<QKAttributeColor>();
  EXPECT_STREQ(color->className(), "QKAttributeColor");
  // Alpha 255 is opaque here, whereas the gradient's fallback colour uses alpha 1.
  EXPECT_EQ(color->value(), Color4F(0, 0, 0, 255));
  EXPECT_EQ(color->flags(), 0);
}

TEST_F(Colors, ColourPacksFourFloat32AndReadsThemBack) {
  auto* color = make<QKAttributeColor>();
  // These components are exact in 32 bits, so the equality checks after the round trip need no
  // tolerance.
  color->setValue(Color4F(255, 127.5f, 0.25f, 1), true);
  QKPackedMap map(zone);
  color->pack(map);
  const msgpack::object& value = wire.raw(map, "value");
  ASSERT_EQ(value.type, msgpack::type::ARRAY);
  ASSERT_EQ(value.via.array.size, 4u);
  // msgpack exposes both float widths through the same f64 member, so only the type tag shows that
  // 32 bits were written.
  EXPECT_EQ(value.via.array.ptr[1].type, msgpack::type::FLOAT32);
  EXPECT_EQ(value.via.array.ptr[2].via.f64, 0.25);

  auto* loaded = make<QKAttributeColor>("Loaded");
  loaded->unpack(wire.received(map));
  EXPECT_EQ(loaded->value(), Color4F(255, 127.5f, 0.25f, 1));
  // An array built from doubles is accepted too, and it replaces the whole colour loaded just
  // before.
  loaded->unpack(wire.receivedEntry("value", msgpack::object(std::vector<double>{1, 0.5, 0, 1}, zone)));
  EXPECT_EQ(loaded->value(), Color4F(1, 0.5f, 0, 1));
  // A packed colour with three components throws; it is not filled up with zero as a dictionary
  // lacking a component is.
  EXPECT_THROW(loaded->unpack(wire.receivedEntry("value", msgpack::object(std::vector<int>{1, 2, 3}, zone))),
               msgpack::type_error);
  // Making the second attribute cleared the record, so this covers the unpack calls, including the
  // one that threw.
  EXPECT_TRUE(events.events.empty());
}

TEST_F(Colors, ColourDictionaryWritesEachComponentAndAMissingOneReadsZero) {
  auto* color = make<QKAttributeColor>();
  color->setValue(Color4F(255, 0.5f, 0, 128), true);
  engine::RefPtr<engine::__Dictionary> form = color->dictionary();
  EXPECT_EQ(form->valueForKey("r")->getString(), "255.000000");
  EXPECT_EQ(form->valueForKey("g")->getString(), "0.500000");
  EXPECT_EQ(form->valueForKey("a")->getString(), "128.000000");

  auto* loaded = make<QKAttributeColor>("Loaded");
  loaded->initWithDictionary(*form);
  EXPECT_EQ(loaded->value(), Color4F(255, 0.5f, 0, 128));
  // The loaded colour already has alpha 128. Reading the form without "a" must turn that into 0,
  // which shows that a missing component overwrites the old value instead of keeping it.
  form->removeObjectForKey("a");
  loaded->initWithDictionary(*form);
  EXPECT_EQ(loaded->value(), Color4F(255, 0.5f, 0, 0));
  EXPECT_TRUE(events.events.empty());
}

TEST_F(Colors, ACloneKeepsItsClassAndColour) {
  auto* color = make<QKAttributeColor>();
  // Passing false as the second argument lets the change be announced; the other colour tests pass
  // true and expect no event.
  color->setValue(Color4F(1, 2, 3, 4), false);
  EXPECT_EQ(events.events, (std::vector<std::string>{"attributeChanged A 0"}));
  QKBaseAttribute* clone = color->cloneWithName("Clone");
  // The clone comes back as a base pointer, and the cast on the next line is valid only if this
  // type id matches.
  EXPECT_EQ(clone->typeId(), QKAttributeColor::staticTypeId());
  EXPECT_EQ(static_cast<QKAttributeColor*>(clone)->value(), Color4F(1, 2, 3, 4));
}

// --- gradient ------------------------------------------------------------------------------------

TEST_F(Colors, ColorAtReadsTheStopAtExactlyThePosition) {
  auto* gradient = make<QKAttributeGradient>();
  EXPECT_EQ(gradient->colorAt(0), Color4F(0, 0, 0, 1));
  gradient->addStop(0.0f, Color4F(1, 0, 0, 1), true);
  gradient->addStop(1.0f, Color4F(0, 0, 1, 1), true);
  EXPECT_EQ(gradient->colorAt(0.0f), Color4F(1, 0, 0, 1));
  // Negative zero differs from zero in its bits but compares equal, so a lookup by bit pattern
  // would miss the stop.
  EXPECT_EQ(gradient->colorAt(-0.0f), Color4F(1, 0, 0, 1));  // one position
  EXPECT_EQ(gradient->colorAt(1.0f), Color4F(0, 0, 1, 1));
  // Blending red and blue would give (0.5, 0, 0.5, 1) here. A position without a stop gives the
  // same opaque black as an empty gradient.
  EXPECT_EQ(gradient->colorAt(0.5f), Color4F(0, 0, 0, 1));  // no interpolation

  // This replaces the red stop at 0 with green, so the count stays at two.
  gradient->addStop(-0.0f, Color4F(0, 1, 0, 1), true);
  EXPECT_EQ(gradient->stops().size(), 2u);
  EXPECT_EQ(gradient->colorAt(0.0f), Color4F(0, 1, 0, 1));
  EXPECT_TRUE(events.events.empty());
}

TEST_F(Colors, AddStopNotifiesUnlessSilentEvenForTheSameColour) {
  auto* gradient = make<QKAttributeGradient>("G");
  gradient->addStop(0.5f, Color4F(1, 1, 1, 1), false);
  gradient->addStop(0.5f, Color4F(1, 1, 1, 1), false);
  EXPECT_EQ(events.events, (std::vector<std::string>(2, "attributeChanged G 0")));
  // findStop tells a missing stop from a black one by returning null, which colorAt cannot do.
  ASSERT_NE(gradient->findStop(0.5f), nullptr);
  EXPECT_EQ(gradient->findStop(0.25f), nullptr);
}

TEST_F(Colors, GradientPackWritesOneFloat32MapPerStopAndOnlyWithStops) {
  auto* gradient = make<QKAttributeGradient>();
  QKPackedMap empty(zone);
  gradient->pack(empty);
  // Without stops the key is left out altogether, in the packed map and the dictionary alike,
  // rather than written as an empty array.
  EXPECT_FALSE(wire.holds(empty, "gradients"));
  EXPECT_EQ(gradient->dictionary()->objectForKey("gradients"), nullptr);

  gradient->addStop(0.25f, Color4F(0.5f, 0.25f, 0, 1), true);
  QKPackedMap map(zone);
  gradient->pack(map);
  const msgpack::object& stops = wire.raw(map, "gradients");
  ASSERT_EQ(stops.type, msgpack::type::ARRAY);
  ASSERT_EQ(stops.via.array.size, 1u);
  QKPackedMap stop = QKPackedMap::fromObject(stops.via.array.ptr[0]);
  // A fatal check, since the next lines dereference the entry.
  ASSERT_NE(stop.find("pos"), nullptr);
  EXPECT_EQ(stop.find("pos")->type, msgpack::type::FLOAT32);
  EXPECT_EQ(stop.find("pos")->via.f64, 0.25);
  EXPECT_EQ(stop.find("color")->via.array.size, 4u);
  EXPECT_EQ(stop.find("color")->via.array.ptr[0].type, msgpack::type::FLOAT32);

  auto* loaded = make<QKAttributeGradient>("Loaded");
  loaded->unpack(wire.received(map));
  EXPECT_EQ(loaded->stops(), gradient->stops());
}

TEST_F(Colors, UnpackMergesIntoTheStopsHeld) {
  auto* gradient = make<QKAttributeGradient>();
  gradient->addStop(0, Color4F(1, 0, 0, 1), true);
  gradient->addStop(1, Color4F(0, 0, 1, 1), true);
  const float middle = 0.5f, end = 1.0f, fresh = 0.75f;
  const Color4F green(0, 1, 0, 1);
  // Starting from red at 0 and blue at 1, the four entries add 0.5 and 0.75, leave 1 blue and turn
  // 0 green: two stops held plus two new ones make four.
  gradient->unpack(gradientsMap({stopObject(&middle, &green), stopObject(&end, nullptr), stopObject(&fresh, nullptr),
                                 stopObject(nullptr, &green)}));
  EXPECT_EQ(gradient->stops().size(), 4u);
  EXPECT_EQ(gradient->colorAt(0.5f), green);
  EXPECT_EQ(gradient->colorAt(1.0f), Color4F(0, 0, 1, 1));   // no colour given: kept
  // Alpha 0 proves that the stop exists, because a position without one would read alpha 1.
  EXPECT_EQ(gradient->colorAt(0.75f), Color4F(0, 0, 0, 0));  // new without a colour
  EXPECT_EQ(gradient->colorAt(0.0f), green);                 // no position: position 0
  EXPECT_TRUE(events.events.empty());
}

TEST_F(Colors, GradientEntriesOfTheWrongShapeAreABadCast) {
  auto* gradient = make<QKAttributeGradient>();
  // Three wrong shapes are tried in turn: a number in place of the array, a number in place of a
  // stop's map, and a colour with two components instead of four.
  EXPECT_THROW(gradient->unpack(wire.receivedEntry("gradients", msgpack::object(3))), msgpack::type_error);
  EXPECT_THROW(gradient->unpack(wire.receivedEntry("gradients", msgpack::object(std::vector<int>{1}, zone))),
               msgpack::type_error);
  const float position = 0.5f;
  QKPackedMap badColor(zone);
  badColor.addFloat("pos", position);
  badColor.addVec2("color", 1, 1);
  EXPECT_THROW(gradient->unpack(gradientsMap({badColor.toObject()})), msgpack::type_error);
}

TEST_F(Colors, GradientDictionaryRoundTripsAndStopsAtTheFirstNonDictionary) {
  auto* gradient = make<QKAttributeGradient>();
  gradient->addStop(0.5f, Color4F(1, 0.5f, 0, 1), true);
  engine::RefPtr<engine::__Dictionary> form = gradient->dictionary();
  auto* stops = dynamic_cast<engine::__Array*>(form->objectForKey("gradients"));
  ASSERT_NE(stops, nullptr);
  auto* stop = dynamic_cast<engine::__Dictionary*>(stops->getObjectAtIndex(0));
  ASSERT_NE(stop, nullptr);
  EXPECT_EQ(stop->valueForKey("pos")->getString(), "0.500000");
  EXPECT_EQ(stop->valueForKey("g")->getString(), "0.500000");

  auto* loaded = make<QKAttributeGradient>("Loaded");
  // A stop already held at 1 shows that reading a dictionary adds to the stops instead of
  // replacing them.
  loaded->addStop(1, Color4F(0, 0, 1, 1), true);
  engine::__Dictionary* unread = engine::__Dictionary::create();
  unread->setObject(engine::__String::create("0.75"), "pos");
  // The array still belongs to the form, so these additions are read below. The string ends the
  // reading without an exception, and the valid entry at 0.75 behind it is never reached: the held
  // stop at 1 plus the one at 0.5 make two.
  stops->addObject(engine::__String::create("not a stop"));
  stops->addObject(unread);
  loaded->initWithDictionary(*form);
  EXPECT_EQ(loaded->stops().size(), 2u);
  EXPECT_EQ(loaded->colorAt(0.5f), Color4F(1, 0.5f, 0, 1));
  EXPECT_EQ(loaded->findStop(0.75f), nullptr);
}

TEST_F(Colors, AGradientCopyHoldsTheSameStops) {
  auto* gradient = make<QKAttributeGradient>();
  gradient->addStop(0, Color4F(1, 1, 1, 1), true);
  auto* copy = static_cast<QKAttributeGradient*>(gradient->cloneWithName("Copy"));
  EXPECT_EQ(copy->typeId(), QKAttributeGradient::staticTypeId());
  EXPECT_EQ(copy->stops(), gradient->stops());
}

}  // namespace
