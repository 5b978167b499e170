// Read access to the game package: a zip archive whose entries may be encrypted with
// traditional zip encryption or WinZip AES.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "package/QKWinZipAes.h"
#include "package/QKZipDirectory.h"

// Bytes that a resize leaves as they are rather than zeroed: the archive is read over them at
// once, so zeroing them first would only touch the memory twice.
template <class T>
struct QKUninitializedAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = QKUninitializedAllocator<U>;
  };
  QKUninitializedAllocator() = default;
  template <class U>
  QKUninitializedAllocator(const QKUninitializedAllocator<U>&) noexcept {}  // NOLINT: rebinding is implicit
  template <class U>
  void construct(U* at) noexcept {
    ::new (static_cast<void*>(at)) U;
  }
  template <class U, class... Args>
  void construct(U* at, Args&&... args) {
    ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
  }
};
using QKArchiveBytes = std::vector<std::uint8_t, QKUninitializedAllocator<std::uint8_t>>;

// What went wrong with an entry, finer than the texts of the reader's failures say.
enum class QKArchiveFailure {
  kWrongPassword,   // the entry's password check failed, or it needs a password and got none
  kChecksum,        // the entry's data does not give its CRC
  kAuthentication,  // a WinZip AES entry's authentication code does not match its data
  kDecompression,   // the compressed data is not valid
  kStructure,       // the data is shorter or longer than its headers say
  kUnsupported,     // a compression or encryption the reader cannot read
  kTooLarge,        // the entry states more bytes than the reader was allowed to read
  kMemory,
  kInvalidParameter,
  kUnknown,
};

// A failed operation on an entry: the operation's text with the suffix of its kind
// (std::runtime_error's text, see raiseError), and what went wrong.
class QKArchiveError : public std::runtime_error {
 public:
  QKArchiveError(const std::string& text, QKArchiveFailure failure) : std::runtime_error(text), failure_(failure) {}
  QKArchiveFailure failure() const { return failure_; }

 private:
  QKArchiveFailure failure_;
};

// An archive whose structure is damaged does not open: std::system_error (EIO, generic
// category) whose text is "Unable to open the archive: " and what is wrong.
class QKDamagedArchiveError : public std::system_error {
 public:
  explicit QKDamagedArchiveError(const std::string& problem);
  const char* what() const noexcept override { return text_.c_str(); }
  // What is wrong, in words a person reads ("it holds the entry "X" twice").
  const std::string& problem() const { return problem_; }

 private:
  std::string problem_;
  std::string text_;
};

struct zip;
struct z_stream_s;
class QKWinZipAesKeyPipeline;

// Chooses the entries a walk stops at, by their stored names (a view of the archive's bytes,
// valid during the call: the walk copies no name it passes over).
using QKEntryFilter = std::function<bool(std::string_view name)>;

// Walks the package's entries in stored order, finds an entry by its exact name and reads
// an entry whole. At most one entry is open at a time: the one the last successful
// firstFile, nextFile or locateFile returned or found, until readFile has read it.
//
// Passwords are used for the entry being opened (and handed to the zip library only for the
// entries it decodes); the reader keeps no copy and never puts one into a message. An empty password opens entries
// without decryption.
//
// Failures throw QKArchiveError (a std::runtime_error) with an operation prefix and a suffix
// naming the kind of failure, or std::system_error for operating-system errors (see
// raiseError). A missing entry is no failure.
//
// The archive is read into memory whole when it opens, and the reader reads it itself: its
// directory, checked against every entry's local header (see readZipDirectory), traditional
// and WinZip AES decryption, inflating, checksums and authentication codes. So every AES
// entry's authentication code is checked, and the keys of a walk's AES entries are derived
// ahead of it on worker threads (see QKWinZipAesKeyPipeline). Entries compressed with a
// method other than deflate are left to the zip library.
class QKArchiveReader {
 public:
  // Opens the archive at `path` read-only and checks its structure. Throws
  // std::system_error (generic category) "Unable to open the archive" when that fails:
  // QKDamagedArchiveError when the file is there but is no sound zip archive.
  explicit QKArchiveReader(const std::string& path);
  virtual ~QKArchiveReader();

  QKArchiveReader(const QKArchiveReader&) = delete;
  QKArchiveReader& operator=(const QKArchiveReader&) = delete;

  // The raw stored names of every entry that is not a folder, in stored order. Opens
  // nothing and leaves the walk where it was.
  std::vector<std::string> fileNames() const;

  // How the entry `name` is encrypted; empty when there is no such entry.
  std::optional<QKZipEncryption> entryEncryption(std::string_view name) const;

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

  // Makes the entry `name` current and open (as locateFile) and gives the size it states,
  // before anything is read or inflated. Empty when there is no such entry.
  std::optional<std::uint64_t> entrySize(const std::string& name, const std::string& password);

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

  // Threads that derive WinZip AES keys ahead of a walk, for readers made from now on:
  // `workers` threads, or, when empty, one less than the processors the process may run
  // on. 0 derives every key on the reading thread.
  static void setKeyDerivationWorkers(std::optional<std::size_t> workers);
  // Stops deriving keys ahead of the walk (a load that ends early): no thread is left.
  void stopKeyDerivation();
  // The threads deriving keys ahead of the walk now; for tests.
  std::size_t keyDerivationWorkers() const;

 private:
  struct OpenEntry;

  std::string walkFrom(std::uint64_t index, const std::string& password, const QKEntryFilter& wanted);
  void planKeyDerivation(const std::string& password, const QKEntryFilter& wanted);
  void closeCurrentFile();
  zip* library(const std::string& prefix);
  [[noreturn]] void raiseLibraryError(const std::string& prefix) const;
  [[noreturn]] void raiseOpenFileError(const std::string& prefix) const;
  void readOpenEntry(std::vector<std::uint8_t>& data, std::size_t maxSize);
  void readWithLibrary(std::vector<std::uint8_t>& data, std::uint64_t statedSize);
  const std::uint8_t* storedData(std::uint64_t index) const { return bytes_.data() + entries_[index].dataOffset; }
  void inflateInto(const std::uint8_t* stored, std::size_t storedSize, std::vector<std::uint8_t>& data,
                   std::uint64_t statedSize);

  QKArchiveBytes bytes_;             // the whole archive
  std::vector<QKZipEntry> entries_;  // its directory
  zip* library_ = nullptr;           // the zip library on bytes_, opened for entries it must read
  std::string currentName_;
  // The entry the walk stands on; an index into the central directory.
  std::uint64_t position_ = 0;
  std::unique_ptr<OpenEntry> open_;
  std::unique_ptr<QKWinZipAesKeyPipeline> keyPipeline_;
  QKWinZipAesDecoder aesDecoder_;
  std::unique_ptr<z_stream_s> inflater_;
  std::vector<std::uint8_t> scratch_;
};
