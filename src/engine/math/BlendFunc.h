// A source and destination blend factor pair, with the pairs the game uses.
#pragma once

namespace engine {

// The OpenGL enum values, spelled out so value types need no GL header (GLenum is unsigned int).
inline constexpr unsigned int kGlZero = 0;
inline constexpr unsigned int kGlOne = 1;
inline constexpr unsigned int kGlSrcAlpha = 0x0302;
inline constexpr unsigned int kGlOneMinusSrcAlpha = 0x0303;

struct BlendFunc {
  unsigned int src = kGlOne;
  unsigned int dst = kGlZero;

  // No blending: the source replaces the destination. "Has blending" means differing from this.
  static const BlendFunc DISABLE;
  static const BlendFunc ADDITIVE;
  static const BlendFunc ALPHA_PREMULTIPLIED;
  static const BlendFunc ALPHA_NON_PREMULTIPLIED;

  constexpr bool operator==(const BlendFunc& other) const = default;
};

inline constexpr BlendFunc BlendFunc::DISABLE{kGlOne, kGlZero};
inline constexpr BlendFunc BlendFunc::ADDITIVE{kGlSrcAlpha, kGlOne};
inline constexpr BlendFunc BlendFunc::ALPHA_PREMULTIPLIED{kGlOne, kGlOneMinusSrcAlpha};
inline constexpr BlendFunc BlendFunc::ALPHA_NON_PREMULTIPLIED{kGlSrcAlpha, kGlOneMinusSrcAlpha};

}  // namespace engine
