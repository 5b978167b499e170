/*
 * Picks the sprite that image objects display, and lets an entity proxy present its entity asset
 * child's attributes as its own. The proxy looks the child up at each call and caches nothing, so
 * its list and sprite follow the child as it comes and goes. A plain image also passes a new name
 * on to its sprite.
 */
#include "models/QKModelObjectImages.h"

#include <array>

#include "models/QKModelSpriteContainers.h"
#include "models/entities/QKModelEntityAsset.h"

namespace {

// The proxy's own attributes that stand for the entity asset's attributes of the same names.
constexpr std::array<const char*, 4> kProxyOwnAttributeNames{"Name", "Position", "Rotation", "Scale"};

bool isProxyOwnName(const std::string& name) {
  for (const char* own : kProxyOwnAttributeNames) {
    if (name == own) return true;
  }
  return false;
}

}  // namespace

// --- entity proxy ---------------------------------------------------------------------------

std::shared_ptr<QKModelEntityAsset> QKModelObjectEntityProxy::entityAsset() const {
  return firstChildCastExact<QKModelEntityAsset>(*this);
}

std::vector<QKBaseAttribute*> QKModelObjectEntityProxy::attributes() const {
  std::shared_ptr<QKModelEntityAsset> entity = entityAsset();
  if (!entity) return QKModelKind::attributes();
  std::vector<QKBaseAttribute*> merged;
  for (const char* own : kProxyOwnAttributeNames) {
    // A name the proxy lacks is left out, so no null enters the list; the entity's attribute of
    // that name does not replace it.
    if (QKBaseAttribute* attribute = findAttribute(own)) merged.push_back(attribute);
  }
  for (QKBaseAttribute* attribute : entity->attributes()) {
    if (!isProxyOwnName(attribute->name())) merged.push_back(attribute);
  }
  return merged;
}

std::shared_ptr<QKModelSpriteContainer> QKModelObjectEntityProxy::displaySprite() const {
  std::shared_ptr<QKModelEntityAsset> entity = entityAsset();
  // The asset comes from the child, not from the proxy's own "Asset".
  std::shared_ptr<QKModelAsset> asset = entity ? entity->asset() : nullptr;
  return asset ? asset->spriteContainer() : nullptr;
}

// --- background and image -------------------------------------------------------------------

std::shared_ptr<QKModelSpriteContainer> QKModelObjectBackground::displaySprite() const {
  return attr<"Image">()->sprite();
}

std::shared_ptr<QKModelSpriteContainer> QKBaseModelObjectImage::displaySprite() const {
  return attr<"Image">()->sprite();
}

void QKBaseModelObjectImage::attributeChanged(QKBaseAttribute* attribute, QKAttributeChange changeKind) {
  QKModelObject::attributeChanged(attribute, changeKind);
  const QKAttributeSprite* image = attr<"Image">();
  // The null test comes first: a null attribute would otherwise equal a failed lookup of "Name"
  // and pass for a rename.
  if (attribute == nullptr || attribute != findAttribute("Name") || image == nullptr) return;
  if (std::shared_ptr<QKModelSpriteContainer> sprite = image->sprite()) sprite->setName(name());
}
