// Conversions between script values and the engine's value types, and the readers natives
// use for their arguments. None of them scales: natives that hand scene positions to scripts
// divide by 50 themselves (and multiply on the way back).
#pragma once

#include <jsapi.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/math/Color.h"
#include "engine/math/Mat4.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vec2.h"
#include "engine/math/Vec3.h"

// Reading arguments.
// A number as natives read one: an int32 as its integer, a double as itself, a boolean as 0 or
// 1; undefined, null, strings and objects as 0 (natives do not convert other kinds).
double jsToNumber(const JS::Value& value);
// The number truncated towards zero, NaN as 0, held to the int range.
int jsToTruncatedInt(const JS::Value& value);
inline float jsToFloat(const JS::Value& value) { return static_cast<float>(jsToNumber(value)); }
// An on/off argument: true for true, a non-zero number, a string or an object; false for false,
// 0, NaN, null and undefined.
bool jsToFlag(const JS::Value& value);
// The most bytes of UTF-8 a native takes of one text argument (a name, a type, a label's text, a
// signal's text).
inline constexpr std::size_t kScriptTextMaxBytes = 64u * 1024u;
// The value as UTF-8 text: a string as it is, anything else through the engine's ToString.
// False, with the engine's exception pending, when the conversion fails, and when the text would
// take more than `maxBytes` ("text of N characters is too long here: at most M bytes"): a string's
// length is known without reading it (a rope is never flattened), so a script's string of any
// length costs the host nothing to turn down.
bool jsToString(JSContext* cx, JS::HandleValue value, std::string* text, std::size_t maxBytes = kScriptTextMaxBytes);

// How reading a script's string as UTF-8 went.
enum class QKScriptTextRead {
  kRead,
  kTooLong,  // more than the bytes allowed; nothing was read
  kFailed,   // the engine ran out of memory (reported)
};
// Reads the string as UTF-8 into `text` when it takes at most `maxBytes`; with `cut`, reads the
// whole characters that fit in `maxBytes` instead (and answers kRead). The string's characters are
// read where they lie, a rope's pieces one after the other: the engine makes no copy of them.
QKScriptTextRead jsReadString(JSContext* cx, JSString* string, std::size_t maxBytes, std::string* text,
                              bool cut = false);

// Results.
// A colour channel on the 0 to 255 scale as a byte: truncated and held to 0 to 255, NaN as 0 (a
// model's colour is the package's, whatever its values).
std::uint8_t jsColorByte(float channel);
// A number for a script: an int32 when the value is integral (and not −0), else a double.
inline JS::Value jsNumberValue(double number) { return JS::NumberValue(number); }
// A new string from UTF-8 text; null on failure.
JSString* jsNewString(JSContext* cx, const std::string& text);

// Script value to engine value. On failure the output keeps what it held.
// The properties x, y (and z) of an object, each read as a number (missing ones as 0); false
// without a message when the value is no object or a property read fails (a getter that throws:
// the script's exception is kept, jsMarkScriptFailure).
bool jsToVec2(JSContext* cx, JS::HandleValue value, engine::Vec2* out);
bool jsToVec3(JSContext* cx, JS::HandleValue value, engine::Vec3* out);
// x, y, z, w the same way; reports "[Quaternion] Error parsing arguments" and gives false for a
// value that is no object, a failed read or a NaN.
bool jsToQuaternion(JSContext* cx, JS::HandleValue value, engine::Quaternion* out);
// An array of exactly 16 numbers, in the matrix's column-major order. Reports "input is not an
// object", "input is not an array", "array length error: N, was expecting 16" or "not supported
// type in matrix" and gives false. A length or element whose read throws (a proxy, a getter) gives
// false with the script's exception kept (jsMarkScriptFailure).
bool jsToMat4(JSContext* cx, JS::HandleValue value, engine::Mat4* out);

// Engine value to script value.
// New objects of the start-up scripts' value classes (JSVec2, JSVec3, JSAABB, JSOBB, JSRay).
// An axis whose empty flag is set is passed as null. Null when the class has no constructor,
// and when the construction fails (its error is logged, not left pending).
JSObject* jsNewVec2(JSContext* cx, const engine::Vec2& value, bool emptyX = false, bool emptyY = false);
JSObject* jsNewVec3(JSContext* cx, const engine::Vec3& value, bool emptyX = false, bool emptyY = false,
                    bool emptyZ = false);
// Each corner or vector argument is a new JSVec3, null when that construction failed.
JSObject* jsNewAABB(JSContext* cx, const engine::Vec3& min, const engine::Vec3& max);
JSObject* jsNewOBB(JSContext* cx, const engine::Vec3& center, const engine::Vec3& xAxis, const engine::Vec3& yAxis,
                   const engine::Vec3& zAxis, const engine::Vec3& extents);
JSObject* jsNewRay(JSContext* cx, const engine::Vec3& origin, const engine::Vec3& direction);
// A plain array of the 16 elements (not a "Mat4" object); after a failed element write it holds
// the elements written before. Null only when the array cannot be made.
JSObject* jsNewMat4(JSContext* cx, const engine::Mat4& value);
// A new "Quaternion" object owning a copy.
JSObject* jsNewQuaternion(JSContext* cx, const engine::Quaternion& value);
// Plain objects {r, g, b} and {r, g, b, a} of the bytes, enumerable and permanent. Null when r, g
// or b cannot be defined; a failure of a is ignored.
JSObject* jsNewColor3B(JSContext* cx, const engine::Color3B& color);
JSObject* jsNewColor4B(JSContext* cx, const engine::Color4B& color);
