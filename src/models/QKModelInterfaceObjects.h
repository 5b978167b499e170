// Interface objects: event observers, groups, instances, loading bars and lock buttons.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/math/Size.h"
#include "model/QKAttribute.h"
#include "model/QKAttributeFundamental.h"
#include "model/QKAttributeLevel.h"
#include "model/QKAttributeReferences.h"
#include "model/QKAttributeSprite.h"
#include "model/QKAttributeString.h"
#include "model/QKModelKind.h"
#include "models/QKModelObject.h"
#include "models/QKModelObjectAsset.h"
#include "models/QKModelObjectButtons.h"

// Waits for a game event (game over, a score limit, a time-out, a number of plays) and then
// redirects through its output port. The port is named after the observer, as a button's is:
// made under the display name, renamed to "Name" after every unpack. It is no row of the table.
inline constexpr auto kEventObserverAttributes = qkAttributeTable(
    qkRow<QKAttributeStringList>("Event Type"), qkRow<QKAttributeFloat>("Limit Number").value(1000.0f),
    qkRow<QKAttributeFloat>("Plays Before Redirect").value(1.0f), qkRow<QKAttributeUInt>("Time").value(1000u),
    qkRow<QKAttributeStringList>("Function"), qkRow<QKAttributeBool>("Pause Current World").value(true));

class QKBaseModelObjectEventObserver : public QKAttributeLevel<QKModelObject, kEventObserverAttributes> {
 public:
  // The output port is made after the rows, as a single-connection output.
  explicit QKBaseModelObjectEventObserver(const std::string& name);
  QKBaseModelObjectEventObserver(const QKBaseModelObjectEventObserver& source);

  // Then gives the port the unpacked "Name" (kept, and logged, when another attribute bears it).
  void unpackAttributes(const QKPackedMap& map) override;
  // An observer is drawn nowhere; the editor shows it as a 60 × 60 square.
  engine::Size contentSize(float time) const override;

  // "kGameOver", "kSecondPlay", "kTimeout", the score events...
  const std::string& eventType() const { return attr<"Event Type">()->value(); }
  // The score limit of the score events.
  float limitNumber() const { return attr<"Limit Number">()->value(); }
  // How many plays of the screen "kSecondPlay" and "kRequestReview" wait for.
  float playsBeforeRedirect() const { return attr<"Plays Before Redirect">()->value(); }
  // The time-out of "kTimeout", in milliseconds.
  std::uint32_t time() const { return attr<"Time">()->value(); }
  const std::string& function() const { return attr<"Function">()->value(); }
  bool pauseCurrentWorld() const { return attr<"Pause Current World">()->value(); }
  // The redirect port; null on a copy whose source had none.
  QKAttribute* connectionAttribute() const { return connectionPort_; }

 private:
  QKAttribute* connectionPort_;  // owned by the model's attribute list
};

class QKModelObjectEventObserver : public QKModelKind<QKModelObjectEventObserver, QKBaseModelObjectEventObserver> {
 public:
  static constexpr char kClassName[] = "QKModelObjectEventObserver";
  static constexpr char kDefaultName[] = "Event Observer";
  using QKModelKind::QKModelKind;
};

// A layer of objects (its children) and how the 2D world sorts them ("gAxisX", "gSortAsc").
// It counts the character objects among its children, by exact class; the count follows the
// children and is not stored.
inline constexpr auto kGroupAttributes =
    qkAttributeTable(qkRow<QKAttributeBool>("Auto Depth Sorting"), qkRow<QKAttributeStringList>("Sort Direction"),
                     qkRow<QKAttributeStringList>("Sort Order"));

class QKBaseModelObjectGroup : public QKAttributeLevel<QKModelObject, kGroupAttributes> {
 public:
  using QKAttributeLevel::QKAttributeLevel;
  // A copy counts from 0: its children come with the clone.
  QKBaseModelObjectGroup(const QKBaseModelObjectGroup& source) : QKAttributeLevel(source) {}

  void childAdded(const std::shared_ptr<QKModel>& child) override;
  void childRemoved(const std::shared_ptr<QKModel>& child) override;
  void childrenRemoved(const std::vector<std::shared_ptr<QKModel>>& children) override;

  bool autoDepthSorting() const { return attr<"Auto Depth Sorting">()->value(); }
  const std::string& sortDirection() const { return attr<"Sort Direction">()->value(); }
  const std::string& sortOrder() const { return attr<"Sort Order">()->value(); }
  // How many children are character objects (exactly that class).
  std::uint32_t characterCount() const { return characterCount_; }

 private:
  std::uint32_t characterCount_ = 0;
};

class QKModelObjectGroup : public QKModelKind<QKModelObjectGroup, QKBaseModelObjectGroup> {
 public:
  static constexpr char kClassName[] = "QKModelObjectGroup";
  static constexpr char kDefaultName[] = "My Group Layer";
  using QKModelKind::QKModelKind;
};

// Stands for another object-asset model, given by reference: the 2D world builds the
// referenced model's runtime object in its place.
inline constexpr auto kInstanceAttributes = qkAttributeTable(qkRow<QKAttributeObjectAsset>("Reference"));

class QKBaseModelObjectInstance : public QKAttributeLevel<QKModelObject, kInstanceAttributes> {
 public:
  using QKAttributeLevel::QKAttributeLevel;

  // The model "Reference" refers to; empty when none.
  std::shared_ptr<QKModelObjectAsset> reference() const { return attr<"Reference">()->referencedModel(); }

  // The referenced model's answers; without one: none, false and 0.
  std::shared_ptr<QKModelSpriteContainer> displaySprite() const override;
  bool hasSpawner() const override;
  float spawnRate() const override;
};

class QKModelObjectInstance : public QKModelKind<QKModelObjectInstance, QKBaseModelObjectInstance> {
 public:
  static constexpr char kClassName[] = "QKModelObjectInstance";
  static constexpr char kDefaultName[] = "";
  using QKModelKind::QKModelKind;
};

// The loading screen's progress bar.
class QKModelObjectLoadingBar : public QKModelKind<QKModelObjectLoadingBar, QKModelObject> {
 public:
  static constexpr char kClassName[] = "QKModelObjectLoadingBar";
  static constexpr char kDefaultName[] = "Loading Bar";
  using QKModelKind::QKModelKind;
};

// A button that shows locked images until its destination is bought ("kInAppPurchase") or paid
// with the in-game currency ("kInGameCurrency"). Its attributes stand among the button's, each
// placed before its anchor as it is made, so that a new lock button lists "Image", "Locked Image
// Selected", "Locked Image", "Image Selected", ..., "Auto Lock", "Auto Follow", "Scene", "World",
// "Destination", "Store Identifier", "Price", "Unlock", "Action", ...
inline constexpr auto kLockButtonAttributes = qkAttributeTable(
    qkRow<QKAttributeSprite>("Locked Image").before("Image Selected"),
    qkRow<QKAttributeSprite>("Locked Image Selected").before("Locked Image"),
    qkRow<QKAttributeStringList>("Unlock").before("Action"), qkRow<QKAttributeFloat>("Price").before("Unlock"),
    qkRow<QKAttributeString>("Store Identifier").before("Price"),
    qkRow<QKAttributeStringList>("Destination").before("Store Identifier"),
    qkRow<QKAttributeStringList>("World").before("Destination"), qkRow<QKAttributeStringList>("Scene").before("World"),
    qkRow<QKAttributeBool>("Auto Follow").before("Scene"), qkRow<QKAttributeBool>("Auto Lock").before("Auto Follow"));

class QKBaseModelObjectLockButton : public QKAttributeLevel<QKModelObjectButton, kLockButtonAttributes> {
 public:
  using QKAttributeLevel::QKAttributeLevel;

  std::shared_ptr<QKModelSpriteContainer> lockedImageModel() const;
  std::shared_ptr<QKModelSpriteContainer> lockedImageSelectedModel() const;
  const std::string& unlock() const { return attr<"Unlock">()->value(); }
  // In the in-game currency.
  float price() const { return attr<"Price">()->value(); }
  const std::string& storeIdentifier() const { return attr<"Store Identifier">()->value(); }
  // "kSceneDestination" (the level section "Scene" names) or "kNextSceneDestination".
  const std::string& destination() const { return attr<"Destination">()->value(); }
  // The runtime id of the destination level section that "Scene" holds as decimal text; 0
  // when the text does not begin with a number.
  std::uint32_t sceneId() const;
  bool autoFollow() const { return attr<"Auto Follow">()->value(); }
  bool autoLock() const { return attr<"Auto Lock">()->value(); }
};

class QKModelObjectLockButton : public QKModelKind<QKModelObjectLockButton, QKBaseModelObjectLockButton> {
 public:
  static constexpr char kClassName[] = "QKModelObjectLockButton";
  static constexpr char kDefaultName[] = "Lock Button";
  using QKModelKind::QKModelKind;
};
