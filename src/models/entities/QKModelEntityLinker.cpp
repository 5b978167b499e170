/*
 * Keeps the two entity references of a linker and accepts the older form that stored them as ids.
 * The current references are read first and the ids applied over them, so both forms end up in the
 * same two attributes.
 */
#include "models/entities/QKModelEntityLinker.h"

#include <cstdint>

#include "models/entities/QKModelEntityAsset.h"
#include "package/QKModelController.h"

namespace {

// Applies an older linker key: the entity asset of the stored id, or none.
void applyLegacyReference(const QKPackedMap& map, const char* keyName, QKAttributeEntityAsset& reference) {
  std::uint32_t entityId = 0;
  // Without the older key the reference just read stays as it is.
  if (!map.read(keyName, entityId)) return;
  // The id is resolved through the controller at this moment, so the entity must already be known
  // there.
  reference.setReferencedModel(QKModelController::getInstance()->getModelOfKind<QKModelEntityAsset>(entityId), false);
}

}  // namespace

void QKModelEntityLinker::unpackConnections(const QKPackedMap& map) {
  QKModelEntity::unpackConnections(map);
  applyLegacyReference(map, "entityA", *attr<"Entity A">());
  applyLegacyReference(map, "entityB", *attr<"Entity B">());
}

void QKModelEntityLinker::setEntities(const std::shared_ptr<QKModelEntityAsset>& a,
                                      const std::shared_ptr<QKModelEntityAsset>& b) {
  attr<"Entity A">()->setReferencedModel(a, false);
  attr<"Entity B">()->setReferencedModel(b, false);
}

std::shared_ptr<QKModelEntityAsset> QKModelEntityLinker::entityA() const {
  return attr<"Entity A">()->referencedModel();
}

std::shared_ptr<QKModelEntityAsset> QKModelEntityLinker::entityB() const {
  return attr<"Entity B">()->referencedModel();
}
