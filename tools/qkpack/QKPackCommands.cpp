#include "qkpack/QKPackCommands.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <set>
#include <stdexcept>
#include <string_view>

#include "QKBuildSettings.h"
#include "base/QKDebugLog.h"
#include "engine/platform/FileUtils.h"
#include "model/QKModel.h"
#include "models/QKModelClassRegistry.h"
#include "models/QKModelGeneralSettings.h"
#include "package/QKModelController.h"
#include "package/QKPackStream.h"
#include "package/QKProjectLoad.h"
#include "qkpack/QKPackDescription.h"
#include "qkpack/QKPackMessages.h"

namespace {

const char kUsage[] =
    "usage: qkpack build DESCRIPTION.json GAMEDIR [--encryption aes|pkware|none] [--folder]\n"
    "       qkpack dump GAMEDIR\n"
    "       qkpack load GAMEDIR\n"
    "       qkpack --help\n";

constexpr char kKeysPackName[] = "Keys.pack";
constexpr char kFailedToLoadKeys[] = "Failed to load keys";
constexpr const char* kPackKinds[] = {".attributes.pack", ".connections.pack"};

// The game folder is the resource root while a command runs, as the player's folder is.
class ResourceRoot {
 public:
  explicit ResourceRoot(const std::filesystem::path& folder)
      : previous_(engine::FileUtils::getInstance()->getResourceRoot()) {
    engine::FileUtils::getInstance()->setResourceRoot(std::filesystem::absolute(folder).string());
  }
  ~ResourceRoot() { engine::FileUtils::getInstance()->setResourceRoot(previous_); }
  ResourceRoot(const ResourceRoot&) = delete;
  ResourceRoot& operator=(const ResourceRoot&) = delete;

 private:
  std::string previous_;
};

bool endsWith(const std::string& name, std::string_view end) {
  return name.size() >= end.size() && name.compare(name.size() - end.size(), end.size(), end) == 0;
}

bool isPackFile(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  return name == kKeysPackName || name == "data.pkg" || endsWith(name, kPackKinds[0]) || endsWith(name, kPackKinds[1]);
}

// A file or folder as messages name it: its full path.
std::filesystem::path fullPath(const std::filesystem::path& path) {
  std::filesystem::path full = std::filesystem::absolute(path).lexically_normal();
  return full.has_filename() ? full : full.parent_path();
}

bool holdsPackage(const std::filesystem::path& package) {
  std::error_code missing;
  const std::uintmax_t size = std::filesystem::file_size(package, missing);
  return !missing && size > 0;
}

// A load starts from the package when it is there and not empty, else from the loose
// "Keys.pack": without either there is no game to load.
void requireGame(const std::filesystem::path& gameDir) {
  const std::filesystem::path folder = fullPath(gameDir);
  const std::filesystem::path package = folder / kProjectPackagePath;
  const std::filesystem::path keys = package.parent_path() / kKeysPackName;
  std::error_code unknown;
  if (holdsPackage(package) || std::filesystem::exists(keys, unknown)) return;
  throw std::runtime_error("no game in " + folder.string() + ": neither " + package.string() + " nor " + keys.string() +
                           " is there (qkpack build makes them)");
}

// The load's failure, with the file it could not read the key names from when that is what failed.
std::string loadFailure(const std::filesystem::path& gameDir, const std::string& failure) {
  if (failure != kFailedToLoadKeys) return failure;
  const std::filesystem::path package = fullPath(gameDir) / kProjectPackagePath;
  if (holdsPackage(package)) {
    return package.string() + ": " + failure + ": it holds no " + kKeysPackName +
           " that reads with the \"User ID\" of its general settings";
  }
  return (package.parent_path() / kKeysPackName).string() + ": " + failure +
         ": it is empty or does not read with the \"User ID\" of the general settings beside it";
}

// The loose packs a load passes over: each class's packs are read from number 0 up to the
// first that is missing, by the player too, so a pack behind a gap is never loaded.
void warnOfNumberingGaps(const std::filesystem::path& gameDir, QKPackWarnings& warnings) {
  const std::filesystem::path dataFolder = (fullPath(gameDir) / kProjectPackagePath).parent_path();
  const auto& registry = QKModelController::getInstance()->registry();
  // (class, kind) → the numbers of its packs.
  std::map<std::pair<std::string, std::string>, std::set<std::uint32_t>> numbers;
  std::error_code unreadable;
  for (const auto& entry : std::filesystem::directory_iterator(dataFolder, unreadable)) {
    const std::string name = entry.path().filename().string();
    for (const char* kind : kPackKinds) {
      if (!endsWith(name, kind)) continue;
      const std::string stem = name.substr(0, name.size() - std::strlen(kind));
      const std::size_t dot = stem.rfind('.');
      if (dot == std::string::npos) continue;
      const std::string digits = stem.substr(dot + 1);
      // Only the names the load makes: decimal, without leading zeros.
      const bool canonical = !digits.empty() && digits.size() <= 9 && (digits == "0" || digits[0] != '0') &&
                             std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
      const std::string className = stem.substr(0, dot);
      if (canonical && registry.count(className) != 0) {
        numbers[{className, kind}].insert(static_cast<std::uint32_t>(std::stoul(digits)));
      }
    }
  }
  for (const auto& [classAndKind, found] : numbers) {
    const auto& [className, kind] = classAndKind;
    std::uint32_t gap = 0;
    while (found.count(gap) != 0) ++gap;
    const std::filesystem::path missing = dataFolder / (className + "." + std::to_string(gap) + kind);
    for (std::uint32_t number : found) {
      if (number < gap) continue;
      const std::filesystem::path skipped = dataFolder / (className + "." + std::to_string(number) + kind);
      warnings.push_back(skipped.string() + " is not loaded: " + missing.string() +
                         " is missing, and the packs of a class are read from number 0 up to the first missing "
                         "one; number them without a gap");
    }
  }
}

// A build leaves no pack of an earlier build behind: the player would read it too.
void removePackFiles(const std::filesystem::path& dataFolder) {
  for (const auto& entry : std::filesystem::directory_iterator(dataFolder)) {
    if (entry.is_regular_file() && isPackFile(entry.path())) std::filesystem::remove(entry.path());
  }
}

// The general settings first, then class by class in name order, each class's models in
// the order the player registered them (which a build keeps).
std::vector<std::shared_ptr<QKModel>> dumpOrder(std::vector<std::shared_ptr<QKModel>> models) {
  auto rank = [](const std::shared_ptr<QKModel>& model) {
    return std::make_pair(model->typeId() != QKModelGeneralSettings::staticTypeId(), std::string(model->className()));
  };
  std::stable_sort(models.begin(), models.end(), [&](const auto& a, const auto& b) { return rank(a) < rank(b); });
  return models;
}

static_assert(kMaxDescriptionDepth >= 3 + 2 * QKPackStream::kMaxDepth, "a description of every pack the player reads");

// The deepest the arrays and objects of `text` nest, counted outside its strings, and where the
// first one past kMaxDescriptionDepth opens: a text past the bound is refused here, before the
// parser and the walks of the value recurse through it.
void refuseDeepNesting(const std::string& text) {
  std::size_t depth = 0;
  std::size_t deepest = 0;
  std::size_t line = 1;
  std::size_t lineStart = 0;
  std::string where;
  bool inString = false;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    if (c == '\n') {
      ++line;
      lineStart = at + 1;
    } else if (inString) {
      if (c == '\\') {
        ++at;  // the escaped character, a quote too
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
      if (depth == kMaxDescriptionDepth + 1 && where.empty()) {
        where = "line " + std::to_string(line) + ", column " + std::to_string(at - lineStart + 1);
      }
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  if (deepest > kMaxDescriptionDepth) {
    throw std::runtime_error("arrays and objects nest " + qkpack::grouped(deepest) + " levels deep (level " +
                             std::to_string(kMaxDescriptionDepth + 1) + " opens at " + where +
                             "); a description nests at most " + std::to_string(kMaxDescriptionDepth));
  }
}

QKJson readDescription(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + fullPath(path).string());
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  try {
    return parseDescription(text);
  } catch (const std::runtime_error& error) {
    throw std::runtime_error(fullPath(path).string() + ": " + error.what());
  }
}

// What is wrong with arguments that are no command, in one sentence.
std::string usageMistake(const std::vector<std::string>& args) {
  if (args.empty()) return "no command given";
  const std::string& command = args[0];
  if (command == "build") {
    return args.size() == 1 ? "build needs a description and a game folder" : "build needs a game folder too";
  }
  if (command == "dump" || command == "load") {
    return command + (args.size() < 2 ? " needs a game folder" : " takes one game folder, no more");
  }
  if (command == "--help" || command == "-h") return command + " takes nothing more";
  return "there is no command \"" + printableText(command) + "\"";
}

QKPackageEncryption encryptionNamed(const std::string& name) {
  if (name == "aes") return QKPackageEncryption::kAes256;
  if (name == "pkware") return QKPackageEncryption::kTraditional;
  if (name == "none") return QKPackageEncryption::kNone;
  throw std::invalid_argument("unknown encryption \"" + name + "\"");
}

}  // namespace

QKJson parseDescription(const std::string& text) {
  refuseDeepNesting(text);
  try {
    return QKJson::parse(text);
  } catch (const QKJson::exception& error) {
    // The parser's text names its kind first, and quotes the token it stopped in, which may be a
    // whole long string or number: `...; last read: '"abc'`, `number overflow parsing '123'`.
    std::string message = error.what();
    if (message.rfind("[json.exception.", 0) == 0 && message.find("] ") != std::string::npos) {
      message.erase(0, message.find("] ") + 2);
    }
    for (const std::string opening : {"; last read: '", " parsing '"}) {
      const std::size_t found = message.find(opening);
      if (found == std::string::npos) continue;
      const std::size_t start = found + opening.size();
      // What the parser expected follows the token, which may hold those words too.
      std::size_t close = message.rfind("'; expected ");
      if (close == std::string::npos && message.back() == '\'') close = message.size() - 1;
      if (close == std::string::npos || close < start) continue;
      message.replace(start, close - start, qkpack::shortened(message.substr(start, close - start)));
      break;
    }
    throw std::runtime_error(message);
  }
}

QKPackWarnings buildGame(const QKJson& description, const std::filesystem::path& gameDir,
                         const QKPackBuildOptions& options) {
  return buildGame(description, gameDir, options, QKPackDefaults::capture());
}

QKPackWarnings buildGame(const QKJson& description, const std::filesystem::path& gameDir,
                         const QKPackBuildOptions& options, const QKPackDefaults& defaults) {
  QKModelController* controller = QKModelController::getInstance();
  QKPackWarnings warnings;
  std::vector<std::shared_ptr<QKModel>> models = buildDescribedModels(description, defaults, &warnings);
  // Models registered along with the described ones (none, unless a class makes its own).
  for (const std::shared_ptr<QKModel>& model : dumpOrder(controller->registeredModels())) {
    if (std::find(models.begin(), models.end(), model) == models.end()) models.push_back(model);
  }
  const std::vector<QKPackFile> files = makePackFiles(models);

  const std::filesystem::path dataFolder = gameDir / "data";
  std::filesystem::create_directories(dataFolder);
  removePackFiles(dataFolder);
  if (options.folder) {
    writePackFolder(dataFolder, files);
  } else {
    writePackageArchive(dataFolder / "data.pkg", files, options.encryption,
                        QKModelController::decodeArchivePassword(qk::buildsettings::kStoredPackagePassword));
  }
  controller->clear();
  return warnings;
}

QKJson dumpGame(const std::filesystem::path& gameDir, QKPackWarnings* warnings) {
  return dumpGame(gameDir, QKPackDefaults::capture(), warnings);
}

QKJson dumpGame(const std::filesystem::path& gameDir, const QKPackDefaults& defaults, QKPackWarnings* warnings) {
  QKModelController* controller = QKModelController::getInstance();
  requireGame(gameDir);
  ResourceRoot root(gameDir);
  if (!loadProjectWhole(*controller, qk::buildsettings::kStoredPackagePassword)) {
    throw std::runtime_error(loadFailure(gameDir, controller->lastError()));
  }
  if (warnings != nullptr && !controller->archiveMode()) warnOfNumberingGaps(gameDir, *warnings);

  const std::vector<std::shared_ptr<QKModel>> models = dumpOrder(controller->registeredModels());
  useKeyNamesOf(models, defaults);
  QKJson description = describeModels(models, defaults);
  controller->clear();
  return description;
}

std::size_t loadGame(const std::filesystem::path& gameDir) {
  QKModelController* controller = QKModelController::getInstance();
  requireGame(gameDir);
  ResourceRoot root(gameDir);
  if (!loadProjectWhole(*controller, qk::buildsettings::kStoredPackagePassword)) {
    throw std::runtime_error(loadFailure(gameDir, controller->lastError()));
  }
  const std::size_t count = controller->registeredModels().size();
  controller->clear();
  return count;
}

int runQkpack(int argc, const char* const* argv) {
  installModelClasses();
  const std::vector<std::string> args(argv + 1, argv + argc);
  auto warn = [](const QKPackWarnings& warnings) {
    for (const std::string& warning : warnings) std::cerr << "qkpack: warning: " << warning << '\n';
  };
  try {
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
      std::cout << kUsage;
      return std::cout.good() ? 0 : 1;
    }
    if (args.size() == 2 && args[0] == "dump") {
      QKPackWarnings warnings;
      std::cout << formatJson(dumpGame(args[1], &warnings));
      warn(warnings);
      return std::cout.good() ? 0 : 1;
    }
    if (args.size() == 2 && args[0] == "load") {
      std::cout << loadGame(args[1]) << '\n';
      return std::cout.good() ? 0 : 1;
    }
    if (args.size() >= 3 && args[0] == "build") {
      QKPackBuildOptions options;
      for (std::size_t i = 3; i < args.size(); ++i) {
        if (args[i] == "--folder") {
          options.folder = true;
        } else if (args[i] == "--encryption" && i + 1 < args.size()) {
          options.encryption = encryptionNamed(args[++i]);
        } else if (args[i] == "--encryption") {
          throw std::invalid_argument("--encryption needs aes, pkware or none");
        } else {
          throw std::invalid_argument("unknown option \"" + args[i] + "\"");
        }
      }
      // What is wrong with a description, or said of it, names the description's file.
      const std::string described = fullPath(args[1]).string() + ": ";
      QKPackWarnings warnings;
      try {
        warnings = buildGame(readDescription(args[1]), args[2], options);
      } catch (const QKDescriptionError& error) {
        throw std::runtime_error(described + error.what());
      }
      for (std::string& warning : warnings) warning.insert(0, described);
      warn(warnings);
      return 0;
    }
  } catch (const std::invalid_argument& error) {
    std::cerr << "qkpack: " << error.what() << '\n' << kUsage;
    return 2;
  } catch (const std::exception& error) {
    std::cerr << "qkpack: " << error.what() << '\n';
    return 1;
  }
  std::cerr << "qkpack: " << usageMistake(args) << '\n' << kUsage;
  return 2;
}
