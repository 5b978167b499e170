/*
 * Reads settings of the store buttons and the character selector out of their attributes. Asset
 * selections are stored as decimal text and pass through decimalIdFromText, so callers must treat
 * 0 as "no asset"; sounds and animations come back as shared pointers to the models their
 * attributes refer to. The getters cache nothing themselves.
 */
#include "models/QKModelObjectStoreButtons.h"

#include "models/QKDecimalId.h"
#include "models/QKModelResources.h"
#include "models/QKModelSpriteContainers.h"

// --- power-up button ------------------------------------------------------------------------

std::uint32_t QKBaseModelObjectButtonPowerup::powerupSelectionId() const {
  return decimalIdFromText(attr<"Powerup Selection">()->value());
}

bool QKBaseModelObjectButtonPowerup::layeringAboveCharacter() const {
  // The match is exact and case-sensitive, so an empty or unknown layering counts as not above the
  // character.
  return attr<"Layering">()->value() == "kAboveCharacter";
}

// --- purchase button ------------------------------------------------------------------------

std::uint32_t QKBaseModelObjectButtonPurchase::powerupSelectionId() const {
  return decimalIdFromText(attr<"Powerup Selection">()->value());
}

std::shared_ptr<QKModelSound> QKBaseModelObjectButtonPurchase::purchaseCompleteModel() const {
  return attr<"Purchase Complete">()->referencedModel();
}

// --- character selector ---------------------------------------------------------------------

std::uint32_t QKBaseModelObjectCharacterSelector::labelNameFontId() const {
  // Despite its name the attribute holds an id: "12" gives font 12, text without digits gives 0.
  return decimalIdFromText(attr<"Label Name">()->value());
}

std::shared_ptr<QKModelAnimation> QKBaseModelObjectCharacterSelector::unlockButton() const {
  return attr<"Unlock Button">()->referencedModel();
}

std::shared_ptr<QKModelAnimation> QKBaseModelObjectCharacterSelector::unlockSuggestion() const {
  return attr<"Unlock Suggestion">()->referencedModel();
}

std::shared_ptr<QKModelSound> QKBaseModelObjectCharacterSelector::unlockYes() const {
  return attr<"Unlock Yes">()->referencedModel();
}

std::shared_ptr<QKModelSound> QKBaseModelObjectCharacterSelector::unlockNo() const {
  return attr<"Unlock No">()->referencedModel();
}
