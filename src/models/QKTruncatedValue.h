// The whole-number readings of float attributes ("Health", "Lives", frequencies...).
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

// The value truncated toward zero. A pack may hold any float, and converting one outside the
// int range is undefined, so such values are held to the int range and NaN reads as 0.
inline std::int32_t truncateToInt(float value) {
  if (std::isnan(value)) return 0;
  if (value <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
  if (value >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(value);
}
