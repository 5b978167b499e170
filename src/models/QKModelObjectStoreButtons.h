// The buttons that deal with the game's economy (power-ups, purchases, character unlocks) and
// the character selector.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/math/Vec2.h"
#include "model/QKAttributeFundamental.h"
#include "model/QKAttributeLevel.h"
#include "model/QKAttributePoint.h"
#include "model/QKAttributeReferences.h"
#include "model/QKAttributeString.h"
#include "model/QKModelKind.h"
#include "models/QKAttributeAnimation.h"
#include "models/QKModelObject.h"
#include "models/QKModelObjectButtons.h"

class QKModelAnimation;
class QKModelSound;

// The first three stand directly after "Powerup Selection", in this order.
inline constexpr auto kButtonPowerupAttributes = qkAttributeTable(
    qkRow<QKAttributeStringList>("Powerup Selection").renames("Action"),
    qkRow<QKAttributeBool>("Force Action on Press").after("Powerup Selection"),
    qkRow<QKAttributeStringList>("Layering").after("Force Action on Press"),
    qkRow<QKAttributeFloat>("Visibility Threshold").after("Layering"), qkRow<QKAttributePoint>("Label Offset"),
    qkRow<QKAttributeFloat>("Label Scale").value(0.5f), qkRow<QKAttributeFloat>("Label Vertical Spacing").value(100.0f),
    qkRow<QKAttributeBool>("Unlimited Use"), qkRow<QKAttributeFloat>("Max Refill").value(3.0f),
    qkRow<QKAttributeFloat>("Refill Timeout"), qkRow<QKAttributeBool>("Refill At Start"));

// Uses a power-up from the player's inventory, shows how many are left and refills the
// inventory on a timer. Its "Action" is named "Powerup Selection" and holds the decimal runtime
// id of the power-up asset.
class QKBaseModelObjectButtonPowerup : public QKAttributeLevel<QKModelObjectButton, kButtonPowerupAttributes> {
 public:
  using QKAttributeLevel::QKAttributeLevel;

  // The "Powerup Selection" id; 0 when it holds no number.
  std::uint32_t powerupSelectionId() const;
  bool forceActionOnPress() const { return attr<"Force Action on Press">()->value(); }
  // Exactly "kAboveCharacter".
  bool layeringAboveCharacter() const;
  float visibilityThreshold() const { return attr<"Visibility Threshold">()->value(); }
  // Where the count label stands, how large, and how far apart its lines are.
  const engine::Vec2& labelOffset() const { return attr<"Label Offset">()->value(); }
  float labelScale() const { return attr<"Label Scale">()->value(); }
  float labelVerticalSpacing() const { return attr<"Label Vertical Spacing">()->value(); }
  bool unlimitedUse() const { return attr<"Unlimited Use">()->value(); }
  // The refill: at most "Max Refill" power-ups, one every "Refill Timeout" minutes.
  float maxRefill() const { return attr<"Max Refill">()->value(); }
  float refillTimeout() const { return attr<"Refill Timeout">()->value(); }
  bool refillAtStart() const { return attr<"Refill At Start">()->value(); }
};

class QKModelObjectButtonPowerup : public QKModelKind<QKModelObjectButtonPowerup, QKBaseModelObjectButtonPowerup> {
 public:
  static constexpr char kClassName[] = "QKModelObjectButtonPowerup";
  static constexpr char kDefaultName[] = "Action Button";
  using QKModelKind::QKModelKind;
};

// The first two stand directly after "Powerup Selection", in this order.
inline constexpr auto kButtonPurchaseAttributes = qkAttributeTable(
    qkRow<QKAttributeStringList>("Powerup Selection").renames("Action"),
    qkRow<QKAttributeStringList>("Type").after("Powerup Selection"),
    qkRow<QKAttributeFloat>("Visibility Threshold").after("Type"), qkRow<QKAttributeBool>("Buy And Use"),
    qkRow<QKAttributeFloat>("Quantity").value(1.0f), qkRow<QKAttributeSound>("Purchase Complete"),
    qkRow<QKAttributeStringList>("Purchase Method"), qkRow<QKAttributeFloat>("Price"),
    qkRow<QKAttributeStringList>("One Time Purchase"), qkRow<QKAttributeString>("Store Identifier"));

// Buys a power-up or the removal of ads with coins, a store purchase or a rewarded video. Like
// the power-up button it names its "Action" "Powerup Selection": the power-up it sells.
class QKBaseModelObjectButtonPurchase : public QKAttributeLevel<QKModelObjectButton, kButtonPurchaseAttributes> {
 public:
  using QKAttributeLevel::QKAttributeLevel;

  // The "Powerup Selection" id; 0 when it holds no number.
  std::uint32_t powerupSelectionId() const;
  // "kPurchasePowerup" or "kPurchaseRemoveAds".
  std::string purchaseTypeString() const { return attr<"Type">()->value(); }
  float visibilityThreshold() const { return attr<"Visibility Threshold">()->value(); }
  bool buyAndUse() const { return attr<"Buy And Use">()->value(); }
  float quantity() const { return attr<"Quantity">()->value(); }
  float price() const { return attr<"Price">()->value(); }
  std::shared_ptr<QKModelSound> purchaseCompleteModel() const;
  // "kInGameCurrency", "kInAppPurchase" or "kRewardedVideos".
  const std::string& purchaseMethod() const { return attr<"Purchase Method">()->value(); }
  // "kDefault" or "kPerGamePurchase".
  const std::string& oneTimePurchase() const { return attr<"One Time Purchase">()->value(); }
  const std::string& storeIdentifier() const { return attr<"Store Identifier">()->value(); }
};

class QKModelObjectButtonPurchase : public QKModelKind<QKModelObjectButtonPurchase, QKBaseModelObjectButtonPurchase> {
 public:
  static constexpr char kClassName[] = "QKModelObjectButtonPurchase";
  static constexpr char kDefaultName[] = "Purchase Button";
  using QKModelKind::QKModelKind;
};

inline constexpr auto kButtonCharacterUnlockAttributes =
    qkAttributeTable(qkRow<QKAttributeStringList>("Character"), qkRow<QKAttributeBool>("Show When Selected"));

// Unlocks one character.
class QKBaseModelObjectButtonCharacterUnlock
    : public QKAttributeLevel<QKModelObjectButton, kButtonCharacterUnlockAttributes> {
 public:
  using QKAttributeLevel::QKAttributeLevel;

  // The decimal runtime id of the character asset.
  const std::string& character() const { return attr<"Character">()->value(); }
  bool showWhenSelected() const { return attr<"Show When Selected">()->value(); }
};

class QKModelObjectButtonCharacterUnlock
    : public QKModelKind<QKModelObjectButtonCharacterUnlock, QKBaseModelObjectButtonCharacterUnlock> {
 public:
  static constexpr char kClassName[] = "QKModelObjectButtonCharacterUnlock";
  static constexpr char kDefaultName[] = "Single Unlock";
  using QKModelKind::QKModelKind;
};

inline constexpr auto kCharacterSelectorAttributes =
    qkAttributeTable(qkRow<QKAttributeBool>("Label Visibility").value(true),
                     qkRow<QKAttributeFloat>("Label Vertical Spacing").value(100.0f),
                     qkRow<QKAttributeStringList>("Label Name"), qkRow<QKAttributeAnimation>("Unlock Button"),
                     qkRow<QKAttributeSound>("Unlock Yes"), qkRow<QKAttributeSound>("Unlock No"),
                     qkRow<QKAttributeAnimation>("Unlock Suggestion"), qkRow<QKAttributeFloat>("Spread").value(100.0f));

// A carousel of the project's characters with name labels and unlock controls.
class QKBaseModelObjectCharacterSelector : public QKAttributeLevel<QKModelObject, kCharacterSelectorAttributes> {
 public:
  using QKAttributeLevel::QKAttributeLevel;

  bool labelVisibility() const { return attr<"Label Visibility">()->value(); }
  float labelVerticalSpacing() const { return attr<"Label Vertical Spacing">()->value(); }
  float spread() const { return attr<"Spread">()->value(); }
  // The runtime id of the font model of the name labels ("Label Name"); 0 when it holds no
  // number.
  std::uint32_t labelNameFontId() const;
  std::shared_ptr<QKModelAnimation> unlockButton() const;
  std::shared_ptr<QKModelAnimation> unlockSuggestion() const;
  std::shared_ptr<QKModelSound> unlockYes() const;
  std::shared_ptr<QKModelSound> unlockNo() const;
};

class QKModelObjectCharacterSelector
    : public QKModelKind<QKModelObjectCharacterSelector, QKBaseModelObjectCharacterSelector> {
 public:
  static constexpr char kClassName[] = "QKModelObjectCharacterSelector";
  static constexpr char kDefaultName[] = "";
  using QKModelKind::QKModelKind;
};
