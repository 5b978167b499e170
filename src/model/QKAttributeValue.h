// The attributes that hold one plain value: a text, a text map, a rectangle, a size, and the
// values of points, vectors and colours. QKAttributeValue<T> adds the value and the "value"
// entry of the attribute map to QKAttribute; QKValueAdaptor<T> says how T is written to and
// read from a pack map.
#pragma once

#include <msgpack.hpp>
#include <string>

#include "model/QKAttribute.h"
#include "model/QKPackedMap.h"

// Specialised for every value type: write(map, key name, value) adds the value in the shape the
// packs use for it; read(object, value) converts an entry, throwing msgpack::type_error for any
// other shape.
template <class T>
struct QKValueAdaptor;

template <>
struct QKValueAdaptor<std::string> {
  static void write(QKPackedMap& map, const std::string& keyName, const std::string& value) {
    map.addString(keyName, value);
  }
  static void read(const msgpack::object& object, std::string& value) { object.convert(value); }
};

template <class T>
class QKAttributeValue : public QKAttribute {
 public:
  QKAttributeValue(const std::string& name, QKModel* model) : QKAttribute(name, model, 0) {}
  QKAttributeValue(const std::string& name, QKModel* model, const QKAttributeValue& source)
      : QKAttribute(name, model, source), value_(source.value_) {}

  const T& value() const { return value_; }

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
    QKAttribute::unpack(map);
  }

 protected:
  T value_{};
};
