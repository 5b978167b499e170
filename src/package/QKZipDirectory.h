// The directory of a zip archive held in memory: every entry's name, how it is stored and
// where its data lies, read from the archive's own headers and checked against each other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// How an entry is encrypted.
enum class QKZipEncryption {
  kNone,
  kTraditional,  // PKWARE's (ZipCrypto)
  kWinZipAes,
  kUnsupported,  // strong encryption, or an encryption method no reader here knows
};

struct QKZipEntry {
  std::string_view name;  // as stored, in the archive's bytes
  std::uint16_t flags = 0;
  std::uint16_t method = 0;  // the compression method (for WinZip AES entries, the one their field names)
  std::uint16_t dosTime = 0;
  std::uint16_t dosDate = 0;
  std::uint32_t crc = 0;
  std::uint64_t compressedSize = 0;  // stored bytes (for encrypted entries with their headers)
  std::uint64_t size = 0;            // the entry's own bytes
  std::uint64_t dataOffset = 0;      // the stored data, behind the local header
  QKZipEncryption encryption = QKZipEncryption::kNone;
  std::uint16_t aesKeySize = 0;  // WinZip AES entries: 16, 24 or 32
};

// Reads the directory of the archive in `bytes` and checks it the way a zip reader's
// consistency check does, without converting dates or allocating per entry: one end record
// whose comment ends the file, a directory inside the archive of exactly its stated length
// and entry count, on one disk; every entry's local header there, naming the entry alike
// and agreeing with the directory (method, date, checksum and sizes, unless a data
// descriptor follows), with well-formed extra fields; stored data in front of the
// directory; no name twice. Gives the entries in directory order, or false and, when
// `problem` is given, what is wrong in words a person reads ("it holds the entry "X" twice").
bool readZipDirectory(const std::uint8_t* bytes, std::size_t size, std::vector<QKZipEntry>& entries,
                      std::string* problem = nullptr);
