#include "qkpack/QKPackCommands.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string_view>

#include "QKBuildSettings.h"
#include "base/QKDebugLog.h"
#include "engine/platform/FileUtils.h"
#include "model/QKModel.h"
#include "models/QKModelClassRegistry.h"
#include "models/QKModelGeneralSettings.h"
#include "package/QKModelController.h"
#include "package/QKProjectLoad.h"
#include "qkpack/QKPackDescription.h"

namespace {

const char kUsage[] =
    "usage: qkpack build DESCRIPTION.json GAMEDIR [--encryption aes|pkware|none] [--folder]\n"
    "       qkpack dump GAMEDIR\n"
    "       qkpack load GAMEDIR\n";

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

bool isPackFile(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  auto endsWith = [&name](std::string_view end) {
    return name.size() >= end.size() && name.compare(name.size() - end.size(), end.size(), end) == 0;
  };
  return name == "Keys.pack" || name == "data.pkg" || endsWith(".attributes.pack") || endsWith(".connections.pack");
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

QKJson readDescription(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  try {
    return QKJson::parse(in);
  } catch (const QKJson::parse_error& error) {
    throw std::runtime_error(path + ": " + error.what());
  }
}

QKPackageEncryption encryptionNamed(const std::string& name) {
  if (name == "aes") return QKPackageEncryption::kAes256;
  if (name == "pkware") return QKPackageEncryption::kTraditional;
  if (name == "none") return QKPackageEncryption::kNone;
  throw std::invalid_argument("unknown encryption \"" + name + "\"");
}

}  // namespace

void buildGame(const QKJson& description, const std::filesystem::path& gameDir, const QKPackBuildOptions& options) {
  buildGame(description, gameDir, options, QKPackDefaults::capture());
}

void buildGame(const QKJson& description, const std::filesystem::path& gameDir, const QKPackBuildOptions& options,
               const QKPackDefaults& defaults) {
  QKModelController* controller = QKModelController::getInstance();
  std::vector<std::shared_ptr<QKModel>> models = buildDescribedModels(description, defaults);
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
}

QKJson dumpGame(const std::filesystem::path& gameDir) { return dumpGame(gameDir, QKPackDefaults::capture()); }

QKJson dumpGame(const std::filesystem::path& gameDir, const QKPackDefaults& defaults) {
  QKModelController* controller = QKModelController::getInstance();
  ResourceRoot root(gameDir);
  if (!loadProjectWhole(*controller, qk::buildsettings::kStoredPackagePassword)) {
    throw std::runtime_error(controller->lastError());
  }

  const std::vector<std::shared_ptr<QKModel>> models = dumpOrder(controller->registeredModels());
  useKeyNamesOf(models, defaults);
  QKJson description = describeModels(models, defaults);
  controller->clear();
  return description;
}

std::size_t loadGame(const std::filesystem::path& gameDir) {
  QKModelController* controller = QKModelController::getInstance();
  ResourceRoot root(gameDir);
  if (!loadProjectWhole(*controller, qk::buildsettings::kStoredPackagePassword)) {
    throw std::runtime_error(controller->lastError());
  }
  const std::size_t count = controller->registeredModels().size();
  controller->clear();
  return count;
}

int runQkpack(int argc, const char* const* argv) {
  installModelClasses();
  const std::vector<std::string> args(argv + 1, argv + argc);
  try {
    if (args.size() == 2 && args[0] == "dump") {
      std::cout << formatJson(dumpGame(args[1]));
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
        } else {
          throw std::invalid_argument("unknown option \"" + args[i] + "\"");
        }
      }
      buildGame(readDescription(args[1]), args[2], options);
      return 0;
    }
  } catch (const std::invalid_argument& error) {
    std::cerr << "qkpack: " << error.what() << '\n' << kUsage;
    return 2;
  } catch (const std::exception& error) {
    std::cerr << "qkpack: " << error.what() << '\n';
    return 1;
  }
  std::cerr << kUsage;
  return 2;
}
