#include "package/QKZipDirectory.h"

#include <algorithm>
#include <optional>
#include <unordered_set>

#include "base/QKDebugLog.h"

namespace {

constexpr std::uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr std::uint32_t kCentralHeaderSignature = 0x02014b50;
constexpr std::uint32_t kEndRecordSignature = 0x06054b50;
constexpr std::uint32_t kZip64EndRecordSignature = 0x06064b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;

constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::size_t kCentralHeaderSize = 46;
constexpr std::size_t kEndRecordSize = 22;
constexpr std::size_t kZip64LocatorSize = 20;
constexpr std::size_t kZip64EndRecordSize = 56;
constexpr std::size_t kMaxCommentSize = 0xffff;

constexpr std::uint16_t kZip64ExtraField = 0x0001;
constexpr std::uint16_t kWinZipAesExtraField = 0x9901;
constexpr std::uint16_t kWinZipAesMethod = 99;
constexpr std::uint16_t kEncryptedFlag = 0x0001;
constexpr std::uint16_t kDataDescriptorFlag = 0x0008;
constexpr std::uint16_t kStrongEncryptionFlag = 0x0040;
constexpr std::uint32_t kZip64Marker32 = 0xffffffffu;

// What a person reads about a refused archive.
constexpr char kNoDirectory[] = "it is not a zip archive, or it is cut short (there is no zip directory at its end)";
constexpr char kSeveralDisks[] = "it is one part of a zip archive split into several";
constexpr char kDamagedDirectory[] = "its zip directory is damaged";

// Bounds-checked little-endian reads over the archive's bytes.
class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  bool has(std::uint64_t offset, std::uint64_t length) const { return offset <= size_ && length <= size_ - offset; }
  std::uint8_t u8(std::uint64_t at) const { return data_[at]; }
  std::uint16_t u16(std::uint64_t at) const { return static_cast<std::uint16_t>(data_[at] | data_[at + 1] << 8); }
  std::uint32_t u32(std::uint64_t at) const {
    return static_cast<std::uint32_t>(data_[at]) | static_cast<std::uint32_t>(data_[at + 1]) << 8 |
           static_cast<std::uint32_t>(data_[at + 2]) << 16 | static_cast<std::uint32_t>(data_[at + 3]) << 24;
  }
  std::uint64_t u64(std::uint64_t at) const {
    return static_cast<std::uint64_t>(u32(at)) | static_cast<std::uint64_t>(u32(at + 4)) << 32;
  }
  std::string_view text(std::uint64_t at, std::size_t length) const {
    return {reinterpret_cast<const char*>(data_ + at), length};
  }
  std::size_t size() const { return size_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
};

struct Directory {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  std::uint64_t entries = 0;
  bool zip64 = false;
};

// The end record whose comment runs exactly to the end of the file, searched from the end,
// and the directory it (or its zip64 record) describes. Archives on several disks are none
// of ours. Without one, `problem` says why.
std::optional<Directory> findDirectory(const Bytes& bytes, const char*& problem) {
  problem = kNoDirectory;
  if (bytes.size() < kEndRecordSize) return std::nullopt;
  const std::size_t last = bytes.size() - kEndRecordSize;
  const std::size_t first = last > kMaxCommentSize ? last - kMaxCommentSize : 0;
  for (std::size_t at = last + 1; at-- > first;) {
    if (bytes.u32(at) != kEndRecordSignature || bytes.u16(at + 20) != last - at) continue;
    if (bytes.u16(at + 4) != 0 || bytes.u16(at + 6) != 0 || bytes.u16(at + 8) != bytes.u16(at + 10)) {
      problem = kSeveralDisks;
      return std::nullopt;
    }
    problem = kDamagedDirectory;
    Directory directory{bytes.u32(at + 16), bytes.u32(at + 12), bytes.u16(at + 10), false};
    std::uint64_t end = at;  // the directory lies in front of its end records
    if (at >= kZip64LocatorSize && bytes.u32(at - kZip64LocatorSize) == kZip64LocatorSignature) {
      const std::uint64_t record = bytes.u64(at - kZip64LocatorSize + 8);
      if (!bytes.has(record, kZip64EndRecordSize) || bytes.u32(record) != kZip64EndRecordSignature ||
          record > at - kZip64LocatorSize || bytes.u32(record + 16) != 0 || bytes.u32(record + 20) != 0 ||
          bytes.u64(record + 24) != bytes.u64(record + 32)) {
        return std::nullopt;
      }
      directory = {bytes.u64(record + 48), bytes.u64(record + 40), bytes.u64(record + 32), true};
      end = record;
    }
    if (directory.offset > end || directory.size > end - directory.offset) return std::nullopt;
    return directory;
  }
  return std::nullopt;
}

// An area of extra fields: (id, length, data) records that fill it, but for at most three
// bytes of padding.
bool extraFieldsWellFormed(const Bytes& bytes, std::uint64_t extra, std::size_t extraSize) {
  std::uint64_t at = extra;
  const std::uint64_t end = extra + extraSize;
  while (end - at >= 4) {
    const std::uint16_t length = bytes.u16(at + 2);
    if (length > end - at - 4) return false;
    at += 4 + length;
  }
  return true;
}

// The data of the extra field `id`, or an empty view (with found false).
struct ExtraField {
  bool found = false;
  std::uint64_t at = 0;
  std::uint16_t length = 0;
};

ExtraField extraField(const Bytes& bytes, std::uint64_t extra, std::size_t extraSize, std::uint16_t id) {
  const std::uint64_t end = extra + extraSize;
  for (std::uint64_t at = extra; end - at >= 4;) {
    const std::uint16_t length = bytes.u16(at + 2);
    if (length > end - at - 4) break;
    if (bytes.u16(at) == id) return {true, at + 4, length};
    at += 4 + length;
  }
  return {};
}

struct Sizes {
  std::uint64_t uncompressed;
  std::uint64_t compressed;
  std::uint64_t offset;
};

// Replaces the 32-bit fields that say "see the zip64 field" by the values it holds, in the
// order the format gives them. False when the field is missing or too short.
bool applyZip64(const Bytes& bytes, std::uint64_t extra, std::size_t extraSize, Sizes& sizes, bool withOffset) {
  const bool needUncompressed = sizes.uncompressed == kZip64Marker32;
  const bool needCompressed = sizes.compressed == kZip64Marker32;
  const bool needOffset = withOffset && sizes.offset == kZip64Marker32;
  if (!needUncompressed && !needCompressed && !needOffset) return true;
  const ExtraField field = extraField(bytes, extra, extraSize, kZip64ExtraField);
  if (!field.found) return false;
  std::uint64_t at = field.at;
  const std::uint64_t end = field.at + field.length;
  auto take = [&](std::uint64_t& value) {
    if (end - at < 8) return false;
    value = bytes.u64(at);
    at += 8;
    return true;
  };
  return (!needUncompressed || take(sizes.uncompressed)) && (!needCompressed || take(sizes.compressed)) &&
         (!needOffset || take(sizes.offset));
}

// What a header's method and WinZip AES field say: the compression method the data really
// uses and, for AES entries, the key size. False for an AES entry whose field is missing or
// names no version, vendor or strength that exists.
struct Method {
  std::uint16_t compression = 0;
  std::uint16_t aesKeySize = 0;
};

bool methodOf(const Bytes& bytes, std::uint16_t method, std::uint64_t extra, std::size_t extraSize, Method& out) {
  out = {method, 0};
  if (method != kWinZipAesMethod) return true;
  const ExtraField field = extraField(bytes, extra, extraSize, kWinZipAesExtraField);
  if (!field.found || field.length != 7) return false;
  const std::uint16_t version = bytes.u16(field.at);
  const std::uint8_t strength = bytes.u8(field.at + 4);
  if ((version != 1 && version != 2) || bytes.text(field.at + 2, 2) != "AE" || strength < 1 || strength > 3) {
    return false;
  }
  out = {bytes.u16(field.at + 5), static_cast<std::uint16_t>(8 + 8 * strength)};
  return true;
}

QKZipEncryption encryptionOf(std::uint16_t flags, std::uint16_t storedMethod) {
  if (storedMethod == kWinZipAesMethod) return QKZipEncryption::kWinZipAes;
  if ((flags & kEncryptedFlag) == 0) return QKZipEncryption::kNone;
  return (flags & kStrongEncryptionFlag) != 0 ? QKZipEncryption::kUnsupported : QKZipEncryption::kTraditional;
}

}  // namespace

bool readZipDirectory(const std::uint8_t* data, std::size_t size, std::vector<QKZipEntry>& entries,
                      std::string* problem) {
  entries.clear();
  const Bytes bytes(data, size);
  const char* directoryProblem = nullptr;
  const std::optional<Directory> directory = findDirectory(bytes, directoryProblem);
  auto refuse = [problem](std::string text) {
    if (problem != nullptr) *problem = std::move(text);
    return false;
  };
  // An entry whose headers disagree, or whose data does not lie where they say.
  auto refuseEntry = [&refuse](std::string_view name) {
    return refuse("the entry \"" + printableText(name) + "\" is damaged (its headers disagree)");
  };
  if (!directory) return refuse(directoryProblem);
  // Every entry takes at least a header's bytes: a count beyond them is no reason to reserve.
  entries.reserve(
      static_cast<std::size_t>(std::min<std::uint64_t>(directory->entries, directory->size / kCentralHeaderSize)));

  std::uint64_t at = directory->offset;
  const std::uint64_t end = directory->offset + directory->size;
  while (at < end) {
    if (end - at < kCentralHeaderSize || bytes.u32(at) != kCentralHeaderSignature) return refuse(kDamagedDirectory);
    QKZipEntry entry;
    const std::uint16_t versionNeeded = bytes.u16(at + 6);
    entry.flags = bytes.u16(at + 8);
    const std::uint16_t storedMethod = bytes.u16(at + 10);
    entry.dosTime = bytes.u16(at + 12);
    entry.dosDate = bytes.u16(at + 14);
    entry.crc = bytes.u32(at + 16);
    const std::size_t nameSize = bytes.u16(at + 28);
    const std::size_t extraSize = bytes.u16(at + 30);
    const std::size_t commentSize = bytes.u16(at + 32);
    if (end - at - kCentralHeaderSize < nameSize + extraSize + commentSize) return refuse(kDamagedDirectory);
    const std::uint64_t extra = at + kCentralHeaderSize + nameSize;
    entry.name = bytes.text(at + kCentralHeaderSize, nameSize);
    if (!extraFieldsWellFormed(bytes, extra, extraSize)) return refuseEntry(entry.name);
    Method method;
    if (!methodOf(bytes, storedMethod, extra, extraSize, method)) return refuseEntry(entry.name);
    entry.method = method.compression;
    entry.aesKeySize = method.aesKeySize;
    entry.encryption = encryptionOf(entry.flags, storedMethod);
    Sizes central{bytes.u32(at + 24), bytes.u32(at + 20), bytes.u32(at + 42)};
    if (!applyZip64(bytes, extra, extraSize, central, true)) return refuseEntry(entry.name);
    entry.size = central.uncompressed;
    entry.compressedSize = central.compressed;

    // The local header repeats the entry's description in front of its data.
    const std::uint64_t local = central.offset;
    if (!bytes.has(local, kLocalHeaderSize) || bytes.u32(local) != kLocalHeaderSignature)
      return refuseEntry(entry.name);
    const std::uint16_t localFlags = bytes.u16(local + 6);
    const std::size_t localNameSize = bytes.u16(local + 26);
    const std::size_t localExtraSize = bytes.u16(local + 28);
    if (!bytes.has(local + kLocalHeaderSize, localNameSize + localExtraSize)) return refuseEntry(entry.name);
    const std::uint64_t localExtra = local + kLocalHeaderSize + localNameSize;
    if (!extraFieldsWellFormed(bytes, localExtra, localExtraSize)) return refuseEntry(entry.name);
    Method localMethod;
    if (!methodOf(bytes, bytes.u16(local + 8), localExtra, localExtraSize, localMethod)) return refuseEntry(entry.name);
    if (bytes.u16(local + 4) > versionNeeded || localMethod.compression != entry.method ||
        bytes.u16(local + 10) != entry.dosTime || bytes.u16(local + 12) != entry.dosDate ||
        bytes.text(local + kLocalHeaderSize, localNameSize) != entry.name) {
      return refuseEntry(entry.name);
    }
    Sizes localSizes{bytes.u32(local + 22), bytes.u32(local + 18), 0};
    if (!applyZip64(bytes, localExtra, localExtraSize, localSizes, false)) return refuseEntry(entry.name);
    const std::uint32_t localCrc = bytes.u32(local + 14);
    if (localCrc != entry.crc || localSizes.compressed != entry.compressedSize ||
        localSizes.uncompressed != entry.size) {
      // Writers that follow the data with a descriptor may leave these zero in front of it.
      const bool deferred = (localFlags & kDataDescriptorFlag) != 0 && localCrc == 0 && localSizes.compressed == 0 &&
                            localSizes.uncompressed == 0;
      if (!deferred) return refuseEntry(entry.name);
    }
    // The stored data lies in front of the directory.
    entry.dataOffset = localExtra + localExtraSize;
    if (entry.compressedSize > directory->offset || entry.dataOffset > directory->offset - entry.compressedSize) {
      return refuseEntry(entry.name);
    }
    entries.push_back(entry);
    at += kCentralHeaderSize + nameSize + extraSize + commentSize;
  }
  // The count of the end record (which, without zip64, some writers keep modulo 2^16).
  const std::uint64_t count = directory->zip64 ? entries.size() : entries.size() & 0xffff;
  if (count != directory->entries) {
    // Appended one part after another: GCC 12 takes a chain of + on a temporary for an overflow.
    std::string problem = kDamagedDirectory;
    problem.append(" (it counts ").append(std::to_string(directory->entries));
    problem.append(" entries and holds ").append(std::to_string(count)).append(")");
    return refuse(problem);
  }

  std::unordered_set<std::string_view> names;
  names.reserve(entries.size());
  for (const QKZipEntry& entry : entries) {
    if (!names.insert(entry.name).second)
      return refuse("it holds the entry \"" + printableText(entry.name) + "\" twice");
  }
  return true;
}
