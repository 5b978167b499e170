#include "package/QKKeyDictionary.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>

#include "QKBuildSettings.h"
#include "base/QKDebugLog.h"
#include "package/QKModelLoadState.h"

namespace {

// Rebuilt once on the main thread before the loading thread exists, then only read.
QKKeyNameMap gNameToId;

// The names of gNameToId by id: arrays that point into the map's keys rather than a second
// map of copies (a node and often a text for every name, made and freed with every load).
// The ids of "Keys.pack" are its line numbers, so nearly every id has its place in a direct
// array; the few others (from maps made by hand) are kept sorted beside it.
class IdIndex {
 public:
  void build(const QKKeyNameMap& names) {
    int largest = -1;
    for (const auto& [name, id] : names) largest = std::max(largest, id);
    const std::size_t used = largest < 0 ? 0 : static_cast<std::size_t>(largest) + 1;
    reach_ = static_cast<std::uint32_t>(used);
    const std::size_t direct = std::min(used, 2 * names.size() + kDirectSlack);
    byId_.assign(direct, nullptr);
    others_.clear();
    for (const auto& [name, id] : names) {
      if (id >= 0 && static_cast<std::size_t>(id) < direct) {
        byId_[static_cast<std::size_t>(id)] = &name;
      } else {
        others_.push_back({id, &name});
      }
    }
    std::sort(others_.begin(), others_.end(), [](const Entry& a, const Entry& b) { return a.id < b.id; });
  }
  // Null when no name has that id.
  const std::string* find(int id) const {
    if (id >= 0 && static_cast<std::size_t>(id) < byId_.size()) return byId_[static_cast<std::size_t>(id)];
    auto found = std::lower_bound(others_.begin(), others_.end(), id,
                                  [](const Entry& entry, int wanted) { return entry.id < wanted; });
    return found != others_.end() && found->id == id ? found->name : nullptr;
  }
  // One more than the largest id.
  std::uint32_t reach() const { return reach_; }

 private:
  static constexpr std::size_t kDirectSlack = 64;
  struct Entry {
    int id;
    const std::string* name;
  };
  // Every name is a key of gNameToId, which stays put until the next build.
  std::vector<const std::string*> byId_;
  std::vector<Entry> others_;
  std::uint32_t reach_ = 0;
};
IdIndex gIdIndex;

// The names of gNameToId in an open-addressing table: every unpack looks a few names up for
// each attribute of each model, so the lookup is the load's most frequent operation.
class NameIndex {
 public:
  void build(const QKKeyNameMap& names) {
    std::size_t capacity = 16;
    while (capacity < 2 * names.size()) capacity *= 2;
    slots_.assign(capacity, Slot{});
    mask_ = capacity - 1;
    for (const auto& [name, id] : names) {
      const std::uint64_t hash = hashOf(name.data(), name.size());
      std::size_t at = static_cast<std::size_t>(hash) & mask_;
      while (slots_[at].name != nullptr) at = (at + 1) & mask_;
      slots_[at] = {hash, &name, id};
    }
  }

  int find(const std::string& name) const {
    if (slots_.empty()) return -1;
    const std::uint64_t hash = hashOf(name.data(), name.size());
    for (std::size_t at = static_cast<std::size_t>(hash) & mask_;; at = (at + 1) & mask_) {
      const Slot& slot = slots_[at];
      if (slot.name == nullptr) return -1;
      if (slot.hash == hash && sameText(*slot.name, name)) return slot.id;
    }
  }

 private:
  struct Slot {
    std::uint64_t hash = 0;
    const std::string* name = nullptr;  // a key of gNameToId, which stays put until the next build
    int id = -1;
  };

  static std::uint64_t load64(const char* bytes) {
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
  }
  static std::uint32_t load32(const char* bytes) {
    std::uint32_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
  }

  // The last 0 to 7 bytes as one number; overlapping loads where there are 4 or more.
  static std::uint64_t tailOf(const char* bytes, std::size_t size) {
    if (size >= 4) return static_cast<std::uint64_t>(load32(bytes)) << 32 | load32(bytes + size - 4);
    if (size == 0) return 0;
    const auto byte = [bytes](std::size_t at) {
      return static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[at]));
    };
    return byte(0) << 16 | byte(size / 2) << 8 | byte(size - 1);
  }

  // Eight bytes at a time, multiplied and folded: names are short texts.
  static std::uint64_t hashOf(const char* bytes, std::size_t size) {
    constexpr std::uint64_t kMultiplier = 0x9e3779b97f4a7c15ULL;
    std::uint64_t hash = size * kMultiplier;
    for (; size >= 8; bytes += 8, size -= 8) {
      hash = (hash ^ load64(bytes)) * kMultiplier;
      hash ^= hash >> 29;
    }
    hash = (hash ^ tailOf(bytes, size)) * kMultiplier;
    return hash ^ (hash >> 32);
  }

  static bool sameText(const std::string& a, const std::string& b) {
    std::size_t size = a.size();
    if (size != b.size()) return false;
    const char* x = a.data();
    const char* y = b.data();
    for (; size >= 8; x += 8, y += 8, size -= 8) {
      if (load64(x) != load64(y)) return false;
    }
    // The tail's number holds all of its bytes.
    return tailOf(x, size) == tailOf(y, size);
  }

  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
};
NameIndex gNameIndex;

std::string emptyUserId() { return {}; }
QKKeysUserIdSource gUserIdSource = &emptyUserId;

// The table the pack maps read once a dictionary has been built.
class DictionaryTable final : public QKKeyTable {
 public:
  int findKeyId(const std::string& name) const override { return gNameIndex.find(name); }
  bool hasKeyId(int id) const override { return gIdIndex.find(id) != nullptr; }
  std::uint32_t keyIdReach() const override { return gIdIndex.reach(); }
};
const DictionaryTable gTable;

// Stored "Keys.pack" bytes and their text differ by the scramble key, both ways alike.
void scramble(std::uint8_t* bytes, std::size_t length) {
  std::array<std::uint8_t, 64> key{};
  makeKeysScrambleKey(key);
  // Eight bytes at a time: the key's length is a multiple of eight.
  static_assert(sizeof key % sizeof(std::uint64_t) == 0);
  std::size_t i = 0;
  for (; i + sizeof(std::uint64_t) <= length; i += sizeof(std::uint64_t)) {
    std::uint64_t word;
    std::uint64_t keyWord;
    std::memcpy(&word, bytes + i, sizeof word);
    std::memcpy(&keyWord, key.data() + i % key.size(), sizeof keyWord);
    word ^= keyWord;
    std::memcpy(bytes + i, &word, sizeof word);
  }
  for (; i < length; ++i) bytes[i] ^= key[i % key.size()];
}

std::uint32_t scrambleSeed(const std::string& userId) {
  // Read the way a formatted stream extraction does: leading blanks skipped, a sign
  // accepted, an overflow clamped, no number at all gives 0.
  std::istringstream stream(userId);
  int number = 0;
  stream >> number;
  if (number != 0) return static_cast<std::uint32_t>(number);
  return static_cast<std::uint32_t>(
      crc32(0L, reinterpret_cast<const Bytef*>(userId.data()), static_cast<uInt>(userId.size())));
}

}  // namespace

std::string keyNameFor(int id) {
  const std::string* name = gIdIndex.find(id);
  if (!name) throw std::out_of_range("no key name has the id " + std::to_string(id));
  return *name;
}

void setKeysUserIdSource(QKKeysUserIdSource source) { gUserIdSource = source ? source : &emptyUserId; }

void makeKeysScrambleKey(std::array<std::uint8_t, 64>& key) {
  // The key of the last "User ID" seen on this thread: seeding the generator walks its whole
  // state, and a program (or a test run) that loads again mostly has the same "User ID".
  thread_local std::string lastUserId;
  thread_local std::optional<std::array<std::uint8_t, 64>> lastKey;
  std::string userId = gUserIdSource();
  if (!lastKey || userId != lastUserId) {
    std::mt19937 generator(scrambleSeed(userId));
    std::array<std::uint8_t, 64> made{};
    for (std::size_t i = 0; i < made.size(); ++i) {
      made[i] = static_cast<std::uint8_t>(qk::buildsettings::kKeysScrambleTable[i] ^ (generator() & 0xFFu));
    }
    lastKey = made;
    lastUserId = std::move(userId);
  }
  key = *lastKey;
}

QKKeyNameMap readKeysDictionary(const std::uint8_t* data, std::size_t length, std::size_t maxKeys) {
  std::vector<std::uint8_t> text(data, data + length);
  scramble(text.data(), text.size());
  // Counted first: a hostile list must not fill a map before it is refused.
  std::size_t lines = 1;
  for (std::size_t at = 0; at < length; ++lines) {
    const void* feed = std::memchr(text.data() + at, '\n', length - at);
    if (!feed) break;
    at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(feed) - text.data()) + 1;
  }
  if (lines > maxKeys) {
    throw QKLoadLimitError("Load limit reached: more than " + std::to_string(maxKeys) + " keys");
  }

  // Lines are cut at line feeds only; a carriage return stays part of the name. A text
  // that ends with a line feed has one more, empty, line, and empty data is one empty line.
  const auto* chars = reinterpret_cast<const char*>(text.data());
  QKKeyNameMap names;
  names.reserve(lines);
  int lineNumber = 0;
  for (std::size_t start = 0;;) {
    const void* feed = start < length ? std::memchr(chars + start, '\n', length - start) : nullptr;
    const std::size_t end = feed ? static_cast<std::size_t>(static_cast<const char*>(feed) - chars) : length;
    names.emplace(std::string(chars + start, end - start), lineNumber++);
    if (!feed) break;
    start = end + 1;
  }
  return names;
}

void rebuildKeyDictionary(QKKeyNameMap map) {
  gNameToId = std::move(map);
  gNameIndex.build(gNameToId);
  gIdIndex.build(gNameToId);
  installKeyTable(&gTable);
}

bool hasFixedKeyIds(const QKKeyNameMap& map) {
  for (const QKFixedKey& fixed : kFixedKeyIds) {
    auto found = map.find(fixed.name);
    if (found == map.end() || found->second != fixed.id) return false;
  }
  return true;
}

std::vector<std::string> layOutKeyNames(const std::set<std::string>& names) {
  std::vector<std::string> lines;
  auto isFixed = [](const std::string& name) {
    for (const QKFixedKey& fixed : kFixedKeyIds) {
      if (stringEquals(name, fixed.name)) return true;
    }
    return false;
  };
  for (const QKFixedKey& fixed : kFixedKeyIds) {
    if (lines.size() <= static_cast<std::size_t>(fixed.id)) lines.resize(fixed.id + 1);
    lines[fixed.id] = fixed.name;
  }
  std::size_t line = 0;
  for (const std::string& name : names) {
    if (name.empty() || isFixed(name)) continue;
    while (line < lines.size() && !lines[line].empty()) ++line;
    if (line == lines.size()) lines.emplace_back();
    lines[line] = name;
  }
  return lines;
}

std::vector<std::string> rebuildKeyDictionaryFor(const std::set<std::string>& names) {
  std::vector<std::string> lines = layOutKeyNames(names);
  QKKeyNameMap map;
  for (std::size_t i = 0; i < lines.size(); ++i) map.emplace(lines[i], static_cast<int>(i));
  rebuildKeyDictionary(std::move(map));
  return lines;
}

std::vector<std::uint8_t> writeKeysDictionary(const std::vector<std::string>& lines) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].find('\n') != std::string::npos) {
      throw std::invalid_argument("A key name cannot hold a line feed");
    }
    if (i > 0) bytes.push_back('\n');
    bytes.insert(bytes.end(), lines[i].begin(), lines[i].end());
  }
  scramble(bytes.data(), bytes.size());
  return bytes;
}
