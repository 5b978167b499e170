// Logic components: timers, curves, arithmetic and distances.
#pragma once

#include <string>

#include "model/QKModelComponent.h"
#include "model/QKModelKind.h"

// A repeating timer.
class QKModelComponentTimer : public QKModelKind<QKModelComponentTimer, QKModelComponent> {
 public:
  static constexpr char kClassName[] = "QKModelComponentTimer";
  static constexpr char kDefaultName[] = "Timer";
  using QKModelKind::QKModelKind;
};

// Plays a curve over time.
class QKModelComponentAnimationCurve : public QKModelKind<QKModelComponentAnimationCurve, QKModelComponent> {
 public:
  static constexpr char kClassName[] = "QKModelComponentAnimationCurve";
  static constexpr char kDefaultName[] = "Animation Curve";
  using QKModelKind::QKModelKind;
};

// A two-operand arithmetic step.
class QKModelComponentMath : public QKModelKind<QKModelComponentMath, QKModelComponent> {
 public:
  static constexpr char kClassName[] = "QKModelComponentMath";
  static constexpr char kDefaultName[] = "Math";
  using QKModelKind::QKModelKind;
};

// Triggers at a distance along the scene path.
class QKModelComponentDistance : public QKModelKind<QKModelComponentDistance, QKModelComponent> {
 public:
  static constexpr char kClassName[] = "QKModelComponentDistance";
  static constexpr char kDefaultName[] = "Distance";
  using QKModelKind::QKModelKind;
};
