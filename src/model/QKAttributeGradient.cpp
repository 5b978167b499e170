/*
 * Keeps colour stops under exact float positions and converts them to and from packs and
 * dictionaries. Both readers merge into the stops already held and write to them directly, so they
 * bypass the notification in addStop. A pack nests the colour under "color", while a dictionary
 * puts its components beside "pos". The container is unordered, so stops are written in no
 * particular order.
 */
#include "model/QKAttributeGradient.h"

#include <msgpack.hpp>
#include <vector>

#include "engine/base/Array.h"
#include "engine/base/Dictionary.h"
#include "engine/base/String.h"
#include "model/QKAttributeColor.h"
#include "model/QKPackedMap.h"
#include "model/QKValueAdaptor.h"

// With stops at 0 and 1, asking for 0.5 gives null. The pointer refers to the held stop and stays
// valid while that stop exists.
const engine::Color4F* QKAttributeGradient::findStop(float position) const {
  auto found = stops_.find(position);
  return found == stops_.end() ? nullptr : &found->second;
}

void QKAttributeGradient::addStop(float position, const engine::Color4F& color, bool silent) {
  // The colour is stored before the notification, so listeners already read the new one.
  stops_[position] = color;
  if (!silent) notifyChanged(kAttributeChangeValue);
}

engine::Color4F QKAttributeGradient::colorAt(float position) const {
  const engine::Color4F* color = findStop(position);
  return color ? *color : engine::Color4F(0.0f, 0.0f, 0.0f, 1.0f);
}

void QKAttributeGradient::registerKeys() const {
  QKAttributeKind::registerKeys();
  keyNameSet().insert({"pos", "color", "gradients"});
}

void QKAttributeGradient::pack(QKPackedMap& map) const {
  QKAttributeKind::pack(map);
  // With no stops the key is left out, and unpack then leaves the reader's stops untouched instead
  // of clearing them.
  if (stops_.empty()) return;
  std::vector<msgpack::object> elements;
  elements.reserve(stops_.size());
  for (const auto& [position, color] : stops_) {
    QKPackedMap stop(map.zone());
    stop.addFloat("pos", position);
    QKValueAdaptor<engine::Color4F>::write(stop, "color", color);
    elements.push_back(stop.toObject());
  }
  map.addArray("gradients", elements);
}

void QKAttributeGradient::unpack(const QKPackedMap& map) {
  QKAttributeKind::unpack(map);
  std::vector<msgpack::object> elements;
  if (!map.read("gradients", elements)) return;
  for (const msgpack::object& element : elements) {
    QKPackedMap stop = QKPackedMap::fromObject(element);
    float position = 0.0f;
    stop.read("pos", position);
    // A new stop starts transparent black until the element gives its colour.
    engine::Color4F& color = stops_.try_emplace(position, engine::Color4F(0.0f, 0.0f, 0.0f, 0.0f)).first->second;
    // A stop already held is not reset by try_emplace, so an element at 0.5 without "color" keeps
    // the colour held there.
    if (const msgpack::object* entry = stop.find("color")) QKValueAdaptor<engine::Color4F>::read(*entry, color);
  }
}

engine::RefPtr<engine::__Dictionary> QKAttributeGradient::dictionary() const {
  engine::RefPtr<engine::__Dictionary> form = engine::__Dictionary::create();
  if (stops_.empty()) return form;
  engine::__Array* elements = engine::__Array::create();
  for (const auto& [position, color] : stops_) {
    engine::__Dictionary* stop = engine::__Dictionary::create();
    // Six decimals are kept: 0.25 reads back as the same key, but one third becomes 0.333333, a
    // different float.
    stop->setObject(engine::__String::createWithFormat("%f", static_cast<double>(position)), "pos");
    writeColorComponents(*stop, color);
    elements->addObject(stop);
  }
  form->setObject(elements, "gradients");
  return form;
}

void QKAttributeGradient::initWithDictionary(const engine::__Dictionary& dictionary) {
  const auto* elements = dynamic_cast<const engine::__Array*>(dictionary.objectForKey("gradients"));
  if (!elements) return;
  for (engine::Ref* element : *elements) {
    const auto* stop = dynamic_cast<const engine::__Dictionary*>(element);
    if (!stop) return;
    // Replaces the whole colour of a held stop: a component missing here becomes 0 and does not
    // keep its old value.
    stops_[stop->valueForKey("pos")->floatValue()] = readColorComponents(*stop);
  }
}
