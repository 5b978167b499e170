// Animation and shape components of 3D entities.
#pragma once

#include <memory>
#include <string>

#include "engine/math/Color.h"
#include "engine/math/Vec2.h"
#include "engine/math/Vec3.h"
#include "model/QKAttribute.h"
#include "model/QKAttributeColor.h"
#include "model/QKAttributeFundamental.h"
#include "model/QKAttributeLevel.h"
#include "model/QKAttributePoint.h"
#include "model/QKAttributeReferences.h"
#include "model/QKAttributeSprite.h"
#include "model/QKAttributeString.h"
#include "model/QKAttributeVector3D.h"
#include "model/QKModelComponent.h"
#include "model/QKModelKind.h"
#include "models/QKAttributeAnimation.h"

class QKModelSpriteContainer;
class QKModelMesh;

inline constexpr engine::Color4F kComponentWhite(255.0f, 255.0f, 255.0f, 255.0f);

// A textured mesh with its material, colour, shadows and placement. "Material" is "kDefault",
// "kShadeless" or "kMatCap".
inline constexpr auto kComponentAnimation3DAttributes = qkAttributeTable(
    qkRow<QKAttributeSprite>("Texture"), qkRow<QKAttributeBool>("Use Texture Alpha").value(true),
    qkRow<QKAttributePoint>("Texture Scale").overridable().value(engine::Vec2(1.0f, 1.0f)),
    qkRow<QKAttributePoint>("Texture Offset").overridable(), qkRow<QKAttributeColor>("Color").value(kComponentWhite),
    qkRow<QKAttributeBool>("Enabled").input(), qkRow<QKAttributeMesh>("Mesh"), qkRow<QKAttributeStringList>("Material"),
    qkRow<QKAttributeBool>("Cast Shadow").value(true), qkRow<QKAttributeBool>("Receive Shadow").value(true),
    qkRow<QKAttributeFloat>("Incandescence"), qkRow<QKAttributeFloat>("Specular Intensity"),
    qkRow<QKAttributeFloat>("Specular Hardness"), qkRow<QKAttributeVector3D>("Position"),
    qkRow<QKAttributeVector3D>("Rotation"), qkRow<QKAttributeVector3D>("Scale").value(engine::Vec3(1.0f, 1.0f, 1.0f)));

// Shows a 3D model. Its texture never comes from a sprite atlas: every container "Texture"
// refers to is kept out of the atlases.
class QKModelComponentAnimation3D
    : public QKModelKind<QKModelComponentAnimation3D,
                         QKAttributeLevel<QKModelComponent, kComponentAnimation3DAttributes>> {
 public:
  static constexpr char kClassName[] = "QKModelComponentAnimation3D";
  static constexpr char kDefaultName[] = "3D Model";
  using QKModelKind::create;

  explicit QKModelComponentAnimation3D(const std::string& name) : QKModelKind(name) {
    attr<"Texture">()->setExcludedFromAtlas(true);
  }
  QKModelComponentAnimation3D(const QKModelComponentAnimation3D& source) : QKModelKind(source) {}

  // A new model under a name of the caller's, not registered.
  static std::shared_ptr<QKModelComponentAnimation3D> create(const std::string& name) {
    return own(new QKModelComponentAnimation3D(name));
  }

  // After the connections and children are read, the first mesh child becomes the "Mesh"
  // reference (notified) and leaves the children (notified).
  void unpackConnections(const QKPackedMap& map) override;

  std::shared_ptr<QKModelSpriteContainer> texture() const;
  const engine::Color4F& color() const { return attr<"Color">()->value(); }
  std::shared_ptr<QKModelMesh> mesh() const;
  engine::Vec3 position() const { return attr<"Position">()->value(); }
  engine::Vec3 rotation() const { return attr<"Rotation">()->value(); }
  engine::Vec3 scale() const { return attr<"Scale">()->value(); }
};

// A 2D sprite animation shown in the 3D scene, optionally as a billboard. "End" is a plain
// output; "Scale 3D" is a 2D scale.
inline constexpr auto kComponentAnimationAttributes = qkAttributeTable(
    qkRow<QKAttributeBool>("Enabled").input(), qkRow<QKAttributeAnimation>("Animation"),
    qkRow<QKAttributeColor>("Color").value(kComponentWhite), qkRow<QKAttribute>("End").output(),
    qkRow<QKAttributeBool>("Additive Blending"), qkRow<QKAttributeBool>("3D Mode").value(true),
    qkRow<QKAttributeInt>("Depth Order"), qkRow<QKAttributeBool>("Billboard"), qkRow<QKAttributeBool>("2 Sided"),
    qkRow<QKAttributeVector3D>("Position 3D"), qkRow<QKAttributeVector3D>("Rotation 3D"),
    qkRow<QKAttributePoint>("Scale 3D").value(engine::Vec2(1.0f, 1.0f)), qkRow<QKAttributeBool>("Looped"));

// Shows a 2D animation.
class QKModelComponentAnimation
    : public QKModelKind<QKModelComponentAnimation, QKAttributeLevel<QKModelComponent, kComponentAnimationAttributes>> {
 public:
  static constexpr char kClassName[] = "QKModelComponentAnimation";
  static constexpr char kDefaultName[] = "Animation";
  using QKModelKind::create;
  using QKModelKind::QKModelKind;
  // A new model under a name of the caller's, not registered.
  static std::shared_ptr<QKModelComponentAnimation> create(const std::string& name) {
    return own(new QKModelComponentAnimation(name));
  }

  bool is3DMode() const { return attr<"3D Mode">()->value(); }
};

// The collision shape: "kCubeShape", "kSphereShape", "kCylinderShape", "kMeshShape" or
// "kHullShape" ("Collision Mesh" is the mesh of the last two), and its placement.
inline constexpr auto kComponentShapeAttributes =
    qkAttributeTable(qkRow<QKAttributeStringList>("Collision Shape"), qkRow<QKAttributeMesh>("Collision Mesh"),
                     qkRow<QKAttributeVector3D>("Position"), qkRow<QKAttributeVector3D>("Rotation"),
                     qkRow<QKAttributeVector3D>("Scale").value(engine::Vec3(1.0f, 1.0f, 1.0f)),
                     qkRow<QKAttributeBool>("Shape Always Visible"));

// A collision shape; the base of the collision and 3D physics components, which inherit its
// attributes (first after "Name") and getters.
class QKModelComponentShape
    : public QKModelKind<QKModelComponentShape, QKAttributeLevel<QKModelComponent, kComponentShapeAttributes>> {
 public:
  static constexpr char kClassName[] = "QKModelComponentShape";
  static constexpr char kDefaultName[] = "Shape";
  using QKModelKind::QKModelKind;

  const std::string& collisionShape() const { return attr<"Collision Shape">()->value(); }
  std::shared_ptr<QKModelMesh> collisionMesh() const;
  const engine::Vec3& rotation() const { return attr<"Rotation">()->value(); }
};
