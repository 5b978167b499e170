// The wording the package tool's messages share: how a value, a text and a value that does not
// fit are written in them.
#pragma once

#include <cstddef>
#include <string>

#include "qkpack/QKPackJson.h"

namespace qkpack {

// A count as messages write it: 200,000.
inline std::string grouped(std::size_t count) {
  const std::string digits = std::to_string(count);
  std::string text;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i != 0 && (digits.size() - i) % 3 == 0) text += ',';
    text += digits[i];
  }
  return text;
}

// A text for a message that is one terminal line: whole when short, else its start and its
// length, `[[[[[[[[… (200,000 characters)`. Characters are counted as UTF-8 ones, and the start
// ends on one's boundary.
inline std::string shortened(const std::string& text) {
  constexpr std::size_t kWhole = 64;  // the longest text shown whole
  constexpr std::size_t kStart = 32;  // the bytes shown of a longer one
  std::size_t characters = 0;
  for (unsigned char byte : text) characters += (byte & 0xC0) != 0x80;
  if (characters <= kWhole) return text;
  std::size_t end = kStart;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end) + "… (" + grouped(characters) + " characters)";
}

// A JSON value in a message, whatever bytes its texts hold.
inline std::string shown(const QKJson& value) {
  return shortened(value.dump(-1, ' ', false, QKJson::error_handler_t::replace));
}

// A text in a message: in double quotes, as JSON writes it.
inline std::string inQuotes(const std::string& text) { return shown(QKJson(text)); }

// A value that does not fit: `"Count" expects an integer ..., given 1.5`.
inline std::string expectsGiven(const std::string& subject, const std::string& expects, const QKJson& given) {
  return subject + " expects " + expects + ", given " + shown(given);
}

}  // namespace qkpack
