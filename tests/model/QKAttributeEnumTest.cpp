/*
 * Checks a frame edge attribute in its pack and dictionary forms, which store the same number
 * under different keys. Maps pass through the PackWire helper before unpack reads them. A
 * recording consumer on the model shows that reading either form raises no event. The key name set
 * outlasts a single call, so the case that inspects it clears it before and after.
 */
#include <gtest/gtest.h>

#include "engine/base/Dictionary.h"
#include "engine/base/String.h"
#include "model/QKAttributeFrameEdgeState.h"
#include "model/QKPackedMap.h"
#include "support/PackWire.h"
#include "support/TestModels.h"

namespace {

class EnumAttribute : public DataLayerTest {
 protected:
  void SetUp() override {
    DataLayerTest::SetUp();
    useKeys({"overridden", "enum", "value"});
    model = makeModel("m");
    edge = new QKAttributeFrameEdgeState("Edge 0", model.get());
    // The consumer joins after the attribute is made, so nothing from its construction is
    // recorded.
    model->addConsumer(&events);
  }

  // A received map whose "enum" is the value.
  QKPackedMap mapWithEnum(std::int32_t value) {
    QKPackedMap map(zone);
    map.addInt("enum", value);
    return wire.received(map);
  }

  // Declared before model, so it is destroyed after the fixture lets go of the model that reports
  // to it.
  RecordingConsumer events;
  std::shared_ptr<QKModel> model;
  QKAttributeFrameEdgeState* edge = nullptr;
  PackWire wire;
  msgpack::zone zone;
};

TEST_F(EnumAttribute, IdentityAndDefault) {
  EXPECT_STREQ(edge->className(), "QKAttributeFrameEdgeState");
  EXPECT_EQ(edge->typeId(), QKAttributeFrameEdgeState::staticTypeId());
  EXPECT_NE(edge->typeId(), QKAttribute::staticTypeId());
  EXPECT_EQ(edge->value(), kObjectFrameEdgeFollow);
}

TEST_F(EnumAttribute, PacksTheNumberUnderEnumAsAnInteger) {
  struct Case {
    std::int32_t value;
    msgpack::type::object_type wire;
  };
  // One value of each sign, as msgpack has a separate type for each; -3 also shows that the number
  // is kept as it is.
  for (const Case& c :
       {Case{kObjectFrameEdgeKill, msgpack::type::POSITIVE_INTEGER}, Case{-3, msgpack::type::NEGATIVE_INTEGER}}) {
    SCOPED_TRACE(c.value);
    edge->unpack(mapWithEnum(c.value));
    EXPECT_EQ(edge->intValue(), c.value);
    QKPackedMap map(zone);
    edge->pack(map);
    const msgpack::object& written = wire.raw(map, "enum");
    EXPECT_EQ(written.type, c.wire);
    EXPECT_EQ(written.as<std::int32_t>(), c.value);
    EXPECT_EQ(wire.raw(map, "overridden").type, msgpack::type::BOOLEAN);
    EXPECT_FALSE(wire.holds(map, "value"));
  }
  EXPECT_TRUE(events.events.empty());
}

TEST_F(EnumAttribute, AMapWithoutEnumResetsTheValue) {
  edge->unpack(mapWithEnum(kObjectFrameEdgeBlock));
  ASSERT_EQ(edge->value(), kObjectFrameEdgeBlock);
  // Unlike the fundamental attributes, which keep a field whose key is absent, this one falls back
  // to 0.
  edge->unpack(wire.received(QKPackedMap(zone)));
  EXPECT_EQ(edge->intValue(), 0);
}

TEST_F(EnumAttribute, WrongTypesThrow) {
  msgpack::zone objects;
  // The text needs a zone for its characters; the number and the flag fit in the object itself.
  for (const msgpack::object& wrong :
       {msgpack::object(1.5f), msgpack::object(true), msgpack::object(std::string("1"), objects)}) {
    EXPECT_THROW(edge->unpack(wire.receivedEntry("enum", wrong)), msgpack::type_error);
  }
}

TEST_F(EnumAttribute, DictionaryNamesTheValueValue) {
  edge->unpack(mapWithEnum(kObjectFrameEdgeKill));
  engine::RefPtr<engine::__Dictionary> form = edge->dictionary();
  EXPECT_EQ(form->valueForKey("value")->getString(), "2");
  EXPECT_EQ(form->objectForKey("enum"), nullptr);

  auto* copy = static_cast<QKAttributeFrameEdgeState*>(edge->cloneWithName("Edge 1"));
  EXPECT_EQ(copy->value(), kObjectFrameEdgeKill);
  // Drops whatever the cloning raised, so that the last check sees the dictionary reads alone.
  events.events.clear();
  engine::RefPtr<engine::__Dictionary> input = engine::__Dictionary::create();
  copy->initWithDictionary(*input);  // missing: unchanged
  EXPECT_EQ(copy->value(), kObjectFrameEdgeKill);
  input->setObject(engine::__String::create("1"), "value");
  copy->initWithDictionary(*input);
  EXPECT_EQ(copy->value(), kObjectFrameEdgeBlock);
  EXPECT_TRUE(events.events.empty());
}

TEST_F(EnumAttribute, RegistersEnum) {
  keyNameSet().clear();
  edge->registerKeys();
  EXPECT_EQ(keyNameSet(), (std::set<std::string>{"overridden", "enum"}));
  keyNameSet().clear();
}

}  // namespace
