// How each attribute value type travels through the two stored forms: the msgpack shape it
// takes in a pack map, and (for the types that have one) its text in the dictionary forms.
//
// QKValueAdaptor<T> is specialised for every value type with
//   write(map, key name, value)   adds the value in the shape the packs use for it;
//   read(object, value)           converts an entry, throwing msgpack::type_error for any
//                                 other shape (msgpack's "bad cast");
// and, where the type has a one-text dictionary form,
//   toText(value)                 the text written under the dictionary's key;
//   fromText(text)                the engine's reading of such a text (never fails).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <msgpack/object_fwd.hpp>
#include <string>
#include <unordered_map>

#include "engine/base/TextParse.h"
#include "engine/math/Color.h"
#include "engine/math/Rect.h"
#include "engine/math/Size.h"
#include "engine/math/Vec2.h"
#include "engine/math/Vec3.h"
#include "model/QKPackedMap.h"

// msgpackToFloats (QKPackedMap.h) for the fixed sizes of the value types.
inline void msgpackToFloatPair(const msgpack::object& object, float& a, float& b) {
  std::array<float, 2> values{};
  msgpackToFloats(object, values.data(), values.size());
  a = values[0];
  b = values[1];
}
inline void msgpackToFloatTriple(const msgpack::object& object, float& a, float& b, float& c) {
  std::array<float, 3> values{};
  msgpackToFloats(object, values.data(), values.size());
  a = values[0];
  b = values[1];
  c = values[2];
}
inline void msgpackToFloatQuad(const msgpack::object& object, std::array<float, 4>& values) {
  msgpackToFloats(object, values.data(), values.size());
}

// printf into a std::string, for the dictionary texts.
std::string formatValueText(const char* format, ...) __attribute__((format(printf, 1, 2)));

template <class T>
struct QKValueAdaptor;

// --- the fundamental numbers and flags ----------------------------------------------------

template <>
struct QKValueAdaptor<std::int32_t> {
  static void write(QKPackedMap& map, const std::string& keyName, std::int32_t value) { map.addInt(keyName, value); }
  static void read(const msgpack::object& object, std::int32_t& value);
  static std::string toText(std::int32_t value) { return formatValueText("%d", value); }
  static std::int32_t fromText(const char* text) { return engine::readInt(text); }
};

template <>
struct QKValueAdaptor<std::uint32_t> {
  static void write(QKPackedMap& map, const std::string& keyName, std::uint32_t value) { map.addUInt(keyName, value); }
  static void read(const msgpack::object& object, std::uint32_t& value);
  static std::string toText(std::uint32_t value) { return formatValueText("%u", value); }
  static std::uint32_t fromText(const char* text) { return engine::readUInt(text); }
};

template <>
struct QKValueAdaptor<float> {
  static void write(QKPackedMap& map, const std::string& keyName, float value) { map.addFloat(keyName, value); }
  static void read(const msgpack::object& object, float& value);
  static std::string toText(float value) { return formatValueText("%f", static_cast<double>(value)); }
  static float fromText(const char* text) { return engine::readFloat(text); }
};

template <>
struct QKValueAdaptor<double> {
  static void write(QKPackedMap& map, const std::string& keyName, double value) { map.addDouble(keyName, value); }
  static void read(const msgpack::object& object, double& value);
  static std::string toText(double value) { return formatValueText("%f", value); }
  static double fromText(const char* text) { return engine::readDouble(text); }
};

template <>
struct QKValueAdaptor<bool> {
  static void write(QKPackedMap& map, const std::string& keyName, bool value) { map.addBool(keyName, value); }
  static void read(const msgpack::object& object, bool& value);
  static std::string toText(bool value) { return value ? "1" : "0"; }
  static bool fromText(const char* text) { return engine::readBool(text); }
};

// --- the plain values ---------------------------------------------------------------------

template <>
struct QKValueAdaptor<std::string> {
  static void write(QKPackedMap& map, const std::string& keyName, const std::string& value) {
    map.addString(keyName, value);
  }
  static void read(const msgpack::object& object, std::string& value);
  static std::string toText(const std::string& value) { return value; }
  static std::string fromText(const char* text) { return text ? std::string(text) : std::string(); }
};

using QKStringMap = std::unordered_map<std::string, std::string>;

template <>
struct QKValueAdaptor<QKStringMap> {
  static void write(QKPackedMap& map, const std::string& keyName, const QKStringMap& value) {
    map.addStringMap(keyName, value);
  }
  // The whole map is replaced; a key named twice keeps its last value.
  static void read(const msgpack::object& object, QKStringMap& value);
};

template <>
struct QKValueAdaptor<engine::Rect> {
  static void write(QKPackedMap& map, const std::string& keyName, const engine::Rect& value) {
    map.addFloat4(keyName, value.origin.x, value.origin.y, value.size.width, value.size.height);
  }
  static void read(const msgpack::object& object, engine::Rect& value) {
    std::array<float, 4> values{};
    msgpackToFloatQuad(object, values);
    value.setRect(values[0], values[1], values[2], values[3]);
  }
  static std::string toText(const engine::Rect& value) {
    return formatValueText("{{%.2f,%.2f},{%.2f,%.2f}}", static_cast<double>(value.origin.x),
                           static_cast<double>(value.origin.y), static_cast<double>(value.size.width),
                           static_cast<double>(value.size.height));
  }
  static engine::Rect fromText(const char* text) { return engine::RectFromString(text); }
};

template <>
struct QKValueAdaptor<engine::Size> {
  static void write(QKPackedMap& map, const std::string& keyName, const engine::Size& value) {
    map.addVec2(keyName, value.width, value.height);
  }
  static void read(const msgpack::object& object, engine::Size& value) {
    msgpackToFloatPair(object, value.width, value.height);
  }
  static std::string toText(const engine::Size& value) {
    return formatValueText("{%.2f,%.2f}", static_cast<double>(value.width), static_cast<double>(value.height));
  }
  static engine::Size fromText(const char* text) { return engine::SizeFromString(text); }
};

// The point, vector and colour values share the shapes of the size and the rectangle; their
// dictionary forms belong to their attributes.
template <>
struct QKValueAdaptor<engine::Vec2> {
  static void write(QKPackedMap& map, const std::string& keyName, const engine::Vec2& value) {
    map.addVec2(keyName, value.x, value.y);
  }
  static void read(const msgpack::object& object, engine::Vec2& value) { msgpackToFloatPair(object, value.x, value.y); }
};

template <>
struct QKValueAdaptor<engine::Vec3> {
  static void write(QKPackedMap& map, const std::string& keyName, const engine::Vec3& value) {
    map.addVec3(keyName, value.x, value.y, value.z);
  }
  static void read(const msgpack::object& object, engine::Vec3& value) {
    msgpackToFloatTriple(object, value.x, value.y, value.z);
  }
};

template <>
struct QKValueAdaptor<engine::Color4F> {
  static void write(QKPackedMap& map, const std::string& keyName, const engine::Color4F& value) {
    map.addFloat4(keyName, value.r, value.g, value.b, value.a);
  }
  static void read(const msgpack::object& object, engine::Color4F& value) {
    std::array<float, 4> values{};
    msgpackToFloatQuad(object, values);
    value = engine::Color4F(values[0], values[1], values[2], values[3]);
  }
};
