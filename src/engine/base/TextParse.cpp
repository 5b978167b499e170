/*
 * Turns text into numbers, flags and brace forms without depending on the process locale. Integers
 * go through strtoll and are then clamped to the result type; floats use the "C" locale. Brace
 * forms are read by a cursor that moves token by token, and the engine-value readers build on the
 * two parse functions.
 */
#include "engine/base/TextParse.h"

#include <locale.h>

#include <cstdlib>
#include <cstring>
#include <limits>

namespace engine {
namespace {

// The "C" locale, so that a process-wide setlocale() cannot turn "1.5" into 1.
locale_t cLocale() {
  // Made on the first call and kept for the life of the process, so later readings share it.
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return locale;
}

long long readLongLong(const char* text) {
  if (text == nullptr) return 0;
  // strtoll saturates at its own limits, which lie beyond those of int and unsigned.
  return std::strtoll(text, nullptr, 10);
}

template <typename T>
T saturate(long long value) {
  // Compared as long long, which holds the limits of both int and unsigned: "-5" read as unsigned
  // gives 0, and "5000000000" read as int gives 2147483647.
  if (value < static_cast<long long>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
  if (value > static_cast<long long>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
  return static_cast<T>(value);
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// A cursor over a brace form. Every step skips the white space before its token.
class BraceReader {
 public:
  explicit BraceReader(const char* text) : at_(text) {}

  bool expect(char c) {
    skipSpace();
    // The closing zero never matches a token, so the cursor cannot run past the end of the text.
    if (*at_ != c) return false;
    ++at_;
    return true;
  }

  bool number(float& out) {
    skipSpace();
    char* end = nullptr;
    out = strtof_l(at_, &end, cLocale());
    // strtof_l leaves end at the start when it finds no number.
    if (end == at_) return false;
    at_ = end;
    return true;
  }

  bool atEnd() {
    skipSpace();
    return *at_ == '\0';
  }

 private:
  void skipSpace() {
    while (isSpace(*at_)) ++at_;
  }

  const char* at_;
};

// Stops at the first mismatch, possibly with a already written; the callers therefore read into
// locals and copy them out only on success.
bool readPair(BraceReader& reader, float& a, float& b) {
  return reader.expect('{') && reader.number(a) && reader.expect(',') && reader.number(b) && reader.expect('}');
}

}  // namespace

int readInt(const char* text) { return saturate<int>(readLongLong(text)); }

unsigned readUInt(const char* text) { return saturate<unsigned>(readLongLong(text)); }

float readFloat(const char* text) { return text == nullptr ? 0.0f : strtof_l(text, nullptr, cLocale()); }

double readDouble(const char* text) { return text == nullptr ? 0.0 : strtod_l(text, nullptr, cLocale()); }

bool readBool(const char* text) {
  if (text == nullptr || *text == '\0') return false;
  // Exact match: "False", "0.0" and " 0" read as true.
  return std::strcmp(text, "0") != 0 && std::strcmp(text, "false") != 0;
}

bool parseFloatPair(const char* text, std::array<float, 2>& out) {
  out = {};
  if (text == nullptr) return false;
  BraceReader reader(text);
  float a = 0, b = 0;
  // atEnd rejects trailing text, so "{1,2}x" fails although its pair is sound.
  if (!readPair(reader, a, b) || !reader.atEnd()) return false;
  out = {a, b};
  return true;
}

bool parseFloatQuad(const char* text, std::array<float, 4>& out) {
  out = {};
  if (text == nullptr) return false;
  BraceReader reader(text);
  float a = 0, b = 0, c = 0, d = 0;
  if (!reader.expect('{') || !readPair(reader, a, b) || !reader.expect(',') || !readPair(reader, c, d) ||
      !reader.expect('}') || !reader.atEnd()) {
    return false;
  }
  out = {a, b, c, d};
  return true;
}

Vec2 PointFromString(const char* text) {
  std::array<float, 2> v{};
  // The result can be ignored, since a failed parse leaves zeros in v.
  parseFloatPair(text, v);
  return Vec2(v[0], v[1]);
}

Size SizeFromString(const char* text) {
  std::array<float, 2> v{};
  parseFloatPair(text, v);
  return Size(v[0], v[1]);
}

Rect RectFromString(const char* text) {
  std::array<float, 4> v{};
  parseFloatQuad(text, v);
  return Rect(v[0], v[1], v[2], v[3]);
}

}  // namespace engine
