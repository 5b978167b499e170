#include "model/QKAttributeSprite.h"

#include "engine/base/Dictionary.h"
#include "engine/base/String.h"
#include "model/QKAttributeFundamental.h"
#include "model/QKModel.h"
#include "model/QKPackedMap.h"
#include "model/QKTypeId.h"
#include "package/QKModelController.h"

QKAttributeSprite::QKAttributeSprite(const std::string& name, QKModel* model) : QKAttributeKind(name, model) {}

QKAttributeSprite::QKAttributeSprite(const std::string& name, QKModel* model, const QKAttributeSprite& source)
    : QKAttributeKind(name, model, source), excludedFromAtlas_(source.excludedFromAtlas_) {
  attach(source.sprite_);
}

QKAttributeSprite::~QKAttributeSprite() { detach(); }

void QKAttributeSprite::setSprite(std::shared_ptr<QKModel> container, bool silent) {
  detach();
  attach(std::move(container));
  if (!silent) notifyChanged(kAttributeChangeValue);
}

void QKAttributeSprite::setExcludedFromAtlas(bool excluded) {
  excludedFromAtlas_ = excluded;
  pushFlagIntoContainer();
}

void QKAttributeSprite::attach(std::shared_ptr<QKModel> container) {
  sprite_ = std::move(container);
  if (!sprite_) return;
  sprite_->addReferencingAttribute(this);
  pushFlagIntoContainer();
}

void QKAttributeSprite::detach() {
  if (sprite_) sprite_->removeReferencingAttribute(this);
  sprite_.reset();
}

void QKAttributeSprite::pushFlagIntoContainer() const {
  if (!sprite_) return;
  // The container's own setter: clamped, and it notifies the container's model on change.
  if (auto* flag = sprite_->findAttributeOfType<QKAttributeBool>(kExcludedFromAtlasName)) {
    flag->setValue(excludedFromAtlas_, false);
  }
}

std::shared_ptr<QKModel> QKAttributeSprite::resolveContainer(std::uint32_t modelId) {
  std::shared_ptr<QKModel> model = QKModelController::getInstance()->getModel(modelId);
  // The exact class: a class derived from the container would not do.
  if (!model || model->typeId() != qkTypeId<QKModelSpriteContainer>()) return {};
  return model;
}

void QKAttributeSprite::registerKeys() const {
  QKAttributeKind::registerKeys();
  if (sprite_) keyNameSet().insert("value");
}

void QKAttributeSprite::packConnections(QKPackedMap& map) const {
  QKAttributeKind::packConnections(map);
  if (sprite_) map.addUInt("value", sprite_->id());
}

void QKAttributeSprite::unpackConnections(const QKPackedMap& map) {
  QKAttributeKind::unpackConnections(map);
  std::uint32_t modelId = 0;
  if (!map.read("value", modelId)) return;
  if (std::shared_ptr<QKModel> container = resolveContainer(modelId)) setSprite(std::move(container), true);
}

engine::RefPtr<engine::__Dictionary> QKAttributeSprite::connectionsDictionary() const {
  engine::RefPtr<engine::__Dictionary> form = QKAttributeKind::connectionsDictionary();
  if (sprite_) form->setObject(engine::__String::createWithFormat("%u", sprite_->id()), "value");
  return form;
}

void QKAttributeSprite::initConnectionsWithDictionary(const engine::__Dictionary& dictionary) {
  QKAttributeKind::initConnectionsWithDictionary(dictionary);
  const engine::__String* text = dictionary.valueForKey("value");
  if (text->length() == 0) return;
  setSprite(resolveContainer(text->uintValue()), true);
}
