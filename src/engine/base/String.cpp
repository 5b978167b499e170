/*
 * Builds autoreleased strings, either from ready text or by formatting, and turns them into other
 * values. The readings hand the text's C pointer to the TextParse functions, so they and compare
 * stop at a zero byte inside the text, though length() counts past it.
 */
#include "engine/base/String.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "engine/base/TextParse.h"

namespace engine {

__String* __String::create(std::string text) {
  auto* string = new __String(std::move(text));
  string->autorelease();
  return string;
}

__String* __String::createWithFormat(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // Formatting takes two passes, and a va_list cannot be reused once vsnprintf has consumed it:
  // the copy serves the measuring pass, args the writing one.
  va_list measure;
  va_copy(measure, args);
  int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  std::string text;
  // A negative length (a formatting error) or zero skips the writing pass and yields an empty
  // string.
  if (length > 0) {
    text.resize(static_cast<std::size_t>(length));
    // The string's own terminator slot takes vsnprintf's closing zero.
    std::vsnprintf(text.data(), text.size() + 1, format, args);
  }
  va_end(args);
  return create(std::move(text));
}

int __String::compare(const char* other) const { return std::strcmp(text_.c_str(), other); }

int __String::intValue() const { return readInt(text_.c_str()); }
unsigned __String::uintValue() const { return readUInt(text_.c_str()); }
float __String::floatValue() const { return readFloat(text_.c_str()); }
double __String::doubleValue() const { return readDouble(text_.c_str()); }
bool __String::boolValue() const { return readBool(text_.c_str()); }
Vec2 __String::pointValue() const { return PointFromString(text_.c_str()); }
Size __String::sizeValue() const { return SizeFromString(text_.c_str()); }
Rect __String::rectValue() const { return RectFromString(text_.c_str()); }

}  // namespace engine
