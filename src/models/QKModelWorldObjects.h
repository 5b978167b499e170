// World objects: flags, gatekeepers, logic objects and mirrors. Each owns a collision square
// (QKObjectCollisionSquare.h) and is 60 × 60 whatever its asset.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/math/Color.h"
#include "engine/math/Vec2.h"
#include "model/QKAttributeColor.h"
#include "model/QKAttributeFundamental.h"
#include "model/QKAttributeLevel.h"
#include "model/QKAttributePoint.h"
#include "model/QKAttributeSprite.h"
#include "model/QKAttributeString.h"
#include "model/QKModelKind.h"
#include "models/QKModelObjectAsset.h"
#include "models/QKObjectCollisionSquare.h"

// A waving strip of cloth drawn with a texture. The texture's sprite container is kept out of
// the atlases.
inline constexpr auto kFlagAttributes = qkAttributeTable(
    qkRow<QKAttributeSprite>("Texture"), qkRow<QKAttributeFloat>("Start Width").value(50.0f),
    qkRow<QKAttributeFloat>("End Width").value(50.0f), qkRow<QKAttributeFloat>("Speed").value(100.0f),
    qkRow<QKAttributeFloat>("Length").value(200.0f), qkRow<QKAttributeFloat>("Wave Height").value(100.0f),
    qkRow<QKAttributeFloat>("Wave Length").value(100.0f));

class QKModelObjectFlag
    : public QKModelKind<QKModelObjectFlag,
                         QKAttributeLevel<QKObjectCollisionSquare<QKModelObjectAsset, 10>, kFlagAttributes>> {
 public:
  static constexpr char kClassName[] = "QKModelObjectFlag";
  static constexpr char kDefaultName[] = "Flag";
  explicit QKModelObjectFlag(const std::string& name);
  QKModelObjectFlag(const QKModelObjectFlag& source) : QKModelKind(source) {}

  std::shared_ptr<QKModelSpriteContainer> texture() const;
  float startWidth() const { return attr<"Start Width">()->value(); }
  float endWidth() const { return attr<"End Width">()->value(); }
  float speed() const { return attr<"Speed">()->value(); }
  float length() const { return attr<"Length">()->value(); }
  float waveHeight() const { return attr<"Wave Height">()->value(); }
  float waveLength() const { return attr<"Wave Length">()->value(); }
};

// Lets a number of objects pass. A copy gets a square of its own, as a new gatekeeper does.
inline constexpr auto kGatekeeperAttributes = qkAttributeTable(qkRow<QKAttributeFloat>("Passed Amount").value(1.0f));

class QKModelObjectGatekeeper
    : public QKModelKind<QKModelObjectGatekeeper,
                         QKAttributeLevel<QKObjectCollisionSquare<QKModelObjectAsset, 60>, kGatekeeperAttributes>> {
 public:
  static constexpr char kClassName[] = "QKModelObjectGatekeeper";
  static constexpr char kDefaultName[] = "Gatekeeper";
  using QKModelKind::QKModelKind;

  float passedAmount() const { return attr<"Passed Amount">()->value(); }
};

// Modifies the position, rotation, scale and velocities of the objects of one asset. Each
// modifier may be empty and starts empty; the presence tests tell which are set ("kAdd",
// "kMultiply" or "kReplace" tells how a set one combines with the object's own value).
inline constexpr auto kLogicAttributes =
    qkAttributeTable(qkRow<QKAttributePoint>("Position Modifier").emptyAtStart(),
                     qkRow<QKAttributeFloat>("Rotation Modifier").emptyAtStart(),
                     qkRow<QKAttributePoint>("Scale Modifier").emptyAtStart(),
                     qkRow<QKAttributePoint>("Linear Velocity Modifier").emptyAtStart(),
                     qkRow<QKAttributeFloat>("Angular Velocity Modifier").emptyAtStart(),
                     qkRow<QKAttributeStringList>("Affected asset"), qkRow<QKAttributeStringList>("Affect operation"));

class QKBaseModelObjectLogic
    : public QKAttributeLevel<QKObjectCollisionSquare<QKModelObjectAsset, 60>, kLogicAttributes> {
 public:
  using QKAttributeLevel::QKAttributeLevel;

  const engine::Vec2& positionModifier() const { return attr<"Position Modifier">()->value(); }
  float rotationModifier() const { return attr<"Rotation Modifier">()->value(); }
  const engine::Vec2& scaleModifier() const { return attr<"Scale Modifier">()->value(); }
  const engine::Vec2& linearVelocityModifier() const { return attr<"Linear Velocity Modifier">()->value(); }
  float angularVelocityModifier() const { return attr<"Angular Velocity Modifier">()->value(); }
  // The runtime id of the asset whose objects are modified ("Affected asset" as decimal
  // text); 0 when the text does not begin with a number.
  std::uint32_t affectedAssetId() const;
  const std::string& affectOperation() const { return attr<"Affect operation">()->value(); }

  // Presence tests: false only when the modifier may be empty and the named flags are set.
  bool hasRotationModifier() const { return !attr<"Rotation Modifier">()->isEmpty(); }
  bool hasAngularVelocityModifier() const { return !attr<"Angular Velocity Modifier">()->isEmpty(); }
  bool hasLinearVelocityModifier() const { return hasLinearVelocityModifierX() || hasLinearVelocityModifierY(); }
  bool hasLinearVelocityModifierX() const { return hasAxis(*attr<"Linear Velocity Modifier">(), 0); }
  bool hasLinearVelocityModifierY() const { return hasAxis(*attr<"Linear Velocity Modifier">(), 1); }
  bool hasPositionModifierX() const { return hasAxis(*attr<"Position Modifier">(), 0); }
  bool hasPositionModifierY() const { return hasAxis(*attr<"Position Modifier">(), 1); }
  bool hasScaleModifierX() const { return hasAxis(*attr<"Scale Modifier">(), 0); }
  bool hasScaleModifierY() const { return hasAxis(*attr<"Scale Modifier">(), 1); }

 private:
  static bool hasAxis(const QKAttributePoint& modifier, std::size_t axis) {
    return !(modifier.canBeEmpty() && modifier.isAxisEmpty(axis));
  }
};

class QKModelObjectLogic : public QKModelKind<QKModelObjectLogic, QKBaseModelObjectLogic> {
 public:
  static constexpr char kClassName[] = "QKModelObjectLogic";
  static constexpr char kDefaultName[] = "Transform";
  using QKModelKind::QKModelKind;
};

// A water reflection with a shade colour. Its "Scale" is held to [0, 40.96] on each axis
// whenever it changes.
inline constexpr auto kMirrorAttributes =
    qkAttributeTable(qkRow<QKAttributeColor>("Color").value(engine::Color4F(255.0f, 255.0f, 255.0f, 255.0f)));

class QKModelObjectMirror
    : public QKModelKind<QKModelObjectMirror,
                         QKAttributeLevel<QKObjectCollisionSquare<QKModelObjectAsset, 10>, kMirrorAttributes>> {
 public:
  static constexpr char kClassName[] = "QKModelObjectMirror";
  static constexpr char kDefaultName[] = "Mirror";
  static constexpr float kMaximumScale = 40.96f;
  using QKModelKind::QKModelKind;

  // A changed "Scale" outside [0, 40.96] is set back into it (notified); then the consumers
  // hear of the change.
  void attributeChanged(QKBaseAttribute* attribute, QKAttributeChange changeKind) override;

  const engine::Color4F& color() const { return attr<"Color">()->value(); }
};
