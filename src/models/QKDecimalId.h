// Runtime ids that the editor stores as decimal text in choice-list attributes.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>

// The text read as a formatted stream reads an unsigned number: leading blanks skipped, digits
// up to the first other character; 0 when the text holds no number.
inline std::uint32_t decimalIdFromText(const std::string& text) {
  std::istringstream stream(text);
  std::uint32_t id = 0;
  stream >> id;
  return id;
}
