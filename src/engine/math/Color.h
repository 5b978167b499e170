// The three colour forms: bytes without alpha (sprite tint), bytes with alpha, and floats.
// They live together because each converts into the others.
#pragma once

#include <cstdint>

namespace engine {

struct Color4B;
struct Color4F;

struct Color3B {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;

  constexpr Color3B() = default;
  constexpr Color3B(std::uint8_t red, std::uint8_t green, std::uint8_t blue) : r(red), g(green), b(blue) {}
  // Drops the alpha.
  explicit constexpr Color3B(const Color4B& color);
  // Each channel × 255, truncated and kept within [0, 255]; the alpha is dropped.
  explicit constexpr Color3B(const Color4F& color);

  constexpr bool equals(const Color3B& other) const { return *this == other; }
  constexpr bool operator==(const Color3B& other) const = default;

  static const Color3B WHITE, YELLOW, BLUE, GREEN, RED, MAGENTA, BLACK, ORANGE, GRAY;
};

struct Color4B {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  std::uint8_t a = 0;

  constexpr Color4B() = default;
  constexpr Color4B(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t alpha)
      : r(red), g(green), b(blue), a(alpha) {}
  explicit constexpr Color4B(const Color3B& color, std::uint8_t alpha = 255)
      : r(color.r), g(color.g), b(color.b), a(alpha) {}
  // Each channel × 255, truncated and kept within [0, 255].
  explicit constexpr Color4B(const Color4F& color);

  constexpr bool equals(const Color4B& other) const { return *this == other; }
  constexpr bool operator==(const Color4B& other) const = default;

  static const Color4B WHITE, YELLOW, BLUE, GREEN, RED, MAGENTA, BLACK, ORANGE, GRAY;
};

// Channels are stored exactly as given: 0 to 1 for drawing, but the model keeps its colours on a
// 0 to 255 scale in this same type.
struct Color4F {
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
  float a = 0.0f;

  constexpr Color4F() = default;
  constexpr Color4F(float red, float green, float blue, float alpha) : r(red), g(green), b(blue), a(alpha) {}
  // Each byte / 255.
  explicit constexpr Color4F(const Color3B& color, float alpha = 1.0f)
      : r(color.r / 255.0f), g(color.g / 255.0f), b(color.b / 255.0f), a(alpha) {}
  explicit constexpr Color4F(const Color4B& color)
      : r(color.r / 255.0f), g(color.g / 255.0f), b(color.b / 255.0f), a(color.a / 255.0f) {}

  constexpr bool equals(const Color4F& other) const { return *this == other; }
  constexpr bool operator==(const Color4F& other) const = default;

  static const Color4F WHITE, YELLOW, BLUE, GREEN, RED, MAGENTA, BLACK, ORANGE, GRAY;
};

namespace detail {

// value × 255 truncated towards zero. Values outside [0, 1] (and NaN) are held to the byte range:
// converting an out-of-range float to an integer type is undefined behaviour.
constexpr std::uint8_t unitToByte(float value) {
  float scaled = value * 255.0f;
  if (!(scaled > 0.0f)) {
    return 0;
  }
  if (scaled >= 255.0f) {
    return 255;
  }
  return static_cast<std::uint8_t>(scaled);
}

}  // namespace detail

constexpr Color3B::Color3B(const Color4B& color) : r(color.r), g(color.g), b(color.b) {}
constexpr Color3B::Color3B(const Color4F& color)
    : r(detail::unitToByte(color.r)), g(detail::unitToByte(color.g)), b(detail::unitToByte(color.b)) {}
constexpr Color4B::Color4B(const Color4F& color)
    : r(detail::unitToByte(color.r)),
      g(detail::unitToByte(color.g)),
      b(detail::unitToByte(color.b)),
      a(detail::unitToByte(color.a)) {}

// The named colours are defined once, as bytes; the other forms convert them (alpha opaque).
inline constexpr Color3B Color3B::WHITE{255, 255, 255};
inline constexpr Color3B Color3B::YELLOW{255, 255, 0};
inline constexpr Color3B Color3B::BLUE{0, 0, 255};
inline constexpr Color3B Color3B::GREEN{0, 255, 0};
inline constexpr Color3B Color3B::RED{255, 0, 0};
inline constexpr Color3B Color3B::MAGENTA{255, 0, 255};
inline constexpr Color3B Color3B::BLACK{0, 0, 0};
inline constexpr Color3B Color3B::ORANGE{255, 127, 0};
inline constexpr Color3B Color3B::GRAY{166, 166, 166};

inline constexpr Color4B Color4B::WHITE{Color3B::WHITE};
inline constexpr Color4B Color4B::YELLOW{Color3B::YELLOW};
inline constexpr Color4B Color4B::BLUE{Color3B::BLUE};
inline constexpr Color4B Color4B::GREEN{Color3B::GREEN};
inline constexpr Color4B Color4B::RED{Color3B::RED};
inline constexpr Color4B Color4B::MAGENTA{Color3B::MAGENTA};
inline constexpr Color4B Color4B::BLACK{Color3B::BLACK};
inline constexpr Color4B Color4B::ORANGE{Color3B::ORANGE};
inline constexpr Color4B Color4B::GRAY{Color3B::GRAY};

inline constexpr Color4F Color4F::WHITE{Color3B::WHITE};
inline constexpr Color4F Color4F::YELLOW{Color3B::YELLOW};
inline constexpr Color4F Color4F::BLUE{Color3B::BLUE};
inline constexpr Color4F Color4F::GREEN{Color3B::GREEN};
inline constexpr Color4F Color4F::RED{Color3B::RED};
inline constexpr Color4F Color4F::MAGENTA{Color3B::MAGENTA};
inline constexpr Color4F Color4F::BLACK{Color3B::BLACK};
inline constexpr Color4F Color4F::ORANGE{Color3B::ORANGE};
inline constexpr Color4F Color4F::GRAY{Color3B::GRAY};

}  // namespace engine
