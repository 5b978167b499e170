/*
 * These tests pin down where a text attribute applies its maximum length: the setter and copying
 * cut the text, while unpacking and changing the limit leave it whole. The fixture records the
 * model's events to separate silent changes from notified ones.
 */
#include <gtest/gtest.h>

#include "model/QKAttributeString.h"
#include "model/QKPackedMap.h"
#include "support/TestModels.h"

namespace {

class AttributeString : public DataLayerTest {
 protected:
  void SetUp() override {
    DataLayerTest::SetUp();
    useKeys({"overridden", "value"});
    model = makeModel("m");
    model->addConsumer(&events);
    text = new QKAttributeString("Text", model.get());
    // The recorder was added before the attribute was built, so its creation events are dropped
    // here.
    events.events.clear();
  }

  RecordingConsumer events;  // outlives the model it observes
  std::shared_ptr<QKModel> model;
  QKAttributeString* text = nullptr;
};

TEST_F(AttributeString, SetValueCutsToTheMaximumLengthAndNotifiesOnlyChanges) {
  text->setMaximumLength(4);
  text->setValue("abcdefgh", false);
  EXPECT_EQ(text->value(), "abcd");
  // The cut comes before the comparison: "abcdXYZ" becomes "abcd", which is already held, so no
  // second event follows.
  text->setValue("abcdXYZ", false);  // cut to the text already held
  text->setValue("abcd", true);
  EXPECT_EQ(events.events, (std::vector<std::string>{"attributeChanged Text 0"}));
}

TEST_F(AttributeString, UnpackStoresTheWholeTextSilently) {
  text->setMaximumLength(4);
  msgpack::zone zone;
  QKPackedMap map(zone);
  map.addString("value", "abcdefgh");
  text->unpack(QKPackedMap::fromObject(map.toObject()));
  EXPECT_EQ(text->value(), "abcdefgh");
  EXPECT_TRUE(events.events.empty());

  QKPackedMap wrongType(zone);
  wrongType.addInt("value", 3);
  EXPECT_THROW(text->unpack(QKPackedMap::fromObject(wrongType.toObject())), msgpack::type_error);
  text->unpack(QKPackedMap::fromObject(QKPackedMap(zone).toObject()));
  // Neither the rejected integer nor the map without "value" changed the text.
  EXPECT_EQ(text->value(), "abcdefgh");
}

TEST_F(AttributeString, PackWritesOverriddenAndValue) {
  text->setValue("Menu", true);
  msgpack::zone zone;
  QKPackedMap map(zone);
  text->pack(map);
  EXPECT_EQ(map.entries().size(), 2u);
  std::string value;
  EXPECT_TRUE(map.getString("value", value));
  EXPECT_EQ(value, "Menu");
  keyNameSet().clear();
  text->registerKeys();
  EXPECT_EQ(keyNameSet(), (std::set<std::string>{"overridden", "value"}));
  keyNameSet().clear();
}

TEST_F(AttributeString, CopyKeepsItsMaximumLength) {
  text->unpack([&] {
    // The returned map is read after the lambda ends, so the zone behind it must outlive the call.
    static msgpack::zone zone;
    QKPackedMap map(zone);
    map.addString("value", "abcdefgh");
    return QKPackedMap::fromObject(map.toObject());
  }());
  text->setMaximumLength(3);
  auto* copy = static_cast<QKAttributeString*>(text->cloneWithName("Copy"));
  EXPECT_STREQ(copy->className(), "QKAttributeString");
  EXPECT_EQ(copy->typeId(), QKAttributeString::staticTypeId());
  EXPECT_EQ(copy->maximumLength(), 3);
  // Lowering the limit to 3 left the held text alone, and the cut happened only in the copy.
  EXPECT_EQ(copy->value(), "abc");
  EXPECT_EQ(text->value(), "abcdefgh");
}

}  // namespace
