// Records as the packs carry them (msgpack maps keyed by plain strings), made by hand so that
// tests can give any key order, repeated keys and wrong types. Header-only.
#pragma once

#include <msgpack.hpp>
#include <string>
#include <utility>
#include <vector>

using RecordPairs = std::vector<std::pair<std::string, msgpack::object>>;

// A map of the pairs, in order, made in the zone.
inline msgpack::object recordObject(msgpack::zone& zone, const RecordPairs& pairs) {
  msgpack::object record;
  record.type = msgpack::type::MAP;
  record.via.map.size = static_cast<std::uint32_t>(pairs.size());
  record.via.map.ptr = static_cast<msgpack::object_kv*>(zone.allocate_align(
      sizeof(msgpack::object_kv) * (pairs.empty() ? 1 : pairs.size()), alignof(msgpack::object_kv)));
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    record.via.map.ptr[i].key = msgpack::object(pairs[i].first, zone);
    record.via.map.ptr[i].val = msgpack::object(pairs[i].second, zone);
  }
  return record;
}

// An array of records.
inline msgpack::object recordList(msgpack::zone& zone, const std::vector<RecordPairs>& records) {
  std::vector<msgpack::object> objects;
  for (const RecordPairs& pairs : records) objects.push_back(recordObject(zone, pairs));
  return msgpack::object(objects, zone);
}

// The text value of a record, made in the zone.
inline msgpack::object text(msgpack::zone& zone, const std::string& value) { return msgpack::object(value, zone); }
