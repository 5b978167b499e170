// One pack map in memory: key id to msgpack object, and the zone that additions
// allocate in. Pack operations fill one through the typed add operations; unpack
// operations receive one made from a pack file and look their key names up in it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <msgpack/object_fwd.hpp>
#include <set>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/QKKeyTable.h"

class QKPackedMap {
 public:
  using Entries = std::unordered_map<std::uint32_t, msgpack::object>;

  // An empty map whose additions allocate in `zone`, which must outlive the map's objects.
  explicit QKPackedMap(msgpack::zone& zone);

  // An empty map without a zone: every add operation throws std::logic_error "Zone not set".
  static QKPackedMap initWithoutZone();

  // A received map: one msgpack map object of a pack whose keys are positive integers below
  // 2^32 (anything else throws msgpack::type_error) and, while a key table with names is
  // installed, below its keyIdReach (else QKKeyIdBeyondListError). It reads the object in
  // place: the object and its zone must outlive the map. A key given twice holds its last value.
  static QKPackedMap fromObject(const msgpack::object& mapObject);

  // The zone additions allocate in; throws std::logic_error "Zone not set" when there is none.
  msgpack::zone& zone() const;
  bool isEmpty() const { return received_ != nullptr ? receivedSize_ == 0 : entries_.empty(); }
  // Every entry by key id (for a received map, made when first asked for).
  const Entries& entries() const;

  // Add operations. Each turns the key name into its id (keyIdFor, which throws for a name the
  // key dictionary lacks) and adds the value as the msgpack type its name says, unless the id
  // is already present: the first value stays. In key-collection mode they only record the
  // key name in keyNameSet().
  void addInt(const std::string& keyName, std::int32_t value);          // positive or negative integer
  void addUInt(const std::string& keyName, std::uint32_t value);        // positive integer
  void addFloat(const std::string& keyName, float value);               // float32
  void addDouble(const std::string& keyName, double value);             // float64
  void addBool(const std::string& keyName, bool value);                 // boolean
  void addCString(const std::string& keyName, const char* text);        // str
  void addString(const std::string& keyName, const std::string& text);  // str
  void addStringArray(const std::string& keyName, const std::vector<std::string>& texts);  // array of str
  void addUIntArray(const std::string& keyName,
                    const std::vector<std::uint32_t>& values);  // array of positive integers
  void addStringMap(const std::string& keyName,
                    const std::unordered_map<std::string, std::string>& texts);  // str to str
  void addUIntStringMap(const std::string& keyName,
                        const std::map<std::uint32_t, std::string>& texts);  // positive integer to str
  void addUIntFloatMap(const std::string& keyName,
                       const std::map<std::uint32_t, float>& values);  // positive integer to float32
  void addArray(const std::string& keyName, const std::vector<msgpack::object>& objects);  // deep copies
  void addMap(const std::string& keyName, const QKPackedMap& map);                 // map keyed by the nested key ids
  void addVec2(const std::string& keyName, float x, float y);                      // array of two float32
  void addFloat4(const std::string& keyName, float a, float b, float c, float d);  // array of four float32
  void addVec3(const std::string& keyName, float x, float y, float z);             // array of three float32
  // Points are any type with float members x and y; each becomes an array of two float32.
  template <class Point>
  void addVec2Array(const std::string& keyName, const std::vector<Point>& points);

  // The entry of a key name, or null when the name has no id (keyIdOrDefault gives -1) or the
  // map holds nothing under it. Valid while the map and its zone live.
  const msgpack::object* find(const std::string& keyName) const { return entryOfKeyId(keyIdOrDefault(keyName)); }
  // The same for a name written in the source, whose key id is remembered from call to call:
  // unpacking looks up "value", "overridden" and their like for every attribute of every model.
  template <std::size_t N>
  const msgpack::object* find(const char (&keyName)[N]) const {
    return entryOfKeyId(sourceKeyId(keyName, std::char_traits<char>::length(keyName)));
  }
  // Names in arrays that can change are no source names: pass them as strings.
  template <std::size_t N>
  const msgpack::object* find(char (&keyName)[N]) const = delete;

  // Converts the entry of a key name into `value` with msgpack's conversion and returns true;
  // returns false and leaves `value` alone when the entry is absent. A present entry of
  // another msgpack type throws msgpack::type_error.
  // Defined for the value types the packs hold (QKPackedMap.cpp lists them).
  template <class T>
  bool read(const std::string& keyName, T& value) const {
    return convertEntry(find(keyName), value);
  }
  template <class T, std::size_t N>
  bool read(const char (&keyName)[N], T& value) const {
    return convertEntry(find(keyName), value);
  }
  template <class T, std::size_t N>
  bool read(char (&keyName)[N], T& value) const = delete;

  // read() for text: str or bin; any other type throws msgpack::type_error.
  bool getString(const std::string& keyName, std::string& text) const { return read(keyName, text); }
  template <std::size_t N>
  bool getString(const char (&keyName)[N], std::string& text) const {
    return read(keyName, text);
  }

  // The whole map as one msgpack map object made in the zone, for writers of pack files.
  msgpack::object toObject() const;

 private:
  QKPackedMap() = default;

  // The entry under a key id, or null (for -1 too).
  const msgpack::object* entryOfKeyId(int keyId) const;
  // keyIdOrDefault of a source name, remembered by its address (and checked against its text).
  static int sourceKeyId(const char* keyName, std::size_t size);
  // Converts a present entry; false for null.
  template <class T>
  static bool convertEntry(const msgpack::object* entry, T& value);

  // The steps every add operation shares; `make` builds the value's object in the zone.
  template <class Make>
  void addEntry(const std::string& keyName, Make&& make);

  msgpack::zone* zone_ = nullptr;
  // A built map's entries; for a received map, made from it when first asked for.
  mutable Entries entries_;
  // A received map: the pairs of its msgpack map, read in place.
  const msgpack::object_kv* received_ = nullptr;
  std::uint32_t receivedSize_ = 0;
  mutable bool entriesMade_ = false;
};

// Pack data that contradicts itself (lists that must match do not, an index out of its
// range): "Bad pack: " and what is wrong.
class QKBadPackError : public std::runtime_error {
 public:
  explicit QKBadPackError(const std::string& what) : std::runtime_error("Bad pack: " + what) {}
};

// The attribute whose map the pack-reading loops of the models on this thread are reading:
// set before each attribute's unpack, cleared once every attribute was read. When an unpack
// throws it is left standing, so that the loader can name the attribute in its error.
// Null when none. The name belongs to the attribute: copy it while the model lives.
const std::string* unpackingAttributeName();
void setUnpackingAttributeName(const std::string* name);

// Every key name that registerKeys of models, attributes and curves can write. Filled,
// never read, by the player; global and unlocked.
std::set<std::string>& keyNameSet();

// When true, the add operations record key names in keyNameSet() instead of adding entries.
// Nothing in the player sets it.
extern bool keyCollectionMode;

// Reads an array of exactly `count` numbers (positive or negative integers, float32 or float64)
// as 32-bit floats; any other shape throws msgpack::type_error.
void msgpackToFloats(const msgpack::object& object, float* out, std::size_t count);

// An array of two float32 (x, then y) made in `zone`.
template <class Point>
msgpack::object vec2ToMsgpack(const Point& point, msgpack::zone& zone);

// The points of an array of arrays of exactly two numbers (positive or negative integers,
// float32 or float64), read as x then y; any other shape throws msgpack::type_error.
// Point is any type with float members x and y.
template <class Point>
std::vector<Point> vec2VectorFromMsgpack(const msgpack::object& object);

// --- implementation of the templates ------------------------------------------------------

namespace qk::packedmap {
// Checks the zone, honours key-collection mode and resolves the key id; false when the
// caller must not add (collection mode).
bool prepareAdd(const QKPackedMap& map, const std::string& keyName, std::uint32_t& keyId);
// An array object of `size` elements allocated in the zone, for the caller to fill.
msgpack::object arrayOfSize(std::size_t size, msgpack::zone& zone);
// A map object of `size` pairs allocated in the zone, for the caller to fill.
msgpack::object mapOfSize(std::size_t size, msgpack::zone& zone);
msgpack::object floatArray(std::initializer_list<float> values, msgpack::zone& zone);
// A msgpack map of the entries with their key ids as positive integers; the values are copied
// into the zone when deepCopy is set, else shared.
msgpack::object mapObject(const QKPackedMap::Entries& entries, msgpack::zone& zone, bool deepCopy);
}  // namespace qk::packedmap

template <class Make>
void QKPackedMap::addEntry(const std::string& keyName, Make&& make) {
  std::uint32_t keyId = 0;
  if (!qk::packedmap::prepareAdd(*this, keyName, keyId)) return;
  if (entries_.count(keyId)) return;
  entries_.emplace(keyId, make(*zone_));
}

template <class Point>
void QKPackedMap::addVec2Array(const std::string& keyName, const std::vector<Point>& points) {
  addEntry(keyName, [&points](msgpack::zone& zone) {
    msgpack::object array = qk::packedmap::arrayOfSize(points.size(), zone);
    for (std::size_t i = 0; i < points.size(); ++i) array.via.array.ptr[i] = vec2ToMsgpack(points[i], zone);
    return array;
  });
}

template <class Point>
msgpack::object vec2ToMsgpack(const Point& point, msgpack::zone& zone) {
  return qk::packedmap::floatArray({point.x, point.y}, zone);
}

template <class Point>
std::vector<Point> vec2VectorFromMsgpack(const msgpack::object& object) {
  if (object.type != msgpack::type::ARRAY) throw msgpack::type_error();
  std::vector<Point> points;
  points.reserve(object.via.array.size);
  for (std::uint32_t i = 0; i < object.via.array.size; ++i) {
    float xy[2];
    msgpackToFloats(object.via.array.ptr[i], xy, 2);
    Point point{};
    point.x = xy[0];
    point.y = xy[1];
    points.push_back(point);
  }
  return points;
}
