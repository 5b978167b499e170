/*
 * Ties a component to its container and its model, and sorts script values into typed handlers.
 * Attaching registers the model's inputs, so that the container can route signals here, and fills
 * one flat attribute table. Lookups by name search that table from its end, so they find nothing
 * before the component is attached.
 */
#include "components/QKComponent.h"

#include <js/PropertyAndElement.h>

#include "components/QKCompound.h"
#include "model/QKBaseAttribute.h"
#include "model/QKModel.h"
#include "models/entities/QKModelEntityAsset.h"
#include "script/host/QKScriptController.h"
#include "script/host/QKScriptFrame.h"
#include "script/host/QKScriptValues.h"
#include "world3d/QKEntityCc.h"

QKComponent::~QKComponent() { releaseJsObject(); }

void QKComponent::attach(QKCompound* container) {
  // Set first: entity() on the last line reads owner_, and without it the entity's overrides would
  // stay out of the table.
  owner_ = container;
  registerInputs(container, model_);
  buildAttributeTable(entity(), model_);
}

void QKComponent::registerInputs(QKCompound* container, const std::shared_ptr<QKModel>& model) {
  if (container == nullptr || !model) return;
  for (unsigned i = 0; i < model->attributesCount(); ++i) {
    QKBaseAttribute* attribute = model->attributeAt(i);
    if (attribute != nullptr && attribute->connectionKind() == kConnectionInput)
      container->registerInput(attribute, this);
  }
}

void QKComponent::buildAttributeTable(QKEntityCc* entity, const std::shared_ptr<QKModel>& model) {
  if (!model) return;
  const auto& attributes = model->attributes();
  // The model's attributes go in before the overrides. The search runs backwards, so an override
  // wins over a model attribute of the same name.
  attributeTable_.insert(attributeTable_.end(), attributes.begin(), attributes.end());
  if (entity == nullptr) return;
  std::shared_ptr<QKModelEntityAsset> entityModel = modelCast<QKModelEntityAsset>(entity->model());
  if (!entityModel) return;
  const auto& overrides = entityModel->overrideAttributes();
  attributeTable_.insert(attributeTable_.end(), overrides.begin(), overrides.end());
}

QKEntityCc* QKComponent::entity() const { return owner_ != nullptr ? owner_->entity() : nullptr; }

// An entity's component gets null here even though its entity may be in a scene.
QKScreenScene3D* QKComponent::scene() const {
  return owner_ != nullptr && owner_->entity() == nullptr ? owner_->scene() : nullptr;
}

std::string QKComponent::linkedName(const std::string& name) const {
  return QKBaseAttribute::makeLinkedAttributeName(model_.get(), name);
}

QKBaseAttribute* QKComponent::attributeByName(const std::string& name) const {
  if (attributeTable_.empty()) return nullptr;
  const auto lastNamed = [this](const std::string& wanted) -> QKBaseAttribute* {
    for (auto it = attributeTable_.rbegin(); it != attributeTable_.rend(); ++it) {
      if ((*it)->name() == wanted) return *it;
    }
    return nullptr;
  };
  // The linked name is tried over the whole table before the plain one, so a model attribute with
  // the linked name beats an override that has only the plain name.
  QKBaseAttribute* found = lastNamed(linkedName(name));
  return found != nullptr ? found : lastNamed(name);
}

bool QKComponent::matchesAttribute(const QKBaseAttribute* attribute, const std::string& name) const {
  if (attribute == nullptr) return false;
  if (attribute->name() == linkedName(name)) return true;
  // An overridden attribute no longer counts under its plain name, since its override is what
  // attributeByName finds. The linked name, tested above, matches either way.
  if (attribute->overrideAllowed() && attribute->overridden()) return false;
  return attribute->name() == name;
}

void QKComponent::onSignalValue(QKBaseAttribute* input, JS::HandleValue value) {
  if (value.isBoolean()) {
    onBool(input, value.toBoolean());
    return;
  }
  if (value.isNumber()) {
    onFloat(input, static_cast<float>(value.toNumber()));
    return;
  }
  if (!value.isString() && !value.isObject()) return;  // undefined, null, symbols and the rest
  if (!QKScriptController::exists()) return;
  JSContext* cx = QKScriptController::getInstance()->context();
  if (cx == nullptr) return;
  if (value.isString()) {
    // A text longer than any a component takes is dropped unread, as a value of no kind is.
    std::string text;
    if (jsReadString(cx, value.toString(), kScriptTextMaxBytes, &text) != QKScriptTextRead::kRead) {
      // The failed read must not leave an exception pending for the next script call to trip over.
      JS_ClearPendingException(cx);
      return;
    }
    onString(input, text);
    return;
  }
  if (std::shared_ptr<QKModel> model = jsModelOf(value, QKScriptClassId::kAnimationModel)) {
    onAnimationModel(input, model);
  } else if (std::shared_ptr<QKModel> asset = jsModelOf(value, QKScriptClassId::kAssetModel)) {
    onAssetModel(input, asset);
  } else if (std::shared_ptr<QKModel> mesh = jsModelOf(value, QKScriptClassId::kMeshModel)) {
    // The three classes are tried in turn, and a handle yields a model only for its own class. One
    // that yields none must still be recognised below, or it would be taken for a vector.
    onMeshModel(input, mesh);
  } else if (jsIsOfClass(value, QKScriptClassId::kAnimationModel) || jsIsOfClass(value, QKScriptClassId::kAssetModel) ||
             jsIsOfClass(value, QKScriptClassId::kMeshModel)) {
    return;  // a handle whose model is gone
  } else {
    JS::RootedObject object(cx, &value.toObject());
    bool hasZ = false;
    // The presence of z alone decides: {x: 1, y: 2} goes to onVec2, {x: 1, y: 2, z: 0} to onVec3.
    // The test can itself throw, for instance in a proxy or getter-like hook.
    if (!JS_HasProperty(cx, object, "z", &hasZ)) {
      JS_ClearPendingException(cx);
      return;
    }
    if (hasZ) {
      engine::Vec3 vector;
      if (jsToVec3(cx, value, &vector)) onVec3(input, vector);
    } else {
      engine::Vec2 vector;
      if (jsToVec2(cx, value, &vector)) onVec2(input, vector);
    }
    // An object that does not convert reaches no handler, and its exception ends here.
    JS_ClearPendingException(cx);
  }
}
