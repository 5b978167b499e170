// The image attribute: refers to a sprite container model, stores the container's runtime id
// in the connections pass, and keeps the container's "Excluded From Atlas" equal to a flag of
// its own (which is not stored in any form).
//
// The data-model core knows the container only by its type id and by the name of its flag
// attribute, so it needs none of the resource model classes; callers that include the
// container's class read it typed through sprite().
#pragma once

#include <memory>
#include <string>

#include "model/QKAttributeKind.h"
#include "model/QKBaseAttributeModel.h"

class QKModelSpriteContainer;

// The reference itself (back-link, "value" in the connections pass and its dictionary form)
// is the model reference's; the sprite differs in accepting only the exact container class,
// in keeping its reference when a pack names no container, and in the flag.
class QKAttributeSprite : public QKAttributeKind<QKAttributeSprite, QKBaseAttributeModel<QKModelSpriteContainer>> {
 public:
  static constexpr char kClassName[] = "QKAttributeSprite";
  // The container's attribute this attribute mirrors its flag into.
  static constexpr char kExcludedFromAtlasName[] = "Excluded From Atlas";

  QKAttributeSprite(const std::string& name, QKModel* model);
  // Shares the source's container and flag, and stands in the container's referencing
  // attributes beside the source.
  QKAttributeSprite(const std::string& name, QKModel* model, const QKAttributeSprite& source);

  // Connections pass: "value" = the container's runtime id, while one is held. Accepts only
  // a model whose exact class is the sprite container; anything else, and a map without
  // "value", leaves the reference as it was.
  void unpackConnections(const QKPackedMap& map) override;
  // Unlike the connections pass, a "value" that names no container clears the reference.
  void initConnectionsWithDictionary(const engine::__Dictionary& dictionary) override;

  // The held container (empty when none), typed where the container's class is known.
  template <class Container = QKModelSpriteContainer>
  std::shared_ptr<Container> sprite() const {
    return std::static_pointer_cast<Container>(targetModel());
  }
  // Holds `container` (a sprite container, or empty) and pushes the flag into it; unless
  // silent notifies Value. Giving the container already held re-attaches it and notifies.
  void setSprite(std::shared_ptr<QKModel> container, bool silent);

  bool excludedFromAtlas() const { return excludedFromAtlas_; }
  // Stores the flag and pushes it into the held container; notifies nothing itself.
  void setExcludedFromAtlas(bool excluded);

 private:
  // The model of that runtime id when its exact class is the sprite container, else empty.
  static std::shared_ptr<QKModel> resolveContainer(std::uint32_t modelId);
  void pushFlagIntoContainer() const;

  bool excludedFromAtlas_ = false;
};
