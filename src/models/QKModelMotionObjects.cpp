#include "models/QKModelMotionObjects.h"

#include <sstream>
#include <utility>

#include "engine/base/Array.h"
#include "engine/base/Dictionary.h"
#include "engine/base/String.h"
#include "model/QKPackedMap.h"
#include "model/QKValueAdaptor.h"
#include "models/QKModelSpriteContainers.h"

namespace {

constexpr char kPointsKey[] = "points";

}  // namespace

// --- path ---------------------------------------------------------------------------------------

void QKBaseModelObjectPath::registerKeys() const {
  QKAttributeLevel::registerKeys();
  keyNameSet().insert(kPointsKey);
}

void QKBaseModelObjectPath::packAttributes(QKPackedMap& map) const {
  QKAttributeLevel::packAttributes(map);
  map.addVec2Array(kPointsKey, points_);
}

void QKBaseModelObjectPath::unpackAttributes(const QKPackedMap& map) {
  QKAttributeLevel::unpackAttributes(map);
  if (const msgpack::object* entry = map.find(kPointsKey)) points_ = vec2VectorFromMsgpack<engine::Vec2>(*entry);
}

engine::__Dictionary* QKBaseModelObjectPath::dictionary() const {
  engine::__Dictionary* form = QKAttributeLevel::dictionary();
  engine::__Array* pointTexts = engine::__Array::create();
  for (const engine::Vec2& point : points_) {
    pointTexts->addObject(engine::__String::create(
        formatValueText("{%.3f,%.3f}", static_cast<double>(point.x), static_cast<double>(point.y))));
  }
  form->setObject(pointTexts, kPointsKey);
  return form;
}

// Replaces the points rather than adding to them, so that reading a dictionary into a path that
// already has points (a copy, a second read) gives the stored points and no more.
void QKBaseModelObjectPath::initWithDictionary(const engine::__Dictionary* dictionary) {
  QKAttributeLevel::initWithDictionary(dictionary);
  if (!dictionary) return;
  const auto* pointTexts = dynamic_cast<const engine::__Array*>(dictionary->objectForKey(kPointsKey));
  if (!pointTexts) return;
  std::vector<engine::Vec2> read;
  for (engine::Ref* entry : *pointTexts) {
    const auto* text = dynamic_cast<const engine::__String*>(entry);
    if (!text) break;
    read.push_back(text->pointValue());
  }
  points_ = std::move(read);
}

std::int32_t QKBaseModelObjectPath::objectAssetId() const {
  // Read as a formatted stream reads a signed number: blanks skipped, a sign and digits up to
  // the first other character; 0 when the text holds no number, the nearest limit when the
  // number is out of range.
  std::istringstream stream(attr<"Object Asset">()->value());
  std::int32_t id = 0;
  stream >> id;
  return id;
}

// --- trail --------------------------------------------------------------------------------------

QKModelObjectTrail::QKModelObjectTrail(const std::string& name) : QKModelKind(name) {
  attr<"Texture">()->setExcludedFromAtlas(true);
}

std::shared_ptr<QKModelSpriteContainer> QKModelObjectTrail::textureModel() const { return attr<"Texture">()->sprite(); }
