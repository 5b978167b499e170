// The entity asset: the 3D entity that places an asset in a 3D scene and carries
// per-instance overrides of the asset's component settings.
#pragma once

#include <memory>
#include <string>

#include "model/QKAttributeReferences.h"
#include "model/QKModelEntity.h"
#include "model/QKModelKind.h"
#include "models/QKModelAssets.h"

// Made by the registry with an empty name and no asset. Its "Asset" refers to the asset it
// places; the override attributes and their stored list are still to come.
class QKModelEntityAsset : public QKModelKind<QKModelEntityAsset, QKModelEntity> {
 public:
  static constexpr char kClassName[] = "QKModelEntityAsset";
  static constexpr char kDefaultName[] = "";
  // The entity, then "Asset", referring to `asset` when one is given (silently: nobody
  // observes a model under construction).
  explicit QKModelEntityAsset(const std::string& name, const std::shared_ptr<QKModelAsset>& asset = {});
  QKModelEntityAsset(const QKModelEntityAsset& source) : QKModelKind(source) {}

  // The asset "Asset" refers to; empty when none.
  std::shared_ptr<QKModelAsset> asset() const { return assetAttribute->referencedModel(); }

 protected:
  QKAttributeSlot<QKAttributeAsset> assetAttribute = declareAttribute<QKAttributeAsset>("Asset");
};
