#include "engine/platform/UserDefault.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <pugixml.hpp>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/QKDebugLog.h"
#include "engine/platform/FileUtils.h"

namespace engine {
namespace {

constexpr const char* kFileName = "UserDefault.xml";
constexpr const char* kRootElement = "userDefault";
constexpr const char* kEntryElement = "entry";
constexpr const char* kKeyAttribute = "key";
constexpr const char* kValueAttribute = "value";

std::unique_ptr<UserDefault> gUserDefault;
std::string gPathOverride;
bool gWritable = true;
// The line of the last flush that failed; empty once one succeeds. Kept across stores, so that
// a failure that lasts (a full disk) is said once, not at every save.
std::string gFlushFailure;
UserDefault::WriteWatcher gWriteWatcher = nullptr;
std::size_t gMaxFileBytes = SIZE_MAX;
UserDefault::EntryBound gEntryBound = nullptr;

// pugixml keeps texts as C strings, so a NUL would end the text on disk anyway; ending
// it in memory too keeps what is read back equal to what was written.
std::string_view upToFirstNul(std::string_view text) { return text.substr(0, text.find('\0')); }

// The store's file as it is written: through a buffer, in pieces of the file writer. Long runs of
// a value that need no escape go to the writer as they lie in the value, without a copy.
class FileText {
 public:
  explicit FileText(const FileUtils::PieceWriter& writer) : writer_(writer) {}

  void append(std::string_view text) {
    if (text.size() >= kDirectBytes) {
      flush();
      if (ok_) ok_ = writer_(text);
      return;
    }
    if (used_ + text.size() > kBufferBytes) flush();
    std::memcpy(buffer_.data() + used_, text.data(), text.size());
    used_ += text.size();
  }

  // The text as an XML attribute's value in single quotes: the markup characters as entities,
  // and every control character as a character reference, since a parser reads a raw tab or line
  // break in an attribute as a blank. Single quotes, since the long values are JSON, full of double
  // quotes and nearly without single ones: such a value is written in one piece.
  void appendAttributeValue(std::string_view text) {
    std::size_t plain = 0;
    for (std::size_t at = nextEscaped(text, 0); at < text.size(); at = nextEscaped(text, at + 1)) {
      append(text.substr(plain, at - plain));
      plain = at + 1;
      const auto c = static_cast<unsigned char>(text[at]);
      switch (c) {
        case '&':
          append("&amp;");
          break;
        case '<':
          append("&lt;");
          break;
        case '>':
          append("&gt;");
          break;
        case '\'':
          append("&apos;");
          break;
        default: {
          char reference[6] = {'&', '#'};
          std::size_t length = 2;
          if (c >= 10) reference[length++] = static_cast<char>('0' + c / 10);
          reference[length++] = static_cast<char>('0' + c % 10);
          reference[length++] = ';';
          append(std::string_view(reference, length));
        }
      }
    }
    append(text.substr(plain));
  }

  // Writes what the buffer holds; false once a write failed.
  bool flush() {
    if (ok_ && used_ != 0) ok_ = writer_(std::string_view(buffer_.data(), used_));
    used_ = 0;
    return ok_;
  }

 private:
  // On the stack: a block of the allocator of this size, made and freed at every save, would
  // move the allocator's bounds between its heap and its mapped blocks.
  static constexpr std::size_t kBufferBytes = 32 * 1024;
  static constexpr std::size_t kDirectBytes = 8 * 1024;

  static bool escaped(unsigned char c) { return c < 0x20 || c == '&' || c == '<' || c == '>' || c == '\''; }

  // Where the first character at or after `from` that needs an escape is; the text's size when
  // none does. Eight characters at a time: a word with none of them is passed at once.
  static std::size_t nextEscaped(std::string_view text, std::size_t from) {
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    constexpr std::uint64_t kHigh = 0x8080808080808080u;
    // Whether a byte of `word` is zero (exact for the word as a whole).
    auto hasZero = [](std::uint64_t word) { return ((word - kOnes) & ~word & kHigh) != 0; };
    std::size_t at = from;
#if defined(__SSE2__)
    // Sixteen at a time where the processor compares them at once, up to a block that holds one.
    const __m128i control = _mm_set1_epi8(0x1f);
    for (; at + 16 <= text.size(); at += 16) {
      const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at));
      const __m128i marks = _mm_or_si128(
          _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(chars, control), chars), _mm_cmpeq_epi8(chars, _mm_set1_epi8('&'))),
          _mm_or_si128(
              _mm_or_si128(_mm_cmpeq_epi8(chars, _mm_set1_epi8('<')), _mm_cmpeq_epi8(chars, _mm_set1_epi8('>'))),
              _mm_cmpeq_epi8(chars, _mm_set1_epi8('\''))));
      if (_mm_movemask_epi8(marks) != 0) break;
    }
#endif
    for (; at + 8 <= text.size(); at += 8) {
      std::uint64_t word;
      std::memcpy(&word, text.data() + at, 8);
      const bool control = ((word - 0x20 * kOnes) & ~word & kHigh) != 0;
      if (control || hasZero(word ^ ('&' * kOnes)) || hasZero(word ^ ('<' * kOnes)) || hasZero(word ^ ('>' * kOnes)) ||
          hasZero(word ^ ('\'' * kOnes))) {
        break;
      }
    }
    for (; at < text.size(); ++at) {
      if (escaped(static_cast<unsigned char>(text[at]))) return at;
    }
    return text.size();
  }

  const FileUtils::PieceWriter& writer_;
  std::array<char, kBufferBytes> buffer_;
  std::size_t used_ = 0;
  bool ok_ = true;
};

// The entries of a store file laid out as the store writes it (the declaration, the root, and
// entries of a key and a value in quotes), read in one pass without a document: a document's
// node for each of a million small entries costs seconds. False for any other text (another
// writer's layout, a hand edit, damage), which is then left as it was for the XML parser; the
// layout read here is a part of XML that the parser reads to the same entries.
class StoreLayout {
 public:
  StoreLayout(char* text, std::size_t size) : begin_(text), at_(text), end_(text + size) {}

  bool read(std::vector<UserDefault::FileEntry>& entries) {
    constexpr std::string_view kDeclaration = "<?xml version=\"1.0\"?>";
    take(kDeclaration);  // when the file has one
    skipBlanks();
    if (!take("<userDefault")) return false;
    skipBlanks();
    if (take("/>")) return atTheEnd();
    if (!take(">")) return false;
    // The entries whose key or value holds a reference, decoded once the whole text is known to
    // be of the layout: until then the text stays as the parser would read it.
    std::vector<std::size_t> referring;
    for (;;) {
      skipBlanks();
      if (take("</userDefault>")) break;
      UserDefault::FileEntry entry;
      bool refers = false;
      if (!take("<entry") || skipBlanks() == 0 || !take("key=") || !quoted(entry.key, refers) || skipBlanks() == 0 ||
          !take("value=") || !quoted(entry.value, refers)) {
        return false;
      }
      skipBlanks();
      if (!take("/>")) return false;
      if (refers) referring.push_back(entries.size());
      entries.push_back(entry);
    }
    if (!atTheEnd()) return false;
    for (const std::size_t index : referring) {
      entries[index].key = decoded(entries[index].key);
      entries[index].value = decoded(entries[index].value);
    }
    return true;
  }

 private:
  static bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

  std::size_t skipBlanks() {
    const char* const from = at_;
    while (at_ != end_ && blank(*at_)) ++at_;
    return static_cast<std::size_t>(at_ - from);
  }

  bool take(std::string_view text) {
    if (static_cast<std::size_t>(end_ - at_) < text.size() || std::memcmp(at_, text.data(), text.size()) != 0) {
      return false;
    }
    at_ += text.size();
    return true;
  }

  bool atTheEnd() {
    skipBlanks();
    return at_ == end_;
  }

  // The length of the reference at `at` that the parser decodes to one character (the markup
  // characters by name, a character below 128 by its decimal number), and that character; 0 for
  // any other.
  static std::size_t reference(const char* at, const char* end, char& character) {
    static constexpr std::pair<std::string_view, char> kNamed[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&apos;", '\''}, {"&quot;", '"'}};
    const std::string_view text(at, static_cast<std::size_t>(end - at));
    for (const auto& [name, named] : kNamed) {
      if (text.starts_with(name)) {
        character = named;
        return name.size();
      }
    }
    if (!text.starts_with("&#")) return 0;
    int number = 0;
    std::size_t length = 2;
    for (; length < text.size() && length < 5 && text[length] >= '0' && text[length] <= '9'; ++length) {
      number = number * 10 + (text[length] - '0');
    }
    if (length == 2 || length == text.size() || text[length] != ';' || number < 1 || number > 127) return 0;
    character = static_cast<char>(number);
    return length + 1;
  }

  // Where the first byte at or after `from` is the quote, a reference's '&', a '<' or a control
  // character; `end` when none is.
  static const char* nextMark(const char* from, const char* end, char quote) {
    const char* at = from;
#if defined(__SSE2__)
    const __m128i control = _mm_set1_epi8(0x1f);
    for (; end - at >= 16; at += 16) {
      const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
      const __m128i marks = _mm_or_si128(
          _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(chars, control), chars),
                       _mm_cmpeq_epi8(chars, _mm_set1_epi8(quote))),
          _mm_or_si128(_mm_cmpeq_epi8(chars, _mm_set1_epi8('&')), _mm_cmpeq_epi8(chars, _mm_set1_epi8('<'))));
      if (_mm_movemask_epi8(marks) != 0) break;
    }
#endif
    for (; at != end; ++at) {
      const auto c = static_cast<unsigned char>(*at);
      if (c < 0x20 || c == static_cast<unsigned char>(quote) || c == '&' || c == '<') return at;
    }
    return end;
  }

  // A value in single or double quotes, as it lies; `refers` set when it holds a reference. False
  // for what the parser would read otherwise: a blank or control character (made a space, or kept
  // as it is), another reference, a '<', no closing quote.
  bool quoted(std::string_view& text, bool& refers) {
    if (at_ == end_ || (*at_ != '\'' && *at_ != '"')) return false;
    const char quote = *at_++;
    const char* const from = at_;
    for (;;) {
      at_ = nextMark(at_, end_, quote);
      if (at_ == end_) return false;
      if (*at_ == quote) break;
      char character = 0;
      const std::size_t length = *at_ == '&' ? reference(at_, end_, character) : 0;
      if (length == 0) return false;
      refers = true;
      at_ += length;
    }
    text = std::string_view(from, static_cast<std::size_t>(at_ - from));
    ++at_;
    return true;
  }

  // The text with its references decoded where it lies: the decoded text is never longer.
  std::string_view decoded(std::string_view text) {
    char* const from = begin_ + (text.data() - begin_);
    const char* const end = from + text.size();
    char* to = from;
    for (const char* at = from; at != end;) {
      const char* const mark = std::find(at, end, '&');
      if (to != at) std::memmove(to, at, static_cast<std::size_t>(mark - at));
      to += mark - at;
      at = mark;
      if (at == end) break;
      char character = 0;
      at += reference(at, end, character);
      *to++ = character;
    }
    return std::string_view(from, static_cast<std::size_t>(to - from));
  }

  char* const begin_;
  const char* at_;
  const char* const end_;
};

// "UserDefault.xml.damaged-20240131-235959": a name beside the store that says what it
// is and when it was found; "-2", "-3" and so on follow when the name is taken, so that no
// copy kept before is replaced.
std::string damagedCopyPath(const std::string& path) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  const std::string name = path + ".damaged-" + stamp;
  std::string free = name;
  struct stat info {};
  for (int n = 2; ::lstat(free.c_str(), &info) == 0; ++n) free = name + "-" + std::to_string(n);
  return free;
}

// Copies the file to a new name, never over an existing file, and syncs the copy; 0 or the
// errno of the failure, with nothing left at the new name.
int copyToNewFile(const std::string& from, const std::string& to) {
  std::vector<std::uint8_t> bytes;
  if (const int failure = FileUtils::readFileAtPath(from, bytes); failure != 0) return failure;
  const int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  int failure = 0;
  for (std::size_t done = 0; done < bytes.size() && failure == 0;) {
    const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (written < 0 && errno != EINTR) failure = errno;
    if (written > 0) done += static_cast<std::size_t>(written);
  }
  if (failure == 0 && ::fsync(fd) != 0) failure = errno;
  if (::close(fd) != 0 && failure == 0) failure = errno;
  if (failure != 0) ::unlink(to.c_str());
  return failure;
}

}  // namespace

UserDefault* UserDefault::getInstance() {
  if (!gUserDefault) {
    gUserDefault.reset(new UserDefault(getXMLFilePath()));
    gUserDefault->load();
  }
  return gUserDefault.get();
}

void UserDefault::destroyInstance() { gUserDefault.reset(); }

bool UserDefault::flushIfMade() { return gUserDefault && gUserDefault->flush(); }

std::string UserDefault::getXMLFilePath() {
  if (!gPathOverride.empty()) return gPathOverride;
  std::string folder = FileUtils::getInstance()->getWritablePath();
  return folder.empty() ? std::string() : folder + kFileName;
}

void UserDefault::setXMLFilePath(const std::string& fullPath) {
  destroyInstance();
  gPathOverride = fullPath;
}

void UserDefault::setWritable(bool writable) { gWritable = writable; }

bool UserDefault::isWritable() { return gWritable; }

UserDefault::UserDefault(std::string filePath) : filePath_(std::move(filePath)) {}

std::string UserDefault::getStringForKey(std::string_view key, const std::string& defaultValue) const {
  auto found = values_.find(key);
  return found == values_.end() ? defaultValue : found->second;
}

int UserDefault::getIntegerForKey(std::string_view key, int defaultValue) const {
  auto found = values_.find(key);
  if (found == values_.end()) return defaultValue;
  const std::string& text = found->second;
  int value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() ? value : defaultValue;
}

bool UserDefault::getBoolForKey(std::string_view key, bool defaultValue) const {
  auto found = values_.find(key);
  if (found == values_.end()) return defaultValue;
  if (found->second == "true") return true;
  if (found->second == "false") return false;
  return defaultValue;
}

void UserDefault::setStringForKey(std::string_view key, std::string_view value) {
  values_.insert_or_assign(std::string(upToFirstNul(key)), std::string(upToFirstNul(value)));
}

void UserDefault::takeStringForKey(std::string_view key, std::string&& value) {
  value.resize(upToFirstNul(value).size());
  values_.insert_or_assign(std::string(upToFirstNul(key)), std::move(value));
}

std::string* UserDefault::valueToRewrite(std::string_view key) {
  auto found = values_.find(key);
  return found == values_.end() ? nullptr : &found->second;
}

void UserDefault::setIntegerForKey(std::string_view key, int value) { setStringForKey(key, std::to_string(value)); }

void UserDefault::setBoolForKey(std::string_view key, bool value) { setStringForKey(key, value ? "true" : "false"); }

void UserDefault::deleteValueForKey(std::string_view key) {
  auto found = values_.find(upToFirstNul(key));
  if (found != values_.end()) values_.erase(found);
}

std::size_t UserDefault::numberedKeyCount(std::string_view prefix) const {
  std::size_t count = 0;
  // The keys that start with the prefix follow one another in the map's order.
  for (auto entry = values_.lower_bound(prefix);
       entry != values_.end() && std::string_view(entry->first).substr(0, prefix.size()) == prefix; ++entry) {
    const std::string_view number = std::string_view(entry->first).substr(prefix.size());
    if (!number.empty() && number.find_first_not_of("0123456789") == std::string_view::npos) ++count;
  }
  return count;
}

void UserDefault::setWriteWatcher(WriteWatcher watcher) { gWriteWatcher = watcher; }

void UserDefault::setMaxFileBytes(std::size_t bytes) { gMaxFileBytes = bytes; }

void UserDefault::setEntryBound(EntryBound bound) { gEntryBound = bound; }

bool UserDefault::writeFile() const {
  if (gWriteWatcher != nullptr) gWriteWatcher(true);
  const bool written = FileUtils::getInstance()->writePiecesToFile(
      [this](const FileUtils::PieceWriter& writer) { return writeText(writer); }, filePath_);
  const int failure = errno;
  if (gWriteWatcher != nullptr) gWriteWatcher(false);
  errno = failure;
  return written;
}

bool UserDefault::flush() {
  if (!gWritable) return false;
  std::string failure;
  if (filePath_.empty()) {
    failure = "[UserDefault] no folder for save data: the store is not saved";
  } else if (!unreadable_.empty()) {
    // The store's start said so in its line: the file is left as it is, and nothing more is said.
    return false;
  } else if (!writeFile()) {
    const std::string reason = std::strerror(errno);
    // A first save that fails leaves no file: none is kept.
    struct stat info {};
    const bool earlierSave = ::stat(filePath_.c_str(), &info) == 0 && S_ISREG(info.st_mode);
    failure = "[UserDefault] could not save " + filePath_ + ": " + reason +
              (earlierSave ? "; it keeps its last save" : "; there is no earlier save, so nothing is kept yet") +
              ", and later saves retry (said again only for another failure)";
  }
  if (failure.empty()) {
    gFlushFailure.clear();
    return true;
  }
  if (failure != gFlushFailure) debugLogWhole("%s", failure.c_str());
  gFlushFailure = std::move(failure);
  return false;
}

std::string UserDefault::keepCopyAside(std::string& failure) const {
  if (filePath_.empty()) {
    failure = "the store has no file";
    return std::string();
  }
  if (!gWritable) {
    failure = "this copy of the program does not write the save data";
    return std::string();
  }
  const std::string aside = damagedCopyPath(filePath_);
  // A second name for the file costs no space, and every save puts a new file in place of the
  // old one, so the kept one stays as it is. File systems without such names get a copy.
  if (::link(filePath_.c_str(), aside.c_str()) == 0) return aside;
  if (const int copyFailure = copyToNewFile(filePath_, aside); copyFailure != 0) {
    failure = std::strerror(copyFailure);
    return std::string();
  }
  return aside;
}

bool UserDefault::writeText(const FileUtils::PieceWriter& writer) const {
  // Written by hand: a document object would copy every value, and its writer passes them out a
  // few bytes at a time; settings texts run to tens of MiB, and go to the file as they lie.
  FileText text(writer);
  text.append("<?xml version=\"1.0\"?>\n");
  if (values_.empty()) {
    text.append("<userDefault />\n");
    return text.flush();
  }
  text.append("<userDefault>\n");
  for (const auto& [key, value] : values_) {
    text.append("\t<entry key='");
    text.appendAttributeValue(key);
    text.append("' value='");
    text.appendAttributeValue(value);
    text.append("' />\n");
  }
  text.append("</userDefault>\n");
  return text.flush();
}

void UserDefault::load() {
  if (filePath_.empty()) return;
  // What a kill in the middle of a save left beside the file.
  FileUtils::getInstance()->removeStaleTemporaryFiles(filePath_);
  std::string problem;
  // A file larger than any save writes is refused by its size, before a byte of it is read.
  struct stat info {};
  if (::stat(filePath_.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
      static_cast<std::uint64_t>(info.st_size) > gMaxFileBytes) {
    problem = "it is " + std::to_string(info.st_size) + " bytes, more than the " + std::to_string(gMaxFileBytes) +
              " bytes a save writes";
  }
  std::vector<std::uint8_t> bytes;
  pugi::xml_document document;
  std::vector<FileEntry> entries;
  if (problem.empty()) {
    const int readFailure = FileUtils::readFileAtPath(filePath_, bytes);
    if (readFailure == ENOENT) return;  // the first run
    if (readFailure != 0) {
      // Not damaged, only out of reach (permissions, a folder in its place): the player runs
      // with an empty store, and its saves must not replace the file it could not read.
      unreadable_ = std::strerror(readFailure);
      debugLogWhole("[UserDefault] %s cannot be read (%s): starting empty, and the store is not saved over it",
                    filePath_.c_str(), unreadable_.c_str());
      return;
    }
    // The entries, as views of the bytes: a file of the store's own layout read directly,
    // any other parsed where it lies (the bytes live as long as the document).
    if (!StoreLayout(reinterpret_cast<char*>(bytes.data()), bytes.size()).read(entries)) {
      entries.clear();
      pugi::xml_parse_result parsed =
          document.load_buffer_inplace(bytes.data(), bytes.size(), pugi::parse_default, pugi::encoding_utf8);
      if (!parsed) {
        problem = std::string(parsed.description()) + " at byte " + std::to_string(parsed.offset);
      } else if (!document.child(kRootElement)) {
        problem = "not a user-defaults file";
      }
      for (pugi::xml_node entry : document.child(kRootElement).children(kEntryElement)) {
        pugi::xml_attribute key = entry.attribute(kKeyAttribute);
        if (key) entries.push_back({key.value(), entry.attribute(kValueAttribute).value()});
      }
    }
  }
  if (!problem.empty()) {
    // The next flush would replace the file: move it aside first, so that a save damaged
    // by another program or a disk fault can still be recovered by hand.
    if (!gWritable) {
      debugLogWhole("[UserDefault] %s is damaged (%s): starting empty", filePath_.c_str(), problem.c_str());
      return;
    }
    std::string aside = damagedCopyPath(filePath_);
    if (std::rename(filePath_.c_str(), aside.c_str()) == 0) {
      debugLogWhole("[UserDefault] %s is damaged (%s): moved to %s, starting empty", filePath_.c_str(), problem.c_str(),
                    aside.c_str());
    } else {
      debugLogWhole("[UserDefault] %s is damaged (%s) and could not be moved aside (%s): starting empty",
                    filePath_.c_str(), problem.c_str(), std::strerror(errno));
    }
    return;
  }

  const std::string leftOut = gEntryBound != nullptr ? gEntryBound(entries) : std::string();
  for (const FileEntry& entry : entries) {
    if (entry.kept) values_.insert_or_assign(std::string(entry.key), std::string(entry.value));
  }
  if (leftOut.empty()) return;
  // The file keeps them: it is kept aside as it is before a save writes the store without them.
  std::string failure;
  const std::string aside = keepCopyAside(failure);
  const std::string outcome =
      !aside.empty() ? "the file is kept as " + aside : "the file cannot be kept aside (" + failure + ")";
  debugLogWhole("[UserDefault] %s holds %s: %s, and the game starts without them", filePath_.c_str(), leftOut.c_str(),
                outcome.c_str());
}

}  // namespace engine
