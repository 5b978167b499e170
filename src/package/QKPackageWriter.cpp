/*
 * Turns models into named pack files, then joins these into a zip archive or writes them loose.
 * Packing depends on the shared key dictionary, so makePackFiles collects the key names and
 * settles the dictionary before it makes a model's packs. packageArchiveBytes picks one of three
 * writers: AES entries made on several threads, stored plain entries, or the zip library for the
 * rest. The two writers here build the entries and the central directory side by side through
 * putEntryHeader, and rely on fitsPlainZip having held.
 */
#include "package/QKPackageWriter.h"

#include <openssl/rand.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <ctime>
#include <exception>
#include <fstream>
#include <memory>
#include <msgpack.hpp>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "model/QKModel.h"
#include "model/QKPackedMap.h"
#include "package/QKKeyDictionary.h"
#include "package/QKWinZipAes.h"
#include "package/QKWinZipAesKeyPipeline.h"

namespace {

// Key-collection mode for the length of one collection, also when a pack operation throws.
class KeyCollection {
 public:
  KeyCollection() { keyCollectionMode = true; }
  // The flag goes to false rather than back to its earlier value, so collections cannot be nested.
  ~KeyCollection() { keyCollectionMode = false; }
  KeyCollection(const KeyCollection&) = delete;
  KeyCollection& operator=(const KeyCollection&) = delete;
};

// Runs one pack operation on a fresh map and serializes the result. The zone is declared first so
// that it outlives the map built on it, and the bytes are copied out because the buffer dies with
// this call.
template <class Pack>
std::vector<std::uint8_t> packBytes(Pack&& pack) {
  msgpack::zone zone;
  QKPackedMap map(zone);
  pack(map);
  msgpack::sbuffer buffer;
  msgpack::pack(buffer, map.toObject());
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(buffer.data());
  return std::vector<std::uint8_t>(bytes, bytes + buffer.size());
}

zip_uint16_t zipEncryptionMethod(QKPackageEncryption encryption) {
  switch (encryption) {
    case QKPackageEncryption::kAes256:
      return ZIP_EM_AES_256;
    case QKPackageEncryption::kTraditional:
      return ZIP_EM_TRAD_PKWARE;
    case QKPackageEncryption::kNone:
      break;
  }
  return ZIP_EM_NONE;
}

}  // namespace

// Works in two passes: registerKeys gathers the declared names, then a trial packing of each model
// runs in key-collection mode and its maps are thrown away. The result builds up in `names`, a
// reference to the shared set.
std::set<std::string> collectKeyNames(const std::vector<std::shared_ptr<QKModel>>& models) {
  std::set<std::string>& names = keyNameSet();
  names.clear();
  for (const std::shared_ptr<QKModel>& model : models) model->registerKeys();
  // Pack operations that turn names into ids themselves need the declared names first.
  rebuildKeyDictionaryFor(names);
  {
    KeyCollection collecting;
    msgpack::zone zone;
    for (const std::shared_ptr<QKModel>& model : models) {
      QKPackedMap attributes(zone);
      model->packAttributes(attributes);
      QKPackedMap connections(zone);
      model->packConnections(connections);
    }
  }
  // A copy, since `names` refers to the shared set that the next call clears. The dictionary is
  // built again because the trial packing may have added names.
  std::set<std::string> collected = names;
  rebuildKeyDictionaryFor(collected);
  return collected;
}

std::vector<std::uint8_t> packModelAttributes(const QKModel& model) {
  return packBytes([&model](QKPackedMap& map) { model.packAttributes(map); });
}

std::vector<std::uint8_t> packModelConnections(const QKModel& model) {
  return packBytes([&model](QKPackedMap& map) { model.packConnections(map); });
}

std::vector<QKPackFile> makePackFiles(const std::vector<std::shared_ptr<QKModel>>& models) {
  const std::vector<std::string> lines = layOutKeyNames(collectKeyNames(models));
  // Scrambled with the key the player makes when it reads the list back, from the general
  // settings' "User ID".
  std::vector<QKPackFile> files;
  files.push_back({"Keys.pack", writeKeysDictionary(lines)});
  // Reads back the bytes just written instead of reusing `lines`, so the packs below are made with
  // the dictionary that results from the file itself. It must come before the first pack.
  rebuildKeyDictionary(readKeysDictionary(files.front().bytes.data(), files.front().bytes.size()));

  std::vector<std::string> stems;
  std::unordered_map<std::string, int> instances;
  for (const std::shared_ptr<QKModel>& model : models) {
    const std::string className = model->className();
    // A class not met before starts at 0, and the postfix increment keeps the old number for this
    // stem: two models of class QKModelFont become QKModelFont.0 and QKModelFont.1.
    stems.push_back(className + "." + std::to_string(instances[className]++));
  }
  for (std::size_t i = 0; i < models.size(); ++i) {
    files.push_back({stems[i] + ".attributes.pack", packModelAttributes(*models[i])});
  }
  for (std::size_t i = 0; i < models.size(); ++i) {
    files.push_back({stems[i] + ".connections.pack", packModelConnections(*models[i])});
  }
  return files;
}

namespace {

// WinZip AES entries are written here rather than by the zip library, which derives every
// entry's keys (about a millisecond each) one after another: the entries are deflated,
// keyed and encrypted on every core, then written in order.
constexpr std::size_t kAesKeySize = 32;  // AES-256
// Marks an entry as WinZip AES in the method field; the real compression method moves to the extra
// field that putAesHeader appends.
constexpr std::uint16_t kAesMethod = 99;
constexpr std::uint16_t kVersionNeeded = 51;           // 5.1: WinZip AES
constexpr std::uint16_t kVersionNeededStored = 10;     // 1.0: stored, no encryption
constexpr std::uint16_t kVersionMadeBy = 63 | 3 << 8;  // 6.3, Unix
constexpr std::uint32_t kRegularFileAttributes = 0100644u << 16;

// One encrypted entry, ready to be copied behind its local header. With AES-256, 100 deflated
// bytes make 16 + 2 + 100 + 10 = 128 stored bytes.
struct AesEntry {
  std::uint32_t crc = 0;
  std::vector<std::uint8_t> stored;  // salt | verifier | encrypted deflated data | code
};

void put16(std::vector<std::uint8_t>& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

// The low half goes first, so the signature 0x04034b50 comes out as the bytes 50 4b 03 04 whatever
// the machine's own byte order.
void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  put16(out, static_cast<std::uint16_t>(value));
  put16(out, static_cast<std::uint16_t>(value >> 16));
}

// Raw deflate with one compressor for every entry of a thread: its state (a few hundred
// kilobytes) is made once and reset between entries.
class RawDeflater {
 public:
  RawDeflater() {
    // The negative window size asks for raw deflate without zlib's header and trailer, which is
    // the form a zip entry holds.
    if (deflateInit2(&stream_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
      throw std::runtime_error("Unable to deflate");
    }
  }
  ~RawDeflater() { deflateEnd(&stream_); }
  RawDeflater(const RawDeflater&) = delete;
  RawDeflater& operator=(const RawDeflater&) = delete;

  std::vector<std::uint8_t> deflate(const std::vector<std::uint8_t>& bytes) {
    // A new stream needs no reset. `used_` is set before the work starts, so a call that throws
    // halfway is also followed by a reset.
    if (used_ && deflateReset(&stream_) != Z_OK) throw std::runtime_error("Unable to deflate");
    used_ = true;
    // deflateBound gives the worst-case size, so one call with Z_FINISH has room to complete; a
    // result other than Z_STREAM_END is a failure.
    std::vector<std::uint8_t> out(deflateBound(&stream_, static_cast<uLong>(bytes.size())));
    stream_.next_in = const_cast<Bytef*>(bytes.data());
    stream_.avail_in = static_cast<uInt>(bytes.size());
    stream_.next_out = out.data();
    stream_.avail_out = static_cast<uInt>(out.size());
    const int result = ::deflate(&stream_, Z_FINISH);
    if (result != Z_STREAM_END) throw std::runtime_error("Unable to deflate");
    out.resize(stream_.total_out);
    return out;
  }

 private:
  z_stream stream_{};
  bool used_ = false;
};

// What one thread making AES entries keeps between them.
struct AesEntryMaker {
  QKWinZipAesDecoder cipher;
  RawDeflater deflater;
};

// Deflates, derives the keys, encrypts and authenticates, in that order: the entry's size depends
// on the deflated data, and the code covers the encrypted bytes.
AesEntry makeAesEntry(const QKPackFile& file, const std::string& password, const QKPackageWriteOptions& options,
                      AesEntryMaker& maker) {
  AesEntry entry;
  entry.crc = static_cast<std::uint32_t>(crc32_z(crc32_z(0L, Z_NULL, 0), file.bytes.data(), file.bytes.size()));
  const std::vector<std::uint8_t> deflated = maker.deflater.deflate(file.bytes);
  const std::size_t saltSize = winZipAesSaltSize(kAesKeySize);
  // Sized once and not resized later, as `salt` and `encrypted` point into this vector.
  entry.stored.resize(winZipAesOverhead(kAesKeySize) + deflated.size());
  std::uint8_t* salt = entry.stored.data();
  if (options.aesSalt) {
    static_assert(std::tuple_size_v<decltype(options.aesSalt)::value_type> == winZipAesSaltSize(kAesKeySize));
    std::memcpy(salt, options.aesSalt->data(), saltSize);
  } else if (RAND_bytes(salt, static_cast<int>(saltSize)) != 1) {
    throw std::runtime_error("Unable to make a salt");
  }
  QKWinZipAesKeys keys;
  keys.derive(password, salt, kAesKeySize);
  std::memcpy(salt + saltSize, keys.verifier(), kWinZipAesVerifierSize);
  std::uint8_t* encrypted = salt + saltSize + kWinZipAesVerifierSize;
  // Counter mode XORs the data with a key stream, so the call that decrypts also encrypts. The
  // output goes straight into the entry.
  if (!maker.cipher.decrypt(keys, deflated.data(), deflated.size(), encrypted)) {
    throw std::runtime_error("Unable to encrypt " + file.name);
  }
  winZipAesAuthenticationCode(keys, encrypted, deflated.size(), encrypted + deflated.size());
  return entry;
}

// The entries of `files`, made on up to `threads` threads (0: one per processor).
std::vector<AesEntry> makeAesEntries(const std::vector<QKPackFile>& files, const std::string& password,
                                     const QKPackageWriteOptions& options) {
  // Full size from the start: each index goes to one thread, which writes its element without a
  // lock, and the results keep the order of `files`.
  std::vector<AesEntry> entries(files.size());
  std::atomic<std::size_t> next{0};
  std::mutex failureMutex;
  std::exception_ptr failure;
  auto work = [&] {
    // The try also covers the maker, whose constructor can throw. An exception leaving a thread's
    // function would end the program.
    try {
      AesEntryMaker maker;
      // Each index is handed out once. With 3 files and 2 threads, the indexes 0 to 2 are shared
      // out and the values 3 and 4 end the two loops.
      for (std::size_t index = next++; index < files.size(); index = next++) {
        entries[index] = makeAesEntry(files[index], password, options, maker);
      }
    } catch (...) {
      std::lock_guard lock(failureMutex);
      // The first failure is kept and later ones are dropped. Moving `next` to the end lets the
      // other threads finish the entry in hand and take no more.
      if (!failure) failure = std::current_exception();
      next = files.size();
    }
  };
  std::vector<std::thread> workers;
  std::size_t threads = options.aesThreads;
  if (threads == 0) threads = QKWinZipAesKeyPipeline::availableProcessors();
  // 3 files on 8 processors use 3 threads: the calling one, which is why the loop below starts at
  // 1, and 2 workers.
  threads = std::min(threads, files.size());
  for (std::size_t i = 1; i < threads; ++i) {
    try {
      workers.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // fewer threads
    }
  }
  work();
  // Joined before `failure` and `entries` are read, which then needs no lock.
  for (std::thread& worker : workers) worker.join();
  if (failure) std::rethrow_exception(failure);
  return entries;
}

// The DOS time and date of now, as zip headers hold them.
std::pair<std::uint16_t, std::uint16_t> dosTimeAndDate() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // The year is stored as a count from 1980, so an earlier clock is raised to 1980 instead of
  // giving a negative count.
  const int year = std::max(local.tm_year + 1900, 1980);
  // Hours, minutes and halved seconds take 5, 6 and 5 bits: 13:45:30 gives 13 << 11 | 45 << 5 | 15
  // = 28079, and an odd second is rounded down. tm_mon counts from 0, hence the + 1.
  return {static_cast<std::uint16_t>(local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2),
          static_cast<std::uint16_t>((year - 1980) << 9 | (local.tm_mon + 1) << 5 | local.tm_mday)};
}

// What the local and the central header of an entry hold.
struct EntryHeader {
  std::uint16_t versionNeeded;
  std::uint16_t flags;
  std::uint16_t method;
  std::uint32_t crc;
  std::uint32_t storedSize;
  // Must equal the number of bytes the caller appends after putEntryHeader, or a reader looks for
  // what follows in the wrong place.
  std::uint16_t extraSize;
};

// The headers of one entry, local or central, and its name; its extra field follows.
void putEntryHeader(std::vector<std::uint8_t>& out, bool central, const QKPackFile& file, const EntryHeader& header,
                    std::pair<std::uint16_t, std::uint16_t> time, std::uint32_t localOffset) {
  // Both headers share the run of fields from versionNeeded to extraSize. The central one puts its
  // maker version before that run, and its attributes and the local header's offset after it.
  put32(out, central ? 0x02014b50u : 0x04034b50u);
  if (central) put16(out, kVersionMadeBy);
  put16(out, header.versionNeeded);
  put16(out, header.flags);
  put16(out, header.method);
  put16(out, time.first);
  put16(out, time.second);
  put32(out, header.crc);
  put32(out, header.storedSize);
  put32(out, static_cast<std::uint32_t>(file.bytes.size()));
  put16(out, static_cast<std::uint16_t>(file.name.size()));
  put16(out, header.extraSize);
  if (central) {
    put16(out, 0);  // comment
    put16(out, 0);  // disk
    put16(out, 0);  // internal attributes
    put32(out, kRegularFileAttributes);
    // Counted from the start of the archive. Callers pass 0 for a local header, which has no such
    // field.
    put32(out, localOffset);
  }
  out.insert(out.end(), file.name.begin(), file.name.end());
}

// The headers of one AES entry, with the field that names the AES strength and the real
// compression.
void putAesHeader(std::vector<std::uint8_t>& out, bool central, const QKPackFile& file, const AesEntry& entry,
                  std::pair<std::uint16_t, std::uint16_t> time, std::uint32_t localOffset) {
  putEntryHeader(out, central, file,
                 {kVersionNeeded, 0x0001 /* encrypted */, kAesMethod, entry.crc,
                  static_cast<std::uint32_t>(entry.stored.size()), 11 /* the AES field */},
                 time, localOffset);
  // The id takes 2 bytes, the length 2 and the content 7 (version 2, vendor 2, strength 1, method
  // 2), which makes the 11 announced above.
  put16(out, 0x9901);
  put16(out, 7);
  put16(out, 2);  // AE-2
  out.push_back('A');
  out.push_back('E');
  out.push_back(3);        // AES-256
  put16(out, Z_DEFLATED);  // the data's own compression
}

// Whether the archive fits the plain zip format (no zip64): the writers here (of AES entries
// and of stored plain ones) write only that.
bool fitsPlainZip(const std::vector<QKPackFile>& files) {
  // 0xffff in the entry count is the marker for zip64, so that many files is already too many.
  if (files.size() >= 0xffff) return false;
  std::uint64_t total = 0;
  for (const QKPackFile& file : files) {
    if (file.name.size() > 0xffff || file.bytes.size() >= UINT32_MAX / 2) return false;
    // An upper estimate: counting the data twice leaves room for deflate to grow it, the name
    // stands in both headers, and 200 covers the fixed parts. A 1000-byte file with a 10-byte name
    // counts 2220.
    total += 2 * file.bytes.size() + 200 + 2 * file.name.size();
  }
  return total < UINT32_MAX;
}

// The headers of one stored entry without encryption. A name beyond ASCII is marked UTF-8, as
// the zip library marks it.
void putStoredHeader(std::vector<std::uint8_t>& out, bool central, const QKPackFile& file, std::uint32_t crc,
                     std::pair<std::uint16_t, std::uint16_t> time, std::uint32_t localOffset) {
  // One byte with its top bit set is enough to need the UTF-8 mark, which is bit 11 of the flags
  // (0x0800).
  const bool ascii = std::all_of(file.name.begin(), file.name.end(), [](char c) { return (c & 0x80) == 0; });
  putEntryHeader(out, central, file,
                 {kVersionNeededStored, static_cast<std::uint16_t>(ascii ? 0 : 0x0800), 0 /* stored */, crc,
                  static_cast<std::uint32_t>(file.bytes.size()), 0},
                 time, localOffset);
}

// The directory's end record, after the directory that `archive` ends with.
void putDirectoryEnd(std::vector<std::uint8_t>& archive, std::size_t entries, std::size_t directorySize,
                     std::uint32_t directoryOffset) {
  put32(archive, 0x06054b50u);
  put16(archive, 0);
  put16(archive, 0);
  // Written twice: the entries on this disk and the entries in all, which are equal in a one-part
  // archive.
  put16(archive, static_cast<std::uint16_t>(entries));
  put16(archive, static_cast<std::uint16_t>(entries));
  put32(archive, static_cast<std::uint32_t>(directorySize));
  put32(archive, directoryOffset);
  put16(archive, 0);
}

// Stored entries without encryption, written here in one buffer: the zip library made a
// dozen allocations for each entry, most of the package fuzz target's writing.
std::vector<std::uint8_t> storedArchiveBytes(const std::vector<QKPackFile>& files) {
  const auto time = dosTimeAndDate();
  std::vector<std::uint8_t> archive;
  std::vector<std::uint8_t> directory;
  for (const QKPackFile& file : files) {
    const std::uint32_t crc =
        static_cast<std::uint32_t>(crc32_z(crc32_z(0L, Z_NULL, 0), file.bytes.data(), file.bytes.size()));
    // Noted before the local header is appended, as the directory must point at that header. If
    // the first file is Keys.pack with 100 bytes, it takes 30 + 9 + 100 bytes, so the second
    // entry's offset is 139.
    const std::uint32_t offset = static_cast<std::uint32_t>(archive.size());
    putStoredHeader(archive, false, file, crc, time, 0);
    archive.insert(archive.end(), file.bytes.begin(), file.bytes.end());
    putStoredHeader(directory, true, file, crc, time, offset);
  }
  const std::uint32_t directoryOffset = static_cast<std::uint32_t>(archive.size());
  archive.insert(archive.end(), directory.begin(), directory.end());
  putDirectoryEnd(archive, files.size(), directory.size(), directoryOffset);
  return archive;
}

// The costly part runs first and in parallel; the assembly is sequential and pairs entries[i] with
// files[i]. Headers have to wait for the entries, because they hold the size of the encrypted
// data.
std::vector<std::uint8_t> aesArchiveBytes(const std::vector<QKPackFile>& files, const std::string& password,
                                          const QKPackageWriteOptions& options) {
  const std::vector<AesEntry> entries = makeAesEntries(files, password, options);
  const auto time = dosTimeAndDate();
  std::vector<std::uint8_t> archive;
  std::vector<std::uint8_t> directory;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::uint32_t offset = static_cast<std::uint32_t>(archive.size());
    putAesHeader(archive, false, files[i], entries[i], time, 0);
    archive.insert(archive.end(), entries[i].stored.begin(), entries[i].stored.end());
    putAesHeader(directory, true, files[i], entries[i], time, offset);
  }
  const std::uint32_t directoryOffset = static_cast<std::uint32_t>(archive.size());
  archive.insert(archive.end(), directory.begin(), directory.end());
  putDirectoryEnd(archive, files.size(), directory.size(), directoryOffset);
  return archive;
}

// The zip library's archive, made in a buffer of its own.
std::vector<std::uint8_t> zipArchiveBytes(const std::vector<QKPackFile>& files, QKPackageEncryption encryption,
                                          const std::string& password, QKPackageCompression compression) {
  zip_error_t error;
  zip_error_init(&error);
  auto failure = [&error](const std::string& what) {
    // Composed before zip_error_fini, which may free the string that zip_error_strerror returned.
    std::string text = what + ": " + zip_error_strerror(&error);
    zip_error_fini(&error);
    return std::runtime_error(text);
  };
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  if (buffer == nullptr) throw failure("Unable to create the package");
  zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
  if (archive == nullptr) {
    // A failed open leaves the source with the caller.
    zip_source_free(buffer);
    throw failure("Unable to create the package");
  }
  // Kept past the archive's close, which writes into it.
  zip_source_keep(buffer);
  // Drops the extra reference on each way out, exceptions included; closing or discarding the
  // archive drops the archive's own.
  const std::unique_ptr<zip_source_t, decltype(&zip_source_free)> kept(buffer, &zip_source_free);
  const zip_uint16_t method = zipEncryptionMethod(encryption);
  for (const QKPackFile& file : files) {
    // The archive reads the bytes when it is closed; `files` outlives that.
    zip_source_t* source = zip_source_buffer(archive, file.bytes.data(), file.bytes.size(), 0);
    // Once added, the source belongs to the archive, so it is freed below only after a failed add.
    // A source that could not be made becomes -1 and shares that path.
    zip_int64_t index = source ? zip_file_add(archive, file.name.c_str(), source, ZIP_FL_ENC_UTF_8) : -1;
    if (index < 0) {
      if (source) zip_source_free(source);
      zip_discard(archive);
      throw std::runtime_error("Unable to add " + file.name + " to the package");
    }
    if (compression == QKPackageCompression::kStore && zip_set_file_compression(archive, index, ZIP_CM_STORE, 0) != 0) {
      zip_discard(archive);
      throw std::runtime_error("Unable to store " + file.name);
    }
    if (method != ZIP_EM_NONE && zip_file_set_encryption(archive, index, method, password.c_str()) != 0) {
      zip_discard(archive);
      throw std::runtime_error("Unable to encrypt " + file.name);
    }
  }
  // Compression, encryption and the writing into `buffer` happen in this call. On failure the
  // archive stays open, and its error is copied out before zip_discard frees it.
  if (zip_close(archive) != 0) {
    zip_error_set(&error, zip_error_code_zip(zip_get_error(archive)), zip_error_code_system(zip_get_error(archive)));
    zip_discard(archive);
    throw failure("Unable to write the package");
  }
  std::vector<std::uint8_t> bytes;
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_source_stat(buffer, &stat) != 0 || (stat.valid & ZIP_STAT_SIZE) == 0 || stat.size == 0) {
    zip_error_fini(&error);
    return bytes;
  }
  bytes.resize(static_cast<std::size_t>(stat.size));
  if (zip_source_open(buffer) != 0) throw std::runtime_error("Unable to read the package back");
  const zip_int64_t got = zip_source_read(buffer, bytes.data(), bytes.size());
  zip_source_close(buffer);
  if (got != static_cast<zip_int64_t>(bytes.size())) throw std::runtime_error("Unable to read the package back");
  zip_error_fini(&error);
  return bytes;
}

}  // namespace

// Traditional encryption, deflated entries without encryption and archives beyond plain zip go to
// the zip library; the other two cases take the writers above.
std::vector<std::uint8_t> packageArchiveBytes(const std::vector<QKPackFile>& files, QKPackageEncryption encryption,
                                              const std::string& password, const QKPackageWriteOptions& options) {
  if (files.empty()) return {};
  if (encryption == QKPackageEncryption::kAes256 && fitsPlainZip(files)) {
    return aesArchiveBytes(files, password, options);
  }
  if (encryption == QKPackageEncryption::kNone && options.compression == QKPackageCompression::kStore &&
      fitsPlainZip(files)) {
    return storedArchiveBytes(files);
  }
  return zipArchiveBytes(files, encryption, password, options.compression);
}

void writePackageArchive(const std::filesystem::path& path, const std::vector<QKPackFile>& files,
                         QKPackageEncryption encryption, const std::string& password,
                         const QKPackageWriteOptions& options) {
  const std::vector<std::uint8_t> archive = packageArchiveBytes(files, encryption, password, options);
  if (archive.empty()) {
    // As the zip library does with an archive left without entries.
    std::error_code removed;
    std::filesystem::remove(path, removed);
    return;
  }
  // Written beside the target and renamed over it once whole.
  const std::filesystem::path temporary = path.string() + ".part";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(archive.data()), static_cast<std::streamsize>(archive.size()));
    // Flushing hands the buffered bytes to the file, so a full disk can show here. A failed open
    // or write has already put the stream in a failed state and takes the same branch.
    if (!out.flush()) {
      out.close();
      std::filesystem::remove(temporary);
      throw std::runtime_error("Unable to write " + path.string());
    }
  }
  std::error_code renamed;
  // The temporary lies in the target's folder, so this is a rename within one directory. Until it
  // succeeds, a package already at `path` keeps its content.
  std::filesystem::rename(temporary, path, renamed);
  if (renamed) {
    std::filesystem::remove(temporary);
    throw std::runtime_error("Unable to write " + path.string() + ": " + renamed.message());
  }
}

// Unlike writePackageArchive, this writes under the final names at once, so a failure partway
// leaves the earlier files in place.
void writePackFolder(const std::filesystem::path& folder, const std::vector<QKPackFile>& files) {
  for (const QKPackFile& file : files) {
    std::ofstream out(folder / file.name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.bytes.data()), static_cast<std::streamsize>(file.bytes.size()));
    if (!out) throw std::runtime_error("Unable to write " + (folder / file.name).string());
  }
}
