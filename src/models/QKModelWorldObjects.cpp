#include "models/QKModelWorldObjects.h"

#include "models/QKDecimalId.h"
#include "models/QKModelSpriteContainers.h"

QKModelObjectFlag::QKModelObjectFlag(const std::string& name) : QKModelKind(name) {
  attr<"Texture">()->setExcludedFromAtlas(true);
}

std::shared_ptr<QKModelSpriteContainer> QKModelObjectFlag::texture() const { return attr<"Texture">()->sprite(); }

std::uint32_t QKBaseModelObjectLogic::affectedAssetId() const {
  return decimalIdFromText(attr<"Affected asset">()->value());
}

void QKModelObjectMirror::attributeChanged(QKBaseAttribute* attribute, QKAttributeChange changeKind) {
  QKAttributePoint* scaleAttribute = attr<"Scale">();
  if (attribute != nullptr && attribute == scaleAttribute) {
    engine::Vec2 held = scaleAttribute->value();
    // Compared in double precision: the float nearest 40.96 is not above the limit.
    for (float* axis : {&held.x, &held.y}) {
      if (*axis < 0.0f) *axis = 0.0f;
      if (static_cast<double>(*axis) > 40.96) *axis = kMaximumScale;
    }
    // Stores and notifies only when the value changes, so a value in range ends the chain.
    scaleAttribute->setValue(held, false);
  }
  QKModelKind::attributeChanged(attribute, changeKind);
}
