// The entity linker: a physics constraint between two entity assets.
#pragma once

#include <memory>
#include <string>

#include "model/QKAttributeLevel.h"
#include "model/QKAttributeReferences.h"
#include "model/QKAttributeString.h"
#include "model/QKModelEntity.h"
#include "model/QKModelKind.h"

class QKModelEntityAsset;

// Joins two entity assets with a constraint: "kPoint", "kHinge" (about the axis "kX", "kY" or
// "kZ") or "kFixed". The two references travel in the connections pass; older packs name the
// entities by the ids "entityA" and "entityB" beside the linker's attributes instead. A copy
// joins the same entity assets as the source.
inline constexpr auto kEntityLinkerAttributes =
    qkAttributeTable(qkRow<QKAttributeEntityAsset>("Entity A"), qkRow<QKAttributeEntityAsset>("Entity B"),
                     qkRow<QKAttributeStringList>("Type"), qkRow<QKAttributeStringList>("Hinge Axis"));

class QKModelEntityLinker
    : public QKModelKind<QKModelEntityLinker, QKAttributeLevel<QKModelEntity, kEntityLinkerAttributes>> {
 public:
  static constexpr char kClassName[] = "QKModelEntityLinker";
  static constexpr char kDefaultName[] = "Linker";
  using QKModelKind::QKModelKind;

  // The references as the current form stores them, then the older "entityA" and "entityB",
  // which win when present: an id that names no entity asset empties the reference. Changes
  // made from the older keys are notified.
  void unpackConnections(const QKPackedMap& map) override;

  // Refers "Entity A" to a and then "Entity B" to b, each notifying when it changes.
  void setEntities(const std::shared_ptr<QKModelEntityAsset>& a, const std::shared_ptr<QKModelEntityAsset>& b);

  std::shared_ptr<QKModelEntityAsset> entityA() const;
  std::shared_ptr<QKModelEntityAsset> entityB() const;
  const std::string& type() const { return attr<"Type">()->value(); }
  const std::string& hingeAxis() const { return attr<"Hinge Axis">()->value(); }
};
