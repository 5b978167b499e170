// The object that places an asset.
#pragma once

#include <string>

#include "model/QKModelKind.h"
#include "models/QKModelObject.h"

// An object that refers to an asset model for its look and behaviour; base of the asset-bearing kinds.
class QKModelObjectAsset : public QKModelKind<QKModelObjectAsset, QKModelObject> {
 public:
  static constexpr char kClassName[] = "QKModelObjectAsset";
  static constexpr char kDefaultName[] = "";
  using QKModelKind::QKModelKind;
  QKModelObjectAsset(const QKModelObjectAsset& source) : QKModelKind(source) {}
};
