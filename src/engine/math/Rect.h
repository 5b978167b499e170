// An axis-aligned rectangle: origin (the minimum corner for a positive size) and size.
#pragma once

#include <algorithm>

#include "engine/math/Size.h"
#include "engine/math/Vec2.h"

namespace engine {

struct Rect {
  Vec2 origin;
  Size size;

  constexpr Rect() = default;
  constexpr Rect(float x, float y, float width, float height) : origin(x, y), size(width, height) {}
  constexpr Rect(const Vec2& originValue, const Size& sizeValue) : origin(originValue), size(sizeValue) {}

  static const Rect ZERO;

  constexpr void setRect(float x, float y, float width, float height) { *this = Rect(x, y, width, height); }

  // Exact comparison of origin and size.
  constexpr bool equals(const Rect& other) const { return *this == other; }
  constexpr bool operator==(const Rect& other) const = default;

  constexpr float getMinX() const { return origin.x; }
  constexpr float getMidX() const { return origin.x + size.width * 0.5f; }
  constexpr float getMaxX() const { return origin.x + size.width; }
  constexpr float getMinY() const { return origin.y; }
  constexpr float getMidY() const { return origin.y + size.height * 0.5f; }
  constexpr float getMaxY() const { return origin.y + size.height; }

  // Edges count as inside.
  constexpr bool containsPoint(const Vec2& point) const {
    return point.x >= getMinX() && point.x <= getMaxX() && point.y >= getMinY() && point.y <= getMaxY();
  }

  // Rectangles that only touch along an edge or at a corner intersect.
  constexpr bool intersectsRect(const Rect& rect) const {
    return !(getMaxX() < rect.getMinX() || rect.getMaxX() < getMinX() || getMaxY() < rect.getMinY() ||
             rect.getMaxY() < getMinY());
  }

  // The smallest rectangle holding both. An empty rectangle is not skipped: its origin is still
  // included, so a union started from ZERO always contains (0, 0). Negative sizes are taken as
  // spanning from origin + size to origin.
  [[nodiscard]] constexpr Rect unionWithRect(const Rect& rect) const {
    float left = std::min({getMinX(), getMaxX(), rect.getMinX(), rect.getMaxX()});
    float right = std::max({getMinX(), getMaxX(), rect.getMinX(), rect.getMaxX()});
    float bottom = std::min({getMinY(), getMaxY(), rect.getMinY(), rect.getMaxY()});
    float top = std::max({getMinY(), getMaxY(), rect.getMinY(), rect.getMaxY()});
    return {left, bottom, right - left, top - bottom};
  }
  // this = this ∪ rect, as unionWithRect.
  constexpr void merge(const Rect& rect) { *this = unionWithRect(rect); }
};

inline constexpr Rect Rect::ZERO{0.0f, 0.0f, 0.0f, 0.0f};

}  // namespace engine
