// The 3D vector attribute: positions, rotations, scales and forces of 3D entities and
// components, with per-axis variance, limits, empty flags and curves (see QKBaseAttributeAxes),
// keyframes, and the sum of value and curves at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/math/Vec3.h"
#include "model/QKAttributeKind.h"
#include "model/QKBaseAttributeAxes.h"

// Reads the dictionary text of a vector: the text is split at every '{', ',' and '}' and the
// first three parts are read as decimal numbers. False, leaving `vector` alone, when the
// text holds fewer than three parts.
bool vec3FromText(const std::string& text, engine::Vec3& vector);

class QKBaseAttributeVector3D : public QKBaseAttributeAxes<engine::Vec3> {
 public:
  using QKBaseAttributeAxes::QKBaseAttributeAxes;

  // The value plus the curves' values at the time.
  engine::Vec3 valueAt(float time, int animationId) const { return value() + curveOffset(time, animationId); }
  // True when any axis holds a curve of any animation id.
  bool hasAnimations() const;
  // Adds the point (time, component) to each axis's curve of the animation id, making the
  // curves that are missing, then notifies Value once.
  void addKeyframe(const engine::Vec3& value, float time, int animationId);

  // Always three entries, x, y, z; null for an axis without a curve for the id.
  std::vector<QKAnimationCurve*> animationCurves(int animationId) const override;

  // Reads "value" and "overridden" first, then its own keys.
  void unpack(const QKPackedMap& map) override;
  // "value" as "{%.4f,%.4f,%.4f}}" and the curves. The variable part and the empty flags,
  // which the packs carry too, are written as "variableValue" (in the value's format) and
  // "isXEmpty", "isYEmpty", "isZEmpty" ("%d"), so that the dictionary holds the whole attribute.
  engine::RefPtr<engine::__Dictionary> dictionary() const override;
  // The vector texts are clamped and stored when they differ; a text with fewer than three
  // numbers is left out; the empty flags are read only when present; a present curve array
  // replaces the axis's curves. Nothing is notified.
  void initWithDictionary(const engine::__Dictionary& dictionary) override;
};

class QKAttributeVector3D : public QKAttributeKind<QKAttributeVector3D, QKBaseAttributeVector3D> {
 public:
  static constexpr char kClassName[] = "QKAttributeVector3D";
  using QKAttributeKind::QKAttributeKind;
};
