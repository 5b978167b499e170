// The entity asset: the 3D entity that places an asset in a 3D scene and carries
// per-instance overrides of the asset's component settings.
#pragma once

#include <memory>
#include <msgpack/object_fwd.hpp>
#include <string>
#include <vector>

#include "model/QKAttributeLevel.h"
#include "model/QKAttributeReferences.h"
#include "model/QKModelEntity.h"
#include "model/QKModelKind.h"
#include "models/QKModelAssets.h"

class QKRecordReader;

// The stored description of one override attribute: a record of "overrides".
struct QKAttributeOverrideInfo {
  std::string name;
  std::string className;
  bool hasVariance = false;
  bool hasEmpty = false;

  // The description of an existing attribute.
  static QKAttributeOverrideInfo of(const QKBaseAttribute& attribute);
  // The fields the record holds; the others keep their starting values. A field of another
  // type throws msgpack::type_error.
  static QKAttributeOverrideInfo fromRecord(const QKRecordReader& record);
  // A map with "name", "className", "hasVariance" and "hasEmpty", in that order.
  msgpack::object toRecord(msgpack::zone& zone) const;
};

// Made by the registry with an empty name and no asset. Its "Asset" refers to the asset it
// places. An override attribute, named "qk_" + the id of one of the asset's component models
// + "_" + an attribute name of that component (see QKBaseAttribute::makeLinkedAttributeName),
// replaces that component's setting for this one entity; the behaviour components look the
// override name up before the plain one. The pack lists the overrides under "overrides", and
// their values travel under their own names like any attribute's.
inline constexpr auto kEntityAssetAttributes = qkAttributeTable(qkRow<QKAttributeAsset>("Asset"));

class QKModelEntityAsset
    : public QKModelKind<QKModelEntityAsset, QKAttributeLevel<QKModelEntity, kEntityAssetAttributes>> {
 public:
  static constexpr char kClassName[] = "QKModelEntityAsset";
  static constexpr char kDefaultName[] = "";
  // The entity, then "Asset", referring to `asset` when one is given (silently: nobody
  // observes a model under construction).
  explicit QKModelEntityAsset(const std::string& name, const std::shared_ptr<QKModelAsset>& asset = {});
  // The copy's overrides are its own copies of the source's, in its attribute order.
  QKModelEntityAsset(const QKModelEntityAsset& source);

  // The asset "Asset" refers to; empty when none.
  std::shared_ptr<QKModelAsset> asset() const { return attr<"Asset">()->referencedModel(); }
  // Refers "Asset" to the asset (notifying when it changes) and always drops every override:
  // each leaves the attribute list, yet stays alive, detached, as long as the model does, for
  // whoever still holds it.
  void setAsset(const std::shared_ptr<QKModelAsset>& asset);
  // The override attributes, in the order they were made; they stand in the attribute list too.
  const std::vector<QKBaseAttribute*>& overrideAttributes() const { return overrides_; }

  // The attributes pass adds "overrides" (an array, also when empty). Reading makes the
  // attributes it describes before the attributes are read, so that they take their values
  // in the same pass; a record naming an attribute the model has, or an unknown class, is
  // skipped. Wrong types throw msgpack::type_error.
  void registerKeys() const override;
  void packAttributes(QKPackedMap& map) const override;
  void unpackAttributes(const QKPackedMap& map) override;

 private:
  std::vector<QKBaseAttribute*> overrides_;                        // owned through the attribute list
  std::vector<std::unique_ptr<QKBaseAttribute>> formerOverrides_;  // detached by setAsset
};
