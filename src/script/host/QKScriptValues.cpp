/*
 * Converts between script values and the engine's vectors, matrices, colours and text. Numbers
 * coming in pass through jsToNumber, which runs no script code, while reads of properties and
 * elements can run getters, so their failures are marked as the script's own. Engine outputs are
 * assigned last, after the reads and checks have passed, so a failed conversion leaves the
 * caller's value untouched. Vectors, boxes and rays going out are built by the start-up scripts'
 * constructors through one helper, which logs a throw and answers null.
 */
#include "script/host/QKScriptValues.h"

#include <js/Array.h>
#include <js/CharacterEncoding.h>
#include <js/Conversions.h>
#include <js/Exception.h>
#include <js/PropertyAndElement.h>
#include <js/String.h>
#include <js/ValueArray.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <utility>

#include "script/host/QKScriptFrame.h"
#include "script/host/QKScriptReporter.h"

namespace {

// Reads the named properties of an object as numbers; false when a read fails, which runs the
// script's own code (a getter, a proxy) and so is the script's failure.
bool readNumbers(JSContext* cx, JS::HandleObject object, std::initializer_list<const char*> names, double* out) {
  // Rooted, since a getter can run script and collect garbage between reads.
  JS::RootedValue property(cx);
  // Values land in `out` one by one: if x reads and y throws, out[0] is already overwritten.
  // Callers therefore pass a local array and copy from it only on success.
  for (const char* name : names) {
    if (!JS_GetProperty(cx, object, name, &property)) {
      jsMarkScriptFailure();
      return false;
    }
    *out++ = jsToNumber(property);
  }
  return true;
}

// Widening float to double is exact, so 2.0f reaches the script as the int32 2, but 0.1f as
// 0.10000000149011612.
JS::Value coordinate(float value, bool empty) {
  return empty ? JS::NullValue() : jsNumberValue(static_cast<double>(value));
}

// Constructs an object of a start-up scripts' value class; a construction that throws is logged
// and gives null, since the native that asked goes on.
JSObject* construct(JSContext* cx, QKScriptValueKind kind, const JS::HandleValueArray& arguments) {
  JSObject* constructor = jsValueConstructor(kind);
  if (!constructor) return nullptr;
  // The constructor is rooted because JS::Construct allocates and runs script, and a collection
  // may move or free what a bare pointer refers to.
  JS::RootedValue function(cx, JS::ObjectValue(*constructor));
  JS::RootedObject made(cx);
  if (!JS::Construct(cx, function, arguments, &made)) {
    jsReportPendingException(cx, QKScriptErrorText::kException);
    return nullptr;
  }
  return made;
}

// The result is unrooted: store it in a rooted slot before anything else allocates.
JS::Value vec3OrNull(JSContext* cx, const engine::Vec3& value) {
  JSObject* object = jsNewVec3(cx, value);
  return object ? JS::ObjectValue(*object) : JS::NullValue();
}

// The cast selects the int32 overload of JS_DefineProperty. Permanent without read-only means a
// script can assign another number to the property but cannot delete it.
bool defineByte(JSContext* cx, JS::HandleObject object, const char* name, std::uint8_t value) {
  return JS_DefineProperty(cx, object, name, static_cast<int32_t>(value), JSPROP_ENUMERATE | JSPROP_PERMANENT);
}

}  // namespace

double jsToNumber(const JS::Value& value) {
  if (value.isInt32()) return value.toInt32();
  if (value.isDouble()) return value.toDouble();
  if (value.isBoolean()) return value.toBoolean() ? 1.0 : 0.0;
  return 0.0;
}

// Range and NaN are settled while the number is still a double, because casting a NaN or an
// out-of-range double to int is undefined. So -2.7 gives -2, and 3e9 gives 2147483647.
int jsToTruncatedInt(const JS::Value& value) {
  const double number = std::trunc(jsToNumber(value));
  if (std::isnan(number)) return 0;
  if (number >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (number <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return static_cast<int>(number);
}

bool jsToFlag(const JS::Value& value) {
  if (value.isBoolean()) return value.toBoolean();
  if (value.isInt32()) return value.toInt32() != 0;
  if (value.isDouble()) return value.toDouble() != 0.0 && !std::isnan(value.toDouble());
  // Unlike JavaScript's own truth test, an empty string counts as true here.
  return value.isString() || value.isObject();
}

// `text` is replaced only when the answer is kRead; the other answers leave the caller's string as
// it was.
QKScriptTextRead jsReadString(JSContext* cx, JSString* string, std::size_t maxBytes, std::string* text, bool cut) {
  // Every character takes at least one byte: a string longer than the bytes allowed is refused
  // before any of it is read.
  const std::size_t length = JS::GetStringLength(string);
  if (length > maxBytes && !cut) return QKScriptTextRead::kTooLong;
  std::size_t room = 0;
  if (!cut) {
    // Within the bound the string is read whole anyway: flattened first, its exact size is known,
    // and no more than that is made (a settings text runs to tens of MiB).
    JSLinearString* linear = JS_EnsureLinearString(cx, string);
    if (linear == nullptr) return QKScriptTextRead::kFailed;
    room = JS::GetDeflatedUTF8StringLength(linear);
    // The length test above counts characters, this one bytes: with a limit of 65536, 40000
    // letters "é" pass the first but need 80000 bytes and are refused here.
    if (room > maxBytes) return QKScriptTextRead::kTooLong;
  } else {
    // At most three bytes a UTF-16 unit (two for Latin-1 characters).
    const std::size_t perUnit = JS::StringHasLatin1Chars(string) ? 2 : 3;
    // Dividing the limit avoids overflow in the product. With maxBytes 10 and 3 bytes a unit, 10 /
    // 3 is 3: a length of 3 gets 9 bytes, a length of 4 gets the full 10.
    room = length > maxBytes / perUnit ? maxBytes : length * perUnit;
  }
  std::string made(room, '\0');
  // The encoder stops before a character that does not fit whole, so a cut never leaves half a
  // UTF-8 sequence. It answers the units read and the bytes written.
  auto encoded = JS_EncodeStringToUTF8BufferPartial(cx, string, mozilla::Span<char>(made.data(), made.size()));
  if (encoded.isNothing()) {
    // Raised here so that kFailed comes with an exception pending, which jsToString passes on
    // without adding its own.
    JS_ReportOutOfMemory(cx);
    return QKScriptTextRead::kFailed;
  }
  const std::size_t read = mozilla::Get<0>(*encoded);
  const std::size_t written = mozilla::Get<1>(*encoded);
  if (read < length && !cut) return QKScriptTextRead::kTooLong;
  // The room for a cut text is an upper estimate: "abc" in Latin-1 may get 6 bytes and use 3, and
  // the unused zeros must go.
  made.resize(written);
  *text = std::move(made);
  return QKScriptTextRead::kRead;
}

bool jsToString(JSContext* cx, JS::HandleValue value, std::string* text, std::size_t maxBytes) {
  // Converting an object can run the script's own toString, and a symbol throws; either way the
  // null string leaves that exception pending.
  JS::RootedString string(cx, value.isString() ? value.toString() : JS::ToString(cx, value));
  if (!string) return false;
  switch (jsReadString(cx, string, maxBytes, text)) {
    case QKScriptTextRead::kRead:
      return true;
    case QKScriptTextRead::kTooLong:
      JS_ReportErrorASCII(cx, "text of %zu characters is too long here: at most %zu bytes", JS::GetStringLength(string),
                          maxBytes);
      return false;
    case QKScriptTextRead::kFailed:
      break;
  }
  return false;
}

std::uint8_t jsColorByte(float channel) {
  // Written as a negated comparison so that NaN, which compares false with everything, also gives
  // 0. Both bounds are checked before the cast, which is undefined outside the byte's range; 254.9
  // becomes 254.
  if (!(channel > 0.0f)) return 0;
  return channel >= 255.0f ? 255 : static_cast<std::uint8_t>(channel);
}

JSString* jsNewString(JSContext* cx, const std::string& text) {
  // The size is passed along, so a zero character inside the text does not end it.
  return JS_NewStringCopyUTF8N(cx, JS::UTF8Chars(text.data(), text.size()));
}

// A NaN coordinate is passed through, whereas jsToQuaternion refuses one.
bool jsToVec2(JSContext* cx, JS::HandleValue value, engine::Vec2* out) {
  if (!value.isObject()) return false;
  JS::RootedObject object(cx, &value.toObject());
  double xy[2];
  if (!readNumbers(cx, object, {"x", "y"}, xy)) return false;
  *out = engine::Vec2(static_cast<float>(xy[0]), static_cast<float>(xy[1]));
  return true;
}

bool jsToVec3(JSContext* cx, JS::HandleValue value, engine::Vec3* out) {
  if (!value.isObject()) return false;
  JS::RootedObject object(cx, &value.toObject());
  double xyz[3];
  if (!readNumbers(cx, object, {"x", "y", "z"}, xyz)) return false;
  *out = engine::Vec3(static_cast<float>(xyz[0]), static_cast<float>(xyz[1]), static_cast<float>(xyz[2]));
  return true;
}

bool jsToQuaternion(JSContext* cx, JS::HandleValue value, engine::Quaternion* out) {
  double xyzw[4];
  bool read = false;
  if (value.isObject()) {
    JS::RootedObject object(cx, &value.toObject());
    read = readNumbers(cx, object, {"x", "y", "z", "w"}, xyzw);
  }
  // `read` must be tested first: after a failed read some of xyzw is uninitialised. A missing
  // property reads as 0, not NaN, so {x: 1} is accepted as (1, 0, 0, 0).
  if (!read || std::isnan(xyzw[0]) || std::isnan(xyzw[1]) || std::isnan(xyzw[2]) || std::isnan(xyzw[3])) {
    return jsReportError(cx, "[Quaternion] Error parsing arguments");
  }
  *out = engine::Quaternion(static_cast<float>(xyzw[0]), static_cast<float>(xyzw[1]), static_cast<float>(xyzw[2]),
                            static_cast<float>(xyzw[3]));
  return true;
}

bool jsToMat4(JSContext* cx, JS::HandleValue value, engine::Mat4* out) {
  JS::RootedObject object(cx);
  // JS_ValueToObject succeeds with a null object for null and undefined, hence the second test. A
  // primitive such as 5 is wrapped in an object and is refused by the array check instead.
  if (!JS_ValueToObject(cx, value, &object) || !object) return jsReportError(cx, "input is not an object");
  bool isArray = false;
  if (!JS::IsArrayObject(cx, object, &isArray) || !isArray) return jsReportError(cx, "input is not an array");
  uint32_t length = 0;
  // The length and the elements of a proxy, or elements with getters, are read through the
  // script's own code: what it throws is the script's.
  if (!JS::GetArrayLength(cx, object, &length)) {
    jsMarkScriptFailure();
    return false;
  }
  if (length != 16) return jsReportError(cx, "array length error: %u, was expecting 16", length);
  engine::Mat4 matrix = *out;
  JS::RootedValue element(cx);
  for (uint32_t i = 0; i < 16; ++i) {
    if (!JS_GetElement(cx, object, i, &element)) {
      jsMarkScriptFailure();
      return false;
    }
    // Stricter than jsToNumber: booleans are refused, and so is undefined, which a hole gives, or
    // an element that an earlier getter removed.
    if (!element.isNumber()) return jsReportError(cx, "not supported type in matrix");
    matrix.m[i] = static_cast<float>(element.toNumber());
  }
  *out = matrix;
  return true;
}

JSObject* jsNewVec2(JSContext* cx, const engine::Vec2& value, bool emptyX, bool emptyY) {
  JS::RootedValueArray<2> arguments(cx);
  arguments[0].set(coordinate(value.x, emptyX));
  arguments[1].set(coordinate(value.y, emptyY));
  return construct(cx, QKScriptValueKind::kVec2, arguments);
}

JSObject* jsNewVec3(JSContext* cx, const engine::Vec3& value, bool emptyX, bool emptyY, bool emptyZ) {
  JS::RootedValueArray<3> arguments(cx);
  arguments[0].set(coordinate(value.x, emptyX));
  arguments[1].set(coordinate(value.y, emptyY));
  arguments[2].set(coordinate(value.z, emptyZ));
  return construct(cx, QKScriptValueKind::kVec3, arguments);
}

JSObject* jsNewAABB(JSContext* cx, const engine::Vec3& min, const engine::Vec3& max) {
  // Asked before the corners are built, so a missing class costs no vector constructions.
  if (!jsValueConstructor(QKScriptValueKind::kAABB)) return nullptr;
  JS::RootedValueArray<2> arguments(cx);
  // Each corner is stored in a rooted slot before the next is made, since making one can collect
  // garbage. A corner that fails does not stop the box: its constructor receives null there.
  arguments[0].set(vec3OrNull(cx, min));
  arguments[1].set(vec3OrNull(cx, max));
  return construct(cx, QKScriptValueKind::kAABB, arguments);
}

JSObject* jsNewOBB(JSContext* cx, const engine::Vec3& center, const engine::Vec3& xAxis, const engine::Vec3& yAxis,
                   const engine::Vec3& zAxis, const engine::Vec3& extents) {
  if (!jsValueConstructor(QKScriptValueKind::kOBB)) return nullptr;
  JS::RootedValueArray<5> arguments(cx);
  // The constructor takes its arguments by position: centre, the three axes, then extents.
  arguments[0].set(vec3OrNull(cx, center));
  arguments[1].set(vec3OrNull(cx, xAxis));
  arguments[2].set(vec3OrNull(cx, yAxis));
  arguments[3].set(vec3OrNull(cx, zAxis));
  arguments[4].set(vec3OrNull(cx, extents));
  return construct(cx, QKScriptValueKind::kOBB, arguments);
}

JSObject* jsNewRay(JSContext* cx, const engine::Vec3& origin, const engine::Vec3& direction) {
  if (!jsValueConstructor(QKScriptValueKind::kRay)) return nullptr;
  JS::RootedValueArray<2> arguments(cx);
  arguments[0].set(vec3OrNull(cx, origin));
  arguments[1].set(vec3OrNull(cx, direction));
  return construct(cx, QKScriptValueKind::kRay, arguments);
}

JSObject* jsNewMat4(JSContext* cx, const engine::Mat4& value) {
  JS::RootedObject array(cx, JS::NewArrayObject(cx, 16));
  // The engine's exception stays pending here, while a failed element write below clears its own.
  if (!array) return nullptr;
  for (uint32_t i = 0; i < 16; ++i) {
    JS::RootedValue element(cx, jsNumberValue(static_cast<double>(value.m[i])));
    if (!JS_SetElement(cx, array, i, element)) {
      JS_ClearPendingException(cx);
      // The array was made with length 16 and keeps it, so the elements not reached are holes,
      // which jsToMat4 would refuse.
      break;
    }
  }
  return array;
}

JSObject* jsNewQuaternion(JSContext* cx, const engine::Quaternion& value) {
  return jsNewOwned(cx, QKScriptClassId::kQuaternion, value);
}

JSObject* jsNewColor3B(JSContext* cx, const engine::Color3B& color) {
  JS::RootedObject object(cx, JS_NewPlainObject(cx));
  if (!object || !defineByte(cx, object, "r", color.r) || !defineByte(cx, object, "g", color.g) ||
      !defineByte(cx, object, "b", color.b)) {
    // Cleared so that null is the only sign of failure and the calling native can go on.
    JS_ClearPendingException(cx);
    return nullptr;
  }
  return object;
}

JSObject* jsNewColor4B(JSContext* cx, const engine::Color4B& color) {
  JS::RootedObject object(cx, JS_NewPlainObject(cx));
  if (!object || !defineByte(cx, object, "r", color.r) || !defineByte(cx, object, "g", color.g) ||
      !defineByte(cx, object, "b", color.b)) {
    JS_ClearPendingException(cx);
    return nullptr;
  }
  // On failure the object is still returned, without its `a` property.
  if (!defineByte(cx, object, "a", color.a)) JS_ClearPendingException(cx);
  return object;
}
