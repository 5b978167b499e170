/*
 * Stores a curve's points, picks the stretch that gives its value at a time, and converts the
 * points to and from packed maps and dictionaries. Points enter in two ways: addPoint keeps time
 * order and gives flat handles, while loading appends them exactly as stored, so evaluation must
 * cope with any order. Changes to the points go through noteStored, which lets holders of copied
 * stretches notice them.
 */
#include "model/QKAnimationCurve.h"

#include <cstddef>
#include <limits>

#include "engine/base/Array.h"
#include "engine/base/Dictionary.h"
#include "engine/base/String.h"
#include "engine/math/Vec2.h"
#include "model/QKPackedMap.h"

std::unique_ptr<QKAnimationCurve> QKAnimationCurve::newDefaultCurve() { return std::make_unique<QKAnimationCurve>(); }

std::unique_ptr<QKAnimationCurve> QKAnimationCurve::copy() const {
  std::unique_ptr<QKAnimationCurve> curve = newDefaultCurve();
  // Going through addPoint sorts points that were loaded out of order and merges equal times, the
  // later one winning.
  for (const QKAnimationCurvePoint& point : points_) curve->addPoint(point.value, point.time, true);
  return curve;
}

void QKAnimationCurve::addPoint(float value, float time, bool recompute) {
  // Called before the scan so that the early return of a replacement is counted too.
  noteStored();
  auto position = points_.begin();
  for (; position != points_.end(); ++position) {
    if (position->time == time) {
      *position = {value, time, value, value};
      return;
    }
    if (position->time > time) break;
  }
  // The fields are in handle, time, value, out handle, so the value fills both handles. A time
  // later than all others leaves the position at the end, which appends.
  points_.insert(position, {value, time, value, value});
  if (recompute) recomputeHandles();
}

void QKAnimationCurve::recomputeHandles() {
  noteStored();
  // Writing the bound as i + 1 keeps an empty curve from wrapping below zero. The two end points
  // keep the handles they have.
  for (std::size_t i = 1; i + 1 < points_.size(); ++i) {
    const float previous = points_[i - 1].value;
    const float current = points_[i].value;
    const float next = points_[i + 1].value;
    const float in = (previous + current) * 0.5f;
    const float out = (current + next) * 0.5f;
    // Moves both midpoints so that the point lies halfway between its handles. For values 0, 10,
    // 40 the midpoints are 5 and 25, the shift is -5, and the handles become 0 and 20.
    const float shift = ((current - out) + (current - in)) * 0.5f;
    points_[i].inHandle = in + shift;
    points_[i].outHandle = out + shift;
  }
}

QKCurveStretch QKAnimationCurve::stretchAt(float time) const {
  QKCurveStretch stretch;
  stretch.holdsThrough = true;
  if (points_.empty()) return stretch;
  stretch.kind = QKCurveStretch::kConstant;
  if (points_.size() == 1) {
    stretch.aValue = points_.front().value;
    return stretch;
  }
  // The last point not later than the time, scanning as stored; `latest` is the latest time
  // passed (a time that is not a number stops no scan, and bounds nothing).
  std::size_t count = 0;
  float latest = -std::numeric_limits<float>::infinity();
  // A time that is not a number passes every point and so gets the last value.
  while (count < points_.size() && !(points_[count].time > time)) {
    if (points_[count].time > latest) latest = points_[count].time;
    ++count;
  }
  if (count == 0) {
    stretch.aValue = points_.front().value;
    // The end is exclusive in holds(): at exactly the first point's time the scan passes that
    // point.
    stretch.to = points_.front().time;
    return stretch;
  }
  if (count == points_.size()) {
    stretch.aValue = points_.back().value;
    // The latest time, not the last point's: with stored times 0, 5, 3 the scan gets to the end
    // only from 5 on.
    stretch.from = latest;
    return stretch;
  }
  const QKAnimationCurvePoint& a = points_[count - 1];
  const QKAnimationCurvePoint& b = points_[count];
  // With stored times 0, 5, 3, 8 and time 6, the span is 3 to 8 but the latest time is 5. At time
  // 4 the scan would stop at the 5 instead, so this stretch may not be reused across its whole
  // width.
  stretch.from = a.time;
  stretch.to = b.time;
  // Times before it count only when the points are in time order up to it.
  stretch.holdsThrough = a.time == latest;
  switch (interpolation_) {
    case kInterpolationLinear:
      stretch.kind = QKCurveStretch::kLinear;
      break;
    case kInterpolationCubic:
      stretch.kind = QKCurveStretch::kCubic;
      break;
    default:
      // The bounds are already set, so a copy of this zero stretch still ends where the next one
      // starts.
      stretch.kind = QKCurveStretch::kZero;
      return stretch;
  }
  stretch.aValue = a.value;
  stretch.aOut = a.outHandle;
  stretch.bIn = b.inHandle;
  stretch.bValue = b.value;
  return stretch;
}

void QKAnimationCurve::registerKeys() const {
  // The curve also names the keys of the record that holds it in an attribute's list.
  keyNameSet().insert({"points", "preset", "state", "animation"});
}

// Each point takes two vectors, (time, value) then (in handle, out handle), the order unpack
// relies on. The interpolation is not written.
void QKAnimationCurve::pack(QKPackedMap& map) const {
  std::vector<engine::Vec2> vectors;
  vectors.reserve(points_.size() * 2);
  for (const QKAnimationCurvePoint& point : points_) {
    vectors.emplace_back(point.time, point.value);
    vectors.emplace_back(point.inHandle, point.outHandle);
  }
  map.addVec2Array("points", vectors);
  map.addInt("preset", preset_);
}

void QKAnimationCurve::unpack(const QKPackedMap& map) {
  if (const msgpack::object* entry = map.find("points")) {
    std::vector<engine::Vec2> vectors = vec2VectorFromMsgpack<engine::Vec2>(*entry);
    // A last vector without its partner is ignored.
    for (std::size_t i = 0; i + 1 < vectors.size(); i += 2) {
      appendStoredPoint(vectors[i].x, vectors[i].y, vectors[i + 1].x, vectors[i + 1].y);
    }
  }
  map.read("preset", preset_);
}

void QKAnimationCurve::appendStoredPoint(float time, float value, float inHandle, float outHandle) {
  noteStored();
  // The braces follow the struct's field order, not that of the parameters.
  points_.push_back({inHandle, time, value, outHandle});
}

engine::RefPtr<engine::__Dictionary> QKAnimationCurve::dictionary() const {
  engine::RefPtr<engine::__Dictionary> form = engine::__Dictionary::create();
  engine::__Array* texts = engine::__Array::create();
  for (const QKAnimationCurvePoint& point : points_) {
    // Three decimals are kept: a time of 1.23456 is written as 1.235, so this form can lose
    // precision.
    texts->addObject(engine::__String::createWithFormat("{%.3f,%.3f}", static_cast<double>(point.time),
                                                        static_cast<double>(point.value)));
    texts->addObject(engine::__String::createWithFormat("{%.3f,%.3f}", static_cast<double>(point.inHandle),
                                                        static_cast<double>(point.outHandle)));
  }
  form->setObject(texts, "points");
  form->setObject(engine::__String::createWithFormat("%d", preset_), "preset");
  return form;
}

void QKAnimationCurve::initWithDictionary(const engine::__Dictionary& dictionary) {
  if (const auto* texts = dynamic_cast<const engine::__Array*>(dictionary.objectForKey("points"))) {
    // An element that is not a text reads as (0, 0), like an unreadable text.
    auto pointOf = [texts](std::size_t index) {
      const auto* text = dynamic_cast<const engine::__String*>(texts->getObjectAtIndex(index));
      return text ? text->pointValue() : engine::Vec2();
    };
    // Texts are read in pairs: five texts give two points, and the fifth is dropped.
    for (std::size_t i = 0; i + 1 < texts->count(); i += 2) {
      engine::Vec2 timeAndValue = pointOf(i);
      engine::Vec2 handles = pointOf(i + 1);
      appendStoredPoint(timeAndValue.x, timeAndValue.y, handles.x, handles.y);
    }
  }
  // Needs no noteStored, as evaluation does not read the preset.
  preset_ = dictionary.valueForKey("preset")->intValue();
}
