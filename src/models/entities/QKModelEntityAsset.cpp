/*
 * Stores, copies and drops the override attributes of a placed asset. The attribute list owns the
 * overrides, while a second list of plain pointers records which attributes are overrides; the
 * copy, pack, read and asset-change steps must keep the two in agreement. Packing writes a
 * description of each override, from which reading can make the attribute again before its value
 * is loaded.
 */
#include "models/entities/QKModelEntityAsset.h"

#include <algorithm>

#include "model/QKPackedMap.h"
#include "models/QKAttributeRecords.h"

// --- QKAttributeOverrideInfo ---------------------------------------------------------------------

QKAttributeOverrideInfo QKAttributeOverrideInfo::of(const QKBaseAttribute& attribute) {
  return {attribute.name(), attribute.className(), attribute.flags() == QKBaseAttribute::kVarianceFlag,
          recordedMayBeEmpty(attribute)};
}

QKAttributeOverrideInfo QKAttributeOverrideInfo::fromRecord(const QKRecordReader& record) {
  // A field the record lacks keeps its default, so a record without "hasEmpty" gives false.
  QKAttributeOverrideInfo info;
  record.read("name", info.name);
  record.read("className", info.className);
  record.read("hasVariance", info.hasVariance);
  record.read("hasEmpty", info.hasEmpty);
  return info;
}

msgpack::object QKAttributeOverrideInfo::toRecord(msgpack::zone& zone) const {
  return QKRecordWriter(zone)
      .add("name", name)
      .add("className", className)
      .add("hasVariance", hasVariance)
      .add("hasEmpty", hasEmpty)
      .toObject();
}

// --- QKModelEntityAsset --------------------------------------------------------------------------

QKModelEntityAsset::QKModelEntityAsset(const std::string& name, const std::shared_ptr<QKModelAsset>& asset)
    : QKModelKind(name) {
  if (asset) attr<"Asset">()->setReferencedModel(asset, true);
}

QKModelEntityAsset::QKModelEntityAsset(const QKModelEntityAsset& source) : QKModelKind(source) {
  // The source's pointers refer to attributes the source owns, so they cannot be taken over. The
  // base copy has already filled this model's list, and the overrides are found in it again by
  // name.
  for (QKBaseAttribute* attribute : attributes()) {
    bool overriddenInSource =
        std::any_of(source.overrides_.begin(), source.overrides_.end(),
                    [attribute](const QKBaseAttribute* each) { return each->name() == attribute->name(); });
    if (overriddenInSource) overrides_.push_back(attribute);
  }
}

void QKModelEntityAsset::setAsset(const std::shared_ptr<QKModelAsset>& asset) {
  attr<"Asset">()->setReferencedModel(asset, false);
  // The list is emptied before any attribute is removed, so it never points at an attribute that
  // has left the model.
  std::vector<QKBaseAttribute*> dropped = std::move(overrides_);
  overrides_.clear();
  for (QKBaseAttribute* attribute : dropped) {
    if (attributeIndex(attribute) < 0) continue;  // taken out, and so owned, by somebody else
    removeAttribute(attribute);
    // Ownership is taken only after the removal; before it, the attribute list would be a second
    // owner.
    formerOverrides_.emplace_back(attribute);
  }
}

void QKModelEntityAsset::registerKeys() const {
  QKModelEntity::registerKeys();
  keyNameSet().insert("overrides");
}

void QKModelEntityAsset::packAttributes(QKPackedMap& map) const {
  QKModelEntity::packAttributes(map);
  std::vector<msgpack::object> records;
  records.reserve(overrides_.size());
  for (const QKBaseAttribute* attribute : overrides_) {
    // The record is built in the map's own zone, so its memory lasts as long as the packed map's.
    records.push_back(QKAttributeOverrideInfo::of(*attribute).toRecord(map.zone()));
  }
  map.addArray("overrides", records);
}

void QKModelEntityAsset::unpackAttributes(const QKPackedMap& map) {
  // All records are parsed before any attribute is made, so a type error in a later record leaves
  // no half-built set of overrides.
  std::vector<QKAttributeOverrideInfo> described;
  if (const msgpack::object* entry = map.find("overrides")) {
    for (const QKRecordReader& record : recordsFromMsgpack(*entry)) {
      described.push_back(QKAttributeOverrideInfo::fromRecord(record));
    }
  }
  for (const QKAttributeOverrideInfo& info : described) {
    if (QKBaseAttribute* attribute =
            createRecordedAttribute(*this, info.name, info.className, info.hasEmpty, info.hasVariance)) {
      overrides_.push_back(attribute);
    }
  }
  // This must come last: a record for "qk_12_Enabled" has created that attribute above, and only
  // now is there something to receive the value stored under that name.
  QKModelEntity::unpackAttributes(map);
}
