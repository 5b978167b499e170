// The wording the package tool's messages share: how a value, a text and a value that does not
// fit are written in them.
#pragma once

#include <string>

#include "qkpack/QKPackJson.h"

namespace qkpack {

// A JSON value in a message, whatever bytes its texts hold.
inline std::string shown(const QKJson& value) { return value.dump(-1, ' ', false, QKJson::error_handler_t::replace); }

// A text in a message: in double quotes, as JSON writes it.
inline std::string inQuotes(const std::string& text) { return shown(QKJson(text)); }

// A value that does not fit: `"Count" expects an integer ..., given 1.5`.
inline std::string expectsGiven(const std::string& subject, const std::string& expects, const QKJson& given) {
  return subject + " expects " + expects + ", given " + shown(given);
}

}  // namespace qkpack
