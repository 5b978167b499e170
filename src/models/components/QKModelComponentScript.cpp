/*
 * Turns a script component's attributes into records and back. Packing describes the live
 * attributes afresh, while unpacking uses the records only to create attributes and then drops
 * them. The editor-only fields of a pack that was read are therefore written back as false and
 * empty.
 */
#include "models/components/QKModelComponentScript.h"

#include "model/QKPackedMap.h"
#include "models/QKAttributeRecords.h"

// --- QKScriptAttributeInfo -----------------------------------------------------------------------

QKScriptAttributeInfo QKScriptAttributeInfo::of(const QKBaseAttribute& attribute) {
  // The fields not set here keep the struct's defaults, and toRecord still writes them.
  QKScriptAttributeInfo info;
  info.name = attribute.name();
  info.className = attribute.className();
  info.connectionType = attribute.connectionKind();
  info.hasVariance = attribute.flags() == QKBaseAttribute::kVarianceFlag;
  info.hasEmpty = recordedMayBeEmpty(attribute);
  return info;
}

QKScriptAttributeInfo QKScriptAttributeInfo::fromRecord(const QKRecordReader& record) {
  QKScriptAttributeInfo info;
  record.read("name", info.name);
  record.read("className", info.className);
  record.read("connectionType", info.connectionType);
  record.read("editable", info.editable);
  record.read("overidden", info.overidden);
  record.read("essential", info.essential);
  record.read("listItems", info.listItems);
  record.read("hasVariance", info.hasVariance);
  record.read("hasEmpty", info.hasEmpty);
  return info;
}

msgpack::object QKScriptAttributeInfo::toRecord(msgpack::zone& zone) const {
  return QKRecordWriter(zone)
      .add("name", name)
      .add("className", className)
      .add("connectionType", connectionType)
      .add("editable", editable)
      .add("overidden", overidden)
      .add("essential", essential)
      .add("listItems", listItems)
      .add("hasVariance", hasVariance)
      .add("hasEmpty", hasEmpty)
      .toObject();
}

// --- QKModelComponentScript ----------------------------------------------------------------------

void QKModelComponentScript::registerKeys() const {
  QKModelComponent::registerKeys();
  keyNameSet().insert({"attributes", "script"});
}

void QKModelComponentScript::packAttributes(QKPackedMap& map) const {
  QKModelComponent::packAttributes(map);
  map.addString("script", script_);
  std::vector<msgpack::object> records;
  // Built from the current attribute list, so the records follow its order.
  for (const QKBaseAttribute* attribute : attributes()) {
    records.push_back(QKScriptAttributeInfo::of(*attribute).toRecord(map.zone()));
  }
  map.addArray("attributes", records);
}

void QKModelComponentScript::unpackAttributes(const QKPackedMap& map) {
  map.getString("script", script_);
  // All records are parsed before the first attribute is made: a wrong type in the third record
  // throws while the model still has none of the declared attributes, though the script text is
  // already replaced.
  std::vector<QKScriptAttributeInfo> declared;
  if (const msgpack::object* entry = map.find("attributes")) {
    for (const QKRecordReader& record : recordsFromMsgpack(*entry)) {
      declared.push_back(QKScriptAttributeInfo::fromRecord(record));
    }
  }
  for (const QKScriptAttributeInfo& info : declared) {
    QKBaseAttribute* attribute =
        createRecordedAttribute(*this, info.name, info.className, info.hasEmpty, info.hasVariance);
    // The record of "Name", which packing writes too, ends here because the model already has that
    // attribute; its port and override setting stay untouched.
    if (!attribute) continue;
    attribute->setConnectionKind(static_cast<QKConnectionKind>(info.connectionType), true);
    attribute->setOverrideAllowed(true);
  }
  // Must come last: the base pass can fill only attributes that exist by now.
  QKModelComponent::unpackAttributes(map);
}
