// The attributes that hold one plain value: a text, a text map, a rectangle, a size, and the
// values of points, vectors and colours. QKAttributeValue<T> adds the value and the "value"
// entry of the attribute map to QKAttribute; QKValueAdaptor<T> says how T is written to and
// read from a pack map.
#pragma once

#include <msgpack/object_fwd.hpp>
#include <string>

#include "engine/base/Dictionary.h"
#include "engine/base/String.h"
#include "model/QKAttribute.h"
#include "model/QKPackedMap.h"
#include "model/QKValueAdaptor.h"

template <class T>
class QKAttributeValue : public QKAttribute {
 public:
  using ValueType = T;

  QKAttributeValue(const std::string& name, QKModel* model, std::int32_t flags = 0) : QKAttribute(name, model, flags) {}
  QKAttributeValue(const std::string& name, QKModel* model, const QKAttributeValue& source)
      : QKAttribute(name, model, source), value_(source.value_) {}

  const T& value() const { return value_; }
  // Stores a different value and, unless silent, notifies Value; an equal value changes nothing.
  void setValue(const T& value, bool silent) {
    if (value == value_) return;
    value_ = value;
    noteStored();
    if (!silent) notifyChanged(kAttributeChangeValue);
  }

  void registerKeys() const override {
    QKAttribute::registerKeys();
    keyNameSet().insert("value");
  }
  void pack(QKPackedMap& map) const override {
    QKAttribute::pack(map);
    QKValueAdaptor<T>::write(map, "value", value_);
  }
  // A pack stores its value as it comes: no limits, no notification.
  void unpack(const QKPackedMap& map) override {
    if (const msgpack::object* entry = map.find("value")) QKValueAdaptor<T>::read(*entry, value_);
    noteStored();
    QKAttribute::unpack(map);
  }

 protected:
  // The dictionary form of the kinds whose value is one text under "value".
  engine::RefPtr<engine::__Dictionary> valueTextDictionary() const {
    engine::RefPtr<engine::__Dictionary> form = engine::__Dictionary::create();
    form->setObject(engine::__String::create(QKValueAdaptor<T>::toText(value_)), "value");
    return form;
  }
  // The dictionary's "value" text; a missing key reads as an empty text.
  static const std::string& valueText(const engine::__Dictionary& dictionary) {
    return dictionary.valueForKey("value")->getString();
  }
  // Reads a non-empty "value" text with the engine's reading and stores it when it differs,
  // without notification; an empty or missing text leaves the value.
  void readValueText(const engine::__Dictionary& dictionary) {
    const std::string& text = valueText(dictionary);
    if (!text.empty()) setValue(QKValueAdaptor<T>::fromText(text.c_str()), true);
  }

  T value_{};
};
