// The bases of the 3D entity models: the entity (transform with keyframe curves, visibility,
// timing, depth) and the light entity (colour and intensity). Neither is made from a pack;
// their kinds are.
#pragma once

#include <string>

#include "engine/math/Color.h"
#include "engine/math/Vec3.h"
#include "model/QKAttributeColor.h"
#include "model/QKAttributeFundamental.h"
#include "model/QKAttributeLevel.h"
#include "model/QKAttributeVector3D.h"
#include "model/QKModel.h"
#include "model/QKModelKind.h"

inline constexpr auto kEntityAttributes = qkAttributeTable(
    qkRow<QKAttributeVector3D>("Position"), qkRow<QKAttributeVector3D>("Rotation"),
    qkRow<QKAttributeVector3D>("Scale").value(engine::Vec3(1.0f, 1.0f, 1.0f)), qkRow<QKAttributeBool>("Hidden"),
    qkRow<QKAttributeBool>("Locked"), qkRow<QKAttributeInt>("Duration").value(100), qkRow<QKAttributeBool>("Looped"),
    qkRow<QKAttributeFloat>("Global Z"));

// The base of every 3D entity model. The 3D scene places an entity node from its transform
// and adds the curve offsets of animation 0 while the entity's animation plays.
class QKModelEntity : public QKModelKind<QKModelEntity, QKAttributeLevel<QKModel, kEntityAttributes>> {
 public:
  static constexpr char kClassName[] = "QKModelEntity";
  using QKModelKind::QKModelKind;

  // The transform and its curves. The offsets are the curves' values of animation 0 at the
  // time (0 on an axis without a curve), without the value; the setters clamp and notify on
  // change; each keyframe adds a point of animation 0 per axis and notifies once.
  virtual engine::Vec3 position() const { return attr<"Position">()->value(); }
  virtual engine::Vec3 positionCurveOffset(float time) const { return attr<"Position">()->curveOffset(time, 0); }
  virtual engine::Vec3 rotation() const { return attr<"Rotation">()->value(); }
  virtual engine::Vec3 rotationCurveOffset(float time) const { return attr<"Rotation">()->curveOffset(time, 0); }
  virtual engine::Vec3 scale() const { return attr<"Scale">()->value(); }
  virtual engine::Vec3 scaleCurveOffset(float time) const { return attr<"Scale">()->curveOffset(time, 0); }
  // True when position, rotation or scale holds a curve of any animation.
  virtual bool hasAnimations() const;
  virtual void setPosition(const engine::Vec3 value) { attr<"Position">()->setValue(value, false); }
  virtual void addPositionKeyframe(engine::Vec3 value, float time) { attr<"Position">()->addKeyframe(value, time, 0); }
  virtual void setRotation(const engine::Vec3 value) { attr<"Rotation">()->setValue(value, false); }
  virtual void addRotationKeyframe(engine::Vec3 value, float time) { attr<"Rotation">()->addKeyframe(value, time, 0); }
  virtual void setScale(const engine::Vec3 value) { attr<"Scale">()->setValue(value, false); }
  virtual void addScaleKeyframe(engine::Vec3 value, float time) { attr<"Scale">()->addKeyframe(value, time, 0); }

  int duration() const { return attr<"Duration">()->value(); }
  float globalZ() const { return attr<"Global Z">()->value(); }
};

// After the entity's attributes, "Color" white (255, 255, 255, 255) and "Intensity" 1 within
// [0, 1000].
inline constexpr auto kEntityLightAttributes =
    qkAttributeTable(qkRow<QKAttributeColor>("Color").value(engine::Color4F(255.0f, 255.0f, 255.0f, 255.0f)),
                     qkRow<QKAttributeFloat>("Intensity").range(0.0f, 1000.0f).value(1.0f));

// The base of the sun, point and spot lights. Unlike other generated bases it has an
// identity of its own: the kind test of every light accepts it.
class QKBaseModelEntityLight
    : public QKModelKind<QKBaseModelEntityLight, QKAttributeLevel<QKModelEntity, kEntityLightAttributes>> {
 public:
  static constexpr char kClassName[] = "QKBaseModelEntityLight";
  using QKModelKind::QKModelKind;

  // On the 0 to 255 scale of the colour attribute.
  engine::Color4F color() const { return attr<"Color">()->value(); }
  float intensity() const { return attr<"Intensity">()->value(); }
};
