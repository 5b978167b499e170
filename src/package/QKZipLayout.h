// Where each entry of a zip archive held in memory keeps its data, read from the archive's
// own headers, and whether those headers agree with each other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

struct QKZipEntryLayout {
  std::uint64_t dataOffset = 0;      // the entry's stored data, behind its local header
  std::uint64_t compressedSize = 0;  // stored bytes (for encrypted entries with their headers)
  std::uint16_t aesKeySize = 0;      // WinZip AES entries (method 99 with their field): 16, 24 or 32
};

// Reads the central directory of the archive in `bytes` and every entry's local header, as
// a zip reader that checks the archive's consistency does, without converting dates or
// allocating per entry. Gives the entries in central-directory order, or false when the
// archive is inconsistent: no end record whose comment ends the file, a central directory
// outside the archive or of another length, a local header missing, naming the entry
// differently or disagreeing with the central one (method, date, checksum, sizes), or
// stored data that runs into the central directory.
//
// `names` are the stored names the zip library read, one per entry: the layout must list
// the same entries in the same order.
bool readZipLayout(const std::uint8_t* bytes, std::size_t size, const std::vector<std::string_view>& names,
                   std::vector<QKZipEntryLayout>& layout);
