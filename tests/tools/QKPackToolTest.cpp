/*
 * Builds games from JSON descriptions in a scratch folder, dumps or loads them again, and checks
 * the result together with the messages and exit statuses a maker meets. The tests share one
 * fixture, which swaps the global model controller for one that also knows a class holding many
 * attribute kinds, so building, dumping and making models by hand all work on that one instance.
 * Direct tests call the build and dump functions and look at JSON or at exceptions; command-line
 * tests go through an argument vector and captured output streams. The refusal tables run as
 * parameterized tests, where a case's place in the model list decides the "models[N]" its message
 * must hold.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "engine/platform/FileUtils.h"
#include "model/QKAttributeColor.h"
#include "model/QKAttributeFrameEdgeState.h"
#include "model/QKAttributeFundamental.h"
#include "model/QKAttributeGradient.h"
#include "model/QKAttributePoint.h"
#include "model/QKAttributeRect.h"
#include "model/QKAttributeReferences.h"
#include "model/QKAttributeSize.h"
#include "model/QKAttributeSprite.h"
#include "model/QKAttributeString.h"
#include "model/QKAttributeStringMap.h"
#include "model/QKAttributeVector3D.h"
#include "models/QKModelGeneralSettings.h"
#include "models/QKModelScreens.h"
#include "package/QKKeyDictionary.h"
#include "package/QKProjectLoad.h"
#include "package/TestGame.h"
#include "qkpack/QKPackCommands.h"
#include "qkpack/QKPackDescription.h"
#include "support/LogCapture.h"
#include "support/TestModels.h"

namespace {

// A model with an attribute of every kind the tool must carry, and defaults that are not
// the kinds' own, so that short forms are tested against the class's defaults.
inline constexpr auto kToolKindsModelAttributes = qkAttributeTable(
    qkRow<QKAttributeInt>("Count").value(3), qkRow<QKAttributeUInt>("Limit"),
    qkRow<QKAttributeFloat>("Speed").value(1.5f).variable(0.25f), qkRow<QKAttributeBool>("Visible"),
    qkRow<QKAttributeKey>("Jump Key"), qkRow<QKAttributeFrameEdgeState>("Edge 0"),
    qkRow<QKAttributeRect>("Object Frame"), qkRow<QKAttributeSize>("Design Size").value(engine::Size(64, 32)),
    qkRow<QKAttributeStringMap>("Texts"), qkRow<QKAttributeSprite>("Image"),
    qkRow<QKAttributeStringList>("Choice").value("kNone"), qkRow<QKAttributePoint>("Offset"),
    qkRow<QKAttributeVector3D>("Turn"), qkRow<QKAttributeColor>("Tint"), qkRow<QKAttributeGradient>("Colors"),
    qkRow<QKAttributeSound>("Click"));

// Carries one attribute for each row of the table above, so a single model in a description takes
// many value kinds through a build and a dump. The refusal cases rely on it too: giving one of its
// attributes a wrong value shows what that kind expects. A row added here is also met by the tests
// that walk the whole registry.
class QKToolKindsModel
    : public QKModelKind<QKToolKindsModel, QKAttributeLevel<QKTestModel, kToolKindsModelAttributes>> {
 public:
  // The key under which the controller registers the class and the text a description puts in
  // "class". The expected messages quote it, as in (QKToolKindsModel, models[0]), so a change here
  // must reach the description texts and the refusal table as well.
  static constexpr char kClassName[] = "QKToolKindsModel";
  // What a model of this class is called when its description gives no "Name". That is why
  // messages about an unnamed model 3 begin with model 3 "Kinds".
  static constexpr char kDefaultName[] = "Kinds";
  using QKModelKind::QKModelKind;
};

// Adds the class above to what the test controller already registers. A description names classes
// by text, and a text that is not registered is refused as "no model class is named", so without
// this the descriptions that use QKToolKindsModel could not be built.
class ToolKindsController : public TestKindsController {
 public:
  ToolKindsController() {
    addModelClass(QKToolKindsModel::kClassName,
                  []() -> std::shared_ptr<QKModel> { return QKToolKindsModel::create(); });
  }
};

// Every kind in its short form where it has one, and the long forms: a variable part,
// curves, an overridden flag; a reference, children and a port connection.
const char kEveryKind[] = R"({"models": [
  {"id": 1, "class": "QKModelGeneralSettings", "attributes": {"User ID": "2024", "Application Name": "Kinds"}},
  {"id": 5, "class": "QKModelSpriteContainer", "attributes": {"Name": "Hero"}},
  {"id": 10, "class": "QKToolKindsModel", "children": [11, 12], "attributes": {
    "Name": "Everything",
    "Count": -7,
    "Limit": 4000000000,
    "Speed": {"value": 2.5, "variableValue": 0.125,
              "animations": [{"state": 3, "animation": {"points": [[0.0, 1.0], [0.25, 0.5]], "preset": 4}}]},
    "Visible": true,
    "Jump Key": 74,
    "Edge 0": 2,
    "Object Frame": [1.0, 2.0, 3.5, 4.0],
    "Design Size": [640.0, 1136.0],
    "Texts": {"$map": {"en": "Hello", "fr": "Bonjour"}},
    "Image": 5,
    "Choice": "kInGameCurrency"}},
  {"id": 11, "class": "QKTestPortModel", "connections": {"Out": [[12, "In"]]}},
  {"id": 12, "class": "QKTestPortModel", "attributes": {"Title": {"value": "t", "overridden": true}}}
]})";

// Gives a test its own controller and a folder to build games in. The controller is a process-wide
// instance that the build and dump functions take no argument for, so the fixture swaps it around
// each test instead of passing it along.
class PackTool : public DataLayerTest {
 protected:
  // The old instance has to go before the new one is made, and both steps come before the base
  // class's set-up, so that the base prepares the controller the test will use. The new pointer is
  // not kept: later code reaches the object through getInstance().
  void SetUp() override {
    delete QKModelController::getInstance();
    new ToolKindsController();
    DataLayerTest::SetUp();
  }
  // Runs in the reverse order of SetUp: the base class finishes while the controller still exists,
  // and only then is the instance deleted. This delete is the counterpart of the bare new in
  // SetUp.
  void TearDown() override {
    DataLayerTest::TearDown();
    delete QKModelController::getInstance();
  }

  // The folder a build writes to and a dump reads from; the packs end up in its "data" subfolder.
  // Two names give two independent games to compare, while using one name twice builds over the
  // earlier game, which some tests do on purpose.
  std::filesystem::path game(const std::string& name) const { return scratch.file(name); }

  // Goes through the files on disk: the JSON returned is read back from the built game, not passed
  // on from the description. With the default options the build makes a single package,
  // data/data.pkg. The warnings that buildGame returns are dropped here, so a test about warnings
  // has to call buildGame itself.
  QKJson buildAndDump(const QKJson& description, const std::string& name, QKPackBuildOptions options = {}) {
    buildGame(description, game(name), options);
    return dumpGame(game(name));
  }

  // Searches by id and not by position, because a dump need not keep the order of the description.
  // The result is a reference into `dump`, so the caller must keep that JSON in a variable as long
  // as it uses the model. An id that is not found marks the test as failed but does not end it.
  static const QKJson& modelOf(const QKJson& dump, std::uint32_t id) {
    for (const QKJson& model : dump["models"]) {
      if (model["id"] == id) return model;
    }
    // Static because the function returns a reference: a local null value would be gone by the
    // time the caller looked at it.
    static const QKJson none;
    ADD_FAILURE() << "no model " << id;
    return none;
  }

  // A member and not a global: GoogleTest constructs a new fixture object for each test, so each
  // test has its own ScratchFolder object and the game names can repeat between tests.
  ScratchFolder scratch;
};

// Compares only the attributes that the description gives, walking the description and not the
// dump. Attributes that were left out and come back as defaults are the subject of the next test.
// The separate checks at the end cover what is not a plain value: children, a connection, an
// overridden flag and a text made of digits.
TEST_F(PackTool, DumpGivesBackWhatWasBuilt) {
  const QKJson dump = buildAndDump(QKJson::parse(kEveryKind), "game");
  const QKJson& kinds = modelOf(dump, 10);
  // Index 2 is the third model of the description, the one with id 10. The attributes are copied
  // into a value, since the parsed document is a temporary that ends with this statement and a
  // reference into it would dangle.
  const QKJson described = QKJson::parse(kEveryKind)["models"][2]["attributes"];
  for (const auto& [name, value] : described.items()) {
    EXPECT_TRUE(sameJsonValue(kinds["attributes"][name], value, true))
        << name << ": " << kinds["attributes"][name].dump() << " against " << value.dump();
  }
  EXPECT_EQ(kinds["children"], QKJson::parse("[11, 12]"));
  EXPECT_EQ(modelOf(dump, 11)["connections"], QKJson::parse(R"({"Out": [[12, "In"]]})"));
  // The long form must come back here, because the short form "t" would lose the overridden flag.
  // Model 11, which has no such flag, gets its title back as a bare text in the next test.
  EXPECT_EQ(modelOf(dump, 12)["attributes"]["Title"], QKJson::parse(R"({"value": "t", "overridden": true})"));
  // Must stay a text: a dump that turned "2024" into the number 2024 would fail here, and "User
  // ID" is an attribute that expects text when the dump is built again.
  EXPECT_EQ(modelOf(dump, 1)["attributes"]["User ID"], "2024");
}

// Takes the expected names from a fresh instance of each model's class, so no list has to be kept
// up by hand when a class gains an attribute. The names are compared as vectors, which makes the
// order of the attributes part of the check and not just their presence.
TEST_F(PackTool, DumpPrintsEveryAttributeOfEveryModel) {
  const QKJson dump = buildAndDump(QKJson::parse(kEveryKind), "game");
  // The five are the models 1, 5, 10, 11 and 12 of kEveryKind, which shows that loading added none
  // and lost none. It is an ASSERT so that the loop below does not pass on an empty or partial
  // list.
  ASSERT_EQ(dump["models"].size(), 5u);
  for (const QKJson& model : dump["models"]) {
    auto made = QKModelController::getInstance()->registry().at(model["class"].get<std::string>())();
    std::vector<std::string> names;
    for (const auto& [name, value] : model["attributes"].items()) names.push_back(name);
    std::vector<std::string> expected;
    for (const QKBaseAttribute* attribute : made->attributes()) expected.push_back(attribute->name());
    EXPECT_EQ(names, expected) << model["class"];
    // The instance made for its attribute list is dropped before the next one is made, so that
    // these helper models do not gather in the shared controller.
    controller()->clear();
  }
  // Attributes left out of the description appear with the class's defaults.
  EXPECT_EQ(modelOf(dump, 11)["attributes"]["Title"], "untitled");
  // "In" is a port, and a port holds no value, so the dump prints null for it. A build accepts
  // that null but refuses a value such as 5, as the case PortGivenAValue shows.
  EXPECT_TRUE(modelOf(dump, 11)["attributes"]["In"].is_null());
}

// The package tool's promise: what dump prints, build makes again, to the letter.
TEST_F(PackTool, DumpBuildsAgainIntoTheSameDump) {
  const QKJson first = buildAndDump(QKJson::parse(kEveryKind), "first");
  // The input is now a dump, which spells out attributes the first description left out. The
  // second build therefore also checks that the dump's fuller text, with its defaults and null
  // ports, is accepted as a description.
  const QKJson second = buildAndDump(first, "second");
  EXPECT_EQ(second, first);
}

// Every class the packs may name, with its own attributes and defaults: the tool carries
// each through a dump and a build without knowing any of them.
TEST_F(PackTool, EveryRegisteredClassDumpsAndBuildsAgain) {
  // Defaults that a load refuses: an asset's empty "Collision Group" is no number. And the
  // ids that models made while loading take (the placeholder shapes of the jump and move
  // components) lie above the package's, as the editor's "Last ID" says.
  const QKJson loadable = {{"Collision Group", "-1"}, {"Last ID", controller()->registry().size()}};
  QKJson models = QKJson::array();
  // Raised before use, so the ids run from 1 to the number of registered classes N. "Last ID" is
  // set to the same N, which makes it the largest id in the description, and the two shapes made
  // during loading get ids above it.
  std::uint32_t id = 0;
  for (const auto& [className, factory] : controller()->registry()) {
    QKJson attributes = QKJson::object();
    std::shared_ptr<QKModel> made = factory();
    // Adds a loadable value only where the class has an attribute of that name, since naming an
    // attribute the class lacks is refused. The other attributes stay out of the description, so
    // the build takes the class's own defaults for them.
    for (const auto& [name, value] : loadable.items()) {
      if (made->hasAttribute(name)) attributes[name] = value;
    }
    models.push_back({{"id", ++id}, {"class", className}, {"attributes", attributes}});
  }
  // The instances made above served only to ask which attributes they have. They are cleared
  // before the build, so that the game is made from the description and not beside leftovers.
  controller()->clear();
  const QKJson first = buildAndDump({{"models", models}}, "first");
  // Every class, and the placeholder shapes that the jump and the move components made.
  EXPECT_EQ(first["models"].size(), controller()->registry().size() + 2);
  // The second build starts from a description that already lists the two placeholder shapes.
  // Equality therefore also shows that loading does not make them a second time: the count would
  // otherwise grow with each round.
  EXPECT_EQ(buildAndDump(first, "second"), first);
}

// The same models whichever way the packs are stored.
TEST_F(PackTool, EveryStorageLoadsTheSameModels) {
  // The package with default options is the reference for the other three. Only the storage
  // differs between the builds, so a difference in the dumps would come from writing or reading
  // the packs. The reading side gets no hint, because dumpGame is given the folder alone.
  const QKJson aes = buildAndDump(QKJson::parse(kEveryKind), "aes");
  const QKJson traditional =
      buildAndDump(QKJson::parse(kEveryKind), "pkware", {QKPackageEncryption::kTraditional, false});
  const QKJson plain = buildAndDump(QKJson::parse(kEveryKind), "none", {QKPackageEncryption::kNone, false});
  // The folder flag decides the layout whatever encryption is named beside it: the checks below
  // find loose packs with data/Keys.pack and no data/data.pkg.
  const QKJson folder = buildAndDump(QKJson::parse(kEveryKind), "folder", {QKPackageEncryption::kAes256, true});
  EXPECT_EQ(traditional, aes);
  EXPECT_EQ(plain, aes);
  EXPECT_EQ(folder, aes);
  EXPECT_TRUE(std::filesystem::exists(game("aes") / "data/data.pkg"));
  EXPECT_TRUE(std::filesystem::exists(game("folder") / "data/Keys.pack"));
  EXPECT_FALSE(std::filesystem::exists(game("folder") / "data/data.pkg"));
}

// Builds three times into one folder: two fonts as loose packs, one font as loose packs, then one
// font as a package. Each step must remove packs that the new game does not use, while a file that
// is not a pack stays where it is.
TEST_F(PackTool, BuildReplacesThePacksOfAnEarlierBuild) {
  QKJson fonts = QKJson::parse(R"({"models": [{"id": 2, "class": "QKModelFont"}, {"id": 3, "class": "QKModelFont"}]})");
  buildGame(fonts, game("g"), {QKPackageEncryption::kAes256, true});
  std::ofstream(game("g") / "data/picture.png") << "media";
  // Removes the font with id 3 at index 1. Packs are numbered within their class from 0, so font 2
  // keeps number 0 and number 1 must disappear. A reader goes through the numbers up to the first
  // missing one, so a leftover QKModelFont.1 pack would bring the deleted font back.
  fonts["models"].erase(1);
  EXPECT_EQ(buildAndDump(fonts, "g", {QKPackageEncryption::kAes256, true})["models"].size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(game("g") / "data/QKModelFont.1.attributes.pack"));
  EXPECT_TRUE(std::filesystem::exists(game("g") / "data/picture.png"));
  // A package built later hides no loose packs beside it.
  EXPECT_EQ(buildAndDump(fonts, "g")["models"].size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(game("g") / "data/Keys.pack"));
}

TEST_F(PackTool, KeysPackIsScrambledForTheProjectsUserId) {
  buildGame(QKJson::parse(kEveryKind), game("g"), {QKPackageEncryption::kAes256, true});
  std::ifstream in(game("g") / "data/Keys.pack", std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  // The key reader asks this function for the user id instead of taking it as an argument, so the
  // test changes the source between the two reads and leaves the bytes alone.
  setKeysUserIdSource([] { return std::string("2024"); });
  EXPECT_TRUE(hasFixedKeyIds(readKeysDictionary(bytes.data(), bytes.size())));
  setKeysUserIdSource([] { return std::string("2025"); });
  EXPECT_FALSE(hasFixedKeyIds(readKeysDictionary(bytes.data(), bytes.size())));
}

// Ports that models name while they load: a button's port and an event observer's take the
// model's "Name", and a navigation node makes the ports its stored connections name (it stores its attribute count so
// that a reader sees them coming). A description writes them as a dump prints them.
const char kPortsNamedAtLoad[] = R"({"models": [
  {"id": 2, "class": "QKModelScreen", "attributes": {"Name": "Menu", "Key": "menu"}, "children": [3, 8]},
  {"id": 3, "class": "QKModelObjectButton", "attributes": {"Name": "Play", "Action": "kNoAction"},
   "connections": {"Play": [[4, "Load"]]}},
  {"id": 8, "class": "QKModelObjectEventObserver", "attributes": {"Name": "Timed out", "Event Type": "kTimeout"},
   "connections": {"Timed out": [[4, "Load"]]}},
  {"id": 4, "class": "QKModelScreen", "attributes": {"Name": "Game", "Key": "game"}},
  {"id": 5, "class": "QKNodeUI", "attributes": {"Name": "Menu node"}, "children": [6],
   "connections": {"Play": [[7, "Load"]], "Options": [[9, "Load"]]}, "connectionEntries": {"attributesCount": 5}},
  {"id": 6, "class": "QKModelScreen", "attributes": {"Key": "menu2d"}},
  {"id": 7, "class": "QKNodeScene", "attributes": {"Name": "World"}, "connections": {"UI": [[9, "Load"]]}},
  {"id": 9, "class": "QKNodeUI", "attributes": {"Name": "Options node"}}
]})";

// The connections in this description leave from ports that exist only after a model's "Name" or
// its stored connections have been read. Checking each connection against the ports of a freshly
// made model would refuse them, so the build has to settle the names first.
TEST_F(PackTool, PortsNamedAtLoadBuildFromWhatDumpPrints) {
  const QKJson first = buildAndDump(QKJson::parse(kPortsNamedAtLoad), "first");
  const QKJson& button = modelOf(first, 3);
  // The port takes the button's name in place of "Navigation Button", and does not stand beside
  // it: the dump must list the new name and no longer the old one. The event observer below
  // follows the same rule.
  EXPECT_TRUE(button["attributes"].contains("Play"));
  EXPECT_FALSE(button["attributes"].contains("Navigation Button"));
  EXPECT_EQ(button["connections"], QKJson::parse(R"({"Play": [[4, "Load"]]})"));
  const QKJson& observer = modelOf(first, 8);
  EXPECT_FALSE(observer["attributes"].contains("Event Observer"));
  EXPECT_EQ(observer["connections"], QKJson::parse(R"({"Timed out": [[4, "Load"]]})"));
  const QKJson& node = modelOf(first, 5);
  // Both ports come from the connections stored with the node, and neither is a fixed attribute of
  // the class. The attribute count is checked next because the description supplies it as an entry
  // and it must come through the dump unchanged.
  EXPECT_EQ(node["connections"], QKJson::parse(R"({"Options": [[9, "Load"]], "Play": [[7, "Load"]]})"));
  EXPECT_EQ(node["connectionEntries"]["attributesCount"], 5);
  // dump → build → dump gives the same text.
  EXPECT_EQ(buildAndDump(first, "second"), first);
}

// A screen's navigation table maps an event component's runtime id to one of its outputs; the
// table is keyed by ids, which a dump prints as "$ids".
TEST_F(PackTool, NavigationTablesDumpAndBuildByTheirIds) {
  // The key "300" is the id of the event component and its value the name of the output that the
  // connection below leaves from. The component comes last in the list, so the table refers to a
  // model that is described after the screen.
  const char* described = R"({"models": [
    {"id": 2, "class": "QKModelScreen", "attributes": {"Key": "shop"},
     "entries": {"navAttrs": {"$ids": {"300": "qk-nav_Shop"}}}, "connections": {"qk-nav_Shop": [[3, "Load"]]}},
    {"id": 3, "class": "QKModelScreen", "attributes": {"Key": "game"}},
    {"id": 300, "class": "QKModelComponentEvent", "attributes": {"Name": "Shop"}}]})";
  const QKJson first = buildAndDump(QKJson::parse(described), "first");
  const QKJson& screen = modelOf(first, 2);
  EXPECT_EQ(screen["entries"]["navAttrs"], QKJson::parse(R"({"$ids": {"300": "qk-nav_Shop"}})"));
  // The output "qk-nav_Shop" is named by the table, so this connection survives only if the table
  // has been applied to the screen before its connections are set.
  EXPECT_EQ(screen["connections"]["qk-nav_Shop"], QKJson::parse(R"([[3, "Load"]])"));
  EXPECT_EQ(buildAndDump(first, "second"), first);
}

// An entity proxy lists its entity asset child's attributes as its own; its packs hold its own
// attributes, and so does its dump, which builds again.
TEST_F(PackTool, EntityProxyDumpsItsOwnAttributes) {
  // The asset gets a "Collision Group" because its empty default is no number and a load refuses
  // it. Model 4, the child of the proxy, sets "Hidden" to true while the proxy leaves it out,
  // which lets the checks tell the values of the two apart.
  const char* described = R"({"models": [
    {"id": 2, "class": "QKModelAssetUnitActor", "attributes": {"Collision Group": "-4"}},
    {"id": 3, "class": "QKModelObjectEntityProxy", "attributes": {"Name": "Proxy", "Asset": 2, "Opacity": 0.5},
     "children": [4]},
    {"id": 4, "class": "QKModelEntityAsset", "attributes": {"Asset": 2, "Hidden": true}}]})";
  const QKJson first = buildAndDump(QKJson::parse(described), "first");
  const QKJson& proxy = modelOf(first, 3);
  EXPECT_EQ(proxy["attributes"]["Opacity"], 0.5);
  // The child says true, so a dump that went through the listed attributes without asking whose
  // they are would print true here. False is the proxy's own value.
  EXPECT_EQ(proxy["attributes"]["Hidden"], false);
  EXPECT_FALSE(proxy["attributes"].contains("Locked"));
  EXPECT_FALSE(proxy.contains("entries"));
  EXPECT_EQ(buildAndDump(first, "second"), first);
}

// Calls buildGame directly, so the message is the bare text of the exception; the command line
// puts "qkpack: " and the path of the description in front. The button's port is "Play" while its
// connection stands under "Quit", and the message has to offer both ways out: moving the
// connection or renaming the button.
TEST_F(PackTool, APortThatNoModelNamesIsStillRefused) {
  const char* described = R"({"models": [
    {"id": 3, "class": "QKModelObjectButton", "attributes": {"Name": "Play"}, "connections": {"Quit": [[4, "Load"]]}},
    {"id": 4, "class": "QKModelScreen"}]})";
  try {
    buildGame(QKJson::parse(described), game("refused"), {});
    // Reached only when no exception came. FAIL records the failure and returns from the test; it
    // throws nothing, so the handler below does not mistake it for the refusal.
    FAIL() << "built";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(),
                 "model 3 \"Play\" (QKModelObjectButton, models[0]): the class has no attribute \"Quit\": a button's "
                 "port is its \"Name\", here \"Play\"; put the connection under \"Play\", or name the button after "
                 "the port");
  }
}

// Reads the sample from the source tree on each call, so a test works on the file as it is
// shipped. If the file cannot be opened, the parser meets an empty input and throws, which ends
// the test with an error instead of an empty game.
QKJson sampleGame() {
  std::ifstream in(std::filesystem::path(QK_TEST_SOURCE_DIR) / "../samples/sample-game/game.json");
  return QKJson::parse(in);
}

// The samples are what a maker copies: a build of each says nothing (a warning there would be
// one the maker cannot act on).
TEST_F(PackTool, TheSamplesBuildWithoutAWarning) {
  // All three samples build into the same folder one after the other. The trace names the sample,
  // since the checks are otherwise the same, and comparing with an empty list makes a failure
  // print the warnings themselves.
  for (const char* sample : {"sample-game/game.json", "two-screens/game.json", "hello/hello.json"}) {
    SCOPED_TRACE(sample);
    std::ifstream in(std::filesystem::path(QK_TEST_SOURCE_DIR) / "../samples" / sample);
    const QKPackWarnings warnings = buildGame(QKJson::parse(in), game("sample"), {.folder = true});
    EXPECT_EQ(warnings, QKPackWarnings{});
  }
}

TEST_F(PackTool, SampleGameBuildsAndDumpsAgain) {
  const QKJson sample = sampleGame();
  const QKJson dump = buildAndDump(sample, "sample");
  // Equal counts mean that loading this sample makes no models of its own. A sample with
  // components that make placeholder shapes would give a dump with more models than its
  // description.
  EXPECT_EQ(dump["models"].size(), sample["models"].size());
  EXPECT_EQ(buildAndDump(dump, "again"), dump);
}

// What the player does first with a package: the start screen's "Load" names the first screen.
TEST_F(PackTool, TheSampleGamesStartScreenLeadsToItsFirstScreen) {
  // Loads the built package the way a player would, through the resource root and the stored
  // password, instead of through dumpGame. That leaves live models in the controller, so the link
  // from the start screen can be followed as an object and not as an id in JSON.
  buildGame(sampleGame(), game("sample"), {QKPackageEncryption::kAes256, false});
  QKModelController* controller = QKModelController::getInstance();
  engine::FileUtils* files = engine::FileUtils::getInstance();
  // The resource root belongs to a shared instance, so it is remembered and put back right after
  // the load. The result of the load is checked only after that: a failed ASSERT leaves the test
  // at once, and would otherwise leave the root pointing at the scratch folder for later tests.
  const std::string previousRoot = files->getResourceRoot();
  files->setResourceRoot(game("sample").string());
  const bool loaded = loadProjectWhole(*controller, qkStoredPassword());
  files->setResourceRoot(previousRoot);
  ASSERT_TRUE(loaded) << controller->lastError();
  std::shared_ptr<QKModelScreenStart> start = controller->firstModel<QKModelScreenStart>();
  ASSERT_NE(start, nullptr);
  std::shared_ptr<QKModel> first = start->loadTarget();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->id(), 7u);
  EXPECT_EQ(first->name(), "Menu");
  EXPECT_EQ(QKModelGeneralSettings::getInstance()->applicationName(), "Sample Game");
}

// --- the command line --------------------------------------------------------------------------

int run(std::vector<std::string> args) {
  // The first argument of a command line is the program's name, so the tool's own arguments start
  // at index 1. The insertion comes before the pointers are collected, because it moves the
  // strings and would leave earlier c_str() pointers dangling. The parameter is taken by value, so
  // the caller's list stays as it was.
  args.insert(args.begin(), "qkpack");
  std::vector<const char*> argv;
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  return runQkpack(static_cast<int>(argv.size()), argv.data());
}

// A command's exit status and what it printed.
struct CommandRun {
  // A value that none of the tests expects: they look for 0 on success, 1 for a command that
  // failed and 2 for arguments that make no command.
  int status = -1;
  std::string out;
  std::string err;
};

// Both captures start before the command and end after it, so the text of one stream is never
// mixed with the other's. GoogleTest allows one capture of a stream at a time, so a caller must
// not already be capturing when it calls this.
CommandRun runCapturing(const std::vector<std::string>& args) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  CommandRun result;
  result.status = run(args);
  result.out = testing::internal::GetCapturedStdout();
  result.err = testing::internal::GetCapturedStderr();
  return result;
}

// A path as the tool's messages name it: in full.
std::string fullPathOf(const std::filesystem::path& path) { return std::filesystem::absolute(path).lexically_normal(); }

// --- descriptions the tool refuses, each with the one line that says why ---------------------------

// The models every case adds to its own: a sprite container and two port models.
const char kRefusedAround[] = R"([
  {"id": 5, "class": "QKModelSpriteContainer", "attributes": {"Name": "Hero"}},
  {"id": 11, "class": "QKTestPortModel", "attributes": {"Title": "Door"}},
  {"id": 12, "class": "QKTestPortModel", "attributes": {"Title": "Lamp"}}])";

// One refusal. `name` becomes part of the test's name, so it must be unique and made of letters,
// digits or underscores. Since the shared models come after the case's own, the place of model 11
// depends on the case: with one model in the case, 5 is at models[1], 11 at models[2] and 12 at
// models[3].
struct RefusedDescription {
  const char* name;
  const char* models;   // the case's "models", ahead of kRefusedAround's
  const char* message;  // the line after "qkpack: DESCRIPTION: "
};

// Grouped by what is wrong: the shape of the description, the value of each kind, keys of a long
// form, and references, connections and children. A new case has to avoid the ids 5, 11 and 12 of
// the shared models, or it is refused for a taken id instead; 4 and 99 serve as ids that no model
// has. Limits are tried just where kinds differ: 4000000000 is too large for "Count", whose top is
// 2147483647, while kEveryKind stores the same number in the unsigned "Limit".
const RefusedDescription kRefused[] = {
    // The description's shape.
    {"UnknownClass", R"([{"id": 3, "class": "QKModelFnt"}])", "models[0]: no model class is named \"QKModelFnt\""},
    {"UnknownModelKey", R"([{"id": 3, "class": "QKModelFont", "atributes": {}}])",
     "models[0]: unknown key \"atributes\""},
    {"NegativeId", R"([{"id": -3, "class": "QKModelFont"}])",
     "models[0]: \"id\" expects an integer from 0 to 4294967295, given -3"},
    {"TakenId", R"([{"id": 3, "class": "QKModelFont"}, {"id": 3, "class": "QKModelSound"}])",
     "model 3 (QKModelSound, models[1]): the id is taken by model 3 \"Default Font\" (QKModelFont, models[0])"},
    {"TwoGeneralSettings",
     R"([{"id": 1, "class": "QKModelGeneralSettings"}, {"id": 2, "class": "QKModelGeneralSettings"}])",
     "model 2 (QKModelGeneralSettings, models[1]): a project has one general settings model"},
    {"UnknownAttribute", R"([{"id": 3, "class": "QKModelFont", "attributes": {"Nme": "x"}}])",
     "model 3 \"Default Font\" (QKModelFont, models[0]): the class has no attribute \"Nme\""},
    {"ReservedEntry", R"([{"id": 3, "class": "QKModelFont", "entries": {"children": []}}])",
     "model 3 \"Default Font\" (QKModelFont, models[0]): \"children\" cannot be an entry"},
    // A value of the wrong kind or shape, for every attribute kind: what the kind expects, and
    // what was given.
    {"IntGivenAFraction", R"([{"id": 3, "class": "QKToolKindsModel", "attributes": {"Count": 1.5}}])",
     "model 3 \"Kinds\" (QKToolKindsModel, models[0]): \"Count\" expects an integer from -2147483648 to "
     "2147483647, given 1.5"},
    {"IntBeyondItsRange", R"([{"id": 3, "class": "QKToolKindsModel", "attributes": {"Count": 4000000000}}])",
     "model 3 \"Kinds\" (QKToolKindsModel, models[0]): \"Count\" expects an integer from -2147483648 to "
     "2147483647, given 4000000000"},
    {"UnsignedGivenANegative", R"([{"id": 3, "class": "QKToolKindsModel", "attributes": {"Limit": -1}}])",
     "model 3 \"Kinds\" (QKToolKindsModel, models[0]): \"Limit\" expects an integer from 0 to 4294967295, given -1"},
    {"FloatGivenAText", R"([{"id": 3, "class": "QKToolKindsModel", "attributes": {"Speed": "fast"}}])",
     "model 3 \"Kinds\" (QKToolKindsModel, models[0]): \"Speed\" expects a number, given \"fast\""},
    {"BoolGivenANumber", R"([{"id": 3, "class": "QKToolKindsModel", "attributes": {"Visible": 1}}])",
     "model 3 \"Kinds\" (QKToolKindsModel, models[0]): \"Visible\" expects true or false, given 1"},
    {"KeyGivenALetter", R"([{"id": 3, "class": "QKToolKindsModel", "attributes": {"Jump Key": "J"}}])",
     "model 3 \"Kinds\" (QKToolKindsModel, models[0]): \"Jump Key\" expects a key code, an integer from "
     "-2147483648 to 2147483647, given \"J\""},
    {"EnumerationGivenAName", R"([{"id": 3, "class": "QKToolKindsModel", "attributes": {"Edge 0": "top"}}])",
     "model 3 \"Kinds\" (QKToolKindsModel, models[0]): \"Edge 0\" expects an enumerator, an integer from "
     "-2147483648 to 2147483647, given \"top\""},
    {"TextGivenANumber", R"([{"id": 3, "class": "QKToolKindsModel", "attributes": {"Name": 7}}])",
     "model 3 \"Kinds\" (QKToolKindsModel, models[0]): \"Name\" expects a text, given 7"},
    {"TextListGivenAList", R"([{"id": 3, "class": "QKToolKindsModel", "attributes": {"Choice": ["kNone"]}}])",
     "model 3 \"Kinds\" (QKToolKindsModel, models[0]): \"Choice\" expects a text, given [\"kNone\"]"},
    {"TextMapGivenANumberInIt",
     R"([{"id": 3, "class": "QKToolKindsModel", "attributes": {"Texts": {"$map": {"en": 5}}}}])",
     "model 3 \"Kinds\" (QKToolKindsModel, models[0]): \"Texts\" expects a text map, {\"$map\": {\"text\": "
     "\"text\", ...}}, given {\"$map\":{\"en\":5}}"},
    {"RectangleGivenThreeNumbers",
     R"([{"id": 3, "class": "QKToolKindsModel", "attributes": {"Object Frame": [1.0, 2.0, 3.0]}}])",
     "model 3 \"Kinds\" (QKToolKindsModel, models[0]): \"Object Frame\" expects [x, y, width, height], given "
     "[1.0,2.0,3.0]"},
    {"SizeGivenAText", R"([{"id": 3, "class": "QKToolKindsModel", "attributes": {"Design Size": "64x32"}}])",
     "model 3 \"Kinds\" (QKToolKindsModel, models[0]): \"Design Size\" expects [width, height], given \"64x32\""},
    {"PointGivenANumber", R"([{"id": 3, "class": "QKToolKindsModel", "attributes": {"Offset": 4.0}}])",
     "model 3 \"Kinds\" (QKToolKindsModel, models[0]): \"Offset\" expects [x, y], given 4.0"},
    {"VectorGivenTwoNumbers", R"([{"id": 3, "class": "QKToolKindsModel", "attributes": {"Turn": [0.0, 90.0]}}])",
     "model 3 \"Kinds\" (QKToolKindsModel, models[0]): \"Turn\" expects [x, y, z], given [0.0,90.0]"},
    {"ColourGivenAName", R"([{"id": 3, "class": "QKToolKindsModel", "attributes": {"Tint": "red"}}])",
     "model 3 \"Kinds\" (QKToolKindsModel, models[0]): \"Tint\" expects [r, g, b, a], given \"red\""},
    {"GradientStopGivenAText",
     R"([{"id": 3, "class": "QKToolKindsModel", "attributes": {"Colors": {"gradients": [{"pos": "end"}]}}}])",
     "model 3 \"Kinds\" (QKToolKindsModel, models[0]): \"Colors\" key \"gradients\" expects [{\"pos\": position, "
     "\"color\": [r, g, b, a]}, ...], given [{\"pos\":\"end\"}]"},
    {"ImageGivenAName", R"([{"id": 3, "class": "QKToolKindsModel", "attributes": {"Image": "hero"}}])",
     "model 3 \"Kinds\" (QKToolKindsModel, models[0]): \"Image\" expects the id of a sprite container "
     "(QKModelSpriteContainer), given \"hero\""},
    {"SoundGivenANegativeId", R"([{"id": 3, "class": "QKToolKindsModel", "attributes": {"Click": -5}}])",
     "model 3 \"Kinds\" (QKToolKindsModel, models[0]): \"Click\" expects the id of a sound (QKModelSound), "
     "given -5"},
    {"PortGivenAValue", R"([{"id": 3, "class": "QKTestPortModel", "attributes": {"In": 5}}])",
     "model 3 \"Ports\" (QKTestPortModel, models[0]): \"In\" expects null: a port holds no value, given 5, which "
     "it does not keep"},
    // Keys of a long form.
    {"VariablePartGivenAText",
     R"([{"id": 3, "class": "QKToolKindsModel", "attributes": {"Speed": {"value": 1.0, "variableValue": "x"}}}])",
     "model 3 \"Kinds\" (QKToolKindsModel, models[0]): \"Speed\" key \"variableValue\" expects a number, given \"x\""},
    {"OverriddenGivenANumber",
     R"([{"id": 3, "class": "QKTestPortModel", "attributes": {"Title": {"value": "t", "overridden": 1}}}])",
     "model 3 \"Ports\" (QKTestPortModel, models[0]): \"Title\" key \"overridden\" expects true or false, given 1"},
    {"CurvePointOfThreeNumbers",
     R"([{"id": 3, "class": "QKToolKindsModel", "attributes": {"Speed": {"animations":
         [{"state": 1, "animation": {"points": [[0.0, 1.0, 2.0]]}}]}}}])",
     "model 3 \"Kinds\" (QKToolKindsModel, models[0]): \"Speed\" key \"animations\" expects a list of curves, "
     "[{\"state\": animation id, \"animation\": {\"points\": [[time, value], [in, out], ...], \"preset\": "
     "integer}}, ...], given [{\"state\":1,\"animation\":{\"points\":[[0.0,1.0,2.0]]}}]"},
    {"KeyNoKindReads", R"([{"id": 3, "class": "QKToolKindsModel", "attributes": {"Count": {"value": 3, "valu": 4}}}])",
     "model 3 \"Kinds\" (QKToolKindsModel, models[0]): \"Count\" key \"valu\", given 4: a QKAttributeInt reads no "
     "such key"},
    // References, connections and children that name what is not there.
    {"ImageOfAMissingModel", R"([{"id": 3, "class": "QKToolKindsModel", "attributes": {"Image": 99}}])",
     "model 3 \"Kinds\" (QKToolKindsModel, models[0]): \"Image\" expects the id of a sprite container "
     "(QKModelSpriteContainer), given 99, which no model has"},
    {"ImageOfAnotherKind", R"([{"id": 3, "class": "QKToolKindsModel", "attributes": {"Image": 11}}])",
     "model 3 \"Kinds\" (QKToolKindsModel, models[0]): \"Image\" expects the id of a sprite container "
     "(QKModelSpriteContainer), given 11, which is model 11 \"Ports\" (QKTestPortModel, models[2])"},
    {"ConnectionToAMissingModel", R"([{"id": 3, "class": "QKTestPortModel", "connections": {"Out": [[4, "In"]]}}])",
     "model 3 \"Ports\" (QKTestPortModel, models[0]): connection [4,\"In\"] of \"Out\": no model has the id 4"},
    {"ConnectionToAMissingInput",
     R"([{"id": 3, "class": "QKTestPortModel", "connections": {"Out": [[12, "In"], [11, "Inn"]]}}])",
     "model 3 \"Ports\" (QKTestPortModel, models[0]): connection [11,\"Inn\"] of \"Out\": model 11 \"Ports\" "
     "(QKTestPortModel, models[2]) has no attribute \"Inn\""},
    {"ConnectionToAnOutput", R"([{"id": 3, "class": "QKTestPortModel", "connections": {"Out": [[11, "Out"]]}}])",
     "model 3 \"Ports\" (QKTestPortModel, models[0]): connection [11,\"Out\"] of \"Out\": \"Out\" of model 11 "
     "\"Ports\" (QKTestPortModel, models[2]) is an output, not an input"},
    {"ConnectionToAValue", R"([{"id": 3, "class": "QKTestPortModel", "connections": {"Out": [[11, "Title"]]}}])",
     "model 3 \"Ports\" (QKTestPortModel, models[0]): connection [11,\"Title\"] of \"Out\": \"Title\" of model 11 "
     "\"Ports\" (QKTestPortModel, models[2]) is a value, not an input"},
    {"ConnectionFromAnInput", R"([{"id": 3, "class": "QKTestPortModel", "connections": {"In": [[11, "In"]]}}])",
     "model 3 \"Ports\" (QKTestPortModel, models[0]): connections of \"In\": \"In\" is an input, not an output; "
     "connections are listed under the output they leave from"},
    // A button's or an event observer's one port is its "Name", which cannot be empty.
    {"ButtonOfAnEmptyName", R"([{"id": 3, "class": "QKModelObjectButton", "attributes": {"Name": ""}}])",
     "model 3 (QKModelObjectButton, models[0]): the \"Name\" is empty, and a button's port is its \"Name\": the "
     "packs cannot store a port without a name; give the button a \"Name\""},
    {"ButtonOfAnEmptyNameConnectedUnderAName",
     R"([{"id": 3, "class": "QKModelObjectButton", "attributes": {"Name": ""}, "connections": {"Play": [[11, "In"]]}}])",
     "model 3 (QKModelObjectButton, models[0]): the \"Name\" is empty, and a button's port is its \"Name\": the "
     "packs cannot store a port without a name; give the button the \"Name\" \"Play\", the name its connection "
     "is under"},
    {"ButtonOfAnEmptyNameConnectedUnderIt",
     R"([{"id": 3, "class": "QKModelObjectButton", "attributes": {"Name": ""}, "connections": {"": [[11, "In"]]}}])",
     "model 3 (QKModelObjectButton, models[0]): the \"Name\" is empty, and a button's port is its \"Name\": the "
     "packs cannot store a port without a name; give the button a \"Name\" and put its connection under that "
     "name"},
    {"EventObserverConnectedUnderAnotherName",
     R"([{"id": 3, "class": "QKModelObjectEventObserver", "attributes": {"Name": "Timer"},
         "connections": {"Timed out": [[11, "In"]]}}])",
     "model 3 \"Timer\" (QKModelObjectEventObserver, models[0]): the class has no attribute \"Timed out\": an event "
     "observer's port is its \"Name\", here \"Timer\"; put the connection under \"Timer\", or name the event "
     "observer after the port"},
    {"EventObserverOfAnEmptyName", R"([{"id": 3, "class": "QKModelObjectEventObserver", "attributes": {"Name": ""}}])",
     "model 3 (QKModelObjectEventObserver, models[0]): the \"Name\" is empty, and an event observer's port is its "
     "\"Name\": the packs cannot store a port without a name; give the event observer a \"Name\""},
    {"MissingChild", R"([{"id": 3, "class": "QKModelFont", "children": [11, 4]}])",
     "model 3 \"Default Font\" (QKModelFont, models[0]): child 4 of \"children\": no model has the id 4"},
};

// Joins the fixture with the table: the controller and scratch folder come from PackTool, the case
// from GetParam(). The tool's extra class must be registered, as many cases describe a
// QKToolKindsModel.
class RefusedDescriptionTest : public PackTool, public ::testing::WithParamInterface<RefusedDescription> {};

// Through the command line: one line on standard error that names the description, the model
// and what is wrong; status 1; nothing written.
TEST_P(RefusedDescriptionTest, SaysWhyInOneLine) {
  LogCapture debugLines;  // the loading's own lines; qkpack's main drops them
  QKJson models = QKJson::parse(GetParam().models);
  // The shared models go to the end of the list, which keeps the case's own models at models[0]
  // and on, the positions its message names.
  for (const QKJson& around : QKJson::parse(kRefusedAround)) models.push_back(around);
  const std::filesystem::path description = scratch.file("description.json");
  // The stream is a temporary, so it is closed, and its text written out, at the end of this
  // statement. A named stream still open at the next step could leave the command reading a file
  // that is not complete.
  std::ofstream(description) << QKJson{{"models", models}}.dump();
  const CommandRun refused = runCapturing({"build", description.string(), game("refused").string()});
  EXPECT_EQ(refused.status, 1);
  // Compares the whole of standard error, so an extra line, a second error or a missing line end
  // fails the case as well as a wrong text. The path is expected in full because the tool prints
  // it that way.
  EXPECT_EQ(refused.err, "qkpack: " + fullPathOf(description) + ": " + GetParam().message + "\n");
  EXPECT_EQ(refused.out, "");
  EXPECT_FALSE(std::filesystem::exists(game("refused") / "data/data.pkg"));
}

// The case's name ends the test's name, as in
// Descriptions/RefusedDescriptionTest.SaysWhyInOneLine/TakenId, so that one case can be picked
// with a filter.
INSTANTIATE_TEST_SUITE_P(Descriptions, RefusedDescriptionTest, ::testing::ValuesIn(kRefused),
                         [](const auto& info) { return std::string(info.param.name); });

// --- descriptions that a person reads the refusal of in a terminal ----------------------------------

// `text` within `prefix` and `suffix`, nested `depth` arrays deep.
std::string nested(std::size_t depth, const std::string& prefix, const std::string& suffix) {
  // Opens and closes the same number of arrays around nothing: a depth of 2 with the prefix "a"
  // and the suffix "b" gives "a[[]]b". The run is therefore twice as many characters long as it is
  // deep. The round parentheses matter, because braces would make a string of two characters.
  return prefix + std::string(depth, '[') + std::string(depth, ']') + suffix;
}

// A description too deep, too long or circular, with the line that refuses it. It differs from
// RefusedDescription in that the case gives the whole text of the file and not a list of models,
// since many of these texts are not valid JSON and could not be parsed and extended first.
struct UnwieldyDescription {
  const char* name;
  // A function and not a finished text, so that a description of millions of characters is made
  // only when its own case runs and is freed again afterwards.
  std::function<std::string()> text;
  const char* reason;  // in the one line after "qkpack: DESCRIPTION: "
};

// The numbers in the messages follow from the texts. In Nested1000 the object adds one level to
// the 1000 arrays, which gives 1,001. The prefix {"models": takes 11 columns with its closing
// space and its brace is level 1, so level 257 is the 256th bracket, at column 11 + 256 = 267.
// Long values are cut to their first 32 characters and followed by their full length.
const UnwieldyDescription kUnwieldy[] = {
    {"Nested1000", [] { return nested(1000, R"({"models": )", "}"); },
     "arrays and objects nest 1,001 levels deep (level 257 opens at line 1, column 267); a description nests at "
     "most 256"},
    {"Nested100000", [] { return nested(100000, R"({"models": )", "}"); },
     "arrays and objects nest 100,001 levels deep (level 257 opens at line 1, column 267); a description nests at "
     "most 256"},
    {"Nested1000000", [] { return nested(1000000, R"({"models": )", "}"); },
     "arrays and objects nest 1,000,001 levels deep (level 257 opens at line 1, column 267); a description nests "
     "at most 256"},
    // Brackets in strings are no nesting; those of a value are, on the line they are on.
    {"NestedInAValue",
     [] {
       return nested(300, "{\"models\": [\n{\"id\": 3, \"class\": \"[[[[\\\"\", \"attributes\": {\"Name\": ", "}}]}");
     },
     "arrays and objects nest 304 levels deep (level 257 opens at line 2, column 305); a description nests at "
     "most 256"},
    // Within the bound, deeper than a pack can hold: the player's reader refuses it.
    {"NestedWithinTheBound",
     [] {
       // 250 arrays inside four enclosing levels make 254, which is within 256, so the check on
       // the text lets it through and the refusal comes later, from storing the attribute. The
       // value is 250 opening and 250 closing brackets, the 500 characters that the message
       // reports.
       return nested(250, R"({"models": [{"id": 3, "class": "QKToolKindsModel", "attributes": {"Name": )", "}}]}");
     },
     "model 3 \"Kinds\" (QKToolKindsModel, models[0]): \"Name\", given [[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[… (500 "
     "characters): depth size overflow"},
    {"CutInALongString",
     [] {
       // The text stops inside the string, with no closing quote. Its prefix is 70 characters
       // long, so the input ends after 5,000,070 and the parser reports the next column. The token
       // counts its opening quote, which makes 5,000,001 characters.
       return R"({"models": [{"id": 3, "class": "QKModelFont", "attributes": {"Name": ")" + std::string(5000000, 'a');
     },
     "parse error at line 1, column 5000071: syntax error while parsing value - invalid string: missing closing "
     "quote; last read: '\"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa… (5,000,001 characters)'"},
    // The token may hold the words that follow it.
    {"ATokenOfTheParsersWords",
     [] {
       // The repeated words imitate the end of a parser message, so shortening the token at the
       // first "'; expected " would cut it in the wrong place. Each repeat has 13 characters; with
       // the opening quote and the bad byte the token has 13,002. The 16 characters up to and
       // including the quote put the bad byte at column 16 + 13,000 + 1 = 13017.
       std::string words;
       for (int i = 0; i < 1000; ++i) words += "x'; expected ";
       return R"({"models": [], ")" + words + "\xff";
     },
     "parse error at line 1, column 13017: syntax error while parsing object key - invalid string: ill-formed UTF-8 "
     "byte; last read: '\"x'; expected x'; expected x'; e… (13,002 characters)'; expected string literal"},
    {"ALongNumber", [] { return R"({"models": [{"id": )" + std::string(100000, '9') + "}]}"; },
     "number overflow parsing '99999999999999999999999999999999… (100,000 characters)'"},
    {"ALongValue",
     [] {
       // Each round adds two characters, so 50,000 rounds give 100,000; the last 1 and the two
       // brackets make the 100,003 that the message reports. The list is long but flat, so it is
       // refused for its kind and not for its depth.
       std::string ones;
       for (int i = 0; i < 50000; ++i) ones += "1,";
       return R"({"models": [{"id": 3, "class": "QKModelFont", "attributes": {"Name": [)" + ones + "1]}}]}";
     },
     "model 3 \"Default Font\" (QKModelFont, models[0]): \"Name\" expects a text, given "
     "[1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1… (100,003 characters)"},
    {"ChildrenInACycle",
     [] {
       // Model 150 has two children, and the first, 149, is a plain font that leads nowhere. The
       // path in the message must leave it out and name only the models on the cycle: 150, 151 and
       // 150 again.
       return R"({"models": [{"id": 149, "class": "QKModelFont"},
                             {"id": 150, "class": "QKModelFont", "attributes": {"Name": "A"}, "children": [149, 151]},
                             {"id": 151, "class": "QKModelFont", "attributes": {"Name": "B"}, "children": [150]}]})";
     },
     "model 150 \"A\" (QKModelFont, models[1]): \"children\": model 150 is its own ancestor (150 → 151 → 150)"},
    {"OwnChild", [] { return R"({"models": [{"id": 7, "class": "QKModelFont", "children": [7]}]})"; },
     "model 7 \"Default Font\" (QKModelFont, models[0]): \"children\": model 7 is its own ancestor (7 → 7)"},
};

// Uses the same fixture as the refusals above but a different parameter type, which is why it is a
// class of its own: a test class can take its cases from one type only.
class UnwieldyDescriptionTest : public PackTool, public ::testing::WithParamInterface<UnwieldyDescription> {};

// Refused with status 1 in one line short enough to read in a terminal (the parser's own words
// take up to about 190 characters of it), never a crash.
TEST_P(UnwieldyDescriptionTest, IsRefusedInOneShortLine) {
  LogCapture debugLines;  // the loading's own lines; qkpack's main drops them
  const std::filesystem::path description = scratch.file("description.json");
  std::ofstream(description) << GetParam().text();
  const CommandRun refused = runCapturing({"build", description.string(), game("refused").string()});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "qkpack: " + fullPathOf(description) + ": " + GetParam().reason + "\n");
  // The path is taken off first, because its length depends on the machine and would make the
  // limit mean something else on each. The size counts bytes, so the "…" and "→" in a message
  // weigh three each.
  EXPECT_LT(refused.err.size() - fullPathOf(description).size(), 240u);
}

INSTANTIATE_TEST_SUITE_P(Descriptions, UnwieldyDescriptionTest, ::testing::ValuesIn(kUnwieldy),
                         [](const auto& info) { return std::string(info.param.name); });

// Every attribute kind the classes make is one whose expectation the messages can name.
TEST_F(PackTool, EveryAttributeKindHasAnExpectation) {
  // Asks for the classes at run time, so a newly registered class is covered without a change
  // here. A new attribute kind that has no expectation gives a null pointer and is reported with
  // its class, its attribute and its kind; the loop goes on and lists further ones in the same
  // run.
  for (const auto& [className, factory] : controller()->registry()) {
    const std::shared_ptr<QKModel> made = factory();
    for (const QKBaseAttribute* attribute : made->attributes()) {
      EXPECT_NE(attributeKindExpectation(attribute->className()), nullptr)
          << className << " \"" << attribute->name() << "\": " << attribute->className();
    }
  }
  controller()->clear();
}

TEST_F(PackTool, DumpOfAGameThatFailsToLoadGivesTheFailure) {
  buildGame(QKJson::parse(kEveryKind), game("g"), {});
  const std::filesystem::path package = game("g") / "data/data.pkg";
  // Cutting the file in half leaves a package that is present but broken. That is a different case
  // from a folder without a game, which gets the "no game in" message, and the failure of opening
  // it must reach the caller.
  std::filesystem::resize_file(package, std::filesystem::file_size(package) / 2);
  try {
    dumpGame(game("g"));
    FAIL() << "dumped";
  } catch (const std::runtime_error& error) {
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // message begins with the words. What follows them is left open, and the full message is
    // printed on a failure.
    EXPECT_EQ(std::string(error.what()).rfind("Unable to open the archive", 0), 0u) << error.what();
  }
}

// A pack that is there but cannot be read must not leave its models out without a word.
TEST_F(PackTool, UnreadableLoosePackFailsTheDumpAndTheLoad) {
  // Loose storage is used so that one pack can be spoiled while the rest stay readable. The
  // description holds no start screen, so the expected error also shows that the reader tries the
  // packs of classes that the description never named.
  buildGame(QKJson::parse(kEveryKind), game("g"), {.folder = true});
  const std::filesystem::path pack = game("g") / "data/QKModelScreenStart.0.connections.pack";
  std::filesystem::remove(pack);
  // A folder with the pack's name exists but cannot be read as a file. Unlike taking away the read
  // permission, this also holds when the tests run as the superuser.
  std::filesystem::create_directory(pack);
  // Dump and load are put to the same test because both must report the bad pack. The lambdas
  // ignore what the functions return, which lets both fit one signature.
  const std::function<void(const std::filesystem::path&)> commands[] = {
      [](const std::filesystem::path& dir) { dumpGame(dir); }, [](const std::filesystem::path& dir) { loadGame(dir); }};
  for (const auto& command : commands) {
    try {
      command(game("g"));
      // Not FAIL, which would leave the test here: the second command is still tried when the
      // first one wrongly succeeds.
      ADD_FAILURE() << "loaded";
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), "Unable to read the file: data/QKModelScreenStart.0.connections.pack");
    }
  }
}

TEST_F(PackTool, CommandLineBuildsAndDumps) {
  const std::filesystem::path description = scratch.file("description.json");
  std::ofstream(description) << kEveryKind;
  // The encryption is named only when building. The dump below is given just the folder, so it has
  // to work out by itself how the package is stored.
  EXPECT_EQ(run({"build", description.string(), game("cli").string(), "--encryption", "pkware"}), 0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(run({"dump", game("cli").string()}), 0);
  // The captured text goes straight into the parser, so standard output must hold the JSON and
  // nothing else: a stray line there would make the parse throw.
  const QKJson printed = QKJson::parse(testing::internal::GetCapturedStdout());
  EXPECT_EQ(printed["models"].size(), 5u);
  EXPECT_EQ(run({"build", description.string(), game("cli2").string(), "--folder"}), 0);
  EXPECT_TRUE(std::filesystem::exists(game("cli2") / "data/Keys.pack"));
}

TEST_F(PackTool, CommandLineFailuresGoToStandardErrorWithAStatus) {
  LogCapture debugLines;  // the loading's own lines; qkpack's main drops them
  testing::internal::CaptureStderr();
  // Gives 2 although x.json is not there either: the unknown encryption is found before the
  // description is opened. The last of these calls has valid arguments and fails at its work,
  // which gives 1.
  EXPECT_EQ(run({"build", "x.json", "g", "--encryption", "rot13"}), 2);
  EXPECT_EQ(run({"pack"}), 2);
  EXPECT_EQ(run({"build", scratch.file("missing.json").string(), "g"}), 1);
  // Ends the capture and throws the text away, as this test is about the statuses. The tests below
  // compare the wording.
  testing::internal::GetCapturedStderr();
}

// What the commands say of a game that is not there, of one the player would load otherwise than
// its files say, and when asked for help: the exact lines ("{D}" stands for the case's folder in
// full), the status, and whether standard output has the result.
TEST_F(PackTool, CommandsSayWhatIsMissingOrPassedOver) {
  LogCapture debugLines;  // the loading's own lines; qkpack's main drops them
  struct CommandCase {
    // Also names the case's folder below the scratch folder, so two cases must not share a name.
    // One case's folder is looked up by its name again after the loop.
    const char* name;
    // Makes what the command works on in the case's folder; gives the command's arguments.
    std::function<std::vector<std::string>(const std::filesystem::path& dir)> prepare;
    int status;
    const char* err;
    const char* outStart;  // what standard output begins with
  };
  // Captured once and handed to the loose builds, which take it by reference through buildLoose.
  // It has to stay in this scope for as long as the cases that use buildLoose run.
  const QKPackDefaults defaults = QKPackDefaults::capture();
  auto buildLoose = [&defaults](const char* models, const std::filesystem::path& dir) {
    buildGame(QKJson{{"models", QKJson::parse(models)}}, dir, {.folder = true}, defaults);
  };
  // Three models of one class give packs numbered 0, 1 and 2, the least that can have a gap with a
  // pack behind it. "Last ID" equals the largest id.
  const char* threeFonts = R"([{"id": 1, "class": "QKModelGeneralSettings", "attributes": {"Last ID": 4}},
      {"id": 2, "class": "QKModelFont"}, {"id": 3, "class": "QKModelFont"}, {"id": 4, "class": "QKModelFont"}])";
  // The font's id 12 is the largest in the game, so the two callers sit on either side of the
  // limit: 11 brings the warning and 12 does not. The lambda writes the description and returns
  // the arguments without running them, so that the loop below can capture the command.
  auto describe = [](const std::filesystem::path& dir, std::uint32_t lastId) {
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "game.json") << QKJson{
        {"models",
         {{{"id", 1}, {"class", "QKModelGeneralSettings"}, {"attributes", {{"Last ID", lastId}}}},
          {{"id", 12}, {"class", "QKModelFont"}}}}};
    return std::vector<std::string>{"build", (dir / "game.json").string(), (dir / "game").string()};
  };
  // A label whose "Font" is given, beside a font of id 12.
  auto describeLabel = [](const std::filesystem::path& dir, const QKJson& font) {
    // The font is passed as JSON but given as a text, such as "99". Of the four values in use,
    // "12" names the font, "1" names a model that is no font, "99" names nothing and the empty
    // text names no font at all; only the middle two bring a warning.
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "game.json") << QKJson{
        {"models",
         {{{"id", 1}, {"class", "QKModelGeneralSettings"}, {"attributes", {{"Last ID", 13}}}},
          {{"id", 12}, {"class", "QKModelFont"}},
          {{"id", 13}, {"class", "QKModelObjectLabel"}, {"attributes", {{"Name", "Title"}, {"Font", font}}}}}}};
    return std::vector<std::string>{"build", (dir / "game.json").string(), (dir / "game").string()};
  };
  // A game of the settings and the given models, which may name the sound 12.
  auto describeWithSound = [](const std::filesystem::path& dir, const char* models) {
    std::filesystem::create_directories(dir);
    // Two models come first, so a case's own begin at models[2], the position the expected
    // warnings name. "Last ID" is 20: a case must keep its ids at or below that, and away from 1
    // and 12, or it gets a message about ids on top of its own.
    QKJson all = {{{"id", 1}, {"class", "QKModelGeneralSettings"}, {"attributes", {{"Last ID", 20}}}},
                  {{"id", 12}, {"class", "QKModelSound"}, {"attributes", {{"Name", "Theme"}}}}};
    for (const QKJson& model : QKJson::parse(models)) all.push_back(model);
    std::ofstream(dir / "game.json") << QKJson{{"models", all}};
    return std::vector<std::string>{"build", (dir / "game.json").string(), (dir / "game").string()};
  };
  const CommandCase cases[] = {
      {"DumpOfAMissingFolder",
       [](const auto& dir) {
         return std::vector<std::string>{"dump", dir.string()};
       },
       1,
       "qkpack: no game in {D}: neither {D}/data/data.pkg nor {D}/data/Keys.pack is there (qkpack build makes "
       "them)\n",
       ""},
      {"LoadOfAFolderWithoutPacks",
       [](const auto& dir) {
         // The folder has a "data" subfolder, a media file and even a data.pkg, so the command
         // cannot go by the mere presence of these. The message must be the same as for a folder
         // that does not exist.
         std::filesystem::create_directories(dir / "data");
         std::ofstream(dir / "data/picture.png") << "media";
         std::ofstream(dir / "data/data.pkg");  // empty: no package
         return std::vector<std::string>{"load", dir.string()};
       },
       1,
       "qkpack: no game in {D}: neither {D}/data/data.pkg nor {D}/data/Keys.pack is there (qkpack build makes "
       "them)\n",
       ""},
      {"DumpOfEmptyKeys",
       [&](const auto& dir) {
         buildLoose(threeFonts, dir);
         // The file stays in place with no content, so the game counts as present and the failure
         // comes from reading the keys. Deleting it would lead to the "no game in" message
         // instead.
         std::filesystem::resize_file(dir / "data/Keys.pack", 0);
         return std::vector<std::string>{"dump", dir.string()};
       },
       1,
       "qkpack: {D}/data/Keys.pack: Failed to load keys: it is empty or does not read with the \"User ID\" of the "
       "general settings beside it\n",
       ""},
      {"DumpBehindAGapInTheNumbering",
       [&](const auto& dir) {
         buildLoose(threeFonts, dir);
         // Taking out number 1 leaves 0 and 2. Reading stops at the first missing number, so the
         // two packs of number 2 are passed over with one warning each. The dump still succeeds
         // with status 0 and prints its JSON, while the warnings go to standard error.
         std::filesystem::remove(dir / "data/QKModelFont.1.attributes.pack");
         std::filesystem::remove(dir / "data/QKModelFont.1.connections.pack");
         return std::vector<std::string>{"dump", dir.string()};
       },
       0,
       "qkpack: warning: {D}/data/QKModelFont.2.attributes.pack is not loaded: {D}/data/QKModelFont.1.attributes.pack "
       "is missing, and the packs of a class are read from number 0 up to the first missing one; number them "
       "without a gap\n"
       "qkpack: warning: {D}/data/QKModelFont.2.connections.pack is not loaded: "
       "{D}/data/QKModelFont.1.connections.pack is missing, and the packs of a class are read from number 0 up to "
       "the first missing one; number them without a gap\n",
       "{"},
      {"BuildWithALastIdBelowAnId", [&](const auto& dir) { return describe(dir, 11); }, 0,
       "qkpack: warning: {D}/game.json: model 1 (QKModelGeneralSettings, models[0]): \"Last ID\" expects at least "
       "12, the largest id (of model 12 \"Default Font\" (QKModelFont, models[1])), given 11: models the game makes "
       "while it "
       "runs would take the ids of its models\n",
       ""},
      {"BuildWithTheLargestIdAsLastId", [&](const auto& dir) { return describe(dir, 12); }, 0, "", ""},
      {"BuildWithALabelOfAFontNoModelHas", [&](const auto& dir) { return describeLabel(dir, "99"); }, 0,
       "qkpack: warning: {D}/game.json: model 13 \"Title\" (QKModelObjectLabel, models[2]): \"Font\" names the font "
       "99, and no model has the id 99: its text is not shown\n",
       ""},
      {"BuildWithALabelOfAModelThatIsNoFont", [&](const auto& dir) { return describeLabel(dir, "1"); }, 0,
       "qkpack: warning: {D}/game.json: model 13 \"Title\" (QKModelObjectLabel, models[2]): \"Font\" names the font "
       "1, and model 1 is a QKModelGeneralSettings, not a font: its text is not shown\n",
       ""},
      {"BuildWithALabelOfItsFont", [&](const auto& dir) { return describeLabel(dir, "12"); }, 0, "", ""},
      {"BuildWithALabelOfNoFont", [&](const auto& dir) { return describeLabel(dir, ""); }, 0, "", ""},
      {"BuildWithAScreensMusicButNoKey",
       [&](const auto& dir) {
         // The sound 12 exists, so the reference itself is sound and the missing "Key" is all that
         // is left to warn of. The next case differs only in having a "Key" and must be silent.
         return describeWithSound(
             dir, R"([{"id": 13, "class": "QKModelScreen", "attributes": {"Name": "Menu", "Music": 12}}])");
       },
       0,
       "qkpack: warning: {D}/game.json: model 13 \"Menu\" (QKModelScreen, models[2]): \"Music\" is the sound 12, and "
       "the screen has no \"Key\": the player does not play its music\n",
       ""},
      {"BuildWithAScreensMusicAndKey",
       [&](const auto& dir) {
         return describeWithSound(
             dir,
             R"([{"id": 13, "class": "QKModelScreen", "attributes": {"Name": "Menu", "Key": "menu", "Music": 12}}])");
       },
       0, "", ""},
      // The loading screen's music starts when the loading ends, whatever its "Key".
      {"BuildWithALoadingScreensMusicButNoKey",
       [&](const auto& dir) {
         return describeWithSound(dir, R"([{"id": 13, "class": "QKModelScreenStart", "attributes": {"Music": 12},
                                            "connections": {"Load": [[14, "Load"]]}},
                                           {"id": 14, "class": "QKModelScreen", "attributes": {"Key": "menu"}}])");
       },
       0, "", ""},
      {"BuildWithAButtonOfAnActionNoScreenKnows",
       [&](const auto& dir) {
         // "kExit" is close to the known "kExitButton". The button has an "Image" so that the
         // warning about a button that is not seen does not join the one expected here. A warning
         // does not stop the build, hence status 0.
         return describeWithSound(
             dir,
             R"([{"id": 13, "class": "QKModelObjectButton", "attributes": {"Name": "Quit", "Action": "kExit", "Image": 19}},
                      {"id": 19, "class": "QKModelSpriteContainer", "attributes": {"Name": "Look"}}])");
       },
       0,
       "qkpack: warning: {D}/game.json: model 13 \"Quit\" (QKModelObjectButton, models[2]): \"Action\" \"kExit\" is "
       "no action the player knows, so a click only follows the button's connection (it knows \"kBackButton\", "
       "\"kBackToButton\", \"kCustom\", \"kExitButton\", \"kFullscreen\", \"kGameServices\", "
       "\"kInputControllerActionButton\", \"kMuteAllSound\", \"kMuteBackgroundMusic\", "
       "\"kMuteSoundEffects\", \"kNoAction\", \"kPauseButton\", \"kResetButton\", \"kRestartButton\", "
       "\"kRestartCheckpointButton\", \"kRestorePurchasesButton\", \"kReviewButton\", \"kShareButton\", "
       "\"kUnlockCharacter\", \"kWindowed\")\n",
       ""},
      {"BuildWithAButtonOfAKnownAction",
       [&](const auto& dir) {
         // Several button classes side by side that must bring no warning: three use actions from
         // the known list, model 14 gives no "Action" and model 15 an empty one. Only a text that
         // is present and unknown is worth a warning.
         return describeWithSound(
             dir,
             R"([{"id": 13, "class": "QKModelObjectButton", "attributes": {"Name": "Quit", "Action": "kExitButton", "Image": 19}},
                 {"id": 14, "class": "QKModelObjectButtonControl", "attributes": {"Name": "Right", "Image": 19}},
                 {"id": 16, "class": "QKModelObjectButtonSoundControl", "attributes": {"Name": "Music", "Action": "kMuteBackgroundMusic"}},
                 {"id": 15, "class": "QKModelObjectLockButton", "attributes": {"Name": "Vault", "Action": ""}},
                 {"id": 17, "class": "QKModelObjectButton", "attributes": {"Name": "Go", "Action": "kNoAction", "Image": 19},
                  "connections": {"Go": [[18, "Load"]]}},
                 {"id": 18, "class": "QKModelScreen", "attributes": {"Name": "Shop", "Key": "shop"}},
                 {"id": 19, "class": "QKModelSpriteContainer", "attributes": {"Name": "Look"}}])");
       },
       0, "", ""},
      // A label's "Action" is no button's.
      {"BuildWithALabelOfItsOwnAction",
       [&](const auto& dir) {
         // "kScoreVector" is not among the actions listed for buttons, so this stays silent only
         // if the check looks at the class of the model and not just at an attribute named
         // "Action".
         return describeWithSound(
             dir,
             R"([{"id": 13, "class": "QKModelObjectLabel", "attributes": {"Name": "Score", "Action": "kScoreVector"}}])");
       },
       0, "", ""},
      {"Help", [](const auto&) { return std::vector<std::string>{"--help"}; }, 0, "",
       "usage: qkpack build DESCRIPTION.json GAMEDIR"},
  };
  for (const CommandCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path dir = scratch.file(c.name);
    // The preparation runs before the capture begins, because arguments are evaluated before the
    // function is entered. What a build inside prepare prints is therefore not part of the text
    // compared below.
    const CommandRun ran = runCapturing(c.prepare(dir));
    EXPECT_EQ(ran.status, c.status);
    std::string err = c.err;
    // Puts the case's folder in place of each "{D}", since the folder is known only at run time.
    // Some messages hold it three times, so the search goes on after each replacement until none
    // is left.
    for (std::size_t at = err.find("{D}"); at != std::string::npos; at = err.find("{D}", at)) {
      err.replace(at, 3, fullPathOf(dir));
    }
    EXPECT_EQ(ran.err, err);
    EXPECT_EQ(ran.out.rfind(c.outStart, 0), 0u) << ran.out;
    // An empty outStart passes the check above whatever was printed, as each text begins with the
    // empty text. Cases that expect no output need this stricter comparison.
    if (*c.outStart == '\0') {
      EXPECT_EQ(ran.out, "");
    }
  }
  // The dump behind the gap holds the fonts the player loads: the one before it.
  const CommandRun gap = runCapturing({"dump", scratch.file("DumpBehindAGapInTheNumbering").string()});
  std::vector<std::uint32_t> fonts;
  const QKJson dump = QKJson::parse(gap.out);
  for (const QKJson& model : dump["models"]) {
    if (model["class"] == "QKModelFont") fonts.push_back(model["id"].get<std::uint32_t>());
  }
  // Font 2 is in pack number 0. Font 3 was in the removed number 1, and font 4 is in number 2,
  // behind the gap, so neither is loaded although the packs of font 4 are still on the disk.
  EXPECT_EQ(fonts, std::vector<std::uint32_t>{2});
}

// Arguments that are no command: one sentence of what is wrong, then the usage, and status 2.
TEST_F(PackTool, ArgumentsThatAreNoCommandAreSaidBeforeTheUsage) {
  // Each entry pairs a wrong command line with its first line of output. The wording depends on
  // what is missing: build with a description alone asks for the folder "too", while build with
  // nothing asks for both.
  const struct {
    std::vector<std::string> args;
    const char* said;
  } cases[] = {
      {{}, "qkpack: no command given"},
      {{"pack", "game.json"}, "qkpack: there is no command \"pack\""},
      {{"build", "game.json"}, "qkpack: build needs a game folder too"},
      {{"build"}, "qkpack: build needs a description and a game folder"},
      {{"dump"}, "qkpack: dump needs a game folder"},
      {{"load", "a", "b"}, "qkpack: load takes one game folder, no more"},
      {{"build", "game.json", "game", "--encryption"}, "qkpack: --encryption needs aes, pkware or none"},
      {{"build", "game.json", "game", "--zip"}, "qkpack: unknown option \"--zip\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.said);
    const CommandRun ran = runCapturing(c.args);
    EXPECT_EQ(ran.status, 2);
    EXPECT_EQ(ran.out, "");
    const std::size_t lineEnd = ran.err.find('\n');
    // An ASSERT, because the checks below cut the text at this position; without a line end there
    // would be no first line to compare and no usage after it.
    ASSERT_NE(lineEnd, std::string::npos) << ran.err;
    EXPECT_EQ(ran.err.substr(0, lineEnd), c.said);
    // Compares the 25 characters right after the first line end, the length of the text given
    // here, so the usage must follow directly with no blank line between. The rest of the usage is
    // left open.
    EXPECT_EQ(ran.err.compare(lineEnd + 1, 25, "usage: qkpack build DESCR"), 0) << ran.err;
  }
}

}  // namespace
