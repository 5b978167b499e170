/*
 * Exercises the engine's file access on a real file system: resolving names below the resource
 * root, reading, replacing files on write, finding the writable folder and reporting unreadable
 * files. FileUtils is reached through one shared instance, so the fixture points its root at a new
 * temporary folder and restores the old root after each test. Environment variables are
 * process-wide too, and ScopedEnv does the same for them. Failure cases use real obstacles, such
 * as a folder in place of a file, and also check what is left on disk.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "engine/platform/FileUtils.h"
#include "engine/platform/UnreadableFile.h"
#include "support/LogCapture.h"

namespace {

namespace fs = std::filesystem;

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
 public:
  // The old value is copied before the change, because the pointer from getenv may not survive
  // setenv. A null value removes the variable, which is different from setting it to an empty
  // string. The name is kept as a pointer and must outlive this object.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    value ? setenv(name, value, 1) : unsetenv(name);
  }
  // A variable that did not exist before is removed again, not left empty.
  ~ScopedEnv() { old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_); }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// A fresh folder as the resource root; the previous root comes back afterwards.
class FileUtilsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X characters in this buffer with a unique suffix, so the string has
    // to be writable and is read back afterwards.
    std::string pattern = (fs::temp_directory_path() / "qk-fileutils-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    // Must be saved before the next line overwrites it, or TearDown would restore the temporary
    // folder.
    previousRoot_ = files()->getResourceRoot();
    files()->setResourceRoot(folder_.string());
  }
  void TearDown() override {
    // The root is restored before the folder goes, so the shared instance does not keep pointing
    // at a deleted path.
    files()->setResourceRoot(previousRoot_);
    fs::remove_all(folder_);
  }

  static engine::FileUtils* files() { return engine::FileUtils::getInstance(); }
  // Ends in a slash, so a relative name can be appended directly to form the expected full path.
  std::string root() const { return folder_.string() + "/"; }

  // Creates parent folders as needed. The stream is a temporary that closes at the end of its
  // statement, so the bytes are written out before the code under test opens the file.
  void writeFile(const std::string& name, std::string_view bytes) {
    fs::create_directories((folder_ / name).parent_path());
    std::ofstream(folder_ / name, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

  // Directory order is unspecified; comparing the result with a list works for the callers because
  // they expect a single entry.
  std::vector<std::string> namesIn(const fs::path& folder) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    return names;
  }

  fs::path folder_;
  std::string previousRoot_;
};

// Uses no fixture, as that would replace the root under test. The expected folder comes from the
// Linux link to the running program.
TEST(FileUtilsRoot, DefaultRootIsTheExecutablesFolder) {
  fs::path executable = fs::read_symlink("/proc/self/exe");
  EXPECT_EQ(engine::FileUtils::getInstance()->getResourceRoot(), executable.parent_path().string() + "/");
}

struct PathCase {
  const char* name;
  const char* filename;
  const char* expectedBelowRoot;  // null: the expected path is `absolute`
  const char* absolute;
};

// Joins the temporary root of the fixture with the table parameter, since the expected paths
// depend on a folder known just at run time.
class FullPath : public FileUtilsTest, public ::testing::WithParamInterface<PathCase> {};

TEST_P(FullPath, ResolvesBelowTheRootOrRefuses) {
  const PathCase& c = GetParam();
  std::string expected = c.expectedBelowRoot ? root() + c.expectedBelowRoot : c.absolute;
  EXPECT_EQ(files()->fullPathForFilename(c.filename), expected);
}

const PathCase kPathCases[] = {
    {"Relative", "data/data.pkg", "data/data.pkg", nullptr},
    {"DotAndDoubleSlashDropped", "./data//images/a.png", "data/images/a.png", nullptr},
    {"DotDotInsideTheRoot", "data/../shaders/x.vsh", "shaders/x.vsh", nullptr},
    {"AbsoluteUnchanged", "/etc/hostname", nullptr, "/etc/hostname"},
    {"Empty", "", nullptr, ""},
    {"DotDotFirst", "../secret", nullptr, ""},
    {"DotDotPastTheRoot", "data/../../secret", nullptr, ""},
    {"DotDotDeepPastTheRoot", "a/b/../../../etc/passwd", nullptr, ""},
};

INSTANTIATE_TEST_SUITE_P(FileUtils, FullPath, ::testing::ValuesIn(kPathCases),
                         [](const auto& info) { return std::string(info.param.name); });

// What a line about a missing or unreadable game file says to do: copy the file's folder of the
// export again, from its last "data" folder down.
struct AdviceCase {
  const char* name;
  const char* path;
  const char* advice;
};

// A folder has to be called exactly data to count, so mydata and database do not match. When there
// are several, the last decides: /srv/data/games/g/data/effects/a.png gives data/effects.
const AdviceCase kAdviceCases[] = {
    {"AtlasImage", "/home/a/game/data/atlases/atlas_ID80.png", "copy the export's data/atlases again"},
    {"RelativeFont", "data/fonts/QKModelFont_ID5.fnt", "copy the export's data/fonts again"},
    {"FileOfTheDataFolder", "/g/data/Keys.pack", "copy the export's data again"},
    {"TheLastDataFolder", "/srv/data/games/g/data/effects/a.png", "copy the export's data/effects again"},
    {"AFolderEndingInData", "/g/mydata/fonts/f.fnt", "copy the game's files again"},
    {"AFolderStartingWithData", "/g/database/f.fnt", "copy the game's files again"},
    {"NoDataFolder", "/g/shaders/a.vsh", "copy the game's files again"},
    {"NoFolder", "a.png", "copy the game's files again"},
    {"Empty", "", "copy the game's files again"},
};

class CopyAgainAdvice : public ::testing::TestWithParam<AdviceCase> {};

TEST_P(CopyAgainAdvice, NamesTheFolderBelowTheLastDataFolder) {
  EXPECT_EQ(engine::copyAgainAdvice(GetParam().path), GetParam().advice);
}

INSTANTIATE_TEST_SUITE_P(FileUtils, CopyAgainAdvice, ::testing::ValuesIn(kAdviceCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A game's file that cannot be read is said in one line, by its full path, with the reason and
// what to do, however often it is asked for; a file beside the player is copied beside it.
TEST_F(FileUtilsTest, AnUnreadableFileIsSaidOnceByItsFullPath) {
  writeFile("data/fx/empty.png", "");
  // A folder with the name of a model file: it exists, yet it cannot be read as a file.
  fs::create_directories(folder_ / "data/meshes/folder.obj");
  struct Case {
    const char* name;
    std::string line;
  };
  // One row for each reason: missing, empty and a folder. The last row is missing too but has no
  // data folder in its path, so the advice names the file itself.
  const Case cases[] = {
      {"data/meshes/gone.obj", "Bundle3D: cannot read \"" + root() +
                                   "data/meshes/gone.obj\" (No such file or directory): copy the export's "
                                   "data/meshes again"},
      {"data/fx/empty.png",
       "Bundle3D: cannot read \"" + root() + "data/fx/empty.png\" (it is empty): copy the export's data/fx again"},
      {"data/meshes/folder.obj", "Bundle3D: cannot read \"" + root() +
                                     "data/meshes/folder.obj\" (Is a directory): copy the export's data/meshes again"},
      {"pu_example.material", "Bundle3D: cannot read \"" + root() +
                                  "pu_example.material\" (No such file or directory): copy the export's "
                                  "pu_example.material beside qkplayer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new capture for each case, so that the comparison below sees the lines of this case alone.
    LogCapture log;
    const int error = engine::unreadableFileError(files()->fullPathForFilename(c.name));
    // The first report returns true and logs. The next two name the same file by its full path and
    // from another reader; both return false, so repeats are recognised by the resolved path and
    // not by the reader or the spelling.
    EXPECT_TRUE(engine::reportUnreadableFile("Bundle3D", c.name, error));
    EXPECT_FALSE(engine::reportUnreadableFile("Bundle3D", root() + c.name, error)) << "the same file, in full";
    EXPECT_FALSE(engine::reportUnreadableFile("Image", c.name, error)) << "the same file, read by another";
    EXPECT_EQ(log.lines(), std::vector<std::string>{c.line});
  }
  writeFile("data/fx/lightMap.png", "x");
  // −1 means that there is nothing wrong with the file.
  EXPECT_EQ(engine::unreadableFileError(root() + "data/fx/lightMap.png"), -1) << "a file that reads";
}

TEST_F(FileUtilsTest, ExistenceMeansARegularFileInsideTheRoot) {
  writeFile("data/data.pkg", "x");
  // A real file beside the root: the refusal further down then comes from its place, not from its
  // absence. The unique folder name in it keeps parallel runs apart.
  writeFile("../outside-" + folder_.filename().string(), "x");
  EXPECT_TRUE(files()->isFileExist("data/data.pkg"));
  EXPECT_TRUE(files()->isFileExist(root() + "data/data.pkg"));
  EXPECT_FALSE(files()->isFileExist("data/missing.pkg"));
  EXPECT_FALSE(files()->isFileExist("data"));  // a folder
  EXPECT_FALSE(files()->isFileExist("../outside-" + folder_.filename().string()));
  EXPECT_FALSE(files()->isFileExist(""));
  // This file lies outside the test folder, so TearDown would not remove it.
  fs::remove(folder_.parent_path() / ("outside-" + folder_.filename().string()));
}

TEST_F(FileUtilsTest, EveryReadGivesTheBytesUnchanged) {
  // The length is given because the text contains a zero byte, at which a plain C string would
  // end. The line endings and control bytes are ones that a text-mode read might alter.
  const std::string bytes("line\r\nzero\0byte\xff\r\x1a end\n", 23);
  writeFile("data/blob.bin", bytes);
  std::vector<std::uint8_t> expected(bytes.begin(), bytes.end());

  EXPECT_EQ(files()->getDataFromFile("data/blob.bin"), expected);
  EXPECT_EQ(files()->getStringFromFile("data/blob.bin"), bytes);
  // Text modes must give the same bytes as binary.
  for (const char* mode : {"rb", "rt", "r"}) {
    ssize_t size = -1;
    unsigned char* data = files()->getFileData("data/blob.bin", mode, &size);
    ASSERT_NE(data, nullptr) << mode;
    EXPECT_EQ(std::vector<std::uint8_t>(data, data + size), expected) << mode;
    // The buffer belongs to the caller and is released with free, not delete.
    std::free(data);
  }
}

TEST_F(FileUtilsTest, MissingEmptyOrRefusedFilesReadAsNothing) {
  writeFile("empty.txt", "");
  fs::create_directories(folder_ / "folder");
  // A missing file, an empty one, a folder, a path above the root and an empty name all look alike
  // to the reader.
  for (const char* name : {"missing.txt", "empty.txt", "folder", "../x", ""}) {
    EXPECT_TRUE(files()->getDataFromFile(name).empty()) << name;
    EXPECT_EQ(files()->getStringFromFile(name), "") << name;
    // Starts at −1 to show that a failed read also sets the size to 0.
    ssize_t size = -1;
    EXPECT_EQ(files()->getFileData(name, "rb", &size), nullptr) << name;
    EXPECT_EQ(size, 0) << name;
  }
}

TEST_F(FileUtilsTest, WriteReplacesTheFileWholeAndLeavesNoTemporaryFile) {
  std::string target = root() + "save.xml";
  ASSERT_TRUE(files()->writeStringToFile("first version, rather long", target));
  // Shorter than the first version, so leftover bytes would show if the old file were overwritten
  // without being cut. The length 5 counts the embedded zero byte.
  ASSERT_TRUE(files()->writeStringToFile(std::string("v2\0\r\n", 5), target));
  EXPECT_EQ(files()->getStringFromFile("save.xml"), std::string("v2\0\r\n", 5));
  const std::vector<std::uint8_t> data{0, 1, 2, 0xff};
  ASSERT_TRUE(files()->writeDataToFile(data, target));
  EXPECT_EQ(files()->getDataFromFile(target), data);
  // Two rewrites later the folder holds just the target, so no helper file has stayed behind.
  EXPECT_EQ(namesIn(folder_), std::vector<std::string>{"save.xml"});
}

TEST_F(FileUtilsTest, FailedWriteKeepsTheOldFileAndLeavesNoTemporaryFile) {
  // Writing does not create missing parent folders; it fails instead.
  EXPECT_FALSE(files()->writeStringToFile("x", root() + "no-such-folder/save.xml"));
  EXPECT_FALSE(files()->writeStringToFile("x", ""));
  // Renaming a file over a folder fails after the data was written.
  fs::create_directories(folder_ / "taken");
  EXPECT_FALSE(files()->writeStringToFile("x", root() + "taken"));
  // The folder that blocked the rename is still there, and nothing lies beside it.
  EXPECT_EQ(namesIn(folder_), std::vector<std::string>{"taken"});
}

TEST_F(FileUtilsTest, WritablePathFollowsXdgDataHomeAndIsCreated) {
  std::string dataHome = folder_.string() + "/xdg";
  // Lasts until the end of the test, so the variable is still set when the path is asked for. The
  // folder does not exist yet, and asking creates it.
  ScopedEnv xdg("XDG_DATA_HOME", dataHome.c_str());
  EXPECT_EQ(files()->getWritablePath(), dataHome + "/qkplayer/");
  EXPECT_TRUE(fs::is_directory(dataHome + "/qkplayer"));
}

TEST_F(FileUtilsTest, WritablePathFallsBackToLocalShareUnderHome) {
  std::string home = folder_.string() + "/home";
  fs::create_directories(home);
  ScopedEnv homeVariable("HOME", home.c_str());
  // Unset, empty and relative values are all passed over in favour of HOME. The cast gives the
  // list a single element type, because a bare nullptr would not let it be deduced.
  for (const char* dataHome : {static_cast<const char*>(nullptr), "", "relative/data"}) {
    ScopedEnv xdg("XDG_DATA_HOME", dataHome);
    EXPECT_EQ(files()->getWritablePath(), home + "/.local/share/qkplayer/") << (dataHome ? dataHome : "unset");
  }
  EXPECT_TRUE(fs::is_directory(home + "/.local/share/qkplayer"));
}

TEST_F(FileUtilsTest, WritablePathIsEmptyWhenItCannotBeCreated) {
  writeFile("blocker", "a file where the folder should go");
  // The first value is itself a regular file and the second lies below one, so neither can hold a
  // folder.
  for (const std::string& dataHome : {root() + "blocker", root() + "blocker/data"}) {
    ScopedEnv xdg("XDG_DATA_HOME", dataHome.c_str());
    engine::FileUtils::WritablePathFailure failure;
    EXPECT_EQ(files()->getWritablePath(&failure), "");
    // Where the folder goes, and why it is not there.
    EXPECT_EQ(failure.folder, dataHome + "/qkplayer/");
    // Both cases must report that a path component is not a folder. For the second, that is the
    // cause in the way rather than a plain "not found".
    EXPECT_EQ(failure.error, ENOTDIR);
  }
}

}  // namespace
