// The text readings of the engine's containers: decimal numbers, flags, and the brace
// forms "{x,y}" and "{{x,y},{w,h}}" of points, sizes and rectangles. They never fail:
// a null, empty or unreadable text reads as zero (false).
#pragma once

#include <array>

#include "engine/math/Rect.h"
#include "engine/math/Size.h"
#include "engine/math/Vec2.h"

namespace engine {

// Leading white space and a sign are accepted; reading stops at the first character
// that does not belong to the number ("12abc" reads 12, "3.9" reads 3). Values out of
// range saturate at the type's limits. Numbers always use a full stop, whatever the locale.
int readInt(const char* text);
unsigned readUInt(const char* text);
float readFloat(const char* text);
double readDouble(const char* text);

// False for a null or empty text, "0" and "false"; true for any other text.
bool readBool(const char* text);

// Reads "{a,b}" (white space allowed around every part). On a malformed text returns
// false and sets both numbers to 0.
bool parseFloatPair(const char* text, std::array<float, 2>& out);

// Reads "{{a,b},{c,d}}" into a, b, c, d. On a malformed text returns false and sets all
// four numbers to 0.
bool parseFloatQuad(const char* text, std::array<float, 4>& out);

// The same readings as engine values; malformed text gives zero.
Vec2 PointFromString(const char* text);
Size SizeFromString(const char* text);
Rect RectFromString(const char* text);

}  // namespace engine
