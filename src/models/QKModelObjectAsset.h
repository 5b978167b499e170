// The object that places an asset.
#pragma once

#include <memory>
#include <string>

#include "model/QKAttributeLevel.h"
#include "model/QKAttributeReferences.h"
#include "model/QKModelKind.h"
#include "models/QKModelAssets.h"
#include "models/QKModelObject.h"

class QKModelSound;

// An object that refers to an asset for its look, its collision shape and, through the asset's
// kind, its behaviour; the base of the character, power-up and unit objects and of the other
// asset-bearing kinds. Clones share the asset of their source.
inline constexpr auto kObjectAssetAttributes = qkAttributeTable(qkRow<QKAttributeAsset>("Asset"));

class QKModelObjectAsset
    : public QKModelKind<QKModelObjectAsset, QKAttributeLevel<QKModelObject, kObjectAssetAttributes>> {
 public:
  static constexpr char kClassName[] = "QKModelObjectAsset";
  static constexpr char kDefaultName[] = "";
  using QKModelKind::QKModelKind;

  // The asset "Asset" refers to; empty when none.
  std::shared_ptr<QKModelAsset> asset() const { return attr<"Asset">()->referencedModel(); }
  // Refers "Asset" to `asset` and notifies Value; the asset already held changes nothing.
  void setAsset(const std::shared_ptr<QKModelAsset>& asset) { attr<"Asset">()->setReferencedModel(asset, false); }
  // Whether the asset's collision shape makes a Box2D shape at the object's scale (time 0,
  // animation 0); false without an asset.
  bool hasUsableCollisionShape() const;

  // The asset's sprite container and collision shape; empty without an asset.
  std::shared_ptr<QKModelSpriteContainer> displaySprite() const override;
  std::shared_ptr<QKModelPolygon> collisionShape() const override;
  // The sound the runtime object plays while idle; none here (the power-up and unit objects
  // answer with their asset's).
  virtual std::shared_ptr<QKModelSound> idleSound() const { return {}; }
};
