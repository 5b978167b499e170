/*
 * Looks up, evaluates, copies and replaces curves, and converts whole curve maps to and from pack
 * records and dictionary arrays. Both readers follow one path: make a default curve, fill it from
 * the record, then store it under its id, with id -1 kept out. Changes go through store and take,
 * which keep the separately held pointer for animation 0 in step with the map.
 */
#include "model/QKAnimationCurveMap.h"

#include "engine/base/Array.h"
#include "engine/base/Dictionary.h"
#include "engine/base/String.h"
#include "model/QKPackedMap.h"

// One shared empty map serves instances that have no map yet, so their begin, end and find return
// iterators of the same container and can be compared.
const QKAnimationCurveMap::Map& QKAnimationCurveMap::noCurves() {
  static const Map empty;
  return empty;
}

QKAnimationCurveMap cloneCurveMap(const QKAnimationCurveMap& curves) {
  QKAnimationCurveMap copies;
  for (const auto& [animationId, curve] : curves) copies.store(animationId, curve->copy());
  return copies;
}

QKAnimationCurve* findCurve(const QKAnimationCurveMap& curves, int animationId) { return curves.curve(animationId); }

float curveOffset(const QKAnimationCurveMap& curves, float time, int animationId) {
  const QKAnimationCurve* curve = curves.curve(animationId);
  return curve ? curve->valueAt(time) : 0.0f;
}

void setCurve(QKAnimationCurveMap& curves, QKAnimationCurve* curve, int animationId, bool deleteOld) {
  auto found = curves.find(animationId);
  if (found != curves.end()) {
    // Without this exit, deleteOld would destroy the very curve that is then stored again.
    if (found->second.get() == curve) return;
    std::unique_ptr<QKAnimationCurve> old = curves.take(animationId);
    // Releasing gives up ownership; otherwise `old` would delete the curve at the end of this
    // block.
    if (!deleteOld) static_cast<void>(old.release());
  }
  // The old entry is already gone here, so passing null for id 3 simply removes id 3.
  if (!curve) return;
  curves.store(animationId, std::unique_ptr<QKAnimationCurve>(curve));
}

// The records' maps are made in `zone`, so it must outlive them. Every entry must hold a curve, as
// each is called without a null check.
std::vector<msgpack::object> curveListPack(const QKAnimationCurveMap& curves, msgpack::zone& zone) {
  std::vector<msgpack::object> records;
  records.reserve(curves.size());
  for (const auto& [animationId, curve] : curves) {
    QKPackedMap curveMap(zone);
    curve->pack(curveMap);
    QKPackedMap record(zone);
    record.addInt("state", animationId);
    record.addMap("animation", curveMap);
    records.push_back(record.toObject());
  }
  return records;
}

QKAnimationCurveMap curveListUnpack(const std::vector<msgpack::object>& records) {
  QKAnimationCurveMap curves;
  for (const msgpack::object& recordObject : records) {
    QKPackedMap record = QKPackedMap::fromObject(recordObject);
    int animationId = -1;
    record.read("state", animationId);
    std::unique_ptr<QKAnimationCurve> curve = QKAnimationCurve::newDefaultCurve();
    if (const msgpack::object* animation = record.find("animation")) {
      curve->unpack(QKPackedMap::fromObject(*animation));
    }
    // A record without "animation" still stores its default curve, unlike in the dictionary
    // reader.
    if (animationId != -1) curves.store(animationId, std::move(curve));
  }
  return curves;
}

engine::RefPtr<engine::__Array> curveListDictionary(const QKAnimationCurveMap& curves) {
  engine::RefPtr<engine::__Array> records = engine::__Array::create();
  for (const auto& [animationId, curve] : curves) {
    engine::__Dictionary* record = engine::__Dictionary::create();
    record->setObject(engine::__String::createWithFormat("%u", static_cast<unsigned>(animationId)), "state");
    // The temporary reference returned by dictionary() ends with this statement; after that the
    // record keeps the curve's form alive.
    record->setObject(curve->dictionary().get(), "animation");
    records->addObject(record);
  }
  return records;
}

QKAnimationCurveMap curveListFromDictionary(const engine::__Array& records) {
  QKAnimationCurveMap curves;
  for (engine::Ref* element : records) {
    const auto* record = dynamic_cast<const engine::__Dictionary*>(element);
    if (!record) continue;
    const auto* animation = dynamic_cast<const engine::__Dictionary*>(record->objectForKey("animation"));
    if (!animation) continue;
    int animationId = record->valueForKey("state")->intValue();
    if (animationId == -1) continue;
    std::unique_ptr<QKAnimationCurve> curve = QKAnimationCurve::newDefaultCurve();
    curve->initWithDictionary(*animation);
    curves.store(animationId, std::move(curve));
  }
  return curves;
}
