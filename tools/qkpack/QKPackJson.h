// Pack values as JSON and back, for the package tool. Generic over every attribute kind:
// the JSON follows the msgpack value, not the class that wrote it.
//
//   msgpack                            JSON
//   nil, boolean, integer, text        null, boolean, number, text
//   float32, float64                   a number with a fraction or exponent part (40.0)
//   array                              array
//   map keyed by key ids               object keyed by the key names
//   map keyed by texts                 {"$map": {text: value, ...}}
//   binary                             {"$bin": "base64"}
//   a float that is inf or nan         {"$float": "inf" | "-inf" | "nan"}
//   map keyed by runtime ids           {"$ids": {"id": value, ...}}, only where the caller says so
#pragma once

#include <msgpack.hpp>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

using QKJson = nlohmann::ordered_json;

class QKPackedMap;

// Key-id map keys become names through the key dictionary, which must hold them.
QKJson packValueToJson(const msgpack::object& value);
// A map whose keys are runtime ids, not key ids: {"$ids": {...}} in id order. Throws
// std::runtime_error for anything else.
QKJson idKeyedMapToJson(const msgpack::object& value);
// A packed map as an object keyed by the key names; the entries named in `idKeyed` hold maps
// keyed by runtime ids.
QKJson packedMapToJson(const QKPackedMap& map, const std::set<std::string>& idKeyed = {});
// Made in `zone`; object keys become key ids through the key dictionary (keyIdFor throws
// for a name it lacks). A number with a fraction or exponent part becomes float32 when
// that holds it exactly, else float64; the readers take both, and integers where floats
// are due.
msgpack::object jsonToPackValue(const QKJson& value, msgpack::zone& zone);

// One of the escape forms above.
bool isEscapedValue(const QKJson& value);
// An object that stands for a key-id map (not an escape form).
bool isNamedObject(const QKJson& value);

// Adds every key name `value` uses as a key-id map key (the escape forms' keys aside).
void collectJsonKeyNames(const QKJson& value, std::set<std::string>& names);

// The text of a description: indented objects, and arrays that hold no object on one line
// ([1.0, 2.0]); ends with a line break.
std::string formatJson(const QKJson& value);

// Equality of values, objects regardless of key order. With `asPlayerReads`, numbers that
// are equal as 32-bit floats count as equal, as the player's float attributes hold them.
bool sameJsonValue(const QKJson& a, const QKJson& b, bool asPlayerReads);
