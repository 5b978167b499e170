// Image objects: plain images, backgrounds and proxies of 3D entities.
#pragma once

#include <memory>
#include <string>

#include "model/QKAttributeFundamental.h"
#include "model/QKAttributeSprite.h"
#include "model/QKModelKind.h"
#include "models/QKModelObject.h"
#include "models/QKModelObjectAsset.h"

// Stands in a 2D screen for a 3D entity.
class QKModelObjectEntityProxy : public QKModelKind<QKModelObjectEntityProxy, QKModelObjectAsset> {
 public:
  static constexpr char kClassName[] = "QKModelObjectEntityProxy";
  static constexpr char kDefaultName[] = "";
  using QKModelKind::QKModelKind;
  QKModelObjectEntityProxy(const QKModelObjectEntityProxy& source) : QKModelKind(source) {}
  using QKModelKind::create;
  // A new model under a name of the caller's, not registered.
  static std::shared_ptr<QKModelObjectEntityProxy> create(const std::string& name) {
    return own(new QKModelObjectEntityProxy(name));
  }
};

// A scrolling background.
class QKModelObjectBackground : public QKModelKind<QKModelObjectBackground, QKModelObject> {
 public:
  static constexpr char kClassName[] = "QKModelObjectBackground";
  static constexpr char kDefaultName[] = "Untitled";
  using QKModelKind::QKModelKind;
  QKModelObjectBackground(const QKModelObjectBackground& source) : QKModelKind(source) {}
};

// An image object; the base of the buttons. Its attributes and their accessors are here; the
// display sprite and the renaming of the image's sprite model with the object come with the
// placed-object operations.
class QKBaseModelObjectImage : public QKModelObject {
 public:
  explicit QKBaseModelObjectImage(const std::string& name) : QKModelObject(name) {
    stickToEdgeAttribute->setValue(true, true);
  }
  QKBaseModelObjectImage(const QKBaseModelObjectImage& source) : QKModelObject(source) {}

  // Refers "Image" to the sprite container (or to none), with change notification.
  void setImage(std::shared_ptr<QKModel> spriteContainer) {
    imageAttribute->setSprite(std::move(spriteContainer), false);
  }
  // Seconds after which a shown image fades out; 0 never.
  float autohide() const { return autohideAttribute->value(); }
  bool stickToEdge() const { return stickToEdgeAttribute->value(); }
  // Clamped; notifies Value when the flag changes.
  void setStickToEdge(bool stick) { stickToEdgeAttribute->setValue(stick, false); }
  bool additiveBlending() const { return additiveBlendingAttribute->value(); }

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
  QKModelObjectImage(const QKModelObjectImage& source) : QKModelKind(source) {}
  // A new model under a name of the caller's, not registered.
  static std::shared_ptr<QKModelObjectImage> create(const std::string& name) {
    return own(new QKModelObjectImage(name));
  }
};
