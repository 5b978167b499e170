// Image objects: plain images, scrolling backgrounds and the stand-ins of 3D entities.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "model/QKAttributeFundamental.h"
#include "model/QKAttributeLevel.h"
#include "model/QKAttributeSprite.h"
#include "model/QKModelKind.h"
#include "models/QKModelObject.h"
#include "models/QKModelObjectAsset.h"

class QKModelEntityAsset;

// Stands on a 2D screen for a 3D entity asset. Its "Asset" names the asset, and its first child
// that is an entity asset refers to the same asset and carries the per-instance overrides,
// which the proxy presents as its own attributes.
class QKModelObjectEntityProxy : public QKModelKind<QKModelObjectEntityProxy, QKModelObjectAsset> {
 public:
  static constexpr char kClassName[] = "QKModelObjectEntityProxy";
  static constexpr char kDefaultName[] = "";
  using QKModelKind::create;
  using QKModelKind::QKModelKind;
  // A new model under a name of the caller's, not registered.
  static std::shared_ptr<QKModelObjectEntityProxy> create(const std::string& name) {
    return own(new QKModelObjectEntityProxy(name));
  }

  // The first child, in child order, whose exact class is the entity asset; empty when none.
  std::shared_ptr<QKModelEntityAsset> entityAsset() const;
  // With an entity asset child: a new list of the proxy's "Name", "Position", "Rotation" and
  // "Scale", then the entity asset's attributes in its order except those four names. Without
  // one: the proxy's own list. Neither model's list changes.
  std::vector<QKBaseAttribute*> attributes() const override;
  // The display sprite of the entity asset's asset; empty without an entity asset child or
  // without an asset.
  std::shared_ptr<QKModelSpriteContainer> displaySprite() const override;
};

inline constexpr auto kBackgroundAttributes =
    qkAttributeTable(qkRow<QKAttributeSprite>("Image"), qkRow<QKAttributeFloat>("Speed"),
                     qkRow<QKAttributeFloat>("Tiling Offset"), qkRow<QKAttributeBool>("Fixed Rotation"));

// A scrolling layer of a 2D world's parallax background.
class QKModelObjectBackground
    : public QKModelKind<QKModelObjectBackground, QKAttributeLevel<QKModelObject, kBackgroundAttributes>> {
 public:
  static constexpr char kClassName[] = "QKModelObjectBackground";
  static constexpr char kDefaultName[] = "Untitled";
  using QKModelKind::QKModelKind;

  float speed() const { return attr<"Speed">()->value(); }
  float tilingOffset() const { return attr<"Tiling Offset">()->value(); }
  bool fixedRotation() const { return attr<"Fixed Rotation">()->value(); }
  // The sprite container of "Image"; empty without one.
  std::shared_ptr<QKModelSpriteContainer> displaySprite() const override;
};

inline constexpr auto kImageAttributes =
    qkAttributeTable(qkRow<QKAttributeSprite>("Image"), qkRow<QKAttributeFloat>("Autohide"),
                     qkRow<QKAttributeBool>("Stick To Edge").value(true), qkRow<QKAttributeBool>("Additive Blending"));

// A still image on a screen; the base of every button.
class QKBaseModelObjectImage : public QKAttributeLevel<QKModelObject, kImageAttributes> {
 public:
  using QKAttributeLevel::QKAttributeLevel;

  // The sprite container of "Image"; empty without one.
  std::shared_ptr<QKModelSpriteContainer> displaySprite() const override;
  // Refers "Image" to the sprite container (or to none), with change notification.
  void setImage(std::shared_ptr<QKModel> spriteContainer) {
    attr<"Image">()->setSprite(std::move(spriteContainer), false);
  }
  // Seconds after which a shown image fades out; 0 never.
  float autohide() const { return attr<"Autohide">()->value(); }
  // Whether the screens place the image at its position adapted to the visible screen.
  bool stickToEdge() const { return attr<"Stick To Edge">()->value(); }
  // Clamped; notifies Value when the flag changes.
  void setStickToEdge(bool stick) { attr<"Stick To Edge">()->setValue(stick, false); }
  bool additiveBlending() const { return attr<"Additive Blending">()->value(); }

  // Renaming the image renames the sprite model it shows, so the two keep one name in the
  // editor. Unpacking notifies nothing, so loading leaves the sprite's own name alone.
  void attributeChanged(QKBaseAttribute* attribute, QKAttributeChange changeKind) override;
};

class QKModelObjectImage : public QKModelKind<QKModelObjectImage, QKBaseModelObjectImage> {
 public:
  static constexpr char kClassName[] = "QKModelObjectImage";
  static constexpr char kDefaultName[] = "Image";
  using QKModelKind::create;
  using QKModelKind::QKModelKind;
  // A new model under a name of the caller's, not registered.
  static std::shared_ptr<QKModelObjectImage> create(const std::string& name) {
    return own(new QKModelObjectImage(name));
  }
};
