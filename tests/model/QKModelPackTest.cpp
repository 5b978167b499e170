// The two passes of a whole model: attributes, then connections and children.
#include <gtest/gtest.h>

#include "model/QKPackedMap.h"
#include "support/LogCapture.h"
#include "support/PackWire.h"
#include "support/TestModels.h"

namespace {

class ModelPack : public DataLayerTest {
 protected:
  // The key table is set up after the base fixture and before a test writes its first map. A test
  // that packs a new attribute needs its name added to this list.
  void SetUp() override {
    DataLayerTest::SetUp();
    useKeys({"id", "Class Name", "children", "overridden", "value", "Name", "In", "Out", "Title", "connectedModels",
             "connectedAttributes"});
  }

  // The map as a pack file carries it: written, turned into bytes, read back.
  QKPackedMap received(const QKPackedMap& written) { return wire.received(written); }

  // Writes the ids as given, without asking whether such models exist, so tests can name unknown
  // models, the reader itself or its ancestors.
  QKPackedMap childrenMap(std::vector<std::uint32_t> ids) {
    QKPackedMap map(zone);
    map.addUIntArray("children", ids);
    return received(map);
  }

  // Maps written by the tests allocate from this zone. As a member it outlives the maps that are
  // local to a test body.
  msgpack::zone zone;
  PackWire wire;
};

TEST_F(ModelPack, AttributesPassCarriesIdClassAndEveryAttributeMap) {
  auto model = QKTestPortModel::create();
  model->setName("Menu");
  QKPackedMap map(zone);
  model->pack(map);
  std::uint32_t id = 0;
  std::string className;
  EXPECT_TRUE(map.read("id", id));
  EXPECT_EQ(id, model->id());
  EXPECT_TRUE(map.getString("Class Name", className));
  EXPECT_EQ(className, "QKTestPortModel");
  for (const char* name : {"Name", "In", "Out", "Title"}) EXPECT_NE(map.find(name), nullptr) << name;

  auto loaded = QKTestPortModel::create();
  // The new model took an id of its own when it was made. Unpacking replaces it with the packed
  // one, so that connections stored by id still find their model.
  loaded->unpack(received(map));
  EXPECT_EQ(loaded->id(), model->id());
  EXPECT_EQ(loaded->name(), "Menu");
  EXPECT_EQ(loaded->title()->value(), "untitled");
}

TEST_F(ModelPack, MissingEntriesKeepDefaultsAndUnknownOnesAreIgnored) {
  auto model = QKTestPortModel::create();
  QKPackedMap map(zone);
  // Only "id" and "Name" are given real content here. The title is absent from the map and must
  // keep the text it was constructed with.
  map.addUInt("id", 40);
  QKPackedMap value(zone);
  value.addString("value", "Loaded");
  map.addMap("Name", value);
  map.addMap("children", value);  // names no attribute of the model
  model->unpack(received(map));
  EXPECT_EQ(model->id(), 40u);
  EXPECT_EQ(model->name(), "Loaded");
  EXPECT_EQ(model->title()->value(), "untitled");
}

TEST_F(ModelPack, AttributesPassWithoutIdGivesTheLargestId) {
  auto model = makeModel("m");
  model->unpack(received(QKPackedMap(zone)));
  // This is the largest 32-bit unsigned value. The id the model received at construction is not
  // kept when the entry is missing, so a caller cannot rely on it after unpack().
  EXPECT_EQ(model->id(), 4294967295u);
}

// Three kinds of mismatch: a negative number for an unsigned id, text where an attribute's map is
// due, and a number where an array is due. A missing entry is tolerated, but one of the wrong type
// throws, and callers must expect that from both passes.
TEST_F(ModelPack, MalformedEntriesThrowTheTypeError) {
  auto model = makeModel("m");
  QKPackedMap negativeId(zone);
  negativeId.addInt("id", -4);
  EXPECT_THROW(model->unpack(received(negativeId)), msgpack::type_error);
  QKPackedMap nameNotAMap(zone);
  nameNotAMap.addString("Name", "text");
  EXPECT_THROW(model->unpack(received(nameNotAMap)), msgpack::type_error);
  QKPackedMap childrenNotAnArray(zone);
  childrenNotAnArray.addUInt("children", 3);
  EXPECT_THROW(model->unpackConnections(received(childrenNotAnArray)), msgpack::type_error);
}

TEST_F(ModelPack, ConnectionsPassCarriesPortsAndChildrenInOrder) {
  auto source = QKTestPortModel::create();
  auto target = QKTestPortModel::create();
  std::shared_ptr<QKModel> first = makeModel("first"), second = makeModel("second");
  source->output()->connect(target->input(), true);
  // The children are added against their creation order. A list sorted by id would be the reverse,
  // so the comparison below proves that the order of adding is what gets stored.
  source->addChild(second, true);
  source->addChild(first, true);
  QKPackedMap map(zone);
  source->packConnections(map);
  std::vector<std::uint32_t> children;
  EXPECT_TRUE(map.read("children", children));
  EXPECT_EQ(children, (std::vector<std::uint32_t>{second->id(), first->id()}));
  EXPECT_NE(map.find("Out"), nullptr);
  EXPECT_EQ(map.find("In"), nullptr);  // not connected from this side
  EXPECT_EQ(map.find("Name"), nullptr);

  // The map names the other models by id only, so they must be registered before
  // unpackConnections() can turn ids back into models.
  for (const auto& model : {std::shared_ptr<QKModel>(target), first, second}) {
    controller()->addModel(model, QKModel::kAppend);
  }
  auto loaded = QKTestPortModel::createCopy(*source);
  // Whatever link the copy may have taken over is dropped first, so the one found afterwards can
  // only come from the map.
  loaded->output()->disconnectAll(true);
  loaded->unpackConnections(received(map));
  EXPECT_EQ(loaded->output()->connections(), (std::vector<QKBaseAttribute*>{target->input()}));
  EXPECT_EQ(loaded->children(), (std::vector<std::shared_ptr<QKModel>>{second, first}));
}

TEST_F(ModelPack, ModelWithoutChildrenWritesAndRegistersNoChildrenKey) {
  auto model = makeModel("m");
  QKPackedMap map(zone);
  model->packConnections(map);
  EXPECT_EQ(map.find("children"), nullptr);
  keyNameSet().clear();
  model->registerKeys();
  EXPECT_EQ(keyNameSet().count("children"), 0u);
  EXPECT_EQ(keyNameSet().count("Name"), 1u);
  // The key set is not cleared between the two registrations. "children" was absent a moment ago,
  // so its appearance now is due to the added child alone.
  model->addChild(makeModel("child"), true);
  model->registerKeys();
  EXPECT_EQ(keyNameSet().count("children"), 1u);
  keyNameSet().clear();
}

TEST_F(ModelPack, ChildrenReadSkipsUnknownIdsAndNeverAddsTwice) {
  auto parent = makeModel("parent");
  auto known = makeModel("known");
  controller()->addModel(known, QKModel::kAppend);
  RecordingConsumer events;
  parent->addConsumer(&events);
  QKPackedMap map = childrenMap({999, known->id()});
  parent->unpackConnections(map);
  // Reading the same list again must neither duplicate the child nor announce it again. Id 999
  // belongs to no model and is passed over without stopping the read of the next id.
  parent->unpackConnections(map);
  EXPECT_EQ(parent->children(), (std::vector<std::shared_ptr<QKModel>>{known}));
  // Silent: the child is announced, the model change is not.
  EXPECT_EQ(events.events, (std::vector<std::string>{"childAdded 1 2"}));
}

TEST_F(ModelPack, ChildrenListNamingTheModelOrAnAncestorIsRefused) {
  auto root = makeModel("root");
  auto middle = makeModel("middle");
  auto leaf = makeModel("leaf");
  root->addChild(middle, true);
  middle->addChild(leaf, true);
  controller()->addModel(root, QKModel::kAppend);
  LogCapture log;
  // The list names the leaf itself, its grandparent and its parent, each of which would close a
  // loop. Each refused id gives one log line, hence three.
  leaf->unpackConnections(childrenMap({leaf->id(), root->id(), middle->id()}));
  EXPECT_TRUE(leaf->children().empty());
  EXPECT_EQ(root->parents().size(), 0u);
  EXPECT_EQ(log.lines().size(), 3u);
}

}  // namespace
