// Small float helpers shared by the math value types.
#pragma once

#include <cmath>
#include <numbers>

namespace engine {

// Lengths at or below this are treated as zero: dividing by anything larger keeps the result finite.
inline constexpr float kLengthTolerance = 2e-37f;

inline constexpr float kPi = std::numbers::pi_v<float>;

constexpr float degreesToRadians(float degrees) { return degrees * (kPi / 180.0f); }

constexpr float radiansToDegrees(float radians) { return radians * (180.0f / kPi); }

// True when a and b differ by at most tolerance (an absolute bound).
constexpr bool fuzzyEquals(float a, float b, float tolerance = 1e-6f) {
  float difference = a - b;
  return (difference < 0.0f ? -difference : difference) <= tolerance;
}

}  // namespace engine
