// Sprite containers, animations and meshes: the resources that show assets and entities.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/math/Size.h"
#include "engine/math/Vec2.h"
#include "model/QKAttributeFundamental.h"
#include "model/QKAttributeLevel.h"
#include "model/QKModelKind.h"
#include "models/QKModelResources.h"

namespace engine {
class Sprite;
class SpriteFrame;
class Texture2D;
}  // namespace engine

class QKModelObject;

// One frame of the 30 frames a second that sprite containers and their animations count in.
inline constexpr double kSpriteFrameSeconds = 0.03333333333333333;

inline constexpr auto kSpriteContainerAttributes =
    qkAttributeTable(qkRow<QKAttributeFloat>("Animation Speed").value(1.0f), qkRow<QKAttributeFloat>("Duration"),
                     qkRow<QKAttributeBool>("Excluded From Atlas"));

// An image or frame sequence made of its sprite children: it hands out the engine sprite,
// frames and textures of its sprites (main thread only) and the size of the frame shown at a
// time.
class QKBaseModelSpriteContainer : public QKAttributeLevel<QKModel, kSpriteContainerAttributes> {
 public:
  using QKAttributeLevel::QKAttributeLevel;
  // Copies the shape offset; the sprite list fills again as the children are copied in.
  QKBaseModelSpriteContainer(const QKBaseModelSpriteContainer& source)
      : QKAttributeLevel(source), shapeOffset_(source.shapeOffset_) {}

  // The tag of the action that plays the frames on a sprite from getSprite.
  static constexpr int kFrameAnimationTag = 76;

  // The children whose exact class is the sprite, in the order they became children.
  const std::vector<std::shared_ptr<QKModelSprite>>& sprites() const { return sprites_.models(); }

  // A sprite of the first frame, retained once for the caller (who releases it) beside the
  // engine's autorelease. With more than one sprite it runs the frames as an animation tagged
  // kFrameAnimationTag, 1/30 s / speed / "Animation Speed" per frame, for ever when loop is
  // set, else once. Null (logged) without sprites or without a first frame.
  engine::Sprite* getSprite(float speed, bool loop) const;
  // The frame of the sprite at the index, wrapped around the count; null (logged) without sprites.
  engine::SpriteFrame* getSpriteFrame(unsigned index) const;
  // The texture of the sprite at the index; null past the end (no wrapping here).
  engine::Texture2D* textureAt(unsigned index) const;
  // "Size", "SourceSize" and "Has Alpha" of the sprite shown at t seconds: frames advance
  // 30 times a second at "Animation Speed" 1 and wrap around. (0, 0) and false without sprites.
  engine::Size sizeAt(float time) const;
  engine::Size sourceSizeAt(float time) const;
  bool hasAlphaAt(float time) const;

  float animationSpeed() const { return attr<"Animation Speed">()->value(); }
  bool excludedFromAtlas() const { return attr<"Excluded From Atlas">()->value(); }
  // Clamped; notifies Value when the flag changes.
  void setExcludedFromAtlas(bool excluded) { attr<"Excluded From Atlas">()->setValue(excluded, false); }
  // The offset the assets give the default collision box they build from the first frame.
  const engine::Vec2& shapeOffset() const { return shapeOffset_; }
  void setShapeOffset(const engine::Vec2& offset) { shapeOffset_ = offset; }

  void childAdded(const std::shared_ptr<QKModel>& child) override;
  void childRemoved(const std::shared_ptr<QKModel>& child) override;
  void childrenRemoved(const std::vector<std::shared_ptr<QKModel>>& children) override;
  void collectHeldModels(std::vector<const QKModel*>& held) const override;

 private:
  // The sprite shown at t seconds, or null without sprites.
  const QKModelSprite* spriteShownAt(float time) const;

  QKSpriteChildList sprites_;
  engine::Vec2 shapeOffset_;
};

class QKModelSpriteContainer : public QKModelKind<QKModelSpriteContainer, QKBaseModelSpriteContainer> {
 public:
  static constexpr char kClassName[] = "QKModelSpriteContainer";
  static constexpr char kDefaultName[] = "";
  using QKModelKind::QKModelKind;
};

inline constexpr auto kAnimationAttributes =
    qkAttributeTable(qkRow<QKAttributeFloat>("Speed").value(1.0f), qkRow<QKAttributeFloat>("Duration"),
                     qkRow<QKAttributeBool>("Loop").value(true), qkRow<QKAttributeBool>("Additive Blending"));

// The animation that animation attributes own: image objects as children, shown in turn.
class QKBaseModelAnimation : public QKAttributeLevel<QKModel, kAnimationAttributes> {
 public:
  using QKAttributeLevel::QKAttributeLevel;
  // The object list fills again as the children are copied in.
  QKBaseModelAnimation(const QKBaseModelAnimation& source) : QKAttributeLevel(source) {}

  // The children that are objects (of any object kind), in the order they became children.
  const std::vector<std::shared_ptr<QKModelObject>>& objects() const { return objects_; }
  // The object at the index, or empty past the end.
  std::shared_ptr<QKModelObject> objectAt(unsigned index) const;
  // Removes every object child, one by one in list order, each removal notifying.
  void removeObjectChildren();

  float speed() const { return attr<"Speed">()->value(); }
  float duration() const { return attr<"Duration">()->value(); }
  bool loop() const { return attr<"Loop">()->value(); }
  bool additiveBlending() const { return attr<"Additive Blending">()->value(); }
  // Clamped; notify Value when the value changes.
  void setDuration(float duration) { attr<"Duration">()->setValue(duration, false); }
  void setLoop(bool loop) { attr<"Loop">()->setValue(loop, false); }

  void childAdded(const std::shared_ptr<QKModel>& child) override;
  void childRemoved(const std::shared_ptr<QKModel>& child) override;
  void childrenRemoved(const std::vector<std::shared_ptr<QKModel>>& children) override;
  void collectHeldModels(std::vector<const QKModel*>& held) const override;

 private:
  std::vector<std::shared_ptr<QKModelObject>> objects_;
};

class QKModelAnimation : public QKModelKind<QKModelAnimation, QKBaseModelAnimation> {
 public:
  static constexpr char kClassName[] = "QKModelAnimation";
  static constexpr char kDefaultName[] = "";
  using QKModelKind::QKModelKind;
};

// A 3D mesh file, referred to by mesh attributes.
class QKBaseModelMesh : public QKModel {
 public:
  explicit QKBaseModelMesh(const std::string& name) : QKModel(name) {}

  // "data/meshes/QKModelMesh_ID<id>.obj": the 3D scene reads meshes from the "data" folder
  // whatever the controller's data folder is.
  virtual std::string filePath() const;
};

class QKModelMesh : public QKModelKind<QKModelMesh, QKBaseModelMesh> {
 public:
  static constexpr char kClassName[] = "QKModelMesh";
  static constexpr char kDefaultName[] = "";
  using QKModelKind::QKModelKind;
};
