/*
 * Walks the central directory and the local headers of a zip archive side by side and records
 * where each entry's stored data begins. findDirectory searches from the end of the bytes, then
 * readZipLayout steps header by header from the offset it gives, calling applyZip64 for values too
 * large for 32 bits and winZipAesField for AES entries. A bad range, signature or comparison ends
 * the walk with false, and the layout may then hold the entries read so far.
 */
#include "package/QKZipLayout.h"

#include <cstring>
#include <optional>

namespace {

// Signatures are compared after a little-endian read, so 0x04034b50 stands in the archive as the
// bytes 50 4b 03 04.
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
constexpr std::uint16_t kDataDescriptorFlag = 0x0008;
constexpr std::uint32_t kZip64Marker32 = 0xffffffffu;

// Bounds-checked little-endian reads over the archive's bytes.
class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  // Subtracting instead of adding keeps huge offsets from wrapping. With size_ 100, offset 90 and
  // length 20, only 10 bytes are left, so the answer is false.
  bool has(std::uint64_t offset, std::uint64_t length) const { return offset <= size_ && length <= size_ - offset; }
  // This and the reads below do not test the range themselves: the caller first establishes it
  // with has() or its own comparison.
  std::uint8_t u8(std::uint64_t at) const { return data_[at]; }
  std::uint16_t u16(std::uint64_t at) const { return static_cast<std::uint16_t>(data_[at] | data_[at + 1] << 8); }
  std::uint32_t u32(std::uint64_t at) const {
    // Each byte is widened before the shift, because a plain byte becomes a signed int and 0x80 <<
    // 24 would not fit it.
    return static_cast<std::uint32_t>(data_[at]) | static_cast<std::uint32_t>(data_[at + 1]) << 8 |
           static_cast<std::uint32_t>(data_[at + 2]) << 16 | static_cast<std::uint32_t>(data_[at + 3]) << 24;
  }
  std::uint64_t u64(std::uint64_t at) const {
    return static_cast<std::uint64_t>(u32(at)) | static_cast<std::uint64_t>(u32(at + 4)) << 32;
  }
  // The view points into the archive's bytes and is valid only as long as they are.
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
};

// The end record whose comment runs exactly to the end of the file, searched from the end,
// and the directory it (or its zip64 record) points to.
std::optional<Directory> findDirectory(const Bytes& bytes) {
  // Without this test the subtraction below would wrap for tiny inputs.
  if (bytes.size() < kEndRecordSize) return std::nullopt;
  const std::size_t last = bytes.size() - kEndRecordSize;
  const std::size_t first = last > kMaxCommentSize ? last - kMaxCommentSize : 0;
  // The test runs before the decrement, so the body sees last down to first inclusive, even when
  // first is 0.
  for (std::size_t at = last + 1; at-- > first;) {
    // The comment length must reach the end exactly: in 100 bytes last is 78, so a record at 68
    // needs a comment of 10. This also rejects most signatures that merely occur inside a comment.
    if (bytes.u32(at) != kEndRecordSignature || bytes.u16(at + 20) != last - at) continue;
    Directory directory{bytes.u32(at + 16), bytes.u32(at + 12)};
    // A locator directly in front of the end record is enough to take both values from the zip64
    // record, whatever the 32-bit fields say.
    if (at >= kZip64LocatorSize && bytes.u32(at - kZip64LocatorSize) == kZip64LocatorSignature) {
      const std::uint64_t record = bytes.u64(at - kZip64LocatorSize + 8);
      if (!bytes.has(record, kZip64EndRecordSize) || bytes.u32(record) != kZip64EndRecordSignature) {
        return std::nullopt;
      }
      directory = {bytes.u64(record + 48), bytes.u64(record + 40)};
    }
    // Once this range is accepted, offset + size cannot wrap in readZipLayout.
    if (!bytes.has(directory.offset, directory.size)) return std::nullopt;
    return directory;
  }
  return std::nullopt;
}

struct Sizes {
  std::uint64_t uncompressed;
  std::uint64_t compressed;
  std::uint64_t offset;
};

// Replaces the 32-bit fields that say "see the zip64 field" by the values it holds, in the
// order the format gives them. False when the field is missing or too short.
bool applyZip64(const Bytes& bytes, std::uint64_t extra, std::size_t extraSize, Sizes& sizes, bool withOffset) {
  // The needs are noted before anything is replaced, since the zip64 field holds values only for
  // the marked fields. If just compressed and offset are marked, compressed is its first 8 bytes
  // and offset the next 8.
  const bool needUncompressed = sizes.uncompressed == kZip64Marker32;
  const bool needCompressed = sizes.compressed == kZip64Marker32;
  const bool needOffset = withOffset && sizes.offset == kZip64Marker32;
  if (!needUncompressed && !needCompressed && !needOffset) return true;
  for (std::uint64_t at = extra; at + 4 <= extra + extraSize;) {
    const std::uint16_t id = bytes.u16(at);
    const std::uint16_t length = bytes.u16(at + 2);
    if (at + 4 + length > extra + extraSize) return false;
    if (id == kZip64ExtraField) {
      std::uint64_t field = at + 4;
      const std::uint64_t end = field + length;
      auto take = [&](std::uint64_t& value) {
        if (field + 8 > end) return false;
        value = bytes.u64(field);
        field += 8;
        return true;
      };
      // The && chain runs the takes in format order, each moving field on by 8, and stops at the
      // first value that does not fit.
      return (!needUncompressed || take(sizes.uncompressed)) && (!needCompressed || take(sizes.compressed)) &&
             (!needOffset || take(sizes.offset));
    }
    at += 4 + length;
  }
  return false;
}

// What a WinZip AES field says: the key size (strength 1, 2 or 3; 0 when there is no such
// field) and the compression method the entry really uses.
struct WinZipAesField {
  std::uint16_t keySize = 0;
  std::uint16_t method = 0;
};

WinZipAesField winZipAesField(const Bytes& bytes, std::uint64_t extra, std::size_t extraSize) {
  for (std::uint64_t at = extra; at + 4 <= extra + extraSize;) {
    const std::uint16_t id = bytes.u16(at);
    const std::uint16_t length = bytes.u16(at + 2);
    if (at + 4 + length > extra + extraSize) return {};
    // Seven bytes of content cover the strength, its fifth byte, and the method in the last two.
    if (id == kWinZipAesExtraField && length >= 7) {
      const std::uint8_t strength = bytes.u8(at + 8);
      if (strength < 1 || strength > 3) return {};
      // Strength 1 gives 16, 2 gives 24 and 3 gives 32 bytes.
      return {static_cast<std::uint16_t>(8 + 8 * strength), bytes.u16(at + 9)};
    }
    at += 4 + length;
  }
  return {};
}

// The compression method of a header: WinZip AES entries name theirs in their field.
std::uint16_t compressionMethod(std::uint16_t method, const WinZipAesField& aes) {
  return method == kWinZipAesMethod && aes.keySize != 0 ? aes.method : method;
}

}  // namespace

bool readZipLayout(const std::uint8_t* data, std::size_t size, const std::vector<std::string_view>& names,
                   std::vector<QKZipEntryLayout>& layout) {
  layout.clear();
  const Bytes bytes(data, size);
  const std::optional<Directory> directory = findDirectory(bytes);
  // With no end record, only zero bytes with no expected names count as consistent.
  if (!directory) return names.empty() && size == 0;
  layout.reserve(names.size());

  std::uint64_t at = directory->offset;
  const std::uint64_t end = directory->offset + directory->size;
  while (at < end) {
    // The count test comes first and also keeps names[layout.size()] below within range.
    if (layout.size() == names.size() || at + kCentralHeaderSize > end || bytes.u32(at) != kCentralHeaderSignature) {
      return false;
    }
    const std::uint16_t versionNeeded = bytes.u16(at + 6);
    const std::uint32_t dosDateTime = bytes.u32(at + 12);
    const std::uint32_t crc = bytes.u32(at + 16);
    const std::size_t nameSize = bytes.u16(at + 28);
    const std::size_t extraSize = bytes.u16(at + 30);
    const std::size_t commentSize = bytes.u16(at + 32);
    // The three lengths are 16-bit, so the sum stays small and one comparison covers name, extra
    // field and comment before they are read.
    const std::uint64_t entryEnd = at + kCentralHeaderSize + nameSize + extraSize + commentSize;
    if (entryEnd > end) return false;
    const WinZipAesField centralAes = winZipAesField(bytes, at + kCentralHeaderSize + nameSize, extraSize);
    const std::uint16_t method = compressionMethod(bytes.u16(at + 10), centralAes);
    const std::string_view name = bytes.text(at + kCentralHeaderSize, nameSize);
    if (name != names[layout.size()]) return false;
    Sizes central{bytes.u32(at + 24), bytes.u32(at + 20), bytes.u32(at + 42)};
    if (!applyZip64(bytes, at + kCentralHeaderSize + nameSize, extraSize, central, true)) return false;

    // The local header repeats the entry's description in front of its data.
    const std::uint64_t local = central.offset;
    if (!bytes.has(local, kLocalHeaderSize) || bytes.u32(local) != kLocalHeaderSignature) return false;
    const std::uint16_t localFlags = bytes.u16(local + 6);
    const std::size_t localNameSize = bytes.u16(local + 26);
    const std::size_t localExtraSize = bytes.u16(local + 28);
    const std::uint64_t dataOffset = local + kLocalHeaderSize + localNameSize + localExtraSize;
    // The fixed part was checked above; this covers the name and extra field, whose lengths were
    // only just read.
    if (!bytes.has(local, dataOffset - local)) return false;
    const WinZipAesField localAes = winZipAesField(bytes, local + kLocalHeaderSize + localNameSize, localExtraSize);
    // The local header may ask for a lower version than the central one, but not a higher one.
    // Time and date are compared as one 32-bit value.
    if (bytes.u16(local + 4) > versionNeeded || compressionMethod(bytes.u16(local + 8), localAes) != method ||
        bytes.u32(local + 10) != dosDateTime || bytes.text(local + kLocalHeaderSize, localNameSize) != name) {
      return false;
    }
    Sizes localSizes{bytes.u32(local + 22), bytes.u32(local + 18), 0};
    if (!applyZip64(bytes, local + kLocalHeaderSize + localNameSize, localExtraSize, localSizes, false)) return false;
    const std::uint32_t localCrc = bytes.u32(local + 14);
    if (localCrc != crc || localSizes.compressed != central.compressed ||
        localSizes.uncompressed != central.uncompressed) {
      // Writers that follow the data with a descriptor may leave these zero in front of it.
      const bool deferred = (localFlags & kDataDescriptorFlag) != 0 && localCrc == 0 && localSizes.compressed == 0 &&
                            localSizes.uncompressed == 0;
      if (!deferred) return false;
    }
    // The stored data lies in front of the central directory.
    if (central.compressed > directory->offset || dataOffset > directory->offset - central.compressed) return false;
    const std::uint16_t aesKeySize = bytes.u16(at + 10) == kWinZipAesMethod ? centralAes.keySize : 0;
    layout.push_back({dataOffset, central.compressed, aesKeySize});
    at = entryEnd;
  }
  // The count catches a directory that ends before all the names were matched.
  return at == end && layout.size() == names.size();
}
