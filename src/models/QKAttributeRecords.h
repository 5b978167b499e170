// The stored descriptions of attributes that a model makes from its data rather than in its
// constructor: the attributes a script declares and the overrides an entity asset carries.
// Such a description travels as a record: a msgpack map keyed by plain strings (not by key
// ids), in a list that is a msgpack array of records.
#pragma once

#include <cstdint>
#include <msgpack/object_fwd.hpp>
#include <string>
#include <utility>
#include <vector>

class QKBaseAttribute;
class QKModel;

// Builds one record in a zone, its pairs in the order they are added.
class QKRecordWriter {
 public:
  explicit QKRecordWriter(msgpack::zone& zone) : zone_(zone) {}

  // Any value msgpack converts with a zone: texts as str, flags as bool, numbers as integers,
  // lists of text pairs as arrays of two-element arrays.
  template <class T>
  QKRecordWriter& add(const char* key, const T& value) {
    pairs_.push_back({msgpack::object(std::string(key), zone_), msgpack::object(value, zone_)});
    return *this;
  }
  msgpack::object toObject() const;

 private:
  msgpack::zone& zone_;
  std::vector<msgpack::object_kv> pairs_;
};

// One received record. A key stored twice counts once, with its first value.
class QKRecordReader {
 public:
  // The record must be a map whose keys are str or bin; anything else throws msgpack::type_error.
  explicit QKRecordReader(const msgpack::object& record);

  // Converts the value under the key into `value` and returns true; false, leaving `value`
  // alone, when the record has no such key. A value of another type throws msgpack::type_error.
  template <class T>
  bool read(const char* key, T& value) const {
    for (const auto& [name, object] : pairs_) {
      if (name != key) continue;
      object->convert(value);
      return true;
    }
    return false;
  }

 private:
  std::vector<std::pair<std::string, const msgpack::object*>> pairs_;
};

// The records of a record list; anything but an array of maps throws msgpack::type_error.
std::vector<QKRecordReader> recordsFromMsgpack(const msgpack::object& list);

// What both record forms carry besides the name and the class.
// True when the attribute is a Float, Point or Vector3D (exactly) that may be empty.
bool recordedMayBeEmpty(const QKBaseAttribute& attribute);

// Makes the attribute a record describes at the end of the model's list: of the named class
// (see createAttributeByClassName), may be empty as hasEmpty says when it is a Float, Point
// or Vector3D, variance flag 1 with hasVariance, else 0. Null, changing nothing, when the
// model already has an attribute of that name or the class is not one the factory makes.
QKBaseAttribute* createRecordedAttribute(QKModel& model, const std::string& name, const std::string& className,
                                         bool hasEmpty, bool hasVariance);
