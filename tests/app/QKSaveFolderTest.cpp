// A game's save folder: its name from the game's identity, the lock that keeps a second copy of
// the game from writing, and the save data of earlier versions that a new folder starts from.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/settings/QKPSettingsController.h"
#include "app/settings/QKSaveFolder.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/UserDefault.h"
#include "support/LogCapture.h"
#include "support/ScopedEnv.h"

namespace {

struct FolderNameCase {
  const char* name;
  std::string applicationName;
  const char* readablePart;
};

const FolderNameCase kFolderNames[] = {
    {"KeepsLettersDigitsDashesAndUnderscores", "Sample Game-2_b", "Sample_Game-2_b"},
    {"MakesSeparatorsAndDotsUnderscores", "../../etc/passwd", "______etc_passwd"},
    {"MakesEveryByteOfOtherLettersAnUnderscore", "J\xc3\xa4ger", "J__ger"},
    {"NamesANamelessGameGame", "", "game"},
    {"CutsALongNameAt40Bytes", std::string(300, 'a'), "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"},
};

class SaveFolderName : public ::testing::TestWithParam<FolderNameCase> {};

TEST_P(SaveFolderName, IsASafeNameAndAHashOfTheIdentity) {
  const std::string name = saveFolderName(GetParam().applicationName, "7");
  EXPECT_EQ(name.substr(0, name.size() - 17), GetParam().readablePart);
  EXPECT_EQ(name.size(), std::string(GetParam().readablePart).size() + 17);
  EXPECT_EQ(name[name.size() - 17], '-');
  EXPECT_EQ(name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_"), name.npos);
  // The same game, the same folder; another author's game of the same name, another one.
  EXPECT_EQ(saveFolderName(GetParam().applicationName, "7"), name);
  EXPECT_NE(saveFolderName(GetParam().applicationName, "8"), name);
}

INSTANTIATE_TEST_SUITE_P(SaveFolder, SaveFolderName, ::testing::ValuesIn(kFolderNames),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SaveFolderName, TellsApartNamesThatReadTheSameOnceMadeSafe) {
  EXPECT_NE(saveFolderName("a/b", ""), saveFolderName("a.b", ""));
  EXPECT_NE(saveFolderName("ab", "c"), saveFolderName("a", "bc"));
  // Stored folders rely on the name never changing.
  EXPECT_EQ(saveFolderName("Sample Game", "20240117"), "Sample_Game-747ec10faf326d2e");
}

class SaveFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    previousStore_ = engine::UserDefault::getXMLFilePath();
    dataFolder_ = engine::FileUtils::getInstance()->getWritablePath();
    ASSERT_FALSE(dataFolder_.empty());
    folder_ = std::filesystem::path(dataFolder_) / saveFolderName("Folder Test", "1");
    std::filesystem::remove_all(folder_);
    std::filesystem::remove(sharedStore());
  }
  void TearDown() override {
    releaseSaveFolder();
    engine::UserDefault::setXMLFilePath(previousStore_);
    std::filesystem::remove_all(folder_);
    std::filesystem::remove(sharedStore());
  }
  std::filesystem::path sharedStore() const { return std::filesystem::path(dataFolder_) / "UserDefault.xml"; }
  std::filesystem::path ownStore() const { return folder_ / "UserDefault.xml"; }
  static std::string read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::string previousStore_;
  std::string dataFolder_;
  std::filesystem::path folder_;
};

TEST_F(SaveFolder, ASecondHolderOfTheLockReadsTheSaveButNeverWritesOrDeletesIt) {
  ASSERT_EQ(useSaveFolder("Folder Test", "1"), QKSaveFolderUse::kOwned);
  engine::UserDefault::getInstance()->setIntegerForKey("score", 702);
  ASSERT_TRUE(engine::UserDefault::getInstance()->flush());
  const std::string saved = read(ownStore());
  releaseSaveFolder();

  // Another copy of the game holds the lock, as the first player would.
  const int other = ::open((folder_ / "lock").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(useSaveFolder("Folder Test", "1"), QKSaveFolderUse::kHeldByAnotherCopy);
  engine::UserDefault* store = engine::UserDefault::getInstance();
  EXPECT_EQ(store->getIntegerForKey("score"), 702);
  store->setIntegerForKey("score", 0);
  EXPECT_FALSE(store->flush());
  EXPECT_EQ(read(ownStore()), saved);
  ::close(other);

  // Once the first copy has gone, the next start owns the folder.
  EXPECT_EQ(useSaveFolder("Folder Test", "1"), QKSaveFolderUse::kOwned);
  EXPECT_TRUE(engine::UserDefault::getInstance()->flush());
}

TEST_F(SaveFolder, OnlyANewFolderStartsFromTheSaveOfEarlierVersions) {
  const std::string shared = R"(<userDefault><entry key="score" value="41"/></userDefault>)";
  std::ofstream(sharedStore()) << shared;
  ASSERT_EQ(useSaveFolder("Folder Test", "1"), QKSaveFolderUse::kOwned);
  EXPECT_EQ(engine::UserDefault::getInstance()->getIntegerForKey("score"), 41);
  EXPECT_EQ(read(sharedStore()), shared);

  // The game's own save deleted (its reset) does not bring the old one back.
  releaseSaveFolder();
  std::filesystem::remove(ownStore());
  ASSERT_EQ(useSaveFolder("Folder Test", "1"), QKSaveFolderUse::kOwned);
  EXPECT_EQ(engine::UserDefault::getInstance()->getIntegerForKey("score"), 0);
  EXPECT_FALSE(std::filesystem::exists(ownStore()));
}

// Earlier save data larger than any save writes is damage: a new folder starts without it, with one
// line, and it is neither read nor copied. (A file with a hole: its size costs no disk.)
TEST_F(SaveFolder, EarlierSaveDataLargerThanASaveWritesIsNotCopied) {
  const std::string start = R"(<userDefault><entry key="score" value="41"/></userDefault>)";
  std::ofstream(sharedStore()) << start;
  std::filesystem::resize_file(sharedStore(), kSaveFileMaxBytes + 1);
  LogCapture log;
  ASSERT_EQ(useSaveFolder("Folder Test", "1"), QKSaveFolderUse::kOwned);
  EXPECT_EQ(log.lines(), std::vector<std::string>{"[QKSaveFolder] the earlier save data " + sharedStore().string() +
                                                  " is " + std::to_string(kSaveFileMaxBytes + 1) +
                                                  " bytes, more than the " + std::to_string(kSaveFileMaxBytes) +
                                                  " bytes a save writes: the game starts without it"});
  EXPECT_FALSE(std::filesystem::exists(ownStore()));
  EXPECT_EQ(engine::UserDefault::getInstance()->getIntegerForKey("score"), 0);
  EXPECT_EQ(std::filesystem::file_size(sharedStore()), kSaveFileMaxBytes + 1);
}

// A lock that cannot be opened (here a folder in its place; a read-only save folder as well):
// one line with its path, the reason and what to do, and the run saves nothing.
TEST_F(SaveFolder, ALockThatCannotBeOpenedIsSaidWithWhatToDo) {
  std::filesystem::create_directories(folder_ / "lock");
  LogCapture log;
  EXPECT_EQ(useSaveFolder("Folder Test", "1"), QKSaveFolderUse::kUnavailable);
  EXPECT_EQ(log.lines(),
            std::vector<std::string>{"[QKSaveFolder] the save data's lock " + (folder_ / "lock").string() +
                                     " cannot be opened (Is a directory): this run is not saved; make its folder "
                                     "writable and its lock a file, or let HOME or XDG_DATA_HOME name a folder that "
                                     "can be written"});
  engine::UserDefault::getInstance()->setIntegerForKey("score", 1);
  EXPECT_FALSE(engine::UserDefault::getInstance()->flush());
}

// A save folder that cannot be made: one line with the folder's whole path (longer here than a cut
// log line) and the system's reason, and the run saves nothing.
struct NoFolderCase {
  const char* name;
  // Blocks the way under `base`, a fresh folder; gives the data home to use.
  std::string (*block)(const std::filesystem::path& base);
};

const NoFolderCase kNoFolders[] = {
    {"DataHomeUnderAFile",
     [](const std::filesystem::path& base) {
       std::ofstream(base / "file") << "a file where a folder should be";
       return (base / "file" / "data").string();
     }},
    {"AFileInPlaceOfTheGamesFolder",
     [](const std::filesystem::path& base) {
       std::filesystem::create_directories(base / "data" / "qkplayer");
       std::ofstream(base / "data" / "qkplayer" / saveFolderName("Folder Test", "1")) << "not a folder";
       return (base / "data").string();
     }},
};

class SaveFolderThatCannotBeMade : public SaveFolder, public ::testing::WithParamInterface<NoFolderCase> {};

TEST_P(SaveFolderThatCannotBeMade, IsSaidWithItsPathAndTheReason) {
  const std::filesystem::path base = std::filesystem::path(dataFolder_) / std::string(200, 'b') / GetParam().name;
  std::filesystem::create_directories(base);
  const std::string dataHome = GetParam().block(base);
  LogCapture log;
  {
    ScopedEnv home("XDG_DATA_HOME", dataHome.c_str());
    EXPECT_EQ(useSaveFolder("Folder Test", "1"), QKSaveFolderUse::kUnavailable);
  }
  const std::string folder = dataHome + "/qkplayer/" + saveFolderName("Folder Test", "1") + "/";
  EXPECT_EQ(log.lines(), std::vector<std::string>{"[QKSaveFolder] the save folder " + folder +
                                                  " cannot be made (Not a directory): this run is not saved; let "
                                                  "HOME or XDG_DATA_HOME name a folder that can be written"});
  engine::UserDefault::getInstance()->setIntegerForKey("score", 1);
  EXPECT_FALSE(engine::UserDefault::getInstance()->flush());
  std::filesystem::remove_all(std::filesystem::path(dataFolder_) / std::string(200, 'b'));
}

INSTANTIATE_TEST_SUITE_P(SaveFolder, SaveFolderThatCannotBeMade, ::testing::ValuesIn(kNoFolders),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
