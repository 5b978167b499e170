/*
 * Resolves the models that the trail, label and sound components refer to: texture and sound come
 * straight from their attributes, while the font is looked up by id in the controller on every
 * call.
 */
#include "models/components/QKModelEntityBehaviourComponents.h"

#include "models/QKDecimalId.h"
#include "models/QKModelResources.h"
#include "models/QKModelSpriteContainers.h"
#include "package/QKModelController.h"

std::shared_ptr<QKModelSpriteContainer> QKModelComponentTrail::texture() const { return attr<"Texture">()->sprite(); }

std::shared_ptr<QKModelFont> QKModelComponentLabel::font() const {
  return QKModelController::getInstance()->getModelOfKind<QKModelFont>(decimalIdFromText(attr<"Font">()->value()));
}

std::shared_ptr<QKModelSound> QKModelComponentSound::sound() const { return attr<"Sound">()->referencedModel(); }
