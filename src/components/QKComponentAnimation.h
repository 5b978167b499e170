// A 2D sprite animation shown on an asset entity: one animation node built from "Animation",
// hung flat in the entity's 2D order, as a one- or two-sided quad in a model holder (drawn
// with the interface, at the entity's depth, on an interface screen), or in a billboard facing
// the camera. The component's update is the node's only clock; every run of
// the animation sends true along "End". Scripts reach it as an AnimationComponent.
#pragma once

#include <memory>

#include "components/QKTypedComponent.h"
#include "engine/base/RefPtr.h"
#include "engine/math/Color.h"
#include "models/components/QKModelAnimationComponents.h"
#include "world2d/QKPAnimationObject.h"
#include "world3d/QKEntityModelPart.h"

class QKModelAnimation;

class QKComponentAnimation : public QKTypedComponent<QKModelComponentAnimation>, public QKEntityModelPart {
 public:
  QKComponentAnimation();
  ~QKComponentAnimation() override;

  void update(float dt) override;
  // On restarts the node from its first frame and shows it; off hides it.
  void setEnabled(bool enabled) override;
  // Builds the node; enabled at once unless "Enabled" is connected.
  void attach(QKCompound* container) override;
  void onBool(QKBaseAttribute* input, bool value) override;
  void onVec3(QKBaseAttribute* input, const engine::Vec3& value) override;

  // Null without an animation or when it has no frames.
  QKPAnimationObject* animationNode() const { return node_.get(); }
  const std::shared_ptr<QKModelAnimation>& animationModel() const { return animation_; }
  // A new node of the animation, shown as the old one was (shown when there was none).
  void setAnimation(const std::shared_ptr<QKModelAnimation>& animation);
  void set3DMode(bool on);
  // Takes effect only in 3D mode.
  void setBillboardMode(bool on);
  bool is3DMode() const { return mode3D_; }
  bool isBillboardMode() const { return billboard_; }
  // On the 0 to 255 scale.
  void setColor(const engine::Color4F& color);
  const engine::Color4F& color() const { return color_; }
  // The node's stored placement: entity-space position, Euler degrees and x, y scale, unscaled.
  void setPosition(const engine::Vec3& position);
  void setRotation(const engine::Vec3& rotation);
  void setScale(const engine::Vec2& scale);
  const engine::Vec3& position() const { return position_; }
  const engine::Vec3& rotation() const { return rotation_; }
  const engine::Vec2& scale() const { return scale_; }

  // The node's rectangle as a flat box in model units (empty without a node); the others in
  // model units through the node's transforms.
  engine::AABB localAABB() const;
  engine::AABB transformedAABB() const override;
  engine::AABB worldAABB() const override;
  engine::OBB transformedOBB() const override;
  engine::OBB worldOBB() const override;

  // Nothing of a 3D model: no model node, no shadows of its own.
  QKSprite3D* sprite() const override { return nullptr; }
  bool castsShadows() const override { return false; }
  bool hasBlending() const override { return false; }
  bool storedReceiveShadows() const override { return false; }
  void setReceiveShadows(bool /*receive*/, bool /*store*/) override {}

 private:
  void buildNode();
  void hangNode();
  // Takes the node, or the holder it hangs in, out of the entity.
  void takeNodeOut();
  bool sceneInEssential2D() const;
  // The node's rectangle as a flat box in node units.
  engine::AABB flatBox() const;

  engine::RefPtr<QKPAnimationObject> node_;
  std::shared_ptr<QKModelAnimation> animation_;
  engine::Vec3 position_;
  engine::Vec3 rotation_;
  engine::Vec2 scale_{1.0f, 1.0f};
  engine::Color4F color_{255.0f, 255.0f, 255.0f, 255.0f};
  bool mode3D_ = true;
  bool billboard_ = false;
};
