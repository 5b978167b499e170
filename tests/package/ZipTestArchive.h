// Writes and damages zip archives for the package tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

enum class ZipEncryption { kNone, kTraditional, kAes128, kAes192, kAes256 };

struct ZipTestEntry {
  std::string name;  // a name ending in '/' is a folder
  std::string content;
  ZipEncryption encryption = ZipEncryption::kNone;
  bool deflated = true;
};

// Writes the entries, in this order, with libzip; encrypted ones with `password`.
void writeZipArchive(const std::filesystem::path& path, const std::vector<ZipTestEntry>& entries,
                     const std::string& password);

// An archive without entries (libzip writes no file for one).
std::string emptyZipArchiveBytes();

std::string readFileBytes(const std::filesystem::path& path);
void writeFileBytes(const std::filesystem::path& path, const std::string& bytes);

// Where entry `index` (in central-directory order) keeps its stored data inside the
// archive's bytes: behind its local header, `size` bytes (for encrypted entries including
// the encryption header and the authentication code).
struct StoredData {
  std::size_t offset;
  std::size_t size;
};
StoredData storedDataOf(const std::string& archive, std::size_t index);

// Offset of the end of central directory record.
std::size_t endRecordOffset(const std::string& archive);

// Offset of entry `index`'s header in the central directory.
std::size_t centralHeaderOffset(const std::string& archive, std::size_t index);

// Writes `crc` as entry `index`'s checksum into both its local and central headers.
void setStatedChecksum(std::string& archive, std::size_t index, std::uint32_t crc);

// Gives entry `index` another name of the same length, in its local and central headers.
void renameEntry(std::string& archive, std::size_t index, const std::string& name);

// Writes `size` as entry `index`'s uncompressed size into both its local and central headers.
void setStatedSize(std::string& archive, std::size_t index, std::uint32_t size);

// `size` bytes that deflate compresses partly, different for every seed.
std::string patternedBytes(std::size_t size, std::uint32_t seed);

// A fresh folder under the system's temporary folder, removed with its content at the end.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  std::filesystem::path file(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};
