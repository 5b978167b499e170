#include "models/QKModelObjectStoreButtons.h"

#include "models/QKDecimalId.h"
#include "models/QKModelResources.h"
#include "models/QKModelSpriteContainers.h"

namespace {

// The name the power-up and purchase buttons give the inherited "Action".
constexpr char kPowerupSelectionName[] = "Powerup Selection";

}  // namespace

// --- power-up button ------------------------------------------------------------------------

QKBaseModelObjectButtonPowerup::QKBaseModelObjectButtonPowerup(const std::string& name) : QKModelObjectButton(name) {
  actionAttribute->setName(kPowerupSelectionName, true);
  labelScaleAttribute->setValue(0.5f, true);
  labelVerticalSpacingAttribute->setValue(100.0f, true);
  maxRefillAttribute->setValue(3.0f, true);
}

QKBaseModelObjectButtonPowerup::QKBaseModelObjectButtonPowerup(const QKBaseModelObjectButtonPowerup& source)
    : QKModelObjectButton(source) {
  actionAttribute = findAttributeOfType<QKAttributeStringList>(kPowerupSelectionName);
}

std::uint32_t QKBaseModelObjectButtonPowerup::powerupSelectionId() const {
  return decimalIdFromText(actionAttribute->value());
}

bool QKBaseModelObjectButtonPowerup::layeringAboveCharacter() const {
  return layeringAttribute->value() == "kAboveCharacter";
}

// --- purchase button ------------------------------------------------------------------------

QKBaseModelObjectButtonPurchase::QKBaseModelObjectButtonPurchase(const std::string& name) : QKModelObjectButton(name) {
  actionAttribute->setName(kPowerupSelectionName, true);
  quantityAttribute->setValue(1.0f, true);
}

QKBaseModelObjectButtonPurchase::QKBaseModelObjectButtonPurchase(const QKBaseModelObjectButtonPurchase& source)
    : QKModelObjectButton(source) {
  actionAttribute = findAttributeOfType<QKAttributeStringList>(kPowerupSelectionName);
}

std::uint32_t QKBaseModelObjectButtonPurchase::powerupSelectionId() const {
  return decimalIdFromText(actionAttribute->value());
}

std::shared_ptr<QKModelSound> QKBaseModelObjectButtonPurchase::purchaseCompleteModel() const {
  return purchaseCompleteAttribute->referencedModel();
}

// --- character selector ---------------------------------------------------------------------

QKBaseModelObjectCharacterSelector::QKBaseModelObjectCharacterSelector(const std::string& name) : QKModelObject(name) {
  labelVisibilityAttribute->setValue(true, true);
  labelVerticalSpacingAttribute->setValue(100.0f, true);
  spreadAttribute->setValue(100.0f, true);
}

std::uint32_t QKBaseModelObjectCharacterSelector::labelNameFontId() const {
  return decimalIdFromText(labelNameAttribute->value());
}

std::shared_ptr<QKModelAnimation> QKBaseModelObjectCharacterSelector::unlockButton() const {
  return unlockButtonAttribute->referencedModel();
}

std::shared_ptr<QKModelAnimation> QKBaseModelObjectCharacterSelector::unlockSuggestion() const {
  return unlockSuggestionAttribute->referencedModel();
}

std::shared_ptr<QKModelSound> QKBaseModelObjectCharacterSelector::unlockYes() const {
  return unlockYesAttribute->referencedModel();
}

std::shared_ptr<QKModelSound> QKBaseModelObjectCharacterSelector::unlockNo() const {
  return unlockNoAttribute->referencedModel();
}
