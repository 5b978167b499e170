// A width and a height.
#pragma once

namespace engine {

struct Size {
  float width = 0.0f;
  float height = 0.0f;

  constexpr Size() = default;
  constexpr Size(float widthValue, float heightValue) : width(widthValue), height(heightValue) {}

  // Only declared here, since Size is still incomplete inside its own body; the constexpr
  // definition follows the struct.
  static const Size ZERO;

  // Exact comparison of both dimensions.
  constexpr bool equals(const Size& other) const { return *this == other; }
  constexpr bool operator==(const Size& other) const = default;

  constexpr Size operator*(float s) const { return {width * s, height * s}; }
  // s is not checked: zero gives infinities, or NaN for a zero dimension.
  constexpr Size operator/(float s) const { return {width / s, height / s}; }
};

inline constexpr Size Size::ZERO{0.0f, 0.0f};

}  // namespace engine
