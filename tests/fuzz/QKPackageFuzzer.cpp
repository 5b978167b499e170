// Arbitrary bytes loaded as the player loads data/data.pkg: the loading-screen packs, then
// every step until the load ends. Every failure must end the load in order (no exception
// escapes), and the steps must end.
//
// The first byte chooses what the rest is:
//   1, 2, 3   pack files, which the target zips into the package itself (stored, but deflated
//             under AES), without encryption (1), with traditional encryption (2) or with
//             WinZip AES (3), so that mutated packs reach the pack parser through the archive
//             reader instead of failing its checksums. Each file is a name length (1 byte),
//             the name, a size (4 bytes, little-endian) and that many bytes; a file cut short
//             ends the list.
//   other     the whole input, that byte included, is the package as stored.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <numeric>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "QKBuildSettings.h"
#include "engine/platform/FileUtils.h"
#include "fuzz/QKFuzzSupport.h"
#include "package/QKArchiveReader.h"
#include "package/QKKeyDictionary.h"

namespace {

std::filesystem::path gFolder;

std::vector<QKPackFile> packFilesOf(const std::uint8_t* data, std::size_t size) {
  struct Framed {
    std::string_view name;
    const std::uint8_t* bytes;
    std::uint32_t size;
  };
  std::vector<Framed> framed;
  std::size_t at = 0;
  while (at < size) {
    const std::size_t nameSize = data[at++];
    if (size - at < nameSize + 4) break;
    const std::string_view name(reinterpret_cast<const char*>(data + at), nameSize);
    at += nameSize;
    const std::uint32_t fileSize =
        static_cast<std::uint32_t>(data[at]) | static_cast<std::uint32_t>(data[at + 1]) << 8 |
        static_cast<std::uint32_t>(data[at + 2]) << 16 | static_cast<std::uint32_t>(data[at + 3]) << 24;
    at += 4;
    if (size - at < fileSize) break;
    // The zip library refuses empty names.
    if (!name.empty() && name.find('\0') == std::string_view::npos) framed.push_back({name, data + at, fileSize});
    at += fileSize;
  }
  // It refuses repeated names too: the first file of each name is kept. Found by sorting views
  // of the names, not by a set of their copies (a node and a text for every file of every input).
  std::vector<std::size_t> byName(framed.size());
  std::iota(byName.begin(), byName.end(), std::size_t{0});
  std::sort(byName.begin(), byName.end(), [&framed](std::size_t a, std::size_t b) {
    return framed[a].name < framed[b].name || (framed[a].name == framed[b].name && a < b);
  });
  std::vector<bool> kept(framed.size(), true);
  for (std::size_t i = 1; i < byName.size(); ++i) {
    if (framed[byName[i]].name == framed[byName[i - 1]].name) kept[byName[i]] = false;
  }
  std::vector<QKPackFile> files;
  files.reserve(framed.size());
  for (std::size_t i = 0; i < framed.size(); ++i) {
    if (!kept[i]) continue;
    const Framed& file = framed[i];
    files.push_back({std::string(file.name), std::vector<std::uint8_t>(file.bytes, file.bytes + file.size)});
  }
  return files;
}

// The package file, open for the whole run: each input is written over the last one and the
// file cut to its size, two system calls. (A file truncated to nothing and closed is written
// out to the disk by ext4 at once, and each input waited for that.)
int gPackageFile = -1;

void writeFile(const std::uint8_t* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t written = pwrite(gPackageFile, data + done, size - done, static_cast<off_t>(done));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) abort();
    done += static_cast<std::size_t>(written);
  }
  if (ftruncate(gPackageFile, static_cast<off_t>(size)) != 0) abort();
}

// False when the input makes no package (the writer refused it).
bool writePackage(const std::uint8_t* data, std::size_t size) {
  if (size > 0 && data[0] >= 1 && data[0] <= 3) {
    const QKPackageEncryption encryption = data[0] == 1   ? QKPackageEncryption::kNone
                                           : data[0] == 2 ? QKPackageEncryption::kTraditional
                                                          : QKPackageEncryption::kAes256;
    std::vector<QKPackFile> files = packFilesOf(data + 1, size - 1);
    if (files.empty()) return false;
    // Stored: a compressor for each of up to thousands of entries was nearly all of an
    // input's time. The whole-package inputs (the other first bytes) reach the inflating.
    // The AES entries are made on this thread: threads started and joined for every input
    // cost more than the few key derivations they share. They all have one salt, whose keys
    // are derived once for the run (see LLVMFuzzerInitialize).
    static const QKPackageWriteOptions options = [] {
      QKPackageWriteOptions stored(QKPackageCompression::kStore, 1);
      stored.aesSalt =
          std::array<std::uint8_t, 16>{'q', 'k', '-', 'p', 'a', 'c', 'k', 'a', 'g', 'e', '-', 'f', 'u', 'z', 'z', '!'};
      return stored;
    }();
    static const std::string password =
        QKModelController::decodeArchivePassword(qk::buildsettings::kStoredPackagePassword);
    std::vector<std::uint8_t> package;
    try {
      // Made in memory and written at once, as the other inputs are: the zip library's own
      // writing goes through a temporary file that it renames.
      package = packageArchiveBytes(files, encryption, password, options);
    } catch (const std::runtime_error&) {
      return false;
    }
    writeFile(package.data(), package.size());
    return true;
  }
  writeFile(data, size);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qkfuzz::silenceLog();
  // Every input is written and read back as a file: on tmpfs when there is one, which keeps
  // the disk's journal out of the input's time.
  std::error_code noShm;
  const std::filesystem::path shm("/dev/shm");
  const bool useShm = std::filesystem::is_directory(shm, noShm) && access(shm.c_str(), W_OK | X_OK) == 0;
  std::string folder = ((useShm ? shm : std::filesystem::temp_directory_path()) / "qk-package-fuzz-XXXXXX").string();
  if (mkdtemp(folder.data()) == nullptr) abort();
  gFolder = folder;
  // Removed when the run ends (libFuzzer leaves through exit), also on tmpfs.
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(gFolder, ignored);
  });
  std::filesystem::create_directories(std::filesystem::path(folder) / "data");
  engine::FileUtils::getInstance()->setResourceRoot(folder);
  // One thread derives AES keys ahead of the walk, as on a machine with two processors: the
  // pipeline is still fuzzed, but an input no longer starts and joins a thread per processor,
  // and the coverage of an input depends less on how the threads were scheduled.
  QKArchiveReader::setKeyDerivationWorkers(1);
  // A key derivation (1,000 rounds of HMAC-SHA1) took 1-2 ms under the sanitizers, on both
  // sides of every AES entry, and the entries the target zips all have one salt: remembered,
  // an AES input costs about what the others do. A whole package's mutated salt is a new
  // derivation, remembered in place of the oldest.
  QKWinZipAesKeys::setRememberDerivations(true);
  gPackageFile = open((std::filesystem::path(folder) / "data/data.pkg").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (gPackageFile < 0) abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!writePackage(data, size)) return 0;
  const std::string password = qk::buildsettings::kStoredPackagePassword;
  QKModelController* controller = QKModelController::getInstance();
  controller->clear();
  controller->setArchiveMode(true);
  controller->openPackage("data/data.pkg", password);
  controller->clear();
  // Each step reads one entry of at most 64 K of input: far fewer steps than this.
  int steps = 0;
  while (!controller->loadStepArchive(password)) {
    if (++steps > 1000000) abort();  // a load that never ends
  }
  controller->closeArchive();
  controller->clear();
  // The key dictionary outlives a load, as the game needs it. Left as the input made it, the
  // next input that reads more keys allocates more than it frees, and libFuzzer runs every
  // such input a second time to look for a leak.
  rebuildKeyDictionary({});
  qkfuzz::releaseAutoreleased();
  qkfuzz::checkNoPooledObjectLeaked();
  return 0;
}
