// Games for the player tests: a scratch folder that is the resource root while the object
// lives, with packs built by the package tool from a JSON description, and the sample game's
// media when asked for.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/platform/FileUtils.h"
#include "package/ZipTestArchive.h"
#include "qkpack/QKPackCommands.h"
#include "support/UnderSanitizers.h"

// Lays out a game for the real player in `game`: the player program (a hard link, else a copy),
// the packs of the description built with the options, the sample game's media and the
// player's start-up scripts.
void layOutPlayerGame(const std::filesystem::path& game, const QKJson& description, const QKPackBuildOptions& options);

// The running case's own folder under `root`: its suite's name, then its own. A case's name is
// unique only within its suite, and suites run side by side in several processes (shards).
inline std::filesystem::path caseFolder(const std::filesystem::path& root) {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  return root / test->test_suite_name() / test->name();
}

class PlayerGame {
 public:
  PlayerGame() : previousRoot_(engine::FileUtils::getInstance()->getResourceRoot()) {
    engine::FileUtils::getInstance()->setResourceRoot(root().string());
  }
  ~PlayerGame() { engine::FileUtils::getInstance()->setResourceRoot(previousRoot_); }
  PlayerGame(const PlayerGame&) = delete;
  PlayerGame& operator=(const PlayerGame&) = delete;

  std::filesystem::path root() const { return scratch_.file("game"); }

  // Builds the described packs (loose, or a package) into the game's data folder.
  void build(const QKJson& description, bool package = false) {
    QKPackBuildOptions options;
    options.folder = !package;
    buildGame(description, root(), options);
  }
  // The sample game's media (the atlas, the font and the loading picture) beside its packs.
  void copySampleMedia() {
    std::filesystem::copy(std::filesystem::path(QK_SAMPLE_GAME_DIR) / "media", root(),
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
  }

  static QKJson sampleDescription() {
    return QKJson::parse(readText(std::filesystem::path(QK_SAMPLE_GAME_DIR) / "game.json"));
  }
  static std::string readText(const std::filesystem::path& path);

 private:
  ScratchFolder scratch_;
  std::string previousRoot_;
};
