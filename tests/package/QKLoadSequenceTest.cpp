#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <functional>
#include <msgpack.hpp>
#include <optional>
#include <tuple>

#include "base/QKDebugLog.h"
#include "model/QKAttributeReferences.h"
#include "model/QKAttributeString.h"
#include "model/QKModelMemory.h"
#include "models/QKModelGeneralSettings.h"
#include "models/QKModelObjectButtons.h"
#include "models/QKModelResources.h"
#include "models/QKModelScreens.h"
#include "package/QKArchiveReader.h"
#include "package/QKKeyDictionary.h"
#include "package/QKModelLoadState.h"
#include "package/QKPackageWriter.h"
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

  // What the package fuzz target found, in six packs: general settings, a sound, and a sound
  // button whose click sound it is, while a connections record makes the sound the button's
  // parent. The two hold each other by shared pointer.
  void writeSoundHoldingItsButton() {
    std::shared_ptr<QKModelGeneralSettings> settings = QKModelGeneralSettings::getInstance();
    settings->findAttributeOfType<QKAttributeString>("User ID")->setValue("4711", true);
    std::shared_ptr<QKModel> sound = add("QKModelSound", "Click");
    std::shared_ptr<QKModel> button = add("QKModelObjectButtonSoundControl", "Audio");
    attributeExactly<QKAttributeSound>(*button, "Click Sound").setReferencedModel(modelCast<QKModelSound>(sound), true);
    sound->addChild(button, true);
    writeGame({settings, sound, button}, TestStorage::kFolder);
  }

  // Loads the game and checks that the sound and the button hold each other.
  static std::shared_ptr<QKModelObjectButton> loadSoundHoldingItsButton() {
    loadTestGame();
    EXPECT_FALSE(controller()->loadFailed()) << controller()->lastError();
    std::shared_ptr<QKModelObjectButton> button = controller()->firstModel<QKModelObjectButtonSoundControl>();
    std::shared_ptr<QKModelSound> sound = controller()->firstModel<QKModelSound>();
    EXPECT_TRUE(button && sound && button->clickSound() == sound && sound->hasChild(button.get(), false));
    return button;
  }

  std::unique_ptr<TestGame> game;
};

// --- models that hold each other ----------------------------------------------------------------

TEST_F(LoadTest, ClearFreesALoadedSoundAndTheButtonItHoldsWhileTheButtonHoldsIt) {
  writeSoundHoldingItsButton();
  // The first load makes what lives for the whole run; every load after it must leave the
  // pool as the first one did.
  loadSoundHoldingItsButton();
  controller()->clear();
  const std::size_t pieces = qk::memory::livePieces();

  std::vector<std::weak_ptr<QKModel>> loaded;
  loadSoundHoldingItsButton();
  for (const std::shared_ptr<QKModel>& model : controller()->registeredModels()) loaded.push_back(model);
  controller()->clear();
  for (const std::weak_ptr<QKModel>& model : loaded) EXPECT_TRUE(model.expired());
  loaded.clear();  // their control blocks are pooled too
  EXPECT_EQ(qk::memory::livePieces(), pieces);
}

// As the loading screen keeps the models it was built from when the load clears them.
TEST_F(LoadTest, ModelsStillUsedAfterAClearKeepTheirLinksAndGoWithTheNextClearOnceLetGo) {
  writeSoundHoldingItsButton();
  std::shared_ptr<QKModelObjectButton> button = loadSoundHoldingItsButton();
  std::weak_ptr<QKModelSound> sound = button->clickSound();
  controller()->clear();
  ASSERT_FALSE(sound.expired());
  EXPECT_EQ(button->clickSound(), sound.lock());
  EXPECT_TRUE(sound.lock()->hasChild(button.get(), false));

  std::weak_ptr<QKModel> letGo = button;
  button.reset();
  controller()->clear();
  EXPECT_TRUE(letGo.expired());
  EXPECT_TRUE(sound.expired());
}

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
  const char* expectedError;   // lastError, exactly; '*' stands for any run of characters
  bool opens;                  // openPackage succeeds
  const char* expectedAdvice;  // failureAdvice, as expectedError; the data folder's path is '*'
};

void rewritePackage(TestGame& game, std::vector<QKPackFile>& files) {
  writePackageArchive(game.packagePath(), files, QKPackageEncryption::kAes256,
                      QKModelController::decodeArchivePassword(qkStoredPassword()));
}

// The written package's bytes, changed by `change`.
template <class Change>
void changePackage(TestGame& game, const Change& change) {
  std::string bytes = readFileBytes(game.packagePath());
  change(bytes);
  writeFileBytes(game.packagePath(), bytes);
}

// The index of the entry `name` in the files as the writer zips them.
std::size_t entryIndex(const std::vector<QKPackFile>& files, const std::string& name) {
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (files[i].name == name) return i;
  }
  ADD_FAILURE() << "no pack " << name;
  return 0;
}

void renameDataFile(TestGame& game, const std::string& from, const std::string& to) {
  std::filesystem::rename(game.dataFolder() / from, game.dataFolder() / to);
}

std::vector<std::uint8_t> bytesOf(std::initializer_list<int> values) {
  return std::vector<std::uint8_t>(values.begin(), values.end());
}

void replacePack(std::vector<QKPackFile>& files, const std::string& name, std::vector<std::uint8_t> bytes) {
  for (QKPackFile& file : files) {
    if (file.name == name) file.bytes = std::move(bytes);
  }
}

using Packer = msgpack::packer<msgpack::sbuffer>;

// A pack of one map written by `write`, keyed by the ids of the game's dictionary.
template <class Write>
std::vector<std::uint8_t> packedMap(const Write& write) {
  msgpack::sbuffer buffer;
  Packer packer(buffer);
  write(packer);
  return std::vector<std::uint8_t>(buffer.data(), buffer.data() + buffer.size());
}

// True when `text` matches `pattern`, in which '*' stands for any run of characters.
bool matchesPattern(std::string_view text, std::string_view pattern) {
  if (pattern.empty()) return text.empty();
  if (pattern[0] == '*') {
    for (std::size_t skip = 0; skip <= text.size(); ++skip) {
      if (matchesPattern(text.substr(skip), pattern.substr(1))) return true;
    }
    return false;
  }
  return !text.empty() && text[0] == pattern[0] && matchesPattern(text.substr(1), pattern.substr(1));
}

constexpr char kPackageDamaged[] = "the package is damaged: ";
constexpr char kWrongPasswordAdvice[] =
    "the package's password does not match this player's: the game was exported for another player build; export it "
    "again for this player";

const FailureCase kFailureCases[] = {
    {"WrongPassword", TestStorage::kAes, [](TestGame&, std::vector<QKPackFile>&) {},
     [] { return storedFormOf("not the password"); }, "Unable to open a file: Error P17 (Keys.pack)", false,
     kWrongPasswordAdvice},
    // The check byte lets about one wrong password in 128 pass: the data then does not read.
    {"WrongPasswordTraditional", TestStorage::kTraditional, [](TestGame&, std::vector<QKPackFile>&) {},
     [] { return storedFormOf("not the password"); }, "Unable to * (Keys.pack)", false,
     "the package* password does not match this player's*"},
    {"TruncatedPackage", TestStorage::kAes,
     [](TestGame& game, std::vector<QKPackFile>&) {
       std::string bytes = readFileBytes(game.packagePath());
       writeFileBytes(game.packagePath(), bytes.substr(0, bytes.size() / 2));
     },
     qkStoredPassword,
     "Unable to open the archive: it is not a zip archive, or it is cut short (there is no zip directory at its end)",
     false,
     "the package is damaged: it is not a zip archive, or it is cut short (there is no zip directory at its end): copy "
     "or export the game again"},
    {"DuplicatedEntry", TestStorage::kAes,
     [](TestGame& game, std::vector<QKPackFile>& files) {
       changePackage(game, [&files](std::string& bytes) {
         renameEntry(bytes, entryIndex(files, "QKModelFont.1.attributes.pack"), "QKModelFont.0.attributes.pack");
       });
     },
     qkStoredPassword, "Unable to open the archive: it holds the entry \"QKModelFont.0.attributes.pack\" twice", false,
     "the package is damaged: it holds the entry \"QKModelFont.0.attributes.pack\" twice: copy or export the game "
     "again"},
    // Stated alike in both headers, so that the archive opens and only the entry's read fails.
    {"ChecksumMismatch", TestStorage::kPlain,
     [](TestGame& game, std::vector<QKPackFile>& files) {
       changePackage(game, [&files](std::string& bytes) {
         setStatedChecksum(bytes, entryIndex(files, "QKModelScreen.0.attributes.pack"), 0x12345678);
       });
     },
     qkStoredPassword, "Unable to read the file: Unknown error (QKModelScreen.0.attributes.pack)", true,
     "the package is damaged: its entry \"QKModelScreen.0.attributes.pack\" fails its CRC check: copy or export the "
     "game again"},
    // Traditional encryption checks a password by one byte: wrong data may be a wrong password.
    {"ChecksumMismatchTraditional", TestStorage::kTraditional,
     [](TestGame& game, std::vector<QKPackFile>& files) {
       changePackage(game, [&files](std::string& bytes) {
         setStatedChecksum(bytes, entryIndex(files, "QKModelScreen.0.attributes.pack"), 0x12345678);
       });
     },
     qkStoredPassword, "Unable to read the file: Unknown error (QKModelScreen.0.attributes.pack)", true,
     "the package's entry \"QKModelScreen.0.attributes.pack\" does not read: the package is damaged, or its password "
     "does not match this player's: copy or export the game again"},
    {"KeysEntryMissing", TestStorage::kAes,
     [](TestGame& game, std::vector<QKPackFile>& files) {
       files.erase(files.begin() + static_cast<std::ptrdiff_t>(entryIndex(files, "Keys.pack")));
       rewritePackage(game, files);
     },
     qkStoredPassword, "Failed to load keys", false,
     "the package holds no Keys.pack: it is no exported game, or it is damaged: copy or export the game again"},
    {"NoKeys", TestStorage::kFolder, [](TestGame& game, std::vector<QKPackFile>&) { game.removeDataFile("Keys.pack"); },
     qkStoredPassword, "Failed to load keys", false,
     "there is no data.pkg and no Keys.pack in */data: copy the exported game's data folder beside qkplayer"},
    {"EmptyKeys", TestStorage::kFolder,
     [](TestGame& game, std::vector<QKPackFile>&) { game.writeDataFile("Keys.pack", {}); }, qkStoredPassword,
     "Failed to load keys", false, "*/data/Keys.pack is empty: copy or export the game again"},
    {"KeysInOtherCase", TestStorage::kFolder,
     [](TestGame& game, std::vector<QKPackFile>&) { renameDataFile(game, "Keys.pack", "KEYS.pack"); }, qkStoredPassword,
     "Failed to load keys", false,
     "there is no data.pkg and no Keys.pack in */data, only KEYS.pack: rename it \"Keys.pack\" (names are "
     "case-sensitive)"},
    {"EmptyPackageWithoutKeys", TestStorage::kFolder,
     [](TestGame& game, std::vector<QKPackFile>&) {
       game.removeDataFile("Keys.pack");
       game.writeDataFile("data.pkg", {});
     },
     qkStoredPassword, "Failed to load keys", false,
     "*/data/data.pkg is empty, and there is no Keys.pack beside it: copy or export the game again"},
    {"NoDataFolder", TestStorage::kFolder,
     [](TestGame& game, std::vector<QKPackFile>&) { std::filesystem::remove_all(game.dataFolder()); }, qkStoredPassword,
     "Failed to load keys", false, "there is no folder */data: copy the exported game's data folder beside qkplayer"},
    {"EmptyDataFolder", TestStorage::kFolder,
     [](TestGame& game, std::vector<QKPackFile>&) {
       std::filesystem::remove_all(game.dataFolder());
       std::filesystem::create_directory(game.dataFolder());
     },
     qkStoredPassword, "Failed to load keys", false,
     "there is no data.pkg and no Keys.pack in */data: copy the exported game's data folder beside qkplayer"},
    {"DataFolderInOtherCase", TestStorage::kFolder,
     [](TestGame& game, std::vector<QKPackFile>&) { std::filesystem::rename(game.dataFolder(), game.root() / "Data"); },
     qkStoredPassword, "Failed to load keys", false,
     "there is no folder */data, only */Data: rename it \"data\" (names are case-sensitive)"},
    {"KeysOfAnotherUser", TestStorage::kAes,
     [](TestGame& game, std::vector<QKPackFile>& files) {
       QKModelGeneralSettings::getInstance()->findAttributeOfType<QKAttributeString>("User ID")->setValue("1", true);
       files.front() = {"Keys.pack", writeKeysDictionary(layOutKeyNames({"Name", "children"}))};
       rewritePackage(game, files);
     },
     qkStoredPassword, "Failed to load keys", false,
     "Keys.pack does not unscramble to a key list: it was written for another \"User ID\" or by another player "
     "build, or it is damaged: export the game again for this player"},
    // Without its "User ID" the key list cannot be unscrambled.
    {"NoGeneralSettings", TestStorage::kFolder,
     [](TestGame& game, std::vector<QKPackFile>&) { game.removeDataFile("QKModelGeneralSettings.0.attributes.pack"); },
     qkStoredPassword, "Failed to load keys", false,
     "there is no QKModelGeneralSettings.0.attributes.pack, without which Keys.pack cannot be read: copy or export the "
     "game again"},
    {"MalformedPack", TestStorage::kAes,
     [](TestGame& game, std::vector<QKPackFile>& files) {
       replacePack(files, "QKModelFont.1.attributes.pack", bytesOf({0x81, 0xc1}));
       rewritePackage(game, files);
     },
     qkStoredPassword, "parse error (QKModelFont.1.attributes.pack)", true,
     "a pack is damaged: parse error (QKModelFont.1.attributes.pack): copy or export the game again"},
    {"TruncatedPack", TestStorage::kFolder,
     [](TestGame& game, std::vector<QKPackFile>&) {
       game.writeDataFile("QKModelScreen.0.attributes.pack", bytesOf({0x82, 0x2a}));
     },
     qkStoredPassword, "insufficient bytes (QKModelScreen.0.attributes.pack)", true,
     "a pack is cut short: insufficient bytes (QKModelScreen.0.attributes.pack): copy or export the game again"},
    // {"id": 7.5, "Class Name": "QKModelFont"}: a float where an unsigned integer is due.
    {"FloatWhereAnIntIsDue", TestStorage::kFolder,
     [](TestGame& game, std::vector<QKPackFile>&) {
       game.writeDataFile("QKModelFont.1.attributes.pack",
                          bytesOf({0x82, 0x2a, 0xcb, 0x40, 0x1e, 0,   0,   0,   0,   0,   0,   0x21,
                                   0xab, 'Q',  'K',  'M',  'o',  'd', 'e', 'l', 'F', 'o', 'n', 't'}));
     },
     qkStoredPassword, "a value is of the wrong type (QKModelFont.1.attributes.pack)", true,
     "a pack is damaged: a value is of the wrong type (QKModelFont.1.attributes.pack): copy or export the game again"},
    // A pack of 0 bytes: the advice names it by its full path.
    {"EmptyPack", TestStorage::kFolder,
     [](TestGame& game, std::vector<QKPackFile>&) { game.writeDataFile("QKModelFont.1.attributes.pack", {}); },
     qkStoredPassword, "Unable to load data: data/QKModelFont.1.attributes.pack", true,
     "Unable to load data: /*/data/QKModelFont.1.attributes.pack (the file is empty): copy or export the game again"},
    // Sparse: the file takes no room on disk, and the load must not read it.
    {"PackFileTooLarge", TestStorage::kFolder,
     [](TestGame& game, std::vector<QKPackFile>&) {
       std::filesystem::resize_file(game.dataFolder() / "QKModelFont.1.attributes.pack",
                                    QKModelController::kMaxPackSize + 1);
     },
     qkStoredPassword, "Unable to load data: Too large", true,
     "Unable to load data: Too large: the game is larger than this player loads"},
    // {"id": 200, "Class Name": "QKModelFont", "Name": 5}: a number where a text is due.
    {"TypeErrorNamesPackModelAndAttribute", TestStorage::kFolder,
     [](TestGame& game, std::vector<QKPackFile>&) {
       game.writeDataFile("QKModelFont.1.attributes.pack", packedMap([](Packer& packer) {
                            packer.pack_map(3);
                            packer.pack(keyIdOrDefault("id")), packer.pack(200);
                            packer.pack(keyIdOrDefault("Class Name")), packer.pack("QKModelFont");
                            packer.pack(keyIdOrDefault("Name")), packer.pack(5);
                          }));
     },
     qkStoredPassword, "a value is of the wrong type (QKModelFont.1.attributes.pack, model 200, \"Name\")", true,
     "a pack is damaged: a value is of the wrong type (QKModelFont.1.attributes.pack, model 200, \"Name\"): copy or "
     "export the game again"},
    // A port whose lists of connected models and of their attributes differ in length.
    {"PortListsOfDifferentLengths", TestStorage::kAes,
     [](TestGame& game, std::vector<QKPackFile>& files) {
       const auto ports = QKModelController::getInstance()->getModels<QKTestPortModel>();
       replacePack(files, "QKTestPortModel.0.connections.pack", packedMap([&ports](Packer& packer) {
                     packer.pack_map(2);
                     packer.pack(keyIdOrDefault("id")), packer.pack(ports[0]->id());
                     packer.pack(keyIdOrDefault("Out")), packer.pack_map(2);
                     packer.pack(keyIdOrDefault("connectedModels")), packer.pack_array(2);
                     packer.pack(ports[1]->id()), packer.pack(ports[1]->id());
                     packer.pack(keyIdOrDefault("connectedAttributes")), packer.pack_array(1), packer.pack("In");
                   }));
       rewritePackage(game, files);
     },
     qkStoredPassword, "Bad pack: * (QKTestPortModel.0.connections.pack, model *, \"Out\")", true,
     "a pack is damaged: Bad pack: *"},
    {"PackNestedTooDeep", TestStorage::kFolder,
     [](TestGame& game, std::vector<QKPackFile>&) {
       game.writeDataFile("QKModelSound.0.connections.pack", std::vector<std::uint8_t>(100000, 0x91));
     },
     qkStoredPassword, "depth size overflow (QKModelSound.0.connections.pack)", true, "a pack is damaged: *"},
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
  const std::string& error = controller()->lastError();
  EXPECT_TRUE(matchesPattern(error, failure.expectedError)) << error;
  EXPECT_TRUE(matchesPattern(controller()->failureAdvice(), failure.expectedAdvice)) << controller()->failureAdvice();
  EXPECT_TRUE(log.contains("[QKModelController] load failed: " + error));
  // A failed load stays ended.
  EXPECT_TRUE(controller()->archiveMode() ? controller()->loadStepArchive(failure.password())
                                          : controller()->loadStepDirectory());
  EXPECT_EQ(controller()->lastError(), error);
}

INSTANTIATE_TEST_SUITE_P(Cases, LoadFailure, ::testing::ValuesIn(kFailureCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- a key list that is cut short --------------------------------------------------------------

// "Keys.pack" as its text: the stored bytes unscrambled with the key of the game's "User ID".
std::string keysText(const std::vector<std::uint8_t>& stored) {
  std::array<std::uint8_t, 64> key{};
  makeKeysScrambleKey(key);
  std::string text(stored.begin(), stored.end());
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>(text[i] ^ key[i % key.size()]);
  return text;
}

// Stored bytes of a key list text (scrambling is its own inverse).
std::vector<std::uint8_t> keysBytes(const std::string& text) {
  const std::string stored = keysText(std::vector<std::uint8_t>(text.begin(), text.end()));
  return {stored.begin(), stored.end()};
}

// The offset behind the line feed that ends line `line` (0-based).
std::size_t afterLine(const std::string& text, std::size_t line) {
  std::size_t at = 0;
  for (std::size_t i = 0; i <= line; ++i) at = text.find('\n', at) + 1;
  return at;
}

struct CutKeysCase {
  const char* name;
  // The key list text the game is given instead of the written one.
  std::string (*cut)(const std::string& text);
  // The key names the cut list holds; 0 when the load goes on as before.
  std::size_t (*listedKeys)(const std::string& text);
  bool refusedAtOnce;  // "Failed to load keys": too short for the fixed names
};

std::size_t linesOf(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
}

const CutKeysCase kCutKeysCases[] = {
    // Cut behind a line feed: the list ends in an empty name.
    {"HalfTheNamesWithTheLineFeed",
     [](const std::string& text) { return text.substr(0, afterLine(text, linesOf(text) / 2)); },
     [](const std::string& text) { return linesOf(text) / 2 + 2; }, false},
    // Cut inside a name: the list ends in a part of it.
    {"HalfTheNamesInsideAName",
     [](const std::string& text) { return text.substr(0, afterLine(text, linesOf(text) / 2) + 3); },
     [](const std::string& text) { return linesOf(text) / 2 + 2; }, false},
    {"AllButTenNames", [](const std::string& text) { return text.substr(0, afterLine(text, linesOf(text) - 12) + 1); },
     [](const std::string& text) { return linesOf(text) - 10; }, false},
    // Fewer lines than the fixed names take.
    {"FortyNames", [](const std::string& text) { return text.substr(0, afterLine(text, 39) - 1); },
     [](const std::string&) -> std::size_t { return 40; }, true},
    // A list that holds every id the packs use loads as before: one that ends in a line feed
    // (an empty name no pack uses; the writer's lists end without), and one with names no
    // pack uses behind.
    {"EndingInALineFeed", [](const std::string& text) { return text + "\n"; },
     [](const std::string&) -> std::size_t { return 0; }, false},
    {"MoreNamesThanThePacksUse", [](const std::string& text) { return text + "\nUnused\nAlso Unused\n"; },
     [](const std::string&) -> std::size_t { return 0; }, false},
};

void PrintTo(const CutKeysCase& cut, std::ostream* out) { *out << cut.name; }

class CutKeys : public LoadTest, public ::testing::WithParamInterface<std::tuple<CutKeysCase, TestStorage>> {};

TEST_P(CutKeys, EndTheLoadNamingKeysPackUnlessTheListHoldsEveryIdThePacksUse) {
  const auto& [cut, storage] = GetParam();
  // Models of many attributes: a list whose half is well beyond the fixed names' lines.
  std::vector<std::shared_ptr<QKModel>> models = makeGame();
  for (const char* className :
       {"QKModelObjectParticles", "QKModelObjectTrail", "QKModelObjectPath", "QKModelObjectMirror"}) {
    models.push_back(add(className, className));
  }
  std::vector<QKPackFile> files = game->write(models, storage);
  const std::vector<std::string> written = snapshot();
  const std::string text = keysText(files.front().bytes);
  ASSERT_EQ(files.front().name, "Keys.pack");
  ASSERT_GT(linesOf(text), 104u) << "a list long enough to cut";
  files.front().bytes = keysBytes(cut.cut(text));
  switch (storage) {
    case TestStorage::kFolder:
      game->writeDataFile("Keys.pack", files.front().bytes);
      break;
    case TestStorage::kPlain:
      writePackageArchive(game->packagePath(), files, QKPackageEncryption::kNone,
                          QKModelController::decodeArchivePassword(qkStoredPassword()));
      break;
    default:
      rewritePackage(*game, files);
  }
  controller()->clear();
  rebuildKeyDictionary({});

  LogCapture log;
  loadTestGame();
  const std::size_t listed = cut.listedKeys(text);
  if (listed == 0) {
    EXPECT_FALSE(controller()->loadFailed()) << controller()->lastError();
    EXPECT_EQ(snapshot(), written);
    return;
  }
  EXPECT_TRUE(controller()->loadFailed());
  const std::string expected =
      cut.refusedAtOnce ? "Keys.pack lists only " + std::to_string(listed) +
                              " key names, too few for any game: it is cut short: copy or export the game again"
                        : "Keys.pack lists " + std::to_string(listed) +
                              " key names, and * uses key id *: Keys.pack is cut short or belongs to another export";
  EXPECT_EQ(controller()->lastError() == "Failed to load keys", cut.refusedAtOnce) << controller()->lastError();
  if (!cut.refusedAtOnce) {
    EXPECT_TRUE(matchesPattern(controller()->lastError(), expected)) << controller()->lastError();
    EXPECT_TRUE(log.contains("[QKModelController] load failed: " + controller()->lastError()));
  }
  EXPECT_TRUE(matchesPattern(controller()->failureAdvice(),
                             cut.refusedAtOnce ? expected : expected + ": copy or export the game again"))
      << controller()->failureAdvice();
}

INSTANTIATE_TEST_SUITE_P(
    Cuts, CutKeys,
    ::testing::Combine(::testing::ValuesIn(kCutKeysCases),
                       ::testing::Values(TestStorage::kFolder, TestStorage::kPlain, TestStorage::kAes)),
    [](const auto& info) { return std::string(std::get<0>(info.param).name) + storageName(std::get<1>(info.param)); });

// --- models of classes the player does not know --------------------------------------------------

constexpr char kUnknownClassesLine[] =
    "[QKModelController] the models of %d class%s this player does not know are left out (the game needs a newer "
    "player): %s";

std::string unknownClassesLine(int count, const std::string& names) {
  char line[512];
  std::snprintf(line, sizeof line, kUnknownClassesLine, count, count == 1 ? "" : "es", names.c_str());
  return line;
}

class UnknownClasses : public LoadTest, public ::testing::WithParamInterface<TestStorage> {};

// The game's test models are of a class the player's own registry lacks: they are left out,
// the rest loads, and one line names their class.
TEST_P(UnknownClasses, AreLeftOutAndNamedOnceAndTheRestLoads) {
  game->write(makeGame(), GetParam());
  delete QKModelController::getInstance();
  QKModelController::getInstance();  // the player's classes only
  rebuildKeyDictionary({});
  LogCapture log;
  loadTestGame();
  EXPECT_FALSE(controller()->loadFailed()) << controller()->lastError();
  EXPECT_TRUE(controller()->firstModel<QKModelScreenStart>());
  const std::vector<std::string> lines = log.lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), unknownClassesLine(1, "QKTestPortModel")), 1);
}

INSTANTIATE_TEST_SUITE_P(Storage, UnknownClasses, ::testing::Values(TestStorage::kFolder, TestStorage::kAes),
                         [](const auto& info) { return std::string(storageName(info.param)); });

// Loose packs of classes the registry lacks are never read; the line names their classes too,
// as many as one line has room for.
TEST_F(LoadTest, ManyUnknownClassesAreNamedInOneLine) {
  std::vector<QKPackFile> files = game->write({QKModelGeneralSettings::getInstance()}, TestStorage::kFolder);
  std::vector<std::string> classes;
  for (int i = 0; i < 20; ++i) {
    classes.push_back("QKModelFromANewerEditor" + std::to_string(10 + i));
    game->writeDataFile(classes.back() + ".0.attributes.pack", files[1].bytes);
  }
  controller()->clear();
  rebuildKeyDictionary({});
  LogCapture log;
  loadTestGame();
  EXPECT_FALSE(controller()->loadFailed()) << controller()->lastError();
  const std::string prefix = unknownClassesLine(20, "");
  std::vector<std::string> lines = log.lines();
  lines.erase(std::remove_if(lines.begin(), lines.end(),
                             [&prefix](const std::string& line) { return line.rfind(prefix, 0) != 0; }),
              lines.end());
  ASSERT_EQ(lines.size(), 1u);
  const std::string& line = lines.front();
  EXPECT_LE(line.size(), kDebugLogMaxChars);
  // The first classes by name, then how many more.
  std::string listed;
  std::size_t shown = 0;
  while (shown < classes.size() && line.find(classes[shown]) != std::string::npos) {
    listed += (shown > 0 ? ", " : "") + classes[shown];
    ++shown;
  }
  EXPECT_GT(shown, 2u);
  EXPECT_LT(shown, classes.size());
  EXPECT_EQ(line, prefix + listed + " and " + std::to_string(classes.size() - shown) + " more");
}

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

// --- loose files that are there but cannot be read -------------------------------------------------

// Only a pack that is not there ends its class: one that is there and cannot be read ends
// the load, naming the file, instead of leaving its models out without a word.
struct UnreadableFileCase {
  const char* name;
  const char* file;
  void (*make)(const std::filesystem::path& path);
  bool readableByRoot;  // permissions do not stop the superuser
};

const UnreadableFileCase kUnreadableFiles[] = {
    {"Folder", "QKModelFont.1.attributes.pack", [](const auto& path) { std::filesystem::create_directory(path); },
     false},
    {"Fifo", "QKModelFont.1.attributes.pack", [](const auto& path) { ::mkfifo(path.c_str(), 0600); }, false},
    {"DanglingLink", "QKModelFont.1.attributes.pack",
     [](const auto& path) { std::filesystem::create_symlink(path.parent_path() / "nowhere", path); }, false},
    {"Device", "QKModelFont.1.attributes.pack",
     [](const auto& path) { std::filesystem::create_symlink("/dev/zero", path); }, false},
    {"NoPermission", "QKModelFont.1.connections.pack",
     [](const auto& path) {
       std::ofstream(path) << "x";
       std::filesystem::permissions(path, std::filesystem::perms::none);
     },
     true},
    {"KeysFolder", "Keys.pack", [](const auto& path) { std::filesystem::create_directory(path); }, false},
};

class UnreadableFile : public LoadTest, public ::testing::WithParamInterface<UnreadableFileCase> {};

TEST_P(UnreadableFile, EndsTheLoadNamingTheFile) {
  const UnreadableFileCase& file = GetParam();
  if (file.readableByRoot && ::geteuid() == 0) GTEST_SKIP() << "the superuser reads any file";
  game->write({QKModelGeneralSettings::getInstance(), add("QKModelFont", "a"), add("QKModelFont", "b"),
               add("QKModelFont", "c")},
              TestStorage::kFolder);
  controller()->clear();
  game->removeDataFile(file.file);
  file.make(game->dataFolder() / file.file);
  loadTestGame();
  EXPECT_TRUE(controller()->loadFailed());
  EXPECT_EQ(controller()->lastError(), std::string("Unable to read the file: data/") + file.file);
  // What a person reads names the file by its full path.
  EXPECT_EQ(controller()->failureAdvice(),
            "Unable to read the file: " + (game->dataFolder() / file.file).string() + ": make it a readable file");
}

INSTANTIATE_TEST_SUITE_P(Kinds, UnreadableFile, ::testing::ValuesIn(kUnreadableFiles),
                         [](const auto& info) { return std::string(info.param.name); });

// --- the load's budget ------------------------------------------------------------------------------

struct LoadLimitCase {
  const char* name;
  TestStorage storage;
  void (*limit)(QKLoadLimits& limits);
  const char* expectedError;  // '*' stands for any run of characters
};

// The test game (10 models, a few kilobytes of packs) against limits just below it.
const LoadLimitCase kLimitCases[] = {
    {"Models", TestStorage::kFolder, [](QKLoadLimits& limits) { limits.models = 6; },
     "Load limit reached: more than 6 models (the most, *, in *.attributes.pack)"},
    {"ModelsOfAPackage", TestStorage::kAes, [](QKLoadLimits& limits) { limits.models = 6; },
     "Load limit reached: more than 6 models (the most, *, in *.attributes.pack)"},
    {"Bytes", TestStorage::kFolder, [](QKLoadLimits& limits) { limits.bytes = 600; },
     "Load limit reached: more than 600 bytes of packs*"},
    {"BytesOfAPackage", TestStorage::kPlain, [](QKLoadLimits& limits) { limits.bytes = 600; },
     "Load limit reached: * bytes*"},
    {"Keys", TestStorage::kTraditional, [](QKLoadLimits& limits) { limits.keys = 4; },
     "Load limit reached: more than 4 keys"},
    {"PackBytes", TestStorage::kFolder, [](QKLoadLimits& limits) { limits.packBytes = 20; },
     "Unable to load data: Too large"},
    {"PackBytesOfAPackage", TestStorage::kAes, [](QKLoadLimits& limits) { limits.packBytes = 20; },
     "Unable to read the file: Too large (Keys.pack)"},
};

class LoadLimit : public LoadTest, public ::testing::WithParamInterface<LoadLimitCase> {};

TEST_P(LoadLimit, EndsTheLoadNamingTheLimit) {
  const LoadLimitCase& limit = GetParam();
  writeGame(makeGame(), limit.storage);
  QKLoadLimits limits;
  limit.limit(limits);
  controller()->setLoadLimits(limits);
  loadTestGame();
  EXPECT_TRUE(controller()->loadFailed());
  EXPECT_TRUE(matchesPattern(controller()->lastError(), limit.expectedError)) << controller()->lastError();
}

INSTANTIATE_TEST_SUITE_P(Limits, LoadLimit, ::testing::ValuesIn(kLimitCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A limit of models crossed in a small pack names the pack that holds the models, in its pass.
TEST(QKLoadBudget, AModelLimitNamesThePackThatHoldsTheMostModelsOfThePass) {
  QKLoadBudget budget;
  budget.limits.models = 6;
  auto fill = [&budget](const char* pack, int phase, int models) {
    budget.beginPack(pack, phase);
    for (int i = 0; i < models; ++i) budget.addModel();
  };
  fill("QKModelGeneralSettings.0.attributes.pack", 0, 1);
  fill("QKModelScreen.0.attributes.pack", 0, 4);
  fill("QKModelGeneralSettings.0.connections.pack", 1, 6);  // the other pass counts apart
  try {
    fill("QKModelSound.0.attributes.pack", 0, 2);
    ADD_FAILURE() << "seven models read under a limit of six";
  } catch (const QKLoadLimitError& error) {
    EXPECT_STREQ(error.what(),
                 "Load limit reached: more than 6 models (the most, 4, in QKModelScreen.0.attributes.pack)");
    EXPECT_TRUE(error.namesItsPack());
  }
  budget.restart();
  try {
    fill("QKModelFont.0.attributes.pack", 0, 7);
    ADD_FAILURE() << "seven models read under a limit of six";
  } catch (const QKLoadLimitError& error) {
    EXPECT_STREQ(error.what(),
                 "Load limit reached: more than 6 models (the most, 6, in QKModelFont.0.attributes.pack)");
  }
}

TEST_F(LoadTest, LimitsCountEveryLoadAfresh) {
  const std::vector<std::string> written = writeGame(makeGame(), TestStorage::kFolder);
  QKLoadLimits limits;
  limits.models = 10;  // the game's models, once per pass; the loading screen's are not counted
  controller()->setLoadLimits(limits);
  loadTestGame();
  EXPECT_FALSE(controller()->loadFailed()) << controller()->lastError();
  loadTestGame();
  EXPECT_FALSE(controller()->loadFailed()) << controller()->lastError();
  EXPECT_EQ(snapshot(), written);
}

// --- WinZip AES keys derived ahead on worker threads ------------------------------------------------

// What a load shows of itself: the models in registration order, the progress after each
// step, the log lines and how it ended.
struct LoadRecord {
  std::vector<std::string> models;
  std::vector<int> progress;
  std::vector<std::string> log;
  bool failed = false;
  std::string error;
  std::size_t mostWorkers = 0;  // the most key-deriving threads seen between steps

  bool operator==(const LoadRecord& other) const {
    return models == other.models && progress == other.progress && log == other.log && failed == other.failed &&
           error == other.error;
  }
};

LoadRecord recordLoad(std::optional<std::size_t> workers, const std::string& storedPassword) {
  QKArchiveReader::setKeyDerivationWorkers(workers);
  QKModelController* controller = QKModelController::getInstance();
  LoadRecord record;
  LogCapture log;
  controller->clear();
  controller->setArchiveMode(true);
  controller->openPackage("data/data.pkg", storedPassword);
  controller->clear();
  for (int steps = 0; steps < 100000; ++steps) {
    const bool ended = controller->loadStepArchive(storedPassword);
    record.progress.push_back(controller->loadingProgress());
    if (QKArchiveReader* reader = controller->archiveReader()) {
      record.mostWorkers = std::max(record.mostWorkers, reader->keyDerivationWorkers());
    }
    if (ended) break;
  }
  for (const std::shared_ptr<QKModel>& model : controller->registeredModels()) {
    record.models.push_back(std::to_string(model->id()) + " " + model->className() + " '" + model->name() + "'");
  }
  record.log = log.lines();
  record.failed = controller->loadFailed();
  record.error = controller->lastError();
  controller->closeArchive();
  QKArchiveReader::setKeyDerivationWorkers(std::nullopt);
  return record;
}

struct AheadCase {
  const char* name;
  int models;            // besides the general settings; -1 writes a package without entries
  bool extraFolder;      // a folder entry besides the packs
  const char* password;  // null: the package's
  bool derivesAhead;     // enough entries for worker threads
};

// Entries: "Keys.pack" and two packs per model (and the folder): 0, 1 and 5,000.
const AheadCase kAheadCases[] = {
    {"NoEntries", -1, false, nullptr, false},
    {"OneEntry", 0, false, nullptr, false},
    {"FiveThousandEntries", 2498, true, nullptr, true},
    {"WrongPassword", 40, false, "not the password", false},
};

class KeysDerivedAhead : public LoadTest, public ::testing::WithParamInterface<AheadCase> {};

TEST_P(KeysDerivedAhead, LoadAsOnOneThread) {
  const AheadCase& shape = GetParam();
  if (shape.models < 0) {
    // The end record of an archive without entries.
    std::vector<std::uint8_t> empty(22, 0);
    empty[0] = 'P', empty[1] = 'K', empty[2] = 5, empty[3] = 6;
    game->writeDataFile("data.pkg", empty);
  } else {
    std::vector<std::shared_ptr<QKModel>> models = {QKModelGeneralSettings::getInstance()};
    for (int i = 0; i < shape.models; ++i) models.push_back(add("QKModelFont", "font " + std::to_string(i)));
    std::vector<QKPackFile> files =
        shape.models == 0 ? std::vector<QKPackFile>{makePackFiles(models).front()} : makePackFiles(models);
    if (shape.extraFolder) files.push_back({"media/", {}});
    writePackageArchive(game->packagePath(), files, QKPackageEncryption::kAes256,
                        QKModelController::decodeArchivePassword(qkStoredPassword()));
  }
  controller()->clear();
  rebuildKeyDictionary({});
  const std::string password = shape.password ? storedFormOf(shape.password) : qkStoredPassword();

  const LoadRecord alone = recordLoad(0, password);
  const LoadRecord ahead = recordLoad(3, password);
  EXPECT_EQ(alone.mostWorkers, 0u);
  EXPECT_EQ(ahead.mostWorkers > 0, shape.derivesAhead);
  EXPECT_EQ(ahead.models, alone.models);
  EXPECT_EQ(ahead.progress, alone.progress);
  EXPECT_EQ(ahead.log, alone.log);
  EXPECT_EQ(ahead.failed, alone.failed);
  EXPECT_EQ(ahead.error, alone.error);
  if (shape.derivesAhead) {
    EXPECT_EQ(ahead.models.size(), static_cast<std::size_t>(shape.models) + 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Packages, KeysDerivedAhead, ::testing::ValuesIn(kAheadCases),
                         [](const auto& info) { return std::string(info.param.name); });

std::size_t threadsOfTheProcess() {
  return static_cast<std::size_t>(
      std::distance(std::filesystem::directory_iterator("/proc/self/task"), std::filesystem::directory_iterator()));
}

// The player quits while the package loads: the loading thread stops between two packs and
// the threads deriving keys ahead of its walk end with it. A load started again afterwards
// (the steps go on) still reads every pack.
TEST_F(LoadTest, StoppingTheKeyDerivationInTheMiddleOfALoadLeavesNoThread) {
  std::vector<std::shared_ptr<QKModel>> models = {QKModelGeneralSettings::getInstance()};
  for (int i = 0; i < 60; ++i) models.push_back(add("QKModelFont", "font " + std::to_string(i)));
  const std::vector<std::string> written = writeGame(models, TestStorage::kAes);
  const std::size_t threadsBefore = threadsOfTheProcess();
  QKArchiveReader::setKeyDerivationWorkers(2);
  controller()->setArchiveMode(true);
  ASSERT_TRUE(controller()->openPackage("data/data.pkg", qkStoredPassword()));
  controller()->clear();
  for (int step = 0; step < 5; ++step) ASSERT_FALSE(controller()->loadStepArchive(qkStoredPassword()));
  EXPECT_EQ(controller()->archiveReader()->keyDerivationWorkers(), 2u);
  EXPECT_EQ(threadsOfTheProcess(), threadsBefore + 2);

  controller()->archiveReader()->stopKeyDerivation();
  EXPECT_EQ(threadsOfTheProcess(), threadsBefore);
  while (!controller()->loadStepArchive(qkStoredPassword())) {
  }
  QKArchiveReader::setKeyDerivationWorkers(std::nullopt);
  EXPECT_FALSE(controller()->loadFailed()) << controller()->lastError();
  EXPECT_EQ(snapshot(), written);
  controller()->closeArchive();
  EXPECT_EQ(threadsOfTheProcess(), threadsBefore);
}

}  // namespace
