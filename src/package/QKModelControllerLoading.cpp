// The load sequence of the model controller: opening the package or the data folder, the
// loading screen's packs, the steps of the two passes and the reading of one pack.
#include <string.h>  // explicit_bzero

#include <algorithm>
#include <exception>
#include <filesystem>
#include <stdexcept>

#include "QKBuildSettings.h"
#include "base/QKDebugLog.h"
#include "engine/base/Base64.h"
#include "engine/platform/FileUtils.h"
#include "model/QKPackedMap.h"
#include "package/QKArchiveReader.h"
#include "package/QKKeyDictionary.h"
#include "package/QKModelController.h"
#include "package/QKPackStream.h"

namespace {

constexpr char kKeysPack[] = "Keys.pack";
constexpr char kFailedToLoadKeys[] = "Failed to load keys";

// The packs the loading screen is built from, in loading order, with their phase.
struct BootstrapPack {
  const char* name;
  int phase;
};
constexpr BootstrapPack kLoadingScreenPacks[] = {
    {"QKModelGeneralSettings.0.attributes.pack", 0}, {"QKModelFont.0.attributes.pack", 0},
    {"QKModelScreenStart.0.attributes.pack", 0},     {"QKModelObjectLabel.0.attributes.pack", 0},
    {"QKModelSound.0.attributes.pack", 0},           {"QKModelObjectLoadingBar.0.attributes.pack", 0},
    {"QKModelScreenStart.0.connections.pack", 1},
};

std::string generalSettingsPack(int phase) {
  QKModelLoadState start;
  start.phase = phase;
  return start.currentPackName();
}

// The entries a phase reads: attributes packs in phase 0, connections packs in phase 1.
bool belongsToPhase(const std::string& name, int phase) {
  return name.find(phase == 0 ? ".attributes." : ".connections.") != std::string::npos;
}

// Each phase fills half of the range.
int progressPercent(std::size_t finished, std::size_t total, int phase) {
  return static_cast<int>(50.0 * static_cast<double>(finished) / static_cast<double>(std::max<std::size_t>(total, 1)) +
                          50.0 * phase);
}

}  // namespace

// --- opening ----------------------------------------------------------------------------------

bool QKModelController::openPackage(const std::string& path, const std::string& storedPassword) {
  packageFailure_.clear();
  bool opened = false;
  try {
    opened = runBootstrap(path, storedPassword);
  } catch (const std::exception& error) {
    failLoad(error.what());
  } catch (...) {
    failLoad("Unknown error");
  }
  if (!opened) packageFailure_ = lastError_;
  return opened;
}

bool QKModelController::runBootstrap(const std::string& path, const std::string& storedPassword) {
  std::vector<std::uint8_t> keys;
  if (archiveMode_) {
    openArchive(path);
    keys = readArchiveFile(kKeysPack, storedPassword);
  } else {
    keys = readFile(dataFolder() + "/" + kKeysPack);
  }
  if (keys.empty()) {
    debugLog("%s", kFailedToLoadKeys);
    failLoad(kFailedToLoadKeys);
    return false;
  }
  // Only the fixed key ids resolve yet (also when an earlier project left its dictionary):
  // enough for the general settings' id, class and "User ID", which the scramble key of
  // "Keys.pack" is made from (the general settings give the key dictionary their "User ID").
  rebuildKeyDictionary({});
  loadPack(generalSettingsPack(0), 0, storedPassword);
  QKKeyNameMap names = readKeysDictionary(keys.data(), keys.size());
  // A list unscrambled with the wrong "User ID" or table is noise: loading with it would
  // give every model its defaults without a word.
  if (!hasFixedKeyIds(names)) {
    debugLog("%s", kFailedToLoadKeys);
    failLoad(kFailedToLoadKeys);
    return false;
  }
  rebuildKeyDictionary(std::move(names));
  for (const BootstrapPack& pack : kLoadingScreenPacks) loadPack(pack.name, pack.phase, storedPassword);
  return true;
}

void QKModelController::openArchive(const std::string& path) {
  archiveReader_.reset();
  archiveReader_ = std::make_unique<QKArchiveReader>(engine::FileUtils::getInstance()->fullPathForFilename(path));
  const std::vector<std::string> names = archiveReader_->fileNames();
  for (int phase = 0; phase < 2; ++phase) {
    const auto packs = std::count_if(names.begin(), names.end(),
                                     [phase](const std::string& name) { return belongsToPhase(name, phase); });
    // The general settings' pack takes a step of its own even when the package lacks it.
    const bool hasSettings = std::find(names.begin(), names.end(), generalSettingsPack(phase)) != names.end();
    archivePacks_[phase] = static_cast<std::size_t>(packs) + (hasSettings ? 0 : 1);
  }
}

void QKModelController::closeArchive() { archiveReader_.reset(); }

// --- steps --------------------------------------------------------------------------------------

bool QKModelController::loadStepArchive(const std::string& storedPassword) {
  try {
    return stepArchive(storedPassword);
  } catch (const std::exception& error) {
    return failLoad(error.what());
  } catch (...) {
    return failLoad("Unknown error");
  }
}

bool QKModelController::loadStepDirectory() {
  try {
    return stepDirectory();
  } catch (const std::exception& error) {
    return failLoad(error.what());
  } catch (...) {
    return failLoad("Unknown error");
  }
}

bool QKModelController::stepArchive(const std::string& storedPassword) {
  QKModelLoadState& state = *loadState_;
  if (state.failed) return true;
  if (!packageFailure_.empty()) return failLoad(packageFailure_);
  // Without a reader no step could ever end the load.
  if (!archiveReader_) return failLoad("No data archive");
  if (state.phase == 2) clear();

  const std::size_t packs = archivePacks_[state.phase == 1 ? 1 : 0];
  state.progress.store(progressPercent(std::min(state.finishedNames.size(), packs), packs, state.phase));

  const std::string packName = state.firstEntry ? state.currentPackName() : state.currentName;
  loadPackFromArchive(packName, state.phase, storedPassword);
  state.finishedNames.insert(packName);

  // The walk stops on the next pack of this phase, which the reader keeps open: the next
  // step reads it where it stands, and its walk goes on behind it. Entries it passes over
  // ("Keys.pack", the other phase's packs, finished ones) are not even opened.
  const std::string password = decodeArchivePassword(storedPassword);
  auto wanted = [&state](const std::string& name) {
    return belongsToPhase(name, state.phase) && state.finishedNames.count(name) == 0;
  };
  std::string next;
  if (state.firstEntry) {
    state.firstEntry = false;
    next = archiveReader_->firstFile(password, wanted);
  } else {
    next = archiveReader_->nextFile(password, wanted);
  }
  if (next.empty()) return state.nextPhase() == 2;
  state.currentName = next;
  return false;
}

bool QKModelController::stepDirectory() {
  QKModelLoadState& state = *loadState_;
  if (state.failed) return true;
  if (!packageFailure_.empty()) return failLoad(packageFailure_);
  if (state.phase == 2) {
    debugLog("CLEANING ");
    clear();
  }
  state.progress.store(progressPercent(state.finishedNames.size(), registry_.size(), state.phase));

  // A class is read from instance 0 up to its first missing number.
  if (loadPackFromFile(dataFolder() + "/" + state.currentPackName(), state.phase) == 0) {
    ++state.index;
    return false;
  }
  state.finishedNames.insert(state.currentName);
  for (const auto& [className, factory] : registry_) {
    if (state.finishedNames.count(className) != 0) continue;
    state.currentName = className;
    state.index = 0;
    return false;
  }
  return state.nextPhase() == 2;
}

bool QKModelController::failLoad(const std::string& text) {
  lastError_ = text;
  debugLog("[QKModelController] load failed: %s", text.c_str());
  loadState_->failed = true;
  return true;
}

// --- packs --------------------------------------------------------------------------------------

int QKModelController::loadPack(const std::string& packName, int phase, const std::string& storedPassword) {
  if (archiveMode_) return loadPackFromArchive(packName, phase, storedPassword);
  return loadPackFromFile(dataFolder() + "/" + packName, phase);
}

int QKModelController::loadPackFromArchive(const std::string& entryName, int phase, const std::string& storedPassword) {
  if (!archiveReader_) {
    debugLog("[QKModelController] load data - fail");
    lastError_ = "No data archive";
    return 2;
  }
  debugLog("[QKModelController] load data(%d) for class from archive file: %s", phase, entryName.c_str());
  std::vector<std::uint8_t> data;
  if (!archiveReader_->readFile(entryName, data, decodeArchivePassword(storedPassword), kMaxPackSize)) return 1;
  parsePack(data.data(), data.size(), phase);
  return 0;
}

int QKModelController::loadPackFromFile(const std::string& path, int phase) {
  if (!engine::FileUtils::getInstance()->isFileExist(path)) return 1;
  debugLog("[QKModelController] load data(%d) for class from file: %s", phase, path.c_str());
  const std::vector<std::uint8_t> data = readFile(path);
  if (data.empty()) {
    debugLog("[QKModelController] load data - fail");
    lastError_ = "Unable to load data";
    return 2;
  }
  parsePack(data.data(), data.size(), phase);
  return 0;
}

std::vector<std::uint8_t> QKModelController::readFile(const std::string& path) const {
  engine::FileUtils* files = engine::FileUtils::getInstance();
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(files->fullPathForFilename(path), error);
  if (!error && size > kMaxPackSize) throw std::runtime_error("Unable to load data: Too large");
  return files->getDataFromFile(path);
}

std::vector<std::uint8_t> QKModelController::readArchiveFile(const std::string& entryName,
                                                             const std::string& storedPassword) {
  std::vector<std::uint8_t> data;
  if (!archiveReader_) {
    debugLog("[QKModelController] readFileArchive error - dataArchive is empty");
    return data;
  }
  archiveReader_->readFile(entryName, data, decodeArchivePassword(storedPassword), kMaxPackSize);
  return data;
}

void QKModelController::parsePack(const std::uint8_t* data, std::size_t size, int phase) {
  QKPackStream stream(data, size);
  while (!stream.atEnd()) {
    const msgpack::object_handle handle = stream.next();
    if (handle.get().is_nil()) {
      debugLog("end");
      return;
    }
    const QKPackedMap map = QKPackedMap::fromObject(handle.get());
    std::uint32_t id = 0;
    if (!map.read("id", id)) continue;

    if (phase == 1) {
      if (std::shared_ptr<QKModel> model = getModel(id)) model->unpackConnections(map);
      continue;
    }

    std::string className;
    if (!map.getString("Class Name", className)) continue;
    // Looked up first: an object of an unknown class must not take a registered model's place.
    auto factory = registry_.find(className);
    if (factory == registry_.end()) continue;
    if (std::shared_ptr<QKModel> registered = getModel(id)) {
      if (SingletonRelease release = singletonRelease(registered->typeId())) {
        release();
      } else {
        removeModel(registered);
      }
    }
    // The general settings' factory hands out the singleton, already registered: the
    // addModel below then finds its id taken and does nothing.
    std::shared_ptr<QKModel> model = factory->second();
    model->unpackAttributes(map);
    addModel(model, QKModel::kAppend);
  }
}

// --- the package password ------------------------------------------------------------------------

std::string QKModelController::decodeArchivePassword(const std::string& storedPassword) {
  std::vector<std::uint8_t> enciphered = engine::base64Decode(storedPassword);
  const auto& table = qk::buildsettings::kPasswordTable;
  std::string password(enciphered.size(), '\0');
  for (std::size_t i = 0; i < enciphered.size(); ++i) {
    password[i] = static_cast<char>(enciphered[i] ^ table[i % table.size()]);
  }
  if (!enciphered.empty()) explicit_bzero(enciphered.data(), enciphered.size());
  return password;
}
