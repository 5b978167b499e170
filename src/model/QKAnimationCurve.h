// An animation curve: a time-dependent offset that the runtime adds to an attribute's value
// while an animation plays. Points are evaluated piecewise, linearly or as a cubic Bézier in
// the value; before the first point and after the last the curve is constant.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <span>

#include "base/QKSmallVector.h"
#include "engine/base/RefPtr.h"
#include "model/QKCopiedStores.h"
#include "model/QKMessagePackInterface.h"

namespace engine {
class __Dictionary;
}  // namespace engine

struct QKAnimationCurvePoint {
  float inHandle = 0.0f;  // Bézier control value on the side of the previous point
  float time = 0.0f;
  float value = 0.0f;
  float outHandle = 0.0f;  // Bézier control value on the side of the next point
};

// The stretch of a curve that gives its value at a time: the constant before the first point or
// after the last, or the span between two points. The value it gives at a time is the curve's
// there, worked out the same way, so that a copy of the stretch can stand in for the curve while
// the time stays within it.
struct QKCurveStretch {
  enum Kind : std::uint8_t { kZero, kConstant, kLinear, kCubic };
  // A constant holds from..to; a span runs from its first point's time to its second's.
  float from = -std::numeric_limits<float>::infinity();
  float to = std::numeric_limits<float>::infinity();
  float aValue = 0.0f;  // the constant, or the first point's value
  float aOut = 0.0f;
  float bIn = 0.0f;
  float bValue = 0.0f;
  Kind kind = kZero;
  // Whether the curve gives this stretch at every time from `from` up to `to`: not for points
  // stored out of time order, whose stretches only the scan of the points finds.
  bool holdsThrough = false;

  bool holds(float time) const { return holdsThrough && from <= time && time < to; }
  float valueAt(float time) const {
    if (kind == kConstant) return aValue;
    if (kind == kZero) return 0.0f;
    const float u = (time - from) / (to - from);
    const float w = 1.0f - u;
    if (kind == kLinear) return w * aValue + u * bValue;
    return 3.0f * u * w * w * aOut + w * w * w * aValue + 3.0f * u * u * w * bIn + u * u * u * bValue;
  }
};

// A curve is read every frame of an animation: it starts a cache line, so that the reading of a
// curve of up to two points (interpolation, count and the points) takes one line.
class alignas(64) QKAnimationCurve : public QKMessagePackInterface {
 public:
  static constexpr int kInterpolationLinear = 1;
  static constexpr int kInterpolationCubic = 2;
  static constexpr int kDefaultPreset = 4;

  QKAnimationCurve() = default;
  // Curves are copied with copy(), which recomputes the handles.
  QKAnimationCurve(const QKAnimationCurve&) = delete;
  QKAnimationCurve& operator=(const QKAnimationCurve&) = delete;

  // An empty curve with the defaults (cubic, preset 4).
  static std::unique_ptr<QKAnimationCurve> newDefaultCurve();
  // A default curve holding this curve's points, added in order with recomputed handles:
  // times and values carry over; handles, interpolation and preset do not.
  std::unique_ptr<QKAnimationCurve> copy() const;

  // Inserts a point in time order with flat handles; a point at an existing time replaces
  // that point's value and handles and recomputes nothing.
  void addPoint(float value, float time, bool recompute);
  // Gives every interior point handles along the line between its neighbours' values.
  void recomputeHandles();
  // The curve's value at a time: 0 without points, constant outside the points.
  float valueAt(float time) const { return stretchAt(time).valueAt(time); }
  // The stretch that gives the value at the time.
  QKCurveStretch stretchAt(float time) const;

  int interpolation() const { return interpolation_; }
  // Any value other than linear or cubic makes the curve 0 between points.
  void setInterpolation(int interpolation) {
    interpolation_ = interpolation;
    noteStored();
  }
  int preset() const { return preset_; }
  std::span<const QKAnimationCurvePoint> points() const { return {points_.data(), points_.size()}; }

  // QKMessagePackInterface: "points" and "preset"; a curve has no connections.
  void registerKeys() const override;
  void pack(QKPackedMap& map) const override;
  // Appends the stored points as they are (unsorted, unmerged, handles kept).
  void unpack(const QKPackedMap& map) override;
  void packConnections(QKPackedMap&) const override {}
  void unpackConnections(const QKPackedMap&) override {}

  // Someone keeps a copy of stretches of the curve and checks copiedAttributeStores() before
  // using it: every change of the points or the interpolation counts from now on.
  void markCopied() const { copied_ = true; }

  // "points": texts "{time,value}" and "{in,out}" per point; "preset": the number.
  void initWithDictionary(const engine::__Dictionary& dictionary);
  engine::RefPtr<engine::__Dictionary> dictionary() const;

 private:
  void appendStoredPoint(float time, float value, float inHandle, float outHandle);
  void noteStored() const {
    if (copied_) noteCopiedStore();
  }

  int interpolation_ = kInterpolationCubic;
  // A curve is read every frame of an animation, and most hold a few points: those are kept
  // in the curve itself.
  QKSmallVector<QKAnimationCurvePoint, 4> points_;
  int preset_ = kDefaultPreset;  // stored and written, never evaluated
  mutable bool copied_ = false;
};
