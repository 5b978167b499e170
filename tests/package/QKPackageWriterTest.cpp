// The package writer's archives read by readers other than the player's: the zip library,
// and 7-Zip where it is installed, so that the writer and the player's reader cannot share
// a mistake unseen.
#include <gtest/gtest.h>
#include <zip.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "package/QKArchiveReader.h"
#include "package/QKPackageWriter.h"
#include "package/ZipTestArchive.h"

namespace {

// Passed for unencrypted packages as well, where it has no effect on the result, so the helpers
// need no separate path for them.
const char kWriterPassword[] = "writer-password";

std::vector<QKPackFile> sampleFiles() {
  std::vector<QKPackFile> files;
  // The sizes cover an empty entry, a single byte, a short one, and one longer than both the
  // 4096-byte read chunk below and the 65535 bytes that a stored deflate block can hold. The seed
  // is the size plus 3, so 100 bytes use seed 103.
  for (std::size_t size : {0u, 1u, 100u, 70000u}) {
    const std::string bytes = patternedBytes(size, static_cast<std::uint32_t>(size) + 3);
    files.push_back({"entry-" + std::to_string(size) + ".pack", std::vector<std::uint8_t>(bytes.begin(), bytes.end())});
  }
  // Data that deflate cannot shrink.
  std::vector<std::uint8_t> noise(5000);
  std::uint32_t state = 12345;
  // Unsigned arithmetic wraps at 32 bits, so the sequence is the same on each run. The top byte is
  // taken because the low bits of such a generator repeat quickly; the first state is 3554416254,
  // which gives the byte 211.
  for (std::uint8_t& byte : noise) byte = static_cast<std::uint8_t>((state = state * 1103515245u + 12345u) >> 24);
  files.push_back({"noise.pack", noise});
  return files;
}

using NamedBytes = std::vector<std::pair<std::string, std::vector<std::uint8_t>>>;

NamedBytes namedBytes(const std::vector<QKPackFile>& files) {
  // Pairs in a vector compare with one ==, so names, contents and the order of entries are checked
  // together.
  NamedBytes named;
  for (const QKPackFile& file : files) named.emplace_back(file.name, file.bytes);
  return named;
}

// Every entry of the archive through the zip library, read to its end (where it checks the
// checksum).
std::vector<QKPackFile> readWithTheZipLibrary(const std::filesystem::path& path, const char* password) {
  int error = 0;
  // ZIP_CHECKCONS makes the library compare the archive's headers with each other and refuse to
  // open it if they disagree.
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
  EXPECT_NE(archive, nullptr) << "zip error " << error;
  std::vector<QKPackFile> files;
  // EXPECT_NE does not end the function, and ASSERT cannot be used in one that returns a value, so
  // null has to be caught here.
  if (archive == nullptr) return files;
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
    zip_file_t* file = zip_fopen_index_encrypted(archive, static_cast<zip_uint64_t>(i), 0, password);
    if (file == nullptr) {
      ADD_FAILURE() << zip_strerror(archive);
      // Leaving the loop rather than returning still releases the archive below. The shortened
      // list then fails the caller's comparison as well.
      break;
    }
    QKPackFile read{zip_get_name(archive, static_cast<zip_uint64_t>(i), 0), {}};
    std::uint8_t chunk[4096];
    zip_int64_t got = 0;
    while ((got = zip_fread(file, chunk, sizeof chunk)) > 0) read.bytes.insert(read.bytes.end(), chunk, chunk + got);
    // The loop ends on 0 at the end of the entry and on -1 for an error, so a failed checksum or
    // decryption shows up here rather than as a short read.
    EXPECT_EQ(got, 0) << read.name << ": " << zip_file_strerror(file);
    zip_fclose(file);
    files.push_back(std::move(read));
  }
  // The archive was only read, so it is closed without writing anything back.
  zip_discard(archive);
  return files;
}

// Every file through the player's reader, as written.
void expectPlayersReaderReads(QKArchiveReader& reader, const std::vector<QKPackFile>& files) {
  for (const QKPackFile& file : files) {
    std::vector<std::uint8_t> read;
    // ASSERT leaves just this helper, at the first file that cannot be read; the calling test
    // carries on.
    ASSERT_TRUE(reader.readFile(file.name, read, kWriterPassword));
    EXPECT_EQ(read, file.bytes) << file.name;
  }
}

// The archives the writer makes itself rather than through the zip library.
struct OwnWriterCase {
  // Becomes part of the test's name, so it may hold only letters, digits and underscores.
  const char* name;
  QKPackageEncryption encryption;
  QKPackageCompression compression;
};

class OwnWriterPackage : public ::testing::TestWithParam<OwnWriterCase> {};

TEST_P(OwnWriterPackage, ReadsWithTheZipLibraryAndThePlayersReader) {
  ScratchFolder folder;
  std::vector<QKPackFile> files = sampleFiles();
  // A name beyond ASCII, which the zip library reads as UTF-8.
  files.push_back({"caf\xc3\xa9.pack", {'x'}});
  writePackageArchive(folder.file("data.pkg"), files, GetParam().encryption, kWriterPassword,
                      QKPackageWriteOptions(GetParam().compression));
  EXPECT_EQ(namedBytes(readWithTheZipLibrary(folder.file("data.pkg"), kWriterPassword)), namedBytes(files));

  QKArchiveReader reader(folder.file("data.pkg"));
  expectPlayersReaderReads(reader, files);
  // An unencrypted package has no password to get wrong, so the last check is for the encrypted
  // case.
  if (GetParam().encryption == QKPackageEncryption::kNone) return;
  // A wrong password opens nothing.
  std::vector<std::uint8_t> read;
  // A wrong password is reported by an exception, not by a false result. files[1] is the entry of
  // one byte, so the check does not rest on an empty one.
  EXPECT_THROW(reader.readFile(files[1].name, read, "wrong"), std::runtime_error);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, OwnWriterPackage,
    ::testing::Values(OwnWriterCase{"Aes", QKPackageEncryption::kAes256, QKPackageCompression::kDeflate},
                      OwnWriterCase{"StoredPlain", QKPackageEncryption::kNone, QKPackageCompression::kStore}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PackageWriter, AesPackageTestsCleanWithSevenZip) {
  // Run without arguments, 7z prints its help and exits with 0. A shell that cannot find it
  // returns another status, and the test is skipped instead of failing.
  if (std::system("7z > /dev/null 2>&1") != 0) GTEST_SKIP() << "7z is not installed";
  ScratchFolder folder;
  writePackageArchive(folder.file("data.pkg"), sampleFiles(), QKPackageEncryption::kAes256, kWriterPassword);
  // The password follows -p without a space, as 7z expects, and the quotes keep a folder name with
  // spaces in one piece.
  const std::string command =
      "7z t -p" + std::string(kWriterPassword) + " '" + folder.file("data.pkg").string() + "' > /dev/null 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0);
}

// The salts the entries store (16 bytes after each local header's name and AES field).
std::vector<std::string> storedSalts(const std::vector<std::uint8_t>& package, const std::vector<QKPackFile>& files) {
  const std::string bytes(package.begin(), package.end());
  std::vector<std::string> salts;
  // The first occurrence of the name is in the local header, as the central directory comes after
  // the entries. 11 is the length of the AES field: 4 bytes of id and size and 7 of data. For
  // "one.pack" at offset 30 the salt starts at 30 + 8 + 11 = 49.
  for (const QKPackFile& file : files) salts.push_back(bytes.substr(bytes.find(file.name) + file.name.size() + 11, 16));
  return salts;
}

TEST(PackageWriter, EveryAesEntryHasItsOwnSaltUnlessTheOptionsGiveOne) {
  std::vector<QKPackFile> files(2, QKPackFile{"", {'a', 'b', 'c'}});
  files[0].name = "one.pack";
  files[1].name = "two.pack";
  // The same content and password: equal salts would give equal stored data.
  const std::vector<std::string> own =
      storedSalts(packageArchiveBytes(files, QKPackageEncryption::kAes256, kWriterPassword), files);
  EXPECT_NE(own[0], own[1]);

  QKPackageWriteOptions options;
  // All 16 places are filled by visible characters, so the stored bytes can be compared as text.
  options.aesSalt =
      std::array<std::uint8_t, 16>{'s', 'a', 'm', 'e', '-', 's', 'a', 'l', 't', '-', 'f', 'o', 'r', 'a', 'l', 'l'};
  const std::string given(options.aesSalt->begin(), options.aesSalt->end());
  EXPECT_EQ(storedSalts(packageArchiveBytes(files, QKPackageEncryption::kAes256, kWriterPassword, options), files),
            (std::vector<std::string>{given, given}));
}

// Every way of making a package, read back by the zip library and the player's reader.
struct WriteCase {
  const char* label;
  QKPackageEncryption encryption;
  QKPackageWriteOptions options;
};

QKPackageWriteOptions givenSaltOptions() {
  QKPackageWriteOptions options;
  // The option starts out empty and has to hold an array before fill can reach it through the
  // arrow.
  options.aesSalt = std::array<std::uint8_t, 16>{};
  options.aesSalt->fill(0x5a);
  return options;
}

class PackageWriterWays : public ::testing::TestWithParam<WriteCase> {};

TEST_P(PackageWriterWays, PackageReadsBackAsItsFiles) {
  ScratchFolder folder;
  const std::vector<QKPackFile> files = sampleFiles();
  writePackageArchive(folder.file("data.pkg"), files, GetParam().encryption, kWriterPassword, GetParam().options);
  EXPECT_EQ(namedBytes(readWithTheZipLibrary(folder.file("data.pkg"), kWriterPassword)), namedBytes(files));
  QKArchiveReader reader(folder.file("data.pkg"));
  expectPlayersReaderReads(reader, files);
}

// Empty braces take the default options, a bare compression converts to options, and the 1 is the
// thread count. AES therefore runs with the default threading as well as on one thread, and both
// have to read back alike.
INSTANTIATE_TEST_SUITE_P(
    PackageWriter, PackageWriterWays,
    ::testing::Values(WriteCase{"none_deflated", QKPackageEncryption::kNone, {}},
                      WriteCase{"none_stored", QKPackageEncryption::kNone, QKPackageCompression::kStore},
                      WriteCase{"traditional_deflated", QKPackageEncryption::kTraditional, {}},
                      WriteCase{"traditional_stored", QKPackageEncryption::kTraditional, QKPackageCompression::kStore},
                      WriteCase{"aes_every_processor", QKPackageEncryption::kAes256, {}},
                      WriteCase{"aes_one_thread", QKPackageEncryption::kAes256, {QKPackageCompression::kDeflate, 1}},
                      WriteCase{"aes_given_salt", QKPackageEncryption::kAes256, givenSaltOptions()}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(PackageWriter, NoFilesLeaveNoPackage) {
  ScratchFolder folder;
  // A real package is written first, so that the later call without files has something to remove;
  // otherwise the file's absence would prove nothing.
  writePackageArchive(folder.file("data.pkg"), sampleFiles(), QKPackageEncryption::kNone, kWriterPassword);
  ASSERT_TRUE(std::filesystem::exists(folder.file("data.pkg")));
  EXPECT_TRUE(packageArchiveBytes({}, QKPackageEncryption::kNone, kWriterPassword).empty());
  writePackageArchive(folder.file("data.pkg"), {}, QKPackageEncryption::kNone, kWriterPassword);
  EXPECT_FALSE(std::filesystem::exists(folder.file("data.pkg")));
  // The temporary file beside the package must not be left behind either.
  EXPECT_FALSE(std::filesystem::exists(folder.file("data.pkg.part")));
}

}  // namespace
