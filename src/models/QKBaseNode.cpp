#include "models/QKBaseNode.h"

#include <algorithm>
#include <vector>

#include "engine/base/Dictionary.h"
#include "engine/base/String.h"
#include "model/QKPackedMap.h"
#include "models/QKModelScreens.h"
#include "package/QKKeyDictionary.h"

namespace {

// Entries of a node's connections pass that are never ports.
bool isModelEntry(const std::string& name) { return name == "id" || name == "attributesCount" || name == "children"; }

// Whether an entry of the connections pass describes a connected output. The legacy single
// connection says so by its "connectedModelId"; an entry written in the current form carries
// only the "connectedModels" list, and without it such a node would lose its ports.
bool namesConnectedOutput(const QKPackedMap& entry) {
  std::uint32_t legacyModelId = 0;
  entry.read("connectedModelId", legacyModelId);
  if (legacyModelId != 0) return true;
  std::vector<std::uint32_t> modelIds;
  entry.read("connectedModels", modelIds);
  return !modelIds.empty();
}

}  // namespace

// --- QKBaseNode ----------------------------------------------------------------------------------

QKAttribute* QKBaseNode::addOutputPort(const std::string& name) {
  auto* port = new QKAttribute(name, this);  // owned by this model from here on
  port->setConnectionKind(kConnectionOutput, true);
  return port;
}

void QKBaseNode::registerKeys() const {
  QKModel::registerKeys();
  keyNameSet().insert("attributesCount");
}

void QKBaseNode::packConnections(QKPackedMap& map) const {
  QKModel::packConnections(map);
  map.addUInt("attributesCount", static_cast<std::uint32_t>(attributesCount()));
}

void QKBaseNode::unpackConnections(const QKPackedMap& map) {
  std::uint32_t storedCount = 0;
  map.read("attributesCount", storedCount);
  if (storedCount != attributesCount()) {
    // In ascending key id, so that the ports always stand in the same order.
    std::vector<std::uint32_t> keyIds;
    keyIds.reserve(map.entries().size());
    for (const auto& entry : map.entries()) keyIds.push_back(entry.first);
    std::sort(keyIds.begin(), keyIds.end());
    for (std::uint32_t keyId : keyIds) {
      std::string name = keyNameFor(static_cast<int>(keyId));
      if (hasAttribute(name) || isModelEntry(name)) continue;
      QKPackedMap entry = QKPackedMap::fromObject(map.entries().at(keyId));
      if (entry.isEmpty() || !namesConnectedOutput(entry)) continue;
      addOutputPort(name)->unpackConnections(entry);
    }
  }
  QKModel::unpackConnections(map);
}

engine::__Dictionary* QKBaseNode::connectionsDictionary() const {
  engine::__Dictionary* form = QKModel::connectionsDictionary();
  form->setObject(engine::__String::createWithFormat("%u", static_cast<unsigned>(attributesCount())),
                  "attributesCount");
  return form;
}

void QKBaseNode::initConnectionsWithDictionary(const engine::__Dictionary* dictionary) {
  if (!dictionary) return;
  if (dictionary->valueForKey("attributesCount")->uintValue() != attributesCount()) {
    for (const std::string& name : dictionary->allKeys()) {
      if (hasAttribute(name)) continue;
      const auto* entry = dynamic_cast<const engine::__Dictionary*>(dictionary->objectForKey(name));
      if (!entry || entry->valueForKey("connectedModelId")->length() == 0) continue;
      addOutputPort(name)->initConnectionsWithDictionary(*entry);
    }
  }
  QKModel::initConnectionsWithDictionary(dictionary);
}

bool QKBaseNode::acceptsConnection(const QKBaseAttribute* attribute) const {
  return attribute->connectionKind() != kConnectionOutput;
}

std::shared_ptr<QKModelScreen> QKBaseNode::screenModel() const {
  for (const std::shared_ptr<QKModel>& child : children()) {
    if (std::shared_ptr<QKModelScreen> screen = modelCast<QKModelScreen>(child)) return screen;
  }
  return {};
}
