// The entity asset: the 3D entity that places an asset in a 3D scene and carries
// per-instance overrides of the asset's component settings.
#pragma once

#include <string>

#include "model/QKModelEntity.h"
#include "model/QKModelKind.h"

// Made by the registry with an empty name and no asset. Its "Asset" reference, the
// constructor that points it at an asset, and its override attributes are still to come.
class QKModelEntityAsset : public QKModelKind<QKModelEntityAsset, QKModelEntity> {
 public:
  static constexpr char kClassName[] = "QKModelEntityAsset";
  static constexpr char kDefaultName[] = "";
  using QKModelKind::QKModelKind;
  QKModelEntityAsset(const QKModelEntityAsset& source) : QKModelKind(source) {}
};
