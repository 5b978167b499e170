#include "script/host/QKScriptJsonCost.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// --- what the engine's cells and blocks take (SpiderMonkey 102, 64-bit) -----------------------

// A block of the allocator for `bytes`: its chunk, header and rounding included.
std::uint64_t blockBytes(std::uint64_t bytes) { return std::max<std::uint64_t>(32, (bytes + 8 + 15) / 16 * 16); }

// An object cell: a header of three words and the fixed slots of its kind (0, 2, 4, 8, 12, 16).
std::uint64_t objectCellBytes(std::uint64_t members) {
  const std::uint64_t slots = members == 0    ? 0
                              : members <= 2  ? 2
                              : members <= 4  ? 4
                              : members <= 8  ? 8
                              : members <= 12 ? 12
                                              : 16;
  return 24 + 8 * slots;
}

// An array cell: its elements inside the cell up to 14 (after a header of two words), an empty one
// of the kind for six; longer ones outside it.
std::uint64_t arrayCellBytes(std::uint64_t elements) {
  if (elements == 0) return 88;
  if (elements <= 2) return 56;
  if (elements <= 6) return 88;
  if (elements <= 10) return 120;
  if (elements <= 14) return 152;
  return 40;
}

// The elements of a longer array, with their header of two words. Past a mebi-element the engine
// rounds the room up to buckets that grow by a few mebi-elements or up to a fifth: a quarter more
// (or the next mebi-element) is above every bucket.
std::uint64_t arrayElementBytes(std::uint64_t elements) {
  if (elements <= 14) return 0;
  constexpr std::uint64_t kMebi = 1u << 20;
  std::uint64_t room = elements + 2;
  if (room > kMebi) room = std::max(room + room / 4, (room + kMebi - 1) / kMebi * kMebi);
  return blockBytes(8 * room);
}

// A string cell (up to 16 bytes of characters in place, up to 23 in a larger cell), and the block
// of its characters when they do not fit in it. An atom (a member name) keeps its hash beside.
std::uint64_t stringCellBytes(std::uint64_t units, unsigned width) {
  const std::uint64_t bytes = units * width;
  return bytes <= 16 ? 24 : bytes <= 23 ? 32 : 24;
}
std::uint64_t stringCharsBytes(std::uint64_t units, unsigned width) {
  return units * width <= 23 ? 0 : blockBytes(units * width + width);
}
std::uint64_t atomCellBytes(std::uint64_t units, unsigned width) { return stringCellBytes(units, width) + 8; }

// Cells lie in arenas of 4 KiB, each with a header: the heap the cells of one size take.
constexpr std::uint64_t kArenaBytes = 4096;
constexpr std::uint64_t kArenaHeaderBytes = 40;
std::uint64_t arenasBytes(std::uint64_t cells, std::uint64_t cellBytes) {
  const std::uint64_t perArena = (kArenaBytes - kArenaHeaderBytes) / cellBytes;
  return (cells + perArena - 1) / perArena * kArenaBytes;
}

// The members of an object past its 16 fixed slots (room for 8, then a power of two, after a
// header of two words), and a shape of its own (the list of its member names, shared by every
// object made with the same names in the same order).
std::uint64_t memberSlotsBytes(std::uint64_t members) {
  if (members <= 16) return 0;
  return blockBytes(8 * (std::max<std::uint64_t>(8, std::bit_ceil(members - 16)) + 2));
}
// Made one member at a time: a shape for each and maps of their names, up to 256 members; past
// them the engine keeps one table of the names in the object.
std::uint64_t shapeHeapBytes(std::uint64_t members) {
  constexpr std::uint64_t kLinear = 256;
  return 120 + 52 * std::min(members, kLinear) + 24 * (members - std::min(members, kLinear));
}
std::uint64_t shapeTableBytes(std::uint64_t members) { return members > 16 ? blockBytes(80 * members) : 0; }

// The parse's list of the elements of an open array (20 in place, then a power of two from 32) and
// of the members of an open object (pairs of 16 bytes, 10 in place, then from 16). One list of each
// kind serves every depth, kept with the room it grew to; one that grows holds its old room and its
// new at once.
std::uint64_t elementListBytes(std::uint64_t elements) {
  if (elements <= 20) return 0;
  return blockBytes(8 * std::bit_ceil(std::max<std::uint64_t>(elements, 32)));
}
std::uint64_t memberListBytes(std::uint64_t members) {
  if (members <= 10) return 0;
  return blockBytes(16 * std::bit_ceil(std::max<std::uint64_t>(members, 16))) * 3 / 2;
}
constexpr std::uint64_t kListBytes = 256;  // the list itself, at each depth

// The engine's table of atoms, for each one more: a hash table's entries at half load, and its old
// table beside its new one while it grows.
constexpr std::uint64_t kAtomTableBytes = 24;

// What a fresh host holds beside the parse (its own objects, the start-up scripts' functions).
constexpr std::uint64_t kHostBytes = 1u << 20;

// --- texts seen before -------------------------------------------------------------------------

// A set of 64-bit hashes of texts, to count each text once. It grows to a bound; past it, every
// text counts as new (which only counts more).
class SeenTexts {
 public:
  // True when the hash was not seen before.
  bool add(std::uint64_t hash) {
    hash |= 1;  // 0 marks an empty place
    if (count_ * 2 >= slots_.size()) {
      if (slots_.size() >= kMaxSlots) return true;
      grow();
    }
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = static_cast<std::size_t>(hash * 0x9e3779b97f4a7c15u >> 20) & mask;; at = (at + 1) & mask) {
      if (slots_[at] == hash) return false;
      if (slots_[at] == 0) {
        slots_[at] = hash;
        ++count_;
        return true;
      }
    }
  }

 private:
  static constexpr std::size_t kMaxSlots = 1u << 21;  // 16 MiB: far more names than the heap holds
  void grow() {
    std::vector<std::uint64_t> old = std::move(slots_);
    slots_.assign(old.empty() ? 1024 : old.size() * 2, 0);
    count_ = 0;
    for (std::uint64_t hash : old) {
      if (hash != 0) add(hash);
    }
  }
  std::vector<std::uint64_t> slots_;
  std::size_t count_ = 0;
};

constexpr std::uint64_t kHashSeed = 0xcbf29ce484222325u;
constexpr std::uint64_t kHashFactor = 0x100000001b3u;
constexpr std::size_t kLongestHashed = 64;  // longer strings are counted each time

// --- the scan ------------------------------------------------------------------------------------

template <class Char>
class Scan {
 public:
  explicit Scan(std::span<const Char> text) : begin_(text.data()), at_(text.data()), end_(text.data() + text.size()) {}

  QKJsonTextScan run() {
    result_.json = parse();
    if (!result_.json) {
      // What is left is only measured.
      while (at_ < end_) measureOne();
      result_ = QKJsonTextScan{result_.utf8Bytes, result_.nulByte};
      return result_;
    }
    finish();
    return result_;
  }

 private:
  struct Open {
    bool array;
    std::uint64_t count = 0;
    std::uint64_t shape = kHashSeed;  // of an object: a hash of its member names in order
  };

  // One character of text that is no JSON: its UTF-8 bytes, and a NUL noted.
  void measureOne() {
    const unsigned c = *at_;
    if (c == 0 && !result_.nulByte) result_.nulByte = result_.utf8Bytes;
    if constexpr (sizeof(Char) == 1) {
      result_.utf8Bytes += c < 0x80 ? 1 : 2;
      ++at_;
    } else {
      if (c >= 0xd800 && c <= 0xdbff && at_ + 1 < end_ && at_[1] >= 0xdc00 && at_[1] <= 0xdfff) {
        result_.utf8Bytes += 4;
        at_ += 2;
        return;
      }
      result_.utf8Bytes += c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
      ++at_;
    }
  }

  void skipBlanks() {
    while (at_ < end_ && (*at_ == ' ' || *at_ == '\n' || *at_ == '\r' || *at_ == '\t')) {
      ++at_;
      ++result_.utf8Bytes;
    }
  }

  // Steps over `word` (true, false, null).
  bool literal(const char* word) {
    for (; *word != '\0'; ++word, ++at_, ++result_.utf8Bytes) {
      if (at_ == end_ || *at_ != static_cast<unsigned char>(*word)) return false;
    }
    return true;
  }

  // The characters a number is made of.
  static bool inNumber(unsigned c) {
    static constexpr auto kTable = [] {
      std::array<bool, 128> table{};
      for (char c : std::string_view("0123456789.eE+-")) table[static_cast<unsigned char>(c)] = true;
      return table;
    }();
    return c < 128 && kTable[c];
  }

  bool number() {
    const Char* start = at_;
    if (at_ < end_ && *at_ == '-') ++at_;
    while (at_ < end_ && inNumber(*at_)) ++at_;
    result_.utf8Bytes += static_cast<std::size_t>(at_ - start);
    return at_ > start && (start[0] != '-' || at_ - start > 1);
  }

  // In an array, after a number: the numbers that follow it, separated by commas alone (a list of
  // numbers as JSON.stringify writes it), in one run. Stops before a comma that is followed by
  // anything else, so that the comma is read as one.
  void numbersAfter() {
    static constexpr auto kKinds = [] {
      std::array<std::uint8_t, 256> kinds{};
      for (char c : std::string_view("0123456789.eE+-")) kinds[static_cast<unsigned char>(c)] = 1;
      kinds[','] = 2;
      return kinds;
    }();
    const Char* start = at_;
    std::uint64_t commas = 0;
    unsigned last = 0;
    while (at_ < end_) {
      const unsigned c = *at_;
      const unsigned kind = c < 256 ? kKinds[c] : 0;
      if (kind == 0) break;
      commas += kind >> 1;
      last = kind;
      ++at_;
    }
    if (last == 2) {
      --at_;
      --commas;
    }
    open_.back().count += commas;
    result_.utf8Bytes += static_cast<std::size_t>(at_ - start);
  }

#if defined(__SSE2__)
  // Marks the characters that a backslash before them makes an escape of two characters:
  // " \\ / b f n r t (a \\u escape is longer), given the marks of the first two.
  static unsigned twoCharacterEscapes(__m128i chars, __m128i quotes, __m128i backslashes) {
    auto is = [chars](char c) { return _mm_cmpeq_epi8(chars, _mm_set1_epi8(c)); };
    const __m128i marks = _mm_or_si128(_mm_or_si128(_mm_or_si128(quotes, backslashes), _mm_or_si128(is('/'), is('b'))),
                                       _mm_or_si128(_mm_or_si128(is('f'), is('n')), _mm_or_si128(is('r'), is('t'))));
    return static_cast<unsigned>(_mm_movemask_epi8(marks));
  }

  // The marks among 16 (without a call: std::popcount is one where the processor's own count
  // is not assumed).
  static unsigned marksOf(unsigned bits) {
    bits = bits - ((bits >> 1) & 0x5555u);
    bits = (bits & 0x3333u) + ((bits >> 2) & 0x3333u);
    bits = (bits + (bits >> 4)) & 0x0f0fu;
    return (bits + (bits >> 8)) & 0x1fu;
  }
#endif

  static int hexDigit(unsigned c) {
    if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
    return -1;
  }

  struct StringSeen {
    std::uint64_t units = 0;  // UTF-16 units of the string read
    unsigned width = 1;       // 2 when one of them is past Latin-1
    bool escaped = false;
    std::uint64_t hash = kHashSeed;  // of its text, when it is short enough to be counted once
    bool hashed = true;
  };

  // A string, from its opening quote; false when it is not one of JSON. Its counts are kept in
  // locals while it is read (a store to a member would be read back after every character, which
  // may alias it), and given back where it ends.
  bool string(StringSeen* seen) {
    const Char* at = at_ + 1;
    std::uint64_t bytes = 1;  // of UTF-8 read
    std::uint64_t units = 0;
    bool escaped = false;
    unsigned widest = 0;     // of the characters escapes give
    unsigned rawWidest = 0;  // of those the text holds as they are
    const Char* const start = at;
    const Char* const end = end_;
    auto giveBack = [&](bool read) {
      at_ = at;
      result_.utf8Bytes += bytes;
      seen->units += units;
      seen->escaped = seen->escaped || escaped;
      return read;
    };
    for (;;) {
      // The plain run up to the next quote, backslash or control character.
      const Char* run = at;
      if constexpr (sizeof(Char) == 1) {
        std::size_t wide = 0;
        std::size_t passedEscapes = 0;  // of two characters, passed inside the run
        bool stopped = false;           // at the character that ends the run
        // Eight characters at a time: up to the first that ends the run. Each mask's lowest bit
        // marks its first such character (a borrow only marks characters after it), so the
        // lowest of all marks where the run ends.
        constexpr std::uint64_t kOnes = 0x0101010101010101u;
        constexpr std::uint64_t kHigh = 0x8080808080808080u;
        auto zeros = [](std::uint64_t word) { return (word - kOnes) & ~word & kHigh; };
        // The characters past ASCII among those of `word` (one bit each at the top of a byte).
        auto highs = [](std::uint64_t word) { return static_cast<std::size_t>((((word & kHigh) >> 7) * kOnes) >> 56); };
#if defined(__SSE2__)
        // Sixteen at a time where the processor compares them at once.
        const __m128i quote = _mm_set1_epi8('"');
        const __m128i backslash = _mm_set1_epi8('\\');
        const __m128i control = _mm_set1_epi8(0x1f);
        unsigned carried = 0;  // 1 when the block before ended with a backslash that starts an escape
        while (end - at >= 16) {
          const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
          const __m128i quotes = _mm_cmpeq_epi8(chars, quote);
          const __m128i backslashes = _mm_cmpeq_epi8(chars, backslash);
          const __m128i stops =
              _mm_or_si128(_mm_or_si128(quotes, backslashes), _mm_cmpeq_epi8(_mm_min_epu8(chars, control), chars));
          const auto ends = static_cast<unsigned>(_mm_movemask_epi8(stops));
          const auto high = static_cast<unsigned>(_mm_movemask_epi8(chars));
          if ((ends | carried) == 0) {
            if (high != 0) wide += marksOf(high);
            at += 16;
            continue;
          }
          // Escapes of two characters (\" \n and the like, as JSON.stringify writes quotes and
          // line breaks) are passed inside the block, one unit each: ending the run at each of
          // them cost a mispredicted branch and a new load, which in text full of them took as
          // long as the rest of the scan. A block where a backslash follows a backslash, one
          // escapes anything else, or a quote or control character stands unescaped ends the run
          // as before. Always a whole block on (a backslash in its last place escapes the next
          // block's first character), so that no load waits for the one before it.
          const auto starts = static_cast<unsigned>(_mm_movemask_epi8(backslashes));
          const unsigned escapedChars = ((starts << 1) | carried) & 0xffffu;
          const unsigned unpassable = (ends & ~starts & ~escapedChars) | (starts & escapedChars) |
                                      (escapedChars & ~twoCharacterEscapes(chars, quotes, backslashes));
          if (unpassable == 0) {
            passedEscapes += marksOf(starts);
            wide += marksOf(high);
            carried = starts >> 15;
            at += 16;
            continue;
          }
          stopped = true;
          if (carried == 0) {
            const unsigned before = static_cast<unsigned>(std::countr_zero(ends));
            wide += marksOf(high & ((1u << before) - 1));
            at += before;
          }
          break;
        }
        // A backslash that the block before ended with: the run ends at it, and the escape is read
        // one character at a time.
        if (carried != 0) {
          --at;
          --passedEscapes;
          stopped = true;
        }
        escaped = escaped || passedEscapes != 0;
#endif
        while (!stopped && end - at >= 8) {
          std::uint64_t word;
          std::memcpy(&word, at, 8);
          const std::uint64_t ends =
              ((word - 0x20 * kOnes) & ~word & kHigh) | zeros(word ^ ('"' * kOnes)) | zeros(word ^ ('\\' * kOnes));
          if (ends != 0) {
            if constexpr (std::endian::native == std::endian::little) {
              const unsigned before = static_cast<unsigned>(std::countr_zero(ends)) / 8;
              wide += highs(word & ((std::uint64_t{1} << (8 * before)) - 1));
              at += before;
            }
            break;
          }
          wide += highs(word);
          at += 8;
        }
        while (!stopped && at < end) {
          const unsigned c = *at;
          if (c == '"' || c == '\\' || c < 0x20) break;
          wide += c >> 7;
          ++at;
        }
        bytes += static_cast<std::size_t>(at - run) + wide;
        units += static_cast<std::uint64_t>(at - run) - passedEscapes;
      } else {
        while (at < end) {
          const unsigned c = *at;
          if (c == '"' || c == '\\' || c < 0x20) break;
          rawWidest |= c;
          if (c < 0x80) {
            bytes += 1;
          } else if (c < 0x800) {
            bytes += 2;
          } else if (c >= 0xd800 && c <= 0xdbff && at + 1 < end && at[1] >= 0xdc00 && at[1] <= 0xdfff) {
            bytes += 4;
            ++at;
            ++units;
          } else {
            bytes += 3;
          }
          ++at;
          ++units;
        }
      }
      if (at == end) return giveBack(false);
      const unsigned c = *at;
      if (c == '"') break;
      if (c < 0x20) {
        if (c == 0 && !result_.nulByte) result_.nulByte = result_.utf8Bytes + bytes;
        return giveBack(false);
      }
      // An escape: one unit.
      escaped = true;
      if (at + 1 == end) return giveBack(false);
      const unsigned kind = at[1];
      if (kind == 'u') {
        if (end - at < 6) return giveBack(false);
        unsigned value = 0;
        for (int i = 2; i < 6; ++i) {
          const int digit = hexDigit(at[i]);
          if (digit < 0) return giveBack(false);
          value = value * 16 + static_cast<unsigned>(digit);
        }
        widest |= value;
        at += 6;
        bytes += 6;
      } else if (kind == '"' || kind == '\\' || kind == '/' || kind == 'b' || kind == 'f' || kind == 'n' ||
                 kind == 'r' || kind == 't') {
        at += 2;
        bytes += 2;
      } else {
        return giveBack(false);
      }
      ++units;
    }
    if (rawWidest > 0xff) textWide_ = true;
    if ((widest | rawWidest) > 0xff) seen->width = 2;
    const auto length = static_cast<std::size_t>(at - start);
    seen->hashed = length <= kLongestHashed;
    if (seen->hashed) {
      for (const Char* c = start; c != at; ++c)
        seen->hash = (seen->hash ^ static_cast<std::uint64_t>(*c)) * kHashFactor;
      seen->hash = (seen->hash ^ length) * kHashFactor;
    }
    ++at;  // the closing quote
    ++bytes;
    return giveBack(true);
  }

  // A string value: its cell once for each text (strings of equal text are kept once), its
  // characters' block each time (each is made before a collection finds it equal to another).
  void stringValue(const StringSeen& seen) {
    ++result_.strings;
    valueBytes_ += stringCharsBytes(seen.units, seen.width);
    if (!seen.hashed || values_.add(seen.hash)) cell(stringCellBytes(seen.units, seen.width));
    noteEscaped(seen);
  }

  // A member name: an atom, kept once.
  void memberName(const StringSeen& seen, Open& object) {
    ++object.count;
    object.shape = (object.shape ^ (seen.hashed ? seen.hash : seen.units)) * kHashFactor;
    if (!seen.hashed || names_.add(seen.hash)) {
      cell(atomCellBytes(seen.units, seen.width));
      valueBytes_ += stringCharsBytes(seen.units, seen.width) + kAtomTableBytes;
    }
    noteEscaped(seen);
  }

  // A string with escapes is read into a buffer that grows by doubling.
  void noteEscaped(const StringSeen& seen) {
    if (seen.escaped) escapeRoom_ = std::max(escapeRoom_, blockBytes(2 * seen.units * seen.width));
  }

  void closeArray() {
    const Open& array = open_.back();
    const std::size_t depth = open_.size() - 1;
    ++result_.arrays;
    result_.largestArray = std::max(result_.largestArray, array.count);
    cell(arrayCellBytes(array.count));
    valueBytes_ += arrayElementBytes(array.count);
    listRoom(elementLists_, depth, elementListBytes(array.count));
    open_.pop_back();
  }

  void closeObject() {
    const Open& object = open_.back();
    const std::size_t depth = open_.size() - 1;
    ++result_.objects;
    cell(objectCellBytes(object.count));
    valueBytes_ += memberSlotsBytes(object.count);
    if (shapes_.add(object.shape ^ object.count)) {
      heapBytes_ += shapeHeapBytes(object.count);
      valueBytes_ += shapeTableBytes(object.count);
    }
    listRoom(memberLists_, depth, memberListBytes(object.count));
    if (depth == 0) outerMembers_ = object.count;
    open_.pop_back();
  }

  // One more cell of the object heap.
  void cell(std::uint64_t bytes) { ++cells_[bytes / 8]; }

  static void listRoom(std::vector<std::uint64_t>& lists, std::size_t depth, std::uint64_t bytes) {
    if (lists.size() <= depth) lists.resize(depth + 1, 0);
    lists[depth] = std::max(lists[depth], bytes + kListBytes);
  }

  bool parse() {
    enum class Want { kValue, kValueOrEnd, kName, kNameOrEnd, kAfterValue };
    Want want = Want::kValue;
    for (;;) {
      skipBlanks();
      if (at_ == end_) return want == Want::kAfterValue && open_.empty();
      const unsigned c = *at_;
      if (c == 0) {
        if (!result_.nulByte) result_.nulByte = result_.utf8Bytes;
        return false;
      }
      switch (want) {
        case Want::kValueOrEnd:
          if (c == ']') {
            ++at_;
            ++result_.utf8Bytes;
            closeArray();
            want = Want::kAfterValue;
            continue;
          }
          [[fallthrough]];
        case Want::kValue: {
          if (!open_.empty() && open_.back().array) ++open_.back().count;
          if (c == '{' || c == '[') {
            ++at_;
            ++result_.utf8Bytes;
            open_.push_back(Open{c == '['});
            result_.deepest = std::max<std::uint64_t>(result_.deepest, open_.size());
            want = c == '[' ? Want::kValueOrEnd : Want::kNameOrEnd;
            continue;
          }
          bool read = false;
          if (c == '"') {
            StringSeen seen;
            read = string(&seen);
            if (read) stringValue(seen);
          } else if (c == '-' || (c >= '0' && c <= '9')) {
            read = number();
            if (read && !open_.empty() && open_.back().array) numbersAfter();
          } else if (c == 't') {
            read = literal("true");
          } else if (c == 'f') {
            read = literal("false");
          } else if (c == 'n') {
            read = literal("null");
          }
          if (!read) return false;
          want = Want::kAfterValue;
          continue;
        }
        case Want::kNameOrEnd:
          if (c == '}') {
            ++at_;
            ++result_.utf8Bytes;
            closeObject();
            want = Want::kAfterValue;
            continue;
          }
          [[fallthrough]];
        case Want::kName: {
          StringSeen seen;
          if (c != '"' || !string(&seen)) return false;
          memberName(seen, open_.back());
          skipBlanks();
          if (at_ == end_ || *at_ != ':') return false;
          ++at_;
          ++result_.utf8Bytes;
          want = Want::kValue;
          continue;
        }
        case Want::kAfterValue:
          if (open_.empty()) return false;  // more after the whole value
          if (c == ',') {
            want = open_.back().array ? Want::kValue : Want::kName;
          } else if (c == ']' && open_.back().array) {
            closeArray();
          } else if (c == '}' && !open_.back().array) {
            closeObject();
          } else {
            return false;
          }
          ++at_;
          ++result_.utf8Bytes;
          continue;
      }
    }
  }

  void finish() {
    // The outermost object's members are copied to another object (the restore of the scripts'
    // settings puts them in Settings), whose shape and slots grow one member at a time, and are
    // listed on the way.
    std::uint64_t copy = 0;
    if (outerMembers_ > 0) {
      heapBytes_ += shapeHeapBytes(outerMembers_);
      copy = shapeTableBytes(outerMembers_) + blockBytes(8 * std::bit_ceil(outerMembers_)) * 3 / 2 +
             blockBytes(8 * outerMembers_);
    }
    for (std::size_t size = 1; size < cells_.size(); ++size) {
      if (cells_[size] != 0) heapBytes_ += arenasBytes(cells_[size], size * 8);
    }
    result_.heapBytes = heapBytes_;
    std::uint64_t lists = 0;
    for (std::uint64_t bytes : elementLists_) lists += bytes;
    for (std::uint64_t bytes : memberLists_) lists += bytes;
    // The text as a string of the engine: Latin-1 unless a character is past it.
    const std::uint64_t textBytes = textUnits() * (textWide_ ? 2 : 1);
    result_.memoryBytes = kHostBytes + textBytes + heapBytes_ + valueBytes_ + lists + escapeRoom_ + copy;
  }

  // The text's UTF-16 units (the engine reads a pair of surrogates back as two, a lone one as one).
  std::uint64_t textUnits() const { return static_cast<std::uint64_t>(end_ - begin_); }

  const Char* begin_;
  const Char* at_;
  const Char* end_;
  bool textWide_ = false;  // a character of the text is past Latin-1
  QKJsonTextScan result_;
  std::vector<Open> open_;
  std::vector<std::uint64_t> elementLists_;
  std::vector<std::uint64_t> memberLists_;
  SeenTexts names_;
  SeenTexts values_;
  SeenTexts shapes_;
  std::array<std::uint64_t, 24> cells_{};  // by size in words: the cells of each size
  std::uint64_t heapBytes_ = 0;            // what is not counted in cells
  std::uint64_t valueBytes_ = 0;
  std::uint64_t escapeRoom_ = 0;
  std::uint64_t outerMembers_ = 0;
};

}  // namespace

QKJsonTextScan scanJsonText(std::span<const unsigned char> latin1) { return Scan<unsigned char>(latin1).run(); }

QKJsonTextScan scanJsonText(std::span<const char16_t> utf16) { return Scan<char16_t>(utf16).run(); }
