// The linker's search for every linker of a linked group and its object references through a
// two-pass load, and the ad network's format test and parameter maps.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "model/QKAttributeReferences.h"
#include "model/QKPackedMap.h"
#include "models/QKModelAdNetwork.h"
#include "models/QKModelLinker.h"
#include "models/QKModelObject.h"
#include "support/PackWire.h"
#include "support/TestModels.h"

namespace {

// --- linker ----------------------------------------------------------------------------------------

class Linkers : public DataLayerTest {
 protected:
  // Files the new object under its name in `objects`, which is how link() finds it later. A second
  // call with the same name replaces the entry, so each test names its objects apart.
  std::shared_ptr<QKModelObject> object(const std::string& name) {
    auto made = controller()->createModel<QKModelObject>();
    made->setName(name);
    objects[name] = made;
    return made;
  }
  // Both names must have been given to object() before: `objects.at` throws std::out_of_range for
  // an unknown one. The result may be dropped, as LinkedGroup does, and the search is still
  // expected to find the linker. The linker's name is built from its two ends, "O1" and "O2"
  // giving "O1-O2", so that an expected list can be written as plain texts.
  std::shared_ptr<QKModelLinker> link(const std::string& a, const std::string& b) {
    auto linker = controller()->createModel<QKModelLinker>();
    linker->findAttributeOfType<QKAttributeObject>("Object A")->setReferencedModel(objects.at(a), true);
    linker->findAttributeOfType<QKAttributeObject>("Object B")->setReferencedModel(objects.at(b), true);
    linker->setName(a + "-" + b);
    return linker;
  }
  // The names of the linkers found, sorted (the order of the search is not fixed).
  static std::vector<std::string> namesOf(const std::vector<std::shared_ptr<QKModelLinker>>& linkers) {
    // Duplicates are kept on purpose: a linker the search yields twice appears twice here, and the
    // comparison with the expected list fails.
    std::vector<std::string> names;
    for (const auto& linker : linkers) names.push_back(linker->name());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::map<std::string, std::shared_ptr<QKModelObject>> objects;
};

// One graph of objects and linkers. Every object in `objectsAsked` must give the same `found`
// list, which has to be written in sorted order because namesOf() sorts what it is compared with.
struct LinkedGroupCase {
  const char* label;
  std::vector<std::pair<std::string, std::string>> links;
  std::vector<std::string> objectsAsked;
  std::vector<std::string> found;
};

// In "ring" the links lead from O1 over O2 and O3 back to O1, so a search that did not remember
// where it had been would go round without end or report a linker again. In "same_object_twice"
// both ends of one linker are the same object, which can be reached through either attribute and
// must still count once. In "two_groups" asking O4 must not bring in O1-O2, as no link joins the
// pairs.
const LinkedGroupCase kLinkedGroupCases[] = {
    {"chain", {{"O1", "O2"}, {"O2", "O3"}}, {"O1", "O2", "O3"}, {"O1-O2", "O2-O3"}},
    {"ring", {{"O1", "O2"}, {"O2", "O3"}, {"O3", "O1"}}, {"O1", "O3"}, {"O1-O2", "O2-O3", "O3-O1"}},
    {"same_object_twice", {{"O1", "O1"}}, {"O1"}, {"O1-O1"}},
    {"two_groups", {{"O1", "O2"}, {"O3", "O4"}}, {"O4"}, {"O3-O4"}},
    {"unlinked", {{"O1", "O2"}}, {"O5"}, {}},
};

class LinkedGroup : public Linkers, public ::testing::WithParamInterface<LinkedGroupCase> {};

TEST_P(LinkedGroup, YieldsEachLinkerOnceFromEveryObject) {
  const LinkedGroupCase& c = GetParam();
  // All five objects exist in every case, linked or not. "unlinked" needs this: O5 has to be found
  // by `objects.at` below although no link names it.
  for (const char* name : {"O1", "O2", "O3", "O4", "O5"}) object(name);
  for (const auto& [a, b] : c.links) link(a, b);
  for (const std::string& asked : c.objectsAsked) {
    // The asked name is added to the message because one case runs this check for several objects,
    // and the lists alone would not tell which start failed.
    EXPECT_EQ(namesOf(linkersOfObject(objects.at(asked))), c.found) << asked;
  }
}

INSTANTIATE_TEST_SUITE_P(Linkers, LinkedGroup, ::testing::ValuesIn(kLinkedGroupCases),
                         [](const auto& info) { return std::string(info.param.label); });

// A model that refers to an object through an object attribute of its own, not a linker.
inline constexpr auto kObjectHolderAttributes = qkAttributeTable(qkRow<QKAttributeObject>("Object A"));

// Its attribute has the same name and type as the first one of a linker. A search that went by the
// attribute alone, and not by the kind of model that owns it, would take this model for a linker.
class QKObjectHolder : public QKModelKind<QKObjectHolder, QKAttributeLevel<QKModel, kObjectHolderAttributes>> {
 public:
  static constexpr char kClassName[] = "QKObjectHolder";
  static constexpr char kDefaultName[] = "";
  using QKModelKind::QKModelKind;
};

TEST_F(Linkers, OtherReferencesAndAnEmptyModelFindNothing) {
  auto lone = object("O1");
  auto holder = makeModel<QKObjectHolder>();
  holder->attr<"Object A">()->setReferencedModel(lone, true);
  // The object is referred to here, but by a model that is no linker, so the result is empty and
  // not a list holding the wrong kind of model.
  EXPECT_TRUE(linkersOfObject(lone).empty());
  // A null object is accepted and gives an empty list, so callers need no check of their own.
  EXPECT_TRUE(linkersOfObject(nullptr).empty());
}

TEST_F(Linkers, AccessorsReadThePlainValues) {
  object("A");
  object("B");
  auto linker = link("A", "B");
  EXPECT_EQ(linker->objectA(), objects["A"]);
  EXPECT_EQ(linker->objectB(), objects["B"]);
  EXPECT_EQ(linker->speed(), 0.0f);
  EXPECT_EQ(linker->torque(), 200.0f);
  EXPECT_FALSE(linker->buttonActivated());
  // The variable value is set beside the plain one. torque() reads the plain value, so it still
  // gives 200 after 50 is stored here.
  linker->findAttributeOfType<QKAttributeFloat>("Torque")->setVariableValue(50.0f, true);
  EXPECT_EQ(linker->torque(), 200.0f);
}

// The objects travel in the connections pass as runtime ids and are found again once every
// model exists.
TEST_F(Linkers, ObjectsComeBackFromTheConnectionsPass) {
  object("A");
  object("B");
  auto linker = link("A", "B");
  linker->registerKeys();
  // The key names have to be in use before packing, since packs are keyed by ids that stand for
  // these names. registerKeys() gathers them first, and the set is copied into a vector for the
  // call.
  useKeys(std::vector<std::string>(keyNameSet().begin(), keyNameSet().end()));
  // The zone owns the memory of the packed objects. It is declared before the map that uses it,
  // and so is destroyed after it.
  msgpack::zone zone;
  QKPackedMap connections(zone);
  linker->packConnections(connections);
  PackWire wire;
  // Made by the registry's factory, as a load makes its models. The cast relies on the entry
  // "QKModelLinker" making exactly that class.
  auto loaded = std::static_pointer_cast<QKModelLinker>(controller()->registry().find("QKModelLinker")->second());
  loaded->unpackConnections(wire.received(connections));
  EXPECT_EQ(loaded->objectA(), objects["A"]);
  EXPECT_EQ(loaded->objectB(), objects["B"]);
  EXPECT_EQ(namesOf(linkersOfObject(objects["A"])).size(), 2u);  // the source and the loaded one
}

// --- ad network --------------------------------------------------------------------------------------

class AdNetworks : public DataLayerTest {
 protected:
  static void setText(QKModel& model, const std::string& name, const std::string& text) {
    model.findAttributeOfType<QKAttributeString>(name)->setValue(text, true);
  }
  // The reference points into the model, so the model must outlive it. The name must belong to a
  // string map attribute, because the result of the lookup is dereferenced unchecked.
  static QKAttributeStringMap& mapOf(QKModel& model, const std::string& name) {
    return *model.findAttributeOfType<QKAttributeStringMap>(name);
  }
};

struct FormatCase {
  const char* label;
  const char* supported;
  const char* format;
  bool supports;
};

// The list is split at commas and nothing else, so in "Banner, Interstitial" the second item
// begins with a space and does not match "Interstitial". For "Interstitial,Rewarded,Rewarded
// Video" and the name "Rewarded Video", the second item ends before the name does and fails, and
// the third matches.
const FormatCase kFormatCases[] = {
    {"first_item", "Banner,Interstitial", "Banner", true},
    {"second_item", "Banner,Interstitial", "Interstitial", true},
    {"not_listed", "Banner,Interstitial", "Rewarded Video", false},
    {"behind_another_item", "Interstitial,Banner", "Banner", true},
    {"item_beginning_with_the_name", "BannerLarge", "Banner", true},
    // Mended: an item that is a prefix of the name no longer hides the items behind it.
    {"behind_a_prefix_of_the_name", "Ban,Banner", "Banner", true},
    {"behind_a_partial_match", "Interstitial,Rewarded,Rewarded Video", "Rewarded Video", true},
    {"name_with_a_space", "Banner,Rewarded Video", "Rewarded Video", true},
    {"space_after_the_comma", "Banner, Interstitial", "Interstitial", false},
    {"case_counts", "banner", "Banner", false},
    {"name_longer_than_the_item", "Ban", "Banner", false},
    {"nothing_supported", "", "Banner", false},
    {"empty_name", "Banner", "", false},
};

class SupportedFormat : public AdNetworks, public ::testing::WithParamInterface<FormatCase> {};

// The comparison goes one way: the item may be longer than the name, so "BannerLarge" supports
// "Banner", but the name may not be longer than the item. An empty name is refused, although every
// item begins with it.
TEST_P(SupportedFormat, IsAnItemBeginningWithTheName) {
  auto network = QKModelAdNetwork::create();
  setText(*network, "SupportedFormats", GetParam().supported);
  EXPECT_EQ(network->supportsFormat(GetParam().format), GetParam().supports);
}

INSTANTIATE_TEST_SUITE_P(AdNetworks, SupportedFormat, ::testing::ValuesIn(kFormatCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(AdNetworks, MapsListTheirKeysAndLookUpWithoutAddingKeys) {
  auto network = QKModelAdNetwork::create();
  mapOf(*network, "FieldMap").setValue({{"appId", "ca-app-1"}, {"unit", "banner-7"}}, true);
  mapOf(*network, "IntegratorArgMap").setValue({{"mode", "test"}}, true);
  std::vector<std::string> keys = network->fieldMapKeys();
  // Sorted before comparing, so that the test does not depend on the order in which the map lists
  // its keys.
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, (std::vector<std::string>{"appId", "unit"}));
  EXPECT_EQ(network->fieldMapValue("unit"), "banner-7");
  EXPECT_EQ(network->fieldMapValue("missing"), "");
  // The lookup of "missing" just above must leave the map as it was. One done with operator[] of a
  // standard map would have added the key with an empty text.
  EXPECT_EQ(mapOf(*network, "FieldMap").value().count("missing"), 0u);
  EXPECT_EQ(network->integratorArgMapKeys(), std::vector<std::string>{"mode"});
  EXPECT_EQ(network->integratorArgMapValue("mode"), "test");
  // "appId" is a key of the other map, which shows that the two lookups do not share their
  // entries.
  EXPECT_EQ(network->integratorArgMapValue("appId"), "");
  EXPECT_TRUE(QKModelAdNetwork::create()->fieldMapKeys().empty());
}

TEST_F(AdNetworks, IdentityTextsAndMapsComeBackFromAPack) {
  auto network = QKModelAdNetwork::create();
  setText(*network, "AdNetworkId", "AdMob");
  setText(*network, "Platform", "Android");
  mapOf(*network, "FieldMap").setValue({{"appId", "ca-app-1"}}, true);
  mapOf(*network, "IntegratorArgMap").setValue({{"mode", "test"}, {"age", "13"}}, true);
  network->registerKeys();
  useKeys(std::vector<std::string>(keyNameSet().begin(), keyNameSet().end()));
  msgpack::zone zone;
  QKPackedMap map(zone);
  network->packAttributes(map);
  PackWire wire;
  // A second network receives the pack, so the values checked below can have come from nowhere but
  // the pack.
  auto loaded = QKModelAdNetwork::create();
  loaded->unpackAttributes(wire.received(map));
  EXPECT_EQ(loaded->adNetworkIdString(), "AdMob");
  EXPECT_EQ(loaded->platformString(), "Android");
  EXPECT_EQ(loaded->fieldMapValue("appId"), "ca-app-1");
  EXPECT_EQ(loaded->integratorArgMapValue("age"), "13");
  EXPECT_EQ(loaded->integratorArgMapKeys().size(), 2u);
}

}  // namespace
