// Image objects: plain images, scrolling backgrounds and the stand-ins of 3D entities.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "model/QKAttributeFundamental.h"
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

// A scrolling layer of a 2D world's parallax background.
class QKModelObjectBackground : public QKModelKind<QKModelObjectBackground, QKModelObject> {
 public:
  static constexpr char kClassName[] = "QKModelObjectBackground";
  static constexpr char kDefaultName[] = "Untitled";
  using QKModelKind::QKModelKind;
  QKModelObjectBackground(const QKModelObjectBackground& source) : QKModelKind(source) {}

  float speed() const { return speedAttribute->value(); }
  float tilingOffset() const { return tilingOffsetAttribute->value(); }
  bool fixedRotation() const { return fixedRotationAttribute->value(); }
  // The sprite container of "Image"; empty without one.
  std::shared_ptr<QKModelSpriteContainer> displaySprite() const override;

 protected:
  QKAttributeSlot<QKAttributeSprite> imageAttribute = declareAttribute<QKAttributeSprite>("Image");
  QKAttributeSlot<QKAttributeFloat> speedAttribute = declareAttribute<QKAttributeFloat>("Speed");
  QKAttributeSlot<QKAttributeFloat> tilingOffsetAttribute = declareAttribute<QKAttributeFloat>("Tiling Offset");
  QKAttributeSlot<QKAttributeBool> fixedRotationAttribute = declareAttribute<QKAttributeBool>("Fixed Rotation");
};

// A still image on a screen; the base of every button.
class QKBaseModelObjectImage : public QKModelObject {
 public:
  explicit QKBaseModelObjectImage(const std::string& name) : QKModelObject(name) {
    stickToEdgeAttribute->setValue(true, true);
  }
  QKBaseModelObjectImage(const QKBaseModelObjectImage& source) : QKModelObject(source) {}

  // The sprite container of "Image"; empty without one.
  std::shared_ptr<QKModelSpriteContainer> displaySprite() const override;
  // Refers "Image" to the sprite container (or to none), with change notification.
  void setImage(std::shared_ptr<QKModel> spriteContainer) {
    imageAttribute->setSprite(std::move(spriteContainer), false);
  }
  // Seconds after which a shown image fades out; 0 never.
  float autohide() const { return autohideAttribute->value(); }
  // Whether the screens place the image at its position adapted to the visible screen.
  bool stickToEdge() const { return stickToEdgeAttribute->value(); }
  // Clamped; notifies Value when the flag changes.
  void setStickToEdge(bool stick) { stickToEdgeAttribute->setValue(stick, false); }
  bool additiveBlending() const { return additiveBlendingAttribute->value(); }

  // Renaming the image renames the sprite model it shows, so the two keep one name in the
  // editor. Unpacking notifies nothing, so loading leaves the sprite's own name alone.
  void attributeChanged(QKBaseAttribute* attribute, QKAttributeChange changeKind) override;

 protected:
  QKAttributeSlot<QKAttributeSprite> imageAttribute = declareAttribute<QKAttributeSprite>("Image");
  QKAttributeSlot<QKAttributeFloat> autohideAttribute = declareAttribute<QKAttributeFloat>("Autohide");
  QKAttributeSlot<QKAttributeBool> stickToEdgeAttribute = declareAttribute<QKAttributeBool>("Stick To Edge");
  QKAttributeSlot<QKAttributeBool> additiveBlendingAttribute = declareAttribute<QKAttributeBool>("Additive Blending");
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
