/*
 * Builds and reads msgpack maps whose keys are numeric ids instead of names. The add methods hand
 * addEntry a name and a function that makes the value on the map's zone, and toObject() writes the
 * collected entries as one msgpack map. A map from fromObject() has no zone and borrows the
 * received pairs: single reads scan them in place, and entries() turns them into a table only when
 * asked. Source names reach their ids through a small cache per thread.
 */
#include "model/QKPackedMap.h"

#include <array>
#include <climits>
#include <cstring>
#include <map>
#include <msgpack.hpp>
#include <stdexcept>
#include <unordered_map>

#include "model/QKKeyTable.h"

// While true, prepareAdd() records the key names it is given and assigns no ids.
bool keyCollectionMode = false;

namespace {
// One per thread, so that threads unpacking at the same time do not see each other's name. Only
// the address is kept: the string must live until another pointer is set.
thread_local const std::string* gUnpackingAttributeName = nullptr;
}  // namespace

const std::string* unpackingAttributeName() { return gUnpackingAttributeName; }

void setUnpackingAttributeName(const std::string* name) { gUnpackingAttributeName = name; }

// Filled by prepareAdd() in collection mode. A name added many times is held once, and there is no
// lock around the set.
std::set<std::string>& keyNameSet() {
  static std::set<std::string> names;
  return names;
}

namespace qk::packedmap {

// False means that there is nothing to add, and keyId is then left as it was.
bool prepareAdd(const QKPackedMap& map, const std::string& keyName, std::uint32_t& keyId) {
  map.zone();  // throws "Zone not set" first, whatever the mode
  if (keyCollectionMode) {
    keyNameSet().insert(keyName);
    return false;
  }
  keyId = static_cast<std::uint32_t>(keyIdFor(keyName));
  return true;
}

// The elements are raw zone memory, so the caller must write all of them before the array is read.
// Size 0 allocates nothing and leaves a null pointer.
msgpack::object arrayOfSize(std::size_t size, msgpack::zone& zone) {
  msgpack::object array;
  array.type = msgpack::type::ARRAY;
  array.via.array.size = static_cast<std::uint32_t>(size);
  array.via.array.ptr = size == 0 ? nullptr
                                  : static_cast<msgpack::object*>(
                                        zone.allocate_align(sizeof(msgpack::object) * size, alignof(msgpack::object)));
  return array;
}

// Raw like the elements of arrayOfSize(), but each one is a pair: both key and value must be
// written.
msgpack::object mapOfSize(std::size_t size, msgpack::zone& zone) {
  msgpack::object map;
  map.type = msgpack::type::MAP;
  map.via.map.size = static_cast<std::uint32_t>(size);
  map.via.map.ptr = size == 0 ? nullptr
                              : static_cast<msgpack::object_kv*>(zone.allocate_align(sizeof(msgpack::object_kv) * size,
                                                                                     alignof(msgpack::object_kv)));
  return map;
}

msgpack::object floatArray(std::initializer_list<float> values, msgpack::zone& zone) {
  msgpack::object array = arrayOfSize(values.size(), zone);
  std::size_t i = 0;
  for (float value : values) array.via.array.ptr[i++] = msgpack::object(value);
  return array;
}

// With deepCopy the values are cloned into the zone and no longer depend on the entries. Without
// it, strings, arrays and nested maps still point at the entries' memory, which must then outlive
// the result.
msgpack::object mapObject(const QKPackedMap::Entries& entries, msgpack::zone& zone, bool deepCopy) {
  msgpack::object object = mapOfSize(entries.size(), zone);
  std::size_t i = 0;
  for (const auto& [keyId, value] : entries) {
    object.via.map.ptr[i].key = msgpack::object(keyId);
    object.via.map.ptr[i].val = deepCopy ? msgpack::object(value, zone) : value;
    ++i;
  }
  return object;
}

}  // namespace qk::packedmap

// The length must match exactly: asking for 3 floats from an array of 2 or 4 throws. When a later
// element is not a number, the earlier ones have already been written to out.
void msgpackToFloats(const msgpack::object& object, float* out, std::size_t count) {
  if (object.type != msgpack::type::ARRAY || object.via.array.size != count) throw msgpack::type_error();
  // msgpack's float conversion accepts exactly the four number types.
  for (std::size_t i = 0; i < count; ++i) object.via.array.ptr[i].convert(out[i]);
}

// Only the zone's address is kept, so the zone must outlive the map.
QKPackedMap::QKPackedMap(msgpack::zone& zone) : zone_(&zone) {}

QKPackedMap QKPackedMap::initWithoutZone() { return QKPackedMap(); }

QKPackedMap QKPackedMap::fromObject(const msgpack::object& mapObject) {
  if (mapObject.type != msgpack::type::MAP) throw msgpack::type_error();
  // Every key is checked now, as a conversion of the whole map would: a map with one bad
  // key is refused whatever is read from it later. So is a key beyond the key list's last
  // line (while there is a list): a name the list lost would otherwise only keep its
  // default, and the game would run on in pieces.
  const msgpack::object_kv* pairs = mapObject.via.map.ptr;
  // With a reach of 200, key 199 passes and key 200 is refused; 0 turns this test off.
  const std::uint32_t reach = keyIdReach();
  for (std::uint32_t i = 0; i < mapObject.via.map.size; ++i) {
    const msgpack::object& key = pairs[i].key;
    // Later reads use via.u64 without looking at the type, and entries() cuts it to 32 bits.
    // Without this test key 4294967301 would turn into key 5 there.
    if (key.type != msgpack::type::POSITIVE_INTEGER || key.via.u64 > UINT32_MAX) throw msgpack::type_error();
    if (reach != 0 && key.via.u64 >= reach) {
      throw QKKeyIdBeyondListError(static_cast<std::uint32_t>(key.via.u64), reach);
    }
  }
  QKPackedMap map;
  // Borrowed, not copied: the msgpack object's memory must outlive this map. Should an empty map
  // come with a null pointer, reads fall through to entries_, which is empty as well.
  map.received_ = pairs;
  map.receivedSize_ = mapObject.via.map.size;
  return map;
}

// Builds the table on the first call and returns the same one afterwards. It writes members
// although it is const, so the first call must not run on two threads at once.
const QKPackedMap::Entries& QKPackedMap::entries() const {
  if (received_ != nullptr && !entriesMade_) {
    entries_.reserve(receivedSize_);
    for (std::uint32_t i = 0; i < receivedSize_; ++i) {
      // Assignment lets the last of several equal keys win, which matches the backward scan in
      // entryOfKeyId().
      entries_[static_cast<std::uint32_t>(received_[i].key.via.u64)] = received_[i].val;
    }
    entriesMade_ = true;
  }
  return entries_;
}

msgpack::zone& QKPackedMap::zone() const {
  if (!zone_) throw std::logic_error("Zone not set");
  return *zone_;
}

void QKPackedMap::addInt(const std::string& keyName, std::int32_t value) {
  // The zone goes unused for numbers and booleans, since their value fits inside the msgpack
  // object itself.
  addEntry(keyName, [value](msgpack::zone&) { return msgpack::object(value); });
}

void QKPackedMap::addUInt(const std::string& keyName, std::uint32_t value) {
  addEntry(keyName, [value](msgpack::zone&) { return msgpack::object(value); });
}

void QKPackedMap::addFloat(const std::string& keyName, float value) {
  addEntry(keyName, [value](msgpack::zone&) { return msgpack::object(value); });
}

void QKPackedMap::addDouble(const std::string& keyName, double value) {
  addEntry(keyName, [value](msgpack::zone&) { return msgpack::object(value); });
}

void QKPackedMap::addBool(const std::string& keyName, bool value) {
  addEntry(keyName, [value](msgpack::zone&) { return msgpack::object(value); });
}

void QKPackedMap::addCString(const std::string& keyName, const char* text) {
  // The temporary string may go at once because msgpack copies its bytes into the zone. The text
  // must not be null and must end with a zero byte.
  addEntry(keyName, [text](msgpack::zone& zone) { return msgpack::object(std::string(text), zone); });
}

void QKPackedMap::addString(const std::string& keyName, const std::string& text) {
  // Captured by reference, so the function has to run before this call returns; the same holds for
  // the containers below.
  addEntry(keyName, [&text](msgpack::zone& zone) { return msgpack::object(text, zone); });
}

void QKPackedMap::addStringArray(const std::string& keyName, const std::vector<std::string>& texts) {
  addEntry(keyName, [&texts](msgpack::zone& zone) { return msgpack::object(texts, zone); });
}

void QKPackedMap::addUIntArray(const std::string& keyName, const std::vector<std::uint32_t>& values) {
  addEntry(keyName, [&values](msgpack::zone& zone) { return msgpack::object(values, zone); });
}

void QKPackedMap::addStringMap(const std::string& keyName, const std::unordered_map<std::string, std::string>& texts) {
  addEntry(keyName, [&texts](msgpack::zone& zone) { return msgpack::object(texts, zone); });
}

void QKPackedMap::addUIntStringMap(const std::string& keyName, const std::map<std::uint32_t, std::string>& texts) {
  // The inner keys are plain numbers written as they stand; only keyName belongs to the key table.
  addEntry(keyName, [&texts](msgpack::zone& zone) { return msgpack::object(texts, zone); });
}

void QKPackedMap::addUIntFloatMap(const std::string& keyName, const std::map<std::uint32_t, float>& values) {
  addEntry(keyName, [&values](msgpack::zone& zone) { return msgpack::object(values, zone); });
}

void QKPackedMap::addArray(const std::string& keyName, const std::vector<msgpack::object>& objects) {
  // The object conversion of msgpack copies every element deeply into the zone.
  addEntry(keyName, [&objects](msgpack::zone& zone) { return msgpack::object(objects, zone); });
}

void QKPackedMap::addMap(const std::string& keyName, const QKPackedMap& map) {
  // Copied deeply, so that the nested map and its memory may go before this one is written. A
  // received map works too, since entries() needs no zone.
  addEntry(keyName, [&map](msgpack::zone& zone) { return qk::packedmap::mapObject(map.entries(), zone, true); });
}

void QKPackedMap::addVec2(const std::string& keyName, float x, float y) {
  // An array of two floats, the shape msgpackToFloats() accepts with a count of 2.
  addEntry(keyName, [=](msgpack::zone& zone) { return qk::packedmap::floatArray({x, y}, zone); });
}

void QKPackedMap::addFloat4(const std::string& keyName, float a, float b, float c, float d) {
  addEntry(keyName, [=](msgpack::zone& zone) { return qk::packedmap::floatArray({a, b, c, d}, zone); });
}

void QKPackedMap::addVec3(const std::string& keyName, float x, float y, float z) {
  addEntry(keyName, [=](msgpack::zone& zone) { return qk::packedmap::floatArray({x, y, z}, zone); });
}

// The result points into the received pairs or the table and is not the caller's to free. A
// negative id finds nothing.
const msgpack::object* QKPackedMap::entryOfKeyId(int keyId) const {
  if (keyId < 0) return nullptr;
  if (received_ != nullptr) {
    // Pack maps hold a few dozen entries at most: a scan from the end (where a key given
    // twice has its value) costs less than a table.
    for (std::uint32_t i = receivedSize_; i-- > 0;) {
      // With keys 4, 7, 4, a search for 4 stops at the third pair.
      if (received_[i].key.via.u64 == static_cast<std::uint64_t>(keyId)) return &received_[i].val;
    }
    return nullptr;
  }
  auto found = entries_.find(static_cast<std::uint32_t>(keyId));
  return found == entries_.end() ? nullptr : &found->second;
}

namespace {

// Source names seen lately, by address. A name's text is kept too and compared, so that an
// address that came to hold another text (a constant array on the stack) is never taken for
// the name it held before.
struct SourceKey {
  const char* address = nullptr;
  // A slot counts only for the table version it was filled under, so a changed key table makes old
  // slots stale without clearing them.
  std::uint64_t tableVersion = 0;
  int keyId = -1;
  std::uint8_t size = 0;
  // Not zero-terminated; size says how much of it counts. A name of 43 characters is cached, one
  // of 44 is looked up each time.
  char text[43] = {};
};
// Per thread, so that lookups need no lock. Names that fall on the same slot simply replace each
// other.
thread_local std::array<SourceKey, 256> gSourceKeys;

}  // namespace

int QKPackedMap::sourceKeyId(const char* keyName, std::size_t size) {
  if (size > sizeof(SourceKey::text)) return keyIdOrDefault(std::string(keyName, size));
  // The low three address bits are dropped: 0x1000 and 0x1007 share slot 0, while 0x1008 gets slot
  // 1.
  SourceKey& slot = gSourceKeys[(reinterpret_cast<std::uintptr_t>(keyName) >> 3) % gSourceKeys.size()];
  // Read before the lookup: should the table change in between, the new slot carries the old
  // version and is not used again.
  const std::uint64_t version = keyTableVersion();
  if (slot.address == keyName && slot.tableVersion == version && slot.size == size &&
      std::memcmp(slot.text, keyName, size) == 0) {
    return slot.keyId;
  }
  const int keyId = keyIdOrDefault(std::string(keyName, size));
  slot.address = keyName;
  slot.tableVersion = version;
  slot.keyId = keyId;
  slot.size = static_cast<std::uint8_t>(size);
  std::memcpy(slot.text, keyName, size);
  return keyId;
}

// Needs a zone, so a map from fromObject() throws here. The values are not cloned and still share
// the entries' memory.
msgpack::object QKPackedMap::toObject() const { return qk::packedmap::mapObject(entries(), zone(), false); }

// --- typed reads ----------------------------------------------------------------------------

template <class T>
bool QKPackedMap::convertEntry(const msgpack::object* entry, T& value) {
  // A missing entry leaves value alone, so a default set beforehand survives. An entry of the
  // wrong type does not give false: convert() throws.
  if (!entry) return false;
  entry->convert(value);
  return true;
}

// The value types the packs hold; a reader of another type adds it here.
template bool QKPackedMap::convertEntry(const msgpack::object*, bool&);
template bool QKPackedMap::convertEntry(const msgpack::object*, std::int32_t&);
template bool QKPackedMap::convertEntry(const msgpack::object*, std::uint32_t&);
template bool QKPackedMap::convertEntry(const msgpack::object*, float&);
template bool QKPackedMap::convertEntry(const msgpack::object*, double&);
template bool QKPackedMap::convertEntry(const msgpack::object*, std::string&);
template bool QKPackedMap::convertEntry(const msgpack::object*, std::vector<std::uint32_t>&);
template bool QKPackedMap::convertEntry(const msgpack::object*, std::vector<std::int32_t>&);
template bool QKPackedMap::convertEntry(const msgpack::object*, std::vector<std::string>&);
// These elements are shallow copies: their strings and nested arrays stay in the pack's memory,
// which must outlive them.
template bool QKPackedMap::convertEntry(const msgpack::object*, std::vector<msgpack::object>&);
template bool QKPackedMap::convertEntry(const msgpack::object*, std::unordered_map<std::string, std::string>&);
template bool QKPackedMap::convertEntry(const msgpack::object*, std::map<std::uint32_t, std::string>&);
template bool QKPackedMap::convertEntry(const msgpack::object*, std::map<std::uint32_t, float>&);
