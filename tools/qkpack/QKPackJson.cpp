/*
 * Converts between msgpack values and JSON in both directions, with text layout, key collection
 * and comparison for the JSON side. packValueToJson and jsonToPackValue are recursive walks that
 * mirror each other: plain values map directly, key ids pass through the key dictionary, and
 * whatever JSON cannot express travels as an object with one "$" key. isEscapedValue recognises
 * that shape, so packing, key collection and isNamedObject agree on which objects hold key names.
 * Objects built by packing take their memory from the caller's zone, which must outlive them.
 */
#include "qkpack/QKPackJson.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <map>
#include <stdexcept>

#include "engine/base/Base64.h"
#include "model/QKPackedMap.h"
#include "package/QKKeyDictionary.h"

namespace {

// The first character matters: isEscapedValue tests only for '$'. A new form needs a branch in
// escapedValue, and one in collectJsonKeyNames if other values nest inside it.
constexpr char kTextMap[] = "$map";
constexpr char kBinary[] = "$bin";
constexpr char kSpecialFloat[] = "$float";
constexpr char kIdMap[] = "$ids";

// JSON has no inf or nan, and nlohmann would print either as null, so they become text.
QKJson nonFiniteJson(double value) {
  // NaN is tested first because it compares false with everything and would otherwise come out as
  // "-inf".
  const char* text = std::isnan(value) ? "nan" : value > 0 ? "inf" : "-inf";
  // The inner pair starts with a string, so nlohmann reads the double braces as an object with one
  // member, not as an array.
  return QKJson{{kSpecialFloat, text}};
}

// The shortest decimal that reads back as the same float, as a JSON number: 0.1f prints 0.1.
QKJson floatJson(float value) {
  if (!std::isfinite(value)) return nonFiniteJson(value);
  char text[64];
  // Widening 0.1f directly would print 0.10000000149011612; the float overload of to_chars writes
  // "0.1", which is then parsed as a double. to_chars adds no terminator, hence the byte held back
  // for the one strtod needs.
  const std::to_chars_result end = std::to_chars(text, text + sizeof text - 1, value);
  *end.ptr = '\0';
  return QKJson(std::strtod(text, nullptr));
}

QKJson doubleJson(double value) { return std::isfinite(value) ? QKJson(value) : nonFiniteJson(value); }

// Packs the content of an object that isEscapedValue accepted, with `form` its only key. Nested
// values go back through jsonToPackValue, so forms can nest.
msgpack::object escapedValue(const std::string& form, const QKJson& content, msgpack::zone& zone) {
  if (form == kTextMap && content.is_object()) {
    msgpack::object map = qk::packedmap::mapOfSize(content.size(), zone);
    std::size_t i = 0;
    for (const auto& [key, value] : content.items()) {
      map.via.map.ptr[i].key = msgpack::object(key, zone);
      map.via.map.ptr[i].val = jsonToPackValue(value, zone);
      ++i;
    }
    return map;
  }
  if (form == kIdMap && content.is_object()) {
    msgpack::object map = qk::packedmap::mapOfSize(content.size(), zone);
    std::size_t i = 0;
    for (const auto& [key, value] : content.items()) {
      // std::stoull would accept a sign or leading blanks, so only digits are let through. Ten
      // digits are enough for 4294967295 and cannot overflow 64 bits; 9999999999 passes here and
      // fails the range check below.
      const bool digits = !key.empty() && key.size() <= 10 &&
                          std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; });
      const std::uint64_t id = digits ? std::stoull(key) : 0;
      if (!digits || id > std::numeric_limits<std::uint32_t>::max()) {
        throw std::runtime_error("\"$ids\" keys are ids from 0 to 4294967295, not \"" + key + "\"");
      }
      map.via.map.ptr[i].key = msgpack::object(id);
      map.via.map.ptr[i].val = jsonToPackValue(value, zone);
      ++i;
    }
    return map;
  }
  if (form == kBinary && content.is_string()) {
    const std::vector<std::uint8_t> bytes = engine::base64Decode(content.get<std::string>());
    // An empty result from a text that is not empty counts as a failed decode, while {"$bin": ""}
    // is a valid empty binary.
    if (bytes.empty() && !content.get<std::string>().empty()) throw std::runtime_error("\"$bin\" is not base64");
    msgpack::object binary;
    binary.type = msgpack::type::BIN;
    binary.via.bin.size = static_cast<std::uint32_t>(bytes.size());
    // The bytes are copied into the zone because `bytes` dies on return. The extra byte keeps the
    // request above zero when there is no data.
    char* copy = static_cast<char*>(zone.allocate_align(bytes.size() + 1, 1));
    std::copy(bytes.begin(), bytes.end(), copy);
    binary.via.bin.ptr = copy;
    return binary;
  }
  if (form == kSpecialFloat && content.is_string()) {
    const std::string text = content.get<std::string>();
    if (text == "inf") return msgpack::object(std::numeric_limits<double>::infinity());
    if (text == "-inf") return msgpack::object(-std::numeric_limits<double>::infinity());
    if (text == "nan") return msgpack::object(std::numeric_limits<double>::quiet_NaN());
  }
  // Reached by an unknown form and also by a known one with the wrong content, such as {"$map": 3}
  // or {"$float": "1.5"}.
  throw std::runtime_error("not a value: " + QKJson{{form, content}}.dump());
}

bool isNumber(const QKJson& value) { return value.is_number(); }

// QKJson keeps insertion order, so filling it from a sorted std::map is what puts the names in
// order.
QKJson objectOf(const std::map<std::string, const msgpack::object*>& entries) {
  QKJson object = QKJson::object();
  for (const auto& [name, value] : entries) object[name] = packValueToJson(*value);
  return object;
}

// Looks through nested arrays: [1, [2, 3]] qualifies, [1, [{}]] does not, since even an empty
// object counts.
bool holdsNoObject(const QKJson& value) {
  if (value.is_object()) return false;
  if (!value.is_array()) return true;
  return std::all_of(value.begin(), value.end(), holdsNoObject);
}

// Appends `value` at the current position; the caller has already written the indent or the key
// before it. Entries are indented by two spaces per level below `depth`, and the closing bracket
// lines up with the line that opened it.
void format(const QKJson& value, int depth, std::string& out) {
  const std::string indent(2 * (depth + 1), ' ');
  const std::string closing(2 * depth, ' ');
  if (value.is_object() && !value.empty()) {
    out += "{\n";
    bool first = true;
    for (const auto& [key, entry] : value.items()) {
      if (!first) out += ",\n";
      first = false;
      // Dumping the key as a JSON string adds the quotes and escapes.
      out += indent + QKJson(key).dump() + ": ";
      format(entry, depth + 1, out);
    }
    out += "\n" + closing + "}";
  } else if (value.is_array() && !value.empty() && !holdsNoObject(value)) {
    out += "[\n";
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (i > 0) out += ",\n";
      out += indent;
      format(value[i], depth + 1, out);
    }
    out += "\n" + closing + "]";
  } else if (value.is_array()) {
    out += "[";
    // Only the outermost array gets a space after its commas, because inner ones are dumped
    // compactly: [[1,2], [3,4]].
    for (std::size_t i = 0; i < value.size(); ++i) out += (i > 0 ? ", " : "") + value[i].dump();
    out += "]";
  } else {
    // Takes the scalars and also the empty object, which prints as {}. dump() throws on a text
    // that is not valid UTF-8.
    out += value.dump();
  }
}

}  // namespace

// The name after '$' is not checked, so {"$other": 1} counts as an escape form and fails when
// packed. An object with two members is an ordinary one, whatever its keys are.
bool isEscapedValue(const QKJson& value) {
  return value.is_object() && value.size() == 1 && !value.begin().key().empty() && value.begin().key()[0] == '$';
}

bool isNamedObject(const QKJson& value) { return value.is_object() && !isEscapedValue(value); }

QKJson packValueToJson(const msgpack::object& value) {
  switch (value.type) {
    case msgpack::type::NIL:
      return nullptr;
    case msgpack::type::BOOLEAN:
      return value.via.boolean;
    case msgpack::type::POSITIVE_INTEGER:
      return value.via.u64;
    case msgpack::type::NEGATIVE_INTEGER:
      return value.via.i64;
    case msgpack::type::FLOAT32:
      // msgpack keeps both float widths in f64; the type alone tells that the value was a float32,
      // and narrowing it back loses nothing.
      return floatJson(static_cast<float>(value.via.f64));
    case msgpack::type::FLOAT64:
      return doubleJson(value.via.f64);
    case msgpack::type::STR:
      return std::string(value.via.str.ptr, value.via.str.size);
    case msgpack::type::BIN:
      return QKJson{{kBinary, engine::base64Encode(std::span(reinterpret_cast<const std::uint8_t*>(value.via.bin.ptr),
                                                             value.via.bin.size))}};
    case msgpack::type::ARRAY: {
      QKJson array = QKJson::array();
      for (std::uint32_t i = 0; i < value.via.array.size; ++i) array.push_back(packValueToJson(value.via.array.ptr[i]));
      return array;
    }
    case msgpack::type::MAP: {
      const msgpack::object_kv* begin = value.via.map.ptr;
      const msgpack::object_kv* end = begin + value.via.map.size;
      auto keysAre = [&](msgpack::type::object_type type) {
        return std::all_of(begin, end, [type](const msgpack::object_kv& kv) { return kv.key.type == type; });
      };
      // Map entries have no order; the JSON lists them by name, the same way every time.
      std::map<std::string, const msgpack::object*> byName;
      // An empty map passes this test too, as all_of is true for no entries, so it becomes {} and
      // not {"$map": {}}.
      if (keysAre(msgpack::type::POSITIVE_INTEGER)) {
        for (const msgpack::object_kv* kv = begin; kv != end; ++kv) {
          // Checked before the cast, since a larger id would turn into a different int and could
          // look up the wrong name.
          if (kv->key.via.u64 > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) {
            throw std::runtime_error("a key id beyond the key dictionary");
          }
          byName[keyNameFor(static_cast<int>(kv->key.via.u64))] = &kv->val;
        }
        return objectOf(byName);
      }
      if (keysAre(msgpack::type::STR)) {
        for (const msgpack::object_kv* kv = begin; kv != end; ++kv) {
          byName[std::string(kv->key.via.str.ptr, kv->key.via.str.size)] = &kv->val;
        }
        return QKJson{{kTextMap, objectOf(byName)}};
      }
      // Mixed key types end here as well: each test above needs the whole map to have one type.
      throw std::runtime_error("a map whose keys are neither key ids nor texts");
    }
    case msgpack::type::EXT:
      break;
  }
  throw std::runtime_error("a msgpack extension value");
}

QKJson idKeyedMapToJson(const msgpack::object& value) {
  if (value.type != msgpack::type::MAP) throw std::runtime_error("not a map keyed by ids");
  // Sorted as numbers, so 9 comes before 10; sorted as text, "10" would come first.
  std::map<std::uint64_t, const msgpack::object*> byId;
  for (std::uint32_t i = 0; i < value.via.map.size; ++i) {
    const msgpack::object_kv& kv = value.via.map.ptr[i];
    if (kv.key.type != msgpack::type::POSITIVE_INTEGER) throw std::runtime_error("not a map keyed by ids");
    byId[kv.key.via.u64] = &kv.val;
  }
  QKJson content = QKJson::object();
  for (const auto& [id, entry] : byId) content[std::to_string(id)] = packValueToJson(*entry);
  return QKJson{{kIdMap, content}};
}

// Runtime ids and key ids are both plain integers in msgpack, so only the caller can tell them
// apart. `idKeyed` is matched against the top-level names only; maps further down are read as
// keyed by key ids. A listed entry that is not such a map throws.
QKJson packedMapToJson(const QKPackedMap& map, const std::set<std::string>& idKeyed) {
  std::map<std::string, const msgpack::object*> byName;
  for (const auto& [keyId, value] : map.entries()) byName[keyNameFor(static_cast<int>(keyId))] = &value;
  QKJson object = QKJson::object();
  for (const auto& [name, value] : byName) {
    object[name] = idKeyed.count(name) != 0 ? idKeyedMapToJson(*value) : packValueToJson(*value);
  }
  return object;
}

std::string formatJson(const QKJson& value) {
  std::string out;
  format(value, 0, out);
  return out + "\n";
}

msgpack::object jsonToPackValue(const QKJson& value, msgpack::zone& zone) {
  switch (value.type()) {
    case QKJson::value_t::null:
      return msgpack::object();
    case QKJson::value_t::boolean:
      return msgpack::object(value.get<bool>());
    case QKJson::value_t::number_unsigned:
      return msgpack::object(value.get<std::uint64_t>());
    case QKJson::value_t::number_integer:
      return msgpack::object(value.get<std::int64_t>());
    case QKJson::value_t::number_float: {
      const double number = value.get<double>();
      const float narrow = static_cast<float>(number);
      // 0.5 and 40.0 survive the round trip through float and become float32; 0.1 does not and
      // stays float64.
      if (static_cast<double>(narrow) == number) return msgpack::object(narrow);
      return msgpack::object(number);
    }
    case QKJson::value_t::string:
      // The text is copied into the zone, which it must be, as the string passed here is a
      // temporary.
      return msgpack::object(value.get<std::string>(), zone);
    case QKJson::value_t::array: {
      msgpack::object array = qk::packedmap::arrayOfSize(value.size(), zone);
      for (std::size_t i = 0; i < value.size(); ++i) array.via.array.ptr[i] = jsonToPackValue(value[i], zone);
      return array;
    }
    case QKJson::value_t::object: {
      // Must come before the key lookup below, or "$map" would be looked up as a key name.
      if (isEscapedValue(value)) return escapedValue(value.begin().key(), value.begin().value(), zone);
      msgpack::object map = qk::packedmap::mapOfSize(value.size(), zone);
      std::size_t i = 0;
      for (const auto& [name, entry] : value.items()) {
        map.via.map.ptr[i].key = msgpack::object(static_cast<std::uint32_t>(keyIdFor(name)));
        map.via.map.ptr[i].val = jsonToPackValue(entry, zone);
        ++i;
      }
      return map;
    }
    case QKJson::value_t::binary:
    case QKJson::value_t::discarded:
      break;
  }
  throw std::runtime_error("not a value: " + value.dump());
}

// Follows the same path as jsonToPackValue, gathering the names that it would hand to keyIdFor.
// Malformed escape forms are passed over without an error here; packing rejects them.
void collectJsonKeyNames(const QKJson& value, std::set<std::string>& names) {
  if (value.is_array()) {
    for (const QKJson& element : value) collectJsonKeyNames(element, names);
  } else if (isEscapedValue(value)) {
    const std::string form = value.begin().key();
    if ((form == kTextMap || form == kIdMap) && value.begin().value().is_object()) {
      // The texts or ids are not key names, but the values under them may hold some: {"$map":
      // {"a": {"Name": 1}}} adds only "Name".
      for (const auto& [text, entry] : value.begin().value().items()) collectJsonKeyNames(entry, names);
    }
  } else if (value.is_object()) {
    for (const auto& [name, entry] : value.items()) {
      names.insert(name);
      collectJsonKeyNames(entry, names);
    }
  }
}

bool sameJsonValue(const QKJson& a, const QKJson& b, bool asPlayerReads) {
  // Numbers are compared before the types are, so 1 equals 1.0 and a signed 5 equals an unsigned
  // 5.
  if (isNumber(a) && isNumber(b)) {
    if (a.is_number_float() || b.is_number_float()) {
      const double x = a.get<double>();
      const double y = b.get<double>();
      // 0.1 and 0.10000000149011612 differ as doubles but narrow to the same float.
      if (asPlayerReads) return static_cast<float>(x) == static_cast<float>(y);
      return x == y;
    }
    // Two integers are compared exactly even with `asPlayerReads`; as doubles, 9007199254740992
    // and 9007199254740993 would be equal.
    return a == b;
  }
  if (a.type() != b.type()) return false;
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (!sameJsonValue(a[i], b[i], asPlayerReads)) return false;
    }
    return true;
  }
  if (a.is_object()) {
    if (a.size() != b.size()) return false;
    // The == of an ordered_json object depends on member order, so members are looked up by key.
    // With equal sizes, finding each key of `a` in `b` leaves no room for an extra one in `b`.
    for (const auto& [key, value] : a.items()) {
      auto other = b.find(key);
      if (other == b.end() || !sameJsonValue(value, *other, asPlayerReads)) return false;
    }
    return true;
  }
  return a == b;
}
