// The save data: the keys and texts it writes, what it reads back, the refill timers on a fake
// clock, the character unlocks by index, the reset, the screen play counts and the scripts'
// own settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iterator>
#include <optional>
#include <pugixml.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app/settings/QKPSettingsController.h"
#include "app/settings/QKScoreStores.h"
#include "engine/EngineTestSupport.h"
#include "engine/platform/UserDefault.h"
#include "model/QKAttributeFundamental.h"
#include "model/QKAttributeString.h"
#include "models/QKModelAssets.h"
#include "models/QKModelGeneralSettings.h"
#include "models/QKModelLevelSection.h"
#include "models/QKModelObjectStoreButtons.h"
#include "models/QKModelScene.h"
#include "models/QKModelScreenScene.h"
#include "models/QKModelScreens.h"
#include "package/QKModelController.h"
#include "support/LogCapture.h"
#include "support/SetAttribute.h"

namespace {

std::int64_t gNow = 0;
std::int64_t fakeClock() { return gNow; }

using modeltest::set;

class SaveData : public enginetest::HeadlessEngineTest {
 protected:
  void SetUp() override {
    enginetest::HeadlessEngineTest::SetUp();
    controller()->clear();
    forgetStore();
    gNow = 1000;
    QKPSettingsController::setClock(fakeClock);
    // As the player reads its store.
    engine::UserDefault::setEntryBound(&boundSaveDataEntries);
  }
  void TearDown() override {
    QKPSettingsController::destroyInstance();
    QKPSettingsController::setClock(nullptr);
    QKSettingsScripts::install(nullptr);
    engine::UserDefault::setEntryBound(nullptr);
    dataLoadedFlag = false;
    forgetStore();
    enginetest::HeadlessEngineTest::TearDown();
    controller()->clear();
  }

  static QKModelController* controller() { return QKModelController::getInstance(); }
  static QKPSettingsController* settings() { return QKPSettingsController::getInstance(); }
  static engine::UserDefault* store() { return engine::UserDefault::getInstance(); }
  static void forgetStore() {
    std::remove(engine::UserDefault::getXMLFilePath().c_str());
    engine::UserDefault::purgeSharedUserDefault();
    scoreRecords.clear();
    checkpointRecords.clear();
    lockStates().clear();
  }
  // What the next run of the program reads: the store as the file holds it.
  static engine::UserDefault* reread() {
    engine::UserDefault::purgeSharedUserDefault();
    return store();
  }
  static bool fileExists() { return std::ifstream(engine::UserDefault::getXMLFilePath()).good(); }

  static std::shared_ptr<QKModelAssetCharacter> character(const std::string& purchaseMethod) {
    std::shared_ptr<QKModelAssetCharacter> model = QKModelAssetCharacter::create();
    set<QKAttributeStringList>(*model, "Purchase Method", purchaseMethod);
    controller()->addModel(model, QKModel::kAppend);
    return model;
  }
  // A power-up and its button with a refill on a screen; the inventory seeds its count.
  static std::shared_ptr<QKModelAssetPowerup> refillablePowerup(float maxRefill) {
    std::shared_ptr<QKModelAssetPowerup> powerup = QKModelAssetPowerup::create();
    controller()->addModel(powerup, QKModel::kAppend);
    std::shared_ptr<QKModelScreen> screen = QKModelScreen::create();
    controller()->addModel(screen, QKModel::kAppend);
    std::shared_ptr<QKModelObjectButtonPowerup> button = QKModelObjectButtonPowerup::create();
    set<QKAttributeStringList>(*button, "Powerup Selection", std::to_string(powerup->id()));
    set<QKAttributeFloat>(*button, "Max Refill", maxRefill);
    screen->addChild(button, true);
    controller()->addModel(button, QKModel::kAppend);
    return powerup;
  }
};

// Scripts that keep one setting as their text.
class FakeScripts final : public QKSettingsScripts {
 public:
  bool exists() const override { return made; }
  QKScriptSettingsText settingsToJson(const std::function<std::string&()>& room) override {
    if (answer) room() = *answer;
    return {answer.has_value(), answer ? std::string() : problem};
  }
  QKScriptSettingsRestore jsonToSettings(const std::string& text) override {
    read.push_back(text);
    return restore;
  }
  void resetSettings() override { ++resets; }

  bool made = true;
  std::optional<std::string> answer;
  std::string problem = "SettingsToJSON gave undefined, not a text";
  QKScriptSettingsRestore restore;
  std::vector<std::string> read;
  int resets = 0;
};

TEST_F(SaveData, EveryKeyIsWrittenInItsFormat) {
  character("kInGameCurrency");
  character("kFree");
  character("kRewardedVideos");
  std::shared_ptr<QKModelAssetPowerup> powerup = refillablePowerup(5.0f);
  set<QKAttributeString>(*QKModelGeneralSettings::getInstance(), "KW Version", "2.4.1");
  QKPSettingsController::destroyInstance();
  settings()->setInventoryCountForId(powerup->id(), 2);
  settings()->startRefill(powerup->id(), 2, 5);
  settings()->unlockCharacter(2);
  settings()->setSelectedCharacter(1);
  settings()->setAdsRemoved(true);
  settings()->setMusicMuted(true);
  scoresForWorld("").coins.best = 4;
  checkpointRecords["Cave"].index = 3;
  lockStates()["Gate"] = true;
  FakeScripts scripts;
  scripts.answer = "{\"level\":3}";
  QKSettingsScripts::install(&scripts);
  for (const char* screen : {"Main Menu", "Shop", "Main Menu"}) QKPSettingsController::incrementScreenPlayCount(screen);
  dataLoadedFlag = true;
  LogCapture log;
  settings()->save();
  EXPECT_TRUE(log.contains("[QKPSettingsController] - save complete"));

  // The next start keeps every entry the save wrote.
  engine::UserDefault* saved = reread();
  pugi::xml_document file;
  ASSERT_TRUE(file.load_file(engine::UserDefault::getXMLFilePath().c_str()));
  int entries = 0;
  for (pugi::xml_node entry : file.child("userDefault").children("entry")) {
    ++entries;
    EXPECT_EQ(saved->getStringForKey(entry.attribute("key").value(), "(none)"), entry.attribute("value").value())
        << entry.attribute("key").value();
  }
  EXPECT_EQ(entries, 20);
  EXPECT_FALSE(log.containsFragment("never reads"));
  EXPECT_EQ(saved->getIntegerForKey("ScreenPlayed-Main_Menu"), 2);
  const std::string id = std::to_string(powerup->id());
  EXPECT_EQ(saved->getStringForKey("KW_Version"), "2.4.1");
  EXPECT_EQ(saved->getStringForKey("QKP_Scores"), "<qkp_score_global>:0 0 0 0 0 0 4 0 0");
  EXPECT_EQ(saved->getStringForKey("QKP_LockStates"), "Gate:1");
  EXPECT_EQ(saved->getStringForKey("PQK_Checkpoints"), "Cave:0 0 0 0 0 3");
  EXPECT_EQ(saved->getIntegerForKey("QKP_RefillPowerup_count"), 1);
  EXPECT_EQ(saved->getStringForKey("QKP_RefillPowerup_0"), id + ":5:120:1000");
  EXPECT_EQ(saved->getIntegerForKey("QKP_Inventory_count"), 1);
  EXPECT_EQ(saved->getStringForKey("QKP_Inventory_0"), id + ":2");
  // The characters by index: the first always, the free one, and the one bought.
  EXPECT_EQ(saved->getIntegerForKey("QKP_Characters_count"), 3);
  EXPECT_EQ(saved->getStringForKey("QKP_Character_0"), "0:1");
  EXPECT_EQ(saved->getStringForKey("QKP_Character_1"), "1:1");
  EXPECT_EQ(saved->getStringForKey("QKP_Character_2"), "2:1");
  EXPECT_EQ(saved->getIntegerForKey("QKP_selectedCharacter"), 1);
  EXPECT_TRUE(saved->getBoolForKey("QKP_removeAds"));
  EXPECT_FALSE(saved->getBoolForKey("QKP_fullscreen"));
  EXPECT_FALSE(saved->getBoolForKey("QKP_muteEffectsSound"));
  EXPECT_TRUE(saved->getBoolForKey("QKP_muteBackgroundSound"));
  EXPECT_EQ(saved->getStringForKey("SettingsJS"), "{\"level\":3}");
}

// Entries the game never reads (an older or newer player's keys, a numbered entry past its
// count) are kept up to a small total; past it the file is kept aside whole with one line naming
// the first left out, the start reads the rest, and the next save writes no more of them.
struct UnreadEntriesCase {
  const char* name;
  int smallKeys;           // "Older_N" with a value of 20 bytes
  std::size_t largeBytes;  // a value of an unknown key, when not 0
  std::size_t pastCount;   // a "QKP_Inventory_1" of this size past a count of 1, when not 0
  std::size_t leftOut;     // entries left out
  const char* firstLeftOut;
};

const UnreadEntriesCase kUnreadEntries[] = {
    {"AFewHundredSmallKeysAreKept", 256, 0, 0, 0, ""},
    {"SmallKeysPastTheTotal", 300, 0, 0, 300 - kUnreadEntriesKept, "Older_256"},
    {"ALargeKey", 3, 200 * 1024, 0, 1, "Newer"},
    {"ASmallInventoryEntryPastItsCountIsKept", 0, 0, 8, 0, ""},
    {"ALargeInventoryEntryPastItsCount", 0, 0, 1024 * 1024, 1, "QKP_Inventory_1"},
};

class UnreadEntries : public SaveData, public ::testing::WithParamInterface<UnreadEntriesCase> {};

TEST_P(UnreadEntries, AreKeptUpToASmallTotalAndTheRestIsSetAsideInOneLine) {
  const UnreadEntriesCase& c = GetParam();
  const std::string path = engine::UserDefault::getXMLFilePath();
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().filename().string().rfind("UserDefault.xml.damaged-", 0) == 0) std::filesystem::remove(entry);
  }
  {
    std::ofstream file(path);
    file << "<userDefault>\n<entry key='QKP_fullscreen' value='true'/>\n";
    file << "<entry key='QKP_Inventory_count' value='1'/><entry key='QKP_Inventory_0' value='7:3'/>\n";
    file << "<entry key='ScreenPlayed-Shop' value='4'/><entry key='SettingsJS' value='{\"level\":3}'/>\n";
    for (int n = 0; n < c.smallKeys; ++n) {
      file << "<entry key='Older_" << std::setw(3) << std::setfill('0') << n << "' value='" << std::string(20, 'v')
           << "'/>\n";
    }
    if (c.largeBytes != 0) file << "<entry key='Newer' value='" << std::string(c.largeBytes, 'n') << "'/>\n";
    if (c.pastCount != 0) file << "<entry key='QKP_Inventory_1' value='" << std::string(c.pastCount, '8') << "'/>\n";
    file << "</userDefault>\n";
  }
  const std::string stored = [&path] {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  LogCapture log;
  reread();
  FakeScripts scripts;
  QKSettingsScripts::install(&scripts);
  settings()->load();

  // The player's own entries load.
  EXPECT_TRUE(settings()->isFullscreen());
  EXPECT_EQ(settings()->inventoryCountForId(7), 3);
  EXPECT_EQ(QKPSettingsController::screenPlayCount("Shop"), 4);
  EXPECT_EQ(scripts.read, std::vector<std::string>{"{\"level\":3}"});
  std::vector<std::filesystem::path> kept;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().filename().string().rfind("UserDefault.xml.damaged-", 0) == 0) kept.push_back(entry.path());
  }
  const std::vector<std::string> lines = log.lines();
  const auto said = std::count_if(lines.begin(), lines.end(),
                                  [](const std::string& line) { return line.find("never reads") != line.npos; });
  if (c.leftOut == 0) {
    EXPECT_EQ(said, 0) << ::testing::PrintToString(lines);
    EXPECT_TRUE(kept.empty());
  } else {
    ASSERT_EQ(said, 1) << ::testing::PrintToString(lines);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_TRUE(log.containsFragment("[UserDefault] " + path + " holds " + std::to_string(c.leftOut) + " entries ("))
        << ::testing::PrintToString(lines);
    EXPECT_TRUE(log.containsFragment("the first \"" + std::string(c.firstLeftOut) + "\""))
        << ::testing::PrintToString(lines);
    EXPECT_TRUE(log.containsFragment("the file is kept as " + kept[0].string() + ", and the game starts without them"));
    std::ifstream in(kept[0], std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), stored);
  }

  // The next save writes what the store kept, and the next start keeps all of it.
  dataLoadedFlag = true;
  scripts.answer = "{\"level\":4}";
  settings()->save();
  log.clear();
  engine::UserDefault* saved = reread();
  EXPECT_FALSE(log.containsFragment("never reads"));
  EXPECT_EQ(saved->getStringForKey("Older_000").size(), c.smallKeys > 0 ? 20u : 0u);
  EXPECT_EQ(saved->getStringForKey("Older_255").size(), c.smallKeys > 255 ? 20u : 0u);
  EXPECT_EQ(saved->getStringForKey("Older_256"), "");
  EXPECT_EQ(saved->getStringForKey("Newer"), "");
  EXPECT_EQ(saved->getStringForKey("QKP_Inventory_1").size(), c.pastCount <= 8 ? c.pastCount : 0u);
  EXPECT_TRUE(saved->getBoolForKey("QKP_fullscreen"));
  EXPECT_EQ(saved->getStringForKey("SettingsJS"), "{\"level\":4}");
  EXPECT_LT(std::filesystem::file_size(path), 32u * 1024u);
}

INSTANTIATE_TEST_SUITE_P(SaveData, UnreadEntries, ::testing::ValuesIn(kUnreadEntries),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SaveData, AShorterSaveLeavesTheOldNumberedEntriesWhichLoadingIgnores) {
  dataLoadedFlag = true;
  for (std::uint32_t id = 1; id <= 5; ++id) settings()->setInventoryCountForId(id, 10);
  settings()->save();
  QKPSettingsController::destroyInstance();
  for (std::uint32_t id = 101; id <= 103; ++id) settings()->setInventoryCountForId(id, 1);
  settings()->save();

  engine::UserDefault* saved = reread();
  EXPECT_EQ(saved->getIntegerForKey("QKP_Inventory_count"), 3);
  EXPECT_EQ(saved->getStringForKey("QKP_Inventory_3"), "4:10");
  EXPECT_EQ(saved->getStringForKey("QKP_Inventory_4"), "5:10");
  QKPSettingsController::destroyInstance();
  settings()->load();
  EXPECT_EQ(settings()->inventoryCountForId(101), 1);
  EXPECT_EQ(settings()->inventoryCountForId(4), 0);
}

TEST_F(SaveData, NothingIsWrittenBeforeLoadingHasFinished) {
  LogCapture log;
  settings()->setAdsRemoved(true);
  settings()->save();
  EXPECT_TRUE(log.contains("[QKPSettingsController] - save while not loaded  = reset - issue prevented"));
  EXPECT_FALSE(log.contains("[QKPSettingsController] - save complete"));
  EXPECT_FALSE(fileExists());
  EXPECT_FALSE(reread()->getBoolForKey("QKP_removeAds"));
}

TEST_F(SaveData, ASaveThatCannotBeWrittenGivesTheReasonAndIsNotComplete) {
  store();  // read while the file's place is free
  const std::string path = engine::UserDefault::getXMLFilePath();
  std::filesystem::create_directories(path + "/taken");  // a folder where the file goes
  dataLoadedFlag = true;
  LogCapture log;
  settings()->save();
  std::filesystem::remove_all(path);
  EXPECT_TRUE(log.containsFragment("could not save " + path + ": Is a directory"));
  EXPECT_FALSE(log.containsFragment("save complete"));
}

TEST_F(SaveData, AFreshStoreLoadsTheDefaults) {
  character("kInGameCurrency");
  character("kFree");
  character("kWebLink");
  std::shared_ptr<QKModelAssetPowerup> powerup = refillablePowerup(3.0f);
  LogCapture log;
  settings()->load();
  // Nothing stored yet is no error.
  EXPECT_FALSE(log.containsFragment("error Loading JS"));
  EXPECT_EQ(settings()->inventoryCountForId(powerup->id()), 3);
  EXPECT_EQ(settings()->selectedCharacter(), 0);
  EXPECT_FALSE(settings()->isAdsRemoved());
  EXPECT_FALSE(settings()->isFullscreen());
  EXPECT_FALSE(settings()->isEffectsMuted());
  EXPECT_FALSE(settings()->isMusicMuted());
  EXPECT_TRUE(settings()->isCharacterUnlocked(0));
  EXPECT_TRUE(settings()->isCharacterUnlocked(1));
  EXPECT_FALSE(settings()->isCharacterUnlocked(2));
  EXPECT_FALSE(settings()->isCharacterUnlocked(7));
}

TEST_F(SaveData, FlagsAndUnlocksSurviveASaveAndTheNextRun) {
  character("kInGameCurrency");
  character("kInAppPurchase");
  dataLoadedFlag = true;
  settings()->unlockCharacter(1);
  settings()->setFullscreen(true);
  settings()->setEffectsMuted(true);
  settings()->save();
  QKPSettingsController::destroyInstance();
  reread();
  EXPECT_FALSE(settings()->isCharacterUnlocked(1));
  settings()->load();
  EXPECT_TRUE(settings()->isCharacterUnlocked(1));
  EXPECT_TRUE(settings()->isFullscreen());
  EXPECT_TRUE(settings()->isEffectsMuted());
  EXPECT_FALSE(settings()->isMusicMuted());
}

struct SelectionCase {
  const char* name;
  int saved;
  int loaded;
};

const SelectionCase kSelections[] = {
    {"InTheList", 1, 1},
    {"PastTheEnd", 2, -1},
    {"Negative", -3, -1},
};

class SavedSelection : public SaveData, public ::testing::WithParamInterface<SelectionCase> {};

TEST_P(SavedSelection, AnIndexOutsideTheCharacterListSelectsNone) {
  character("kFree");
  character("kFree");
  store()->setIntegerForKey("QKP_selectedCharacter", GetParam().saved);
  settings()->load();
  EXPECT_EQ(settings()->selectedCharacter(), GetParam().loaded);
}

INSTANTIATE_TEST_SUITE_P(SaveData, SavedSelection, ::testing::ValuesIn(kSelections),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SaveData, DamagedNumberedEntriesReadTheirMissingFieldsAsZero) {
  store()->setIntegerForKey("QKP_Inventory_count", 2);
  store()->setStringForKey("QKP_Inventory_0", "17");
  store()->setStringForKey("QKP_Inventory_1", "x:y");
  store()->setIntegerForKey("QKP_RefillPowerup_count", 1);
  store()->setStringForKey("QKP_RefillPowerup_0", "9:4");
  settings()->load();
  EXPECT_EQ(settings()->inventoryCountForId(17), 0);
  EXPECT_EQ(settings()->inventoryCountForId(0), 0);
  ASSERT_EQ(settings()->refillTimers().count(9), 1u);
  EXPECT_EQ(settings()->refillTimers().at(9).max, 4);
  EXPECT_EQ(settings()->refillTimers().at(9).duration, 0);
}

// The three kinds of numbered entries, each with three entries "10:1", "11:1" and "12:1" (ids or
// keys 10 to 12) under a count that the case sets.
struct NumberedKind {
  const char* countKey;
  const char* entryPrefix;
  // True when the load read the entry of the id.
  bool (*read)(std::uint32_t id);
};

const NumberedKind kRefills{"QKP_RefillPowerup_count", "QKP_RefillPowerup_", [](std::uint32_t id) {
                              return QKPSettingsController::getInstance()->refillTimers().count(id) == 1;
                            }};
const NumberedKind kInventory{"QKP_Inventory_count", "QKP_Inventory_", [](std::uint32_t id) {
                                return QKPSettingsController::getInstance()->inventoryCountForId(id) == 1;
                              }};
const NumberedKind kCharacters{"QKP_Characters_count", "QKP_Character_", [](std::uint32_t id) {
                                 return QKPSettingsController::getInstance()->isCharacterUnlocked(static_cast<int>(id));
                               }};

struct StoredCountCase {
  const char* name;
  const NumberedKind* kind;
  const char* storedCount;
  int read;
  bool damaged;
};

const StoredCountCase kStoredCounts[] = {
    {"RefillsFarPastTheEntries", &kRefills, "2000000000", 3, true},
    {"InventoryFarPastTheEntries", &kInventory, "2000000000", 3, true},
    {"CharactersFarPastTheEntries", &kCharacters, "2147483647", 3, true},
    {"InventoryOnePastTheEntries", &kInventory, "4", 3, true},
    {"NegativeInventory", &kInventory, "-1", 0, true},
    {"InventoryOfEveryEntry", &kInventory, "3", 3, false},
    // A shorter save leaves older entries behind it.
    {"InventoryBelowTheEntries", &kInventory, "2", 2, false},
};

class StoredCount : public SaveData, public ::testing::WithParamInterface<StoredCountCase> {};

TEST_P(StoredCount, IsBoundedByTheEntriesTheFileHoldsAndTheRestLoads) {
  const NumberedKind& kind = *GetParam().kind;
  {
    // Written as a file, as a damaged save would lie on disk.
    std::ofstream file(engine::UserDefault::getXMLFilePath());
    file << "<userDefault>\n<entry key=\"" << kind.countKey << "\" value=\"" << GetParam().storedCount << "\"/>\n";
    for (int n = 0; n < 3; ++n) {
      file << "<entry key=\"" << kind.entryPrefix << n << "\" value=\"" << 10 + n << ":1\"/>\n";
    }
    file << "<entry key=\"QKP_fullscreen\" value=\"true\"/>\n</userDefault>\n";
  }
  reread();
  LogCapture log;
  settings()->load();
  int read = 0;
  for (std::uint32_t id = 10; id <= 12; ++id) read += kind.read(id) ? 1 : 0;
  EXPECT_EQ(read, GetParam().read);
  EXPECT_TRUE(settings()->isFullscreen());
  const std::vector<std::string> lines = log.lines();
  const auto damageLines = std::count_if(lines.begin(), lines.end(),
                                         [](const std::string& line) { return line.find("is damaged") != line.npos; });
  EXPECT_EQ(damageLines, GetParam().damaged ? 1 : 0) << ::testing::PrintToString(lines);
}

INSTANTIATE_TEST_SUITE_P(SaveData, StoredCount, ::testing::ValuesIn(kStoredCounts),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SaveData, EveryDamagedCountIsNamedInOneLine) {
  for (const char* key : {"QKP_RefillPowerup_count", "QKP_Inventory_count", "QKP_Characters_count"}) {
    store()->setIntegerForKey(key, 1000000);
  }
  store()->setStringForKey("QKP_Inventory_0", "5:2");
  LogCapture log;
  settings()->load();
  EXPECT_EQ(settings()->inventoryCountForId(5), 2);
  EXPECT_TRUE(
      log.containsFragment("(QKP_RefillPowerup_count 1000000 for 0 entries, QKP_Inventory_count 1000000 for 1 "
                           "entries, QKP_Characters_count 1000000 for 0 entries): the rest of it loads"))
      << ::testing::PrintToString(log.lines());
  // Read again (the end of loading, the foreground), the same damage is not said again.
  log.clear();
  settings()->load();
  EXPECT_FALSE(log.containsFragment("is damaged"));
}

TEST_F(SaveData, ARefillOfTwoMinutesFillsUpToItsMaxOverTwoPeriods) {
  const std::uint32_t id = 42;
  settings()->setInventoryCountForId(id, 1);
  settings()->startRefill(id, 2, 3);
  EXPECT_EQ(settings()->refillSecondsLeft(id), 120);

  gNow += 119;
  settings()->refillTick();
  EXPECT_EQ(settings()->inventoryCountForId(id), 1);
  EXPECT_EQ(settings()->refillSecondsLeft(id), 1);
  // The scheduler ticks the refills once a second.
  gNow += 1;
  frames(61);
  EXPECT_EQ(settings()->inventoryCountForId(id), 2);
  EXPECT_EQ(settings()->refillSecondsLeft(id), 120);

  // A second start while the timer runs changes nothing.
  settings()->startRefill(id, 10, 9);
  EXPECT_EQ(settings()->refillTimers().at(id).max, 3);

  gNow += 120;
  settings()->refillTick();
  EXPECT_EQ(settings()->inventoryCountForId(id), 3);
  EXPECT_TRUE(settings()->refillTimers().empty());
  EXPECT_EQ(settings()->refillSecondsLeft(id), 0);
  // At its max no timer starts.
  settings()->startRefill(id, 2, 3);
  EXPECT_TRUE(settings()->refillTimers().empty());
}

TEST_F(SaveData, AResetRelocksWhatIsNotFreeClearsTheInventoryAndDeletesTheFile) {
  character("kInGameCurrency");
  character("kInAppPurchase");
  character("kFree");
  std::shared_ptr<QKModelAssetPowerup> powerup = refillablePowerup(2.0f);
  dataLoadedFlag = true;
  settings()->unlockCharacter(1);
  settings()->setSelectedCharacter(1);
  settings()->setInventoryCountForId(powerup->id(), 0);
  settings()->setInventoryCountForId(77, 5);
  settings()->startRefill(powerup->id(), 1, 2);
  settings()->setMusicMuted(true);
  settings()->save();
  ASSERT_TRUE(fileExists());

  settings()->reset(true);
  EXPECT_FALSE(fileExists());
  EXPECT_EQ(store()->getIntegerForKey("QKP_Inventory_count"), 0);
  EXPECT_TRUE(settings()->isCharacterUnlocked(0));
  EXPECT_FALSE(settings()->isCharacterUnlocked(1));
  EXPECT_TRUE(settings()->isCharacterUnlocked(2));
  EXPECT_EQ(settings()->selectedCharacter(), 0);
  EXPECT_TRUE(settings()->refillTimers().empty());
  EXPECT_EQ(settings()->inventoryCountForId(powerup->id()), 2);
  EXPECT_EQ(settings()->inventoryCountForId(77), 0);
  // The flags stay.
  EXPECT_TRUE(settings()->isMusicMuted());
}

TEST_F(SaveData, ScreenPlaysCountUnderTheNameWithBlanksMadeUnderscores) {
  QKPSettingsController::incrementScreenPlayCount("Level 1");
  QKPSettingsController::incrementScreenPlayCount("Level 1");
  // A name the XML of the file must escape.
  const std::string awkward = "<Boss & \"Friends\">";
  QKPSettingsController::incrementScreenPlayCount(awkward);

  engine::UserDefault* saved = reread();
  EXPECT_EQ(saved->getIntegerForKey("ScreenPlayed-Level_1"), 2);
  EXPECT_EQ(QKPSettingsController::screenPlayCount("Level 1"), 2);
  EXPECT_EQ(QKPSettingsController::screenPlayCount(awkward), 1);
  EXPECT_EQ(QKPSettingsController::screenPlayCount("Level 2"), 0);
  pugi::xml_document document;
  EXPECT_TRUE(document.load_file(engine::UserDefault::getXMLFilePath().c_str()));
}

TEST_F(SaveData, TheScriptsKeepTheirOwnSettings) {
  dataLoadedFlag = true;
  {
    LogCapture log;
    settings()->save();
    EXPECT_TRUE(log.contains("save JS error"));
  }
  FakeScripts scripts;
  QKSettingsScripts::install(&scripts);
  scripts.answer = "{\"level\":3}";
  {
    LogCapture log;
    settings()->save();
    EXPECT_TRUE(log.contains("save: {\"level\":3}"));
  }
  // A function that gives no text leaves the stored one.
  scripts.answer.reset();
  settings()->save();
  EXPECT_EQ(reread()->getStringForKey("SettingsJS"), "{\"level\":3}");

  settings()->load();
  EXPECT_EQ(scripts.read, std::vector<std::string>{"{\"level\":3}"});
  settings()->reset(false);
  EXPECT_EQ(scripts.resets, 1);
  scripts.made = false;
  settings()->reset(false);
  EXPECT_EQ(scripts.resets, 1);

  // An empty stored text is given to no one.
  store()->setStringForKey("SettingsJS", "");
  LogCapture log;
  settings()->load();
  EXPECT_TRUE(log.contains("error Loading JS"));
  EXPECT_EQ(scripts.read.size(), 1u);
}

TEST_F(SaveData, ScriptSettingsThatCannotBeSavedAreSaidOnceAndTheRestIsSaved) {
  FakeScripts scripts;
  QKSettingsScripts::install(&scripts);
  dataLoadedFlag = true;
  scripts.answer = "{\"level\":3}";
  settings()->save();
  scripts.answer.reset();
  scripts.problem = "TypeError: cyclic object value";
  settings()->setMusicMuted(true);
  const std::string said =
      "[QKPSettingsController] the scripts' settings were not saved (TypeError: cyclic object "
      "value): " +
      engine::UserDefault::getXMLFilePath() + " keeps the ones saved before";
  {
    LogCapture log;
    settings()->save();
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"[QKPSettingsController] - save", "save JS error", said}));
  }
  EXPECT_EQ(reread()->getStringForKey("SettingsJS"), "{\"level\":3}");
  EXPECT_TRUE(reread()->getBoolForKey("QKP_muteBackgroundSound"));
  {
    // A game may save often: the same failure again is not explained again.
    LogCapture log;
    settings()->save();
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"[QKPSettingsController] - save", "save JS error"}));
  }
  scripts.answer = "{}";
  {
    LogCapture log;
    settings()->save();
    EXPECT_TRUE(log.contains("[QKPSettingsController] - save complete"));
  }
  // Once saved, the next failure is said again.
  scripts.answer.reset();
  LogCapture log;
  settings()->save();
  EXPECT_TRUE(log.contains(said));
  EXPECT_FALSE(log.containsFragment("save complete"));
}

TEST_F(SaveData, TwoReasonsForNotSavingTheScriptSettingsInTurnAreEachSaidOnce) {
  FakeScripts scripts;
  QKSettingsScripts::install(&scripts);
  dataLoadedFlag = true;
  scripts.answer = "{}";
  settings()->save();  // saved: no reason said since
  scripts.answer.reset();
  LogCapture log;
  for (int save = 0; save < 6; ++save) {
    scripts.problem = save % 2 == 0 ? "TypeError: cyclic object value" : "script ran too long";
    settings()->save();
  }
  const std::vector<std::string> lines = log.lines();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& line) { return line.find("were not saved (") != std::string::npos; }),
            2)
      << ::testing::PrintToString(lines);
  EXPECT_TRUE(log.containsFragment("were not saved (TypeError: cyclic object value)"));
  EXPECT_TRUE(log.containsFragment("were not saved (script ran too long)"));
}

// A game that fails to save for ever new reasons (a text of its own each time) is told a few of
// them, then no more until a save succeeds.
TEST_F(SaveData, EverNewReasonsForNotSavingTheScriptSettingsAreSaidEightTimes) {
  FakeScripts scripts;
  QKSettingsScripts::install(&scripts);
  dataLoadedFlag = true;
  scripts.answer = "{}";
  settings()->save();
  scripts.answer.reset();
  const auto said = [](const LogCapture& log) {
    const std::vector<std::string> lines = log.lines();
    return std::count_if(lines.begin(), lines.end(),
                         [](const std::string& line) { return line.find("were not saved (") != std::string::npos; });
  };
  {
    LogCapture log;
    for (int save = 0; save < 30; ++save) {
      scripts.problem = "Error: frame " + std::to_string(save);
      settings()->save();
    }
    EXPECT_EQ(said(log), 8) << ::testing::PrintToString(log.lines());
    EXPECT_TRUE(log.containsFragment("were not saved (Error: frame 7)"));
    EXPECT_FALSE(log.containsFragment("were not saved (Error: frame 8)"));
  }
  // Saved once: the next reasons are said again.
  scripts.answer = "{}";
  settings()->save();
  scripts.answer.reset();
  LogCapture log;
  settings()->save();
  EXPECT_EQ(said(log), 1) << ::testing::PrintToString(log.lines());
}

// A return to the foreground reads the save data again but leaves the scripts' settings as the
// running game has them (the step before it saved them): nothing is given to the scripts, nothing
// reset, whatever the store holds; the rest of the save data is read.
TEST_F(SaveData, ALoadThatKeepsTheRunningGameLeavesTheScriptSettingsAlone) {
  store()->setStringForKey("SettingsJS", "{\"level\":3}");
  store()->setBoolForKey("QKP_muteEffectsSound", true);
  ASSERT_TRUE(store()->flush());
  settings();  // made first: making it resets the scripts' settings
  FakeScripts scripts;
  QKSettingsScripts::install(&scripts);
  settings()->load(QKPSettingsController::ScriptSettingsLoad::kKeepRunning);
  EXPECT_TRUE(scripts.read.empty()) << ::testing::PrintToString(scripts.read);
  EXPECT_EQ(scripts.resets, 0);
  EXPECT_TRUE(settings()->isEffectsMuted());
  // Nor when the stored text is one the scripts could not take.
  store()->setStringForKey("SettingsJS", "{\"a\":\"" + std::string(kScriptSettingsMaxBytes, 'x') + "\"}");
  {
    LogCapture log;
    settings()->load(QKPSettingsController::ScriptSettingsLoad::kKeepRunning);
    EXPECT_FALSE(log.containsFragment("the scripts' settings stored in")) << ::testing::PrintToString(log.lines());
  }
  EXPECT_TRUE(scripts.read.empty());
  EXPECT_EQ(scripts.resets, 0);
  // The start-up's load gives them the stored text.
  store()->setStringForKey("SettingsJS", "{\"level\":3}");
  settings()->load();
  EXPECT_EQ(scripts.read, std::vector<std::string>{"{\"level\":3}"});
}

// A stored scripts' settings text that the scripts cannot take: the load says so in one line that
// names the store's file whole (its folder here is longer than a cut log line) and the scripts'
// reason, the game starts without them, and the text is never lost.
struct UnreadableScriptSettingsCase {
  const char* name;
  // Done once the store has read its file.
  void (*arrange)(const std::string& path);
  // What the line says after the reason.
  const char* says;
  bool keptAside;
  // The run's saves leave the stored text as it is, since it is nowhere else.
  bool held;
};

const UnreadableScriptSettingsCase kUnreadableScriptSettings[] = {
    {"KeptAside", [](const std::string&) {}, ": the file is kept as ", true, false},
    {"FileGoneSinceItWasRead", [](const std::string& path) { std::filesystem::remove(path); },
     " and the file cannot be kept aside (No such file or directory): the game starts without them, and this run "
     "does not save over them",
     false, true},
    {"SaveDataOfAnotherCopy", [](const std::string&) { engine::UserDefault::setWritable(false); },
     "): the game starts without them", false, false},
};

class UnreadableScriptSettings : public SaveData, public ::testing::WithParamInterface<UnreadableScriptSettingsCase> {
 protected:
  void SetUp() override {
    SaveData::SetUp();
    previousPath_ = engine::UserDefault::getXMLFilePath();
    folder_ = std::filesystem::path(previousPath_).parent_path() / GetParam().name / std::string(150, 'd') /
              std::string(150, 'e');
    std::filesystem::create_directories(folder_);
    engine::UserDefault::setXMLFilePath((folder_ / "UserDefault.xml").string());
  }
  void TearDown() override {
    engine::UserDefault::setWritable(true);
    SaveData::TearDown();
    engine::UserDefault::setXMLFilePath(previousPath_);
    std::filesystem::remove_all(std::filesystem::path(previousPath_).parent_path() / GetParam().name);
  }
  std::vector<std::string> keptFiles() const {
    std::vector<std::string> kept;
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
      if (entry.path().filename().string().rfind("UserDefault.xml.damaged-", 0) == 0) kept.push_back(entry.path());
    }
    return kept;
  }
  static std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::string previousPath_;
  std::filesystem::path folder_;
};

TEST_P(UnreadableScriptSettings, AreSaidInOneLineAndNeverLost) {
  const UnreadableScriptSettingsCase& c = GetParam();
  const std::string path = engine::UserDefault::getXMLFilePath();
  const std::string stored =
      "<userDefault>\n<entry key=\"QKP_fullscreen\" value=\"true\"/>\n<entry key=\"SettingsJS\" value=\"[1, "
      "2\"/>\n</userDefault>\n";
  std::ofstream(path, std::ios::binary) << stored;
  reread();
  settings();
  c.arrange(path);
  FakeScripts scripts;
  QKSettingsScripts::install(&scripts);
  // A script's reason is its own text: several lines, and long.
  scripts.restore = {QKScriptSettingsRestore::Outcome::kRefused,
                     "SyntaxError: JSON.parse: end of data\nafter the array " + std::string(400, 'x')};
  LogCapture log;
  settings()->load();

  EXPECT_EQ(scripts.read, std::vector<std::string>{"[1, 2"});
  EXPECT_EQ(scripts.resets, 1) << "the game starts without them";
  EXPECT_TRUE(settings()->isFullscreen());
  std::vector<std::string> said;
  for (const std::string& line : log.lines()) {
    if (line.find("the scripts' settings stored in") != std::string::npos) said.push_back(line);
  }
  ASSERT_EQ(said.size(), 1u) << ::testing::PrintToString(log.lines());
  const std::string prefix = "[QKPSettingsController] the scripts' settings stored in " + path +
                             " cannot be read (SyntaxError: JSON.parse: end of data after the array xxx";
  EXPECT_EQ(said[0].rfind(prefix, 0), 0u) << said[0];
  EXPECT_NE(said[0].find("xxx...)"), std::string::npos) << "the reason cut short: " << said[0];
  EXPECT_NE(said[0].find(c.says), std::string::npos) << said[0];
  const std::vector<std::string> kept = keptFiles();
  ASSERT_EQ(kept.size(), c.keptAside ? 1u : 0u);
  if (c.keptAside) {
    EXPECT_TRUE(said[0].ends_with(": the file is kept as " + kept[0] + ", and the game starts without them"))
        << said[0];
    EXPECT_EQ(read(kept[0]), stored);
  }

  // The launch makes the controller anew and reads the save data again: the text is not read again.
  QKPSettingsController::destroyInstance();
  log.clear();
  settings()->load();
  EXPECT_EQ(scripts.read.size(), 1u);
  EXPECT_FALSE(log.containsFragment("the scripts' settings stored in"));

  dataLoadedFlag = true;
  scripts.answer = "{}";
  settings()->save();
  if (c.keptAside) {
    EXPECT_EQ(reread()->getStringForKey("SettingsJS"), "{}");
    EXPECT_EQ(read(kept[0]), stored);
  } else if (c.held) {
    EXPECT_EQ(reread()->getStringForKey("SettingsJS"), "[1, 2");
    EXPECT_TRUE(
        log.containsFragment("the scripts' settings were not saved (the stored ones could not be read nor "
                             "kept aside)"));
    EXPECT_FALSE(log.containsFragment("save complete"));
  } else {
    EXPECT_EQ(read(path), stored);
  }
}

INSTANTIATE_TEST_SUITE_P(SaveData, UnreadableScriptSettings, ::testing::ValuesIn(kUnreadableScriptSettings),
                         [](const auto& info) { return std::string(info.param.name); });

// A restore the host stopped (a quit, the call budget) or did not make says nothing of the text:
// nothing is set aside, the game goes on without it, and no save writes over it until a later load
// restores it.
TEST_F(SaveData, AStoppedRestoreKeepsTheStoredSettingsUntilOneIsTaken) {
  const std::string path = engine::UserDefault::getXMLFilePath();
  store()->setStringForKey("SettingsJS", "{\"level\":3}");
  ASSERT_TRUE(store()->flush());
  settings();  // made first: making it resets the scripts' settings
  FakeScripts scripts;
  QKSettingsScripts::install(&scripts);
  scripts.restore = {QKScriptSettingsRestore::Outcome::kStopped, "script stopped: the player is quitting"};
  const std::string said = "[QKPSettingsController] the scripts' settings stored in " + path +
                           " were not restored (script stopped: the player is quitting): the game goes on without "
                           "them, and its saves keep the stored ones until they are restored";
  {
    LogCapture log;
    settings()->load();
    EXPECT_TRUE(log.contains(said)) << ::testing::PrintToString(log.lines());
    EXPECT_FALSE(log.containsFragment("cannot be read"));
  }
  EXPECT_EQ(scripts.resets, 0);
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(path).parent_path())) {
    EXPECT_EQ(entry.path().filename().string().rfind("UserDefault.xml.damaged-", 0), std::string::npos) << entry.path();
  }

  // The saves write the rest and keep the stored settings, not what the scripts hold now.
  dataLoadedFlag = true;
  scripts.answer = "{}";
  settings()->setMusicMuted(true);
  {
    LogCapture log;
    settings()->save();
    EXPECT_TRUE(
        log.contains("[QKPSettingsController] the scripts' settings were not saved (the stored ones were "
                     "not restored: script stopped: the player is quitting): " +
                     path + " keeps the ones saved before"))
        << ::testing::PrintToString(log.lines());
  }
  EXPECT_EQ(reread()->getStringForKey("SettingsJS"), "{\"level\":3}");
  EXPECT_TRUE(reread()->getBoolForKey("QKP_muteBackgroundSound"));

  // Stopped again at the next load (the launch makes the controller anew): said once.
  QKPSettingsController::destroyInstance();
  {
    LogCapture log;
    settings()->load();
    EXPECT_FALSE(log.containsFragment("the scripts' settings stored in")) << ::testing::PrintToString(log.lines());
  }
  EXPECT_EQ(scripts.read.size(), 2u);

  // Taken at a later load: the saves write the scripts' settings again.
  scripts.restore = {};
  settings()->load();
  EXPECT_EQ(scripts.read.size(), 3u);
  scripts.answer = "{\"level\":4}";
  settings()->save();
  EXPECT_EQ(reread()->getStringForKey("SettingsJS"), "{\"level\":4}");
}

// A stored text longer than any save writes is damage: refused with its line before the scripts
// see it, the file kept aside; one of the longest length a save writes is given to them.
struct StoredLengthCase {
  const char* name;
  std::size_t bytes;
  bool given;
};

const StoredLengthCase kStoredLengths[] = {
    {"TheLongestASaveWrites", kScriptSettingsMaxBytes, true},
    {"OneByteLonger", kScriptSettingsMaxBytes + 1, false},
};

// Save data whose tests set damaged files aside: the copies kept go with the test.
class SaveDataSetAside : public SaveData {
 protected:
  void TearDown() override {
    const std::filesystem::path folder = std::filesystem::path(engine::UserDefault::getXMLFilePath()).parent_path();
    SaveData::TearDown();
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      if (entry.path().filename().string().rfind("UserDefault.xml.damaged-", 0) == 0) {
        std::filesystem::remove(entry.path());
      }
    }
  }
};

class StoredScriptSettingsLength : public SaveDataSetAside, public ::testing::WithParamInterface<StoredLengthCase> {};

TEST_P(StoredScriptSettingsLength, IsRefusedPastTheLongestASaveWrites) {
  const StoredLengthCase& c = GetParam();
  const std::string path = engine::UserDefault::getXMLFilePath();
  const std::string text = "{\"a\":\"" + std::string(c.bytes - 8, 'x') + "\"}";
  ASSERT_EQ(text.size(), c.bytes);
  store()->setStringForKey("SettingsJS", text);
  ASSERT_TRUE(store()->flush());
  reread();
  FakeScripts scripts;
  QKSettingsScripts::install(&scripts);
  LogCapture log;
  settings()->load();
  EXPECT_EQ(scripts.read.size(), c.given ? 1u : 0u);
  std::vector<std::string> said;
  for (const std::string& line : log.lines()) {
    if (line.find("the scripts' settings stored in") != std::string::npos) said.push_back(line);
  }
  if (c.given) {
    EXPECT_TRUE(said.empty()) << ::testing::PrintToString(said);
    return;
  }
  ASSERT_EQ(said.size(), 1u) << ::testing::PrintToString(log.lines());
  const std::string prefix = "[QKPSettingsController] the scripts' settings stored in " + path +
                             " cannot be read (the stored text is 33554433 bytes, more than the 33554432 bytes a "
                             "save keeps): the file is kept as " +
                             path + ".damaged-";
  EXPECT_EQ(said[0].rfind(prefix, 0), 0u) << said[0];
  // The game's own settings are saved from now on.
  dataLoadedFlag = true;
  scripts.answer = "{}";
  settings()->save();
  EXPECT_EQ(reread()->getStringForKey("SettingsJS"), "{}");
}

INSTANTIATE_TEST_SUITE_P(SaveData, StoredScriptSettingsLength, ::testing::ValuesIn(kStoredLengths),
                         [](const auto& info) { return std::string(info.param.name); });

// The progress stores' texts (scores, lock states, checkpoints) are read in proportion to what a
// save of the game writes for them: every record name is a text of the game's models.
class ProgressStores : public SaveDataSetAside {
 protected:
  // Worlds of the game, each with a long name and key; the model controller then holds
  // the whole game, as at the end of loading.
  static std::vector<std::string> worlds(int count, std::size_t nameBytes) {
    std::vector<std::string> keys;
    for (int n = 0; n < count; ++n) {
      std::shared_ptr<QKModelScreenScene> screen = QKModelScreenScene::create();
      const std::string tail = "-" + std::to_string(n);
      screen->setName(std::string(nameBytes - tail.size(), 'n') + tail);
      set<QKAttributeString>(*screen, "Key", std::string(nameBytes - tail.size(), 'k') + tail);
      controller()->addModel(screen, QKModel::kAppend);
      keys.push_back(std::string(nameBytes - tail.size(), 'k') + tail);
    }
    controller()->loadState().phase = 2;
    return keys;
  }
  static std::vector<std::string> saidDamaged(const LogCapture& log) {
    std::vector<std::string> said;
    for (const std::string& line : log.lines()) {
      if (line.find("a save of this game writes") != std::string::npos) said.push_back(line);
    }
    return said;
  }
};

// "-1.2345678e+38": the widest float at the writers' 8 digits, and 15 characters at 9 digits.
constexpr float kWidest = -1.23456775e+38f;
// A checkpoint's places and distance are within what the world holds (beyond, a record is set
// aside): "-1234567.88", the widest of those at 9 digits.
constexpr float kWidestPlace = -1234567.875f;

// Scores whose every value is the widest its type prints.
void widestScores(QKScoreRecord& scores) {
  for (QKScoreCounter<int>* counter : {&scores.points, &scores.coins}) {
    counter->best = counter->total = INT32_MIN;
    counter->snapshot = std::array<int, 3>{INT32_MIN, INT32_MIN, INT32_MIN};
  }
  scores.distance.best = scores.distance.total = kWidest;
  scores.distance.snapshot = std::array<float, 3>{kWidest, kWidest, kWidest};
}

// A checkpoint at the place, of the widest index, with the most paid power-ups it keeps, each of
// the widest id and at the place.
void widestCheckpoint(QKCheckpointRecord& checkpoint, float place) {
  checkpoint.position = checkpoint.cameraPosition = engine::Vec2(place, place);
  checkpoint.distance = place;
  checkpoint.index = INT32_MIN;
  for (std::size_t n = 0; n < QKCheckpointRecord::kMostPaidPowerups; ++n) {
    checkpoint.keepPaid({UINT32_MAX - static_cast<std::uint32_t>(n), engine::Vec2(place, place)});
  }
}

// Every table filled to the most a save of the game writes, each value the widest its type
// prints: the texts are past what is always read, and the next start reads them back whole and
// without a line.
TEST_F(ProgressStores, TheLongestSaveOfTheGameIsReadBackWhole) {
  const std::vector<std::string> keys = worlds(1500, 200);
  for (const std::string& key : keys) {
    widestScores(scoresForWorld(key));
    lockStates()[key] = true;
  }
  scoresForWorld("") = scoresForWorld(keys[0]);
  // A checkpoint names its world's section by its id as an int: the widest, "-2147483648".
  for (const std::shared_ptr<QKModelScreenScene>& world : controller()->modelsOfKind<QKModelScreenScene>()) {
    if (world->key() != keys[0] && world->key() != keys[1]) continue;
    std::shared_ptr<QKModelLevelSection> section = QKModelLevelSection::create();
    section->setId(0x80000000u);
    world->addChild(section, true);
  }
  for (const std::string& key : {keys[0], keys[1]}) widestCheckpoint(checkpointRecords[key], kWidestPlace);
  const auto locks = lockStateStoreFormat();
  const auto checkpoints = checkpointStoreFormat();
  dataLoadedFlag = true;
  settings()->save();
  for (const char* key : {"QKP_Scores", "QKP_LockStates", "PQK_Checkpoints"}) {
    EXPECT_GT(reread()->getStringForKey(key).size(), 256u * 1024u) << key;
  }
  scoreRecords.clear();
  lockStates().clear();
  checkpointRecords.clear();
  QKPSettingsController::destroyInstance();
  LogCapture log;
  settings()->load();
  EXPECT_TRUE(saidDamaged(log).empty()) << ::testing::PrintToString(saidDamaged(log));
  EXPECT_EQ(scoreRecords.size(), keys.size() + 1);
  EXPECT_EQ(lockStates().size(), keys.size());
  ASSERT_EQ(checkpointRecords.size(), 2u);
  EXPECT_EQ(checkpointRecords.at(keys[1]).paidPowerups.size(), QKCheckpointRecord::kMostPaidPowerups);
  EXPECT_EQ(lockStateStoreFormat().size(), locks.size());
  EXPECT_EQ(checkpointStoreFormat().size(), checkpoints.size());
}

// The longest text a save of the loaded game may write for each store, worked out from its models:
// a record may be kept under every text they hold (each model's name and text attributes, as
// often as they hold it; checkpoints under the worlds' texts only), and each record past its name
// is at most as wide as the writer makes it with the widest values (measured from the writer);
// the scores add the global record, under a name of at most 32 bytes. A text of that length is
// read whatever it holds, with what is always read (256 KiB) on top; a byte more is damage.
struct StoreWidthCase {
  const char* key;
  // The writer's text of the widest record there is, under kRecordName, alone.
  std::string (*widestRecord)();
  // The most the save may write for it, given the models' texts and each record's width.
  std::size_t (*longest)(std::size_t width);
};

constexpr std::size_t kAlwaysRead = 256 * 1024;
constexpr char kRecordName[] = "World";

// What one record written alone takes past its name, with the ";" that would follow it.
std::size_t widthPastTheName(const std::string& written) { return written.size() - (sizeof kRecordName - 1) + 1; }

struct ModelTexts {
  std::size_t count = 0;
  std::size_t bytes = 0;
};

ModelTexts textsOf(const QKModel& model) {
  ModelTexts texts{1, model.name().size()};
  for (unsigned index = 0; index < model.attributesCount(); ++index) {
    if (const auto* text = dynamic_cast<const QKAttributeString*>(model.attributeAt(index))) {
      ++texts.count;
      texts.bytes += text->value().size();
    }
  }
  return texts;
}

ModelTexts textsOfTheGame() {
  ModelTexts texts;
  for (const std::shared_ptr<QKModel>& model : QKModelController::getInstance()->registeredModels()) {
    const ModelTexts own = textsOf(*model);
    texts.count += own.count;
    texts.bytes += own.bytes;
  }
  return texts;
}

const StoreWidthCase kStoreWidths[] = {
    {"QKP_Scores",
     [] {
       scoreRecords.clear();
       widestScores(scoresForWorld(kRecordName));
       const std::string written = scoreStoreFormat();
       scoreRecords.clear();
       return written;
     },
     [](std::size_t width) {
       const ModelTexts texts = textsOfTheGame();
       return 32 + width + texts.bytes + texts.count * width;
     }},
    {"QKP_LockStates",
     [] {
       lockStates().clear();
       lockStates()[kRecordName] = true;
       const std::string written = lockStateStoreFormat();
       lockStates().clear();
       return written;
     },
     [](std::size_t width) {
       const ModelTexts texts = textsOfTheGame();
       return texts.bytes + texts.count * width;
     }},
    {"PQK_Checkpoints",
     [] {
       checkpointRecords.clear();
       widestCheckpoint(checkpointRecords[kRecordName], kWidest);
       const std::string written = checkpointStoreFormat();
       checkpointRecords.clear();
       return written;
     },
     [](std::size_t width) {
       std::size_t longest = 0;
       for (const auto& world : QKModelController::getInstance()->modelsOfKind<QKModelScreenScene>()) {
         longest += textsOf(*world).bytes + width;
       }
       for (const auto& world : QKModelController::getInstance()->modelsOfKind<QKModelScene>()) {
         longest += textsOf(*world).bytes + width;
       }
       return longest;
     }},
};

void PrintTo(const StoreWidthCase& c, std::ostream* out) { *out << c.key; }

class StoreWidth : public ProgressStores, public ::testing::WithParamInterface<StoreWidthCase> {};

TEST_P(StoreWidth, ATextAtTheLongestASaveMayWriteIsReadAndAByteMoreIsSetAside) {
  const StoreWidthCase& c = GetParam();
  worlds(3, 40);
  const std::string written = c.widestRecord();
  const std::size_t longest = kAlwaysRead + c.longest(widthPastTheName(written));
  const std::string record = written + ";";
  // The widest record, again and again, cut at the length.
  std::string text;
  while (text.size() < longest + 1) text += record;
  for (const std::size_t length : {longest, longest + 1}) {
    SCOPED_TRACE(length);
    forgetStore();
    store()->setStringForKey(c.key, text.substr(0, length));
    ASSERT_TRUE(store()->flush());
    reread();
    QKPSettingsController::destroyInstance();
    LogCapture log;
    settings()->load();
    const std::vector<std::string> said = saidDamaged(log);
    if (length == longest) {
      EXPECT_TRUE(said.empty()) << ::testing::PrintToString(said);
    } else {
      ASSERT_EQ(said.size(), 1u) << ::testing::PrintToString(log.lines());
      EXPECT_NE(said[0].find(std::string(c.key) + " in "), std::string::npos) << said[0];
      EXPECT_NE(said[0].find(" is " + std::to_string(length) + " bytes, more than the " + std::to_string(longest) +
                             " bytes a save of this game writes"),
                std::string::npos)
          << said[0];
    }
  }
}

INSTANTIATE_TEST_SUITE_P(SaveData, StoreWidth, ::testing::ValuesIn(kStoreWidths),
                         [](const auto& info) { return std::string(info.param.key); });

// A text longer than any save of the game writes for its key is damage: one line names the key,
// the file is kept aside as it was, the rest loads, and the next save writes the game's own text
// and the scripts' settings.
struct DamagedStoreCase {
  const char* key;
  const char* record;     // repeated to a text of 8 MiB
  std::size_t (*held)();  // the records its table holds after the load
};

const DamagedStoreCase kDamagedStores[] = {
    {"QKP_Scores", "w:1 1 0 2 2 0 3 3 0;", [] { return scoreRecords.size(); }},
    {"QKP_LockStates", "Gate:1;", [] { return lockStates().size(); }},
    {"PQK_Checkpoints", "Cave:1 2 3 4 5 6;", [] { return checkpointRecords.size(); }},
};

class DamagedStore : public ProgressStores, public ::testing::WithParamInterface<DamagedStoreCase> {};

TEST_P(DamagedStore, IsSetAsideInOneLineAndTheRestLoadsAndSaves) {
  const DamagedStoreCase& c = GetParam();
  const std::string path = engine::UserDefault::getXMLFilePath();
  worlds(3, 20);
  set<QKAttributeString>(*QKModelGeneralSettings::getInstance(), "KW Version", "2.4.1");
  std::string damaged;
  while (damaged.size() < 8u * 1024u * 1024u) damaged += c.record;
  store()->setStringForKey("KW_Version", "2.4.1");
  store()->setStringForKey("QKP_Scores", "<qkp_score_global>:0 0 0 0 0 0 4 4 0");
  store()->setStringForKey("QKP_LockStates", "Door:0");
  store()->setStringForKey("PQK_Checkpoints", "Hill:7 8 0 0 9 1");
  store()->setStringForKey(c.key, damaged);
  store()->setBoolForKey("QKP_fullscreen", true);
  store()->setStringForKey("SettingsJS", "{\"level\":3}");
  ASSERT_TRUE(store()->flush());
  const std::string stored = [&path] {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  reread();
  FakeScripts scripts;
  QKSettingsScripts::install(&scripts);
  LogCapture log;
  settings()->load();

  const std::vector<std::string> said = saidDamaged(log);
  ASSERT_EQ(said.size(), 1u) << ::testing::PrintToString(log.lines());
  const std::string prefix = std::string("[QKPSettingsController] the save data's ") + c.key + " in " + path + " is " +
                             std::to_string(damaged.size()) + " bytes, more than the ";
  EXPECT_EQ(said[0].rfind(prefix, 0), 0u) << said[0];
  std::vector<std::filesystem::path> kept;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(path).parent_path())) {
    if (entry.path().filename().string().rfind("UserDefault.xml.damaged-", 0) == 0) kept.push_back(entry.path());
  }
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_TRUE(said[0].ends_with(" bytes a save of this game writes: the file is kept as " + kept[0].string() +
                                ", and the game starts without it"))
      << said[0];
  {
    std::ifstream in(kept[0], std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), stored);
  }
  EXPECT_EQ(c.held(), 0u);
  // The rest loads.
  EXPECT_TRUE(settings()->isFullscreen());
  EXPECT_EQ(scripts.read, std::vector<std::string>{"{\"level\":3}"});
  const std::string key = c.key;
  EXPECT_EQ(scoreRecords.count(""), key == "QKP_Scores" ? 0u : 1u);
  EXPECT_EQ(lockStates().count("Door"), key == "QKP_LockStates" ? 0u : 1u);
  EXPECT_EQ(checkpointRecords.count("Hill"), key == "PQK_Checkpoints" ? 0u : 1u);

  // A return to the foreground reads the store again: nothing more is said.
  log.clear();
  settings()->load(QKPSettingsController::ScriptSettingsLoad::kKeepRunning);
  EXPECT_TRUE(saidDamaged(log).empty());

  dataLoadedFlag = true;
  scripts.answer = "{\"level\":4}";
  settings()->save();
  EXPECT_TRUE(log.contains("[QKPSettingsController] - save complete"));
  engine::UserDefault* saved = reread();
  EXPECT_LT(saved->getStringForKey(c.key).size(), 100u) << saved->getStringForKey(c.key);
  EXPECT_EQ(saved->getStringForKey("SettingsJS"), "{\"level\":4}");
}

INSTANTIATE_TEST_SUITE_P(SaveData, DamagedStore, ::testing::ValuesIn(kDamagedStores),
                         [](const auto& info) { return std::string(info.param.key); });

// A checkpoint names a level section of its world: once the whole game is loaded, a record whose
// section the world does not have is set aside in the damage line, its neighbours load, and the
// next save leaves it out. Before, the record waits for the end of loading.
TEST_F(ProgressStores, ACheckpointOfASectionTheWorldDoesNotHaveIsSetAsideAtTheEndOfLoading) {
  // "own" stands for the id of the world's section, "other" for one of another world's.
  struct Case {
    const char* index;
    bool kept;
  };
  const Case cases[] = {{"own", true},         {"-1", true},  {"0", true},     {"5", false},
                        {"2147483647", false}, {"-2", false}, {"other", false}};
  const auto worldWithASection = [](const std::string& key) {
    std::shared_ptr<QKModelScreenScene> world = QKModelScreenScene::create();
    set<QKAttributeString>(*world, "Key", key);
    controller()->addModel(world, QKModel::kAppend);
    std::shared_ptr<QKModelLevelSection> section = QKModelLevelSection::create();
    world->addChild(section, true);
    controller()->addModel(section, QKModel::kAppend);
    return std::to_string(section->id());
  };
  const std::string other = worldWithASection("elsewhere");
  for (std::size_t n = 0; n < std::size(cases); ++n) {
    const Case& c = cases[n];
    SCOPED_TRACE(c.index);
    // A world of its own for each case: the same damage is said once for a file.
    const std::string name = "world" + std::to_string(n);
    const std::string own = worldWithASection(name);
    ASSERT_NE(own, "5");
    const std::string index = c.index == std::string("own") ? own : c.index == std::string("other") ? other : c.index;
    forgetStore();
    controller()->loadState().phase = 1;
    store()->setStringForKey("PQK_Checkpoints", "Cave:1 2 3 4 5 6;" + name + ":100 100 0 0 0 " + index);
    ASSERT_TRUE(store()->flush());
    reread();
    {
      LogCapture log;
      settings()->load();
      EXPECT_FALSE(log.containsFragment("is damaged"));
      EXPECT_EQ(checkpointRecords.count(name), 1u);
    }
    controller()->loadState().phase = 2;
    LogCapture log;
    settings()->load();
    EXPECT_EQ(checkpointRecords.count(name), c.kept ? 1u : 0u);
    EXPECT_EQ(checkpointRecords.count("Cave"), 1u);
    const std::vector<std::string> lines = log.lines();
    const std::string said = "(PQK_Checkpoints record \"" + name + "\" beyond what the world holds)";
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [&said](const std::string& line) { return line.find(said) != line.npos; }),
              c.kept ? 0 : 1)
        << ::testing::PrintToString(lines);
    dataLoadedFlag = true;
    settings()->save();
    EXPECT_EQ(reread()->getStringForKey("PQK_Checkpoints").find(name) != std::string::npos, c.kept);
    dataLoadedFlag = false;
  }
}

// Before the game's models are all loaded (the start reads the save data with the loading
// screen's), a long text is left for the end of loading, which judges it by the whole game.
TEST_F(ProgressStores, ALongTextIsJudgedOnceTheWholeGameIsLoaded) {
  std::string longest;
  while (longest.size() < 300u * 1024u) longest += "Cave:1 2 3 4 5 6 " + std::to_string(longest.size()) + ";";
  store()->setStringForKey("PQK_Checkpoints", longest);
  store()->setStringForKey("QKP_LockStates", "Door:0");
  ASSERT_TRUE(store()->flush());
  reread();
  {
    LogCapture log;
    settings()->load();
    EXPECT_TRUE(saidDamaged(log).empty());
  }
  EXPECT_TRUE(checkpointRecords.empty());
  EXPECT_EQ(lockStates().count("Door"), 1u);
  // Its worlds hold room for it.
  worlds(2, 20);
  LogCapture log;
  settings()->load();
  EXPECT_TRUE(saidDamaged(log).empty()) << ::testing::PrintToString(saidDamaged(log));
  EXPECT_EQ(checkpointRecords.count("Cave"), 1u);
}

}  // namespace
