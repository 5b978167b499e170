// The state component (its states and ports, their stored list, a refused state, copies) and
// the event component (its navigation key and the misspelt key of older packs).
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/QKPackedMap.h"
#include "models/components/QKModelComponentEvent.h"
#include "models/components/QKModelComponentState.h"
#include "support/PackWire.h"
#include "support/TestModels.h"

namespace {

struct Port {
  std::string name;
  QKConnectionKind kind;
  // The default comparison checks both name and kind. EXPECT_EQ needs it to compare whole vectors
  // of ports.
  bool operator==(const Port&) const = default;
};

// GoogleTest finds this by argument lookup, so a failed comparison shows each port as its name and
// kind instead of raw bytes.
void PrintTo(const Port& port, std::ostream* out) { *out << port.name << "/" << port.kind; }

// Keeps the model's attribute order, so comparing two results checks the position of every port as
// well as its kind.
std::vector<Port> portsOf(const QKModel& model) {
  std::vector<Port> ports;
  for (const QKBaseAttribute* attribute : model.attributes())
    ports.push_back({attribute->name(), attribute->connectionKind()});
  return ports;
}

class StateComponents : public DataLayerTest {
 protected:
  void SetUp() override {
    DataLayerTest::SetUp();
    state = QKModelComponentState::create();
    // Only keys in this list are recognised when a pack is read. "A", "B", "O1" and "O2" are here
    // so that entries under those names reach the model, and a test which brings other port names
    // has to call useKeys again.
    useKeys({"id", "Class Name", "Name", "states", "overridden", "value", "variableValue", "isEmpty", "animations", "A",
             "B", "Jump", "O1", "O2"});
  }
  // name -> output name, through the state map.
  static std::map<std::string, std::string> pairsOf(const QKModelComponentState& model) {
    std::map<std::string, std::string> pairs;
    // The result is sorted by input name, so it shows which output belongs to which input but says
    // nothing about the order of the states. stateNames covers the order.
    for (const auto& [input, output] : model.stateMap()) pairs.emplace(input->name(), output->name());
    return pairs;
  }
  static std::vector<std::string> stateNames(const QKModelComponentState& model) {
    std::vector<std::string> names;
    for (const QKAttributeBool* input : model.states()) names.push_back(input->name());
    return names;
  }
  // The array of names is allocated in the fixture's zone, which therefore has to outlive the map
  // that is returned.
  QKPackedMap statesEntry(const std::vector<std::string>& names) {
    return wire.receivedEntry("states", msgpack::object(names, zone));
  }

  std::shared_ptr<QKModelComponentState> state;
  PackWire wire;
  msgpack::zone zone;
};

TEST_F(StateComponents, EachStateAddsAnInputAndANumberedOutput) {
  // An empty name asks for a default one. The number in it is the state's position and not a count
  // of unnamed states: the third state becomes State3 although State2 was never used.
  state->addState("");
  state->addState("Jump");
  state->addState("");
  // Each input is directly followed by its output, after the Name attribute that was there first.
  EXPECT_EQ(portsOf(*state), (std::vector<Port>{{"Name", kConnectionNone},
                                                {"State1", kConnectionInput},
                                                {"O1", kConnectionOutput},
                                                {"Jump", kConnectionInput},
                                                {"O2", kConnectionOutput},
                                                {"State3", kConnectionInput},
                                                {"O3", kConnectionOutput}}));
  EXPECT_EQ(pairsOf(*state), (std::map<std::string, std::string>{{"State1", "O1"}, {"Jump", "O2"}, {"State3", "O3"}}));
  EXPECT_EQ(stateNames(*state), (std::vector<std::string>{"State1", "Jump", "State3"}));
  for (const auto& [input, output] : state->stateMap()) {
    EXPECT_EQ(input->model(), state.get());
    // The two flags are joined so that one line checks both ends: && demands that both accept
    // several connections, and the negated || below demands that neither may be overridden.
    EXPECT_TRUE(input->multiConnection() && output->multiConnection());
    EXPECT_FALSE(input->overrideAllowed() || output->overrideAllowed());
    EXPECT_EQ(input->flags(), 0);
  }
}

// The outputs are left out of the list because their names follow from position: the first state
// gets O1, the second O2, and so on.
TEST_F(StateComponents, PackingListsTheStateNamesOnly) {
  state->addState("Jump");
  QKPackedMap written(zone);
  state->packAttributes(written);
  EXPECT_EQ(wire.raw(written, "states").as<std::vector<std::string>>(), std::vector<std::string>{"Jump"});
}

TEST_F(StateComponents, ReadingMakesTheStatesAfterTheAttributesSoTheirValuesStartFalse) {
  QKPackedMap map(zone);
  map.addStringArray("states", {"A", "B"});
  QKPackedMap truth(zone);
  truth.addBool("value", true);
  map.addMap("A", truth);
  // One input and one output are given a stored true, so both halves of a pair are covered.
  // Neither port exists yet when the attribute entries are read, so the values find no owner and
  // are dropped.
  map.addMap("O2", truth);
  state->unpackAttributes(wire.received(map));
  EXPECT_EQ(portsOf(*state), (std::vector<Port>{{"Name", kConnectionNone},
                                                {"A", kConnectionInput},
                                                {"O1", kConnectionOutput},
                                                {"B", kConnectionInput},
                                                {"O2", kConnectionOutput}}));
  for (const auto& [input, output] : state->stateMap()) EXPECT_FALSE(input->value() || output->value());
}

// The first read has the "states" key registered but no such entry in the pack; the second has the
// key itself unregistered. Both leave just the Name attribute.
TEST_F(StateComponents, NoStoredListOrNoKeyMakesNoState) {
  state->unpackAttributes(wire.receivedEntry("Name", QKPackedMap(zone).toObject()));
  useKeys({"id", "Name"});
  state->unpackAttributes(wire.receivedEntry("Name", QKPackedMap(zone).toObject()));
  EXPECT_TRUE(state->stateMap().empty());
  EXPECT_EQ(state->attributesCount(), 1u);
}

struct RefusedStateCase {
  const char* label;
  // States added successfully before the refused one; their number decides which output name the
  // refused state would get.
  std::vector<std::string> before;
  std::string refused;
};

class RefusedStates : public StateComponents, public ::testing::WithParamInterface<RefusedStateCase> {};

// A name clash throws and leaves the model exactly as it was: no pair, no port, no state.
TEST_P(RefusedStates, LeaveTheModelAsItWas) {
  for (const std::string& name : GetParam().before) state->addState(name);
  // The snapshots are taken after the accepted states and before the throw, so they hold the exact
  // state that the refusal must preserve.
  std::vector<Port> ports = portsOf(*state);
  std::map<std::string, std::string> pairs = pairsOf(*state);
  std::vector<std::string> names = stateNames(*state);
  EXPECT_THROW(state->addState(GetParam().refused), std::logic_error);
  EXPECT_EQ(portsOf(*state), ports);
  EXPECT_EQ(pairsOf(*state), pairs);
  EXPECT_EQ(stateNames(*state), names);
}

// The clashes differ in which name is already taken. With "A" present, "O1" is the name of A's
// output. With an input called "O2" present, "B" is free, but as second state it needs an output
// O2. With no state at all, "O1" clashes with the output it would itself receive.
INSTANTIATE_TEST_SUITE_P(StateComponents, RefusedStates,
                         ::testing::Values(RefusedStateCase{"InputNameTaken", {"Jump"}, "Jump"},
                                           RefusedStateCase{"InputTakesAnOutputsName", {"A"}, "O1"},
                                           RefusedStateCase{"OutputNameTakenByAnInput", {"O2"}, "B"},
                                           RefusedStateCase{"InputAndOutputOfOneName", {}, "O1"},
                                           RefusedStateCase{"TheNameAttribute", {}, "Name"}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(StateComponents, AStoredListThatClashesFailsAtTheClashingState) {
  // "O2" is the first state and gets O1; "X" is the second and needs O2, which is taken. States
  // made before the clash are kept, unlike the ports of the refused one, so the count is 3: Name,
  // O2 and O1.
  EXPECT_THROW(state->unpackAttributes(statesEntry({"O2", "X"})), std::logic_error);
  EXPECT_EQ(stateNames(*state), std::vector<std::string>{"O2"});
  EXPECT_EQ(state->attributesCount(), 3u);
  // A list holding an integer fails in msgpack's conversion to strings, hence a different
  // exception type.
  EXPECT_THROW(state->unpackAttributes(wire.receivedEntry("states", msgpack::object(std::vector<int>{1}, zone))),
               msgpack::type_error);
}

TEST_F(StateComponents, ACopyPairsItsOwnPortsInTheSourcesStateOrder) {
  // The names are deliberately not in alphabetical order. A copy that took them from a sorted map
  // would give Idle, Jump, Run and fail the order check.
  for (const char* name : {"Idle", "Run", "Jump"}) state->addState(name);
  auto copy = QKModelComponentState::createCopy(*state);
  EXPECT_EQ(pairsOf(*copy), pairsOf(*state));
  EXPECT_EQ(stateNames(*copy), (std::vector<std::string>{"Idle", "Run", "Jump"}));
  // Equal names would not reveal a map that still points at the source's ports, so the owner of
  // each port is checked too.
  for (const auto& [input, output] : copy->stateMap()) {
    EXPECT_EQ(input->model(), copy.get());
    EXPECT_EQ(output->model(), copy.get());
  }
  // Its pack numbers the outputs as the source's did.
  useKeys({"id", "Class Name", "Name", "states", "overridden", "value", "variableValue", "isEmpty", "Idle", "Run",
           "Jump", "O1", "O2", "O3"});
  QKPackedMap written(zone);
  copy->packAttributes(written);
  auto reloaded = QKModelComponentState::create();
  reloaded->unpackAttributes(wire.received(written));
  EXPECT_EQ(pairsOf(*reloaded), pairsOf(*state));
}

// --- event components ---------------------------------------------------------------------------

class EventComponents : public DataLayerTest {
 protected:
  void SetUp() override {
    DataLayerTest::SetUp();
    event = QKModelComponentEvent::create();
    useKeys({"id", "Name", "overridden", "value", "Pause Current World", "Puase Current World"});
  }
  // Builds the stored form of a single bool attribute: a nested map with its value under "value".
  QKPackedMap boolEntry(bool value) {
    QKPackedMap entry(zone);
    entry.addBool("value", value);
    return entry;
  }

  std::shared_ptr<QKModelComponentEvent> event;
  PackWire wire;
  msgpack::zone zone;
};

TEST_F(EventComponents, ANewEventPausesTheWorldOnAMenuJump) {
  EXPECT_TRUE(event->pauseCurrentWorld());
  // The getters must return the very attributes that a lookup by name finds, so pointers are
  // compared.
  EXPECT_EQ(event->gameOverAttribute(), event->findAttribute("Game Over"));
  EXPECT_EQ(event->menuJumpAttribute(), event->findAttribute("Menu Jump"));
  EXPECT_FALSE(event->gameOverAttribute()->value() || event->menuJumpAttribute()->value());
}

struct NavigationKeyCase {
  const char* label;
  const char* name;
  bool connected;
  const char* key;  // null: no navigation key
};

class EventNavigationKeys : public EventComponents, public ::testing::WithParamInterface<NavigationKeyCase> {};

TEST_P(EventNavigationKeys, AreRegisteredWhileMenuJumpIsConnected) {
  const NavigationKeyCase& check = GetParam();
  event->setName(check.name);
  auto source = makeModel<QKTestPortModel>();
  // The source is held in a local variable so that it stays alive, and connected, while the keys
  // are registered.
  if (check.connected) source->output()->connect(event->findAttribute("Menu Jump"), true);
  // The set only grows; look at what this registration alone enters.
  std::set<std::string> earlier = std::move(keyNameSet());
  // A moved-from set is valid but its content is unspecified, so it is cleared before the
  // registration fills it.
  keyNameSet().clear();
  event->registerKeys();
  std::set<std::string> registered = std::move(keyNameSet());
  // Puts the earlier keys back and merges the new ones in, leaving the shared set as an ordinary
  // registration would.
  keyNameSet() = earlier;
  keyNameSet().insert(registered.begin(), registered.end());
  std::set<std::string> expected{"id",         "Class Name", "overridden", "value",     "variableValue",      "isEmpty",
                                 "animations", "Name",       "Game Over",  "Menu Jump", "Pause Current World"};
  if (check.key) expected.insert(check.key);
  EXPECT_EQ(registered, expected);
}

INSTANTIATE_TEST_SUITE_P(EventComponents, EventNavigationKeys,
                         ::testing::Values(NavigationKeyCase{"ConnectedNamesItsPort", "Shop", true, "qk-nav_Shop"},
                                           NavigationKeyCase{"UnconnectedNamesNone", "Shop", false, nullptr},
                                           NavigationKeyCase{"EmptyNameGivesThePrefix", "", true, "qk-nav_"}),
                         [](const auto& info) { return std::string(info.param.label); });

struct PauseCase {
  // The two stored values use -1 for a missing entry, 0 for false and 1 for true.
  const char* label;
  int current;  // -1: absent
  int legacy;   // -1: absent
  bool expected;
};

class EventPauseKeys : public EventComponents, public ::testing::WithParamInterface<PauseCase> {};

TEST_P(EventPauseKeys, TheOlderMisspeltKeyIsReadAfterTheCurrentOne) {
  const PauseCase& check = GetParam();
  QKPackedMap map(zone);
  if (check.current >= 0) map.addMap("Pause Current World", boolEntry(check.current != 0));
  if (check.legacy >= 0) map.addMap("Puase Current World", boolEntry(check.legacy != 0));
  // Gives the pack an entry even in the case where neither pause key is stored.
  map.addUInt("id", 3);
  RecordingConsumer consumer;
  event->addConsumer(&consumer);
  event->unpackAttributes(wire.received(map));
  EXPECT_EQ(event->pauseCurrentWorld(), check.expected);
  // Reading a pack changes the value silently: consumers get no event, even where true becomes
  // false.
  EXPECT_TRUE(consumer.events.empty());
  // The event belongs to the fixture and outlives this local consumer, so it must not keep a
  // pointer to it.
  event->removeConsumer(&consumer);
}

// In BothOlderWins the current key stores true and the older one false; the result is false
// because the later read overwrites the earlier. With neither key the default true remains.
INSTANTIATE_TEST_SUITE_P(EventComponents, EventPauseKeys,
                         ::testing::Values(PauseCase{"OnlyTheOlderKey", -1, 0, false},
                                           PauseCase{"BothOlderWins", 1, 0, false},
                                           PauseCase{"OnlyTheCurrentKey", 0, -1, false},
                                           PauseCase{"NeitherKeepsTrue", -1, -1, true}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(EventComponents, AnOlderKeyOfTheWrongShapeThrowsAndAnUnknownOneIsIgnored) {
  QKPackedMap number(zone);
  number.addInt("value", 1);
  // Two wrong shapes are tried: a nested map whose value is an integer, then a bare bool where a
  // map is expected. Neither may alter the default, which is checked afterwards.
  EXPECT_THROW(event->unpackAttributes(wire.receivedEntry("Puase Current World", number.toObject())),
               msgpack::type_error);
  EXPECT_THROW(event->unpackAttributes(wire.receivedEntry("Puase Current World", msgpack::object(true))),
               msgpack::type_error);
  EXPECT_TRUE(event->pauseCurrentWorld());
  // The entry is built while the older key is still registered. The shorter key list then makes it
  // unknown to the reader, so its false is never applied.
  QKPackedMap legacy = wire.receivedEntry("Puase Current World", boolEntry(false).toObject());
  useKeys({"id", "Name", "overridden", "value", "Pause Current World"});
  event->unpackAttributes(legacy);
  EXPECT_TRUE(event->pauseCurrentWorld());
}

}  // namespace
