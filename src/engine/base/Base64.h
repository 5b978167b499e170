// Standard base64 (RFC 4648 alphabet, "=" padding).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// Decodes `length` characters of `in` into a new buffer at `*out` (released with free())
// and returns the number of decoded bytes. Text that is not base64 (a character outside
// the alphabet, misplaced padding, a length that cannot be base64) gives 0 and a null
// `*out`, as does empty text. Padding may be left out.
int base64Decode(const unsigned char* in, unsigned length, unsigned char** out);

// The same; an empty result for text that is not base64.
std::vector<std::uint8_t> base64Decode(std::string_view text);

// Encodes with padding.
std::string base64Encode(std::span<const std::uint8_t> bytes);

}  // namespace engine
