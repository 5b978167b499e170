/*
 * Exercises how attributes join, part, copy, rename and survive packing, using two models that sit
 * side by side with one event recorder each. Most tests make ports through a shared helper, act on
 * one of them, then check both connection lists and the exact reports each model sent. The
 * recorders are cleared between setup and action, because setup can report as well. Pack tests
 * also need the key names in place before a map is written. Tests that restore a link from a
 * stored model id add the target model to the controller first, since the id is resolved there.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/base/Dictionary.h"
#include "engine/base/String.h"
#include "model/QKBaseAttribute.h"
#include "model/QKPackedMap.h"
#include "support/PackWire.h"
#include "support/TestModels.h"

namespace {

// Two models that record what their attributes report.
class AttributeTest : public DataLayerTest {
 protected:
  // The base setup runs first, then the models are made in a fixed order. The order matters:
  // "right" has to be the second model made, because the test of makeLinkedAttributeName expects
  // its runtime id to be 2.
  void SetUp() override {
    DataLayerTest::SetUp();
    left = makeModel("left");
    right = makeModel("right");
    left->addConsumer(&leftEvents);
    right->addConsumer(&rightEvents);
  }

  // Gives back a raw pointer that tests do not free: the attribute attaches itself to the model
  // passed to its constructor. The kind is set afterwards with the silent flag true, so this step
  // adds no connection report. The shared pointer is only read for its raw model, so the caller
  // must keep the model alive.
  QKAttribute* port(const std::shared_ptr<QKModel>& model, const std::string& name, QKConnectionKind kind) {
    auto* attribute = new QKAttribute(name, model.get());
    attribute->setConnectionKind(kind, true);
    return attribute;
  }

  // Call this after building ports and before the action under test. The expectations compare
  // whole event lists, so a leftover report from setup would fail them.
  void clearEvents() {
    leftEvents.events.clear();
    rightEvents.events.clear();
  }

  // The consumers outlive the models, which still report while their attributes go.
  RecordingConsumer leftEvents, rightEvents;
  // Members are destroyed in reverse order of declaration, so these references are released before
  // the recorders above them go away. Moving this line up would turn that round.
  std::shared_ptr<QKModel> left, right;
};

// "from" is the kind of the port on the left model, which makes the call, and "to" that of the
// port on the right model, which is passed in. "connects" decides which half of the expectations
// runs.
struct ConnectCase {
  const char* label;
  QKConnectionKind from;
  QKConnectionKind to;
  bool connects;
};

// Combines the two-model fixture with a table row, so every row starts with fresh models and empty
// recorders.
class AttributeConnect : public AttributeTest, public ::testing::WithParamInterface<ConnectCase> {};

// A link is held by both ends, so it is checked from each side. When the kinds fit, each model
// gets exactly one report; when they do not, connect returns quietly with both lists and both
// recorders empty.
TEST_P(AttributeConnect, JoinsOnlyAnInputAndAnOutput) {
  QKAttribute* a = port(left, "A", GetParam().from);
  QKAttribute* b = port(right, "B", GetParam().to);
  clearEvents();
  a->connect(b, false);
  EXPECT_EQ(a->isConnectedTo(b), GetParam().connects);
  EXPECT_EQ(b->isConnectedTo(a), GetParam().connects);
  if (GetParam().connects) {
    EXPECT_EQ(leftEvents.events, (std::vector<std::string>{"attributeChanged A 1"}));
    EXPECT_EQ(rightEvents.events, (std::vector<std::string>{"attributeChanged B 1"}));
  } else {
    EXPECT_TRUE(leftEvents.events.empty());
    EXPECT_TRUE(rightEvents.events.empty());
  }
}

// The rows cover both call directions of the valid pair, then equal kinds, then a port of no kind
// on either side. The label becomes part of the test name, so it must be unique and limited to
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Attribute, AttributeConnect,
                         ::testing::Values(ConnectCase{"output_to_input", kConnectionOutput, kConnectionInput, true},
                                           ConnectCase{"input_to_output", kConnectionInput, kConnectionOutput, true},
                                           ConnectCase{"two_inputs", kConnectionInput, kConnectionInput, false},
                                           ConnectCase{"two_outputs", kConnectionOutput, kConnectionOutput, false},
                                           ConnectCase{"none_to_input", kConnectionNone, kConnectionInput, false},
                                           ConnectCase{"output_to_none", kConnectionOutput, kConnectionNone, false}),
                         [](const auto& info) { return std::string(info.param.label); });

using AttributeConnections = AttributeTest;

// Output makes the call, yet the report of the input comes first. Two separate recorders could not
// show this, as they keep no order between them.
TEST_F(AttributeConnections, FarEndIsNotifiedFirst) {
  // One model holds both ends, so one consumer sees the order.
  QKAttribute* output = port(left, "Out", kConnectionOutput);
  QKAttribute* input = port(left, "In", kConnectionInput);
  clearEvents();
  output->connect(input, false);
  EXPECT_EQ(leftEvents.events, (std::vector<std::string>{"attributeChanged In 1", "attributeChanged Out 1"}));
}

// A repeated link is ignored from whichever end it is asked for, and null is accepted as a request
// that does nothing. Both lists stay at one entry, and no report goes out even though the silent
// flag is false.
TEST_F(AttributeConnections, ConnectingAgainOrToNullChangesNothing) {
  QKAttribute* output = port(left, "Out", kConnectionOutput);
  QKAttribute* input = port(right, "In", kConnectionInput);
  output->connect(input, false);
  clearEvents();
  output->connect(input, false);
  input->connect(output, false);
  output->connect(nullptr, false);
  EXPECT_EQ(output->connections().size(), 1u);
  EXPECT_EQ(input->connections().size(), 1u);
  EXPECT_TRUE(leftEvents.events.empty());
  EXPECT_TRUE(rightEvents.events.empty());
}

// With multi-connection off, a new link pushes out the old one instead of being refused. The lost
// link to X is not reported: the right model hears only of Y, and the output reports once for the
// whole exchange, not once for the removal and once for the addition.
TEST_F(AttributeConnections, SingleConnectionPortReplacesItsLinkSilently) {
  QKAttribute* output = port(left, "Out", kConnectionOutput);
  output->setMultiConnection(false);
  QKAttribute* x = port(right, "X", kConnectionInput);
  QKAttribute* y = port(right, "Y", kConnectionInput);
  output->connect(x, false);
  clearEvents();
  output->connect(y, false);
  EXPECT_EQ(output->connections(), (std::vector<QKBaseAttribute*>{y}));
  EXPECT_TRUE(x->connections().empty());
  EXPECT_EQ(rightEvents.events, (std::vector<std::string>{"attributeChanged Y 1"}));
  EXPECT_EQ(leftEvents.events, (std::vector<std::string>{"attributeChanged Out 1"}));
}

// The mirror of the previous case: here the limit sits on the port that is passed in, not on the
// caller. The second connect must therefore clear the far port's old link, and "first" has to lose
// its entry too, or it would still list an input that no longer lists it.
TEST_F(AttributeConnections, SingleConnectionFarEndDropsItsOwnLinkSilently) {
  QKAttribute* input = port(right, "In", kConnectionInput);
  input->setMultiConnection(false);
  QKAttribute* first = port(left, "First", kConnectionOutput);
  QKAttribute* second = port(left, "Second", kConnectionOutput);
  first->connect(input, true);
  second->connect(input, true);
  EXPECT_EQ(input->connections(), (std::vector<QKBaseAttribute*>{second}));
  EXPECT_TRUE(first->connections().empty());
}

// Removing the middle of three links shows that the rest close up without being reordered. The
// second disconnect of the same port finds nothing to remove, which is why each side still has a
// single report.
TEST_F(AttributeConnections, DisconnectKeepsTheOthersInOrder) {
  QKAttribute* output = port(left, "Out", kConnectionOutput);
  QKAttribute* a = port(right, "A", kConnectionInput);
  QKAttribute* b = port(right, "B", kConnectionInput);
  QKAttribute* c = port(right, "C", kConnectionInput);
  for (QKAttribute* input : {a, b, c}) output->connect(input, true);
  clearEvents();
  output->disconnect(b, false);
  output->disconnect(b, false);
  EXPECT_EQ(output->connections(), (std::vector<QKBaseAttribute*>{a, c}));
  EXPECT_TRUE(b->connections().empty());
  EXPECT_EQ(rightEvents.events, (std::vector<std::string>{"attributeChanged B 1"}));
  EXPECT_EQ(leftEvents.events, (std::vector<std::string>{"attributeChanged Out 1"}));
}

// Each input reports its own loss, in the order of connection, while the output reports once
// although two links went. A further call on the now empty port has nothing to drop and stays
// silent.
TEST_F(AttributeConnections, DisconnectAllTellsEveryEnd) {
  QKAttribute* output = port(left, "Out", kConnectionOutput);
  QKAttribute* a = port(right, "A", kConnectionInput);
  QKAttribute* b = port(right, "B", kConnectionInput);
  output->connect(a, true);
  output->connect(b, true);
  clearEvents();
  output->disconnectAll(false);
  EXPECT_TRUE(output->connections().empty());
  EXPECT_TRUE(a->connections().empty());
  EXPECT_EQ(rightEvents.events, (std::vector<std::string>{"attributeChanged A 1", "attributeChanged B 1"}));
  EXPECT_EQ(leftEvents.events, (std::vector<std::string>{"attributeChanged Out 1"}));
  clearEvents();
  output->disconnectAll(false);
  EXPECT_TRUE(leftEvents.events.empty());
}

// Setting the kind a port already has leaves its links alone. A real change clears them on both
// sides, since a link made for an output would not fit the new kind, and the port sends one report
// for it.
TEST_F(AttributeConnections, ChangingTheKindDropsTheConnectionsKeepingItDoesNot) {
  QKAttribute* output = port(left, "Out", kConnectionOutput);
  QKAttribute* input = port(right, "In", kConnectionInput);
  output->connect(input, true);
  output->setConnectionKind(kConnectionOutput, false);
  EXPECT_TRUE(output->isConnectedTo(input));
  clearEvents();
  output->setConnectionKind(kConnectionInput, false);
  EXPECT_FALSE(output->isConnectedTo(input));
  EXPECT_FALSE(input->isConnectedTo(output));
  EXPECT_EQ(output->connectionKind(), kConnectionInput);
  EXPECT_EQ(leftEvents.events, (std::vector<std::string>{"attributeChanged Out 1"}));
}

// The second output is there to show that only the dying attribute is taken out of the input's
// list. Deleting directly is allowed: the attribute unhooks itself from its links and from its
// model, so the model no longer finds it by name. The order of reports is fixed too, with the lost
// connection (1) before the removal from the model (5).
TEST_F(AttributeConnections, DestroyedAttributeLeavesEveryConnectedList) {
  QKAttribute* input = port(right, "In", kConnectionInput);
  QKAttribute* other = port(left, "Other", kConnectionOutput);
  auto* output = port(left, "Out", kConnectionOutput);
  output->connect(input, true);
  other->connect(input, true);
  clearEvents();
  delete output;
  EXPECT_EQ(input->connections(), (std::vector<QKBaseAttribute*>{other}));
  EXPECT_FALSE(left->hasAttribute("Out"));
  EXPECT_EQ(rightEvents.events, (std::vector<std::string>{"attributeChanged In 1"}));
  EXPECT_EQ(leftEvents.events, (std::vector<std::string>{"attributeChanged Out 1", "attributeChanged Out 5"}));
}

// --- copies ---------------------------------------------------------------------------------

using AttributeCopies = AttributeTest;

// The copy stays in the source's model under a new name and takes over the link, because the input
// can hold several. It is appended after the original, so the input lists the original first.
TEST_F(AttributeCopies, OutputCopyJoinsAMultiConnectionInput) {
  QKAttribute* output = port(left, "Out", kConnectionOutput);
  QKAttribute* input = port(right, "In", kConnectionInput);
  output->connect(input, true);
  clearEvents();
  QKBaseAttribute* copy = output->cloneWithName("Out 2");
  EXPECT_EQ(copy->model(), left.get());
  EXPECT_EQ(copy->connectionKind(), kConnectionOutput);
  EXPECT_TRUE(copy->isConnectedTo(input));
  EXPECT_EQ(input->connections(), (std::vector<QKBaseAttribute*>{output, copy}));
  // Copies connect silently; the only report is the copy's attachment.
  EXPECT_TRUE(rightEvents.events.empty());
  EXPECT_EQ(leftEvents.events, (std::vector<std::string>{"attributeChanged Out 2 4"}));
}

// Joining the copy to this output would push out the original input, as the output holds one link
// only. Copying must not change existing links, so the copy ends up unconnected and the output
// still points at the source. The name "In" can be reused because the copy goes to another model.
TEST_F(AttributeCopies, InputCopyLeavesASingleConnectionOutputAlone) {
  QKAttribute* output = port(left, "Out", kConnectionOutput);
  output->setMultiConnection(false);
  QKAttribute* input = port(right, "In", kConnectionInput);
  output->connect(input, true);
  QKBaseAttribute* copy = input->cloneAs("In", left.get());
  EXPECT_EQ(copy->name(), "In");
  EXPECT_TRUE(copy->connections().empty());
  EXPECT_EQ(output->connections(), (std::vector<QKBaseAttribute*>{input}));
}

// The source holds two links, made before the flag was turned off, while its copy can hold one.
// The copy ends with B, the later of the two, and A is left listing the source alone, with no
// trace of the copy.
TEST_F(AttributeCopies, SingleConnectionCopyKeepsTheLastItCouldTake) {
  QKAttribute* output = port(left, "Out", kConnectionOutput);
  QKAttribute* a = port(right, "A", kConnectionInput);
  QKAttribute* b = port(right, "B", kConnectionInput);
  output->connect(a, true);
  output->connect(b, true);
  output->setMultiConnection(false);  // after the fact: the copy inherits the flag
  QKBaseAttribute* copy = output->cloneInto(right.get());
  EXPECT_EQ(copy->connections(), (std::vector<QKBaseAttribute*>{b}));
  EXPECT_EQ(a->connections(), (std::vector<QKBaseAttribute*>{output}));
}

// "allowed" and "overridden" are set on the source. The other two say what is expected of the
// copy: in all three rows both equal "allowed and overridden".
struct OverrideCase {
  const char* label;
  bool allowed;
  bool overridden;
  bool copyOverridden;
  bool notifies;
};

class AttributeOverrideCopy : public AttributeTest, public ::testing::WithParamInterface<OverrideCase> {};

// The permission itself is copied in every row, but the overridden state only together with it.
// With allowed false and overridden true, the copy reads false and sends just its attachment
// report.
TEST_P(AttributeOverrideCopy, CarriesOverriddenOnlyWhenAllowed) {
  auto* source = new QKAttribute("Speed", left.get());
  source->setOverrideAllowed(GetParam().allowed);
  // "overridden" has no setter of its own: packs set it.
  useKeys({"overridden"});
  msgpack::zone zone;
  QKPackedMap map(zone);
  map.addBool("overridden", GetParam().overridden);
  // The map is read straight back from its object, without a trip through bytes, so the zone
  // declared above must still be alive at this point.
  source->unpack(QKPackedMap::fromObject(map.toObject()));
  clearEvents();
  QKBaseAttribute* copy = source->cloneInto(right.get());
  EXPECT_EQ(copy->overrideAllowed(), GetParam().allowed);
  EXPECT_EQ(copy->overridden(), GetParam().copyOverridden);
  // The copy attaches first, then reports taking "overridden" over.
  std::vector<std::string> expected{"attributeChanged Speed 4"};
  if (GetParam().notifies) expected.push_back("attributeChanged Speed 3");
  EXPECT_EQ(rightEvents.events, expected);
}

// The fourth combination, neither allowed nor overridden, is not in the table. A change to the
// copy rule should keep the last row passing, as it alone separates the state from the permission.
INSTANTIATE_TEST_SUITE_P(Attribute, AttributeOverrideCopy,
                         ::testing::Values(OverrideCase{"allowed_and_overridden", true, true, true, true},
                                           OverrideCase{"allowed_not_overridden", true, false, false, false},
                                           OverrideCase{"overridden_but_not_allowed", false, true, false, false}),
                         [](const auto& info) { return std::string(info.param.label); });

// The last constructor argument, 1, is the flags value, and the copy has to report the same.
// Reusing "Rate" works because names need to be unique only within one model and the copy goes to
// the other; cloneWithName stays in the source's model, where it can meet a name it must refuse.
TEST_F(AttributeCopies, CopiesKeepTheirClassAndFlags) {
  auto* source = new QKAttribute("Rate", left.get(), 1);
  QKBaseAttribute* copy = source->cloneAs("Rate", right.get());
  EXPECT_STREQ(copy->className(), "QKAttribute");
  EXPECT_EQ(copy->typeId(), QKAttribute::staticTypeId());
  EXPECT_EQ(copy->flags(), 1);
  EXPECT_THROW(source->cloneWithName("Name"), std::logic_error);
}

// --- names ----------------------------------------------------------------------------------

using AttributeNames = AttributeTest;

// The steps build on each other: the current name is accepted without a report, a taken name
// throws and leaves the old one in place, and a free name is taken silently or with a report
// depending on the flag. Lookup through the model must follow the rename.
TEST_F(AttributeNames, SetName) {
  auto* attribute = new QKAttribute("A", left.get());
  new QKAttribute("B", left.get());
  clearEvents();
  attribute->setName("A", false);
  EXPECT_TRUE(leftEvents.events.empty());
  try {
    attribute->setName("B", false);
    // FAIL leaves the test at once, so the later steps do not run from a wrong state. A try block
    // is used instead of EXPECT_THROW because the message is checked as well.
    FAIL() << "no exception";
  } catch (const std::logic_error& error) {
    EXPECT_STREQ(error.what(),
                 "QKBaseAttribute::setName - an attribute with the same name is already added to the model");
  }
  EXPECT_EQ(attribute->name(), "A");
  attribute->setName("C", true);
  EXPECT_TRUE(leftEvents.events.empty());
  attribute->setName("D", false);
  EXPECT_EQ(attribute->name(), "D");
  EXPECT_EQ(left->findAttribute("D"), attribute);
  // One entry only: the earlier change to "C" was silent. The report already carries the new name,
  // so the name is changed before the model is told.
  EXPECT_EQ(leftEvents.events, (std::vector<std::string>{"attributeChanged D 0"}));
}

// The placeholder is needed because the table is built before any model exists. "finds" tells
// whether the name should lead to the target or to null.
struct LinkedNameCase {
  const char* label;
  std::string name;  // "#" stands for the runtime id of the target
  bool finds;
};

class AttributeLinkedModel : public AttributeTest, public ::testing::WithParamInterface<LinkedNameCase> {};

// The name alone carries the link: the attribute belongs to no model, and the target is found by
// the number in the name, through the controller it was added to.
TEST_P(AttributeLinkedModel, ReadsTheRuntimeIdBackFromTheName) {
  std::shared_ptr<QKModel> target;
  while (!target || target->id() != 12) target = makeModel("target");
  controller()->addModel(target, QKModel::kAppend);
  std::string name = GetParam().name;
  if (auto hash = name.find('#'); hash != std::string::npos) name.replace(hash, 1, "12");
  // Lives on the stack, which works because it is given no model that would hold it.
  QKAttribute attribute(name, nullptr);
  EXPECT_EQ(attribute.linkedModel(), GetParam().finds ? target : nullptr);
}

// With id 12, "qk_12_Speed" and "qk_12" are found, so the part after the number is optional. The
// prefix is case-sensitive and needs its underscore: "QK_12_Speed" and "qk12_Speed" give null.
// "qk_13_Speed" is well formed but no model is registered under that id, which also gives null and
// not an error.
INSTANTIATE_TEST_SUITE_P(Attribute, AttributeLinkedModel,
                         ::testing::Values(LinkedNameCase{"made_name", "qk_#_Speed", true},
                                           LinkedNameCase{"no_suffix", "qk_#", true},
                                           LinkedNameCase{"exactly_qk", "qk", false},
                                           LinkedNameCase{"digits_without_underscore", "qk#_Speed", false},
                                           LinkedNameCase{"other_word", "ab_#_Speed", false},
                                           LinkedNameCase{"upper_case", "QK_#_Speed", false},
                                           LinkedNameCase{"no_number", "qk_x_Speed", false},
                                           LinkedNameCase{"unknown_id", "qk_13_Speed", false}),
                         [](const auto& info) { return std::string(info.param.label); });

// The counterpart of linkedModel: prefix, runtime id and the given name joined by underscores. The
// space in the name is kept as it is.
TEST_F(AttributeNames, MakeLinkedAttributeNameUsesTheRuntimeId) {
  EXPECT_EQ(QKBaseAttribute::makeLinkedAttributeName(right.get(), "Jump Force"), "qk_2_Jump Force");
}

// --- pack forms -----------------------------------------------------------------------------

class AttributePacks : public AttributeTest {
 protected:
  // Keys are stored as ids from this list, so a test that writes or reads another key has to add
  // it here first.
  void SetUp() override {
    AttributeTest::SetUp();
    useKeys(
        {"overridden", "connectedModelId", "attributeName", "connectedModels", "connectedAttributes", "id", "value"});
  }

  // A received map made from one written the same way a pack file would carry it.
  QKPackedMap received(const QKPackedMap& written) { return wire.received(written); }

  // Maps take their memory from this zone and stay valid only as long as it does. As a member it
  // outlives the maps made in the test bodies.
  msgpack::zone zone;
  PackWire wire;
};

// The key is written even when the value is false, and as a true boolean. Reading is strict about
// the type: the integer 1 is refused, not taken as true. The last check covers both the failed
// read and the map without the key.
TEST_F(AttributePacks, OverriddenIsABoolean) {
  auto* attribute = new QKAttribute("A", left.get());
  QKPackedMap map(zone);
  attribute->pack(map);
  const msgpack::object* overridden = map.find("overridden");
  // An ASSERT, because the pointer is dereferenced on the next line.
  ASSERT_NE(overridden, nullptr);
  EXPECT_EQ(overridden->type, msgpack::type::BOOLEAN);
  EXPECT_FALSE(overridden->via.boolean);

  QKPackedMap wrongType(zone);
  wrongType.addInt("overridden", 1);
  EXPECT_THROW(attribute->unpack(received(wrongType)), msgpack::type_error);
  attribute->unpack(received(QKPackedMap(zone)));  // absent: unchanged
  EXPECT_FALSE(attribute->overridden());
}

// Position i in both arrays describes connection i. Linking A on right, B on third and C on right
// gives the ids right, third, right beside the names A, B, C: a model's id is repeated, and
// entries are not grouped by model, so the order of the links can be restored exactly.
TEST_F(AttributePacks, OutputWritesParallelArraysAndReadsThemBack) {
  QKAttribute* output = port(left, "Out", kConnectionOutput);
  std::shared_ptr<QKModel> third = makeModel("third");
  QKAttribute* a = port(right, "A", kConnectionInput);
  QKAttribute* b = port(third, "B", kConnectionInput);
  QKAttribute* c = port(right, "C", kConnectionInput);
  for (QKAttribute* input : {a, b, c}) output->connect(input, true);
  // Needed for the reading half: stored ids are looked up among the controller's models, and a
  // model it does not hold would be skipped.
  for (const auto& model : {left, right, third}) controller()->addModel(model, QKModel::kAppend);

  QKPackedMap map(zone);
  output->packConnections(map);
  std::vector<std::uint32_t> ids;
  std::vector<std::string> names;
  ASSERT_TRUE(map.read("connectedModels", ids));
  ASSERT_TRUE(map.read("connectedAttributes", names));
  EXPECT_EQ(ids, (std::vector<std::uint32_t>{right->id(), third->id(), right->id()}));
  EXPECT_EQ(names, (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(map.find("connectedModelId"), nullptr);

  // The links have to go first, or the check after reading would pass on the old ones. Doing it
  // silently and clearing the recorders keeps the later check for silence exact.
  output->disconnectAll(true);
  clearEvents();
  output->unpackConnections(received(map));
  EXPECT_EQ(output->connections(), (std::vector<QKBaseAttribute*>{a, b, c}));
  EXPECT_TRUE(leftEvents.events.empty());  // loading connects silently
}

// The link is stored on the output's side alone, so it is not written twice. The input is
// connected when it packs, which shows that its kind, not a lack of links, keeps the map empty.
TEST_F(AttributePacks, OnlyAConnectedOutputWritesAnything) {
  QKAttribute* output = port(left, "Out", kConnectionOutput);
  QKAttribute* input = port(right, "In", kConnectionInput);
  QKPackedMap unconnected(zone);
  output->packConnections(unconnected);
  EXPECT_TRUE(unconnected.isEmpty());
  output->connect(input, true);
  QKPackedMap inputSide(zone);
  input->packConnections(inputSide);
  EXPECT_TRUE(inputSide.isEmpty());
}

// The older form holds one id and one name in place of the arrays. The map carries none of the
// list keys, so the reader has to fall back to these two.
TEST_F(AttributePacks, LegacyKeysRestoreOneConnection) {
  QKAttribute* output = port(left, "Out", kConnectionOutput);
  auto target = makeModel("target");
  QKAttribute* input = port(target, "In", kConnectionInput);
  controller()->addModel(target, QKModel::kAppend);
  QKPackedMap map(zone);
  map.addUInt("connectedModelId", target->id());
  map.addString("attributeName", "In");
  output->unpackConnections(received(map));
  EXPECT_EQ(output->connections(), (std::vector<QKBaseAttribute*>{input}));
}

// The arrays are read pair by pair, and a pair that cannot be resolved is passed over. Here 999 is
// no model's id, "Missing" is no attribute of the right model, and "Both" is an output, which an
// output cannot join. The good pair comes last, which shows that the earlier ones do not end the
// loop.
TEST_F(AttributePacks, ConnectionsToMissingModelsOrAttributesAreSkipped) {
  QKAttribute* output = port(left, "Out", kConnectionOutput);
  QKAttribute* input = port(right, "In", kConnectionInput);
  port(right, "Both", kConnectionOutput);
  controller()->addModel(right, QKModel::kAppend);
  QKPackedMap map(zone);
  map.addUIntArray("connectedModels", {999, right->id(), right->id(), right->id(), right->id()});
  map.addStringArray("connectedAttributes", {"In", "Missing", "", "Both", "In"});
  output->unpackConnections(received(map));
  EXPECT_EQ(output->connections(), (std::vector<QKBaseAttribute*>{input}));
}

// The map itself is well formed: its model is registered and has an attribute of that name. The
// reading port is an input, and its list has to stay empty.
TEST_F(AttributePacks, InputsIgnoreTheMap) {
  QKAttribute* input = port(left, "In", kConnectionInput);
  QKAttribute* target = port(right, "In", kConnectionInput);
  (void)target;
  controller()->addModel(right, QKModel::kAppend);
  QKPackedMap map(zone);
  map.addUIntArray("connectedModels", {right->id()});
  map.addStringArray("connectedAttributes", {"In"});
  input->unpackConnections(received(map));
  EXPECT_TRUE(input->connections().empty());
}

// Unlike an unknown id, which is skipped, a map of the wrong shape raises an error. The three maps
// cover arrays of different length, an id outside the unsigned range, and names that are not
// strings.
TEST_F(AttributePacks, MalformedConnectionMapsFail) {
  QKAttribute* output = port(left, "Out", kConnectionOutput);
  port(right, "In", kConnectionInput);
  controller()->addModel(right, QKModel::kAppend);

  // Two ids but one name: the pair at index 1 has no name to go with it.
  QKPackedMap shortNames(zone);
  shortNames.addUIntArray("connectedModels", {right->id(), right->id()});
  shortNames.addStringArray("connectedAttributes", {"In"});
  // A bad pack, named as such: never the standard library's text of a range error.
  try {
    output->unpackConnections(received(shortNames));
    // ADD_FAILURE records the failure and goes on, so the two maps below are still tested.
    ADD_FAILURE() << "read";
  } catch (const QKBadPackError& error) {
    EXPECT_STREQ(error.what(), "Bad pack: \"connectedAttributes\" is shorter than \"connectedModels\"");
  }

  QKPackedMap negativeId(zone);
  // Written as a negative integer, which msgpack refuses to convert to an unsigned id.
  negativeId.addInt("connectedModelId", -1);
  EXPECT_THROW(output->unpackConnections(received(negativeId)), msgpack::type_error);

  QKPackedMap namesNotTexts(zone);
  namesNotTexts.addUIntArray("connectedModels", {right->id()});
  namesNotTexts.addUIntArray("connectedAttributes", {1});
  EXPECT_THROW(output->unpackConnections(received(namesNotTexts)), msgpack::type_error);
}

// Keys are collected before packing so that they get ids, and only those that will be needed
// should be named. An unconnected output and a connected input both add just "overridden". A
// connected output names the legacy keys along with the list keys, although packConnections writes
// the lists alone.
TEST_F(AttributePacks, RegisterKeysNamesTheConnectionKeysOfAConnectedOutputOnly) {
  QKAttribute* output = port(left, "Out", kConnectionOutput);
  QKAttribute* input = port(right, "In", kConnectionInput);
  // The set is shared and not owned by the fixture, so it is emptied here and again at the end;
  // otherwise names from one test could show up in another.
  keyNameSet().clear();
  output->registerKeys();
  EXPECT_EQ(keyNameSet(), (std::set<std::string>{"overridden"}));
  output->connect(input, true);
  input->registerKeys();
  EXPECT_EQ(keyNameSet(), (std::set<std::string>{"overridden"}));
  output->registerKeys();
  EXPECT_EQ(keyNameSet(), (std::set<std::string>{"overridden", "connectedModelId", "attributeName", "connectedModels",
                                                 "connectedAttributes"}));
  keyNameSet().clear();
}

// --- dictionary forms -----------------------------------------------------------------------

TEST_F(AttributeTest, ConnectionsDictionaryNamesOnlyTheFirstConnectionOfAnOutput) {
  // The dictionary form has room for one link, so with two links only the first made, "First", is
  // stored. The id is kept as decimal text, not as a number.
  QKAttribute* output = port(left, "Out", kConnectionOutput);
  QKAttribute* first = port(right, "First", kConnectionInput);
  QKAttribute* second = port(right, "Second", kConnectionInput);
  EXPECT_EQ(output->connectionsDictionary()->count(), 0u);
  output->connect(first, true);
  output->connect(second, true);

  engine::RefPtr<engine::__Dictionary> form = output->connectionsDictionary();
  EXPECT_EQ(form->count(), 2u);
  EXPECT_EQ(form->valueForKey("connectedModelId")->getString(), std::to_string(right->id()));
  EXPECT_EQ(form->valueForKey("attributeName")->getString(), "First");
  EXPECT_EQ(first->connectionsDictionary()->count(), 0u);  // inputs have none

  // A value attribute and a plain port have an empty value form and ignore one.
  EXPECT_EQ(output->dictionary()->count(), 0u);
  // The value form and the connection form are separate: handing the connection form to the value
  // reader must leave both links standing.
  output->initWithDictionary(*form);
  EXPECT_EQ(output->connections().size(), 2u);
}

TEST_F(AttributeTest, ConnectionsDictionaryRestoresTheConnectionSilently) {
  QKAttribute* output = port(left, "Out", kConnectionOutput);
  QKAttribute* input = port(right, "In", kConnectionInput);
  port(right, "Same", kConnectionOutput);
  controller()->addModel(right, QKModel::kAppend);
  clearEvents();

  // Each row becomes one dictionary. The id is text, as in the stored form, and its key is left
  // out altogether when modelId is empty.
  struct Case {
    const char* label;
    std::string modelId;
    const char* attributeName;
    bool connects;
  };
  const Case cases[] = {
      {"missing_model_id", "", "In", false},
      {"model_id_zero", "0", "In", false},
      {"unknown_model", "99999", "In", false},
      {"empty_name", std::to_string(right->id()), "", false},
      {"not_an_input", std::to_string(right->id()), "Same", false},
      {"input", std::to_string(right->id()), "In", true},
  };
  // All rows are read by the same output, so a link made in one would still be there in the next.
  // The connecting row therefore has to stay last.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    engine::RefPtr<engine::__Dictionary> form = engine::__Dictionary::create();
    if (!c.modelId.empty()) form->setObject(engine::__String::create(c.modelId), "connectedModelId");
    form->setObject(engine::__String::create(c.attributeName), "attributeName");
    output->initConnectionsWithDictionary(*form);
    EXPECT_EQ(output->isConnectedTo(input), c.connects);
    input->initConnectionsWithDictionary(*form);  // inputs read nothing
  }
  // After all rounds there is exactly one link, and neither model sent a report, so loading from a
  // dictionary is as silent as loading from a pack.
  EXPECT_EQ(output->connections(), (std::vector<QKBaseAttribute*>{input}));
  EXPECT_TRUE(leftEvents.events.empty());
  EXPECT_TRUE(rightEvents.events.empty());
}

}  // namespace
