// The legacy immediate drawing helpers: they draw at once with the current GL context, in
// the director's current model-view and projection. Call them from a custom command's
// callback, where those are the drawing node's and the camera's.
#pragma once

#include "engine/math/Color.h"
#include "engine/math/Vec2.h"

namespace engine {

// The colour of the helpers that take none.
void ccDrawColor4F(float r, float g, float b, float a);
// The outline of the axis-aligned rectangle with corners `origin` and `destination`.
void ccDrawRect(const Vec2& origin, const Vec2& destination);
// The filled rectangle in `color`.
void ccDrawSolidRect(const Vec2& origin, const Vec2& destination, const Color4F& color);

}  // namespace engine
