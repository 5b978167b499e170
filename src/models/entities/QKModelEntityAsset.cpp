#include "models/entities/QKModelEntityAsset.h"

QKModelEntityAsset::QKModelEntityAsset(const std::string& name, const std::shared_ptr<QKModelAsset>& asset)
    : QKModelKind(name) {
  if (asset) assetAttribute->setReferencedModel(asset, true);
}
