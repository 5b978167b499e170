// Writes a project the way the player reads it: "Keys.pack" and, for every model, an
// attributes pack and a connections pack, as loose files of a data folder or zipped into a
// package. The package tool makes games with it, the tests and benchmarks their packages.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QKModel;

struct QKPackFile {
  std::string name;  // the entry or file name: "Keys.pack", "QKModelFont.0.attributes.pack"
  std::vector<std::uint8_t> bytes;
};

enum class QKPackageEncryption { kAes256, kTraditional, kNone };

// Every key name the models' packs use: what their registerKeys declare and what their pack
// operations write. Leaves the key dictionary listing those names.
std::set<std::string> collectKeyNames(const std::vector<std::shared_ptr<QKModel>>& models);

// The pack files of the models: "Keys.pack", then every model's attributes pack, then every
// model's connections pack, in the order given. The models of one class are numbered from 0
// in that order, which is the order the player registers them in. "Keys.pack" lists every
// key name the models use and is scrambled for the "User ID" of the general settings (the
// key dictionary's source of it); the key dictionary becomes the one a reader gets from it.
std::vector<QKPackFile> makePackFiles(const std::vector<std::shared_ptr<QKModel>>& models);

// One model's pack map as a pack file stores it.
std::vector<std::uint8_t> packModelAttributes(const QKModel& model);
std::vector<std::uint8_t> packModelConnections(const QKModel& model);

// How the entries of a package without WinZip AES are kept: deflated, or stored as they are
// (which costs the writer no compressor per entry).
enum class QKPackageCompression { kDeflate, kStore };

// How a package is made besides its files, encryption and password.
struct QKPackageWriteOptions {
  // Not explicit: a compression alone makes options.
  QKPackageWriteOptions(QKPackageCompression entries = QKPackageCompression::kDeflate, std::size_t threads = 0)
      : compression(entries), aesThreads(threads) {}

  QKPackageCompression compression;
  // Threads that make the WinZip AES entries (each costs a key derivation of about a
  // millisecond): 0 for one per processor.
  std::size_t aesThreads;
  // The salt of every WinZip AES entry, for tests and tools that want the same keys each time
  // (a fuzz target remembers their derivation). Unset, each entry gets a random salt, as a
  // package for players must: entries that share a salt share their key stream, and the
  // difference of their contents shows. (A package too large for the plain zip format is left
  // to the zip library, which makes its own salts.)
  std::optional<std::array<std::uint8_t, 16>> aesSalt;
};

// The files zipped, in order, into an archive held in memory: deflated (WinZip AES entries
// always) unless the options store them, and encrypted with `password` unless `encryption` is
// kNone. No files make no archive (empty bytes). Throws std::runtime_error when the archive
// cannot be made.
std::vector<std::uint8_t> packageArchiveBytes(const std::vector<QKPackFile>& files, QKPackageEncryption encryption,
                                              const std::string& password, const QKPackageWriteOptions& options = {});

// Zips the files as packageArchiveBytes does into a new archive at `path`, replacing a file
// there once the archive is complete (no files remove it). Throws std::runtime_error when the
// archive cannot be written.
void writePackageArchive(const std::filesystem::path& path, const std::vector<QKPackFile>& files,
                         QKPackageEncryption encryption, const std::string& password,
                         const QKPackageWriteOptions& options = {});

// Writes the files into `folder`, which must exist. Throws std::runtime_error on failure.
void writePackFolder(const std::filesystem::path& folder, const std::vector<QKPackFile>& files);
