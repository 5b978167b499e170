// The real player on games it cannot load: a package that is not a zip, one that holds an entry
// twice, one whose entry fails its CRC, one of another password, a folder in the package's place,
// a pack cut short, one of the wrong type, an empty pack, key list or package, no data folder, an
// empty one, one named in other letter case, and a key list cut short (loose packs, a package
// without encryption, an AES one). Each ends the player with exit status 1, and its standard error ends
// with one line that names the package or the data folder and says what is wrong and what to do;
// before it only the package layer's own line. A game with a class the player does not know
// plays (its menu shows), and one line names the class.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "QKBuildSettings.h"
#include "package/QKModelController.h"
#include "package/QKPackageWriter.h"
#include "player/PaceDeadline.h"
#include "player/PlayerTestSupport.h"
#include "player/ProgramRun.h"
#include "player/SampleGameScreen.h"
#include "qkpack/QKPackCommands.h"

// Its own namespace: the unity build puts this file beside the other end-to-end tests.
namespace {
namespace brokengame {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr char kCopyAgain[] = "copy or export the game again";
constexpr char kKeysCutShort[] =
    "Keys.pack lists * key names, and * uses key id *: Keys.pack is cut short or belongs to another export";

// True when `text` matches `pattern`, in which '*' stands for any run of characters.
bool matches(std::string_view text, std::string_view pattern) {
  if (pattern.empty()) return text.empty();
  if (pattern[0] == '*') {
    for (std::size_t skip = 0; skip <= text.size(); ++skip) {
      if (matches(text.substr(skip), pattern.substr(1))) return true;
    }
    return false;
  }
  return !text.empty() && text[0] == pattern[0] && matches(text.substr(1), pattern.substr(1));
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string packagePassword() {
  return QKModelController::decodeArchivePassword(qk::buildsettings::kStoredPackagePassword);
}

// The loose packs of the game's data folder, "Keys.pack" first, taken out of the folder.
std::vector<QKPackFile> takeLoosePacks(const std::filesystem::path& game) {
  std::vector<std::filesystem::path> paths;
  for (const auto& entry : std::filesystem::directory_iterator(game / "data")) {
    if (entry.path().extension() == ".pack") paths.push_back(entry.path());
  }
  std::sort(paths.begin(), paths.end(), [](const auto& a, const auto& b) {
    return (a.filename() == "Keys.pack") != (b.filename() == "Keys.pack") ? a.filename() == "Keys.pack" : a < b;
  });
  std::vector<QKPackFile> files;
  for (const std::filesystem::path& path : paths) {
    const std::string bytes = readFileBytes(path);
    files.push_back({path.filename().string(), std::vector<std::uint8_t>(bytes.begin(), bytes.end())});
    std::filesystem::remove(path);
  }
  return files;
}

std::filesystem::path packageOf(const std::filesystem::path& game) { return game / "data/data.pkg"; }

// Zips the loose packs into the package, with "Keys.pack" cut to half its bytes when told.
void zipLoosePacks(const std::filesystem::path& game, QKPackageEncryption encryption, bool halfTheKeys = false) {
  std::vector<QKPackFile> files = takeLoosePacks(game);
  if (halfTheKeys) files.front().bytes.resize(files.front().bytes.size() / 2);
  writePackageArchive(packageOf(game), files, encryption, packagePassword());
}

struct BrokenGame {
  const char* name;
  // Spoils the game beside the player (its loose packs, as built).
  void (*spoil)(const std::filesystem::path& game);
  bool package;             // the final line names the package, else the data folder
  const char* packageLine;  // the package layer's line ('*' stands for any run of characters)
  const char* whatIsWrong;  // the final line's text behind the path, as packageLine
  bool atStart;             // fails as the packs are opened, before any screen: nothing else is written
  bool plays = false;       // the game plays: the line is written, the menu shows, SIGTERM ends it with 0
};

const BrokenGame kBrokenGames[] = {
    {"PackageThatIsNoZip",
     [](const std::filesystem::path& game) {
       takeLoosePacks(game);
       writeFileBytes(packageOf(game), "This is not a zip archive.\n");
     },
     true,
     "[QKModelController] load failed: Unable to open the archive: it is not a zip archive, or it is cut short "
     "(there is no zip directory at its end)",
     "the package is damaged: it is not a zip archive, or it is cut short (there is no zip directory at its end): "
     "copy or export the game again",
     true},
    // Two entries of one name: the second of the first two names of one length renamed.
    {"PackageHoldingAnEntryTwice",
     [](const std::filesystem::path& game) {
       std::vector<QKPackFile> files = takeLoosePacks(game);
       writePackageArchive(packageOf(game), files, QKPackageEncryption::kAes256, packagePassword());
       std::string bytes = readFileBytes(packageOf(game));
       for (std::size_t second = 1; second < files.size(); ++second) {
         for (std::size_t first = 0; first < second; ++first) {
           if (files[first].name.size() != files[second].name.size()) continue;
           renameEntry(bytes, second, files[first].name);
           writeFileBytes(packageOf(game), bytes);
           return;
         }
       }
       FAIL() << "no two names of one length";
     },
     true, "[QKModelController] load failed: Unable to open the archive: it holds the entry \"*.pack\" twice",
     "the package is damaged: it holds the entry \"*.pack\" twice: copy or export the game again", true},
    {"PackageEntryFailingItsCrc",
     [](const std::filesystem::path& game) {
       std::vector<QKPackFile> files = takeLoosePacks(game);
       writePackageArchive(packageOf(game), files, QKPackageEncryption::kNone, packagePassword());
       std::string bytes = readFileBytes(packageOf(game));
       setStatedChecksum(bytes, 0, 0x12345678);  // "Keys.pack"
       writeFileBytes(packageOf(game), bytes);
     },
     true, "[QKModelController] load failed: Unable to read the file: Unknown error (Keys.pack)",
     "the package is damaged: its entry \"Keys.pack\" fails its CRC check: copy or export the game again", true},
    {"PackageOfAnotherPassword",
     [](const std::filesystem::path& game) {
       writePackageArchive(packageOf(game), takeLoosePacks(game), QKPackageEncryption::kAes256,
                           "another player's password");
     },
     true, "[QKModelController] load failed: Unable to open a file: Error P17 (Keys.pack)",
     "the package's password does not match this player's: the game was exported for another player build; export "
     "it again for this player",
     true},
    {"NoDataFolder", [](const std::filesystem::path& game) { std::filesystem::remove_all(game / "data"); }, false,
     "Failed to load keys", "there is no folder */data: copy the exported game's data folder beside qkplayer", true},
    {"EmptyDataFolder",
     [](const std::filesystem::path& game) {
       std::filesystem::remove_all(game / "data");
       std::filesystem::create_directory(game / "data");
     },
     false, "Failed to load keys",
     "there is no data.pkg and no Keys.pack in */data: copy the exported game's data folder beside qkplayer", true},
    // The package's place taken by a folder (an export unpacked where its package goes).
    {"PackageThatIsAFolder",
     [](const std::filesystem::path& game) {
       std::vector<QKPackFile> files = takeLoosePacks(game);
       std::filesystem::create_directory(packageOf(game));
       writeFileBytes(packageOf(game) / files.front().name,
                      std::string(files.front().bytes.begin(), files.front().bytes.end()));
     },
     false, "Failed to load keys",
     "*/data/data.pkg is a folder, not the game's data.pkg file: copy the exported game's data folder beside "
     "qkplayer again",
     true},
    // A pack that ends inside its map, as a copy cut short leaves it.
    {"PackCutShort",
     [](const std::filesystem::path& game) {
       const std::filesystem::path pack = game / "data/QKModelFont.0.attributes.pack";
       const std::string bytes = readFileBytes(pack);
       writeFileBytes(pack, bytes.substr(0, bytes.size() / 2));
     },
     false, "[QKModelController] load failed: insufficient bytes (QKModelFont.0.attributes.pack*)",
     "a pack is cut short: insufficient bytes (QKModelFont.0.attributes.pack*): copy or export the game again", false},
    // Valid msgpack of another type than a pack's objects: an array where the map of a model is due.
    {"PackOfTheWrongType",
     [](const std::filesystem::path& game) {
       writeFileBytes(game / "data/QKModelFont.0.attributes.pack", std::string("\x91\x01", 2));
     },
     false, "[QKModelController] load failed: a value is of the wrong type (QKModelFont.0.attributes.pack*)",
     "a pack is damaged: a value is of the wrong type (QKModelFont.0.attributes.pack*): copy or export the game again",
     false},
    // Copies that stopped short: a pack, the key list or the package of 0 bytes, each named by its
    // whole path.
    {"EmptyPack",
     [](const std::filesystem::path& game) { writeFileBytes(game / "data/QKModelFont.0.attributes.pack", ""); }, false,
     "[QKModelController] load failed: Unable to load data: data/QKModelFont.0.attributes.pack",
     "Unable to load data: /*/data/QKModelFont.0.attributes.pack (the file is empty): copy or export the game again",
     false},
    {"EmptyKeysPack", [](const std::filesystem::path& game) { writeFileBytes(game / "data/Keys.pack", ""); }, false,
     "Failed to load keys", "/*/data/Keys.pack is empty: copy or export the game again", true},
    {"EmptyPackageWithoutKeys",
     [](const std::filesystem::path& game) {
       takeLoosePacks(game);
       writeFileBytes(packageOf(game), "");
     },
     false, "Failed to load keys",
     "/*/data/data.pkg is empty, and there is no Keys.pack beside it: copy or export the game again", true},
    {"DataFolderInOtherCase",
     [](const std::filesystem::path& game) { std::filesystem::rename(game / "data", game / "Data"); }, false,
     "Failed to load keys", "there is no folder */data, only */Data: rename it \"data\" (names are case-sensitive)",
     true},
    {"KeysCutShortLoose",
     [](const std::filesystem::path& game) {
       const std::string keys = readFileBytes(game / "data/Keys.pack");
       writeFileBytes(game / "data/Keys.pack", keys.substr(0, keys.size() / 2));
     },
     false, "[QKModelController] load failed: Keys.pack lists * key names, and * uses key id *", nullptr, true},
    {"KeysCutShortInAPackageWithoutEncryption",
     [](const std::filesystem::path& game) { zipLoosePacks(game, QKPackageEncryption::kNone, true); }, true,
     "[QKModelController] load failed: Keys.pack lists * key names, and * uses key id *", nullptr, true},
    {"KeysCutShortInAnAesPackage",
     [](const std::filesystem::path& game) { zipLoosePacks(game, QKPackageEncryption::kAes256, true); }, true,
     "[QKModelController] load failed: Keys.pack lists * key names, and * uses key id *", nullptr, true},
    // {"id": 9999, "Class Name": "QKModelHologram"}: the fixed key ids of "id" and "Class Name".
    {"PackageWithAClassThePlayerDoesNotKnow",
     [](const std::filesystem::path& game) {
       std::vector<QKPackFile> files = takeLoosePacks(game);
       const std::string object = std::string("\x82\x2a\xcd\x27\x0f\x21\xaf", 7) + "QKModelHologram";
       files.push_back({"QKModelHologram.0.attributes.pack", std::vector<std::uint8_t>(object.begin(), object.end())});
       writePackageArchive(packageOf(game), files, QKPackageEncryption::kAes256, packagePassword());
     },
     true,
     "[QKModelController] the models of 1 class this player does not know are left out (the game needs a newer "
     "player): QKModelHologram",
     nullptr, false, true},
};

void PrintTo(const BrokenGame& game, std::ostream* out) { *out << game.name; }

class BrokenGameEndToEnd : public samplescreen::PlayerCasesOnScreen<BrokenGame> {
 protected:
  static void SetUpTestSuite() { startScreen("broken-game"); }

  // The player's environment, whose leak check at the end lists no suppressions used: the
  // standard error holds the player's lines only.
  std::vector<std::string> quietEnvironment() const {
    std::vector<std::string> variables = environment();
    for (std::string& variable : variables) {
      if (variable.rfind("LSAN_OPTIONS=", 0) == 0) variable += ":print_suppressions=0";
    }
    return variables;
  }

  // Waits until the menu's background shows at (50, 590), away from its objects.
  bool waitForMenu() {
    using namespace samplescreen;
    for (PaceDeadline deadline(240s); deadline.pending(); std::this_thread::sleep_for(20ms)) {
      const std::optional<Rgb> seen = xvfb_->meanColor(kWindowX + 50 - 3, kWindowY + kWindowHeight - 590 - 3, 6, 6);
      if (seen && std::abs(seen->r - kMenu.r) <= 12 && std::abs(seen->g - kMenu.g) <= 12 &&
          std::abs(seen->b - kMenu.b) <= 12) {
        return true;
      }
      if (player_->wait(0ms)) return false;
    }
    return false;
  }

  bool waitForLine(const std::string& pattern) {
    for (PaceDeadline deadline(240s); deadline.pending(); std::this_thread::sleep_for(50ms)) {
      for (const std::string& line : linesOf(player_->standardError())) {
        if (matches(line, pattern)) return true;
      }
      if (player_->wait(0ms)) return false;
    }
    return false;
  }
};

TEST_P(BrokenGameEndToEnd, EndsWithOneLineSayingWhatIsWrongAndWhatToDo) {
  const BrokenGame& broken = GetParam();
  ASSERT_TRUE(xvfb_->running()) << "Xvfb did not start (scripts/setup.sh installs it)";
  const std::filesystem::path game = layOutCase(PlayerGame::sampleDescription());
  broken.spoil(game);
  player_ = std::make_unique<Program>(game / "qkplayer", std::vector<std::string>{}, quietEnvironment(), folder_);
  ASSERT_TRUE(player_->started());

  if (broken.plays) {
    EXPECT_TRUE(waitForLine(broken.packageLine)) << player_->standardError();
    EXPECT_TRUE(waitForMenu()) << "the menu never showed\n" << player_->standardError();
    player_->terminate();
  }
  const std::optional<int> code = player_->wait(60s);
  ASSERT_TRUE(code.has_value()) << "the player did not end\n" << player_->standardError();
  const std::vector<std::string> lines = linesOf(player_->standardError());
  const auto count = [&lines](const std::string& pattern) {
    return std::count_if(lines.begin(), lines.end(),
                         [&pattern](const std::string& line) { return matches(line, pattern); });
  };
  EXPECT_EQ(count(broken.packageLine), 1) << player_->standardError();
  // Nothing the sanitizers or the C++ runtime write, and never the password.
  EXPECT_EQ(count("*ERROR*") + count("*runtime error*") + count("*terminate called*"), 0) << player_->standardError();
  EXPECT_EQ(count("*" + packagePassword() + "*"), 0);
  if (broken.plays) {
    EXPECT_EQ(*code, 0) << player_->standardError();
    EXPECT_EQ(count("qkplayer:*"), 0) << player_->standardError();
    return;
  }

  EXPECT_EQ(*code, 1) << player_->standardError();
  const std::string finalLine = "qkplayer: cannot load the game from " +
                                (broken.package ? packageOf(game) : game / "data").string() + ": " +
                                (broken.whatIsWrong != nullptr ? std::string(broken.whatIsWrong)
                                                               : std::string(kKeysCutShort) + ": " + kCopyAgain);
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(matches(lines.back(), finalLine)) << lines.back() << "\nexpected " << finalLine;
  EXPECT_EQ(count("qkplayer:*"), 1) << player_->standardError();
  if (broken.atStart) {
    // Ended as the packs were opened, before any screen: the packs read, the package layer's line,
    // the final line, and nothing on standard output.
    EXPECT_EQ(count("[QKModelController] load data(*) for class from *"), static_cast<long>(lines.size()) - 2)
        << player_->standardError();
    EXPECT_EQ(player_->standardOutput(), "");
  }
}

INSTANTIATE_TEST_SUITE_P(Games, BrokenGameEndToEnd, ::testing::ValuesIn(kBrokenGames),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace brokengame
}  // namespace
