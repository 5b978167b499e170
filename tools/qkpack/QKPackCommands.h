// The two commands of the package tool, as functions the command line and the tests call.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "package/QKPackageWriter.h"
#include "qkpack/QKPackJson.h"

class QKPackDefaults;

// The deepest a description's arrays and objects nest. A pack nests at most
// QKPackStream::kMaxDepth (64) containers; a description puts three levels above a model's values
// ({"models": [{"attributes": ...}]}) and one more for each escape form ({"$map": ...}), so no
// description of a pack the player reads comes near this bound.
constexpr std::size_t kMaxDescriptionDepth = 256;

// A description's text read as JSON. Throws std::runtime_error whose text is one short line
// (without the file's name) for text that is no JSON, and for one nested deeper than
// kMaxDescriptionDepth, which is refused before it is parsed.
QKJson parseDescription(const std::string& text);

struct QKPackBuildOptions {
  QKPackageEncryption encryption = QKPackageEncryption::kAes256;
  bool folder = false;  // loose packs in GAMEDIR/data instead of GAMEDIR/data/data.pkg
};

// What a command built or read but the player would play otherwise than it says: one line
// each, for standard error. The command still succeeds.
using QKPackWarnings = std::vector<std::string>;

// Makes the described project in `gameDir`: its packs replace those of GAMEDIR/data (the
// package and the loose packs; other files there stay). The package is encrypted with the
// password of the build settings. Throws std::runtime_error with what is wrong; gives the
// warnings (a "Last ID" below an id of the project).
QKPackWarnings buildGame(const QKJson& description, const std::filesystem::path& gameDir,
                         const QKPackBuildOptions& options);
// The same with the classes' defaults taken once for many games (QKPackDefaults::capture).
QKPackWarnings buildGame(const QKJson& description, const std::filesystem::path& gameDir,
                         const QKPackBuildOptions& options, const QKPackDefaults& defaults);

// Loads the project in `gameDir` with the player's loading (the package when there is one,
// else the data folder) and describes every model. Throws std::runtime_error with the
// loading's failure text, or naming the files looked for when there is no game. Loose packs
// that the load passes over (behind a gap in a class's numbering) are added to `warnings`
// when it is given.
QKJson dumpGame(const std::filesystem::path& gameDir, QKPackWarnings* warnings = nullptr);
QKJson dumpGame(const std::filesystem::path& gameDir, const QKPackDefaults& defaults,
                QKPackWarnings* warnings = nullptr);

// Loads the project in `gameDir` exactly as the player does (the package when there is one,
// else the data folder; both passes, every step) and gives the number of models it registered.
// Nothing is described. Throws std::runtime_error with the loading's failure text.
std::size_t loadGame(const std::filesystem::path& gameDir);

// The command line: "build DESCRIPTION.json GAMEDIR [--encryption aes|pkware|none] [--folder]",
// "dump GAMEDIR", "load GAMEDIR" or "--help". Returns the exit status: 0 done (warnings
// included, each a line "qkpack: warning: ..." on standard error), 1 failed, 2 wrong usage.
int runQkpack(int argc, const char* const* argv);
