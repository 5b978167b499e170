// The attribute tables of the screen, navigation, 3D scene, level section, entity and component
// kinds: each kind made by the registry has its default name and exactly its attributes in
// order, each of its class, port, connection count and variance flag; a copy has the same.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "support/TestModels.h"

namespace {

// Turns each attribute of a model into a plain row and compares the rows with tables written by
// hand. KindTable holds what is expected of a kind, rowsOf reads the same facts from a live model,
// and one parameterized test matches the two for a model from the registry and then for its clone.
// The row defaults describe an attribute without a port, so a table spells out just what departs
// from that. Whole vectors are compared, which makes a missing, extra or reordered attribute fail
// like a changed one.
struct AttributeRow {
  std::string name;
  std::string className;
  QKConnectionKind kind = kConnectionNone;
  // Since the default is true, a row that gives a name and class alone also demands that the
  // attribute report multiple connections, even without a port.
  bool multiConnection = true;
  // None of the tables below sets this, so a nonzero flag on an attribute of these kinds fails the
  // test.
  std::int32_t flags = 0;
  // Compares all fields, including ones added later. A new field must also be filled in rowsOf, or
  // live rows would carry its default.
  bool operator==(const AttributeRow&) const = default;
};

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// AttributeRow. Without it a failed comparison would show the rows as raw bytes.
void PrintTo(const AttributeRow& row, std::ostream* out) {
  *out << row.name << " " << row.className << " kind " << row.kind << (row.multiConnection ? " multi" : " single")
       << " flags " << row.flags;
}

std::vector<AttributeRow> rowsOf(const QKModel& model) {
  std::vector<AttributeRow> rows;
  for (const QKBaseAttribute* attribute : model.attributes()) {
    // The values go in by position and must follow the field order of AttributeRow.
    rows.push_back({attribute->name(), attribute->className(), attribute->connectionKind(),
                    attribute->multiConnection(), attribute->flags()});
  }
  return rows;
}

struct KindTable {
  const char* className;
  // Empty for the kinds that start without a name, such as QKModelScreen.
  const char* defaultName;
  std::vector<AttributeRow> attributes;
};

// Keeps the parameter shown with a test down to the class name instead of a dump of the whole
// table.
void PrintTo(const KindTable& table, std::ostream* out) { *out << table.className; }

// This and kEntityRows must stay above kTables: constants of one file are initialized in the order
// of their definition, and the tables copy from both.
const AttributeRow kName{"Name", "QKAttributeString"};
const std::vector<AttributeRow> kEntityRows{{"Position", "QKAttributeVector3D"}, {"Rotation", "QKAttributeVector3D"},
                                            {"Scale", "QKAttributeVector3D"},    {"Hidden", "QKAttributeBool"},
                                            {"Locked", "QKAttributeBool"},       {"Duration", "QKAttributeInt"},
                                            {"Looped", "QKAttributeBool"},       {"Global Z", "QKAttributeFloat"}};

// The two screen kinds share all rows but differ in the "Load" port: a plain screen takes many
// connections as an input, the start screen has a single one as an output.
std::vector<AttributeRow> screenRows(QKConnectionKind loadKind, bool loadMulti) {
  return {kName,
          {"Load", "QKAttribute", loadKind, loadMulti},
          {"Key", "QKAttributeString"},
          {"Banner Ad", "QKAttributeStringList"},
          {"Enable Banner Ad", "QKAttributeBool"},
          {"Interstitial Ad", "QKAttributeStringList"},
          {"Enable Interstitial Ad", "QKAttributeBool"},
          {"Banner Ad Freq.", "QKAttributeFloat"},
          {"Interstitial Ad Freq.", "QKAttributeFloat"},
          {"Music", "QKAttributeSound"},
          {"Loop Music", "QKAttributeBool"},
          {"Stop BGM on Death", "QKAttributeBool"},
          {"Background Scene", "QKAttributeStringList"},
          {"Idle Animation Loop", "QKAttributeBool"},
          {"Open Animation Frames", "QKAttributeInt"},
          {"Idle Animation Frames", "QKAttributeInt"},
          {"Close Animation Frames", "QKAttributeInt"},
          {"Muted", "QKAttributeBool"}};
}

// Puts the name first, then the eight shared entity rows, then the kind's own. The entity asset
// thus has 1 + 8 + 1 = 10 rows and the linker 1 + 8 + 4 = 13.
std::vector<AttributeRow> entityRows(std::vector<AttributeRow> own) {
  std::vector<AttributeRow> rows{kName};
  rows.insert(rows.end(), kEntityRows.begin(), kEntityRows.end());
  rows.insert(rows.end(), own.begin(), own.end());
  return rows;
}

// A port row without a fourth entry allows many connections. That is how the "UI" output of
// QKNodeScene differs from the one of QKModelScene, which is marked false. Adding a kind takes one
// new entry here, with a class name not yet listed.
const std::vector<KindTable> kTables{
    {"QKModelScreen", "", screenRows(kConnectionInput, true)},
    {"QKModelScreenStart", "Start", screenRows(kConnectionOutput, false)},
    {"QKModelScene",
     "",
     {kName,
      {"UI", "QKAttribute", kConnectionOutput, false},
      {"Load", "QKAttribute", kConnectionInput},
      {"2D Mode", "QKAttributeBool"},
      {"Essential Mode", "QKAttributeBool"},
      {"Gravity", "QKAttributeVector3D"},
      {"Speed", "QKAttributeFloat"},
      {"Time Warp", "QKAttributeFloat"},
      {"Sub Steps", "QKAttributeInt"},
      {"Time Step", "QKAttributeFloat"},
      {"Adding Threshold", "QKAttributeInt"},
      {"Deletion Threshold", "QKAttributeInt"},
      {"Background Color", "QKAttributeColor"},
      {"Fog", "QKAttributeBool"},
      {"Fog Start Distance", "QKAttributeFloat"},
      {"Fog End Distance", "QKAttributeFloat"},
      {"Muted", "QKAttributeBool"},
      {"Path Rotation", "QKAttributeVector3D"}}},
    {"QKModelLevelSection",
     "",
     {kName,
      {"Init Section", "QKAttributeBool"},
      {"Muted", "QKAttributeBool"},
      {"Solo", "QKAttributeBool"},
      {"Start Distance", "QKAttributeFloat"},
      {"End Distance", "QKAttributeFloat"},
      {"Width", "QKAttributeFloat"},
      {"Play Cooldown", "QKAttributeFloat"}}},
    {"QKNodeScene",
     "New World 1",
     {kName,
      {"Position", "QKAttributePoint"},
      {"Load", "QKAttribute", kConnectionInput},
      {"UI", "QKAttribute", kConnectionOutput}}},
    {"QKNodeUIStart",
     "New UI 1",
     {kName, {"Position", "QKAttributePoint"}, {"---", "QKAttribute"}, {"Load", "QKAttribute", kConnectionOutput}}},
    {"QKModelRandomNode",
     "Random",
     {kName,
      {"Load", "QKAttribute", kConnectionInput},
      {"Out 1", "QKAttribute", kConnectionOutput, false},
      {"Out 2", "QKAttribute", kConnectionOutput, false},
      {"Out 3", "QKAttribute", kConnectionOutput, false}}},
    {"QKModelEntityAsset", "", entityRows({{"Asset", "QKAttributeAsset"}})},
    {"QKModelEntityLinker", "Linker",
     entityRows({{"Entity A", "QKAttributeEntityAsset"},
                 {"Entity B", "QKAttributeEntityAsset"},
                 {"Type", "QKAttributeStringList"},
                 {"Hinge Axis", "QKAttributeStringList"}})},
    {"QKModelComponentEvent",
     "Event",
     {kName,
      {"Game Over", "QKAttributeBool", kConnectionInput},
      {"Menu Jump", "QKAttributeBool", kConnectionInput},
      {"Pause Current World", "QKAttributeBool"}}},
    {"QKModelComponentScript", "Script", {kName}},
    {"QKModelComponentState", "State", {kName}},
};

class KindTables : public DataLayerTest, public ::testing::WithParamInterface<KindTable> {};

TEST_P(KindTables, TheRegistryMakesTheKindWithItsNameAndAttributesAndACopyHasThemToo) {
  const KindTable& table = GetParam();
  auto factory = controller()->registry().find(table.className);
  // Ends the test for an unregistered class name before the iterator is dereferenced.
  ASSERT_NE(factory, controller()->registry().end());
  std::shared_ptr<QKModel> model = factory->second();
  // Compares the characters; EXPECT_EQ on two C strings would compare their addresses.
  EXPECT_STREQ(model->className(), table.className);
  EXPECT_EQ(model->name(), table.defaultName);
  EXPECT_EQ(rowsOf(*model), table.attributes);
  std::shared_ptr<QKModel> copy = model->clone(false, false);
  EXPECT_STREQ(copy->className(), table.className);
  // A copy is a model in its own right and gets a new id, although its class and rows match.
  EXPECT_NE(copy->id(), model->id());
  EXPECT_EQ(rowsOf(*copy), table.attributes);
}

INSTANTIATE_TEST_SUITE_P(Kinds, KindTables, ::testing::ValuesIn(kTables),
                         [](const auto& info) { return std::string(info.param.className); });

}  // namespace
