#include "package/QKArchiveReader.h"

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include "package/QKWinZipAesAuthentication.h"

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

bool isWinZipAes(const zip_stat_t& stat) {
  return (stat.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 &&
         (stat.encryption_method == ZIP_EM_AES_128 || stat.encryption_method == ZIP_EM_AES_192 ||
          stat.encryption_method == ZIP_EM_AES_256);
}

const char* zipPassword(const std::string& password) { return password.empty() ? nullptr : password.c_str(); }

}  // namespace

QKArchiveReader::QKArchiveReader(const std::string& path) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_file_create(path.c_str(), 0, -1, &error);
  if (source != nullptr) {
    // The consistency check turns structural damage into an error here rather than a
    // misleading wrong-password error when an entry is opened.
    handle_ = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (handle_ == nullptr) zip_source_free(source);
  }
  if (handle_ == nullptr) {
    const int systemError = openErrnoOf(error);
    zip_error_fini(&error);
    throw std::system_error(systemError, std::generic_category(), kOpenArchiveFailed);
  }
  zip_error_fini(&error);
}

QKArchiveReader::~QKArchiveReader() {
  closeCurrentFile();
  zip_discard(handle_);
}

std::vector<std::string> QKArchiveReader::fileNames() const {
  std::vector<std::string> names;
  const zip_int64_t count = zip_get_num_entries(handle_, 0);
  for (zip_uint64_t index = 0; count > 0 && index < static_cast<zip_uint64_t>(count); ++index) {
    const char* name = zip_get_name(handle_, index, ZIP_FL_ENC_RAW);
    if (name != nullptr && !isFolderName(name)) names.emplace_back(name);
  }
  return names;
}

std::string QKArchiveReader::currentFileName() const {
  const zip_int64_t count = zip_get_num_entries(handle_, 0);
  if (count <= 0 || position_ >= static_cast<zip_uint64_t>(count)) return {};
  const char* name = zip_get_name(handle_, position_, ZIP_FL_ENC_RAW);
  return name != nullptr ? name : "";
}

void QKArchiveReader::openCurrentFile(const std::string& password) {
  closeCurrentFile();
  zip_error_clear(handle_);
  // libzip 1.7 keeps the archive's data source alive for ever when it refuses an entry's
  // encryption method: such an entry is refused here, with the same error.
  zip_stat_t stat;
  if (zip_stat_index(handle_, position_, 0, &stat) != 0) raiseArchiveError(kOpenFileFailed);
  if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && stat.encryption_method != ZIP_EM_NONE &&
      zip_encryption_method_supported(stat.encryption_method, 0) == 0) {
    raiseError(ZIP_ER_ENCRNOTSUPP, 0, kOpenFileFailed);
  }
  openFile_ = zip_fopen_index_encrypted(handle_, position_, 0, zipPassword(password));
  if (openFile_ == nullptr) raiseArchiveError(kOpenFileFailed);
  openIndex_ = position_;
}

bool QKArchiveReader::locateFile(const std::string& name, const std::string& password) {
  if (openFile_ != nullptr && currentName_ == name) return true;
  closeCurrentFile();

  // The library's own lookup compares names converted from a guessed encoding; packs
  // are found by their stored bytes, so compare those.
  const zip_int64_t count = zip_get_num_entries(handle_, 0);
  if (count < 0) raiseArchiveError(kLocateFileFailed);
  for (zip_uint64_t index = 0; index < static_cast<zip_uint64_t>(count); ++index) {
    const char* stored = zip_get_name(handle_, index, ZIP_FL_ENC_RAW);
    if (stored == nullptr) raiseArchiveError(kLocateFileFailed);
    if (std::strlen(stored) == name.size() && std::memcmp(stored, name.data(), name.size()) == 0) {
      position_ = index;
      openCurrentFile(password);
      currentName_ = name;
      return true;
    }
  }
  return false;
}

std::string QKArchiveReader::firstFile(const std::string& password, const QKEntryFilter& wanted) {
  const zip_int64_t count = zip_get_num_entries(handle_, 0);
  if (count < 0) raiseArchiveError(kLocateFirstFileFailed);
  return walkFrom(0, static_cast<zip_uint64_t>(count), password, wanted);
}

std::string QKArchiveReader::nextFile(const std::string& password, const QKEntryFilter& wanted) {
  const zip_int64_t count = zip_get_num_entries(handle_, 0);
  if (count < 0) raiseArchiveError(kLocateNextFileFailed);
  return walkFrom(position_ + 1, static_cast<zip_uint64_t>(count), password, wanted);
}

std::string QKArchiveReader::walkFrom(zip_uint64_t index, zip_uint64_t count, const std::string& password,
                                      const QKEntryFilter& wanted) {
  // A loop, not recursion: a hostile archive may hold any number of folders in a row.
  for (; index < count; ++index) {
    const char* stored = zip_get_name(handle_, index, ZIP_FL_ENC_RAW);
    const std::string name = stored != nullptr ? stored : "";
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
    data = readOpenEntry(password, maxSize);
  } catch (...) {
    // A half-read entry must not be taken for an open one at its start by the next call.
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
  if (openFile_ != nullptr) zip_fclose(openFile_);
  openFile_ = nullptr;
  currentName_.clear();
}

void QKArchiveReader::raiseArchiveError(const std::string& prefix) const {
  zip_error_t* error = zip_get_error(handle_);
  raiseError(zip_error_code_zip(error), zip_error_code_system(error), prefix);
}

void QKArchiveReader::raiseOpenFileError(const std::string& prefix) const {
  zip_error_t* error = zip_file_get_error(openFile_);
  raiseError(zip_error_code_zip(error), zip_error_code_system(error), prefix);
}

std::vector<std::uint8_t> QKArchiveReader::readOpenEntry(const std::string& password, std::size_t maxSize) {
  zip_stat_t stat;
  if (zip_stat_index(handle_, openIndex_, 0, &stat) != 0) raiseArchiveError(kReadFileFailed);
  if ((stat.valid & ZIP_STAT_SIZE) == 0) raiseError(ZIP_ER_INCONS, 0, kReadFileFailed);
  const zip_uint64_t statedSize = stat.size;
  // An entry never yields more than it states (see below), so this bounds the memory.
  if (statedSize > maxSize) throw std::runtime_error(std::string(kReadFileFailed) + " Too large");

  std::vector<std::uint8_t> data(static_cast<std::size_t>(std::min<zip_uint64_t>(statedSize, kMaxInitialBufferSize)));
  std::size_t got = 0;
  int failure = ZIP_ER_OK;
  // Read until the library reports the end: only that last read checks the CRC or the
  // authentication code.
  for (;;) {
    if (got == data.size()) {
      if (got >= statedSize) {
        std::uint8_t probe;
        const zip_int64_t n = zip_fread(openFile_, &probe, 1);
        if (n < 0) failure = zip_error_code_zip(zip_file_get_error(openFile_));
        // More data than the entry states: stop before a hostile entry fills memory.
        if (n > 0) raiseError(ZIP_ER_INCONS, 0, kReadFileFailed);
        break;
      }
      const std::size_t grown = std::max(got * 2, got + kMinGrowth);
      data.resize(static_cast<std::size_t>(std::min<zip_uint64_t>(grown, statedSize)));
    }
    const zip_int64_t n = zip_fread(openFile_, data.data() + got, data.size() - got);
    if (n < 0) {
      failure = zip_error_code_zip(zip_file_get_error(openFile_));
      break;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }

  if (failure == ZIP_ER_CRC && got == statedSize && isWinZipAes(stat) && (stat.valid & ZIP_STAT_CRC) != 0 &&
      stat.crc == 0 && isAuthenticWinZipAesEntry(handle_, openIndex_, zipPassword(password))) {
    failure = ZIP_ER_OK;
  }
  if (failure != ZIP_ER_OK) raiseOpenFileError(kReadFileFailed);
  if (got != statedSize) raiseError(ZIP_ER_INCONS, 0, kReadFileFailed);
  data.resize(got);
  return data;
}
