/*
 * Exercises QKArchiveReader on small zip archives written to a scratch folder, on copies of them
 * with chosen bytes altered, and on fixture files. The reader has one current entry, shared by the
 * walk (firstFile, nextFile), locateFile and readFile, so several tests check how one call moves
 * or keeps the position that the next one starts from. The type of the exception matters as much
 * as its text: an archive that does not open and an operating system error give a system_error,
 * while an entry that cannot be opened or read gives another runtime_error. Many failing reads are
 * also checked for leaving the output buffer empty.
 */
#include <gtest/gtest.h>
#include <zip.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

#include "package/QKArchiveReader.h"
#include "package/ZipTestArchive.h"

namespace {

const char kPassword[] = "right password";
const char kWrongPassword[] = "wrong password";
// Expected for a wrong password as well as for an empty one on an encrypted entry. It belongs to
// the opening of an entry; the prefix below marks failures that come later, while its data is
// read.
const char kWrongPasswordAtOpen[] = "Unable to open a file: Error P17";
const char kReadFailurePrefix[] = "Unable to read the file:";

std::string bytesText(const std::vector<std::uint8_t>& data) { return {data.begin(), data.end()}; }

// Searching backwards from position 0 can only match at position 0, so this tests the start
// without scanning the rest of the text.
bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// Reads `name`, expecting it to exist.
std::string readEntry(QKArchiveReader& reader, const std::string& name, const std::string& password) {
  // Starts non-empty so that a read which appends, or leaves the buffer alone for an empty entry,
  // shows up as a stray x in the result.
  std::vector<std::uint8_t> data{'x'};
  EXPECT_TRUE(reader.readFile(name, data, password)) << name;
  return bytesText(data);
}

// The text of the runtime_error that `action` throws; fails the test when it throws
// nothing or a system_error.
template <typename Action>
std::string runtimeErrorOf(Action action) {
  // std::system_error derives from std::runtime_error, so its handler has to stand first; in the
  // other order an operating system error would pass for an ordinary reader error.
  try {
    action();
  } catch (const std::system_error& error) {
    ADD_FAILURE() << "system_error: " << error.what();
    return {};
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  ADD_FAILURE() << "nothing thrown";
  return {};
}

// Both writers draw on one counter, so a test can write several archives without overwriting an
// earlier one: a write followed by a writeBytes gives archive1.zip and bytes2.zip. That is what
// lets a test write a valid archive, read its bytes back and store a damaged copy beside it.
class ArchiveReaderTest : public ::testing::Test {
 protected:
  std::filesystem::path write(const std::vector<ZipTestEntry>& entries) {
    const std::filesystem::path path = folder_.file("archive" + std::to_string(++count_) + ".zip");
    writeZipArchive(path, entries, kPassword);
    return path;
  }
  std::filesystem::path writeBytes(const std::string& bytes) {
    const std::filesystem::path path = folder_.file("bytes" + std::to_string(++count_) + ".zip");
    writeFileBytes(path, bytes);
    return path;
  }

  ScratchFolder folder_;
  int count_ = 0;
};

// --- The walk ---

struct WalkCase {
  const char* name;
  // Names in the order they are written, folders included and marked by their trailing slash; walk
  // holds the names the reader should give back for them.
  std::vector<std::string> stored;
  std::vector<std::string> walk;
};

class ArchiveReaderWalkTest : public ArchiveReaderTest, public ::testing::WithParamInterface<WalkCase> {};

TEST_P(ArchiveReaderWalkTest, VisitsFilesInStoredOrderSkippingFolders) {
  const WalkCase& walkCase = GetParam();
  std::vector<ZipTestEntry> entries;
  for (const std::string& name : walkCase.stored) entries.push_back({name, "content of " + name});
  QKArchiveReader reader(entries.empty() ? writeBytes(emptyZipArchiveBytes()) : write(entries));
  // The current name is known before any walk starts, and it is the first stored entry even when
  // that is a folder: with "packs/" stored first this gives "packs/", while the walk below begins
  // at "Keys.pack".
  EXPECT_EQ(reader.currentFileName(), walkCase.stored.empty() ? "" : walkCase.stored.front());

  std::vector<std::string> walked;
  for (std::string name = reader.firstFile(""); !name.empty(); name = reader.nextFile("")) {
    walked.push_back(name);
    // Ends the test when the walk gives more names than there are entries; without it a nextFile
    // that started over at the end would loop forever.
    ASSERT_LE(walked.size(), walkCase.stored.size());
  }
  EXPECT_EQ(walked, walkCase.walk);
  // The end has to be stable: further calls must neither wrap round to the first entry nor throw.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(reader.nextFile(""), "") << "call " << i << " after the end";
  // The list of names must follow the same rules as the walk: stored order, folders left out.
  EXPECT_EQ(reader.fileNames(), walkCase.walk);
}

// In FoldersBetweenAndLast one nextFile has to pass over both x/ and y/ to get from a.pack to
// b.pack, and the following one finds only z/ and gives the empty name. FoldersOnly already ends
// at firstFile.
const WalkCase kWalkCases[] = {
    {"StoredOrderIsNotSorted", {"b.pack", "a.pack", "c.pack"}, {"b.pack", "a.pack", "c.pack"}},
    {"FolderFirst", {"packs/", "Keys.pack", "b.pack"}, {"Keys.pack", "b.pack"}},
    {"FoldersBetweenAndLast", {"a.pack", "x/", "y/", "b.pack", "z/"}, {"a.pack", "b.pack"}},
    {"FoldersOnly", {"x/", "y/"}, {}},
    {"NoEntries", {}, {}},
};
// The name of the case becomes part of the test's name, so it must be unique within its table and
// consist of letters and digits.
INSTANTIATE_TEST_SUITE_P(Walks, ArchiveReaderWalkTest, ::testing::ValuesIn(kWalkCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ArchiveReaderTest, ReadingTheWalkedEntryKeepsTheWalkBehindIt) {
  QKArchiveReader reader(write({{"a", "A"}, {"b", "B"}, {"c", "C"}}));
  ASSERT_EQ(reader.firstFile(""), "a");
  // This reads the entry that firstFile has just opened, up to its end. The position must survive
  // that, so that the next call gives b rather than a again.
  EXPECT_EQ(readEntry(reader, "a", ""), "A");
  ASSERT_EQ(reader.nextFile(""), "b");
  EXPECT_EQ(readEntry(reader, "b", ""), "B");
  EXPECT_EQ(reader.nextFile(""), "c");
}

TEST_F(ArchiveReaderTest, ListingTheNamesLeavesTheWalkAndTheOpenEntry) {
  QKArchiveReader reader(write({{"a", "A"}, {"b", "B"}}));
  ASSERT_EQ(reader.firstFile(""), "a");
  // Collecting the names goes through all entries, but must not use the shared position for it;
  // otherwise the nextFile below would not continue at b.
  EXPECT_EQ(reader.fileNames(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(readEntry(reader, "a", ""), "A");
  EXPECT_EQ(reader.nextFile(""), "b");
}

// Opening "b" without its password fails: a walk that passes it over must not open it.
TEST_F(ArchiveReaderTest, FilteredWalkOpensOnlyTheEntriesItWants) {
  QKArchiveReader reader(write({{"a", "A"}, {"b", "B", ZipEncryption::kAes256}, {"x/", ""}, {"c", "C"}}));
  const QKEntryFilter notB = [](std::string_view name) { return name != "b"; };
  EXPECT_EQ(reader.firstFile("", notB), "a");
  // From a, the walk passes over b because of the filter and x/ because it is a folder. Had it
  // opened b on the way, the empty password would have made it throw.
  EXPECT_EQ(reader.nextFile("", notB), "c");
  EXPECT_EQ(readEntry(reader, "c", ""), "C");
  EXPECT_EQ(reader.nextFile("", notB), "");
  // A new firstFile starts at the beginning again, although the previous walk had reached its end,
  // and uses its own filter.
  EXPECT_EQ(reader.firstFile("", [](std::string_view name) { return name == "c"; }), "c");
  EXPECT_EQ(reader.firstFile("", [](std::string_view) { return false; }), "");
  // The counterpart: without a filter the same step does open b and throws, which shows that the
  // filtered walk above really avoided it.
  ASSERT_EQ(reader.firstFile(""), "a");
  EXPECT_THROW(reader.nextFile(""), std::runtime_error);
}

TEST_F(ArchiveReaderTest, EntryStatingMoreThanTheLimitIsNotRead) {
  QKArchiveReader reader(write({{"big", std::string(1000, 'x')}, {"small", "s"}}));
  std::vector<std::uint8_t> data = {1};
  try {
    // The limit is inclusive. The entry states 1000 bytes, so 999 refuses it and the 1000 used
    // further down lets it through.
    reader.readFile("big", data, "", 999);
    FAIL() << "nothing thrown";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Unable to read the file: Too large");
  }
  // The buffer held one byte before the call, so being empty now means that the refusal cleared
  // it.
  EXPECT_TRUE(data.empty());
  EXPECT_TRUE(reader.readFile("big", data, "", 1000));
  EXPECT_EQ(data.size(), 1000u);
}

TEST_F(ArchiveReaderTest, ReadingAnotherEntryMovesTheWalkToIt) {
  QKArchiveReader reader(write({{"a", "A"}, {"b", "B"}, {"c", "C"}, {"d", "D"}}));
  ASSERT_EQ(reader.firstFile(""), "a");
  // Reading c makes it the current entry, so the walk goes on from there with d, and b is never
  // visited.
  EXPECT_EQ(readEntry(reader, "c", ""), "C");
  EXPECT_EQ(reader.nextFile(""), "d");
}

// A reopen would check the password: a wrong one passing shows the entry was kept open.
TEST_F(ArchiveReaderTest, LocatingTheOpenEntryKeepsItOpenAndReadingStartsAtItsStart) {
  const std::string content = patternedBytes(50000, 1);
  QKArchiveReader reader(write({{"a", content, ZipEncryption::kAes256}, {"b", "B", ZipEncryption::kAes256}}));
  ASSERT_EQ(reader.firstFile(kPassword), "a");
  EXPECT_TRUE(reader.locateFile("a", kWrongPassword));
  EXPECT_EQ(readEntry(reader, "a", kPassword), content);
  EXPECT_EQ(reader.nextFile(kPassword), "b");
}

TEST_F(ArchiveReaderTest, AfterTheEndTheLastWalkedEntryStaysOpen) {
  QKArchiveReader reader(write({{"a", "A", ZipEncryption::kAes128}, {"b", "B", ZipEncryption::kAes128}, {"x/", ""}}));
  ASSERT_EQ(reader.firstFile(kPassword), "a");
  ASSERT_EQ(reader.nextFile(kPassword), "b");
  // Only the folder x/ is left, so the walk ends here without opening anything. That b is still
  // open shows in the next line, where a fresh opening would refuse the wrong password.
  ASSERT_EQ(reader.nextFile(kPassword), "");
  EXPECT_TRUE(reader.locateFile("b", kWrongPassword));
  EXPECT_EQ(readEntry(reader, "b", kPassword), "B");
}

// --- Names ---

TEST_F(ArchiveReaderTest, NamesAreComparedByteForByte) {
  const std::string legacyName = "caf\xe9.pack";  // not UTF-8: a guessed encoding would change it
  // The two names that differ only in case are stored with the capital one first, so a search that
  // ignored case would return "upper" for "keys.pack".
  QKArchiveReader reader(
      write({{"Keys.pack", "upper"}, {"keys.pack", "lower"}, {legacyName, "legacy"}, {"dir/inner.pack", "inner"}}));
  EXPECT_EQ(readEntry(reader, "keys.pack", ""), "lower");
  EXPECT_EQ(readEntry(reader, "Keys.pack", ""), "upper");
  EXPECT_EQ(readEntry(reader, legacyName, ""), "legacy");
  EXPECT_EQ(readEntry(reader, "dir/inner.pack", ""), "inner");

  // Each name comes close to a stored one: other case, last letter missing, a space behind it, the
  // folder left out, and a null byte after a full match. The explicit length of 11 (9 characters,
  // the null and x) keeps the null in the string; a comparison of C strings would stop there and
  // find Keys.pack.
  const std::vector<std::string> missingNames = {"KEYS.PACK", "Keys.pac", "Keys.pack ", "inner.pack",
                                                 std::string("Keys.pack\0x", 11)};
  for (const std::string& missing : missingNames) {
    std::vector<std::uint8_t> data{'x'};
    // A missing entry is an ordinary answer, false with an emptied buffer, and not an exception.
    EXPECT_FALSE(reader.readFile(missing, data, "")) << missing;
    EXPECT_TRUE(data.empty());
    EXPECT_FALSE(reader.locateFile(missing, ""));
  }
}

// --- Encryption ---

struct EncryptionCase {
  const char* name;
  ZipEncryption encryption;
};

class ArchiveReaderEncryptionTest : public ArchiveReaderTest, public ::testing::WithParamInterface<EncryptionCase> {
 protected:
  // Built anew at each call, once for writing the archive and again for the expected content, so
  // patternedBytes must give the same bytes for the same arguments. The last field chooses deflate
  // or plain storing; the first two entries leave it to the default of ZipTestEntry.
  std::vector<ZipTestEntry> entries() const {
    const ZipEncryption encryption = GetParam().encryption;
    return {{"empty.pack", "", encryption},
            {"small.pack", "0123456789", encryption},
            {"deflated.pack", patternedBytes(70000, 2), encryption, true},
            {"stored.pack", patternedBytes(30000, 3), encryption, false}};
  }
  bool encrypted() const { return GetParam().encryption != ZipEncryption::kNone; }
};

TEST_P(ArchiveReaderEncryptionTest, ReadsEveryEntryWithThePassword) {
  QKArchiveReader reader(write(entries()));
  // In the unencrypted case the password is passed as well and must simply have no effect.
  for (const ZipTestEntry& entry : entries()) EXPECT_EQ(readEntry(reader, entry.name, kPassword), entry.content);
  // The loop ended on the last entry, so this also checks that firstFile goes back to the start.
  EXPECT_EQ(reader.firstFile(kPassword), "empty.pack");
}

TEST_P(ArchiveReaderEncryptionTest, EmptyPasswordOpensOnlyPlainEntries) {
  QKArchiveReader reader(write(entries()));
  for (const ZipTestEntry& entry : entries()) {
    if (encrypted()) {
      std::vector<std::uint8_t> data{'x'};
      // This holds for empty.pack too: the refusal comes when the entry is opened, before its
      // content plays a part.
      EXPECT_EQ(runtimeErrorOf([&] { reader.readFile(entry.name, data, ""); }), kWrongPasswordAtOpen);
      EXPECT_TRUE(data.empty());
    } else {
      EXPECT_EQ(readEntry(reader, entry.name, ""), entry.content);
    }
  }
}

// WinZip AES refuses a wrong password at open. Traditional encryption checks only one
// byte there, so a wrong password may get as far as the read, which must then fail on the
// checksum or the inflated data; only an empty entry may read (and is empty).
TEST_P(ArchiveReaderEncryptionTest, WrongPasswordNeverReads) {
  QKArchiveReader reader(write(entries()));
  for (const ZipTestEntry& entry : entries()) {
    std::vector<std::uint8_t> data;
    if (!encrypted()) {
      EXPECT_EQ(readEntry(reader, entry.name, kWrongPassword), entry.content);
    } else if (GetParam().encryption != ZipEncryption::kTraditional) {
      const std::string message = runtimeErrorOf([&] { reader.readFile(entry.name, data, kWrongPassword); });
      EXPECT_EQ(message, kWrongPasswordAtOpen);
      EXPECT_TRUE(data.empty());
    } else {
      try {
        reader.readFile(entry.name, data, kWrongPassword);
        EXPECT_TRUE(entry.content.empty()) << entry.name << " read with a wrong password";
      } catch (const std::system_error& error) {
        ADD_FAILURE() << error.what();
      } catch (const std::runtime_error& error) {
        const std::string message = error.what();
        EXPECT_TRUE(message == kWrongPasswordAtOpen || startsWith(message, kReadFailurePrefix)) << message;
        // The error text may end up in front of people or in a log, so it must not quote the
        // password that was tried.
        EXPECT_EQ(message.find(kWrongPassword), std::string::npos);
      }
      // Right on both ways to this line: a failed read clears the buffer, and the one read that
      // may succeed is of an entry without content.
      EXPECT_TRUE(data.empty());
    }
  }
}

const EncryptionCase kEncryptionCases[] = {
    {"None", ZipEncryption::kNone},     {"Traditional", ZipEncryption::kTraditional},
    {"Aes128", ZipEncryption::kAes128}, {"Aes192", ZipEncryption::kAes192},
    {"Aes256", ZipEncryption::kAes256},
};
INSTANTIATE_TEST_SUITE_P(Encryptions, ArchiveReaderEncryptionTest, ::testing::ValuesIn(kEncryptionCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct CompressionCase {
  const char* name;
  bool deflated;
};

class ArchiveReaderTraditionalCheckByteTest : public ArchiveReaderTest,
                                              public ::testing::WithParamInterface<CompressionCase> {};

// About one wrong password in 256 passes the check byte of traditional encryption: find
// one, then the read must fail on the checksum or the inflated data instead of returning
// garbage. The failed entry is closed, so the right password reads it afterwards.
TEST_P(ArchiveReaderTraditionalCheckByteTest, WrongPasswordPassingTheCheckByteFailsAtTheRead) {
  const std::string content = patternedBytes(5000, 4);
  QKArchiveReader reader(write({{"entry.pack", content, ZipEncryption::kTraditional, GetParam().deflated}}));
  std::string passing;
  // With a chance of 1 in 256 for each candidate, 20000 attempts would give about 78 passes on
  // average, so finding none is practically impossible. The loop stops at the first one.
  for (int attempt = 0; attempt < 20000 && passing.empty(); ++attempt) {
    const std::string candidate = "wrong " + std::to_string(attempt);
    try {
      // Locating opens the entry, which tests the check byte without reading any data. A refused
      // candidate must leave nothing open, or the next one would find the entry already open and
      // seem to pass.
      reader.locateFile("entry.pack", candidate);
      passing = candidate;
    } catch (const std::runtime_error& error) {
      ASSERT_STREQ(error.what(), kWrongPasswordAtOpen);
    }
  }
  ASSERT_FALSE(passing.empty());

  std::vector<std::uint8_t> data;
  EXPECT_TRUE(startsWith(runtimeErrorOf([&] { reader.readFile("entry.pack", data, passing); }), kReadFailurePrefix));
  EXPECT_TRUE(data.empty());
  EXPECT_EQ(readEntry(reader, "entry.pack", kPassword), content);
}

// Stored data has no structure of its own, so only the checksum can reveal the wrong key; deflated
// data can also fail earlier, as a broken stream.
const CompressionCase kCompressionCases[] = {{"Stored", false}, {"Deflated", true}};
INSTANTIATE_TEST_SUITE_P(Compressions, ArchiveReaderTraditionalCheckByteTest, ::testing::ValuesIn(kCompressionCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Damage ---

struct DamagedArchiveCase {
  const char* name;
  // Takes the bytes of a valid archive and returns the damaged ones. It is a plain function
  // pointer, so the lambdas in the table cannot capture anything.
  std::string (*bytes)(const std::string& valid);
  const char* problem;  // what the text says is wrong, behind "Unable to open the archive: "
};

class ArchiveReaderDamagedArchiveTest : public ArchiveReaderTest,
                                        public ::testing::WithParamInterface<DamagedArchiveCase> {};

TEST_P(ArchiveReaderDamagedArchiveTest, DoesNotOpen) {
  // Both names have six characters, and so do the replacements used in the table ("a\n.pac" counts
  // the line feed as one), so renaming an entry shifts no offset.
  const std::string valid =
      readFileBytes(write({{"a.pack", patternedBytes(3000, 5)}, {"b.pack", patternedBytes(3000, 6)}}));
  const std::filesystem::path path = writeBytes(GetParam().bytes(valid));
  try {
    QKArchiveReader reader(path);
    FAIL() << "opened";
  } catch (const std::system_error& error) {
    // Damage found while opening is reported like a failed system call, with a non-zero errno
    // value, so whoever opens archives has one exception type to handle.
    EXPECT_EQ(error.code().category(), std::generic_category());
    EXPECT_NE(error.code().value(), 0);
    // The comparison is exact on purpose: a plain std::system_error usually appends the text of
    // its error code, and that must not appear behind the problem named here.
    EXPECT_EQ(error.what(), std::string("Unable to open the archive: ") + GetParam().problem);
  }
}

constexpr char kNotAZip[] = "it is not a zip archive, or it is cut short (there is no zip directory at its end)";

// Cutting off five bytes leaves both entries whole but breaks the end record, which is at least 22
// bytes long and closes the archive. Without it the directory cannot be found, so the text is the
// same as for half an archive.
const DamagedArchiveCase kDamagedArchiveCases[] = {
    {"Text", [](const std::string&) { return std::string("not an archive\n"); }, kNotAZip},
    {"ZeroBytes", [](const std::string&) { return std::string(); }, "it is empty"},
    {"TruncatedToHalf", [](const std::string& valid) { return valid.substr(0, valid.size() / 2); }, kNotAZip},
    {"TruncatedByFiveBytes", [](const std::string& valid) { return valid.substr(0, valid.size() - 5); }, kNotAZip},
    {"LocalHeaderSignatureDestroyed",
     [](const std::string& valid) {
       std::string bytes = valid;
       // Spoils the signature of the first local header, which stands at the very start. The
       // central directory still describes a.pack, so the two no longer fit together.
       bytes[0] = 'X';
       return bytes;
     },
     "the entry \"a.pack\" is damaged (its headers disagree)"},
    {"CentralDirectoryCompressedSizeWrong",
     [](const std::string& valid) {
       std::string bytes = valid;
       const std::size_t first = centralHeaderOffset(valid, 0);
       // Only the low byte of the little-endian size changes. Should it be 0xff, it wraps to 0,
       // which still differs from the size in the local header.
       bytes[first + 20] = static_cast<char>(bytes[first + 20] + 1);  // its compressed size
       return bytes;
     },
     "the entry \"a.pack\" is damaged (its headers disagree)"},
    {"DuplicatedEntryName",
     [](const std::string& valid) {
       std::string bytes = valid;
       renameEntry(bytes, 1, "a.pack");
       return bytes;
     },
     "it holds the entry \"a.pack\" twice"},
    // A name made to break the message's line is shown without its control characters.
    {"DuplicatedEntryNameWithALineFeed",
     [](const std::string& valid) {
       std::string bytes = valid;
       // Both entries get the new name, since the message that quotes a name is the one about
       // duplicates. The line feed must come out as a question mark.
       renameEntry(bytes, 0, "a\n.pac");
       renameEntry(bytes, 1, "a\n.pac");
       return bytes;
     },
     "it holds the entry \"a?.pac\" twice"},
    {"EntryCountWrong",
     [](const std::string& valid) {
       std::string bytes = valid;
       const std::size_t end = endRecordOffset(bytes);
       // Both counts are raised so that they agree with each other; the only contradiction left is
       // with the two entries the directory really holds.
       bytes[end + 8] = bytes[end + 10] = 3;  // the entries on this disk and in all
       return bytes;
     },
     "its zip directory is damaged (it counts 3 entries and holds 2)"},
    {"PartOfASplitArchive",
     [](const std::string& valid) {
       std::string bytes = valid;
       // An undivided archive has disk number 0 here, so a 1 says that other parts come before
       // this one.
       bytes[endRecordOffset(bytes) + 4] = 1;  // the number of this disk
       return bytes;
     },
     "it is one part of a zip archive split into several"},
};
INSTANTIATE_TEST_SUITE_P(Damage, ArchiveReaderDamagedArchiveTest, ::testing::ValuesIn(kDamagedArchiveCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The fixture, found by the package fuzzer, is an AES package whose central directory marks
// "Keys.pack" with the "strong encryption" flag and no AES method: an encryption method the
// zip library does not support. The library leaks the archive's data source when its own
// open refuses such an entry (the sanitizer build reports it); the reader refuses it first.
TEST_F(ArchiveReaderTest, UnsupportedEncryptionMethodIsABadArchive) {
  QKArchiveReader reader(std::filesystem::path(QK_TEST_SOURCE_DIR) / "package/fixtures/strong-encryption-flag.zip");
  std::vector<std::uint8_t> data;
  // Opening the archive succeeds; the unsupported method concerns one entry and is refused only
  // when that entry is asked for.
  EXPECT_EQ(runtimeErrorOf([&] { reader.readFile("Keys.pack", data, kPassword); }),
            "Unable to open a file: Bad archive");
}

TEST_F(ArchiveReaderTest, MissingArchiveIsASystemErrorWithItsErrno) {
  try {
    QKArchiveReader reader(folder_.file("absent.pkg"));
    FAIL() << "opened";
  } catch (const std::system_error& error) {
    // The original errno must come through, so that a missing file can be told from a damaged one.
    // The text behind the fixed beginning is left open.
    EXPECT_EQ(error.code(), std::error_code(ENOENT, std::generic_category()));
    EXPECT_TRUE(startsWith(error.what(), "Unable to open the archive")) << error.what();
  }
}

struct DamagedEntryCase {
  const char* name;
  ZipEncryption encryption;
  bool deflated;
  bool lastByte;  // else a byte in the middle of the stored data
  // The last byte of a deflated entry without encryption's code behind it may hold only the
  // stream's padding bits: the entry may then read, but only with its original content. A
  // WinZip AES entry's last bytes are its authentication code, which is checked whatever
  // the compression.
  bool mayReadIntact;
};

class ArchiveReaderDamagedEntryTest : public ArchiveReaderTest,
                                      public ::testing::WithParamInterface<DamagedEntryCase> {};

// Damaged data shows in the checksum or authentication code at the entry's end, or in the
// inflated stream: never a successful read of wrong content.
TEST_P(ArchiveReaderDamagedEntryTest, FlippedByteFailsTheRead) {
  const DamagedEntryCase& damage = GetParam();
  const std::string content = patternedBytes(20000, 7);
  std::string bytes = readFileBytes(write({{"entry.pack", content, damage.encryption, damage.deflated}}));
  const StoredData stored = storedDataOf(bytes, 0);
  // Flipping one bit is sure to change the byte. For PlainStoredMiddle, with 20000 stored bytes,
  // it hits the byte at index 10000; for PlainStoredLast the one at index 19999.
  bytes[stored.offset + (damage.lastByte ? stored.size - 1 : stored.size / 2)] ^= 0x20;
  // Built outside the try block because the headers are untouched: the archive must open, and the
  // damage may show only when the entry is read.
  QKArchiveReader reader(writeBytes(bytes));

  std::vector<std::uint8_t> data;
  try {
    const bool found = reader.readFile("entry.pack", data, kPassword);
    EXPECT_TRUE(damage.mayReadIntact) << "read the damaged entry";
    EXPECT_TRUE(found);
    EXPECT_EQ(bytesText(data), content);
  } catch (const std::system_error& error) {
    ADD_FAILURE() << error.what();
  } catch (const QKArchiveError& error) {
    EXPECT_TRUE(startsWith(error.what(), kReadFailurePrefix)) << error.what();
    const bool aes = damage.encryption == ZipEncryption::kAes256 || damage.encryption == ZipEncryption::kAes128;
    if (aes) {
      // Expected wherever the byte was flipped, even in the middle of deflated data, where the
      // broken stream could otherwise be reported first.
      EXPECT_STREQ(error.what(),
                   "Unable to read the file: Authentication failed (the entry is damaged or the password is wrong)");
      EXPECT_EQ(error.failure(), QKArchiveFailure::kAuthentication);
    } else {
      // Said to be damage, which is what a person is told.
      EXPECT_TRUE(error.failure() == QKArchiveFailure::kChecksum ||
                  error.failure() == QKArchiveFailure::kDecompression ||
                  error.failure() == QKArchiveFailure::kStructure)
          << error.what();
    }
    EXPECT_TRUE(data.empty());
  } catch (const std::runtime_error& error) {
    // Reached by a runtime_error that is not a QKArchiveError. It carries no failure kind to tell
    // a person what went wrong, so it counts as a failure here.
    ADD_FAILURE() << error.what();
  }
}

// The three flags are deflated, lastByte and mayReadIntact. Only TraditionalDeflatedLast sets the
// last one: the final byte of a stored entry is content that the checksum covers, and that of an
// AES entry belongs to its authentication code.
const DamagedEntryCase kDamagedEntryCases[] = {
    {"PlainStoredMiddle", ZipEncryption::kNone, false, false, false},
    {"PlainStoredLast", ZipEncryption::kNone, false, true, false},
    {"PlainDeflatedMiddle", ZipEncryption::kNone, true, false, false},
    {"TraditionalStoredMiddle", ZipEncryption::kTraditional, false, false, false},
    {"TraditionalStoredLast", ZipEncryption::kTraditional, false, true, false},
    {"TraditionalDeflatedMiddle", ZipEncryption::kTraditional, true, false, false},
    {"TraditionalDeflatedLast", ZipEncryption::kTraditional, true, true, true},
    {"Aes256StoredMiddle", ZipEncryption::kAes256, false, false, false},
    {"Aes256StoredAuthenticationCode", ZipEncryption::kAes256, false, true, false},
    {"Aes128DeflatedMiddle", ZipEncryption::kAes128, true, false, false},
    {"Aes128DeflatedAuthenticationCode", ZipEncryption::kAes128, true, true, false},
    {"Aes256DeflatedAuthenticationCode", ZipEncryption::kAes256, true, true, false},
};
INSTANTIATE_TEST_SUITE_P(Damage, ArchiveReaderDamagedEntryTest, ::testing::ValuesIn(kDamagedEntryCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct StatedSizeCase {
  const char* name;
  std::uint32_t statedSize;
};

class ArchiveReaderStatedSizeTest : public ArchiveReaderTest, public ::testing::WithParamInterface<StatedSizeCase> {};

// The stated size is the archive's word only: data beyond it is refused as it arrives, and
// a size never reached fails at the end.
TEST_P(ArchiveReaderStatedSizeTest, SizeDifferentFromTheDataIsABadArchive) {
  std::string bytes = readFileBytes(write({{"entry.pack", patternedBytes(40000, 8)}}));
  setStatedSize(bytes, 0, GetParam().statedSize);
  // The archive still has to open with the altered size; the false statement comes to light only
  // in the read below.
  QKArchiveReader reader(writeBytes(bytes));
  std::vector<std::uint8_t> data;
  EXPECT_EQ(runtimeErrorOf([&] { reader.readFile("entry.pack", data, ""); }), "Unable to read the file: Bad archive");
  EXPECT_TRUE(data.empty());
}

// The data is 40000 bytes long. With 0 or 30000 stated, too much arrives; with 40001 the data ends
// one byte short. The huge value is almost 4 GiB, so a buffer allocated from the stated size alone
// would ask for that much memory, yet the result must be the same error.
const StatedSizeCase kStatedSizeCases[] = {{"Zero", 0}, {"Smaller", 30000}, {"Larger", 40001}, {"Huge", 0xfffffff0u}};
INSTANTIATE_TEST_SUITE_P(Damage, ArchiveReaderStatedSizeTest, ::testing::ValuesIn(kStatedSizeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Archives written by 7-Zip: WinZip AES entries as AE-2 without a CRC ---

const char kSevenZipPassword[] = "fixture-password-7z";

// Has to equal Keys.pack in the fixtures byte for byte: 40 lines of 31 bytes, 1240 in all. The
// padding with a zero (07, then 10) keeps the lines equally long.
std::string sevenZipKeysContent() {
  std::string content;
  for (int i = 0; i < 40; ++i) {
    content += "archive reader fixture line " + std::string(i < 10 ? "0" : "") + std::to_string(i) + "\n";
  }
  return content;
}

struct SevenZipCase {
  const char* name;
  const char* fixture;
};

class ArchiveReaderSevenZipTest : public ArchiveReaderTest, public ::testing::WithParamInterface<SevenZipCase> {
 protected:
  std::filesystem::path fixture() const {
    return std::filesystem::path(QK_TEST_SOURCE_DIR) / "package" / "fixtures" / GetParam().fixture;
  }
};

TEST_P(ArchiveReaderSevenZipTest, ReadsEveryEntry) {
  QKArchiveReader reader(fixture());
  ASSERT_EQ(reader.firstFile(kSevenZipPassword), "Keys.pack");
  EXPECT_EQ(readEntry(reader, "Keys.pack", kSevenZipPassword), sevenZipKeysContent());
  ASSERT_EQ(reader.nextFile(kSevenZipPassword), "Tiny.pack");
  EXPECT_EQ(readEntry(reader, "Tiny.pack", kSevenZipPassword), "tiny entry");
  // Tiny.pack is the open entry at this point, so going back to Keys.pack has to open it again,
  // and that checks the password.
  EXPECT_EQ(runtimeErrorOf([&] { reader.firstFile(kWrongPassword); }), kWrongPasswordAtOpen);
}

TEST_P(ArchiveReaderSevenZipTest, FlippedByteFailsTheRead) {
  const std::string valid = readFileBytes(fixture());
  // The authentication code takes the last 10 bytes of the stored data. Thus size - 1 hits the
  // code itself, size - 12 the last but one byte of the encrypted data, and size / 2 lies well
  // inside that data.
  const StoredData stored = storedDataOf(valid, 0);
  // Salt, password verifier, encrypted data, authentication code.
  for (std::size_t position : {stored.size / 2, stored.size - 12, stored.size - 1}) {
    // Each round starts from the intact bytes, so exactly one byte is damaged at a time.
    std::string bytes = valid;
    bytes[stored.offset + position] ^= 0x01;
    QKArchiveReader reader(writeBytes(bytes));
    std::vector<std::uint8_t> data;
    const std::string message = runtimeErrorOf([&] { reader.readFile("Keys.pack", data, kSevenZipPassword); });
    EXPECT_TRUE(startsWith(message, kReadFailurePrefix)) << "byte " << position << ": " << message;
    EXPECT_TRUE(data.empty());
  }
}

const SevenZipCase kSevenZipCases[] = {{"Aes256Deflated", "sevenzip-aes256-deflate.zip"},
                                       {"Aes128Stored", "sevenzip-aes128-store.zip"}};
INSTANTIATE_TEST_SUITE_P(SevenZip, ArchiveReaderSevenZipTest, ::testing::ValuesIn(kSevenZipCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Error mapping ---

struct ErrorCase {
  const char* name;
  int zipError;
  // Begins with the space that separates it from the operation, because the two are joined
  // directly: "Unable to read the file:" and " Error P17".
  const char* suffix;
};

class ArchiveReaderErrorTest : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ArchiveReaderErrorTest, LibraryCodeGivesTheMessageSuffix) {
  // raiseError is called without any archive, which allows testing codes that are hard to provoke
  // with a real file. The 0 means that no operating system error accompanies the code.
  const std::string message =
      runtimeErrorOf([&] { QKArchiveReader::raiseError(GetParam().zipError, 0, "Unable to read the file:"); });
  EXPECT_EQ(message, std::string("Unable to read the file:") + GetParam().suffix);
}

// A missing and a wrong password share one text, so the message does not tell them apart. The
// checksum code ends as "Unknown error" and not as "Bad archive", so the suffix alone does not
// identify damaged data.
const ErrorCase kErrorCases[] = {
    {"WrongPassword", ZIP_ER_WRONGPASSWD, " Error P17"},
    {"NoPassword", ZIP_ER_NOPASSWD, " Error P17"},
    {"NotAZip", ZIP_ER_NOZIP, " Bad archive"},
    {"Inconsistent", ZIP_ER_INCONS, " Bad archive"},
    {"PrematureEnd", ZIP_ER_EOF, " Bad archive"},
    {"Inflate", ZIP_ER_ZLIB, " Bad archive"},
    {"CompressedData", ZIP_ER_COMPRESSED_DATA, " Bad archive"},
    {"Memory", ZIP_ER_MEMORY, " Bad archive"},
    {"CompressionNotSupported", ZIP_ER_COMPNOTSUPP, " Bad archive"},
    {"EncryptionNotSupported", ZIP_ER_ENCRNOTSUPP, " Bad archive"},
    {"InvalidArgument", ZIP_ER_INVAL, " Invalid parameter"},
    {"Checksum", ZIP_ER_CRC, " Unknown error"},
    {"Internal", ZIP_ER_INTERNAL, " Unknown error"},
    {"NoSuchEntry", ZIP_ER_NOENT, " Unknown error"},
};
INSTANTIATE_TEST_SUITE_P(Codes, ArchiveReaderErrorTest, ::testing::ValuesIn(kErrorCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ArchiveReaderError, OperatingSystemErrorIsASystemErrorWithTheOperationAsText) {
  // For these three codes the second argument counts: it is the errno behind the failure and
  // decides what is thrown.
  for (int zipError : {ZIP_ER_READ, ZIP_ER_SEEK, ZIP_ER_OPEN}) {
    try {
      QKArchiveReader::raiseError(zipError, EACCES, "Unable to read the file:");
    } catch (const std::system_error& error) {
      // The exception must carry the errno that was passed in, not the number of the zip library,
      // so that its meaning as a system error is kept.
      EXPECT_EQ(error.code(), std::error_code(EACCES, std::generic_category()));
      // Only the beginning is compared, since the system's own wording for the error differs
      // between platforms.
      EXPECT_TRUE(startsWith(error.what(), "Unable to read the file:")) << error.what();
    }
  }
}

}  // namespace
