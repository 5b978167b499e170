// The load sequence of the model controller: opening the package or the data folder, the
// loading screen's packs, the steps of the two passes and the reading of one pack.
#include <fcntl.h>
#include <string.h>   // explicit_bzero
#include <strings.h>  // strncasecmp
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <typeinfo>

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
constexpr char kPackageFile[] = "data.pkg";
constexpr char kFailedToLoadKeys[] = "Failed to load keys";
// What a person does about a game's files that are damaged or do not belong together.
constexpr char kCopyAgain[] = "copy or export the game again";
// A class name in the line of the unknown classes, and the room the names take in it.
constexpr std::size_t kClassNameMaxBytes = 60;
constexpr std::size_t kClassNamesMaxBytes = 100;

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
    throw QKLoadLimitError(tooLarge);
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

// A loose pack (or "Keys.pack") that is there but cannot be read, or is empty. Its text names
// the file as the load's lines do; the advice by its full path.
class UnreadablePackFile : public std::runtime_error {
 public:
  UnreadablePackFile(const std::string& path, const std::string& fullPath, bool empty)
      : std::runtime_error(prefix(empty) + path),
        wholeText_(prefix(empty) + (fullPath.empty() ? path : fullPath)),
        empty_(empty) {}
  bool empty() const { return empty_; }
  // The text with the file's full path.
  const std::string& wholeText() const { return wholeText_; }

 private:
  static std::string prefix(bool empty) { return empty ? "Unable to load data: " : "Unable to read the file: "; }
  std::string wholeText_;
  bool empty_;
};

// The entry of `folder` whose name is `name` in other letter case, or empty. Only the first
// entries are looked at: the folder comes with the game.
std::string sameNameInOtherCase(const std::filesystem::path& folder, std::string_view name) {
  constexpr int kMostEntries = 10000;
  std::error_code error;
  int seen = 0;
  for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end && seen < kMostEntries;
       entry.increment(error), ++seen) {
    const std::string found = entry->path().filename().string();
    if (found.size() == name.size() && found != name && strncasecmp(found.c_str(), name.data(), name.size()) == 0) {
      return found;
    }
  }
  return {};
}

// The size of a regular file, or empty when there is none.
std::optional<std::uintmax_t> regularFileSize(const std::filesystem::path& path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error) return std::nullopt;
  return size;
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

// What a person reads about an entry of the package that cannot be read. Traditional
// encryption checks a password by one byte, so about one wrong password in 128 shows only as
// wrong data: `weakPasswordCheck` says so.
std::string archiveFailureAdvice(const QKArchiveError& error, const std::string& entry, bool weakPasswordCheck) {
  const std::string named = "\"" + entry + "\"";
  const bool wrongData = error.failure() == QKArchiveFailure::kChecksum ||
                         error.failure() == QKArchiveFailure::kDecompression ||
                         error.failure() == QKArchiveFailure::kStructure;
  if (weakPasswordCheck && wrongData) {
    return "the package's entry " + named +
           " does not read: the package is damaged, or its password does not match this player's: " + kCopyAgain;
  }
  switch (error.failure()) {
    case QKArchiveFailure::kWrongPassword:
      // Any other entry than the first one read: the package mixes two exports.
      return "the package's password does not match this player's" +
             (entry == kKeysPack || entry.empty() ? std::string() : " (entry " + named + ")") +
             ": the game was exported for another player build; export it again for this player";
    case QKArchiveFailure::kChecksum:
      return "the package is damaged: its entry " + named + " fails its CRC check: " + kCopyAgain;
    case QKArchiveFailure::kAuthentication:
      return "the package is damaged: its entry " + named +
             " fails its authentication check (it was changed, or encrypted with another password): " + kCopyAgain;
    case QKArchiveFailure::kDecompression:
      return "the package is damaged: its entry " + named + " does not decompress: " + kCopyAgain;
    case QKArchiveFailure::kStructure:
      return "the package is damaged: its entry " + named + " is shorter or longer than its headers say: " + kCopyAgain;
    case QKArchiveFailure::kUnsupported:
      return "the package's entry " + named +
             " is compressed or encrypted in a way this player cannot read: export the game again";
    case QKArchiveFailure::kTooLarge:
      return "the package's entry " + named + " is larger than this player loads (" + error.what() + ")";
    case QKArchiveFailure::kMemory:
      return "there is not enough memory to read the package's entry " + named;
    case QKArchiveFailure::kInvalidParameter:
    case QKArchiveFailure::kUnknown:
      break;
  }
  return "the package's entry " + named + " cannot be read (" + error.what() + "): " + kCopyAgain;
}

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
  packageFailure_ = {};
  bool opened = false;
  try {
    opened = runBootstrap(path, storedPassword);
  } catch (...) {
    failLoad(describeFailure(std::current_exception()));
  }
  if (!opened) packageFailure_ = {lastError_, failureAdvice_};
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
  bool keysFound = false;
  if (archiveMode_) {
    openArchive(path);
    keysFound = readArchiveEntry(kKeysPack, keys, password.text);
  } else {
    keys = readFile(dataFolder() + "/" + kKeysPack);
  }
  loadingPack_.clear();
  if (keys.empty()) {
    debugLog("%s", kFailedToLoadKeys);
    failLoad({kFailedToLoadKeys, missingKeysAdvice(keysFound)}, true);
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
    failLoad({kFailedToLoadKeys, unreadableKeysAdvice(names, settingsRead, settingsPack)}, true);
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

std::string QKModelController::missingKeysAdvice(bool keysEntryFound) const {
  if (archiveMode_) {
    if (keysEntryFound) return std::string("the package's Keys.pack is empty: ") + kCopyAgain;
    return std::string("the package holds no Keys.pack: it is no exported game, or it is damaged: ") + kCopyAgain;
  }
  const std::filesystem::path folder = engine::FileUtils::getInstance()->fullPathForFilename(dataFolder());
  const std::string folderName = folder.filename().string();
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) {
    const std::string other = sameNameInOtherCase(folder.parent_path(), folderName);
    if (!other.empty()) {
      return "there is no folder " + folder.string() + ", only " +
             (folder.parent_path() / printableText(other)).string() + ": rename it \"" + folderName +
             "\" (names are case-sensitive)";
    }
    return "there is no folder " + folder.string() + ": copy the exported game's data folder beside qkplayer";
  }
  if (regularFileSize(folder / kKeysPack)) return (folder / kKeysPack).string() + " is empty: " + kCopyAgain;
  if (regularFileSize(folder / kPackageFile)) {
    return (folder / kPackageFile).string() + " is empty, and there is no Keys.pack beside it: " + kCopyAgain;
  }
  // A folder of the file's name (an export copied into the wrong place, or unpacked in it).
  for (const char* name : {kPackageFile, kKeysPack}) {
    if (!std::filesystem::is_directory(folder / name, error)) continue;
    return (folder / name).string() + " is a folder, not the game's " + name +
           " file: copy the exported game's data folder beside qkplayer again";
  }
  for (const char* name : {kPackageFile, kKeysPack}) {
    const std::string other = sameNameInOtherCase(folder, name);
    if (other.empty()) continue;
    return "there is no data.pkg and no Keys.pack in " + folder.string() + ", only " + printableText(other) +
           ": rename it \"" + name + "\" (names are case-sensitive)";
  }
  return "there is no data.pkg and no Keys.pack in " + folder.string() +
         ": copy the exported game's data folder beside qkplayer";
}

std::string QKModelController::unreadableKeysAdvice(const QKKeyNameMap& names, bool settingsRead,
                                                    const std::string& settingsPack) const {
  if (!settingsRead) {
    return "there is no " + settingsPack + ", without which Keys.pack cannot be read: " + kCopyAgain;
  }
  // The list is text, and the fixed names it reaches stand on their lines: it only ends too soon.
  int reach = 0;
  for (const auto& [name, id] : names) reach = std::max(reach, id + 1);
  bool fixedInPlace = true;
  bool someFixedReached = false;
  for (const QKFixedKey& fixed : kFixedKeyIds) {
    if (fixed.id >= reach) continue;
    someFixedReached = true;
    auto found = names.find(fixed.name);
    if (found == names.end() || found->second != fixed.id) fixedInPlace = false;
  }
  if (someFixedReached && fixedInPlace) {
    return "Keys.pack lists only " + std::to_string(reach) +
           " key names, too few for any game: it is cut short: " + kCopyAgain;
  }
  return "Keys.pack does not unscramble to a key list: it was written for another \"User ID\" or by another player "
         "build, or it is damaged: export the game again for this player";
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
  if (!packageFailure_.text.empty()) return failLoad(packageFailure_);
  // Without a reader no step could ever end the load.
  if (!archiveReader_) return failLoad({"No data archive", "the package is not open"});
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
  if (next.empty()) {
    if (state.phase == 0) reportUnknownClasses();
    return state.nextPhase() == 2;
  }
  state.currentName = next;
  return false;
}

bool QKModelController::stepDirectory() {
  QKModelLoadState& state = *loadState_;
  if (state.failed) return true;
  if (!packageFailure_.text.empty()) return failLoad(packageFailure_);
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
  if (state.phase == 0) {
    // The folder's packs of classes the registry lacks are never read: they are left out too.
    noteUnknownPackFiles();
    reportUnknownClasses();
  }
  return state.nextPhase() == 2;
}

void QKModelController::noteUnknownPackFiles() {
  constexpr std::string_view kSuffix = ".attributes.pack";
  const std::filesystem::path folder = engine::FileUtils::getInstance()->fullPathForFilename(dataFolder());
  std::error_code error;
  for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    if (name.size() <= kSuffix.size() || name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0) {
      continue;
    }
    const std::string className = name.substr(0, name.find('.'));
    if (registry_.count(className) == 0)
      loadState_->unknownClasses.insert(printableText(className, kClassNameMaxBytes));
  }
}

void QKModelController::reportUnknownClasses() {
  const QKNameSet& unknown = loadState_->unknownClasses;
  if (unknown.empty()) return;
  // Named in order, as many as the line has room for.
  std::vector<std::string_view> names(unknown.begin(), unknown.end());
  std::sort(names.begin(), names.end());
  std::string listed;
  std::size_t shown = 0;
  for (std::string_view name : names) {
    if (shown > 0 && listed.size() + name.size() > kClassNamesMaxBytes) break;
    if (shown > 0) listed += ", ";
    listed += name;
    ++shown;
  }
  if (shown < names.size()) listed += " and " + std::to_string(names.size() - shown) + " more";
  debugLog(
      "[QKModelController] the models of %zu class%s this player does not know are left out (the game needs a "
      "newer player): %s",
      names.size(), names.size() == 1 ? "" : "es", listed.c_str());
}

bool QKModelController::failLoad(const LoadFailure& failure, bool logged) {
  lastError_ = failure.text;
  failureAdvice_ = failure.advice.empty() ? failure.text : failure.advice;
  if (!logged) debugLog("[QKModelController] load failed: %s", failure.text.c_str());
  loadState_->failed = true;
  loadingPack_.clear();
  loadingModelId_.reset();
  loadingAttribute_.clear();
  // The walk goes no further: no keys to derive ahead of it.
  if (archiveReader_) archiveReader_->stopKeyDerivation();
  return true;
}

QKModelController::LoadFailure QKModelController::describeFailure(const std::exception_ptr& failure) const {
  const std::string pack = printableText(loadingPack_);
  std::string text;
  // What a person reads; the failure's text where it is none of those below.
  std::string advice;
  bool cutShort = false;
  try {
    std::rethrow_exception(failure);
  } catch (const QKKeyIdBeyondListError& error) {
    text = "Keys.pack lists " + std::to_string(error.listedKeys()) + " key names, and " +
           (pack.empty() ? std::string("a pack") : pack) + " uses key id " + std::to_string(error.keyId()) +
           ": Keys.pack is cut short or belongs to another export";
    return {text, text + ": " + kCopyAgain};
  } catch (const QKArchiveError& error) {
    text = error.what();
    // Outside a pack's read, the walk failed to open the entry it stands on.
    std::string entry = loadingPack_;
    if (entry.empty() && archiveReader_) entry = archiveReader_->currentFileName();
    const bool weakPasswordCheck =
        archiveReader_ && archiveReader_->entryEncryption(entry) == QKZipEncryption::kTraditional;
    advice = archiveFailureAdvice(error, printableText(entry), weakPasswordCheck);
  } catch (const QKDamagedArchiveError& error) {
    return {error.what(), "the package is damaged: " + error.problem() + ": " + kCopyAgain};
  } catch (const std::system_error& error) {
    text = error.what();
    const int code = error.code().value();
    advice = (archiveMode_ ? std::string("the package cannot be read (") : std::string("a file cannot be read (")) +
             error.code().message() + ")" +
             (code == EACCES || code == EPERM ? ": make the game's files readable" : std::string());
  } catch (const UnreadablePackFile& error) {
    text = error.what();
    // The advice names the file by its full path: it tells a person which file to look at.
    advice = error.empty() ? error.wholeText() + " (the file is empty): " + kCopyAgain
                           : error.wholeText() + ": make it a readable file";
  } catch (const std::out_of_range&) {
    // The standard library's text of a range error says nothing to a user: it comes from
    // pack data that contradicts itself.
    text = "Bad pack: a value is out of its range";
  } catch (const QKLoadLimitError& error) {
    text = error.what();
    advice = text + ": the game is larger than this player loads";
    if (error.namesItsPack()) return {text, advice};
  } catch (const std::bad_cast&) {
    // msgpack's conversion of a value of another type than its place takes (a number where a
    // text is due); its own text is the exception's class name.
    text = "a value is of the wrong type";
  } catch (const msgpack::insufficient_bytes& error) {
    // The pack ends inside a value: it was cut short.
    text = error.what();
    cutShort = true;
  } catch (const std::exception& error) {
    text = error.what();
  } catch (...) {
    text = "Unknown error";
  }
  if (!pack.empty()) {
    text += " (" + pack;
    if (loadingModelId_) text += ", model " + std::to_string(*loadingModelId_);
    if (!loadingAttribute_.empty()) text += ", \"" + loadingAttribute_ + "\"";
    text += ")";
    if (advice.empty())
      advice = (cutShort ? "a pack is cut short: " : "a pack is damaged: ") + text + ": " + kCopyAgain;
  }
  if (advice.empty()) advice = text;
  return {text, advice};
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
    throw UnreadablePackFile(path, fullPath, read != PackFileRead::kUnreadable);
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
    throw UnreadablePackFile(path, fullPath, false);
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

bool QKModelController::readArchiveEntry(const std::string& entryName, std::vector<std::uint8_t>& data,
                                         const std::string& password) {
  data.clear();
  loadingPack_ = entryName;
  const std::optional<std::uint64_t> size = archiveReader_->entrySize(entryName, password);
  if (!size) {
    loadingPack_.clear();
    return false;
  }
  const std::uint64_t maxPack = loadLimits().packBytes;
  if (*size <= maxPack) loadState_->budget.addPackBytes(*size);
  archiveReader_->readFile(entryName, data, password, maxPack);
  loadingPack_.clear();
  return true;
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
    if (factory == registry_.end()) {
      // Left out, as the editor's newer classes are; the end of the pass names them.
      loadState_->unknownClasses.insert(printableText(className, kClassNameMaxBytes));
      continue;
    }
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
