/*
 * Writes zip archives through libzip and edits their raw bytes to change what the headers state.
 * The editing functions work on a whole archive held in a string: they find the end record from
 * the back, walk the central directory to the wanted entry and follow it to the local header.
 * Their edits keep the string's length, so the offsets in the headers stay valid.
 */
#include "package/ZipTestArchive.h"

#include <stdlib.h>
#include <zip.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace {

constexpr std::uint32_t kEndOfCentralDirectorySignature = 0x06054b50;
constexpr std::size_t kEndOfCentralDirectorySize = 22;
constexpr std::size_t kCentralHeaderSize = 46;
constexpr std::size_t kLocalHeaderSize = 30;

// Folds bytes from the highest offset down, so 50 4b with width 2 gives 0x4b50. The unsigned cast
// stops bytes from 0x80 up from being sign-extended. Width must be at most 4.
std::uint32_t readLittleEndian(const std::string& bytes, std::size_t offset, int width) {
  if (offset + width > bytes.size()) throw std::out_of_range("zip header outside the archive");
  std::uint32_t value = 0;
  for (int i = width - 1; i >= 0; --i) value = value << 8 | static_cast<std::uint8_t>(bytes[offset + i]);
  return value;
}

void writeLittleEndian32(std::string& bytes, std::size_t offset, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.at(offset + i) = static_cast<char>(value >> (8 * i) & 0xff);
}

zip_uint16_t methodOf(ZipEncryption encryption) {
  switch (encryption) {
    case ZipEncryption::kNone:
      return ZIP_EM_NONE;
    case ZipEncryption::kTraditional:
      return ZIP_EM_TRAD_PKWARE;
    case ZipEncryption::kAes128:
      return ZIP_EM_AES_128;
    case ZipEncryption::kAes192:
      return ZIP_EM_AES_192;
    case ZipEncryption::kAes256:
      return ZIP_EM_AES_256;
  }
  return ZIP_EM_NONE;
}

// Reads the archive's own error state, so it must run before zip_discard frees the handle.
void check(bool ok, zip_t* archive, const char* what) {
  if (!ok) throw std::runtime_error(std::string(what) + ": " + zip_strerror(archive));
}

}  // namespace

void writeZipArchive(const std::filesystem::path& path, const std::vector<ZipTestEntry>& entries,
                     const std::string& password) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (archive == nullptr) throw std::runtime_error("cannot create " + path.string());
  try {
    for (const ZipTestEntry& entry : entries) {
      if (!entry.name.empty() && entry.name.back() == '/') {
        check(zip_dir_add(archive, entry.name.c_str(), 0) >= 0, archive, "zip_dir_add");
        continue;
      }
      // The buffer is only read at zip_close; the entries outlive it.
      zip_source_t* source = zip_source_buffer(archive, entry.content.data(), entry.content.size(), 0);
      check(source != nullptr, archive, "zip_source_buffer");
      const zip_int64_t index = zip_file_add(archive, entry.name.c_str(), source, 0);
      // libzip takes over the source only when the add succeeds; otherwise it must be freed here,
      // before check throws.
      if (index < 0) zip_source_free(source);
      check(index >= 0, archive, "zip_file_add");
      const zip_uint64_t at = static_cast<zip_uint64_t>(index);
      check(zip_set_file_compression(archive, at, entry.deflated ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0) == 0, archive,
            "zip_set_file_compression");
      if (entry.encryption != ZipEncryption::kNone) {
        check(zip_file_set_encryption(archive, at, methodOf(entry.encryption), password.c_str()) == 0, archive,
              "zip_file_set_encryption");
      }
    }
    // A successful close writes the file and frees the handle; a failed one leaves it open for the
    // catch block to discard.
    check(zip_close(archive) == 0, archive, "zip_close");
  } catch (...) {
    zip_discard(archive);
    throw;
  }
}

std::string emptyZipArchiveBytes() {
  std::string bytes(kEndOfCentralDirectorySize, '\0');
  writeLittleEndian32(bytes, 0, kEndOfCentralDirectorySignature);
  return bytes;
}

std::string readFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFileBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// Starts at the last place the record fits and steps back over an archive comment: with 100 bytes
// and a 5-byte comment it starts at 78 and stops at 73.
std::size_t endRecordOffset(const std::string& archive) {
  std::size_t end = archive.size() - kEndOfCentralDirectorySize;
  while (readLittleEndian(archive, end, 4) != kEndOfCentralDirectorySignature) {
    if (end == 0) throw std::runtime_error("no end of central directory");
    --end;
  }
  return end;
}

// Headers vary in length, so those before the entry must be walked: one with a 5-byte name, no
// extra field and no comment advances 46 + 5 = 51. The index must be below the entry count.
std::size_t centralHeaderOffset(const std::string& archive, std::size_t index) {
  std::size_t offset = readLittleEndian(archive, endRecordOffset(archive) + 16, 4);
  for (std::size_t i = 0; i < index; ++i) {
    offset += kCentralHeaderSize + readLittleEndian(archive, offset + 28, 2) +
              readLittleEndian(archive, offset + 30, 2) + readLittleEndian(archive, offset + 32, 2);
  }
  return offset;
}

// The name and extra lengths come from the local header, whose extra field can differ from the
// central one. The size comes from the central header, since a local one may hold zero when a data
// descriptor is used.
StoredData storedDataOf(const std::string& archive, std::size_t index) {
  const std::size_t central = centralHeaderOffset(archive, index);
  const std::size_t local = readLittleEndian(archive, central + 42, 4);
  const std::size_t offset =
      local + kLocalHeaderSize + readLittleEndian(archive, local + 26, 2) + readLittleEndian(archive, local + 28, 2);
  return {offset, readLittleEndian(archive, central + 20, 4)};
}

void setStatedSize(std::string& archive, std::size_t index, std::uint32_t size) {
  const std::size_t central = centralHeaderOffset(archive, index);
  writeLittleEndian32(archive, central + 24, size);
  writeLittleEndian32(archive, readLittleEndian(archive, central + 42, 4) + 22, size);
}

void setStatedChecksum(std::string& archive, std::size_t index, std::uint32_t crc) {
  const std::size_t central = centralHeaderOffset(archive, index);
  writeLittleEndian32(archive, central + 16, crc);
  writeLittleEndian32(archive, readLittleEndian(archive, central + 42, 4) + 14, crc);
}

void renameEntry(std::string& archive, std::size_t index, const std::string& name) {
  const std::size_t central = centralHeaderOffset(archive, index);
  const std::size_t local = readLittleEndian(archive, central + 42, 4);
  // Both lengths are checked before either name is replaced, so a refused name leaves the archive
  // unchanged.
  if (readLittleEndian(archive, central + 28, 2) != name.size() ||
      readLittleEndian(archive, local + 26, 2) != name.size()) {
    throw std::invalid_argument("a new name must have the old one's length");
  }
  archive.replace(central + kCentralHeaderSize, name.size(), name);
  archive.replace(local + kLocalHeaderSize, name.size(), name);
}

// Bytes go in groups of seven: 0 to 6 vary with the seed, 7 to 13 are all 'b', 14 to 20 all 'c',
// then 21 to 27 vary again.
std::string patternedBytes(std::size_t size, std::uint32_t seed) {
  std::string bytes(size, '\0');
  std::uint32_t state = seed * 2654435761u + 1;
  for (std::size_t i = 0; i < size; ++i) {
    state = state * 1664525u + 1013904223u;
    // Runs of a few repeated letters with random bytes between them.
    bytes[i] = (i / 7) % 3 == 0 ? static_cast<char>(state >> 24) : static_cast<char>('a' + (i / 7) % 26);
  }
  return bytes;
}

ScratchFolder::ScratchFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "qk-package-test-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's in place, so pattern holds the real path
  // afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a scratch folder");
  path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}
