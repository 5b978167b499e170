#include "engine/platform/FileUtils.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>

#include "base/QKDebugLog.h"
#include "engine/platform/UnreadableFile.h"

namespace engine {
namespace {

constexpr const char* kPlayerFolderName = "qkplayer";

std::string withTrailingSlash(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder.push_back('/');
  return folder;
}

std::string workingFolder() {
  char buffer[PATH_MAX];
  if (getcwd(buffer, sizeof buffer) == nullptr) return "./";
  return withTrailingSlash(buffer);
}

// Asks for the large pages of the system for the storage of a large read, before it is first
// written: each small page costs a fault as the read fills it, and a file of hundreds of MiB
// takes a third of a second more of them. Only a hint, and only for storage of the allocator's
// own mapping (from 32 MiB on), which is unmapped when freed: the heap keeps its ordinary pages.
void preferLargePages(std::uint8_t* storage, std::size_t bytes) {
  constexpr std::uintptr_t kLargePage = 2u * 1024u * 1024u;
  if (bytes < 16 * kLargePage) return;
  const auto from = (reinterpret_cast<std::uintptr_t>(storage) + kLargePage - 1) & ~(kLargePage - 1);
  const auto to = (reinterpret_cast<std::uintptr_t>(storage) + bytes) & ~(kLargePage - 1);
  if (to > from) static_cast<void>(::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE));
}

// The folder of the running executable, or the working folder when /proc is not there.
std::string defaultResourceRoot() {
  char buffer[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length <= 0) return workingFolder();
  std::string executable(buffer, static_cast<std::size_t>(length));
  std::size_t slash = executable.rfind('/');
  if (slash == std::string::npos) return workingFolder();
  return executable.substr(0, slash + 1);
}

bool isAbsolute(std::string_view path) { return !path.empty() && path.front() == '/'; }

// Joins a relative name's parts below `root`, dropping "." and empty parts. Empty when a
// ".." would climb above the root.
std::string joinBelowRoot(const std::string& root, std::string_view name) {
  std::vector<std::string_view> parts;
  while (!name.empty()) {
    std::size_t slash = name.find('/');
    std::string_view part = name.substr(0, slash);
    name = slash == std::string_view::npos ? std::string_view() : name.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (parts.empty()) return std::string();
      parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string path = root;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) path.push_back('/');
    path.append(parts[i]);
  }
  return path;
}

bool writeAll(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    ssize_t written = write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

// mkdir -p; 0 when `folder` exists as a folder afterwards, else the errno of the failure.
int makeFolders(const std::string& folder) {
  for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    std::string prefix = folder.substr(0, slash);
    if (!prefix.empty() && mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return errno;
    if (slash == std::string::npos) break;
  }
  struct stat info {};
  if (stat(folder.c_str(), &info) != 0) return errno;
  return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
}

std::string absoluteEnvironmentFolder(const char* name) {
  const char* value = std::getenv(name);
  // The base-directory rules say relative values are to be ignored.
  return value != nullptr && isAbsolute(value) ? std::string(value) : std::string();
}

std::string homeFolder() {
  std::string home = absoluteEnvironmentFolder("HOME");
  if (!home.empty()) return home;
  struct passwd entry {};
  struct passwd* result = nullptr;
  char buffer[4096];
  if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &result) == 0 && result != nullptr &&
      isAbsolute(result->pw_dir)) {
    return result->pw_dir;
  }
  return std::string();
}

}  // namespace

FileUtils* FileUtils::getInstance() {
  static FileUtils instance;
  return &instance;
}

FileUtils::FileUtils() : root_(defaultResourceRoot()) {}

std::string FileUtils::getResourceRoot() const {
  std::lock_guard lock(mutex_);
  return root_;
}

void FileUtils::setResourceRoot(const std::string& folder) {
  std::string root = isAbsolute(folder) ? withTrailingSlash(folder) : workingFolder() + withTrailingSlash(folder);
  std::lock_guard lock(mutex_);
  root_ = std::move(root);
}

std::string FileUtils::fullPathForFilename(std::string_view filename) const {
  if (filename.empty()) return std::string();
  if (isAbsolute(filename)) return std::string(filename);
  return joinBelowRoot(getResourceRoot(), filename);
}

bool FileUtils::isFileExist(std::string_view filename) const {
  std::string path = fullPathForFilename(filename);
  struct stat info {};
  return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

int FileUtils::readFileAtPath(const std::string& fullPath, std::vector<std::uint8_t>& bytes) {
  bytes.clear();
  if (fullPath.empty()) return ENOENT;
  // Non-blocking, so that a FIFO given as a name cannot hang the caller; regular files
  // ignore the flag.
  int fd = open(fullPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errno;
  struct stat info {};
  int failure = 0;
  if (fstat(fd, &info) != 0) {
    failure = errno;
  } else if (!S_ISREG(info.st_mode)) {
    failure = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
  } else {
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    preferLargePages(bytes.data(), bytes.capacity());
    std::uint8_t chunk[16384];
    // Read to the end rather than trusting st_size: the file may grow or be a /proc file.
    for (;;) {
      ssize_t got = read(fd, chunk, sizeof chunk);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) failure = errno;
      if (got <= 0) break;
      bytes.insert(bytes.end(), chunk, chunk + got);
    }
  }
  close(fd);
  if (failure != 0) bytes.clear();
  return failure;
}

std::string FileUtils::unreadableReason(int error) {
  return error == 0 ? std::string("it is empty") : std::string(std::strerror(error));
}

std::string copyAgainAdvice(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash != std::string_view::npos) {
    const std::string_view folder = path.substr(0, slash);
    // The last "data" folder of the path, and the folders below it.
    for (std::size_t at = folder.rfind("data"); at != std::string_view::npos;
         at = at == 0 ? std::string_view::npos : folder.rfind("data", at - 1)) {
      const bool starts = at == 0 || folder[at - 1] == '/';
      const bool ends = at + 4 == folder.size() || folder[at + 4] == '/';
      if (starts && ends) return "copy the export's " + std::string(folder.substr(at)) + " again";
    }
  }
  // A file beside the player (the particle systems' materials).
  const std::string root = FileUtils::getInstance()->getResourceRoot();
  if (slash != std::string_view::npos && path.size() > root.size() && path.substr(0, root.size()) == root &&
      path.find('/', root.size()) == std::string_view::npos) {
    return "copy the export's " + std::string(path.substr(root.size())) + " beside qkplayer";
  }
  return "copy the game's files again";
}

int unreadableFileError(const std::string& fullPath) {
  if (fullPath.empty()) return ENOENT;
  const int fd = open(fullPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errno;
  struct stat info {};
  int error = -1;
  if (fstat(fd, &info) != 0) {
    error = errno;
  } else if (!S_ISREG(info.st_mode)) {
    error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
  } else if (info.st_size == 0) {
    error = 0;
  }
  close(fd);
  return error;
}

namespace {

// The files said unreadable in this run. Never destroyed: a thread may still report while the
// program ends.
struct SaidFiles {
  std::mutex mutex;
  std::set<std::string> paths;
};

SaidFiles& saidFiles() {
  static SaidFiles* const said = new SaidFiles();
  return *said;
}

// The temporary files of the writes in progress (any thread), each made and renamed or removed
// under the lock, which the process's end takes for good. Never destroyed, like the above.
struct Writes {
  std::mutex mutex;
  std::set<std::string> temporaries;
};

Writes& writes() {
  static Writes* const inProgress = new Writes();
  return *inProgress;
}

}  // namespace

void forgetUnreadableFilesForTesting() {
  std::lock_guard<std::mutex> lock(saidFiles().mutex);
  saidFiles().paths.clear();
}

bool reportUnreadableFile(const char* who, const std::string& path, int error) {
  const std::string fullPath = FileUtils::getInstance()->fullPathForFilename(path);
  const std::string& shown = fullPath.empty() ? path : fullPath;
  {
    std::lock_guard<std::mutex> lock(saidFiles().mutex);
    if (!saidFiles().paths.insert(shown).second) return false;
  }
  const std::string reason = error < 0 ? std::string("it cannot be read") : FileUtils::unreadableReason(error);
  debugLogWhole("%s: cannot read \"%s\" (%s): %s", who, shown.c_str(), reason.c_str(), copyAgainAdvice(shown).c_str());
  return true;
}

std::vector<std::uint8_t> FileUtils::getDataFromFile(std::string_view filename) const {
  std::vector<std::uint8_t> bytes;
  static_cast<void>(readFileAtPath(fullPathForFilename(filename), bytes));
  return bytes;
}

std::string FileUtils::getStringFromFile(std::string_view filename) const {
  std::vector<std::uint8_t> bytes = getDataFromFile(filename);
  return std::string(bytes.begin(), bytes.end());
}

unsigned char* FileUtils::getFileData(std::string_view filename, const char* /*mode*/, ssize_t* size) const {
  // The mode is the caller's habit from platforms with a text mode; here both modes
  // give the bytes as stored, which is what every caller expects.
  *size = 0;
  std::vector<std::uint8_t> bytes = getDataFromFile(filename);
  if (bytes.empty()) return nullptr;
  auto* buffer = static_cast<unsigned char*>(std::malloc(bytes.size()));
  if (buffer == nullptr) return nullptr;
  std::memcpy(buffer, bytes.data(), bytes.size());
  *size = static_cast<ssize_t>(bytes.size());
  return buffer;
}

bool FileUtils::writeStringToFile(std::string_view text, const std::string& fullPath) const {
  return writeDataToFile(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), fullPath);
}

bool FileUtils::writeDataToFile(std::span<const std::uint8_t> bytes, const std::string& fullPath) const {
  return writePiecesToFile(
      [bytes](const PieceWriter& writer) {
        return writer(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
      },
      fullPath);
}

bool FileUtils::writePiecesToFile(const std::function<bool(const PieceWriter&)>& write,
                                  const std::string& fullPath) const {
  if (fullPath.empty()) {
    errno = ENOENT;
    return false;
  }
  // A name of our own beside the target: rename() within one folder is atomic.
  static std::atomic<unsigned> counter{0};
  std::string temporary = fullPath + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
  Writes& inProgress = writes();
  int fd = -1;
  {
    std::lock_guard lock(inProgress.mutex);
    fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    inProgress.temporaries.insert(temporary);
  }
  int failure = 0;
  const PieceWriter writer = [fd, &failure](std::string_view piece) {
    if (failure == 0 && !writeAll(fd, reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size())) {
      failure = errno;
    }
    return failure == 0;
  };
  bool ok = write(writer) && failure == 0;
  if (ok && fsync(fd) != 0) failure = errno;
  ok = ok && failure == 0;
  if (close(fd) != 0 && ok) {
    failure = errno;
    ok = false;
  }
  std::lock_guard lock(inProgress.mutex);
  if (ok && rename(temporary.c_str(), fullPath.c_str()) != 0) {
    failure = errno;
    ok = false;
  }
  if (!ok) unlink(temporary.c_str());
  inProgress.temporaries.erase(temporary);
  if (!ok) errno = failure != 0 ? failure : EIO;  // the reason, for the caller's message
  return ok;
}

void FileUtils::endWritesForTheExit() {
  Writes& inProgress = writes();
  // Never released: a write that comes to its rename, or a new one, waits for the end.
  inProgress.mutex.lock();
  for (const std::string& temporary : inProgress.temporaries) unlink(temporary.c_str());
}

namespace {

// "NAME.tmp-PID-N": the process that wrote a temporary file of writeDataToFile, or 0 when the
// name is no such file's.
pid_t temporaryFileWriter(const std::string& name, const std::string& fileName) {
  const std::string prefix = fileName + ".tmp-";
  if (name.compare(0, prefix.size(), prefix) != 0) return 0;
  const char* digits = name.c_str() + prefix.size();
  char* end = nullptr;
  errno = 0;
  const long pid = std::strtol(digits, &end, 10);
  if (end == digits || *end != '-' || errno != 0 || pid <= 0 || pid > INT_MAX) return 0;
  const char* counter = end + 1;
  if (*counter == '\0' || std::strspn(counter, "0123456789") != std::strlen(counter)) return 0;
  return static_cast<pid_t>(pid);
}

}  // namespace

void FileUtils::removeStaleTemporaryFiles(const std::string& fullPath) const {
  const std::size_t slash = fullPath.rfind('/');
  if (slash == std::string::npos) return;
  const std::string folder = fullPath.substr(0, slash + 1);
  const std::string fileName = fullPath.substr(slash + 1);
  DIR* directory = opendir(folder.c_str());
  if (directory == nullptr) return;
  while (const dirent* entry = readdir(directory)) {
    const pid_t writer = temporaryFileWriter(entry->d_name, fileName);
    if (writer == 0) continue;
    // A process that runs (even one of another user, EPERM) may still be writing.
    const bool running = writer != getpid() && (kill(writer, 0) == 0 || errno == EPERM);
    if (!running) unlink((folder + entry->d_name).c_str());
  }
  closedir(directory);
}

std::string FileUtils::getWritablePath(WritablePathFailure* failure) const {
  std::string base = absoluteEnvironmentFolder("XDG_DATA_HOME");
  if (base.empty()) {
    std::string home = homeFolder();
    if (home.empty()) return std::string();
    base = withTrailingSlash(home) + ".local/share";
  }
  std::string folder = withTrailingSlash(base) + kPlayerFolderName + '/';
  if (const int error = makeFolders(folder.substr(0, folder.size() - 1)); error != 0) {
    if (failure != nullptr) *failure = WritablePathFailure{folder, error};
    return std::string();
  }
  return folder;
}

}  // namespace engine
