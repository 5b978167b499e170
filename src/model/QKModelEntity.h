// The bases of the 3D entity models: the entity (transform with keyframe curves, visibility,
// timing, depth) and the light entity (colour and intensity). Neither is made from a pack;
// their kinds are.
#pragma once

#include <string>

#include "engine/math/Color.h"
#include "engine/math/Vec3.h"
#include "model/QKAttributeColor.h"
#include "model/QKAttributeFundamental.h"
#include "model/QKAttributeVector3D.h"
#include "model/QKModel.h"
#include "model/QKModelKind.h"

// The base of every 3D entity model. The 3D scene places an entity node from its transform
// and adds the curve offsets of animation 0 while the entity's animation plays.
class QKModelEntity : public QKModelKind<QKModelEntity, QKModel> {
 public:
  static constexpr char kClassName[] = "QKModelEntity";
  // "Position", "Rotation", "Scale" (1, 1, 1), "Hidden", "Locked", "Duration" 100, "Looped"
  // and "Global Z".
  explicit QKModelEntity(const std::string& name);
  QKModelEntity(const QKModelEntity& source) : QKModelKind(source) {}

  // The transform and its curves. The offsets are the curves' values of animation 0 at the
  // time (0 on an axis without a curve), without the value; the setters clamp and notify on
  // change; each keyframe adds a point of animation 0 per axis and notifies once.
  virtual engine::Vec3 position() const { return positionAttribute->value(); }
  virtual engine::Vec3 positionCurveOffset(float time) const { return positionAttribute->curveOffset(time, 0); }
  virtual engine::Vec3 rotation() const { return rotationAttribute->value(); }
  virtual engine::Vec3 rotationCurveOffset(float time) const { return rotationAttribute->curveOffset(time, 0); }
  virtual engine::Vec3 scale() const { return scaleAttribute->value(); }
  virtual engine::Vec3 scaleCurveOffset(float time) const { return scaleAttribute->curveOffset(time, 0); }
  // True when position, rotation or scale holds a curve of any animation.
  virtual bool hasAnimations() const;
  virtual void setPosition(const engine::Vec3 value) { positionAttribute->setValue(value, false); }
  virtual void addPositionKeyframe(engine::Vec3 value, float time) { positionAttribute->addKeyframe(value, time, 0); }
  virtual void setRotation(const engine::Vec3 value) { rotationAttribute->setValue(value, false); }
  virtual void addRotationKeyframe(engine::Vec3 value, float time) { rotationAttribute->addKeyframe(value, time, 0); }
  virtual void setScale(const engine::Vec3 value) { scaleAttribute->setValue(value, false); }
  virtual void addScaleKeyframe(engine::Vec3 value, float time) { scaleAttribute->addKeyframe(value, time, 0); }

  int duration() const { return durationAttribute->value(); }
  float globalZ() const { return globalZAttribute->value(); }

 protected:
  QKAttributeSlot<QKAttributeVector3D> positionAttribute = declareAttribute<QKAttributeVector3D>("Position");
  QKAttributeSlot<QKAttributeVector3D> rotationAttribute = declareAttribute<QKAttributeVector3D>("Rotation");
  QKAttributeSlot<QKAttributeVector3D> scaleAttribute = declareAttribute<QKAttributeVector3D>("Scale");
  QKAttributeSlot<QKAttributeBool> hiddenAttribute = declareAttribute<QKAttributeBool>("Hidden");
  QKAttributeSlot<QKAttributeBool> lockedAttribute = declareAttribute<QKAttributeBool>("Locked");
  QKAttributeSlot<QKAttributeInt> durationAttribute = declareAttribute<QKAttributeInt>("Duration");
  QKAttributeSlot<QKAttributeBool> loopedAttribute = declareAttribute<QKAttributeBool>("Looped");
  QKAttributeSlot<QKAttributeFloat> globalZAttribute = declareAttribute<QKAttributeFloat>("Global Z");
};

// The base of the sun, point and spot lights. Unlike other generated bases it has an
// identity of its own: the kind test of every light accepts it.
class QKBaseModelEntityLight : public QKModelKind<QKBaseModelEntityLight, QKModelEntity> {
 public:
  static constexpr char kClassName[] = "QKBaseModelEntityLight";
  // After the entity's attributes, "Color" white (255, 255, 255, 255) and "Intensity" 1
  // within [0, 1000].
  explicit QKBaseModelEntityLight(const std::string& name);
  QKBaseModelEntityLight(const QKBaseModelEntityLight& source) : QKModelKind(source) {}

  // On the 0 to 255 scale of the colour attribute.
  engine::Color4F color() const { return colorAttribute->value(); }
  float intensity() const { return intensityAttribute->value(); }

 protected:
  QKAttributeSlot<QKAttributeColor> colorAttribute = declareAttribute<QKAttributeColor>("Color");
  QKAttributeSlot<QKAttributeFloat> intensityAttribute = declareAttribute<QKAttributeFloat>("Intensity");
};
