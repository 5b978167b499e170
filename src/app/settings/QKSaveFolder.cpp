#include "app/settings/QKSaveFolder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/settings/QKPSettingsController.h"
#include "base/QKDebugLog.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/UserDefault.h"

namespace {

constexpr std::size_t kMaxNameBytes = 40;
constexpr char kLockFile[] = "lock";
constexpr char kStoreFile[] = "UserDefault.xml";

// The descriptor of the held lock file; -1 when none is held.
int gLockFd = -1;

// FNV-1a, 64 bits: the same on every machine and in every version, as a folder name must be.
std::uint64_t identityHash(const std::string& applicationName, const std::string& userId) {
  std::uint64_t hash = 14695981039346656037ull;
  auto add = [&hash](unsigned char byte) {
    hash ^= byte;
    hash *= 1099511628211ull;
  };
  for (char c : applicationName) add(static_cast<unsigned char>(c));
  add(0);  // "ab" + "c" and "a" + "bc" are different games
  for (char c : userId) add(static_cast<unsigned char>(c));
  return hash;
}

bool safeByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// A game's folder is new (no lock file in it has ever been written): its first run starts from
// the save data that earlier versions kept for every game, when there is one.
void adoptSharedStore(const std::string& dataFolder, const std::string& folder) {
  const std::string shared = dataFolder + kStoreFile;
  const std::string own = folder + kStoreFile;
  struct stat info {};
  if (::stat(own.c_str(), &info) == 0) return;
  // No save writes a larger file: it is not read.
  if (::stat(shared.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
      static_cast<std::uint64_t>(info.st_size) > kSaveFileMaxBytes) {
    debugLogWhole(
        "[QKSaveFolder] the earlier save data %s is %lld bytes, more than the %zu bytes a save writes: the game "
        "starts without it",
        shared.c_str(), static_cast<long long>(info.st_size), kSaveFileMaxBytes);
    return;
  }
  std::vector<std::uint8_t> bytes;
  const int failure = engine::FileUtils::readFileAtPath(shared, bytes);
  if (failure == ENOENT) return;
  if (failure != 0) {
    debugLogWhole("[QKSaveFolder] the earlier save data %s cannot be read (%s): the game starts without it",
                  shared.c_str(), std::strerror(failure));
    return;
  }
  if (!engine::FileUtils::getInstance()->writeDataToFile(bytes, own)) {
    debugLogWhole("[QKSaveFolder] the earlier save data %s could not be copied to %s", shared.c_str(), own.c_str());
    return;
  }
  debugLogWhole("[QKSaveFolder] the game starts from a copy of the earlier save data %s", shared.c_str());
}

// Makes the folder unless it is there; 0 when it is a folder afterwards, else the errno.
int makeFolder(const std::string& folder) {
  if (::mkdir(folder.c_str(), 0700) == 0) return 0;
  if (errno != EEXIST) return errno;
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) return errno;
  return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
}

// What to do about a lock that cannot be opened or taken (a read-only folder, a folder in the
// lock's place).
constexpr char kLockAdvice[] =
    "make its folder writable and its lock a file, or let HOME or XDG_DATA_HOME name a folder that can be written";

// The one line for a save folder that cannot be made, with the system's reason.
void reportNoFolder(const std::string& folder, int error) {
  debugLogWhole(
      "[QKSaveFolder] the save folder %s cannot be made (%s): this run is not saved; let HOME or "
      "XDG_DATA_HOME name a folder that can be written",
      folder.c_str(), std::strerror(error));
}

// The lock file says which game the folder is for; once written, the folder is set up.
void markSetUp(const std::string& applicationName) {
  const std::string note = "save data of " + applicationName + "\n";
  if (::ftruncate(gLockFd, 0) != 0) return;
  const ssize_t written = ::pwrite(gLockFd, note.data(), note.size(), 0);
  static_cast<void>(written);
}

}  // namespace

std::string saveFolderName(const std::string& applicationName, const std::string& userId) {
  std::string name;
  for (char c : applicationName) {
    if (name.size() == kMaxNameBytes) break;
    name += safeByte(c) ? c : '_';
  }
  if (name.empty()) name = "game";
  char hash[20];
  std::snprintf(hash, sizeof hash, "-%016llx", static_cast<unsigned long long>(identityHash(applicationName, userId)));
  return name + hash;
}

QKSaveFolderUse useSaveFolder(const std::string& applicationName, const std::string& userId) {
  releaseSaveFolder();
  engine::FileUtils::WritablePathFailure dataFolderFailure;
  const std::string dataFolder = engine::FileUtils::getInstance()->getWritablePath(&dataFolderFailure);
  const std::string folderName = saveFolderName(applicationName, userId) + "/";
  if (dataFolder.empty()) {
    // The store's default file is then no file at all: it lives in memory.
    engine::UserDefault::setXMLFilePath("");
    if (dataFolderFailure.folder.empty()) {
      debugLog("[QKSaveFolder] no data folder for the save data: set HOME or XDG_DATA_HOME; this run is not saved");
    } else {
      reportNoFolder(dataFolderFailure.folder + folderName, dataFolderFailure.error);
    }
    engine::UserDefault::setWritable(false);
    return QKSaveFolderUse::kUnavailable;
  }
  const std::string folder = dataFolder + folderName;
  // The store never falls back to the file every game shared: without a folder of its own
  // the game plays unsaved.
  engine::UserDefault::setXMLFilePath(folder + kStoreFile);
  if (const int failure = makeFolder(folder); failure != 0) {
    reportNoFolder(folder, failure);
    engine::UserDefault::setWritable(false);
    return QKSaveFolderUse::kUnavailable;
  }
  const std::string lockPath = folder + kLockFile;
  gLockFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (gLockFd < 0) {
    debugLogWhole("[QKSaveFolder] the save data's lock %s cannot be opened (%s): this run is not saved; %s",
                  lockPath.c_str(), std::strerror(errno), kLockAdvice);
    engine::UserDefault::setWritable(false);
    return QKSaveFolderUse::kUnavailable;
  }
  int locked;
  do {
    locked = ::flock(gLockFd, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) {
    const int failure = errno;
    ::close(gLockFd);
    gLockFd = -1;
    engine::UserDefault::setWritable(false);
    if (failure == EWOULDBLOCK) {
      // The game's name is its own text: the line keeps a short part of it.
      debugLogWhole("[QKSaveFolder] %.80s is already running with the save data %s: this copy plays without saving",
                    applicationName.c_str(), folder.c_str());
      return QKSaveFolderUse::kHeldByAnotherCopy;
    }
    debugLogWhole("[QKSaveFolder] the save data's lock %s cannot be taken (%s): this run is not saved; %s",
                  lockPath.c_str(), std::strerror(failure), kLockAdvice);
    return QKSaveFolderUse::kUnavailable;
  }
  engine::UserDefault::setWritable(true);
  struct stat info {};
  if (::fstat(gLockFd, &info) == 0 && info.st_size == 0) {
    adoptSharedStore(dataFolder, folder);
    markSetUp(applicationName);
  }
  return QKSaveFolderUse::kOwned;
}

void releaseSaveFolder() {
  if (gLockFd >= 0) {
    // Closing the last descriptor of the open file releases its lock.
    ::close(gLockFd);
    gLockFd = -1;
  }
  engine::UserDefault::setWritable(true);
}
