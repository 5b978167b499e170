/*
 * These tests drive an attribute that holds a shared sprite container and copies an exclusion flag
 * onto it. The fixture puts the attribute in an owner model and records the events of the owner
 * and of the container apart, so a case can tell which side was notified. A container arrives
 * through the setter, through a packed connections map or through a connections dictionary. The
 * last two carry only an id that is resolved among the controller's models, so a container has to
 * be added there before it can be found.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "model/QKAttributeFundamental.h"
#include "model/QKAttributeSprite.h"
#include "model/QKPackedMap.h"
#include "models/QKModelSpriteContainers.h"
#include "support/AttributeText.h"
#include "support/PackWire.h"
#include "support/TestModels.h"

namespace {

class SpriteAttribute : public DataLayerTest {
 protected:
  void SetUp() override {
    DataLayerTest::SetUp();
    useKeys({"overridden", "value", "connectedModelId", "attributeName", "connectedModels", "connectedAttributes"});
    owner = makeModel("owner");
    container = makeModel<QKModelSpriteContainer>("Hero");
    sprite = new QKAttributeSprite("Image", owner.get());
    // The recorder joins after the attribute is built, so events from its construction never reach
    // ownerEvents.
    owner->addConsumer(&ownerEvents);
    container->addConsumer(&containerEvents);
  }

  void clearEvents() {
    ownerEvents.events.clear();
    containerEvents.events.clear();
  }

  // The id goes through wire.received, so unpackConnections reads a received map and not the one
  // being built.
  QKPackedMap connectionsWithValue(std::uint32_t id) {
    QKPackedMap map(zone);
    map.addUInt("value", id);
    return wire.received(map);
  }

  // Members are destroyed in reverse order of declaration, so the recorders must stay above the
  // two models.
  RecordingConsumer ownerEvents, containerEvents;  // outlive the models they observe
  std::shared_ptr<QKModel> owner;
  std::shared_ptr<QKModelSpriteContainer> container;
  QKAttributeSprite* sprite = nullptr;
  PackWire wire;
  msgpack::zone zone;
};

TEST_F(SpriteAttribute, StartsEmptyAndNotExcluded) {
  EXPECT_STREQ(sprite->className(), "QKAttributeSprite");
  EXPECT_EQ(sprite->typeId(), QKAttributeSprite::staticTypeId());
  EXPECT_EQ(sprite->targetModel(), nullptr);
  EXPECT_FALSE(sprite->excludedFromAtlas());
}

TEST_F(SpriteAttribute, SetSpriteAttachesPushesTheFlagAndAlwaysNotifies) {
  sprite->setExcludedFromAtlas(true);
  // The flag was set while nothing was held, so this call has to carry it to the container. The
  // false argument asks for a notification, true keeps the change silent.
  sprite->setSprite(container, false);
  EXPECT_EQ(sprite->sprite(), container);
  EXPECT_EQ(referenceCount(*container, sprite), 1);
  EXPECT_TRUE(container->excludedFromAtlas());
  EXPECT_EQ(containerEvents.events, (std::vector<std::string>{"attributeChanged Excluded From Atlas 0"}));

  sprite->setSprite(container, false);  // the same container: re-attached, notified again
  EXPECT_EQ(referenceCount(*container, sprite), 1);
  sprite->setSprite(nullptr, true);
  EXPECT_EQ(referenceCount(*container, sprite), 0);
  EXPECT_EQ(sprite->targetModel(), nullptr);
  // Three calls were made, two with false and one with true, which leaves two events.
  EXPECT_EQ(ownerEvents.events, (std::vector<std::string>(2, "attributeChanged Image 0")));
}

TEST_F(SpriteAttribute, TheFlagReachesAContainerOnlyWhenOneIsHeld) {
  sprite->setExcludedFromAtlas(true);
  EXPECT_FALSE(container->excludedFromAtlas());
  EXPECT_TRUE(containerEvents.events.empty());

  sprite->setSprite(container, true);
  EXPECT_TRUE(container->excludedFromAtlas());
  // Drops the event caused by attaching, so the one expected below can only come from the change
  // back to false.
  clearEvents();
  sprite->setExcludedFromAtlas(false);
  EXPECT_FALSE(container->excludedFromAtlas());
  sprite->setExcludedFromAtlas(false);  // unchanged: the container's setter stays quiet
  EXPECT_EQ(containerEvents.events, (std::vector<std::string>{"attributeChanged Excluded From Atlas 0"}));
  EXPECT_TRUE(ownerEvents.events.empty());
}

TEST_F(SpriteAttribute, CopiesShareTheContainerAndLeaveItOneByOne) {
  sprite->setExcludedFromAtlas(true);
  sprite->setSprite(container, true);
  auto* copy = static_cast<QKAttributeSprite*>(sprite->cloneWithName("Copy"));
  EXPECT_EQ(copy->targetModel(), container);
  EXPECT_TRUE(copy->excludedFromAtlas());
  // Original and copy each hold their own reference, so deleting one must leave the other listed.
  EXPECT_EQ(referenceCount(*container, sprite), 1);
  EXPECT_EQ(referenceCount(*container, copy), 1);
  delete copy;
  EXPECT_EQ(container->referencingAttributes(), (std::vector<QKBaseAttribute*>{sprite}));
  delete sprite;
  EXPECT_TRUE(container->referencingAttributes().empty());
}

TEST_F(SpriteAttribute, ConnectionsPassWritesTheContainerIdOnlyWhileHeld) {
  QKPackedMap empty(zone);
  sprite->packConnections(empty);
  EXPECT_TRUE(empty.isEmpty());
  keyNameSet().clear();
  // registerKeys adds the names this attribute would write to a shared set, which is why the set
  // is emptied first.
  sprite->registerKeys();
  EXPECT_EQ(keyNameSet(), (std::set<std::string>{"overridden"}));

  sprite->setSprite(container, true);
  QKPackedMap map(zone);
  sprite->packConnections(map);
  // The raw object is inspected because a converted value would not show which wire type was used.
  const msgpack::object& value = wire.raw(map, "value");
  EXPECT_EQ(value.type, msgpack::type::POSITIVE_INTEGER);
  EXPECT_EQ(value.via.u64, container->id());
  sprite->registerKeys();
  EXPECT_EQ(keyNameSet(), (std::set<std::string>{"overridden", "value"}));
  keyNameSet().clear();

  QKPackedMap attributes(zone);
  sprite->pack(attributes);  // the attributes pass holds only "overridden"
  EXPECT_EQ(attributes.entries().size(), 1u);
  EXPECT_TRUE(wire.holds(attributes, "overridden"));
}

TEST_F(SpriteAttribute, ConnectionsPassAcceptsOnlyTheExactContainerClass) {
  auto other = makeModel("Not a container");
  // Both models are registered, so the second id below is refused for its class and 99999 for
  // matching no model.
  for (const auto& model : std::vector<std::shared_ptr<QKModel>>{container, other}) {
    controller()->addModel(model, QKModel::kAppend);
  }
  // Adding models may leave events behind, and the silence check below needs an empty log.
  clearEvents();
  sprite->unpackConnections(connectionsWithValue(container->id()));
  EXPECT_EQ(sprite->targetModel(), container);
  EXPECT_EQ(referenceCount(*container, sprite), 1);
  EXPECT_TRUE(ownerEvents.events.empty());  // set silently

  // An id that cannot be used keeps the held container here, whereas the dictionary route clears
  // it.
  for (std::uint32_t id : {other->id(), 99999u}) {
    sprite->unpackConnections(connectionsWithValue(id));
    EXPECT_EQ(sprite->targetModel(), container);
  }
  sprite->unpackConnections(wire.received(QKPackedMap(zone)));
  EXPECT_EQ(sprite->targetModel(), container);

  msgpack::zone objects;
  // A negative number does not fit an unsigned id, and the text "1" is not parsed as a number.
  // Both throw.
  EXPECT_THROW(sprite->unpackConnections(wire.receivedEntry("value", msgpack::object(-1))), msgpack::type_error);
  EXPECT_THROW(sprite->unpackConnections(wire.receivedEntry("value", msgpack::object(std::string("1"), objects))),
               msgpack::type_error);
}

TEST_F(SpriteAttribute, ConnectionsDictionaryClearsWhatItCannotResolve) {
  auto other = makeModel("Not a container");
  controller()->addModel(container, QKModel::kAppend);
  controller()->addModel(other, QKModel::kAppend);
  // With nothing held the entry is missing altogether, not written as an empty text.
  EXPECT_EQ(sprite->connectionsDictionary()->objectForKey("value"), nullptr);

  sprite->initConnectionsWithDictionary(*dictionaryWithValue(std::to_string(container->id())));
  EXPECT_EQ(sprite->targetModel(), container);
  EXPECT_EQ(sprite->connectionsDictionary()->valueForKey("value")->getString(), std::to_string(container->id()));

  sprite->initConnectionsWithDictionary(*dictionaryWithValue(""));  // empty: left alone
  EXPECT_EQ(sprite->targetModel(), container);
  // The id resolves, but to a model of another class, so the container is dropped and its
  // reference list emptied.
  sprite->initConnectionsWithDictionary(*dictionaryWithValue(std::to_string(other->id())));
  EXPECT_EQ(sprite->targetModel(), nullptr);
  EXPECT_TRUE(container->referencingAttributes().empty());
  // The log was not cleared after addModel, so only the attribute's own event is ruled out.
  EXPECT_TRUE(std::none_of(ownerEvents.events.begin(), ownerEvents.events.end(),
                           [](const std::string& e) { return e == "attributeChanged Image 0"; }));
}

TEST_F(SpriteAttribute, TheControllerRegistersTheHeldContainerWithItsModel) {
  sprite->setSprite(container, true);
  controller()->addModel(owner, QKModel::kAppend);
  // Only the owner was added, so the container can be found by id only because adding the owner
  // registered it too.
  EXPECT_EQ(controller()->getModel(container->id()), container);
}

}  // namespace
