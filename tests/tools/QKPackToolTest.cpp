#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "engine/platform/FileUtils.h"
#include "model/QKAttributeFrameEdgeState.h"
#include "model/QKAttributeFundamental.h"
#include "model/QKAttributeRect.h"
#include "model/QKAttributeSize.h"
#include "model/QKAttributeSprite.h"
#include "model/QKAttributeString.h"
#include "model/QKAttributeStringMap.h"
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
    qkRow<QKAttributeStringList>("Choice").value("kNone"));

class QKToolKindsModel
    : public QKModelKind<QKToolKindsModel, QKAttributeLevel<QKTestModel, kToolKindsModelAttributes>> {
 public:
  static constexpr char kClassName[] = "QKToolKindsModel";
  static constexpr char kDefaultName[] = "Kinds";
  using QKModelKind::QKModelKind;
};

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

class PackTool : public DataLayerTest {
 protected:
  void SetUp() override {
    delete QKModelController::getInstance();
    new ToolKindsController();
    DataLayerTest::SetUp();
  }
  void TearDown() override {
    DataLayerTest::TearDown();
    delete QKModelController::getInstance();
  }

  std::filesystem::path game(const std::string& name) const { return scratch.file(name); }

  QKJson buildAndDump(const QKJson& description, const std::string& name, QKPackBuildOptions options = {}) {
    buildGame(description, game(name), options);
    return dumpGame(game(name));
  }

  static const QKJson& modelOf(const QKJson& dump, std::uint32_t id) {
    for (const QKJson& model : dump["models"]) {
      if (model["id"] == id) return model;
    }
    static const QKJson none;
    ADD_FAILURE() << "no model " << id;
    return none;
  }

  ScratchFolder scratch;
};

TEST_F(PackTool, DumpGivesBackWhatWasBuilt) {
  const QKJson dump = buildAndDump(QKJson::parse(kEveryKind), "game");
  const QKJson& kinds = modelOf(dump, 10);
  const QKJson described = QKJson::parse(kEveryKind)["models"][2]["attributes"];
  for (const auto& [name, value] : described.items()) {
    EXPECT_TRUE(sameJsonValue(kinds["attributes"][name], value, true))
        << name << ": " << kinds["attributes"][name].dump() << " against " << value.dump();
  }
  EXPECT_EQ(kinds["children"], QKJson::parse("[11, 12]"));
  EXPECT_EQ(modelOf(dump, 11)["connections"], QKJson::parse(R"({"Out": [[12, "In"]]})"));
  EXPECT_EQ(modelOf(dump, 12)["attributes"]["Title"], QKJson::parse(R"({"value": "t", "overridden": true})"));
  EXPECT_EQ(modelOf(dump, 1)["attributes"]["User ID"], "2024");
}

TEST_F(PackTool, DumpPrintsEveryAttributeOfEveryModel) {
  const QKJson dump = buildAndDump(QKJson::parse(kEveryKind), "game");
  ASSERT_EQ(dump["models"].size(), 5u);
  for (const QKJson& model : dump["models"]) {
    auto made = QKModelController::getInstance()->registry().at(model["class"].get<std::string>())();
    std::vector<std::string> names;
    for (const auto& [name, value] : model["attributes"].items()) names.push_back(name);
    std::vector<std::string> expected;
    for (const QKBaseAttribute* attribute : made->attributes()) expected.push_back(attribute->name());
    EXPECT_EQ(names, expected) << model["class"];
    controller()->clear();
  }
  // Attributes left out of the description appear with the class's defaults.
  EXPECT_EQ(modelOf(dump, 11)["attributes"]["Title"], "untitled");
  EXPECT_TRUE(modelOf(dump, 11)["attributes"]["In"].is_null());
}

// The package tool's promise: what dump prints, build makes again, to the letter.
TEST_F(PackTool, DumpBuildsAgainIntoTheSameDump) {
  const QKJson first = buildAndDump(QKJson::parse(kEveryKind), "first");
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
  std::uint32_t id = 0;
  for (const auto& [className, factory] : controller()->registry()) {
    QKJson attributes = QKJson::object();
    std::shared_ptr<QKModel> made = factory();
    for (const auto& [name, value] : loadable.items()) {
      if (made->hasAttribute(name)) attributes[name] = value;
    }
    models.push_back({{"id", ++id}, {"class", className}, {"attributes", attributes}});
  }
  controller()->clear();
  const QKJson first = buildAndDump({{"models", models}}, "first");
  // Every class, and the placeholder shapes that the jump and the move components made.
  EXPECT_EQ(first["models"].size(), controller()->registry().size() + 2);
  EXPECT_EQ(buildAndDump(first, "second"), first);
}

// The same models whichever way the packs are stored.
TEST_F(PackTool, EveryStorageLoadsTheSameModels) {
  const QKJson aes = buildAndDump(QKJson::parse(kEveryKind), "aes");
  const QKJson traditional =
      buildAndDump(QKJson::parse(kEveryKind), "pkware", {QKPackageEncryption::kTraditional, false});
  const QKJson plain = buildAndDump(QKJson::parse(kEveryKind), "none", {QKPackageEncryption::kNone, false});
  const QKJson folder = buildAndDump(QKJson::parse(kEveryKind), "folder", {QKPackageEncryption::kAes256, true});
  EXPECT_EQ(traditional, aes);
  EXPECT_EQ(plain, aes);
  EXPECT_EQ(folder, aes);
  EXPECT_TRUE(std::filesystem::exists(game("aes") / "data/data.pkg"));
  EXPECT_TRUE(std::filesystem::exists(game("folder") / "data/Keys.pack"));
  EXPECT_FALSE(std::filesystem::exists(game("folder") / "data/data.pkg"));
}

TEST_F(PackTool, BuildReplacesThePacksOfAnEarlierBuild) {
  QKJson fonts = QKJson::parse(R"({"models": [{"id": 2, "class": "QKModelFont"}, {"id": 3, "class": "QKModelFont"}]})");
  buildGame(fonts, game("g"), {QKPackageEncryption::kAes256, true});
  std::ofstream(game("g") / "data/picture.png") << "media";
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

TEST_F(PackTool, PortsNamedAtLoadBuildFromWhatDumpPrints) {
  const QKJson first = buildAndDump(QKJson::parse(kPortsNamedAtLoad), "first");
  const QKJson& button = modelOf(first, 3);
  EXPECT_TRUE(button["attributes"].contains("Play"));
  EXPECT_FALSE(button["attributes"].contains("Navigation Button"));
  EXPECT_EQ(button["connections"], QKJson::parse(R"({"Play": [[4, "Load"]]})"));
  const QKJson& observer = modelOf(first, 8);
  EXPECT_FALSE(observer["attributes"].contains("Event Observer"));
  EXPECT_EQ(observer["connections"], QKJson::parse(R"({"Timed out": [[4, "Load"]]})"));
  const QKJson& node = modelOf(first, 5);
  EXPECT_EQ(node["connections"], QKJson::parse(R"({"Options": [[9, "Load"]], "Play": [[7, "Load"]]})"));
  EXPECT_EQ(node["connectionEntries"]["attributesCount"], 5);
  // dump → build → dump gives the same text.
  EXPECT_EQ(buildAndDump(first, "second"), first);
}

// A screen's navigation table maps an event component's runtime id to one of its outputs; the
// table is keyed by ids, which a dump prints as "$ids".
TEST_F(PackTool, NavigationTablesDumpAndBuildByTheirIds) {
  const char* described = R"({"models": [
    {"id": 2, "class": "QKModelScreen", "attributes": {"Key": "shop"},
     "entries": {"navAttrs": {"$ids": {"300": "qk-nav_Shop"}}}, "connections": {"qk-nav_Shop": [[3, "Load"]]}},
    {"id": 3, "class": "QKModelScreen", "attributes": {"Key": "game"}},
    {"id": 300, "class": "QKModelComponentEvent", "attributes": {"Name": "Shop"}}]})";
  const QKJson first = buildAndDump(QKJson::parse(described), "first");
  const QKJson& screen = modelOf(first, 2);
  EXPECT_EQ(screen["entries"]["navAttrs"], QKJson::parse(R"({"$ids": {"300": "qk-nav_Shop"}})"));
  EXPECT_EQ(screen["connections"]["qk-nav_Shop"], QKJson::parse(R"([[3, "Load"]])"));
  EXPECT_EQ(buildAndDump(first, "second"), first);
}

// An entity proxy lists its entity asset child's attributes as its own; its packs hold its own
// attributes, and so does its dump, which builds again.
TEST_F(PackTool, EntityProxyDumpsItsOwnAttributes) {
  const char* described = R"({"models": [
    {"id": 2, "class": "QKModelAssetUnitActor", "attributes": {"Collision Group": "-4"}},
    {"id": 3, "class": "QKModelObjectEntityProxy", "attributes": {"Name": "Proxy", "Asset": 2, "Opacity": 0.5},
     "children": [4]},
    {"id": 4, "class": "QKModelEntityAsset", "attributes": {"Asset": 2, "Hidden": true}}]})";
  const QKJson first = buildAndDump(QKJson::parse(described), "first");
  const QKJson& proxy = modelOf(first, 3);
  EXPECT_EQ(proxy["attributes"]["Opacity"], 0.5);
  EXPECT_EQ(proxy["attributes"]["Hidden"], false);
  EXPECT_FALSE(proxy["attributes"].contains("Locked"));
  EXPECT_FALSE(proxy.contains("entries"));
  EXPECT_EQ(buildAndDump(first, "second"), first);
}

TEST_F(PackTool, APortThatNoModelNamesIsStillRefused) {
  const char* described = R"({"models": [
    {"id": 3, "class": "QKModelObjectButton", "attributes": {"Name": "Play"}, "connections": {"Quit": [[4, "Load"]]}},
    {"id": 4, "class": "QKModelScreen"}]})";
  try {
    buildGame(QKJson::parse(described), game("refused"), {});
    FAIL() << "built";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "model 3 (QKModelObjectButton): the class has no attribute \"Quit\"");
  }
}

QKJson sampleGame() {
  std::ifstream in(std::filesystem::path(QK_TEST_SOURCE_DIR) / "../samples/sample-game/game.json");
  return QKJson::parse(in);
}

TEST_F(PackTool, SampleGameBuildsAndDumpsAgain) {
  const QKJson sample = sampleGame();
  const QKJson dump = buildAndDump(sample, "sample");
  EXPECT_EQ(dump["models"].size(), sample["models"].size());
  EXPECT_EQ(buildAndDump(dump, "again"), dump);
}

// What the player does first with a package: the start screen's "Load" names the first screen.
TEST_F(PackTool, TheSampleGamesStartScreenLeadsToItsFirstScreen) {
  buildGame(sampleGame(), game("sample"), {QKPackageEncryption::kAes256, false});
  QKModelController* controller = QKModelController::getInstance();
  engine::FileUtils* files = engine::FileUtils::getInstance();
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

// --- descriptions the tool refuses, each with a message that says why ---------------------------

struct RefusedDescription {
  const char* name;
  const char* models;  // the "models" array
  const char* message;
};

const RefusedDescription kRefused[] = {
    {"UnknownClass", R"([{"id": 3, "class": "QKModelFnt"}])", "models[0]: no model class is named \"QKModelFnt\""},
    {"UnknownAttribute", R"([{"id": 3, "class": "QKModelFont", "attributes": {"Nme": "x"}}])",
     "model 3 (QKModelFont): the class has no attribute \"Nme\""},
    {"FloatWhereAnIntIsDue", R"([{"id": 3, "class": "QKToolKindsModel", "attributes": {"Count": 1.5}}])",
     "model 3 (QKToolKindsModel): \"Count\": std::bad_cast (a value of the wrong kind or shape?)"},
    {"TextWhereAPointIsDue", R"([{"id": 3, "class": "QKToolKindsModel", "attributes": {"Design Size": "64x32"}}])",
     "model 3 (QKToolKindsModel): \"Design Size\": std::bad_cast (a value of the wrong kind or shape?)"},
    {"TakenId", R"([{"id": 3, "class": "QKModelFont"}, {"id": 3, "class": "QKModelSound"}])",
     "model 3 (QKModelSound): the id is taken by another model"},
    {"TwoGeneralSettings",
     R"([{"id": 1, "class": "QKModelGeneralSettings"}, {"id": 2, "class": "QKModelGeneralSettings"}])",
     "model 2 (QKModelGeneralSettings): a project has one general settings model"},
    {"MissingChild", R"([{"id": 3, "class": "QKModelFont", "children": [4]}])",
     "model 3 (QKModelFont): \"children\": described as [4], reads back as []"},
    {"ConnectionToAnOutput",
     R"([{"id": 3, "class": "QKTestPortModel", "connections": {"Out": [[4, "Out"]]}}, {"id": 4, "class": "QKTestPortModel"}])",
     "model 3 (QKTestPortModel): connections of \"Out\": described as [[4,\"Out\"]], reads back as []"},
    {"NegativeId", R"([{"id": -3, "class": "QKModelFont"}])",
     "models[0]: an id must be a whole number from 0 to 4294967295, not -3"},
    {"UnknownModelKey", R"([{"id": 3, "class": "QKModelFont", "atributes": {}}])",
     "models[0]: unknown key \"atributes\""},
    {"ReservedEntry", R"([{"id": 3, "class": "QKModelFont", "entries": {"children": []}}])",
     "model 3 (QKModelFont): \"children\" cannot be an entry"},
};

class RefusedDescriptionTest : public PackTool, public ::testing::WithParamInterface<RefusedDescription> {};

TEST_P(RefusedDescriptionTest, SaysWhy) {
  const QKJson description = {{"models", QKJson::parse(GetParam().models)}};
  try {
    buildGame(description, game("refused"), {});
    FAIL() << "built";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), GetParam().message);
  }
  EXPECT_FALSE(std::filesystem::exists(game("refused") / "data/data.pkg"));
}

INSTANTIATE_TEST_SUITE_P(Descriptions, RefusedDescriptionTest, ::testing::ValuesIn(kRefused),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PackTool, DumpOfAGameThatFailsToLoadGivesTheFailure) {
  buildGame(QKJson::parse(kEveryKind), game("g"), {});
  const std::filesystem::path package = game("g") / "data/data.pkg";
  std::filesystem::resize_file(package, std::filesystem::file_size(package) / 2);
  try {
    dumpGame(game("g"));
    FAIL() << "dumped";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what()).rfind("Unable to open the archive", 0), 0u) << error.what();
  }
}

// A pack that is there but cannot be read must not leave its models out without a word.
TEST_F(PackTool, UnreadableLoosePackFailsTheDumpAndTheLoad) {
  buildGame(QKJson::parse(kEveryKind), game("g"), {.folder = true});
  const std::filesystem::path pack = game("g") / "data/QKModelScreenStart.0.connections.pack";
  std::filesystem::remove(pack);
  std::filesystem::create_directory(pack);
  const std::function<void(const std::filesystem::path&)> commands[] = {
      [](const std::filesystem::path& dir) { dumpGame(dir); }, [](const std::filesystem::path& dir) { loadGame(dir); }};
  for (const auto& command : commands) {
    try {
      command(game("g"));
      ADD_FAILURE() << "loaded";
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), "Unable to read the file: data/QKModelScreenStart.0.connections.pack");
    }
  }
}

// --- the command line --------------------------------------------------------------------------

int run(std::vector<std::string> args) {
  args.insert(args.begin(), "qkpack");
  std::vector<const char*> argv;
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  return runQkpack(static_cast<int>(argv.size()), argv.data());
}

TEST_F(PackTool, CommandLineBuildsAndDumps) {
  const std::filesystem::path description = scratch.file("description.json");
  std::ofstream(description) << kEveryKind;
  EXPECT_EQ(run({"build", description.string(), game("cli").string(), "--encryption", "pkware"}), 0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(run({"dump", game("cli").string()}), 0);
  const QKJson printed = QKJson::parse(testing::internal::GetCapturedStdout());
  EXPECT_EQ(printed["models"].size(), 5u);
  EXPECT_EQ(run({"build", description.string(), game("cli2").string(), "--folder"}), 0);
  EXPECT_TRUE(std::filesystem::exists(game("cli2") / "data/Keys.pack"));
}

TEST_F(PackTool, CommandLineFailuresGoToStandardErrorWithAStatus) {
  LogCapture debugLines;  // the loading's own lines; qkpack's main drops them
  testing::internal::CaptureStderr();
  EXPECT_EQ(run({"dump", game("nothing").string()}), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "qkpack: Failed to load keys\n");
  testing::internal::CaptureStderr();
  EXPECT_EQ(run({"build", "x.json", "g", "--encryption", "rot13"}), 2);
  EXPECT_EQ(run({"pack"}), 2);
  EXPECT_EQ(run({"build", scratch.file("missing.json").string(), "g"}), 1);
  testing::internal::GetCapturedStderr();
}

}  // namespace
