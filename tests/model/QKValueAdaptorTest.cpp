/*
 * Checks how value adaptors turn engine points, colours and floats into msgpack objects or text
 * and back. Values are written into a packed map, inspected as raw objects for their element type,
 * then read back from the map as received. Further tests feed hand-built arrays to the four-float
 * reader and put a very large float through text.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "model/QKValueAdaptor.h"
#include "support/PackWire.h"
#include "support/TestModels.h"

namespace {

// The adaptors the point and colour attributes build on: the shapes of the size and the
// rectangle, under their own value types.
class ValueAdaptor : public DataLayerTest {
 protected:
  void SetUp() override {
    DataLayerTest::SetUp();
    useKeys({"value"});
  }
  PackWire wire;
  msgpack::zone zone;
};

TEST_F(ValueAdaptor, PointAndColourTravelAsFloat32Arrays) {
  QKPackedMap pointMap(zone), colourMap(zone);
  QKValueAdaptor<engine::Vec2>::write(pointMap, "value", engine::Vec2(1.5f, -0.25f));
  // The last component is above 1 on purpose: it must come back as 1.5, not clamped.
  QKValueAdaptor<engine::Color4F>::write(colourMap, "value", engine::Color4F(0.5f, 0.25f, 0.75f, 1.5f));
  for (const QKPackedMap* map : {&pointMap, &colourMap}) {
    const msgpack::object& value = wire.raw(*map, "value");
    ASSERT_EQ(value.type, msgpack::type::ARRAY);
    for (std::uint32_t i = 0; i < value.via.array.size; ++i) {
      EXPECT_EQ(value.via.array.ptr[i].type, msgpack::type::FLOAT32);
    }
  }
  engine::Vec2 point;
  QKValueAdaptor<engine::Vec2>::read(*wire.received(pointMap).find("value"), point);
  EXPECT_EQ(point, engine::Vec2(1.5f, -0.25f));
  engine::Color4F colour;
  QKValueAdaptor<engine::Color4F>::read(*wire.received(colourMap).find("value"), colour);
  EXPECT_EQ(colour, engine::Color4F(0.5f, 0.25f, 0.75f, 1.5f));
}

// The count must be exactly four, while the number types may be mixed: 1, -2, a float 0.5 and a
// double 0.25 are all read as floats.
TEST_F(ValueAdaptor, FloatArraysMustHoldExactlyTheCountOfNumbers) {
  struct Case {
    const char* label;
    msgpack::object object;
    bool accepted;
  };
  std::vector<msgpack::object> numbers{msgpack::object(1), msgpack::object(-2), msgpack::object(0.5f),
                                       msgpack::object(0.25)};
  // Has the right length of four, so the refusal must come from the nil in second place.
  std::vector<msgpack::object> withNil{msgpack::object(1), msgpack::object(), msgpack::object(1), msgpack::object(1)};
  const Case cases[] = {
      {"four_numbers_of_each_type", msgpack::object(numbers, zone), true},
      {"three_numbers", msgpack::object(std::vector<float>{1, 2, 3}, zone), false},
      {"nil_element", msgpack::object(withNil, zone), false},
      {"not_an_array", msgpack::object(4), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::array<float, 4> values{};
    if (c.accepted) {
      msgpackToFloatQuad(c.object, values);
      EXPECT_EQ(values, (std::array<float, 4>{1, -2, 0.5f, 0.25f}));
    } else {
      EXPECT_THROW(msgpackToFloatQuad(c.object, values), msgpack::type_error);
    }
  }
}

// Written out without an exponent, 3.4e38 takes 39 digits, so a shorter buffer would cut it.
// Reading the text back must give the very same float.
TEST(ValueText, LongNumbersAreFormattedWhole) {
  std::string text = QKValueAdaptor<float>::toText(3.4e38f);
  EXPECT_GT(text.size(), 38u);
  EXPECT_EQ(QKValueAdaptor<float>::fromText(text.c_str()), 3.4e38f);
}

}  // namespace
