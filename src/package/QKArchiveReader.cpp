#include "package/QKArchiveReader.h"

#include <fcntl.h>
#include <string.h>  // explicit_bzero
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "package/QKWinZipAesKeyPipeline.h"

namespace {

const char kOpenArchiveFailed[] = "Unable to open the archive";
const char kOpenFileFailed[] = "Unable to open a file:";
const char kReadFileFailed[] = "Unable to read the file:";
// A WinZip AES entry whose authentication code disagrees with its data: the code covers the
// encrypted bytes, so either they were changed or they were encrypted under another password.
const char kAuthenticationFailed[] =
    "Unable to read the file: Authentication failed (the entry is damaged or the password is wrong)";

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
  FailureKind kind;        // the suffix of the text
  QKArchiveFailure cause;  // what went wrong
};

// Codes of the zip library that the reader's messages name; operating-system errors are
// recognised by the library's own classification, every other code is an unknown error.
// Checksum failures (ZIP_ER_CRC) count among the unknown errors.
constexpr ErrorMapping kErrorMappings[] = {
    {ZIP_ER_WRONGPASSWD, FailureKind::kWrongPassword, QKArchiveFailure::kWrongPassword},
    // An encrypted entry asked for with the empty password.
    {ZIP_ER_NOPASSWD, FailureKind::kWrongPassword, QKArchiveFailure::kWrongPassword},
    {ZIP_ER_NOZIP, FailureKind::kDamagedData, QKArchiveFailure::kStructure},
    {ZIP_ER_INCONS, FailureKind::kDamagedData, QKArchiveFailure::kStructure},
    {ZIP_ER_EOF, FailureKind::kDamagedData, QKArchiveFailure::kStructure},
    {ZIP_ER_ZLIB, FailureKind::kDamagedData, QKArchiveFailure::kDecompression},
    {ZIP_ER_COMPRESSED_DATA, FailureKind::kDamagedData, QKArchiveFailure::kDecompression},
    {ZIP_ER_MEMORY, FailureKind::kDamagedData, QKArchiveFailure::kMemory},
    {ZIP_ER_COMPNOTSUPP, FailureKind::kDamagedData, QKArchiveFailure::kUnsupported},
    {ZIP_ER_ENCRNOTSUPP, FailureKind::kDamagedData, QKArchiveFailure::kUnsupported},
    {ZIP_ER_INVAL, FailureKind::kInvalidParameter, QKArchiveFailure::kInvalidParameter},
    {ZIP_ER_CRC, FailureKind::kUnknown, QKArchiveFailure::kChecksum},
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

const ErrorMapping& mappingOf(int zipError) {
  static constexpr ErrorMapping kOther = {ZIP_ER_OK, FailureKind::kUnknown, QKArchiveFailure::kUnknown};
  for (const ErrorMapping& mapping : kErrorMappings) {
    if (mapping.zipError == zipError) return mapping;
  }
  return kOther;
}

bool isSystemError(int zipError) {
  zip_error_t error;
  zip_error_init_with_code(&error, zipError);
  const bool system = zip_error_system_type(&error) == ZIP_ET_SYS;
  zip_error_fini(&error);
  return system;
}

bool isFolderName(std::string_view name) { return !name.empty() && name.back() == '/'; }

std::optional<std::size_t> gKeyDerivationWorkers;

// Asks for the whole huge pages inside the range (a large archive is mapped a huge page at a
// time rather than page by page); nothing happens where the system has none.
void adviseHugePages(std::uint8_t* start, std::size_t size) {
  constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
  const std::uintptr_t from = (reinterpret_cast<std::uintptr_t>(start) + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t to = (reinterpret_cast<std::uintptr_t>(start) + size) & ~(kHugePage - 1);
  if (from < to) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

// The whole file, or the errno of the failure. Only regular files: a FIFO or a device
// would never end.
int readWholeFile(const std::string& path, QKArchiveBytes& bytes) {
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
      adviseHugePages(bytes.data(), bytes.size());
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

// Traditional PKWARE encryption: three keys stirred by every plain byte.
class TraditionalKeys {
 public:
  explicit TraditionalKeys(const std::string& password) {
    for (char c : password) update(static_cast<std::uint8_t>(c));
  }
  ~TraditionalKeys() { explicit_bzero(keys_, sizeof keys_); }
  TraditionalKeys(const TraditionalKeys&) = default;
  TraditionalKeys& operator=(const TraditionalKeys&) = default;

  void decrypt(const std::uint8_t* in, std::size_t size, std::uint8_t* out) {
    for (std::size_t i = 0; i < size; ++i) {
      const std::uint32_t temp = (keys_[2] | 2) & 0xffff;
      const std::uint8_t plain = static_cast<std::uint8_t>(in[i] ^ ((temp * (temp ^ 1)) >> 8));
      update(plain);
      out[i] = plain;
    }
  }

 private:
  static std::uint32_t crcStep(std::uint32_t crc, std::uint8_t byte) {
    static const z_crc_t* table = get_crc_table();
    return (crc >> 8) ^ table[(crc ^ byte) & 0xff];
  }
  void update(std::uint8_t plain) {
    keys_[0] = crcStep(keys_[0], plain);
    keys_[1] = (keys_[1] + (keys_[0] & 0xff)) * 134775813u + 1;
    keys_[2] = crcStep(keys_[2], static_cast<std::uint8_t>(keys_[1] >> 24));
  }

  std::uint32_t keys_[3] = {0x12345678u, 0x23456789u, 0x34567890u};
};

const char* zipPassword(const std::string& password) { return password.empty() ? nullptr : password.c_str(); }

bool isOwnCompression(std::uint16_t method) { return method == ZIP_CM_STORE || method == ZIP_CM_DEFLATE; }

}  // namespace

QKDamagedArchiveError::QKDamagedArchiveError(const std::string& problem)
    : std::system_error(EIO, std::generic_category(), kOpenArchiveFailed),
      problem_(problem),
      text_(kOpenArchiveFailed) {
  // Appended: GCC 12 takes a chain of + on a temporary for an overflow.
  text_.append(": ").append(problem);
}

// The entry that is open, and what opening it prepared.
struct QKArchiveReader::OpenEntry {
  std::uint64_t index = 0;
  QKWinZipAesKeys aesKeys;                     // WinZip AES entries
  std::optional<TraditionalKeys> traditional;  // traditional entries, after their header
  // The zip library's decoding, for a compression the reader leaves to it.
  zip_file_t* file = nullptr;

  ~OpenEntry() {
    if (file != nullptr) zip_fclose(file);
  }
};

QKArchiveReader::QKArchiveReader(const std::string& path) {
  const int readFailure = readWholeFile(path, bytes_);
  if (readFailure != 0) throw std::system_error(readFailure, std::generic_category(), kOpenArchiveFailed);
  if (bytes_.empty()) throw QKDamagedArchiveError("it is empty");
  // Structural damage shows here, as an archive that does not open, rather than as a
  // misleading wrong password when an entry is read.
  std::string problem;
  if (!readZipDirectory(bytes_.data(), bytes_.size(), entries_, &problem)) throw QKDamagedArchiveError(problem);
}

QKArchiveReader::~QKArchiveReader() {
  keyPipeline_.reset();
  closeCurrentFile();
  if (inflater_) inflateEnd(inflater_.get());
  if (library_ != nullptr) zip_discard(library_);
}

void QKArchiveReader::setKeyDerivationWorkers(std::optional<std::size_t> workers) { gKeyDerivationWorkers = workers; }

void QKArchiveReader::stopKeyDerivation() { keyPipeline_.reset(); }

std::size_t QKArchiveReader::keyDerivationWorkers() const { return keyPipeline_ ? keyPipeline_->workerCount() : 0; }

std::vector<std::string> QKArchiveReader::fileNames() const {
  std::vector<std::string> names;
  names.reserve(entries_.size());
  for (const QKZipEntry& entry : entries_) {
    if (!isFolderName(entry.name)) names.emplace_back(entry.name);
  }
  return names;
}

std::optional<QKZipEncryption> QKArchiveReader::entryEncryption(std::string_view name) const {
  for (const QKZipEntry& entry : entries_) {
    if (entry.name == name) return entry.encryption;
  }
  return std::nullopt;
}

std::string QKArchiveReader::currentFileName() const {
  if (position_ >= entries_.size()) return {};
  return std::string(entries_[position_].name);
}

void QKArchiveReader::openCurrentFile(const std::string& password) {
  closeCurrentFile();
  if (position_ >= entries_.size()) raiseError(ZIP_ER_INVAL, 0, kOpenFileFailed);
  const QKZipEntry& entry = entries_[position_];
  auto open = std::make_unique<OpenEntry>();
  open->index = position_;
  switch (entry.encryption) {
    case QKZipEncryption::kNone:
      break;
    case QKZipEncryption::kUnsupported:
      raiseError(ZIP_ER_ENCRNOTSUPP, 0, kOpenFileFailed);
    case QKZipEncryption::kTraditional: {
      if (password.empty()) raiseError(ZIP_ER_NOPASSWD, 0, kOpenFileFailed);
      if (entry.compressedSize < kTraditionalHeaderSize) raiseError(ZIP_ER_EOF, 0, kOpenFileFailed);
      // The header's last byte repeats the checksum's high byte or, for writers that know
      // the checksum only later, the time's: one byte, so about one wrong password in 128
      // passes.
      TraditionalKeys keys(password);
      std::uint8_t header[kTraditionalHeaderSize];
      keys.decrypt(storedData(position_), sizeof header, header);
      const std::uint8_t check = header[kTraditionalHeaderSize - 1];
      if (check != entry.crc >> 24 && check != entry.dosTime >> 8) raiseError(ZIP_ER_WRONGPASSWD, 0, kOpenFileFailed);
      open->traditional = keys;
      break;
    }
    case QKZipEncryption::kWinZipAes: {
      if (password.empty()) raiseError(ZIP_ER_NOPASSWD, 0, kOpenFileFailed);
      const std::size_t keySize = entry.aesKeySize;
      if (entry.compressedSize < winZipAesOverhead(keySize)) raiseError(ZIP_ER_EOF, 0, kOpenFileFailed);
      const std::uint8_t* stored = storedData(position_);
      if (!keyPipeline_ || !keyPipeline_->take(position_, password, open->aesKeys) ||
          open->aesKeys.keySize() != keySize) {
        open->aesKeys.derive(password, stored, keySize);
      }
      if (!open->aesKeys.verifierMatches(stored + winZipAesSaltSize(keySize))) {
        raiseError(ZIP_ER_WRONGPASSWD, 0, kOpenFileFailed);
      }
      break;
    }
  }
  if (!isOwnCompression(entry.method)) {
    zip* archive = library(kOpenFileFailed);
    open->file = zip_fopen_index_encrypted(archive, position_, 0, zipPassword(password));
    if (open->file == nullptr) raiseLibraryError(kOpenFileFailed);
  }
  open_ = std::move(open);
}

bool QKArchiveReader::locateFile(const std::string& name, const std::string& password) {
  if (open_ && currentName_ == name) return true;
  closeCurrentFile();
  // Stored names are compared byte for byte, whatever their encoding.
  for (std::uint64_t index = 0; index < entries_.size(); ++index) {
    if (entries_[index].name != name) continue;
    position_ = index;
    openCurrentFile(password);
    currentName_ = name;
    return true;
  }
  return false;
}

std::optional<std::uint64_t> QKArchiveReader::entrySize(const std::string& name, const std::string& password) {
  if (!locateFile(name, password)) return std::nullopt;
  return entries_[open_->index].size;
}

std::string QKArchiveReader::firstFile(const std::string& password, const QKEntryFilter& wanted) {
  planKeyDerivation(password, wanted);
  return walkFrom(0, password, wanted);
}

std::string QKArchiveReader::nextFile(const std::string& password, const QKEntryFilter& wanted) {
  const std::string name = walkFrom(position_ + 1, password, wanted);
  // The walk is over: nothing to derive ahead of it.
  if (name.empty()) keyPipeline_.reset();
  return name;
}

void QKArchiveReader::planKeyDerivation(const std::string& password, const QKEntryFilter& wanted) {
  keyPipeline_.reset();
  const std::size_t workers = gKeyDerivationWorkers.value_or(QKWinZipAesKeyPipeline::availableProcessors() - 1);
  if (password.empty() || workers == 0) return;
  // The AES entries this walk will open, in its order.
  std::vector<QKWinZipAesKeyPipeline::Entry> order;
  for (std::uint64_t index = 0; index < entries_.size(); ++index) {
    const QKZipEntry& entry = entries_[index];
    if (entry.encryption != QKZipEncryption::kWinZipAes || entry.compressedSize < winZipAesOverhead(entry.aesKeySize)) {
      continue;
    }
    if (isFolderName(entry.name) || (wanted && !wanted(entry.name))) continue;
    QKWinZipAesKeyPipeline::Entry job{index, {}, entry.aesKeySize};
    std::memcpy(job.salt.data(), storedData(index), winZipAesSaltSize(entry.aesKeySize));
    order.push_back(job);
  }
  // One entry gains nothing from a thread.
  if (order.size() < 2) return;
  keyPipeline_ = std::make_unique<QKWinZipAesKeyPipeline>(password, std::move(order), workers,
                                                          kKeysAheadPerWorker * (workers + 1));
}

std::string QKArchiveReader::walkFrom(std::uint64_t index, const std::string& password, const QKEntryFilter& wanted) {
  for (; index < entries_.size(); ++index) {
    const std::string_view stored = entries_[index].name;
    if (isFolderName(stored) || (wanted && !wanted(stored))) continue;
    position_ = index;
    openCurrentFile(password);
    currentName_ = stored;
    return currentName_;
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
  const ErrorMapping& mapping = mappingOf(zipError);
  throw QKArchiveError(prefix + suffixOf(mapping.kind), mapping.cause);
}

void QKArchiveReader::closeCurrentFile() {
  open_.reset();
  currentName_.clear();
}

zip* QKArchiveReader::library(const std::string& prefix) {
  if (library_ != nullptr) return library_;
  zip_error_t error;
  zip_error_init(&error);
  // The library reads the bytes in place: they live as long as the reader.
  zip_source_t* source = zip_source_buffer_create(bytes_.data(), bytes_.size(), 0, &error);
  if (source != nullptr) {
    library_ = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (library_ == nullptr) zip_source_free(source);
  }
  const int zipError = zip_error_code_zip(&error);
  const int systemError = zip_error_code_system(&error);
  zip_error_fini(&error);
  // The library must see the directory the reader saw.
  if (library_ != nullptr && zip_get_num_entries(library_, 0) != static_cast<zip_int64_t>(entries_.size())) {
    zip_discard(library_);
    library_ = nullptr;
    raiseError(ZIP_ER_INCONS, 0, prefix);
  }
  if (library_ == nullptr) raiseError(zipError, systemError, prefix);
  return library_;
}

void QKArchiveReader::raiseLibraryError(const std::string& prefix) const {
  zip_error_t* error = zip_get_error(library_);
  raiseError(zip_error_code_zip(error), zip_error_code_system(error), prefix);
}

void QKArchiveReader::raiseOpenFileError(const std::string& prefix) const {
  zip_error_t* error = zip_file_get_error(open_->file);
  raiseError(zip_error_code_zip(error), zip_error_code_system(error), prefix);
}

void QKArchiveReader::readOpenEntry(std::vector<std::uint8_t>& data, std::size_t maxSize) {
  const QKZipEntry& entry = entries_[open_->index];
  const std::uint64_t statedSize = entry.size;
  // An entry never yields more than it states (see below), so this bounds the memory.
  if (statedSize > maxSize) {
    throw QKArchiveError(std::string(kReadFileFailed) + " Too large", QKArchiveFailure::kTooLarge);
  }
  if (open_->file != nullptr) {
    readWithLibrary(data, statedSize);
    return;
  }

  // The stored bytes, decrypted when they are encrypted.
  const std::uint8_t* stored = storedData(open_->index);
  std::size_t storedSize = static_cast<std::size_t>(entry.compressedSize);
  if (entry.encryption == QKZipEncryption::kTraditional) {
    scratch_.resize(storedSize - kTraditionalHeaderSize);
    open_->traditional->decrypt(stored + kTraditionalHeaderSize, scratch_.size(), scratch_.data());
    stored = scratch_.data();
    storedSize = scratch_.size();
  } else if (entry.encryption == QKZipEncryption::kWinZipAes) {
    const std::size_t keySize = open_->aesKeys.keySize();
    const std::size_t header = winZipAesSaltSize(keySize) + kWinZipAesVerifierSize;
    const std::size_t encryptedSize = storedSize - winZipAesOverhead(keySize);
    const std::uint8_t* encrypted = stored + header;
    // The authentication code covers the encrypted data: checked before anything is used.
    if (!QKWinZipAesDecoder::authenticates(open_->aesKeys, encrypted, encryptedSize, encrypted + encryptedSize)) {
      throw QKArchiveError(kAuthenticationFailed, QKArchiveFailure::kAuthentication);
    }
    scratch_.resize(encryptedSize);
    if (!aesDecoder_.decrypt(open_->aesKeys, encrypted, encryptedSize, scratch_.data())) {
      raiseError(ZIP_ER_INTERNAL, 0, kReadFileFailed);
    }
    stored = scratch_.data();
    storedSize = scratch_.size();
  }

  if (entry.method == ZIP_CM_STORE) {
    if (storedSize != statedSize) raiseError(ZIP_ER_INCONS, 0, kReadFileFailed);
    data.assign(stored, stored + storedSize);
  } else {
    inflateInto(stored, storedSize, data, statedSize);
  }
  // WinZip AES entries of the second version carry no checksum (its field is 0): their
  // authentication code stands for it.
  const bool hasChecksum = !(entry.encryption == QKZipEncryption::kWinZipAes && entry.crc == 0);
  if (hasChecksum && crc32_z(crc32_z(0L, Z_NULL, 0), data.data(), data.size()) != entry.crc) {
    raiseError(ZIP_ER_CRC, 0, kReadFileFailed);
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
  const QKZipEntry& entry = entries_[open_->index];
  data.resize(static_cast<std::size_t>(std::min<std::uint64_t>(statedSize, kMaxInitialBufferSize)));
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
      data.resize(static_cast<std::size_t>(std::min<std::uint64_t>(grown, statedSize)));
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
  if (entry.encryption == QKZipEncryption::kWinZipAes) {
    const std::size_t encryptedSize =
        static_cast<std::size_t>(entry.compressedSize) - winZipAesOverhead(entry.aesKeySize);
    const std::uint8_t* encrypted =
        storedData(open_->index) + winZipAesSaltSize(entry.aesKeySize) + kWinZipAesVerifierSize;
    if (!QKWinZipAesDecoder::authenticates(open_->aesKeys, encrypted, encryptedSize, encrypted + encryptedSize)) {
      throw QKArchiveError(kAuthenticationFailed, QKArchiveFailure::kAuthentication);
    }
    if (failure == ZIP_ER_CRC && got == statedSize && entry.crc == 0) failure = ZIP_ER_OK;
  }
  if (failure != ZIP_ER_OK) raiseOpenFileError(kReadFileFailed);
  if (got != statedSize) raiseError(ZIP_ER_INCONS, 0, kReadFileFailed);
  data.resize(got);
}
