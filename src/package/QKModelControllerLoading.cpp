// The load sequence of the model controller: opening the package or the data folder, the
// loading screen's packs, the steps of the two passes and the reading of one pack.
#include <fcntl.h>
#include <string.h>  // explicit_bzero
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string_view>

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
// The loading screen parses the general settings' pack a second time from the pack buffer,
// which holds it only while it is the first pack read.
static_assert(std::string_view(kLoadingScreenPacks[0].name) == "QKModelGeneralSettings.0.attributes.pack");

std::string generalSettingsPack(int phase) {
  QKModelLoadState start;
  start.phase = phase;
  return start.currentPackName();
}

// The entries a phase reads: attributes packs in phase 0, connections packs in phase 1.
bool belongsToPhase(std::string_view name, int phase) {
  return name.find(phase == 0 ? ".attributes." : ".connections.") != std::string::npos;
}

// A loose pack file, read whole: it exists (as a name in the folder: a dangling link is a
// file that cannot be read) and is a regular file that reads to its end.
enum class PackFileRead { kRead, kMissing, kUnreadable };

PackFileRead readPackFile(const std::string& fullPath, std::vector<std::uint8_t>& bytes, QKLoadBudget& budget,
                          const char* tooLarge) {
  bytes.clear();
  // Non-blocking, so that a FIFO cannot hang the load; regular files ignore the flag.
  const int fd = ::open(fullPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    struct stat link {};
    const bool missing = (errno == ENOENT || errno == ENOTDIR) && ::lstat(fullPath.c_str(), &link) != 0;
    return missing ? PackFileRead::kMissing : PackFileRead::kUnreadable;
  }
  struct stat info {};
  PackFileRead result = PackFileRead::kRead;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    result = PackFileRead::kUnreadable;
  } else if (static_cast<std::uint64_t>(info.st_size) > budget.limits.packBytes) {
    ::close(fd);
    throw std::runtime_error(tooLarge);
  } else {
    try {
      budget.addPackBytes(static_cast<std::uint64_t>(info.st_size));
    } catch (...) {
      ::close(fd);
      throw;
    }
    bytes.resize(static_cast<std::size_t>(info.st_size));
    std::size_t got = 0;
    while (got < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    // A file that changed its size while it was read is not read whole.
    std::uint8_t more;
    if (got != bytes.size() || ::read(fd, &more, 1) != 0) result = PackFileRead::kUnreadable;
  }
  ::close(fd);
  if (result != PackFileRead::kRead) bytes.clear();
  return result;
}

// The zip password for as long as one operation needs it, wiped afterwards.
struct PasswordInClear {
  explicit PasswordInClear(std::string decoded) : text(std::move(decoded)) {}
  ~PasswordInClear() {
    if (!text.empty()) explicit_bzero(text.data(), text.size());
  }
  PasswordInClear(const PasswordInClear&) = delete;
  PasswordInClear& operator=(const PasswordInClear&) = delete;
  std::string text;
};

// The file name of a pack path: what the load's errors name.
std::string packFileName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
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
  } catch (...) {
    failLoad(describeFailure(std::current_exception()));
  }
  if (!opened) packageFailure_ = lastError_;
  return opened;
}

bool QKModelController::runBootstrap(const std::string& path, const std::string& storedPassword) {
  // Decoded once for "Keys.pack" and every pack below; wiped when they have been read.
  const PasswordInClear password(archiveMode_ ? decodeArchivePassword(storedPassword) : std::string());
  auto loadScreenPack = [&](const std::string& name, int phase) {
    return archiveMode_ ? loadArchivePack(name, phase, password.text)
                        : loadPackFromFile(dataFolder() + "/" + name, phase);
  };
  std::vector<std::uint8_t> keys;
  if (archiveMode_) {
    openArchive(path);
    readArchiveEntry(kKeysPack, keys, password.text);
  } else {
    keys = readFile(dataFolder() + "/" + kKeysPack);
  }
  loadingPack_.clear();
  if (keys.empty()) {
    debugLog("%s", kFailedToLoadKeys);
    failLoad(kFailedToLoadKeys);
    return false;
  }
  // Only the fixed key ids resolve yet (also when an earlier project left its dictionary):
  // enough for the general settings' id, class and "User ID", which the scramble key of
  // "Keys.pack" is made from (the general settings give the key dictionary their "User ID").
  rebuildKeyDictionary({});
  // Without the general settings the key list below cannot be unscrambled: that failure
  // says so.
  const std::string settingsPack = generalSettingsPack(0);
  const bool settingsRead = loadScreenPack(settingsPack, 0) == QKPackLoadResult::kLoaded;
  QKKeyNameMap names = readKeysDictionary(keys.data(), keys.size(), loadLimits().keys);
  // A list unscrambled with the wrong "User ID" or table is noise: loading with it would
  // give every model its defaults without a word.
  if (!hasFixedKeyIds(names)) {
    debugLog("%s", kFailedToLoadKeys);
    failLoad(kFailedToLoadKeys);
    return false;
  }
  rebuildKeyDictionary(std::move(names));
  // A pack the game lacks is no failure: the loading screen does without its model.
  for (const BootstrapPack& pack : kLoadingScreenPacks) {
    if (pack.name == settingsPack) {
      // Read above, and still in the pack buffer: parsed again now that every key resolves,
      // without reading (inflating, deciphering) the entry a second time. It counts against
      // the budget as a second read did.
      if (!settingsRead) continue;
      loadingPack_ = settingsPack;
      loadState_->budget.addPackBytes(packBuffer_.size());
      parsePack(packBuffer_.data(), packBuffer_.size(), pack.phase);
      loadingPack_.clear();
      continue;
    }
    static_cast<void>(loadScreenPack(pack.name, pack.phase));
  }
  return true;
}

void QKModelController::openArchive(const std::string& path) {
  archiveReader_.reset();
  const std::string fullPath = engine::FileUtils::getInstance()->fullPathForFilename(path);
  // The package is read into memory whole. Deflated packs take less room than they hold and
  // stored ones little more, so no package within the budget comes near twice its bytes.
  std::error_code noSize;
  const std::uintmax_t size = std::filesystem::file_size(fullPath, noSize);
  const std::uint64_t maxPackage = 2 * loadLimits().bytes;
  if (!noSize && size > maxPackage) {
    throw QKLoadLimitError("Load limit reached: a package of more than " + std::to_string(maxPackage) + " bytes");
  }
  archiveReader_ = std::make_unique<QKArchiveReader>(fullPath);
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
  } catch (...) {
    return failLoad(describeFailure(std::current_exception()));
  }
}

bool QKModelController::loadStepDirectory() {
  try {
    return stepDirectory();
  } catch (...) {
    return failLoad(describeFailure(std::current_exception()));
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
  // Decoded once for the step's read and walk; wiped when the step ends.
  const PasswordInClear password(decodeArchivePassword(storedPassword));
  // A missing pack (the general settings' may be) is passed over: the walk goes on.
  static_cast<void>(loadArchivePack(packName, state.phase, password.text));
  state.finishedNames.insert(packName);
  if (stopRequest_ != nullptr && stopRequest_->load()) return false;

  // The walk stops on the next pack of this phase, which the reader keeps open: the next
  // step reads it where it stands, and its walk goes on behind it. Entries it passes over
  // ("Keys.pack", the other phase's packs, finished ones) are not even opened.
  auto wanted = [&state](std::string_view name) {
    return belongsToPhase(name, state.phase) && state.finishedNames.count(name) == 0;
  };
  std::string next;
  if (state.firstEntry) {
    state.firstEntry = false;
    next = archiveReader_->firstFile(password.text, wanted);
  } else {
    next = archiveReader_->nextFile(password.text, wanted);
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
  if (loadPackFromFile(dataFolder() + "/" + state.currentPackName(), state.phase) == QKPackLoadResult::kLoaded) {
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
  loadingPack_.clear();
  loadingModelId_.reset();
  loadingAttribute_.clear();
  // The walk goes no further: no keys to derive ahead of it.
  if (archiveReader_) archiveReader_->stopKeyDerivation();
  return true;
}

std::string QKModelController::describeFailure(const std::exception_ptr& failure) const {
  std::string text;
  try {
    std::rethrow_exception(failure);
  } catch (const std::out_of_range&) {
    // The standard library's text of a range error says nothing to a user: it comes from
    // pack data that contradicts itself.
    text = "Bad pack: a value is out of its range";
  } catch (const QKLoadLimitError& error) {
    if (error.namesItsPack()) return error.what();
    text = error.what();
  } catch (const std::exception& error) {
    text = error.what();
  } catch (...) {
    text = "Unknown error";
  }
  if (loadingPack_.empty()) return text;
  text += " (" + loadingPack_;
  if (loadingModelId_) text += ", model " + std::to_string(*loadingModelId_);
  if (!loadingAttribute_.empty()) text += ", \"" + loadingAttribute_ + "\"";
  return text + ")";
}

// --- packs --------------------------------------------------------------------------------------

QKPackLoadResult QKModelController::loadPack(const std::string& packName, int phase,
                                             const std::string& storedPassword) {
  if (archiveMode_) return loadPackFromArchive(packName, phase, storedPassword);
  return loadPackFromFile(dataFolder() + "/" + packName, phase);
}

QKPackLoadResult QKModelController::loadPackFromArchive(const std::string& entryName, int phase,
                                                        const std::string& storedPassword) {
  if (!archiveReader_) {
    debugLog("[QKModelController] load data - fail");
    lastError_ = "No data archive";
    return QKPackLoadResult::kNoArchive;
  }
  const PasswordInClear password(decodeArchivePassword(storedPassword));
  return loadArchivePack(entryName, phase, password.text);
}

QKPackLoadResult QKModelController::loadArchivePack(const std::string& entryName, int phase,
                                                    const std::string& password) {
  debugLog("[QKModelController] load data(%d) for class from archive file: %s", phase, entryName.c_str());
  loadingPack_ = entryName;
  const std::optional<std::uint64_t> size = archiveReader_->entrySize(entryName, password);
  if (!size) {
    loadingPack_.clear();
    return QKPackLoadResult::kMissing;
  }
  const std::uint64_t maxPack = loadLimits().packBytes;
  if (*size <= maxPack) loadState_->budget.addPackBytes(*size);
  archiveReader_->readFile(entryName, packBuffer_, password, maxPack);
  parsePack(packBuffer_.data(), packBuffer_.size(), phase);
  loadingPack_.clear();
  return QKPackLoadResult::kLoaded;
}

QKPackLoadResult QKModelController::loadPackFromFile(const std::string& path, int phase) {
  const std::string fullPath = engine::FileUtils::getInstance()->fullPathForFilename(path);
  const PackFileRead read = readPackFile(fullPath, packBuffer_, loadState_->budget, "Unable to load data: Too large");
  // Only a pack that is not there ends its class; one that is there must be read.
  if (read == PackFileRead::kMissing) return QKPackLoadResult::kMissing;
  debugLog("[QKModelController] load data(%d) for class from file: %s", phase, path.c_str());
  if (read == PackFileRead::kUnreadable || packBuffer_.empty()) {
    debugLog("[QKModelController] load data - fail");
    lastError_ = "Unable to load data";
    throw std::runtime_error(
        (read == PackFileRead::kUnreadable ? "Unable to read the file: " : "Unable to load data: ") + path);
  }
  loadingPack_ = packFileName(path);
  parsePack(packBuffer_.data(), packBuffer_.size(), phase);
  loadingPack_.clear();
  return QKPackLoadResult::kLoaded;
}

std::vector<std::uint8_t> QKModelController::readFile(const std::string& path) {
  std::vector<std::uint8_t> data;
  const std::string fullPath = engine::FileUtils::getInstance()->fullPathForFilename(path);
  if (readPackFile(fullPath, data, loadState_->budget, "Unable to load data: Too large") == PackFileRead::kUnreadable) {
    throw std::runtime_error("Unable to read the file: " + path);
  }
  return data;
}

std::vector<std::uint8_t> QKModelController::readArchiveFile(const std::string& entryName,
                                                             const std::string& storedPassword) {
  std::vector<std::uint8_t> data;
  if (!archiveReader_) {
    debugLog("[QKModelController] readFileArchive error - dataArchive is empty");
    return data;
  }
  const PasswordInClear password(decodeArchivePassword(storedPassword));
  readArchiveEntry(entryName, data, password.text);
  return data;
}

void QKModelController::readArchiveEntry(const std::string& entryName, std::vector<std::uint8_t>& data,
                                         const std::string& password) {
  data.clear();
  loadingPack_ = entryName;
  const std::optional<std::uint64_t> size = archiveReader_->entrySize(entryName, password);
  if (!size) {
    loadingPack_.clear();
    return;
  }
  const std::uint64_t maxPack = loadLimits().packBytes;
  if (*size <= maxPack) loadState_->budget.addPackBytes(*size);
  archiveReader_->readFile(entryName, data, password, maxPack);
  loadingPack_.clear();
}

void QKModelController::parsePack(const std::uint8_t* data, std::size_t size, int phase) {
  loadState_->budget.beginPack(loadingPack_, phase);
  QKPackStream stream(data, size, packZone_);
  // An unpack that throws leaves its attribute's name: copied while the model lives.
  auto noteAttribute = [this] {
    if (const std::string* name = unpackingAttributeName()) loadingAttribute_ = *name;
  };
  while (!stream.atEnd() && (stopRequest_ == nullptr || !stopRequest_->load(std::memory_order_relaxed))) {
    loadingModelId_.reset();
    loadingAttribute_.clear();
    setUnpackingAttributeName(nullptr);
    const msgpack::object object = stream.next();
    if (object.is_nil()) {
      debugLog("end");
      return;
    }
    loadState_->budget.addModel();
    const QKPackedMap map = QKPackedMap::fromObject(object);
    std::uint32_t id = 0;
    if (!map.read("id", id)) continue;
    loadingModelId_ = id;

    if (phase == 1) {
      if (std::shared_ptr<QKModel> model = getModel(id)) {
        try {
          model->unpackConnections(map);
        } catch (...) {
          noteAttribute();
          throw;
        }
      }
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
    try {
      model->unpackAttributes(map);
    } catch (...) {
      noteAttribute();
      throw;
    }
    addModel(model, QKModel::kAppend);
  }
  loadingModelId_.reset();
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
