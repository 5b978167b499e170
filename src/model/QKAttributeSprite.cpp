#include "model/QKAttributeSprite.h"

#include "engine/base/Dictionary.h"
#include "engine/base/String.h"
#include "model/QKAttributeFundamental.h"
#include "model/QKModel.h"
#include "model/QKModelDirectory.h"
#include "model/QKPackedMap.h"
#include "model/QKTypeId.h"

QKAttributeSprite::QKAttributeSprite(const std::string& name, QKModel* model) : QKAttributeKind(name, model) {}

QKAttributeSprite::QKAttributeSprite(const std::string& name, QKModel* model, const QKAttributeSprite& source)
    : QKAttributeKind(name, model, source), excludedFromAtlas_(source.excludedFromAtlas_) {
  pushFlagIntoContainer();
}

void QKAttributeSprite::setSprite(std::shared_ptr<QKModel> container, bool silent) {
  // Left first, so that the container already held is attached again.
  replaceReference(nullptr);
  replaceReference(std::move(container));
  pushFlagIntoContainer();
  if (!silent) notifyChanged(kAttributeChangeValue);
}

void QKAttributeSprite::setExcludedFromAtlas(bool excluded) {
  excludedFromAtlas_ = excluded;
  pushFlagIntoContainer();
}

void QKAttributeSprite::pushFlagIntoContainer() const {
  std::shared_ptr<QKModel> container = targetModel();
  if (!container) return;
  // The container's own setter: clamped, and it notifies the container's model on change.
  if (auto* flag = container->findAttributeOfType<QKAttributeBool>(kExcludedFromAtlasName)) {
    flag->setValue(excludedFromAtlas_, false);
  }
}

std::shared_ptr<QKModel> QKAttributeSprite::resolveContainer(std::uint32_t modelId) {
  std::shared_ptr<QKModel> model = QKModelDirectory::current().findModel(modelId);
  // The exact class: a class derived from the container would not do.
  if (!model || model->typeId() != qkTypeId<QKModelSpriteContainer>()) return {};
  return model;
}

// Both readers skip the model reference's own, which clear or take kinds the sprite does not.
void QKAttributeSprite::unpackConnections(const QKPackedMap& map) {
  QKAttribute::unpackConnections(map);
  std::uint32_t modelId = 0;
  if (!map.read("value", modelId)) return;
  if (std::shared_ptr<QKModel> container = resolveContainer(modelId)) setSprite(std::move(container), true);
}

void QKAttributeSprite::initConnectionsWithDictionary(const engine::__Dictionary& dictionary) {
  QKAttribute::initConnectionsWithDictionary(dictionary);
  const engine::__String* text = dictionary.valueForKey("value");
  if (text->length() == 0) return;
  setSprite(resolveContainer(text->uintValue()), true);
}
