// An animation curve: a time-dependent offset that the runtime adds to an attribute's value
// while an animation plays. Points are evaluated piecewise, linearly or as a cubic Bézier in
// the value; before the first point and after the last the curve is constant.
#pragma once

#include <memory>
#include <span>

#include "base/QKSmallVector.h"
#include "engine/base/RefPtr.h"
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
  float valueAt(float time) const;

  int interpolation() const { return interpolation_; }
  // Any value other than linear or cubic makes the curve 0 between points.
  void setInterpolation(int interpolation) { interpolation_ = interpolation; }
  int preset() const { return preset_; }
  std::span<const QKAnimationCurvePoint> points() const { return {points_.data(), points_.size()}; }

  // QKMessagePackInterface: "points" and "preset"; a curve has no connections.
  void registerKeys() const override;
  void pack(QKPackedMap& map) const override;
  // Appends the stored points as they are (unsorted, unmerged, handles kept).
  void unpack(const QKPackedMap& map) override;
  void packConnections(QKPackedMap&) const override {}
  void unpackConnections(const QKPackedMap&) override {}

  // "points": texts "{time,value}" and "{in,out}" per point; "preset": the number.
  void initWithDictionary(const engine::__Dictionary& dictionary);
  engine::RefPtr<engine::__Dictionary> dictionary() const;

 private:
  void appendStoredPoint(float time, float value, float inHandle, float outHandle);

  int interpolation_ = kInterpolationCubic;
  // A curve is read every frame of an animation, and most hold a few points: those are kept
  // in the curve itself.
  QKSmallVector<QKAnimationCurvePoint, 4> points_;
  int preset_ = kDefaultPreset;  // stored and written, never evaluated
};
