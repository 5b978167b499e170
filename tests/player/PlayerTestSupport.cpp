/*
 * Puts together a game folder that the real player can run from, in order: programs, packs, media,
 * scripts. It also holds the fixture's whole-file reader, which sampleDescription parses as JSON.
 */
#include "player/PlayerTestSupport.h"

#include <fstream>
#include <iterator>
#include <system_error>

#include "package/QKModelController.h"

void layOutPlayerGame(const std::filesystem::path& game, const QKJson& description, const QKPackBuildOptions& options) {
  std::filesystem::create_directories(game);
  // The launcher, the player program it starts and the player's module check, beside each other.
  const std::filesystem::path launcher = QK_PLAYER_PROGRAM;
  for (const std::filesystem::path& program :
       {launcher, launcher.parent_path() / "qkplayer-bin", launcher.parent_path() / "qkplayer-module-check"}) {
    // Taking the error code keeps a failed link, as across file systems, from throwing. The copy
    // has no such guard and refuses an existing target, so laying out the same folder twice throws
    // here.
    std::error_code linked;
    std::filesystem::create_hard_link(program, game / program.filename(), linked);
    if (linked) std::filesystem::copy_file(program, game / program.filename());
  }
  buildGame(description, game, options);
  QKModelController::getInstance()->clear();
  // Recursive copying puts the contents of media straight into the game folder, replacing files of
  // the same name.
  const auto overwrite = std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing;
  std::filesystem::copy(std::filesystem::path(QK_SAMPLE_GAME_DIR) / "media", game, overwrite);
  // The script host's start-up scripts lie beside the program.
  std::filesystem::copy(std::filesystem::path(QK_PLAYER_PROGRAM).parent_path() / "scripts", game / "scripts",
                        overwrite);
}

// A file that cannot be opened reads as an empty string, with no error.
std::string PlayerGame::readText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
