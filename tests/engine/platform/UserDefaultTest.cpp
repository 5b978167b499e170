#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/platform/UserDefault.h"
#include "support/LogCapture.h"
#include "support/ScopedEnv.h"

namespace {

namespace fs = std::filesystem;
using engine::UserDefault;

// A fresh folder holding the store's file; the store is dropped before and after.
class UserDefaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "qk-userdefault-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    UserDefault::setXMLFilePath(path());
  }
  void TearDown() override {
    UserDefault::setXMLFilePath("");
    UserDefault::setMaxFileBytes(SIZE_MAX);
    fs::remove_all(folder_);
  }

  std::string path() const { return (folder_ / "UserDefault.xml").string(); }
  static UserDefault* store() { return UserDefault::getInstance(); }

  // Drops the store and reads it back from its file.
  static UserDefault* reloaded() {
    UserDefault::purgeSharedUserDefault();
    return UserDefault::getInstance();
  }

  std::vector<std::string> filesInFolder() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_)) names.push_back(entry.path().filename().string());
    return names;
  }

  static std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  void writeFile(const fs::path& file, const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; }

  fs::path folder_;
};

struct TextCase {
  const char* name;
  std::string text;
  std::string expected;  // what reads back
};

std::string escapesAtEveryPlace() {
  std::string text;
  for (const char escaped : std::string("&<>'\x01\x1f")) {
    for (int place = 0; place < 40; ++place) text += std::string(static_cast<std::size_t>(place), 'x') + escaped;
  }
  return text;
}

const TextCase kTextCases[] = {
    {"Quotes", R"(say "hi" and 'bye')", R"(say "hi" and 'bye')"},
    {"AngleBrackets", "<entry key=\"x\"/></userDefault>", "<entry key=\"x\"/></userDefault>"},
    {"Ampersands", "a & b &amp; c &#10; &lt;", "a & b &amp; c &#10; &lt;"},
    {"CdataEnd", "]]> <![CDATA[", "]]> <![CDATA["},
    {"Newlines", "one\ntwo\r\nthree\rfour", "one\ntwo\r\nthree\rfour"},
    {"TabsAndControlBytes", "a\tb\x01\x1f", "a\tb\x01\x1f"},
    {"OuterSpaces", "  padded  ", "  padded  "},
    {"OnlyWhitespace", " \n\t ", " \n\t "},
    {"Empty", "", ""},
    {"NonAscii", "caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x8e\xae",
     "caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x8e\xae"},
    {"NotUtf8", "\xff\xfe latin \xe9", "\xff\xfe latin \xe9"},
    {"Json", R"({"coins":[1,2],"name":"<Bob & \"Al\">"})", R"({"coins":[1,2],"name":"<Bob & \"Al\">"})"},
    {"Long", std::string(20000, 'x') + "<end>", std::string(20000, 'x') + "<end>"},
    {"EndsAtNul", std::string("before\0after", 12), "before"},
    // Each character written escaped at each place of the runs read at once, in both orders.
    {"EscapesAtEveryPlace", escapesAtEveryPlace(), escapesAtEveryPlace()},
};

class UserDefaultText : public UserDefaultTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(UserDefaultText, ValueRoundTripsThroughTheFile) {
  const TextCase& c = GetParam();
  store()->setStringForKey("SettingsJS", c.text);
  EXPECT_EQ(store()->getStringForKey("SettingsJS"), c.expected);
  ASSERT_TRUE(store()->flush());
  EXPECT_EQ(reloaded()->getStringForKey("SettingsJS"), c.expected);
}

TEST_P(UserDefaultText, KeyRoundTripsThroughTheFile) {
  const TextCase& c = GetParam();
  store()->setIntegerForKey(c.text, 42);
  store()->setIntegerForKey("neighbour", 7);
  ASSERT_TRUE(store()->flush());
  EXPECT_EQ(reloaded()->getIntegerForKey(c.expected), 42);
  EXPECT_EQ(store()->getIntegerForKey("neighbour"), 7);
}

INSTANTIATE_TEST_SUITE_P(UserDefault, UserDefaultText, ::testing::ValuesIn(kTextCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UserDefaultTest, NumbersAndFlagsRoundTrip) {
  const int integers[] = {0, 1, -1, INT_MAX, INT_MIN};
  for (int value : integers) store()->setIntegerForKey("int" + std::to_string(value), value);
  store()->setBoolForKey("QKP_removeAds", true);
  store()->setBoolForKey("QKP_fullscreen", false);
  ASSERT_TRUE(store()->flush());
  reloaded();
  for (int value : integers) EXPECT_EQ(store()->getIntegerForKey("int" + std::to_string(value)), value);
  EXPECT_TRUE(store()->getBoolForKey("QKP_removeAds"));
  EXPECT_FALSE(store()->getBoolForKey("QKP_fullscreen", true));
}

struct AbsentCase {
  const char* name;
  const char* storedText;  // null: the key is absent
  std::string text;        // what getStringForKey gives without and with the default "dflt"
  std::string textWithDefault;
  int integer;  // getIntegerForKey without and with the default 7
  int integerWithDefault;
  bool flag;  // getBoolForKey without and with the default true
  bool flagWithDefault;
};

const AbsentCase kAbsentCases[] = {
    {"Absent", nullptr, "", "dflt", 0, 7, false, true},
    {"EmptyText", "", "", "", 0, 7, false, true},
    {"NotANumber", "12abc", "12abc", "12abc", 0, 7, false, true},
    {"NumberTooBig", "99999999999", "99999999999", "99999999999", 0, 7, false, true},
    {"Number", "-12", "-12", "-12", -12, -12, false, true},
    {"True", "true", "true", "true", 0, 7, true, true},
    {"False", "false", "false", "false", 0, 7, false, false},
};

class UserDefaultReading : public UserDefaultTest, public ::testing::WithParamInterface<AbsentCase> {};

TEST_P(UserDefaultReading, AbsentOrOtherValuesGiveTheDefault) {
  const AbsentCase& c = GetParam();
  if (c.storedText != nullptr) store()->setStringForKey("key", c.storedText);
  EXPECT_EQ(store()->getStringForKey("key"), c.text);
  EXPECT_EQ(store()->getStringForKey("key", "dflt"), c.textWithDefault);
  EXPECT_EQ(store()->getIntegerForKey("key"), c.integer);
  EXPECT_EQ(store()->getIntegerForKey("key", 7), c.integerWithDefault);
  EXPECT_EQ(store()->getBoolForKey("key"), c.flag);
  EXPECT_EQ(store()->getBoolForKey("key", true), c.flagWithDefault);
}

INSTANTIATE_TEST_SUITE_P(UserDefault, UserDefaultReading, ::testing::ValuesIn(kAbsentCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UserDefaultTest, DeletedKeyStaysDeletedAfterReload) {
  store()->setStringForKey("QKP_Scores", "1:2");
  store()->setStringForKey("kept", "yes");
  ASSERT_TRUE(store()->flush());
  store()->deleteValueForKey("QKP_Scores");
  store()->deleteValueForKey("never-set");
  EXPECT_EQ(store()->getStringForKey("QKP_Scores", "gone"), "gone");
  ASSERT_TRUE(store()->flush());
  EXPECT_EQ(reloaded()->getStringForKey("QKP_Scores", "gone"), "gone");
  EXPECT_EQ(store()->getStringForKey("kept"), "yes");
}

TEST_F(UserDefaultTest, PurgeDropsUnsavedChanges) {
  store()->setIntegerForKey("saved", 1);
  ASSERT_TRUE(store()->flush());
  store()->setIntegerForKey("saved", 2);
  store()->setIntegerForKey("unsaved", 3);
  EXPECT_EQ(reloaded()->getIntegerForKey("saved"), 1);
  EXPECT_EQ(store()->getIntegerForKey("unsaved"), 0);
}

// The save-data reset: remove the file by its path, then drop the cached store.
TEST_F(UserDefaultTest, DeletingTheFileAndPurgingStartsEmpty) {
  store()->setStringForKey("KW_Version", "1.0");
  ASSERT_TRUE(store()->flush());
  ASSERT_EQ(UserDefault::getXMLFilePath(), path());
  ASSERT_EQ(std::remove(UserDefault::getXMLFilePath().c_str()), 0);
  UserDefault::purgeSharedUserDefault();
  EXPECT_EQ(store()->getStringForKey("KW_Version"), "");
  EXPECT_FALSE(fs::exists(path()));  // reading an absent store creates no file
}

TEST_F(UserDefaultTest, FlushLeavesOnlyTheStoreFile) {
  store()->setStringForKey("a", "b");
  ASSERT_TRUE(store()->flush());
  ASSERT_TRUE(store()->flush());
  EXPECT_EQ(filesInFolder(), std::vector<std::string>{"UserDefault.xml"});
}

// A write that fails half-way (here: the file-size limit) must leave the previous save
// whole, and no temporary file behind.
TEST_F(UserDefaultTest, FailedFlushKeepsThePreviousFile) {
  store()->setStringForKey("QKP_Scores", "old");
  ASSERT_TRUE(store()->flush());
  const std::string before = readFile(path());

  store()->setStringForKey("QKP_Scores", std::string(64 * 1024, 'n'));
  LogCapture log;
  rlimit oldLimit{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &oldLimit), 0);
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);  // make write() fail instead of killing us
  rlimit small = oldLimit;
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  bool flushed = store()->flush();
  setrlimit(RLIMIT_FSIZE, &oldLimit);
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_FALSE(flushed);
  EXPECT_TRUE(log.containsFragment("could not save " + path() +
                                   ": File too large; it keeps its last save, and later "
                                   "saves retry"))
      << "the system's reason, and the save that is kept";
  EXPECT_EQ(readFile(path()), before);
  EXPECT_EQ(filesInFolder(), std::vector<std::string>{"UserDefault.xml"});
  EXPECT_EQ(reloaded()->getStringForKey("QKP_Scores"), "old");
}

// A failure that lasts (a full disk, a folder in the file's place) is said once, not at every
// save; another failure is said, and after a save that succeeds the next failure is said again.
TEST_F(UserDefaultTest, AFailureThatLastsIsSaidOnceUntilASaveSucceeds) {
  store()->setStringForKey("a", "b");
  ASSERT_TRUE(store()->flush());
  LogCapture log;
  auto failures = [&log]() {
    std::vector<std::string> said;
    for (const std::string& line : log.lines()) {
      if (line.find("could not save") != std::string::npos) said.push_back(line);
    }
    return said;
  };
  // The folder in the file's place leaves no earlier save, and the line does not claim one.
  const std::string isADirectory = "[UserDefault] could not save " + path() +
                                   ": Is a directory; there is no earlier save, so nothing is kept yet, and later "
                                   "saves retry (said again only for another failure)";
  fs::remove(path());
  fs::create_directories(path() + "/taken");
  for (int save = 0; save < 5; ++save) EXPECT_FALSE(store()->flush());
  EXPECT_EQ(failures(), std::vector<std::string>{isADirectory});

  // Another failure: the file-size limit stops the write before the folder is met.
  store()->setStringForKey("a", std::string(64 * 1024, 'n'));
  rlimit oldLimit{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &oldLimit), 0);
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = oldLimit;
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  EXPECT_FALSE(store()->flush());
  EXPECT_FALSE(store()->flush());
  setrlimit(RLIMIT_FSIZE, &oldLimit);
  std::signal(SIGXFSZ, oldHandler);
  ASSERT_EQ(failures().size(), 2u);
  EXPECT_NE(failures()[1].find(": File too large;"), std::string::npos) << failures()[1];

  fs::remove_all(path());
  EXPECT_TRUE(store()->flush());
  fs::remove(path());
  fs::create_directories(path() + "/taken");
  EXPECT_FALSE(store()->flush());
  EXPECT_EQ(failures().size(), 3u);
  EXPECT_EQ(failures()[2], isADirectory);
}

// A value the program cannot use, about to be saved over: the file is kept whole beside it under
// a name of its own, a second one never in place of the first, and saves leave them alone.
TEST_F(UserDefaultTest, AKeptCopyIsTheFileAsItWasAndIsNeverReplaced) {
  store()->setStringForKey("SettingsJS", "[1, 2");
  ASSERT_TRUE(store()->flush());
  const std::string saved = readFile(path());
  std::string failure;
  const std::string first = store()->keepCopyAside(failure);
  const std::string second = store()->keepCopyAside(failure);
  ASSERT_FALSE(first.empty()) << failure;
  ASSERT_FALSE(second.empty()) << failure;
  EXPECT_NE(first, second);
  EXPECT_EQ(first.rfind(path() + ".damaged-", 0), 0u) << first;
  store()->setStringForKey("SettingsJS", "{}");
  ASSERT_TRUE(store()->flush());
  EXPECT_EQ(readFile(first), saved);
  EXPECT_EQ(readFile(second), saved);
  EXPECT_EQ(reloaded()->getStringForKey("SettingsJS"), "{}");

  // Nothing to keep: the reason, and no file.
  fs::remove(path());
  EXPECT_EQ(store()->keepCopyAside(failure), "");
  EXPECT_EQ(failure, "No such file or directory");
  EXPECT_EQ(filesInFolder().size(), 2u);
}

// Files as the store writes them, as other writers and hand edits lay them out, and as the
// store's own layout with something else in it: each reads to the entries an XML parser gives.
struct LayoutCase {
  const char* name;
  std::string bytes;
  std::vector<std::pair<std::string, std::string>> expected;  // keys and what they read back
};

const LayoutCase kLayoutCases[] = {
    {"OwnWithReferences",
     "<?xml version=\"1.0\"?>\n<userDefault>\n\t<entry key='a&amp;b' value='x&lt;y&gt;z&apos;&quot;&#9;&#31;&#127;' "
     "/>\n"
     "\t<entry key='' value='' />\n</userDefault>\n",
     {{"a&b", "x<y>z'\"\t\x1f\x7f"}, {"", ""}}},
    {"DoubleQuotes", "<userDefault><entry key=\"k\" value=\"it's\"/></userDefault>", {{"k", "it's"}}},
    {"BlanksInAValueAreSpaces",
     "<userDefault><entry key='k' value='a\tb\nc\r\nd' /></userDefault>",
     {{"k", "a b c d"}}},
    {"ReferencesOfTheLayoutBeforeAComment",
     "<userDefault><entry key='a' value='&amp;amp;&#38;' /><!-- edited --><entry key='b' value='2'/></userDefault>",
     {{"a", "&amp;&"}, {"b", "2"}}},
    {"OtherReferences",
     "<userDefault><entry key='k' value='&#x41;&#233;&#0065;&unknown;' /></userDefault>",
     {{"k",
       "A\xc3\xa9"
       "A&unknown;"}}},
    {"TheLaterOfAKeyWins",
     "<userDefault><entry key='k' value='1'/><entry key='k' value='2'/></userDefault>",
     {{"k", "2"}}},
    {"OtherAttributeOrders",
     "<userDefault><entry value='1' key='a'/><entry key = 'b' value = '2'/><entry key='c'/><entry key='d' value='4' "
     "x='y'/><entry key='e' value='5'></entry><other key='f' value='6'/></userDefault>",
     {{"a", "1"}, {"b", "2"}, {"c", ""}, {"d", "4"}, {"e", "5"}, {"f", ""}}},
    {"AMarkInAValue", "<userDefault><entry key='a' value='x<y' /></userDefault>", {{"a", "x<y"}}},
    {"EmptyRoot", "<?xml version=\"1.0\"?>\n<userDefault />\n\n", {{"a", ""}}},
};

class UserDefaultLayout : public UserDefaultTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(UserDefaultLayout, ReadsTheEntriesOfTheFile) {
  writeFile(path(), GetParam().bytes);
  LogCapture log;
  for (const auto& [key, value] : GetParam().expected) EXPECT_EQ(store()->getStringForKey(key), value) << key;
  EXPECT_TRUE(log.lines().empty()) << log.lines()[0];
  EXPECT_EQ(filesInFolder().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(UserDefault, UserDefaultLayout, ::testing::ValuesIn(kLayoutCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct DamagedCase {
  const char* name;
  std::string bytes;
};

const DamagedCase kDamagedCases[] = {
    {"CutShort", "<?xml version=\"1.0\"?>\n<userDefault>\n\t<entry key=\"QKP_Scores\" val"},
    {"Unclosed", "<userDefault><entry key=\"a\" value=\"1\"/>"},
    {"CutInAValueOfTheLayout", "<?xml version=\"1.0\"?>\n<userDefault>\n\t<entry key='a' value='x&amp;y"},
    {"Binary", std::string("\x00\x01\x02\xff\xfe garbage", 13)},
    {"Empty", ""},
    {"OtherDocument", "<plist><dict/></plist>"},
};

class UserDefaultDamaged : public UserDefaultTest, public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(UserDefaultDamaged, StartsEmptyAndKeepsTheDamagedFileAside) {
  const DamagedCase& c = GetParam();
  writeFile(path(), c.bytes);
  LogCapture log;

  EXPECT_EQ(store()->getStringForKey("a"), "");
  EXPECT_TRUE(log.containsFragment(path() + " is damaged"));

  std::vector<std::string> files = filesInFolder();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].rfind("UserDefault.xml.damaged-", 0), 0u) << files[0];
  EXPECT_EQ(readFile(folder_ / files[0]), c.bytes);

  // Saving again writes a sound file and leaves the damaged copy alone.
  store()->setStringForKey("a", "fresh");
  ASSERT_TRUE(store()->flush());
  EXPECT_EQ(reloaded()->getStringForKey("a"), "fresh");
  EXPECT_EQ(readFile(folder_ / files[0]), c.bytes);
}

// The line names the file and the copy's new name whole, however deep the folder.
TEST_F(UserDefaultTest, TheLineOfADamagedFileNamesItsCopyWhole) {
  const fs::path deep = folder_ / std::string(200, 'd') / std::string(200, 'e');
  fs::create_directories(deep);
  UserDefault::setXMLFilePath((deep / "UserDefault.xml").string());
  writeFile(deep / "UserDefault.xml", "<userDefault><entry");
  LogCapture log;
  store();
  ASSERT_EQ(log.lines().size(), 1u);
  const std::vector<std::string> kept = [&deep] {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(deep)) names.push_back(entry.path().string());
    return names;
  }();
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(log.lines()[0].rfind("[UserDefault] " + (deep / "UserDefault.xml").string() + " is damaged (", 0), 0u);
  EXPECT_TRUE(log.lines()[0].ends_with("): moved to " + kept[0] + ", starting empty")) << log.lines()[0];
}

INSTANTIATE_TEST_SUITE_P(UserDefault, UserDefaultDamaged, ::testing::ValuesIn(kDamagedCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UserDefaultTest, DefaultFileIsInThePlayersDataFolder) {
  ScopedEnv dataHome("XDG_DATA_HOME", folder_.c_str());
  UserDefault::setXMLFilePath("");
  EXPECT_EQ(UserDefault::getXMLFilePath(), (folder_ / "qkplayer" / "UserDefault.xml").string());
  store()->setBoolForKey("QKP_muteBackgroundSound", true);
  ASSERT_TRUE(store()->flush());
  EXPECT_TRUE(fs::is_regular_file(folder_ / "qkplayer" / "UserDefault.xml"));
  EXPECT_TRUE(reloaded()->getBoolForKey("QKP_muteBackgroundSound"));
}

// A file larger than any save writes is damage, refused by its size before it is read: it is kept
// aside whole, and a save writes a sound file.
TEST_F(UserDefaultTest, AFileLargerThanASaveWritesIsRefusedByItsSize) {
  const std::string bytes = "<userDefault><entry key='a' value='" + std::string(4000, 'x') + "'/></userDefault>";
  writeFile(path(), bytes);
  UserDefault::setMaxFileBytes(bytes.size() - 1);
  LogCapture log;
  EXPECT_EQ(store()->getStringForKey("a"), "");
  ASSERT_EQ(log.lines().size(), 1u) << ::testing::PrintToString(log.lines());
  EXPECT_EQ(log.lines()[0].rfind("[UserDefault] " + path() + " is damaged (it is " + std::to_string(bytes.size()) +
                                     " bytes, more than the " + std::to_string(bytes.size() - 1) +
                                     " bytes a save writes): moved to ",
                                 0),
            0u)
      << log.lines()[0];
  std::vector<std::string> files = filesInFolder();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(readFile(folder_ / files[0]), bytes);
  store()->setStringForKey("a", "fresh");
  ASSERT_TRUE(store()->flush());
  // At the bound, the file is read.
  UserDefault::setMaxFileBytes(fs::file_size(path()));
  EXPECT_EQ(reloaded()->getStringForKey("a"), "fresh");
}

// A save file that is only out of reach is no damaged one: it stays where it is, untouched,
// and the player runs with an empty store that it does not save over it.
struct UnreadableCase {
  const char* name;
  void (*make)(const fs::path& path);
  bool readableByRoot;  // permissions do not stop the superuser
};

const UnreadableCase kUnreadableCases[] = {
    {"NoPermission",
     [](const fs::path& path) {
       std::ofstream(path) << "<userDefault><entry key=\"a\" value=\"saved\"/></userDefault>";
       fs::permissions(path, fs::perms::none);
     },
     true},
    {"Folder", [](const fs::path& path) { fs::create_directory(path); }, false},
    {"Fifo", [](const fs::path& path) { ::mkfifo(path.c_str(), 0600); }, false},
};

class UserDefaultUnreadable : public UserDefaultTest, public ::testing::WithParamInterface<UnreadableCase> {};

TEST_P(UserDefaultUnreadable, StartsEmptyAndNeverSavesOverTheFile) {
  if (GetParam().readableByRoot && ::geteuid() == 0) GTEST_SKIP() << "the superuser reads any file";
  GetParam().make(path());
  const fs::file_status before = fs::symlink_status(path());
  LogCapture log;

  EXPECT_EQ(store()->getStringForKey("a"), "");
  EXPECT_TRUE(log.containsFragment(path() + " cannot be read ("));
  EXPECT_FALSE(log.containsFragment("damaged"));
  store()->setStringForKey("a", "new");
  EXPECT_FALSE(store()->flush());
  EXPECT_FALSE(store()->flush());
  // One line in all: the start's says that the store is not saved over the file.
  EXPECT_EQ(log.lines().size(), 1u) << ::testing::PrintToString(log.lines());
  EXPECT_TRUE(log.containsFragment("the store is not saved over it"));
  EXPECT_EQ(filesInFolder(), std::vector<std::string>{"UserDefault.xml"});
  EXPECT_EQ(fs::symlink_status(path()).type(), before.type());
  EXPECT_EQ(fs::symlink_status(path()).permissions(), before.permissions());
}

INSTANTIATE_TEST_SUITE_P(UserDefault, UserDefaultUnreadable, ::testing::ValuesIn(kUnreadableCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A kill in the middle of a save leaves its temporary file: the next start removes it, but
// never one that a running process may still be writing.
TEST_F(UserDefaultTest, StartRemovesTheTemporaryFilesOfInterruptedSaves) {
  const pid_t ended = fork();
  ASSERT_GE(ended, 0);
  if (ended == 0) _exit(0);
  ASSERT_EQ(waitpid(ended, nullptr, 0), ended);
  const std::string stale = "UserDefault.xml.tmp-" + std::to_string(ended) + "-0";
  const std::string ours = "UserDefault.xml.tmp-" + std::to_string(getpid()) + "-7";
  const std::string running = "UserDefault.xml.tmp-" + std::to_string(getppid()) + "-2";
  const std::vector<std::string> others = {"UserDefault.xml.tmp-notes",
                                           "Other.xml.tmp-" + std::to_string(ended) + "-0"};
  writeFile(path(), "<userDefault><entry key=\"a\" value=\"saved\"/></userDefault>");
  for (const std::string& name : {stale, ours, running}) writeFile(folder_ / name, "<userDefault><entry");
  for (const std::string& name : others) writeFile(folder_ / name, "x");

  EXPECT_EQ(store()->getStringForKey("a"), "saved");
  std::vector<std::string> files = filesInFolder();
  std::sort(files.begin(), files.end());
  std::vector<std::string> expected = others;
  expected.push_back("UserDefault.xml");
  expected.push_back(running);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(files, expected);
}

}  // namespace
