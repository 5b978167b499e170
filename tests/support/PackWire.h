// Pack maps as a pack file carries them: written to bytes and decoded again by plain msgpack,
// so a writer and a reader that share a mistake cannot hide it. Header-only: only the data-
// layer tests, which link msgpack, include it.
//
// msgpack-c's byte packer writes a whole-number float as an integer, so float32 wire types are
// checked on fractional values (or on the object the add operation made).
#pragma once

#include <msgpack.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/QKPackedMap.h"
#include "package/QKKeyDictionary.h"

class PackWire {
 public:
  // The map after a trip through bytes, as the loader receives it.
  QKPackedMap received(const QKPackedMap& written) { return QKPackedMap::fromObject(decoded(written)); }

  // The entry of a key name after a trip through bytes, found by plain msgpack alone; throws
  // std::out_of_range when the bytes hold no such key.
  const msgpack::object& raw(const QKPackedMap& written, const std::string& keyName) {
    const msgpack::object& map = decoded(written);
    if (map.type != msgpack::type::MAP) throw std::logic_error("a packed map must travel as a msgpack map");
    const auto keyId = static_cast<std::uint64_t>(keyIdFor(keyName));
    for (std::uint32_t i = 0; i < map.via.map.size; ++i) {
      const msgpack::object_kv& entry = map.via.map.ptr[i];
      if (entry.key.type == msgpack::type::POSITIVE_INTEGER && entry.key.via.u64 == keyId) return entry.val;
    }
    throw std::out_of_range("no entry for " + keyName);
  }

  // True when the bytes of the map hold the key name.
  bool holds(const QKPackedMap& written, const std::string& keyName) {
    try {
      raw(written, keyName);
      return true;
    } catch (const std::out_of_range&) {
      return false;
    }
  }

  // A received map that holds one entry, the given object.
  QKPackedMap receivedEntry(const std::string& keyName, const msgpack::object& value) {
    msgpack::zone zone;
    msgpack::object map;
    map.type = msgpack::type::MAP;
    map.via.map.size = 1;
    map.via.map.ptr = static_cast<msgpack::object_kv*>(zone.allocate_align(sizeof(msgpack::object_kv)));
    map.via.map.ptr[0].key = msgpack::object(static_cast<std::uint32_t>(keyIdFor(keyName)));
    map.via.map.ptr[0].val = msgpack::object(value, zone);
    msgpack::sbuffer buffer;
    msgpack::pack(buffer, map);
    handles_.push_back(msgpack::unpack(buffer.data(), buffer.size()));
    return QKPackedMap::fromObject(handles_.back().get());
  }

 private:
  const msgpack::object& decoded(const QKPackedMap& written) {
    msgpack::sbuffer buffer;
    msgpack::pack(buffer, written.toObject());
    handles_.push_back(msgpack::unpack(buffer.data(), buffer.size()));
    return handles_.back().get();
  }

  std::vector<msgpack::object_handle> handles_;  // keeps every decoded object alive
};
