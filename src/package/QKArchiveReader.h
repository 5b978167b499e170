// Read access to the game package: a zip archive whose entries may be encrypted with
// traditional zip encryption or WinZip AES.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

struct zip;
struct zip_file;

// Chooses the entries a walk stops at, by their stored names.
using QKEntryFilter = std::function<bool(const std::string& name)>;

// Walks the package's entries in stored order, finds an entry by its exact name and reads
// an entry whole. At most one entry is open at a time: the one the last successful
// firstFile, nextFile or locateFile returned or found, until readFile has read it.
//
// Passwords are only handed to the zip library for the entry being opened; the reader
// keeps no copy and never puts one into a message. An empty password opens entries
// without decryption.
//
// Failures throw std::runtime_error with an operation prefix and a suffix naming the kind
// of failure, or std::system_error for operating-system errors (see raiseError). A missing
// entry is no failure.
class QKArchiveReader {
 public:
  // Opens the archive at `path` read-only, with the structural consistency check. Throws
  // std::system_error (generic category) "Unable to open the archive" when that fails.
  explicit QKArchiveReader(const std::string& path);
  virtual ~QKArchiveReader();

  QKArchiveReader(const QKArchiveReader&) = delete;
  QKArchiveReader& operator=(const QKArchiveReader&) = delete;

  // The raw stored names of every entry that is not a folder, in stored order. Opens
  // nothing and leaves the walk where it was.
  std::vector<std::string> fileNames() const;

  // The raw stored name of the archive's current entry (the position of the walk); empty
  // when the archive has no entries.
  std::string currentFileName() const;

  // Opens the archive's current entry for reading, closing the entry that was open.
  void openCurrentFile(const std::string& password);

  // Makes the entry with exactly this name (byte for byte, case-sensitive) current and
  // open. Returns false when there is none. The entry that is already open is left as it
  // is, whatever the password.
  bool locateFile(const std::string& name, const std::string& password);

  // The first entry that is not a folder, opened; empty when there is none. With a filter,
  // the first such entry that it wants: the entries passed over are not opened, which
  // spares their key derivation (about a millisecond for each WinZip AES entry).
  std::string firstFile(const std::string& password, const QKEntryFilter& wanted = {});

  // The next entry that is not a folder (and that the filter wants), opened; empty after
  // the last one, in which case the position and the open entry stay as they were.
  std::string nextFile(const std::string& password, const QKEntryFilter& wanted = {});

  // Reads the whole entry `name` from its start into `data`, verifying its checksum or
  // authentication code, and closes it. Returns false (and empty data) when the archive
  // has no such entry; true with empty data for an entry of 0 bytes. On a failure `data`
  // is empty, the entry is closed and the exception passes on. An entry that states more
  // than `maxSize` bytes is not read: std::runtime_error "Unable to read the file: Too large".
  bool readFile(const std::string& name, std::vector<std::uint8_t>& data, const std::string& password,
                std::size_t maxSize = std::numeric_limits<std::size_t>::max());

  // Throws the exception for a failed zip operation: `zipError` is the library's error
  // code (ZIP_ER_*), `systemError` the errno that goes with it, `prefix` the operation's
  // text. Never returns.
  [[noreturn]] static void raiseError(int zipError, int systemError, const std::string& prefix);

 private:
  std::string walkFrom(std::uint64_t index, std::uint64_t count, const std::string& password,
                       const QKEntryFilter& wanted);
  void closeCurrentFile();
  [[noreturn]] void raiseArchiveError(const std::string& prefix) const;
  [[noreturn]] void raiseOpenFileError(const std::string& prefix) const;
  std::vector<std::uint8_t> readOpenEntry(const std::string& password, std::size_t maxSize);

  zip* handle_ = nullptr;
  std::string currentName_;
  // The entry the walk stands on; an index into the central directory.
  std::uint64_t position_ = 0;
  zip_file* openFile_ = nullptr;
  std::uint64_t openIndex_ = 0;
};
