// Navigation nodes as their data makes them: the world node's "UI", the random node's outputs
// named under "outputNames", and where navigation through random nodes ends, cycles included.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "model/QKPackedMap.h"
#include "models/QKModelNodes.h"
#include "models/QKModelScreens.h"
#include "support/LogCapture.h"
#include "support/PackWire.h"
#include "support/TestModels.h"

namespace {

// Gives each test a wire and a zone of its own, and a key list that holds the names the packs
// below are keyed by.
class NavigationNodes : public DataLayerTest {
 protected:
  void SetUp() override {
    DataLayerTest::SetUp();
    // Called after the base set-up. A test that packs a model itself replaces this list with the
    // names the model registers.
    useKeys({"id", "Class Name", "overridden", "Name", "Load", "outputNames", "Out 1", "Out 4"});
  }

  // The names come in the order of the model's attributes and are not sorted, so the expected
  // lists also fix where a new output is placed.
  static std::vector<std::string> outputs(const QKModel& model) {
    std::vector<std::string> names;
    for (const QKBaseAttribute* attribute : model.attributes()) {
      if (attribute->connectionKind() == kConnectionOutput) names.push_back(attribute->name());
    }
    return names;
  }

  PackWire wire;
  // Holds the memory of the msgpack arrays and strings the tests build. As a member it lives for
  // the whole test, while objects made from it are still being read.
  msgpack::zone zone;
};

TEST_F(NavigationNodes, AWorldNodesUIIsAFixedOutputBesideItsInput) {
  auto world = QKNodeScene::create();
  QKBaseAttribute* ui = world->findAttribute("UI");
  ASSERT_NE(ui, nullptr);
  EXPECT_TRUE(ui->multiConnection());
  EXPECT_TRUE(world->acceptsConnection(ui));
  EXPECT_TRUE(world->acceptsConnection(world->findAttribute("Load")));
  auto* other = new QKAttribute("Next", world.get());
  other->setConnectionKind(kConnectionOutput, true);
  // Being a multiple output, as "UI" is, does not suffice: the world node refuses an output it was
  // not made with.
  EXPECT_FALSE(world->acceptsConnection(other));
  auto start = QKNodeUIStart::create();
  // The start node has a "Load" attribute too but refuses it, so whether a node accepts a
  // connection depends on its class and not on the attribute's name.
  EXPECT_FALSE(start->acceptsConnection(start->findAttribute("Load")));
}

TEST_F(NavigationNodes, OutputNamesAddTheOutputsTheNodeLacksAsSingleOutputs) {
  auto random = QKModelRandomNode::create();
  random->unpackAttributes(
      wire.receivedEntry("outputNames", msgpack::object(std::vector<std::string>{"Out 1", "Out 4"}, zone)));
  // The node already has "Out 1" to "Out 3". The listed "Out 1" is therefore not made again, and
  // "Out 4" alone is added, behind the others.
  EXPECT_EQ(outputs(*random), (std::vector<std::string>{"Out 1", "Out 2", "Out 3", "Out 4"}));
  EXPECT_FALSE(random->findAttribute("Out 4")->multiConnection());
}

TEST_F(NavigationNodes, ABadOutputNameThrowsAndKeepsTheOutputsMadeBeforeIt) {
  auto random = QKModelRandomNode::create();
  // The number 5 stands between two good names. The list is worked through in order: "Out 4" is
  // made, 5 throws, and "Out 5" is not reached.
  std::vector<msgpack::object> names{msgpack::object(std::string("Out 4"), zone), msgpack::object(5),
                                     msgpack::object(std::string("Out 5"), zone)};
  EXPECT_THROW(random->unpackAttributes(wire.receivedEntry("outputNames", msgpack::object(names, zone))),
               msgpack::type_error);
  EXPECT_EQ(outputs(*random), (std::vector<std::string>{"Out 1", "Out 2", "Out 3", "Out 4"}));
  // A single text in place of the list is refused as well, and is not taken as a list of one name.
  EXPECT_THROW(random->unpackAttributes(wire.receivedEntry("outputNames", msgpack::object(std::string("x"), zone))),
               msgpack::type_error);
}

TEST_F(NavigationNodes, OutputNamesAreReadButNeverWritten) {
  auto random = QKModelRandomNode::create();
  random->unpackAttributes(wire.receivedEntry("outputNames", msgpack::object(std::vector<std::string>{"Out 4"}, zone)));
  random->registerKeys();
  // The name is registered although the node does not write it, because the reading side needs a
  // key id to recognise it in a pack.
  EXPECT_EQ(keyNameSet().count("outputNames"), 1u);
  useKeys(std::vector<std::string>(keyNameSet().begin(), keyNameSet().end()));
  QKPackedMap written(zone);
  random->packAttributes(written);
  EXPECT_FALSE(wire.holds(written, "outputNames"));
  // The added output is written under its own name, like the ones the node was made with.
  EXPECT_TRUE(wire.holds(written, "Out 4"));
}

// --- where navigation through random nodes ends -------------------------------------------------

// A graph of random nodes and screens: each edge joins an output of a random node to the
// "Load" of a node or screen, both named by their index in `nodes` (random nodes) or
// `screens`.
struct Edge {
  int from;          // random node index
  const char* port;  // its output
  bool toScreen;
  int to;
};

// The walk starts at node 0 in every case. `expectedScreen` is an index into the two screens the
// test makes, so it is 0, 1 or -1, and `logged` says whether the walk is to end at a revisit.
struct RoadCase {
  const char* label;
  int randomNodes;
  std::vector<Edge> edges;
  int expectedScreen;  // -1: no destination
  bool logged;
};

class RandomRoads : public NavigationNodes, public ::testing::WithParamInterface<RoadCase> {};

TEST_P(RandomRoads, EndAtAModelThatIsNoRandomNodeOrAtARevisit) {
  const RoadCase& road = GetParam();
  std::vector<std::shared_ptr<QKModelRandomNode>> nodes;
  for (int i = 0; i < road.randomNodes; ++i) nodes.push_back(QKModelRandomNode::create());
  std::vector<std::shared_ptr<QKModelScreen>> screens{QKModelScreen::create(), QKModelScreen::create()};
  for (const Edge& edge : road.edges) {
    // The cast gives both branches the common type QKModel&. Without it the conditional would have
    // two unrelated model types and would not compile.
    QKModel& target = edge.toScreen ? static_cast<QKModel&>(*screens[edge.to]) : *nodes[edge.to];
    nodes[edge.from]->findAttribute(edge.port)->connect(target.findAttribute("Load"), true);
  }
  LogCapture log;
  // A random node chooses its output by chance, so one correct result proves little. Repeating the
  // walk shows that the outputs left unconnected are not chosen either.
  for (int attempt = 0; attempt < 20; ++attempt) {
    std::shared_ptr<QKModel> reached = nodes[0]->navigate();
    if (road.expectedScreen < 0) {
      EXPECT_EQ(reached, nullptr);
    } else {
      EXPECT_EQ(reached, screens[road.expectedScreen]);
    }
  }
  if (road.logged) {
    // Asserted before the text is checked. Ending at a revisit is reported once for each walk, not
    // once for each node passed.
    ASSERT_EQ(log.lines().size(), 20u);  // one line per navigation
    EXPECT_TRUE(log.containsFragment("[QKModelRandomNode] "));
  } else {
    // A road that just ends, at a screen or at a node without connected outputs, is no error and
    // leaves the log empty.
    EXPECT_TRUE(log.lines().empty());
  }
}

// "IntoACycleOfOthers" goes from 0 to 1 to 2 and back to 1. Node 0 is not met again, so a check
// against the starting node alone would walk on for ever; the nodes passed on the way have to be
// remembered too.
INSTANTIATE_TEST_SUITE_P(
    NavigationNodes, RandomRoads,
    ::testing::Values(RoadCase{"NoConnectedOutputGoesNowhere", 1, {}, -1, false},
                      RoadCase{"TheOnlyConnectedOutputDecides", 1, {{0, "Out 2", true, 1}}, 1, false},
                      RoadCase{
                          "ThroughAnotherRandomNode", 2, {{0, "Out 3", false, 1}, {1, "Out 1", true, 0}}, 0, false},
                      RoadCase{"ARandomNodeWithoutWayOnEndsTheRoad", 2, {{0, "Out 1", false, 1}}, -1, false},
                      RoadCase{"StraightBackToItself", 1, {{0, "Out 1", false, 0}}, -1, true},
                      RoadCase{"BackToItselfThroughOthers",
                               3,
                               {{0, "Out 1", false, 1}, {1, "Out 1", false, 2}, {2, "Out 1", false, 0}},
                               -1,
                               true},
                      RoadCase{"IntoACycleOfOthers",
                               3,
                               {{0, "Out 1", false, 1}, {1, "Out 1", false, 2}, {2, "Out 1", false, 1}},
                               -1,
                               true}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(NavigationNodes, TwoConnectedOutputsLeadToBothTargets) {
  auto random = QKModelRandomNode::create();
  auto left = QKModelScreen::create();
  auto right = QKModelScreen::create();
  random->findAttribute("Out 1")->connect(left->findAttribute("Load"), true);
  random->findAttribute("Out 3")->connect(right->findAttribute("Load"), true);
  std::set<std::shared_ptr<QKModel>> reached;
  // Stops as soon as two different results were seen, so it mostly takes a few rounds. If both
  // outputs are equally likely, the chance that 200 rounds give just one of them is 2 in 2^200.
  for (int i = 0; i < 200 && reached.size() < 2; ++i) reached.insert(random->navigate());
  // Comparing whole sets also catches a wrong result: a null from an unconnected output would take
  // the place of a screen and make them differ.
  EXPECT_EQ(reached, (std::set<std::shared_ptr<QKModel>>{left, right}));
}

}  // namespace
