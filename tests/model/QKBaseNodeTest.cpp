// Navigation nodes: their fixed attributes, the output ports their connections pass makes
// (from the legacy single connection and from the current list), the stored attribute count,
// the screen they stand for, and the random node's destination.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/base/Dictionary.h"
#include "engine/base/String.h"
#include "model/QKPackedMap.h"
#include "models/QKBaseNode.h"
#include "models/QKModelNodes.h"
#include "models/QKModelResources.h"
#include "models/QKModelScreens.h"
#include "support/PackWire.h"
#include "support/TestModels.h"

namespace {

// A start node that shows the attributes its slots hold.
class ExposedStartNode : public QKNodeUIStart {
 public:
  using QKNodeUIStart::QKNodeUIStart;
  // Inherited constructors do not include the copy constructor, so it is spelled out. It hands the
  // source to the base, whose copying is what the slot checks below examine.
  ExposedStartNode(const ExposedStartNode& source) : QKNodeUIStart(source) {}
  // Goes through the slot and not through a search by name. Tests compare it with findAttribute to
  // see that the slot and the model's list agree.
  QKBaseAttribute* load() const { return attr<"Load">(); }
  QKAttributePoint* position() const { return attr<"Position">(); }
};

// The part of an attribute that the layout tests compare. The defaulted equality goes member by
// member, so whole vectors can be compared in one expectation. Links and the multi-connection flag
// are not part of it.
struct AttributeShape {
  std::string name;
  QKConnectionKind kind;
  std::uint32_t typeId;
  bool operator==(const AttributeShape&) const = default;
};

// Keeps the model's own order, so comparing two shapes also checks where each attribute stands.
std::vector<AttributeShape> shapeOf(const QKModel& model) {
  std::vector<AttributeShape> shape;
  for (QKBaseAttribute* attribute : model.attributes()) {
    shape.push_back({attribute->name(), attribute->connectionKind(), attribute->typeId()});
  }
  return shape;
}

// GoogleTest finds this function by argument-dependent lookup and uses it in failure messages. It
// shows name and kind; the type id is compared but not printed.
void PrintTo(const AttributeShape& shape, std::ostream* out) { *out << shape.name << "/" << shape.kind; }

// Public: the table of port cases fills its maps through the fixture.
class Nodes : public DataLayerTest {
 public:
  // The key list holds port names such as "Next" beside the fixed keys, because a port's
  // connection map is stored under the port's own name. A test that uses another port name has to
  // extend the list.
  void SetUp() override {
    DataLayerTest::SetUp();
    useKeys({"id", "children", "attributesCount", "overridden", "connectedModelId", "attributeName", "connectedModels",
             "connectedAttributes", "Name", "Position", "Load", "Next", "Other", "Back"});
    target = registered<QKNodeUI>("Target");
    node = registered<QKNodeUI>("Node");
  }

  // Adding the model to the controller is what lets a stored id lead back to it. A model from
  // plain makeModel would not be found when connections are read.
  template <class T>
  std::shared_ptr<T> registered(const std::string& name) {
    std::shared_ptr<T> model = makeModel<T>(name);
    controller()->addModel(model, QKModel::kAppend);
    return model;
  }

  // A connection map in the legacy form.
  QKPackedMap legacyConnection(std::uint32_t modelId) {
    // Uses the fixture's zone, like the outer maps it is put into, so the nested data lives as
    // long as they do. The far attribute is fixed to "Load", the input each node has.
    QKPackedMap entry(zone);
    entry.addUInt("connectedModelId", modelId);
    entry.addString("attributeName", "Load");
    return entry;
  }
  // A connection map in the current form.
  QKPackedMap listConnection(std::vector<std::uint32_t> modelIds) {
    QKPackedMap entry(zone);
    entry.addUIntArray("connectedModels", modelIds);
    // Repeats "Load" once per id, keeping both arrays the same length as the reader requires. An
    // empty id list gives two empty arrays.
    entry.addStringArray("connectedAttributes", std::vector<std::string>(modelIds.size(), "Load"));
    return entry;
  }

  // Follows the order of the attribute list, so expectations on the result also fix the order in
  // which ports were made.
  std::vector<std::string> outputNames(const QKModel& model) {
    std::vector<std::string> names;
    for (QKBaseAttribute* attribute : model.attributes()) {
      if (attribute->connectionKind() == kConnectionOutput) names.push_back(attribute->name());
    }
    return names;
  }

  // A missing port counts as not connected, so a test gets a plain failure and not a null access.
  bool connectedToTarget(const QKModel& model, const std::string& port) {
    QKBaseAttribute* attribute = model.findAttribute(port);
    return attribute && attribute->isConnectedTo(target->findAttribute("Load"));
  }

  // "target" is the far end that the connection maps point to, and "node" is the one that reads
  // them.
  std::shared_ptr<QKNodeUI> target;
  std::shared_ptr<QKNodeUI> node;
  PackWire wire;
  msgpack::zone zone;
};

// acceptsConnection is not the same as being an input: it is also true for "Position", which has
// no connection kind. The tests below expect false for outputs.
TEST_F(Nodes, ANodeHasAPositionAndAnInputLoad) {
  EXPECT_EQ(shapeOf(*node),
            (std::vector<AttributeShape>{{"Name", kConnectionNone, QKAttributeString::staticTypeId()},
                                         {"Position", kConnectionNone, QKAttributePoint::staticTypeId()},
                                         {"Load", kConnectionInput, QKAttribute::staticTypeId()}}));
  EXPECT_TRUE(node->findAttribute("Load")->multiConnection());
  EXPECT_TRUE(node->acceptsConnection(node->findAttribute("Load")));
  EXPECT_TRUE(node->acceptsConnection(node->findAttribute("Position")));
}

// The inherited input is not removed: it stays third in the list, renamed "---" and without a
// kind, and the output "Load" is appended after it. The slot has to follow to the new attribute,
// which is why it is compared with the one found by name.
TEST_F(Nodes, AStartNodeTurnsItsInputIntoAPortlessPlaceholderAndAddsAnOutputLoad) {
  auto start = makeModel<ExposedStartNode>("Start");
  EXPECT_EQ(shapeOf(*start),
            (std::vector<AttributeShape>{{"Name", kConnectionNone, QKAttributeString::staticTypeId()},
                                         {"Position", kConnectionNone, QKAttributePoint::staticTypeId()},
                                         {"---", kConnectionNone, QKAttribute::staticTypeId()},
                                         {"Load", kConnectionOutput, QKAttribute::staticTypeId()}}));
  EXPECT_EQ(start->load(), start->findAttribute("Load"));
  EXPECT_FALSE(start->acceptsConnection(start->findAttribute("Load")));
  EXPECT_TRUE(start->acceptsConnection(start->findAttribute("---")));

  // A copy's slots must point at the copy's own attributes. A slot copied as a bare pointer would
  // still refer to the source and fail these comparisons.
  ExposedStartNode copy(*start);
  EXPECT_EQ(copy.load(), copy.findAttribute("Load"));
  EXPECT_EQ(copy.load()->connectionKind(), kConnectionOutput);
  EXPECT_EQ(copy.position(), copy.findAttribute("Position"));
}

// --- ports made while reading --------------------------------------------------------------------

struct PortCase {
  const char* label;
  // The node's own count (3) is written when true; otherwise `count`, or nothing when negative.
  bool ownCount;
  int count;
  // A function and not a finished map, because the table is built before any fixture exists. The
  // target's id and the zone are known only once the test runs.
  std::function<void(Nodes&, QKPackedMap&)> fill;
  // The output names expected after reading, in order. "connected" lists those that must also be
  // linked to the target.
  std::vector<std::string> ports;
  std::vector<std::string> connected;
};

class NodePorts : public Nodes, public ::testing::WithParamInterface<PortCase> {};

// A stored count equal to the node's own attributes means there is nothing to add, so port entries
// are not looked at. With another count, or none, each entry is examined, and a port is made if it
// carries a connection and the node has no attribute of that name.
TEST_P(NodePorts, AreMadeOnlyForConnectedOutputsTheNodeLacks) {
  const PortCase& c = GetParam();
  QKPackedMap map(zone);
  map.addUInt("id", node->id());
  // 3 stands for "Name", "Position" and "Load", the attributes a new node has.
  if (c.ownCount) map.addUInt("attributesCount", 3);
  if (!c.ownCount && c.count >= 0) map.addUInt("attributesCount", static_cast<std::uint32_t>(c.count));
  c.fill(*this, map);
  node->unpackConnections(wire.received(map));

  EXPECT_EQ(outputNames(*node), c.ports);
  for (const std::string& port : c.connected) EXPECT_TRUE(connectedToTarget(*node, port)) << port;
  for (const std::string& port : c.ports) {
    // Ports made while reading are plain attributes, and being outputs they take no incoming link.
    EXPECT_EQ(node->findAttribute(port)->typeId(), QKAttribute::staticTypeId());
    EXPECT_FALSE(node->acceptsConnection(node->findAttribute(port)));
  }
}

// Read the rows against two questions: does the count let the entries be read, and does an entry
// hold a connection? An id that matches no model still makes a port, since the entry names a
// connection, but the port stays unlinked. An empty entry or an empty list makes none.
INSTANTIATE_TEST_SUITE_P(
    Nodes, NodePorts,
    ::testing::Values(PortCase{"CountAsTheNodeHoldsMakesNone",
                               true,
                               0,
                               [](Nodes& t, QKPackedMap& m) { m.addMap("Next", t.legacyConnection(t.target->id())); },
                               {},
                               {}},
                      PortCase{"LegacyIdMakesAConnectedPortAndZeroNone",
                               false,
                               -1,
                               [](Nodes& t, QKPackedMap& m) {
                                 m.addMap("Next", t.legacyConnection(t.target->id()));
                                 // Zero stands for no connection, so "Other" gets no port although
                                 // its entry has both legacy keys.
                                 m.addMap("Other", t.legacyConnection(0));
                               },
                               {"Next"},
                               {"Next"}},
                      PortCase{"ADifferentCountReadsThePorts",
                               false,
                               5,
                               [](Nodes& t, QKPackedMap& m) {
                                 // The count of 5 is the node's three attributes plus these two
                                 // ports. One entry is in each form, and the ports come out in the
                                 // order written.
                                 m.addMap("Next", t.legacyConnection(t.target->id()));
                                 m.addMap("Back", t.listConnection({t.target->id()}));
                               },
                               {"Next", "Back"},
                               {"Next", "Back"}},
                      PortCase{"TheCurrentListMakesAPortToo",
                               false,
                               -1,
                               [](Nodes& t, QKPackedMap& m) { m.addMap("Next", t.listConnection({t.target->id()})); },
                               {"Next"},
                               {"Next"}},
                      PortCase{"AnEmptyListMakesNone",
                               false,
                               -1,
                               [](Nodes& t, QKPackedMap& m) { m.addMap("Next", t.listConnection({})); },
                               {},
                               {}},
                      PortCase{"AnIdOfNoModelMakesAnUnconnectedPort",
                               false,
                               -1,
                               [](Nodes& t, QKPackedMap& m) { m.addMap("Next", t.legacyConnection(987654)); },
                               {"Next"},
                               {}},
                      PortCase{"AnEmptyEntryMakesNone",
                               false,
                               -1,
                               [](Nodes& t, QKPackedMap& m) { m.addMap("Next", QKPackedMap(t.zone)); },
                               {},
                               {}},
                      PortCase{"EntriesOfTheModelAndOfItsAttributesMakeNone",
                               false,
                               -1,
                               [](Nodes& t, QKPackedMap& m) {
                                 // The node already has attributes of these two names, so no
                                 // second one is made. "children" is a key of the model itself and
                                 // holds an array, which must be passed over and not rejected as a
                                 // malformed port entry.
                                 m.addMap("Position", t.legacyConnection(t.target->id()));
                                 m.addMap("Load", t.legacyConnection(t.target->id()));
                                 m.addUIntArray("children", {});
                               },
                               {},
                               {}}),
    [](const ::testing::TestParamInfo<PortCase>& info) { return std::string(info.param.label); });

TEST_F(Nodes, MalformedEntriesStopTheRead) {
  // The entry for "Next" is a bare integer where a map is expected, and the read throws instead of
  // skipping it.
  EXPECT_THROW(node->unpackConnections(wire.receivedEntry("Next", msgpack::object(4))), msgpack::type_error);
  QKPackedMap negative(zone);
  negative.addInt("connectedModelId", -4);
  QKPackedMap map(zone);
  map.addMap("Next", negative);
  EXPECT_THROW(node->unpackConnections(wire.received(map)), msgpack::type_error);

  // A key id beyond the dictionary's list: written while "Unknown" had an id.
  const std::vector<std::string> keys = {
      "id", "attributesCount", "connectedModelId", "attributeName", "Name", "Position", "Load"};
  std::vector<std::string> withUnknown = keys;
  withUnknown.push_back("Unknown");
  // "Unknown" is the eighth name here, while the list restored below has seven. A map written now
  // therefore holds an id that the shorter list cannot resolve.
  useKeys(withUnknown);
  QKPackedMap known(zone);
  known.addMap("Unknown", legacyConnection(1));
  // Taken while the longer list is in force. The order of these steps is the point of the test:
  // write, switch the list, then read.
  msgpack::object written = known.toObject();
  useKeys(keys);
  EXPECT_THROW(node->unpackConnections(QKPackedMap::fromObject(written)), QKKeyIdBeyondListError);
}

// A full round trip. The count of 5 is three own attributes plus two ports; the new reader holds
// three, so the counts differ and it goes on to make both ports.
TEST_F(Nodes, PackingCountsThePortsAndReadingBackRestoresThem) {
  for (const char* name : {"Next", "Back"}) {
    auto* port = new QKAttribute(name, node.get());
    port->setConnectionKind(kConnectionOutput, true);
    port->connect(target->findAttribute("Load"), true);
  }
  // Emptied before and after, since the set is shared and would otherwise mix in names from
  // elsewhere.
  keyNameSet().clear();
  node->registerKeys();
  EXPECT_EQ(keyNameSet().count("attributesCount"), 1u);
  keyNameSet().clear();

  QKPackedMap map(zone);
  node->packConnections(map);
  const msgpack::object& count = wire.raw(map, "attributesCount");
  EXPECT_EQ(count.type, msgpack::type::POSITIVE_INTEGER);
  EXPECT_EQ(count.via.u64, 5u);

  auto reader = registered<QKNodeUI>("Reader");
  reader->unpackConnections(wire.received(map));
  EXPECT_EQ(outputNames(*reader), (std::vector<std::string>{"Next", "Back"}));
  EXPECT_TRUE(connectedToTarget(*reader, "Next"));
  EXPECT_TRUE(connectedToTarget(*reader, "Back"));
  // Two links come from the node and two from the reader. A larger number would mean that a port
  // was linked once when it was made and again when its own entry was read.
  EXPECT_EQ(target->findAttribute("Load")->connections().size(), 4u);  // each port connected once
}

// The same rule as in the packed form, with the count kept as text: three own attributes and one
// port give "4".
TEST_F(Nodes, TheDictionaryFormCountsAndMakesPortsFromTheLegacyId) {
  auto* port = new QKAttribute("Next", node.get());
  port->setConnectionKind(kConnectionOutput, true);
  port->connect(target->findAttribute("Load"), true);
  engine::__Dictionary* form = node->connectionsDictionary();
  EXPECT_EQ(form->valueForKey("attributesCount")->getString(), "4");

  engine::__Dictionary* unconnected = engine::__Dictionary::create();
  unconnected->setObject(engine::__String::create(""), "connectedModelId");
  form->setObject(unconnected, "Other");
  // A value that is not a dictionary is passed over here, whereas the packed form throws on an
  // entry of the wrong type.
  form->setObject(engine::__String::create("not a port"), "Back");
  auto reader = registered<QKNodeUI>("Reader");
  reader->initConnectionsWithDictionary(form);
  EXPECT_EQ(outputNames(*reader), (std::vector<std::string>{"Next"}));
  EXPECT_TRUE(connectedToTarget(*reader, "Next"));

  auto counted = registered<QKNodeUI>("Counted");
  // The same dictionary, but its count now matches a new node's three attributes, so "Next" is not
  // made although its entry is still present.
  form->setObject(engine::__String::create("3"), "attributesCount");
  counted->initConnectionsWithDictionary(form);
  EXPECT_TRUE(outputNames(*counted).empty());
}

// A newly made node has no "Next", so the copy can only get it from the source. Names, kinds,
// types and order are compared; links are not.
TEST_F(Nodes, ACopyCarriesThePorts) {
  auto* port = new QKAttribute("Next", node.get());
  port->setConnectionKind(kConnectionOutput, true);
  std::shared_ptr<QKModel> copy = node->clone(false, false);
  EXPECT_EQ(shapeOf(*copy), shapeOf(*node));
}

// --- the screen a node stands for ----------------------------------------------------------------

TEST_F(Nodes, ScreenModelIsTheFirstChildOfAScreenKind) {
  EXPECT_EQ(node->screenModel(), nullptr);
  auto sound = makeModel<QKModelSound>("Sound");
  auto start = makeModel<QKModelScreenStart>("Start");
  auto screen = makeModel<QKModelScreen>("Screen");
  // The sound comes first among the children and must be passed over, so the result is still null
  // at the next check.
  node->addChild(sound, true);
  EXPECT_EQ(node->screenModel(), nullptr);
  node->addChild(start, true);
  // Added after the start screen, so both children qualify and the earlier one has to win.
  node->addChild(screen, true);
  EXPECT_EQ(node->screenModel(), start);  // a start screen is a screen
}

// --- the compound node family --------------------------------------------------------------------

class RandomNode : public Nodes {
 protected:
  // The base setup already registers "target"; "second" gives the random choice another place to
  // go.
  void SetUp() override {
    Nodes::SetUp();
    random = registered<QKModelRandomNode>("Random");
    second = registered<QKNodeUI>("Second");
  }
  // Connects the node's output of that name (made when the node has none) to the model's "Load".
  void connectOutput(const std::string& name, const std::shared_ptr<QKModel>& to) {
    // An existing output is reused, which is what happens for "Out 1" and "Out 2", as the node has
    // them from the start.
    QKBaseAttribute* port = random->findAttribute(name);
    if (!port) {
      port = new QKAttribute(name, random.get());
      port->setConnectionKind(kConnectionOutput, true);
    }
    // A null destination leaves the port unconnected, which tests use to name an output that must
    // not be chosen.
    if (to) port->connect(to->findAttribute("Load"), true);
  }

  std::shared_ptr<QKModelRandomNode> random;
  std::shared_ptr<QKNodeUI> second;
};

// Unlike the navigation nodes above, this one has no "Position". Each output holds a single link,
// so an output stands for at most one destination.
TEST_F(RandomNode, HasAnInputLoadAndThreeSingleOutputsAfterTheCompoundsAttributes) {
  EXPECT_EQ(shapeOf(*random), (std::vector<AttributeShape>{{"Name", kConnectionNone, QKAttributeString::staticTypeId()},
                                                           {"Load", kConnectionInput, QKAttribute::staticTypeId()},
                                                           {"Out 1", kConnectionOutput, QKAttribute::staticTypeId()},
                                                           {"Out 2", kConnectionOutput, QKAttribute::staticTypeId()},
                                                           {"Out 3", kConnectionOutput, QKAttribute::staticTypeId()}}));
  EXPECT_TRUE(random->findAttribute("Load")->multiConnection());
  for (const char* output : {"Out 1", "Out 2", "Out 3"}) EXPECT_FALSE(random->findAttribute(output)->multiConnection());
  EXPECT_TRUE(random->isKindOf(QKModelNode::staticTypeId()));
  EXPECT_TRUE(random->isKindOf(QKModelCompound::staticTypeId()));
}

// None of the three outputs has a link, so there is nothing to choose from, and the result is null
// and not an error.
TEST_F(RandomNode, GoesNowhereWithoutAConnectedOutput) {
  connectOutput("Out 1", nullptr);
  EXPECT_EQ(random->navigate(), nullptr);
}

TEST_F(RandomNode, GoesToTheOnlyConnectedOutputsModel) {
  connectOutput("Out 1", nullptr);
  connectOutput("Out 2", target);
  // Repeated because the choice is random. If unconnected outputs took part in the draw, a single
  // call could still hit the right one by luck, but twenty in a row hardly could.
  for (int i = 0; i < 20; ++i) EXPECT_EQ(random->navigate(), target);
}

TEST_F(RandomNode, ChoosesAmongTheConnectedOutputs) {
  connectOutput("Out 1", target);
  connectOutput("Out 2", second);
  std::set<std::shared_ptr<QKModel>> reached;
  // Stops as soon as two different results are seen. The limit of 200 keeps the test finite, and
  // with an even choice the chance of missing one destination that long is negligible.
  for (int i = 0; i < 200 && reached.size() < 2; ++i) reached.insert(random->navigate());
  // Comparing the whole set also rules out null, which would show up if the unconnected "Out 3"
  // could be drawn before both destinations were reached.
  EXPECT_EQ(reached, (std::set<std::shared_ptr<QKModel>>{target, second}));
}

}  // namespace
