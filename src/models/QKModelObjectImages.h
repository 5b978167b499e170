// Image objects: plain images, backgrounds and proxies of 3D entities.
#pragma once

#include <memory>
#include <string>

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

// An image object; the base of the buttons.
class QKBaseModelObjectImage : public QKModelObject {
 public:
  explicit QKBaseModelObjectImage(const std::string& name) : QKModelObject(name) {}
  QKBaseModelObjectImage(const QKBaseModelObjectImage& source) : QKModelObject(source) {}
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
