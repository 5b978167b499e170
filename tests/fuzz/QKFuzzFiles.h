// What the fuzz targets of readers that take a path share: a folder of the process's own for
// the files an input is written to, and an input cut in two files.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "base/QKDebugLog.h"

namespace qkfuzz {

// The readers log a line for most damaged files; a fuzzer reads millions.
inline void quietLog() {
  setDebugLogSink([](const char*, void*) {}, nullptr);
}

// A folder made for this process (on tmpfs when there is one, which keeps the disk out of an
// input's time), removed when the process ends normally.
inline const std::filesystem::path& scratchFolder() {
  // Never destroyed: the removal at exit reads it.
  static const std::filesystem::path* const folder = [] {
    std::error_code noShm;
    const std::filesystem::path shm("/dev/shm");
    const bool useShm = std::filesystem::is_directory(shm, noShm) && access(shm.c_str(), W_OK | X_OK) == 0;
    std::string pattern = ((useShm ? shm : std::filesystem::temp_directory_path()) / "qk-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(scratchFolder(), ignored);
    });
    return new std::filesystem::path(pattern);
  }();
  return *folder;
}

// Writes `bytes` as the file `name` of the scratch folder, in place of what it held, and gives
// it one fixed modification time: readers that remember files by path, size and time then
// remember at most one entry a size, not one an input. The file's full path.
inline std::string writeScratchFile(const char* name, std::string_view bytes) {
  const std::string path = (scratchFolder() / name).string();
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) std::abort();
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t written = write(fd, bytes.data() + done, bytes.size() - done);
    if (written <= 0) std::abort();
    done += static_cast<std::size_t>(written);
  }
  const struct timespec times[2] = {{1, 0}, {1, 0}};
  if (futimens(fd, times) != 0 || close(fd) != 0) std::abort();
  return path;
}

// An input that stands for two files: the bytes up to its first NUL, and those after it (none
// without a NUL). The seeds keep the first file readable and the second one optional.
struct TwoFiles {
  std::string_view first;
  std::string_view second;
  bool hasSecond = false;
};

inline TwoFiles splitAtFirstNul(const std::uint8_t* data, std::size_t size) {
  const std::string_view all(reinterpret_cast<const char*>(data), size);
  const std::size_t nul = all.find('\0');
  if (nul == std::string_view::npos) return {all, {}, false};
  return {all.substr(0, nul), all.substr(nul + 1), true};
}

}  // namespace qkfuzz
