// Logic components: timers, curves, arithmetic and distances.
#pragma once

#include <string>

#include "model/QKAttribute.h"
#include "model/QKAttributeFundamental.h"
#include "model/QKAttributeLevel.h"
#include "model/QKAttributeString.h"
#include "model/QKAttributeVector3D.h"
#include "model/QKModelComponent.h"
#include "model/QKModelKind.h"

// "Timeout" fires at the end of every period of "Timer" seconds (each period a new sample of
// the value and its variable part); "Time" carries the seconds since the start.
inline constexpr auto kComponentTimerAttributes =
    qkAttributeTable(qkRow<QKAttributeBool>("Timeout").output(), qkRow<QKAttributeFloat>("Timer").variance(),
                     qkRow<QKAttributeFloat>("Time").output());

// A repeating timer.
class QKModelComponentTimer
    : public QKModelKind<QKModelComponentTimer, QKAttributeLevel<QKModelComponent, kComponentTimerAttributes>> {
 public:
  static constexpr char kClassName[] = "QKModelComponentTimer";
  static constexpr char kDefaultName[] = "Timer";
  using QKModelKind::QKModelKind;

  // One period: a sample of "Timer" with its variable part, not held to its limits.
  float timerSample() const { return attr<"Timer">()->randomizedValue(); }
};

// While playing, "Out" and "3D" send their values plus their curves at the play time.
// "Duration" is in frames of 1/30 s. "Play" restarts the play; while it is unconnected the
// play starts by itself. A connected "Output" hands the component itself on instead.
inline constexpr auto kComponentAnimationCurveAttributes =
    qkAttributeTable(qkRow<QKAttributeFloat>("Out").output(), qkRow<QKAttributeVector3D>("3D").output(),
                     qkRow<QKAttributeInt>("Duration").value(100), qkRow<QKAttributeBool>("Play").input(),
                     qkRow<QKAttributeBool>("Looped"), qkRow<QKAttribute>("Output").output());

// Plays a curve over time.
class QKModelComponentAnimationCurve
    : public QKModelKind<QKModelComponentAnimationCurve,
                         QKAttributeLevel<QKModelComponent, kComponentAnimationCurveAttributes>> {
 public:
  static constexpr char kClassName[] = "QKModelComponentAnimationCurve";
  static constexpr char kDefaultName[] = "Animation Curve";
  using QKModelKind::QKModelKind;

  // "Duration" frames at 30 a second (computed in double, rounded to float at the end).
  float durationSeconds() const {
    return static_cast<float>(static_cast<double>(attr<"Duration">()->value()) * 0.03333333333333333);
  }
};

// "Operators" "kAdd" gives A + B, "kSubtract" A - B; the result leaves on the output named
// with one space.
inline constexpr auto kComponentMathAttributes =
    qkAttributeTable(qkRow<QKAttributeStringList>("Operators"), qkRow<QKAttributeFloat>("A").input(),
                     qkRow<QKAttributeFloat>("B").input(), qkRow<QKAttributeFloat>(" ").output());

// A two-operand arithmetic step.
class QKModelComponentMath
    : public QKModelKind<QKModelComponentMath, QKAttributeLevel<QKModelComponent, kComponentMathAttributes>> {
 public:
  static constexpr char kClassName[] = "QKModelComponentMath";
  static constexpr char kDefaultName[] = "Math";
  using QKModelKind::QKModelKind;

  std::string operators() const { return attr<"Operators">()->value(); }
};

// "Reached" fires once the scene path has travelled to "Target" before the holder's own
// distance along it.
inline constexpr auto kComponentDistanceAttributes =
    qkAttributeTable(qkRow<QKAttributeBool>("Reached").output(), qkRow<QKAttributeFloat>("Target"));

// Triggers at a distance along the scene path.
class QKModelComponentDistance
    : public QKModelKind<QKModelComponentDistance, QKAttributeLevel<QKModelComponent, kComponentDistanceAttributes>> {
 public:
  static constexpr char kClassName[] = "QKModelComponentDistance";
  static constexpr char kDefaultName[] = "Distance";
  using QKModelKind::QKModelKind;
};
