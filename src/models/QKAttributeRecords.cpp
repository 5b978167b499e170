/*
 * Converts between msgpack maps keyed by text and the attributes they describe. Writing collects
 * pairs and copies them into one map object; reading indexes a received map so that callers can
 * pull out typed values by key. Creation goes through the class-name factory, then applies the
 * may-be-empty setting and the variance flag.
 */
#include "models/QKAttributeRecords.h"

#include "model/QKAttributeFundamental.h"
#include "model/QKAttributePoint.h"
#include "model/QKAttributeVector3D.h"
#include "model/QKModel.h"
#include "model/QKPackedMap.h"
#include "models/QKAttributeFactory.h"

// The copy is shallow: the map and its contents live in the zone, which must outlive the returned
// object. Two pairs added under one key both land in the map, and a reader then finds the first.
msgpack::object QKRecordWriter::toObject() const {
  msgpack::object record = qk::packedmap::mapOfSize(pairs_.size(), zone_);
  for (std::size_t i = 0; i < pairs_.size(); ++i) record.via.map.ptr[i] = pairs_[i];
  return record;
}

// Stores pointers to the values, not copies, so the unpacked message must stay alive as long as
// this reader is used.
QKRecordReader::QKRecordReader(const msgpack::object& record) {
  if (record.type != msgpack::type::MAP) throw msgpack::type_error();
  pairs_.reserve(record.via.map.size);
  for (std::uint32_t i = 0; i < record.via.map.size; ++i) {
    const msgpack::object_kv& pair = record.via.map.ptr[i];
    // Searched first to last, so a later pair under the same key is never found.
    pairs_.emplace_back(pair.key.as<std::string>(), &pair.val);
  }
}

std::vector<QKRecordReader> recordsFromMsgpack(const msgpack::object& list) {
  if (list.type != msgpack::type::ARRAY) throw msgpack::type_error();
  std::vector<QKRecordReader> records;
  records.reserve(list.via.array.size);
  for (std::uint32_t i = 0; i < list.via.array.size; ++i) records.emplace_back(list.via.array.ptr[i]);
  return records;
}

// The type ids are compared for equality, which makes each static_cast match the object's own
// class.
bool recordedMayBeEmpty(const QKBaseAttribute& attribute) {
  std::uint32_t typeId = attribute.typeId();
  if (typeId == QKAttributeFloat::staticTypeId()) return static_cast<const QKAttributeFloat&>(attribute).canBeEmpty();
  if (typeId == QKAttributePoint::staticTypeId()) return static_cast<const QKAttributePoint&>(attribute).canBeEmpty();
  if (typeId == QKAttributeVector3D::staticTypeId()) {
    return static_cast<const QKAttributeVector3D&>(attribute).canBeEmpty();
  }
  return false;
}

QKBaseAttribute* createRecordedAttribute(QKModel& model, const std::string& name, const std::string& className,
                                         bool hasEmpty, bool hasVariance) {
  // Tested before the factory runs, because constructing an attribute under a taken name throws
  // std::logic_error; here a duplicate gives null instead.
  if (model.hasAttribute(name)) return nullptr;
  QKBaseAttribute* attribute = createAttributeByClassName(className, name, &model);
  if (!attribute) return nullptr;
  std::uint32_t typeId = attribute->typeId();
  if (typeId == QKAttributeFloat::staticTypeId()) {
    auto* number = static_cast<QKAttributeFloat*>(attribute);
    number->setCanBeEmpty(hasEmpty);
    if (!hasEmpty) number->setEmpty(false);
  } else if (typeId == QKAttributePoint::staticTypeId()) {
    static_cast<QKAttributePoint*>(attribute)->setCanBeEmpty(hasEmpty, true);
  } else if (typeId == QKAttributeVector3D::staticTypeId()) {
    static_cast<QKAttributeVector3D*>(attribute)->setCanBeEmpty(hasEmpty, true);
  }
  attribute->setFlags(hasVariance ? QKBaseAttribute::kVarianceFlag : 0);
  return attribute;
}
