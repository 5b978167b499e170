// The buttons that deal with the game's economy (power-ups, purchases, character unlocks) and
// the character selector.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/math/Vec2.h"
#include "model/QKAttributeFundamental.h"
#include "model/QKAttributePoint.h"
#include "model/QKAttributeReferences.h"
#include "model/QKAttributeString.h"
#include "model/QKModelKind.h"
#include "models/QKAttributeAnimation.h"
#include "models/QKModelObject.h"
#include "models/QKModelObjectButtons.h"

class QKModelAnimation;
class QKModelSound;

// Uses a power-up from the player's inventory, shows how many are left and refills the
// inventory on a timer. Its "Action" is named "Powerup Selection" and holds the decimal runtime
// id of the power-up asset.
class QKBaseModelObjectButtonPowerup : public QKModelObjectButton {
 public:
  explicit QKBaseModelObjectButtonPowerup(const std::string& name);
  QKBaseModelObjectButtonPowerup(const QKBaseModelObjectButtonPowerup& source);

  // The "Powerup Selection" id; 0 when it holds no number.
  std::uint32_t powerupSelectionId() const;
  bool forceActionOnPress() const { return forceActionOnPressAttribute->value(); }
  // Exactly "kAboveCharacter".
  bool layeringAboveCharacter() const;
  float visibilityThreshold() const { return visibilityThresholdAttribute->value(); }
  // Where the count label stands, how large, and how far apart its lines are.
  const engine::Vec2& labelOffset() const { return labelOffsetAttribute->value(); }
  float labelScale() const { return labelScaleAttribute->value(); }
  float labelVerticalSpacing() const { return labelVerticalSpacingAttribute->value(); }
  bool unlimitedUse() const { return unlimitedUseAttribute->value(); }
  // The refill: at most "Max Refill" power-ups, one every "Refill Timeout" minutes.
  float maxRefill() const { return maxRefillAttribute->value(); }
  float refillTimeout() const { return refillTimeoutAttribute->value(); }
  bool refillAtStart() const { return refillAtStartAttribute->value(); }

 protected:
  // The first three stand directly after "Powerup Selection", in this order.
  QKAttributeSlot<QKAttributeBool> forceActionOnPressAttribute = declareAttributeAt<QKAttributeBool>(
      static_cast<unsigned>(attributeIndex(actionAttribute) + 1), "Force Action on Press");
  QKAttributeSlot<QKAttributeStringList> layeringAttribute = declareAttributeAt<QKAttributeStringList>(
      static_cast<unsigned>(attributeIndex(forceActionOnPressAttribute) + 1), "Layering");
  QKAttributeSlot<QKAttributeFloat> visibilityThresholdAttribute = declareAttributeAt<QKAttributeFloat>(
      static_cast<unsigned>(attributeIndex(layeringAttribute) + 1), "Visibility Threshold");
  QKAttributeSlot<QKAttributePoint> labelOffsetAttribute = declareAttribute<QKAttributePoint>("Label Offset");
  QKAttributeSlot<QKAttributeFloat> labelScaleAttribute = declareAttribute<QKAttributeFloat>("Label Scale");
  QKAttributeSlot<QKAttributeFloat> labelVerticalSpacingAttribute =
      declareAttribute<QKAttributeFloat>("Label Vertical Spacing");
  QKAttributeSlot<QKAttributeBool> unlimitedUseAttribute = declareAttribute<QKAttributeBool>("Unlimited Use");
  QKAttributeSlot<QKAttributeFloat> maxRefillAttribute = declareAttribute<QKAttributeFloat>("Max Refill");
  QKAttributeSlot<QKAttributeFloat> refillTimeoutAttribute = declareAttribute<QKAttributeFloat>("Refill Timeout");
  QKAttributeSlot<QKAttributeBool> refillAtStartAttribute = declareAttribute<QKAttributeBool>("Refill At Start");
};

class QKModelObjectButtonPowerup : public QKModelKind<QKModelObjectButtonPowerup, QKBaseModelObjectButtonPowerup> {
 public:
  static constexpr char kClassName[] = "QKModelObjectButtonPowerup";
  static constexpr char kDefaultName[] = "Action Button";
  using QKModelKind::QKModelKind;
};

// Buys a power-up or the removal of ads with coins, a store purchase or a rewarded video. Like
// the power-up button it names its "Action" "Powerup Selection": the power-up it sells.
class QKBaseModelObjectButtonPurchase : public QKModelObjectButton {
 public:
  explicit QKBaseModelObjectButtonPurchase(const std::string& name);
  QKBaseModelObjectButtonPurchase(const QKBaseModelObjectButtonPurchase& source);

  // The "Powerup Selection" id; 0 when it holds no number.
  std::uint32_t powerupSelectionId() const;
  // "kPurchasePowerup" or "kPurchaseRemoveAds".
  std::string purchaseTypeString() const { return typeAttribute->value(); }
  float visibilityThreshold() const { return visibilityThresholdAttribute->value(); }
  bool buyAndUse() const { return buyAndUseAttribute->value(); }
  float quantity() const { return quantityAttribute->value(); }
  float price() const { return priceAttribute->value(); }
  std::shared_ptr<QKModelSound> purchaseCompleteModel() const;
  // "kInGameCurrency", "kInAppPurchase" or "kRewardedVideos".
  const std::string& purchaseMethod() const { return purchaseMethodAttribute->value(); }
  // "kDefault" or "kPerGamePurchase".
  const std::string& oneTimePurchase() const { return oneTimePurchaseAttribute->value(); }
  const std::string& storeIdentifier() const { return storeIdentifierAttribute->value(); }

 protected:
  // The first two stand directly after "Powerup Selection", in this order.
  QKAttributeSlot<QKAttributeStringList> typeAttribute =
      declareAttributeAt<QKAttributeStringList>(static_cast<unsigned>(attributeIndex(actionAttribute) + 1), "Type");
  QKAttributeSlot<QKAttributeFloat> visibilityThresholdAttribute = declareAttributeAt<QKAttributeFloat>(
      static_cast<unsigned>(attributeIndex(typeAttribute) + 1), "Visibility Threshold");
  QKAttributeSlot<QKAttributeBool> buyAndUseAttribute = declareAttribute<QKAttributeBool>("Buy And Use");
  QKAttributeSlot<QKAttributeFloat> quantityAttribute = declareAttribute<QKAttributeFloat>("Quantity");
  QKAttributeSlot<QKAttributeSound> purchaseCompleteAttribute = declareAttribute<QKAttributeSound>("Purchase Complete");
  QKAttributeSlot<QKAttributeStringList> purchaseMethodAttribute =
      declareAttribute<QKAttributeStringList>("Purchase Method");
  QKAttributeSlot<QKAttributeFloat> priceAttribute = declareAttribute<QKAttributeFloat>("Price");
  QKAttributeSlot<QKAttributeStringList> oneTimePurchaseAttribute =
      declareAttribute<QKAttributeStringList>("One Time Purchase");
  QKAttributeSlot<QKAttributeString> storeIdentifierAttribute = declareAttribute<QKAttributeString>("Store Identifier");
};

class QKModelObjectButtonPurchase : public QKModelKind<QKModelObjectButtonPurchase, QKBaseModelObjectButtonPurchase> {
 public:
  static constexpr char kClassName[] = "QKModelObjectButtonPurchase";
  static constexpr char kDefaultName[] = "Purchase Button";
  using QKModelKind::QKModelKind;
};

// Unlocks one character.
class QKBaseModelObjectButtonCharacterUnlock : public QKModelObjectButton {
 public:
  explicit QKBaseModelObjectButtonCharacterUnlock(const std::string& name) : QKModelObjectButton(name) {}
  QKBaseModelObjectButtonCharacterUnlock(const QKBaseModelObjectButtonCharacterUnlock& source)
      : QKModelObjectButton(source) {}

  // The decimal runtime id of the character asset.
  const std::string& character() const { return characterAttribute->value(); }
  bool showWhenSelected() const { return showWhenSelectedAttribute->value(); }

 protected:
  QKAttributeSlot<QKAttributeStringList> characterAttribute = declareAttribute<QKAttributeStringList>("Character");
  QKAttributeSlot<QKAttributeBool> showWhenSelectedAttribute = declareAttribute<QKAttributeBool>("Show When Selected");
};

class QKModelObjectButtonCharacterUnlock
    : public QKModelKind<QKModelObjectButtonCharacterUnlock, QKBaseModelObjectButtonCharacterUnlock> {
 public:
  static constexpr char kClassName[] = "QKModelObjectButtonCharacterUnlock";
  static constexpr char kDefaultName[] = "Single Unlock";
  using QKModelKind::QKModelKind;
};

// A carousel of the project's characters with name labels and unlock controls.
class QKBaseModelObjectCharacterSelector : public QKModelObject {
 public:
  explicit QKBaseModelObjectCharacterSelector(const std::string& name);
  QKBaseModelObjectCharacterSelector(const QKBaseModelObjectCharacterSelector& source) : QKModelObject(source) {}

  bool labelVisibility() const { return labelVisibilityAttribute->value(); }
  float labelVerticalSpacing() const { return labelVerticalSpacingAttribute->value(); }
  float spread() const { return spreadAttribute->value(); }
  // The runtime id of the font model of the name labels ("Label Name"); 0 when it holds no
  // number.
  std::uint32_t labelNameFontId() const;
  std::shared_ptr<QKModelAnimation> unlockButton() const;
  std::shared_ptr<QKModelAnimation> unlockSuggestion() const;
  std::shared_ptr<QKModelSound> unlockYes() const;
  std::shared_ptr<QKModelSound> unlockNo() const;

 protected:
  QKAttributeSlot<QKAttributeBool> labelVisibilityAttribute = declareAttribute<QKAttributeBool>("Label Visibility");
  QKAttributeSlot<QKAttributeFloat> labelVerticalSpacingAttribute =
      declareAttribute<QKAttributeFloat>("Label Vertical Spacing");
  QKAttributeSlot<QKAttributeStringList> labelNameAttribute = declareAttribute<QKAttributeStringList>("Label Name");
  QKAttributeSlot<QKAttributeAnimation> unlockButtonAttribute = declareAttribute<QKAttributeAnimation>("Unlock Button");
  QKAttributeSlot<QKAttributeSound> unlockYesAttribute = declareAttribute<QKAttributeSound>("Unlock Yes");
  QKAttributeSlot<QKAttributeSound> unlockNoAttribute = declareAttribute<QKAttributeSound>("Unlock No");
  QKAttributeSlot<QKAttributeAnimation> unlockSuggestionAttribute =
      declareAttribute<QKAttributeAnimation>("Unlock Suggestion");
  QKAttributeSlot<QKAttributeFloat> spreadAttribute = declareAttribute<QKAttributeFloat>("Spread");
};

class QKModelObjectCharacterSelector
    : public QKModelKind<QKModelObjectCharacterSelector, QKBaseModelObjectCharacterSelector> {
 public:
  static constexpr char kClassName[] = "QKModelObjectCharacterSelector";
  static constexpr char kDefaultName[] = "";
  using QKModelKind::QKModelKind;
};
