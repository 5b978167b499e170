#include <gtest/gtest.h>

#include <algorithm>
#include <msgpack.hpp>

#include "model/QKAttributeString.h"
#include "models/QKModelGeneralSettings.h"
#include "models/QKModelResources.h"
#include "models/QKModelScreens.h"
#include "package/QKArchiveReader.h"
#include "package/QKKeyDictionary.h"
#include "package/TestGame.h"
#include "support/LogCapture.h"
#include "support/TestModels.h"

namespace {

// The loading tests run on a controller that also knows the test kinds, in a game folder
// that is the resource root.
class LoadTest : public DataLayerTest {
 protected:
  void SetUp() override {
    delete QKModelController::getInstance();
    new TestKindsController();
    DataLayerTest::SetUp();
    game = std::make_unique<TestGame>();
  }
  void TearDown() override {
    game.reset();
    DataLayerTest::TearDown();
    delete QKModelController::getInstance();  // the next test gets a plain controller
  }

  // A model of a registered class, registered, under a name.
  static std::shared_ptr<QKModel> add(const std::string& className, const std::string& name) {
    std::shared_ptr<QKModel> model = controller()->registry().at(className)();
    model->setName(name);
    controller()->addModel(model, QKModel::kAppend);
    return model;
  }

  // A small game: general settings, the loading screen's models, a second font, a screen
  // with two children and a port connection between two test models.
  std::vector<std::shared_ptr<QKModel>> makeGame() {
    std::shared_ptr<QKModelGeneralSettings> settings = QKModelGeneralSettings::getInstance();
    settings->findAttributeOfType<QKAttributeString>("User ID")->setValue("4711", true);
    settings->findAttributeOfType<QKAttributeString>("Application Name")->setValue("Loader", true);
    std::vector<std::shared_ptr<QKModel>> models = {settings};
    for (const char* className : {"QKModelFont", "QKModelScreenStart", "QKModelObjectLabel", "QKModelSound",
                                  "QKModelObjectLoadingBar", "QKModelFont", "QKModelScreen"}) {
      models.push_back(add(className, std::string(className) + " " + std::to_string(models.size())));
    }
    auto source = QKTestPortModel::create();
    auto target = QKTestPortModel::create();
    source->output()->connect(target->input(), true);
    for (const auto& model : {source, target}) {
      controller()->addModel(model, QKModel::kAppend);
      models.push_back(model);
    }
    models[7]->addChild(source, true);
    models[7]->addChild(target, true);
    models[2]->addChild(models[3], true);  // the start screen holds the label
    return models;
  }

  // Writes the game, then forgets everything a load must bring back.
  std::vector<std::string> writeGame(const std::vector<std::shared_ptr<QKModel>>& models, TestStorage storage) {
    game->write(models, storage);
    std::vector<std::string> written = snapshot();
    controller()->clear();
    rebuildKeyDictionary({});
    return written;
  }

  // One line per registered model: id, class, name, children and port connections.
  static std::vector<std::string> snapshot() {
    std::vector<std::string> lines;
    for (const std::shared_ptr<QKModel>& model : controller()->registeredModels()) {
      std::string line = std::to_string(model->id()) + " " + model->className() + " '" + model->name() + "'";
      for (const auto& child : model->children()) line += " child " + std::to_string(child->id());
      for (QKBaseAttribute* attribute : model->attributes()) {
        for (QKBaseAttribute* other : attribute->connections()) {
          line += " " + attribute->name() + "->" + std::to_string(other->model()->id()) + "." + other->name();
        }
      }
      lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    return lines;
  }

  static std::vector<std::string> registeredClasses() {
    std::vector<std::string> classes;
    for (const auto& model : controller()->registeredModels()) classes.push_back(model->className());
    std::sort(classes.begin(), classes.end());
    return classes;
  }

  std::unique_ptr<TestGame> game;
};

// --- the whole road, in every storage ------------------------------------------------------------

class LoadEveryStorage : public LoadTest, public ::testing::WithParamInterface<TestStorage> {};

TEST_P(LoadEveryStorage, StepsBringBackEveryModelWithItsLinks) {
  const std::vector<std::string> written = writeGame(makeGame(), GetParam());
  TestLoadResult result = loadTestGame();
  EXPECT_TRUE(result.opened);
  EXPECT_FALSE(controller()->loadFailed()) << controller()->lastError();
  EXPECT_EQ(snapshot(), written);
  EXPECT_EQ(QKModelGeneralSettings::getInstance()->applicationName(), "Loader");
}

TEST_P(LoadEveryStorage, BootstrapLoadsOnlyTheLoadingScreenPacks) {
  writeGame(makeGame(), GetParam());
  controller()->setArchiveMode(GetParam() != TestStorage::kFolder);
  ASSERT_TRUE(controller()->openPackage("data/data.pkg", qkStoredPassword())) << controller()->lastError();
  // Instance 0 of each: the second font, the screen and the test models stay unread; the
  // start screen's connections pack finds its label.
  EXPECT_EQ(registeredClasses(),
            (std::vector<std::string>{"QKModelFont", "QKModelGeneralSettings", "QKModelObjectLabel",
                                      "QKModelObjectLoadingBar", "QKModelScreenStart", "QKModelSound"}));
  EXPECT_EQ(controller()->firstModel<QKModelGeneralSettings>()->userId(), "4711");
  auto start = controller()->getModels(QKModelScreenStart::staticTypeId());
  ASSERT_EQ(start.size(), 1u);
  ASSERT_EQ(start[0]->children().size(), 1u);
  EXPECT_STREQ(start[0]->children()[0]->className(), "QKModelObjectLabel");
}

TEST_P(LoadEveryStorage, ProgressRunsFromZeroToOneHundred) {
  writeGame(makeGame(), GetParam());
  TestLoadResult result = loadTestGame();
  ASSERT_FALSE(controller()->loadFailed()) << controller()->lastError();
  ASSERT_GE(result.progress.size(), 2u);
  EXPECT_EQ(result.progress.back(), 100);
  EXPECT_TRUE(std::is_sorted(result.progress.begin(), result.progress.end()));
  EXPECT_GE(result.progress.front(), 0);
  // Every step before the last stores a value below 100, the first pass's below 50.
  const auto firstOfPhaseOne =
      std::find_if(result.progress.begin(), result.progress.end(), [](int p) { return p >= 50; });
  EXPECT_NE(firstOfPhaseOne, result.progress.begin());
  EXPECT_LT(*(result.progress.end() - 2), 100);
}

TEST_P(LoadEveryStorage, StepAfterTheEndLoadsAgainFromTheStart) {
  const std::vector<std::string> written = writeGame(makeGame(), GetParam());
  loadTestGame();
  LogCapture log;
  const bool archive = controller()->archiveMode();
  auto step = [&] {
    return archive ? controller()->loadStepArchive(qkStoredPassword()) : controller()->loadStepDirectory();
  };
  int steps = 1;
  EXPECT_FALSE(step());  // clears, then reads the general settings again
  EXPECT_EQ(registeredClasses(), std::vector<std::string>{"QKModelGeneralSettings"});
  EXPECT_EQ(log.contains("CLEANING "), !archive);
  while (!step() && steps < 1000) ++steps;
  EXPECT_EQ(snapshot(), written);
}

INSTANTIATE_TEST_SUITE_P(Storage, LoadEveryStorage,
                         ::testing::Values(TestStorage::kFolder, TestStorage::kAes, TestStorage::kTraditional,
                                           TestStorage::kPlain),
                         [](const auto& info) { return std::string(storageName(info.param)); });

// --- package mode ----------------------------------------------------------------------------------

using PackageLoad = LoadTest;

TEST_F(PackageLoad, GeneralSettingsComeFirstAndOnceInEachPass) {
  writeGame(makeGame(), TestStorage::kAes);
  loadTestGame();
  ASSERT_FALSE(controller()->loadFailed()) << controller()->lastError();
  LogCapture log;
  controller()->clear();
  while (!controller()->loadStepArchive(qkStoredPassword())) {
  }
  std::vector<std::string> loads;
  for (const std::string& line : log.lines()) {
    const std::string prefix = "[QKModelController] load data(";
    if (line.rfind(prefix, 0) == 0) loads.push_back(line.substr(prefix.size()));
  }
  ASSERT_FALSE(loads.empty());
  EXPECT_EQ(loads.front(), "0) for class from archive file: QKModelGeneralSettings.0.attributes.pack");
  EXPECT_EQ(std::count(loads.begin(), loads.end(), loads.front()), 1);
  EXPECT_EQ(std::count(loads.begin(), loads.end(),
                       "1) for class from archive file: QKModelGeneralSettings.0.connections.pack"),
            1);
  EXPECT_EQ(std::count_if(loads.begin(), loads.end(),
                          [](const std::string& l) { return l.find("Keys.pack") != std::string::npos; }),
            0);
  // One step per pack: 10 models, two passes.
  EXPECT_EQ(loads.size(), 20u);
}

TEST_F(PackageLoad, OnlyTheGeneralSettingsTakeTwoSteps) {
  writeGame({QKModelGeneralSettings::getInstance()}, TestStorage::kAes);
  TestLoadResult result = loadTestGame();
  EXPECT_FALSE(controller()->loadFailed()) << controller()->lastError();
  EXPECT_EQ(result.steps, 2);
  EXPECT_EQ(result.progress, (std::vector<int>{0, 100}));  // stored as each step begins
}

TEST_F(PackageLoad, MissingConnectionsPackOfTheSettingsIsASilentMiss) {
  std::vector<QKPackFile> files = game->write(makeGame(), TestStorage::kFolder);
  std::erase_if(files, [](const QKPackFile& f) { return f.name == "QKModelGeneralSettings.0.connections.pack"; });
  writePackageArchive(game->packagePath(), files, QKPackageEncryption::kTraditional,
                      QKModelController::decodeArchivePassword(qkStoredPassword()));
  controller()->clear();
  rebuildKeyDictionary({});
  loadTestGame();
  EXPECT_FALSE(controller()->loadFailed()) << controller()->lastError();
  EXPECT_EQ(controller()->registeredModels().size(), 10u);
}

// --- folder mode -----------------------------------------------------------------------------------

using FolderLoad = LoadTest;

TEST_F(FolderLoad, ClassEndsAtTheFirstMissingInstance) {
  std::vector<std::shared_ptr<QKModel>> models = {QKModelGeneralSettings::getInstance()};
  for (int i = 0; i < 4; ++i) models.push_back(add("QKModelFont", "font " + std::to_string(i)));
  game->write(models, TestStorage::kFolder);
  controller()->clear();
  game->removeDataFile("QKModelFont.2.attributes.pack");
  loadTestGame();
  EXPECT_FALSE(controller()->loadFailed()) << controller()->lastError();
  std::vector<std::string> names;
  for (const auto& font : controller()->getModels(QKModelFont::staticTypeId())) names.push_back(font->name());
  EXPECT_EQ(names, (std::vector<std::string>{"font 0", "font 1"}));
}

TEST_F(FolderLoad, ProgressCountsFinishedClassesOfTheRegistry) {
  game->write({QKModelGeneralSettings::getInstance()}, TestStorage::kFolder);
  TestLoadResult result = loadTestGame();
  const std::size_t classes = controller()->registry().size();
  // Per pass: the settings' pack, their missing next instance, then one miss per other class.
  ASSERT_EQ(result.progress.size(), 2 * (classes + 1));
  EXPECT_EQ(result.progress[0], 0);
  EXPECT_EQ(result.progress[1], 0);
  EXPECT_EQ(result.progress[2], static_cast<int>(50.0 / classes));
  EXPECT_EQ(result.progress[classes], static_cast<int>(50.0 * (classes - 1) / classes));
  EXPECT_EQ(result.progress[classes + 1], 50);
  EXPECT_EQ(result.progress.back(), 100);
}

// A pack that is there must give its models: an empty one is no pack (the editor writes
// none), and the load must not go on without it.
TEST_F(FolderLoad, EmptyPackFileFailsTheLoad) {
  std::vector<std::shared_ptr<QKModel>> models = {QKModelGeneralSettings::getInstance(), add("QKModelFont", "a"),
                                                  add("QKModelFont", "b")};
  game->write(models, TestStorage::kFolder);
  controller()->clear();
  game->writeDataFile("QKModelFont.1.attributes.pack", {});
  LogCapture log;
  loadTestGame();
  EXPECT_TRUE(controller()->loadFailed());
  EXPECT_TRUE(log.contains("[QKModelController] load data - fail"));
  EXPECT_EQ(controller()->lastError(), "Unable to load data: data/QKModelFont.1.attributes.pack");
}

// --- failures: every one ends the load in order, with its text ---------------------------------

struct FailureCase {
  const char* name;
  TestStorage storage;
  // Spoils the written game.
  void (*spoil)(TestGame& game, std::vector<QKPackFile>& files);
  // The stored password the load is given.
  std::string (*password)();
  const char* expectedError;  // lastError, exactly; a text ending in '*' is a prefix
  bool opens;                 // openPackage succeeds
};

void rewritePackage(TestGame& game, std::vector<QKPackFile>& files) {
  writePackageArchive(game.packagePath(), files, QKPackageEncryption::kAes256,
                      QKModelController::decodeArchivePassword(qkStoredPassword()));
}

std::vector<std::uint8_t> bytesOf(std::initializer_list<int> values) {
  return std::vector<std::uint8_t>(values.begin(), values.end());
}

void replacePack(std::vector<QKPackFile>& files, const std::string& name, std::vector<std::uint8_t> bytes) {
  for (QKPackFile& file : files) {
    if (file.name == name) file.bytes = std::move(bytes);
  }
}

const FailureCase kFailureCases[] = {
    {"WrongPassword", TestStorage::kAes, [](TestGame&, std::vector<QKPackFile>&) {},
     [] { return storedFormOf("not the password"); }, "Unable to open a file: Error P17 (Keys.pack)", false},
    {"WrongPasswordTraditional", TestStorage::kTraditional, [](TestGame&, std::vector<QKPackFile>&) {},
     [] { return storedFormOf("not the password"); }, "Unable to *", false},
    {"TruncatedPackage", TestStorage::kAes,
     [](TestGame& game, std::vector<QKPackFile>&) {
       std::string bytes = readFileBytes(game.packagePath());
       writeFileBytes(game.packagePath(), bytes.substr(0, bytes.size() / 2));
     },
     qkStoredPassword, "Unable to open the archive*", false},
    {"NoKeys", TestStorage::kFolder, [](TestGame& game, std::vector<QKPackFile>&) { game.removeDataFile("Keys.pack"); },
     qkStoredPassword, "Failed to load keys", false},
    {"KeysOfAnotherUser", TestStorage::kAes,
     [](TestGame& game, std::vector<QKPackFile>& files) {
       QKModelGeneralSettings::getInstance()->findAttributeOfType<QKAttributeString>("User ID")->setValue("1", true);
       files.front() = {"Keys.pack", writeKeysDictionary(layOutKeyNames({"Name", "children"}))};
       rewritePackage(game, files);
     },
     qkStoredPassword, "Failed to load keys", false},
    {"MalformedPack", TestStorage::kAes,
     [](TestGame& game, std::vector<QKPackFile>& files) {
       replacePack(files, "QKModelFont.1.attributes.pack", bytesOf({0x81, 0xc1}));
       rewritePackage(game, files);
     },
     qkStoredPassword, "parse error (QKModelFont.1.attributes.pack)", true},
    {"TruncatedPack", TestStorage::kFolder,
     [](TestGame& game, std::vector<QKPackFile>&) {
       game.writeDataFile("QKModelScreen.0.attributes.pack", bytesOf({0x82, 0x2a}));
     },
     qkStoredPassword, "insufficient bytes (QKModelScreen.0.attributes.pack)", true},
    // {"id": 7.5, "Class Name": "QKModelFont"}: a float where an unsigned integer is due.
    {"FloatWhereAnIntIsDue", TestStorage::kFolder,
     [](TestGame& game, std::vector<QKPackFile>&) {
       game.writeDataFile("QKModelFont.1.attributes.pack",
                          bytesOf({0x82, 0x2a, 0xcb, 0x40, 0x1e, 0,   0,   0,   0,   0,   0,   0x21,
                                   0xab, 'Q',  'K',  'M',  'o',  'd', 'e', 'l', 'F', 'o', 'n', 't'}));
     },
     qkStoredPassword, "std::bad_cast (QKModelFont.1.attributes.pack)", true},
    // Sparse: the file takes no room on disk, and the load must not read it.
    {"PackFileTooLarge", TestStorage::kFolder,
     [](TestGame& game, std::vector<QKPackFile>&) {
       std::filesystem::resize_file(game.dataFolder() / "QKModelFont.1.attributes.pack",
                                    QKModelController::kMaxPackSize + 1);
     },
     qkStoredPassword, "Unable to load data: Too large", true},
    {"PackNestedTooDeep", TestStorage::kFolder,
     [](TestGame& game, std::vector<QKPackFile>&) {
       game.writeDataFile("QKModelSound.0.connections.pack", std::vector<std::uint8_t>(100000, 0x91));
     },
     qkStoredPassword, "depth size overflow (QKModelSound.0.connections.pack)", true},
};

class LoadFailure : public LoadTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(LoadFailure, EndsTheLoadWithItsText) {
  const FailureCase& failure = GetParam();
  std::vector<QKPackFile> files = game->write(makeGame(), failure.storage);
  failure.spoil(*game, files);
  controller()->clear();
  rebuildKeyDictionary({});

  LogCapture log;
  TestLoadResult result = loadTestGame(failure.password());
  EXPECT_EQ(result.opened, failure.opens);
  EXPECT_TRUE(controller()->loadFailed());
  const std::string expected = failure.expectedError;
  const std::string& error = controller()->lastError();
  if (expected.back() == '*') {
    EXPECT_EQ(error.rfind(expected.substr(0, expected.size() - 1), 0), 0u) << error;
  } else {
    EXPECT_EQ(error, expected);
  }
  EXPECT_TRUE(log.contains("[QKModelController] load failed: " + error));
  // A failed load stays ended.
  EXPECT_TRUE(controller()->archiveMode() ? controller()->loadStepArchive(failure.password())
                                          : controller()->loadStepDirectory());
  EXPECT_EQ(controller()->lastError(), error);
}

INSTANTIATE_TEST_SUITE_P(Cases, LoadFailure, ::testing::ValuesIn(kFailureCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LoadTest, ArchiveStepWithoutAReaderEndsTheLoad) {
  controller()->setArchiveMode(true);
  EXPECT_TRUE(controller()->loadStepArchive(qkStoredPassword()));
  EXPECT_TRUE(controller()->loadFailed());
  EXPECT_EQ(controller()->lastError(), "No data archive");
}

TEST_F(LoadTest, PackageFromSevenZipIsReadThroughTheLoad) {
  // The fixture's entries are no project: reading its "Keys.pack" gives no key list. That
  // the load gets that far shows it reads 7-Zip's AES entries.
  std::filesystem::copy_file(std::filesystem::path(QK_TEST_SOURCE_DIR) / "package/fixtures/sevenzip-aes256-deflate.zip",
                             game->packagePath());
  TestLoadResult result = loadTestGame(storedFormOf("fixture-password-7z"));
  EXPECT_FALSE(result.opened);
  EXPECT_EQ(controller()->lastError(), "Failed to load keys");
}

TEST_F(LoadTest, PackageZippedBySevenZipLoads) {
  if (std::system("7z > /dev/null 2>&1") != 0) GTEST_SKIP() << "7z is not installed";
  const std::vector<std::string> written = writeGame(makeGame(), TestStorage::kFolder);
  const std::string command = "cd '" + game->dataFolder().string() +
                              "' && 7z a -tzip -mem=AES256 -pseven-zip-password data.pkg '*.pack' > /dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  for (const auto& entry : std::filesystem::directory_iterator(game->dataFolder())) {
    if (entry.path().extension() == ".pack") std::filesystem::remove(entry.path());
  }
  loadTestGame(storedFormOf("seven-zip-password"));
  EXPECT_TRUE(controller()->archiveMode());
  EXPECT_FALSE(controller()->loadFailed()) << controller()->lastError();
  EXPECT_EQ(snapshot(), written);
}

}  // namespace
