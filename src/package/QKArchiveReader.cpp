#include "package/QKArchiveReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include "package/QKWinZipAesKeyPipeline.h"

namespace {

const char kOpenArchiveFailed[] = "Unable to open the archive";
const char kOpenFileFailed[] = "Unable to open a file:";
const char kLocateFileFailed[] = "Unable to locate the file:";
const char kLocateFirstFileFailed[] = "Unable to locate the first file:";
const char kLocateNextFileFailed[] = "Unable to locate the next file:";
const char kReadFileFailed[] = "Unable to read the file:";

// Entries' stated sizes come from the archive and may be hostile: the first buffer is
// never larger than this, and it grows geometrically while data actually arrives.
constexpr std::size_t kMaxInitialBufferSize = std::size_t{16} << 20;
constexpr std::size_t kMinGrowth = 16384;
// Deflate never expands data more than about 1032 times: a bound on what an entry can
// inflate to, whatever it states.
constexpr std::uint64_t kMaxDeflateRatio = 1032;
// Traditional encryption's header in front of the data.
constexpr std::uint64_t kTraditionalHeaderSize = 12;
// Keys derived ahead of the walk, per worker.
constexpr std::size_t kKeysAheadPerWorker = 8;

enum class FailureKind { kWrongPassword, kDamagedData, kInvalidParameter, kUnknown };

struct ErrorMapping {
  int zipError;
  FailureKind kind;
};

// Codes of the zip library that the reader's messages name; operating-system errors are
// recognised by the library's own classification, every other code is an unknown error.
// Checksum and authentication failures (ZIP_ER_CRC) count among the unknown errors.
constexpr ErrorMapping kErrorMappings[] = {
    {ZIP_ER_WRONGPASSWD, FailureKind::kWrongPassword},
    // An encrypted entry asked for with the empty password.
    {ZIP_ER_NOPASSWD, FailureKind::kWrongPassword},
    {ZIP_ER_NOZIP, FailureKind::kDamagedData},
    {ZIP_ER_INCONS, FailureKind::kDamagedData},
    {ZIP_ER_EOF, FailureKind::kDamagedData},
    {ZIP_ER_ZLIB, FailureKind::kDamagedData},
    {ZIP_ER_COMPRESSED_DATA, FailureKind::kDamagedData},
    {ZIP_ER_MEMORY, FailureKind::kDamagedData},
    {ZIP_ER_COMPNOTSUPP, FailureKind::kDamagedData},
    {ZIP_ER_ENCRNOTSUPP, FailureKind::kDamagedData},
    {ZIP_ER_INVAL, FailureKind::kInvalidParameter},
};

const char* suffixOf(FailureKind kind) {
  switch (kind) {
    case FailureKind::kWrongPassword:
      return " Error P17";
    case FailureKind::kDamagedData:
      return " Bad archive";
    case FailureKind::kInvalidParameter:
      return " Invalid parameter";
    case FailureKind::kUnknown:
      break;
  }
  return " Unknown error";
}

FailureKind failureKindOf(int zipError) {
  for (const ErrorMapping& mapping : kErrorMappings) {
    if (mapping.zipError == zipError) return mapping.kind;
  }
  return FailureKind::kUnknown;
}

bool isSystemError(int zipError) {
  zip_error_t error;
  zip_error_init_with_code(&error, zipError);
  const bool system = zip_error_system_type(&error) == ZIP_ET_SYS;
  zip_error_fini(&error);
  return system;
}

// The errno for a failure to open the archive. The library gives one only for
// operating-system errors; a missing file and a file that is no archive get a fitting one
// so that the exception never carries a stale or zero errno.
int openErrnoOf(const zip_error_t& error) {
  const int zipError = zip_error_code_zip(&error);
  if (isSystemError(zipError) && zip_error_code_system(&error) != 0) return zip_error_code_system(&error);
  if (zipError == ZIP_ER_NOENT) return ENOENT;
  if (zipError == ZIP_ER_MEMORY) return ENOMEM;
  return EIO;
}

bool isFolderName(const std::string& name) { return !name.empty() && name.back() == '/'; }

std::uint16_t encryptionOf(const zip_stat_t& stat) {
  return (stat.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 ? stat.encryption_method : ZIP_EM_NONE;
}

// Entries the reader inflates itself; others (bzip2) are left to the zip library.
bool isOwnCompression(const zip_stat_t& stat) {
  return (stat.valid & ZIP_STAT_COMP_METHOD) != 0 &&
         (stat.comp_method == ZIP_CM_STORE || stat.comp_method == ZIP_CM_DEFLATE);
}

const char* zipPassword(const std::string& password) { return password.empty() ? nullptr : password.c_str(); }

std::optional<std::size_t> gKeyDerivationWorkers;

// The whole file, or the errno of the failure. Only regular files: a FIFO or a device
// would never end.
int readWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errno;
  struct stat info {};
  int failure = 0;
  if (fstat(fd, &info) != 0) {
    failure = errno;
  } else if (S_ISDIR(info.st_mode)) {
    failure = EISDIR;
  } else if (!S_ISREG(info.st_mode)) {
    failure = EINVAL;
  } else {
    try {
      bytes.resize(static_cast<std::size_t>(info.st_size));
    } catch (const std::bad_alloc&) {
      failure = ENOMEM;
    }
    std::size_t got = 0;
    while (failure == 0 && got < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) failure = errno;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    // A file that shrank while it was read is no archive to trust.
    if (failure == 0 && got != bytes.size()) failure = EIO;
  }
  ::close(fd);
  return failure;
}

}  // namespace

// The entry that is open: what the zip library says of it, and what opening it prepared.
struct QKArchiveReader::OpenEntry {
  std::uint64_t index = 0;
  zip_stat_t stat{};
  std::uint16_t encryption = ZIP_EM_NONE;
  // The zip library's decoder: traditional decryption (the reader inflates behind it), or
  // everything for a compression the reader leaves to the library.
  zip_file_t* file = nullptr;
  bool ownDecoding = true;
  QKWinZipAesKeys keys;  // WinZip AES entries

  ~OpenEntry() {
    if (file != nullptr) zip_fclose(file);
  }
};

QKArchiveReader::QKArchiveReader(const std::string& path) {
  int readFailure = readWholeFile(path, bytes_);
  // An empty file is no archive (the zip library would take it for one without entries).
  if (readFailure == 0 && bytes_.empty()) readFailure = EIO;
  if (readFailure != 0) throw std::system_error(readFailure, std::generic_category(), kOpenArchiveFailed);
  zip_error_t error;
  zip_error_init(&error);
  // The library reads the bytes in place: they live as long as the archive.
  zip_source_t* source = zip_source_buffer_create(bytes_.data(), bytes_.size(), 0, &error);
  if (source != nullptr) {
    handle_ = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (handle_ == nullptr) zip_source_free(source);
  }
  if (handle_ == nullptr) {
    const int systemError = openErrnoOf(error);
    zip_error_fini(&error);
    throw std::system_error(systemError, std::generic_category(), kOpenArchiveFailed);
  }
  zip_error_fini(&error);

  // The zip library checks little unless asked for its consistency check, which converts
  // every entry's date twice and costs more than a whole load of the packs. The same check
  // on the bytes themselves: local headers that agree with the directory, data in front of
  // it, no name twice.
  const zip_int64_t count = zip_get_num_entries(handle_, 0);
  bool consistent = count >= 0;
  names_.reserve(consistent ? static_cast<std::size_t>(count) : 0);
  for (zip_uint64_t index = 0; consistent && index < static_cast<zip_uint64_t>(count); ++index) {
    const char* stored = zip_get_name(handle_, index, ZIP_FL_ENC_RAW);
    const char* guessed = zip_get_name(handle_, index, 0);
    consistent = stored != nullptr && guessed != nullptr &&
                 zip_name_locate(handle_, guessed, 0) == static_cast<zip_int64_t>(index);
    if (consistent) names_.emplace_back(stored);
  }
  consistent = consistent && readZipLayout(bytes_.data(), bytes_.size(), names_, layout_);
  if (!consistent) {
    zip_discard(handle_);
    handle_ = nullptr;
    throw std::system_error(EIO, std::generic_category(), kOpenArchiveFailed);
  }
}

QKArchiveReader::~QKArchiveReader() {
  keyPipeline_.reset();
  closeCurrentFile();
  if (inflater_) inflateEnd(inflater_.get());
  zip_discard(handle_);
}

void QKArchiveReader::setKeyDerivationWorkers(std::optional<std::size_t> workers) { gKeyDerivationWorkers = workers; }

void QKArchiveReader::stopKeyDerivation() { keyPipeline_.reset(); }

std::size_t QKArchiveReader::keyDerivationWorkers() const { return keyPipeline_ ? keyPipeline_->workerCount() : 0; }

std::vector<std::string> QKArchiveReader::fileNames() const {
  std::vector<std::string> names;
  names.reserve(names_.size());
  for (std::string_view name : names_) {
    if (!isFolderName(std::string(name))) names.emplace_back(name);
  }
  return names;
}

std::string QKArchiveReader::currentFileName() const {
  if (position_ >= names_.size()) return {};
  return std::string(names_[position_]);
}

void QKArchiveReader::openCurrentFile(const std::string& password) {
  closeCurrentFile();
  zip_error_clear(handle_);
  auto entry = std::make_unique<OpenEntry>();
  entry->index = position_;
  if (zip_stat_index(handle_, position_, 0, &entry->stat) != 0) raiseArchiveError(kOpenFileFailed);
  entry->encryption = encryptionOf(entry->stat);
  // libzip 1.7 keeps the archive's data source alive for ever when it refuses an entry's
  // encryption method: such an entry is refused here, with the same error.
  if (entry->encryption != ZIP_EM_NONE && zip_encryption_method_supported(entry->encryption, 0) == 0) {
    raiseError(ZIP_ER_ENCRNOTSUPP, 0, kOpenFileFailed);
  }
  entry->ownDecoding = isOwnCompression(entry->stat);
  const std::size_t aesKeySize = winZipAesKeySize(entry->encryption);
  if (aesKeySize != 0) {
    if (password.empty()) raiseError(ZIP_ER_NOPASSWD, 0, kOpenFileFailed);
    const QKZipEntryLayout& layout = layout_[position_];
    if (layout.compressedSize < winZipAesOverhead(aesKeySize)) raiseError(ZIP_ER_INCONS, 0, kOpenFileFailed);
    const std::uint8_t* stored = storedData(position_);
    if (!keyPipeline_ || !keyPipeline_->take(position_, password, entry->keys) || entry->keys.keySize() != aesKeySize) {
      entry->keys.derive(password, stored, aesKeySize);
    }
    if (!entry->keys.verifierMatches(stored + winZipAesSaltSize(aesKeySize))) {
      raiseError(ZIP_ER_WRONGPASSWD, 0, kOpenFileFailed);
    }
  }
  // Traditional decryption is the library's, and so is everything for other compressions.
  if (entry->encryption == ZIP_EM_TRAD_PKWARE || !entry->ownDecoding) {
    const zip_flags_t flags = entry->ownDecoding ? ZIP_FL_COMPRESSED : 0;
    entry->file = zip_fopen_index_encrypted(handle_, position_, flags, zipPassword(password));
    if (entry->file == nullptr) raiseArchiveError(kOpenFileFailed);
  }
  open_ = std::move(entry);
}

bool QKArchiveReader::locateFile(const std::string& name, const std::string& password) {
  if (open_ && currentName_ == name) return true;
  closeCurrentFile();

  // The library's own lookup compares names converted from a guessed encoding; packs
  // are found by their stored bytes, so compare those.
  for (std::uint64_t index = 0; index < names_.size(); ++index) {
    if (names_[index] != name) continue;
    position_ = index;
    openCurrentFile(password);
    currentName_ = name;
    return true;
  }
  return false;
}

std::optional<std::uint64_t> QKArchiveReader::entrySize(const std::string& name, const std::string& password) {
  if (!locateFile(name, password)) return std::nullopt;
  if ((open_->stat.valid & ZIP_STAT_SIZE) == 0) raiseError(ZIP_ER_INCONS, 0, kReadFileFailed);
  return open_->stat.size;
}

std::string QKArchiveReader::firstFile(const std::string& password, const QKEntryFilter& wanted) {
  planKeyDerivation(0, password, wanted);
  return walkFrom(0, names_.size(), password, wanted);
}

std::string QKArchiveReader::nextFile(const std::string& password, const QKEntryFilter& wanted) {
  const std::string name = walkFrom(position_ + 1, names_.size(), password, wanted);
  // The walk is over: nothing to derive ahead of it.
  if (name.empty()) keyPipeline_.reset();
  return name;
}

void QKArchiveReader::planKeyDerivation(std::uint64_t from, const std::string& password, const QKEntryFilter& wanted) {
  keyPipeline_.reset();
  const std::size_t workers = gKeyDerivationWorkers.value_or(QKWinZipAesKeyPipeline::availableProcessors() - 1);
  if (password.empty() || workers == 0) return;
  // The AES entries this walk will open, in its order, as the directory describes them:
  // when the library disagrees at open, the reader derives that entry's keys itself.
  std::vector<QKWinZipAesKeyPipeline::Entry> order;
  for (std::uint64_t index = from; index < names_.size(); ++index) {
    const QKZipEntryLayout& layout = layout_[index];
    if (layout.aesKeySize == 0 || layout.compressedSize < winZipAesOverhead(layout.aesKeySize)) continue;
    const std::string name(names_[index]);
    if (isFolderName(name) || (wanted && !wanted(name))) continue;
    QKWinZipAesKeyPipeline::Entry entry{index, {}, layout.aesKeySize};
    std::memcpy(entry.salt.data(), storedData(index), winZipAesSaltSize(layout.aesKeySize));
    order.push_back(entry);
  }
  // One entry gains nothing from a thread.
  if (order.size() < 2) return;
  keyPipeline_ = std::make_unique<QKWinZipAesKeyPipeline>(password, std::move(order), workers,
                                                          kKeysAheadPerWorker * (workers + 1));
}

std::string QKArchiveReader::walkFrom(std::uint64_t index, std::uint64_t count, const std::string& password,
                                      const QKEntryFilter& wanted) {
  // A loop, not recursion: a hostile archive may hold any number of folders in a row.
  for (; index < count; ++index) {
    const std::string name(names_[index]);
    if (isFolderName(name) || (wanted && !wanted(name))) continue;
    position_ = index;
    openCurrentFile(password);
    currentName_ = name;
    return name;
  }
  return {};
}

bool QKArchiveReader::readFile(const std::string& name, std::vector<std::uint8_t>& data, const std::string& password,
                               std::size_t maxSize) {
  data.clear();
  if (!locateFile(name, password)) return false;
  try {
    readOpenEntry(data, maxSize);
  } catch (...) {
    // A half-read entry must not be taken for an open one at its start by the next call.
    data.clear();
    closeCurrentFile();
    throw;
  }
  closeCurrentFile();
  return true;
}

void QKArchiveReader::raiseError(int zipError, int systemError, const std::string& prefix) {
  if (isSystemError(zipError)) {
    throw std::system_error(systemError != 0 ? systemError : EIO, std::generic_category(), prefix);
  }
  throw std::runtime_error(prefix + suffixOf(failureKindOf(zipError)));
}

void QKArchiveReader::closeCurrentFile() {
  open_.reset();
  currentName_.clear();
}

void QKArchiveReader::raiseArchiveError(const std::string& prefix) const {
  zip_error_t* error = zip_get_error(handle_);
  raiseError(zip_error_code_zip(error), zip_error_code_system(error), prefix);
}

void QKArchiveReader::raiseOpenFileError(const std::string& prefix) const {
  zip_error_t* error = zip_file_get_error(open_->file);
  raiseError(zip_error_code_zip(error), zip_error_code_system(error), prefix);
}

void QKArchiveReader::readOpenEntry(std::vector<std::uint8_t>& data, std::size_t maxSize) {
  const zip_stat_t& stat = open_->stat;
  if ((stat.valid & ZIP_STAT_SIZE) == 0) raiseError(ZIP_ER_INCONS, 0, kReadFileFailed);
  const zip_uint64_t statedSize = stat.size;
  // An entry never yields more than it states (see below), so this bounds the memory.
  if (statedSize > maxSize) throw std::runtime_error(std::string(kReadFileFailed) + " Too large");
  if (!open_->ownDecoding) {
    readWithLibrary(data, statedSize);
    return;
  }

  // The stored bytes: in place for plain and WinZip AES entries, decrypted by the library
  // for traditional ones.
  const QKZipEntryLayout& layout = layout_[open_->index];
  const std::uint8_t* stored = storedData(open_->index);
  std::size_t storedSize = static_cast<std::size_t>(layout.compressedSize);
  if (open_->encryption == ZIP_EM_TRAD_PKWARE) {
    if (layout.compressedSize < kTraditionalHeaderSize) raiseError(ZIP_ER_INCONS, 0, kReadFileFailed);
    scratch_.resize(static_cast<std::size_t>(layout.compressedSize - kTraditionalHeaderSize));
    std::size_t got = 0;
    while (got < scratch_.size()) {
      const zip_int64_t n = zip_fread(open_->file, scratch_.data() + got, scratch_.size() - got);
      if (n < 0) raiseOpenFileError(kReadFileFailed);
      if (n == 0) raiseError(ZIP_ER_INCONS, 0, kReadFileFailed);
      got += static_cast<std::size_t>(n);
    }
    stored = scratch_.data();
    storedSize = scratch_.size();
  } else if (open_->encryption != ZIP_EM_NONE) {
    const std::size_t keySize = open_->keys.keySize();
    const std::size_t header = winZipAesSaltSize(keySize) + kWinZipAesVerifierSize;
    const std::size_t encryptedSize = storedSize - winZipAesOverhead(keySize);
    const std::uint8_t* encrypted = stored + header;
    // The authentication code covers the encrypted data: checked before anything is used.
    if (!QKWinZipAesDecoder::authenticates(open_->keys, encrypted, encryptedSize, encrypted + encryptedSize)) {
      raiseError(ZIP_ER_CRC, 0, kReadFileFailed);
    }
    scratch_.resize(encryptedSize);
    if (!aesDecoder_.decrypt(open_->keys, encrypted, encryptedSize, scratch_.data())) {
      raiseError(ZIP_ER_INTERNAL, 0, kReadFileFailed);
    }
    stored = scratch_.data();
    storedSize = scratch_.size();
  }

  if (stat.comp_method == ZIP_CM_STORE) {
    if (storedSize != statedSize) raiseError(ZIP_ER_INCONS, 0, kReadFileFailed);
    data.assign(stored, stored + storedSize);
  } else {
    inflateInto(stored, storedSize, data, statedSize);
  }
  // WinZip AES entries of the second version carry no checksum (its field is 0): their
  // authentication code stands for it.
  const bool hasChecksum =
      (stat.valid & ZIP_STAT_CRC) != 0 && !(winZipAesKeySize(open_->encryption) != 0 && stat.crc == 0);
  if (hasChecksum) {
    const uLong crc = crc32_z(crc32_z(0L, Z_NULL, 0), data.data(), data.size());
    if (crc != stat.crc) raiseError(ZIP_ER_CRC, 0, kReadFileFailed);
  }
}

void QKArchiveReader::inflateInto(const std::uint8_t* stored, std::size_t storedSize, std::vector<std::uint8_t>& data,
                                  std::uint64_t statedSize) {
  // A stated size beyond what the data can inflate to is damage: no buffer for it.
  if (statedSize > storedSize * kMaxDeflateRatio + 64 || storedSize > UINT_MAX || statedSize >= UINT_MAX) {
    raiseError(ZIP_ER_INCONS, 0, kReadFileFailed);
  }
  if (!inflater_) {
    auto stream = std::make_unique<z_stream>();
    // Raw deflate: the zip entry has no zlib header.
    if (inflateInit2(stream.get(), -MAX_WBITS) != Z_OK) raiseError(ZIP_ER_MEMORY, 0, kReadFileFailed);
    inflater_ = std::move(stream);
  } else if (inflateReset(inflater_.get()) != Z_OK) {
    raiseError(ZIP_ER_ZLIB, 0, kReadFileFailed);
  }
  // One byte of room more than stated, to see whether the data goes on.
  data.resize(static_cast<std::size_t>(statedSize) + 1);
  z_stream& stream = *inflater_;
  stream.next_in = const_cast<Bytef*>(stored);
  stream.avail_in = static_cast<uInt>(storedSize);
  stream.next_out = data.data();
  stream.avail_out = static_cast<uInt>(data.size());
  const int result = ::inflate(&stream, Z_FINISH);
  if (result == Z_DATA_ERROR || result == Z_NEED_DICT || result == Z_STREAM_ERROR) {
    raiseError(ZIP_ER_ZLIB, 0, kReadFileFailed);
  }
  if (result == Z_MEM_ERROR) raiseError(ZIP_ER_MEMORY, 0, kReadFileFailed);
  // The data ended inside the stream.
  if (result != Z_STREAM_END && stream.avail_out != 0) raiseError(ZIP_ER_EOF, 0, kReadFileFailed);
  // More or less than the entry states.
  if (stream.total_out != statedSize) raiseError(ZIP_ER_INCONS, 0, kReadFileFailed);
  data.resize(static_cast<std::size_t>(statedSize));
}

// For compressions the reader leaves to the zip library: its own decoding, read until it
// reports the end (only that last read checks the checksum).
void QKArchiveReader::readWithLibrary(std::vector<std::uint8_t>& data, std::uint64_t statedSize) {
  const zip_stat_t& stat = open_->stat;
  data.resize(static_cast<std::size_t>(std::min<zip_uint64_t>(statedSize, kMaxInitialBufferSize)));
  std::size_t got = 0;
  int failure = ZIP_ER_OK;
  for (;;) {
    if (got == data.size()) {
      if (got >= statedSize) {
        std::uint8_t probe;
        const zip_int64_t n = zip_fread(open_->file, &probe, 1);
        if (n < 0) failure = zip_error_code_zip(zip_file_get_error(open_->file));
        // More data than the entry states: stop before a hostile entry fills memory.
        if (n > 0) raiseError(ZIP_ER_INCONS, 0, kReadFileFailed);
        break;
      }
      const std::size_t grown = std::max(got * 2, got + kMinGrowth);
      data.resize(static_cast<std::size_t>(std::min<zip_uint64_t>(grown, statedSize)));
    }
    const zip_int64_t n = zip_fread(open_->file, data.data() + got, data.size() - got);
    if (n < 0) {
      failure = zip_error_code_zip(zip_file_get_error(open_->file));
      break;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  // The library checks no authentication code of its own accord (and libzip before 1.10
  // reports a checksum failure for WinZip AES entries without a checksum): the reader checks
  // it for every AES entry.
  const std::size_t aesKeySize = winZipAesKeySize(open_->encryption);
  if (aesKeySize != 0) {
    const QKZipEntryLayout& layout = layout_[open_->index];
    const std::size_t encryptedSize = static_cast<std::size_t>(layout.compressedSize) - winZipAesOverhead(aesKeySize);
    const std::uint8_t* encrypted = storedData(open_->index) + winZipAesSaltSize(aesKeySize) + kWinZipAesVerifierSize;
    const bool authentic =
        QKWinZipAesDecoder::authenticates(open_->keys, encrypted, encryptedSize, encrypted + encryptedSize);
    if (!authentic) raiseError(ZIP_ER_CRC, 0, kReadFileFailed);
    if (failure == ZIP_ER_CRC && got == statedSize && (stat.valid & ZIP_STAT_CRC) != 0 && stat.crc == 0) {
      failure = ZIP_ER_OK;
    }
  }
  if (failure != ZIP_ER_OK) raiseOpenFileError(kReadFileFailed);
  if (got != statedSize) raiseError(ZIP_ER_INCONS, 0, kReadFileFailed);
  data.resize(got);
}
