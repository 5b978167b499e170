// The media resources of a project: sprites, sounds, texture atlases and bitmap fonts. Each
// builds the paths of its files in the data folder from its runtime id; the sprite also hands
// out the engine objects made from its image (main thread only).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/math/Size.h"
#include "model/QKAttributeFundamental.h"
#include "model/QKAttributeLevel.h"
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

// The "Format" used when the stored one cannot name a file extension; a new sprite holds it.
inline constexpr char kSpriteDefaultFormat[] = "png";

inline constexpr auto kSpriteAttributes = qkAttributeTable(
    qkRow<QKAttributeSize>("Size"), qkRow<QKAttributeRect>("Source Rect"), qkRow<QKAttributeSize>("SourceSize"),
    qkRow<QKAttributeString>("Format").value(kSpriteDefaultFormat), qkRow<QKAttributePoint>("Offset"),
    qkRow<QKAttributeBool>("Has Alpha"));

// One image: a frame of an atlas once the atlases are loaded, and an image file of its own.
class QKBaseModelSprite : public QKAttributeLevel<QKModel, kSpriteAttributes> {
 public:
  static constexpr const char* kDefaultFormat = kSpriteDefaultFormat;

  using QKAttributeLevel::QKAttributeLevel;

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
  // The frame in the sprite-frame cache, or null; nothing is loaded. The first time the frame
  // is missing, one line names the atlas's list that lacks it, unless the atlas's list or
  // image could not be loaded (their own line named them).
  engine::SpriteFrame* spriteFrame() const;
  // The effect image's texture when there is one, else the image's (loaded textures get
  // mipmapped-linear filtering and repeat wrapping); null when neither can be had.
  engine::Texture2D* texture() const;

  const engine::Size& size() const { return attr<"Size">()->value(); }
  const engine::Size& sourceSize() const { return attr<"SourceSize">()->value(); }
  bool hasAlpha() const { return attr<"Has Alpha">()->value(); }

 private:
  mutable bool missingFrameSaid_ = false;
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

// Sides of 2048 within [128, 4096] (the minimum also raises their variable parts from 0 to 128),
// padding 4.
inline constexpr auto kAtlasAttributes =
    qkAttributeTable(qkRow<QKAttributeFloat>("width").range(128.0f, 4096.0f).value(2048.0f),
                     qkRow<QKAttributeFloat>("height").range(128.0f, 4096.0f).value(2048.0f),
                     qkRow<QKAttributeFloat>("padding").value(4.0f));

// A packed sprite sheet of its sprite children, loaded at the end of loading.
class QKBaseModelAtlas : public QKAttributeLevel<QKModel, kAtlasAttributes> {
 public:
  using QKAttributeLevel::QKAttributeLevel;
  // The sprite list fills again as the children are copied in.
  QKBaseModelAtlas(const QKBaseModelAtlas& source) : QKAttributeLevel(source) {}

  // data folder + "/atlases/atlas_ID<id>.png" and ".plist".
  virtual std::string imagePath() const;
  virtual std::string plistPath() const;

  const std::vector<std::shared_ptr<QKModelSprite>>& sprites() const { return sprites_.models(); }
  float width() const { return attr<"width">()->value(); }
  float height() const { return attr<"height">()->value(); }
  float padding() const { return attr<"padding">()->value(); }

  void childAdded(const std::shared_ptr<QKModel>& child) override;
  void childRemoved(const std::shared_ptr<QKModel>& child) override;
  void childrenRemoved(const std::vector<std::shared_ptr<QKModel>>& children) override;
  void collectHeldModels(std::vector<const QKModel*>& held) const override;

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
