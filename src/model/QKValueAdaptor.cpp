/*
 * Formats the dictionary texts of values and converts msgpack objects to the fundamental, string
 * and string map types. The formatter tries a stack buffer first and allocates at full length only
 * for longer results.
 */
#include "model/QKValueAdaptor.h"

#include <cstdarg>
#include <cstdio>
#include <msgpack.hpp>

std::string formatValueText(const char* format, ...) {
  char buffer[128];
  va_list arguments;
  va_start(arguments, format);
  int length = std::vsnprintf(buffer, sizeof buffer, format, arguments);
  va_end(arguments);
  if (length < 0) return {};
  // On truncation vsnprintf still returns the full length, without the terminator: 127 characters
  // fit here, 128 do not.
  if (static_cast<std::size_t>(length) < sizeof buffer) return std::string(buffer, static_cast<std::size_t>(length));
  // "%f" of a large float runs to dozens of digits; format again at full length.
  std::string text(static_cast<std::size_t>(length), '\0');
  // The first pass used up the argument list, so it has to be started afresh.
  va_start(arguments, format);
  // The extra one is for the terminator, which lands on the string's own closing null.
  std::vsnprintf(text.data(), text.size() + 1, format, arguments);
  va_end(arguments);
  return text;
}

// The conversions that need msgpack's adaptors; msgpack's own type error reports another shape.
void QKValueAdaptor<std::int32_t>::read(const msgpack::object& object, std::int32_t& value) { object.convert(value); }
void QKValueAdaptor<std::uint32_t>::read(const msgpack::object& object, std::uint32_t& value) { object.convert(value); }
void QKValueAdaptor<float>::read(const msgpack::object& object, float& value) { object.convert(value); }
void QKValueAdaptor<double>::read(const msgpack::object& object, double& value) { object.convert(value); }
void QKValueAdaptor<bool>::read(const msgpack::object& object, bool& value) { object.convert(value); }
void QKValueAdaptor<std::string>::read(const msgpack::object& object, std::string& value) { object.convert(value); }
void QKValueAdaptor<QKStringMap>::read(const msgpack::object& object, QKStringMap& value) { object.convert(value); }
