// The curves of one attribute axis, keyed by animation id, and their stored forms: a list of
// records {"state": id, "animation": curve map} in packs, and an array of dictionaries in the
// dictionary forms. Shared by every attribute that carries curves.
#pragma once

#include <map>
#include <memory>
#include <msgpack/object_fwd.hpp>
#include <utility>
#include <vector>

#include "engine/base/RefPtr.h"
#include "model/QKAnimationCurve.h"

namespace engine {
class __Array;
}  // namespace engine

// Curves ordered by animation id; the map owns its curves. Most attributes never carry a
// curve, so an empty map is one null pointer and the ordered map is made with the first curve.
// Animation 0's curve, the one a scene plays every frame, is also held beside the map, so that
// reading it takes no lookup; every change of the map goes through the calls below.
class QKAnimationCurveMap {
  using Map = std::map<int, std::unique_ptr<QKAnimationCurve>>;

 public:
  using const_iterator = Map::const_iterator;

  QKAnimationCurveMap() = default;
  QKAnimationCurveMap(QKAnimationCurveMap&& other) noexcept
      : first_(std::exchange(other.first_, nullptr)), map_(std::move(other.map_)) {}
  QKAnimationCurveMap& operator=(QKAnimationCurveMap&& other) noexcept {
    map_ = std::move(other.map_);
    first_ = std::exchange(other.first_, nullptr);
    return *this;
  }

  bool empty() const { return !map_ || map_->empty(); }
  std::size_t size() const { return map_ ? map_->size() : 0; }
  const_iterator begin() const { return map_ ? map_->cbegin() : noCurves().cbegin(); }
  const_iterator end() const { return map_ ? map_->cend() : noCurves().cend(); }
  const_iterator find(int animationId) const { return map_ ? map_->find(animationId) : end(); }
  // The curve stored for the id, or null.
  QKAnimationCurve* curve(int animationId) const {
    if (animationId == 0) return first_;
    const_iterator found = find(animationId);
    return found == end() ? nullptr : found->second.get();
  }
  // Stores the curve for the id (an entry even when null), deleting the one held before.
  void store(int animationId, std::unique_ptr<QKAnimationCurve> curve) {
    if (animationId == 0) first_ = curve.get();
    ownMap()[animationId] = std::move(curve);
  }
  // Removes the id and hands its curve back; an id without one changes nothing.
  std::unique_ptr<QKAnimationCurve> take(int animationId) {
    std::unique_ptr<QKAnimationCurve> taken;
    if (!map_) return taken;
    auto found = map_->find(animationId);
    if (found == map_->end()) return taken;
    taken = std::move(found->second);
    map_->erase(found);
    if (animationId == 0) first_ = nullptr;
    return taken;
  }
  // Removes the id and deletes its curve; an id without one changes nothing.
  void removeCurve(int animationId) { take(animationId); }

 private:
  static const Map& noCurves();
  Map& ownMap() {
    if (!map_) map_ = std::make_unique<Map>();
    return *map_;
  }

  QKAnimationCurve* first_ = nullptr;  // map_'s curve for animation 0, owned there; read first
  std::unique_ptr<Map> map_;
};

// A map of copies (QKAnimationCurve::copy) under the same animation ids.
QKAnimationCurveMap cloneCurveMap(const QKAnimationCurveMap& curves);

// The curve stored for an id, or null.
QKAnimationCurve* findCurve(const QKAnimationCurveMap& curves, int animationId);

// The value at `time` of the curve stored for the id; 0 without one.
float curveOffset(const QKAnimationCurveMap& curves, float time, int animationId);

// Stores `curve` (taking ownership; null stores nothing) for the id. The curve held before
// under the id is deleted when deleteOld is set, else handed back to whoever owns it; giving
// the curve already stored changes nothing.
void setCurve(QKAnimationCurveMap& curves, QKAnimationCurve* curve, int animationId, bool deleteOld);

// The pack form: one record per curve in ascending id, each a map made in `zone`.
std::vector<msgpack::object> curveListPack(const QKAnimationCurveMap& curves, msgpack::zone& zone);
// Reads a pack's record list. A record without "state" is dropped; a later record for the same
// id replaces the earlier one. Malformed records throw msgpack::type_error.
QKAnimationCurveMap curveListUnpack(const std::vector<msgpack::object>& records);

// The dictionary form: an array with one dictionary {"state", "animation"} per curve.
engine::RefPtr<engine::__Array> curveListDictionary(const QKAnimationCurveMap& curves);
// Reads the dictionary form. A record without "state" reads as id 0; one without an
// "animation" dictionary is skipped.
QKAnimationCurveMap curveListFromDictionary(const engine::__Array& records);
