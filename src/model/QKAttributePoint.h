// The 2D point attribute: positions, scales, velocities and forces of the 2D world, with
// per-axis variance, limits, empty flags and curves (see QKBaseAttributeAxes).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/math/Vec2.h"
#include "model/QKAttributeKind.h"
#include "model/QKBaseAttributeAxes.h"

class QKBaseAttributePoint : public QKBaseAttributeAxes<engine::Vec2> {
 public:
  using QKBaseAttributeAxes::QKBaseAttributeAxes;

  bool isXEmpty() const { return isAxisEmpty(0); }
  bool isYEmpty() const { return isAxisEmpty(1); }
  // Sets both empty flags; notifies Value once when one changed, the point can be empty and
  // the call is not silent.
  void setEmpty(bool empty, bool silent) { setAllAxesEmpty(empty, silent); }

  // The curves stored for the id, x first, leaving out an axis without one.
  std::vector<QKAnimationCurve*> animationCurves(int animationId) const override;

  // Reads its own keys first, then "value" and "overridden".
  void unpack(const QKPackedMap& map) override;
  // "value" and "variableValue" as "{%.3f,%.3f}", the empty flags as "%d", and the curves.
  engine::RefPtr<engine::__Dictionary> dictionary() const override;
  // The point texts are clamped and stored when they differ; a missing flag reads false; a
  // present curve array replaces the axis's curves. Nothing is notified.
  void initWithDictionary(const engine::__Dictionary& dictionary) override;
};

class QKAttributePoint : public QKAttributeKind<QKAttributePoint, QKBaseAttributePoint> {
 public:
  static constexpr char kClassName[] = "QKAttributePoint";
  using QKAttributeKind::QKAttributeKind;
};
