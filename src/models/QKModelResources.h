// The media resources of a project: sprites, sounds, texture atlases and bitmap fonts. Each
// builds the paths of its files in the data folder from its runtime id; the sprite also hands
// out the engine objects made from its image (main thread only).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/math/Size.h"
#include "model/QKAttributeFundamental.h"
#include "model/QKAttributePoint.h"
#include "model/QKAttributeRect.h"
#include "model/QKAttributeSize.h"
#include "model/QKAttributeString.h"
#include "model/QKModelKind.h"
#include "models/QKChildList.h"

namespace engine {
class LabelBMFont;
class Sprite;
class SpriteFrame;
class Texture2D;
}  // namespace engine

class QKModelSprite;

// The children of a model whose exact class is the sprite, in the order they became
// children; atlases and sprite containers keep one from their child notifications.
using QKSpriteChildList = QKChildList<QKModelSprite, QKModelSprite, QKChildMatch::kExactClass>;

// One image: a frame of an atlas once the atlases are loaded, and an image file of its own.
class QKBaseModelSprite : public QKModel {
 public:
  // The "Format" used when the stored one cannot name a file extension.
  static constexpr char kDefaultFormat[] = "png";

  explicit QKBaseModelSprite(const std::string& name);
  QKBaseModelSprite(const QKBaseModelSprite& source) : QKModel(source) {}

  // data folder + "/images/QKModelSprite_ID<id>.<format>" and the same under "/effects/".
  virtual std::string imagePath() const;
  virtual std::string effectImagePath() const;
  // "QKModelSprite_ID<id>": the sprite's frame in the engine's sprite-frame cache.
  std::string frameName() const;
  // The extension of the image files: "Format" when it is a short run of letters and digits,
  // else (logged) "png", so that text from the package cannot lead the path elsewhere.
  std::string imageFormat() const;

  // A new autoreleased engine sprite of the frame, anchored at its centre; null without a frame.
  engine::Sprite* createSprite() const;
  // The frame in the sprite-frame cache, or null; nothing is loaded.
  engine::SpriteFrame* spriteFrame() const;
  // The effect image's texture when there is one, else the image's (loaded textures get
  // mipmapped-linear filtering and repeat wrapping); null when neither can be had.
  engine::Texture2D* texture() const;

  const engine::Size& size() const { return sizeAttribute->value(); }
  const engine::Size& sourceSize() const { return sourceSizeAttribute->value(); }
  bool hasAlpha() const { return hasAlphaAttribute->value(); }

 protected:
  QKAttributeSlot<QKAttributeSize> sizeAttribute = declareAttribute<QKAttributeSize>("Size");
  QKAttributeSlot<QKAttributeRect> sourceRectAttribute = declareAttribute<QKAttributeRect>("Source Rect");
  QKAttributeSlot<QKAttributeSize> sourceSizeAttribute = declareAttribute<QKAttributeSize>("SourceSize");
  QKAttributeSlot<QKAttributeString> formatAttribute = declareAttribute<QKAttributeString>("Format");
  QKAttributeSlot<QKAttributePoint> offsetAttribute = declareAttribute<QKAttributePoint>("Offset");
  QKAttributeSlot<QKAttributeBool> hasAlphaAttribute = declareAttribute<QKAttributeBool>("Has Alpha");
};

class QKModelSprite : public QKModelKind<QKModelSprite, QKBaseModelSprite> {
 public:
  static constexpr char kClassName[] = "QKModelSprite";
  static constexpr char kDefaultName[] = "";
  using QKModelKind::QKModelKind;
};

// One sound file, referred to by sound attributes and played by the sound controller.
class QKBaseModelSound : public QKModel {
 public:
  explicit QKBaseModelSound(const std::string& name) : QKModel(name) {}

  // data folder + "/sounds/QKModelSound_ID<id>.mp3".
  virtual std::string filePath() const;
};

class QKModelSound : public QKModelKind<QKModelSound, QKBaseModelSound> {
 public:
  static constexpr char kClassName[] = "QKModelSound";
  static constexpr char kDefaultName[] = "";
  using QKModelKind::QKModelKind;
};

// A packed sprite sheet of its sprite children, loaded at the end of loading.
class QKBaseModelAtlas : public QKModel {
 public:
  explicit QKBaseModelAtlas(const std::string& name);
  // The sprite list fills again as the children are copied in.
  QKBaseModelAtlas(const QKBaseModelAtlas& source) : QKModel(source) {}

  // data folder + "/atlases/atlas_ID<id>.png" and ".plist".
  virtual std::string imagePath() const;
  virtual std::string plistPath() const;

  const std::vector<std::shared_ptr<QKModelSprite>>& sprites() const { return sprites_.models(); }
  float width() const { return widthAttribute->value(); }
  float height() const { return heightAttribute->value(); }
  float padding() const { return paddingAttribute->value(); }

  void childAdded(const std::shared_ptr<QKModel>& child) override;
  void childRemoved(const std::shared_ptr<QKModel>& child) override;
  void childrenRemoved(const std::vector<std::shared_ptr<QKModel>>& children) override;

 protected:
  QKAttributeSlot<QKAttributeFloat> widthAttribute = declareAttribute<QKAttributeFloat>("width");
  QKAttributeSlot<QKAttributeFloat> heightAttribute = declareAttribute<QKAttributeFloat>("height");
  QKAttributeSlot<QKAttributeFloat> paddingAttribute = declareAttribute<QKAttributeFloat>("padding");

 private:
  QKSpriteChildList sprites_;
};

class QKModelAtlas : public QKModelKind<QKModelAtlas, QKBaseModelAtlas> {
 public:
  static constexpr char kClassName[] = "QKModelAtlas";
  static constexpr char kDefaultName[] = "";
  using QKModelKind::QKModelKind;
};

// A bitmap font; labels are made from its file.
class QKBaseModelFont : public QKModel {
 public:
  explicit QKBaseModelFont(const std::string& name) : QKModel(name) {}

  // data folder + "/fonts/QKModelFont_ID<id>.fnt".
  virtual std::string filePath() const;

  // A new label of the font showing "0", left-aligned and anchored at (0, 0.5); null when the
  // font file cannot be loaded. The caller owns the one reference (it is not autoreleased).
  // Main thread only.
  engine::LabelBMFont* createLabel() const;
};

class QKModelFont : public QKModelKind<QKModelFont, QKBaseModelFont> {
 public:
  static constexpr char kClassName[] = "QKModelFont";
  static constexpr char kDefaultName[] = "Default Font";
  using QKModelKind::QKModelKind;
};
