// Enumeration attributes: one enumerator stored as a signed 32-bit int, 0 after construction,
// with no limits, variable part, empty state or curves. Its msgpack key is "enum" while its
// dictionary key is "value". A final class is declared as
//   class QKAttributeFoo : public QKAttributeKind<QKAttributeFoo, QKBaseAttributeEnum<QKFoo>> {
//    public:
//     static constexpr char kClassName[] = "QKAttributeFoo";
//     using QKAttributeKind::QKAttributeKind;
//   };
#pragma once

#include <cstdint>
#include <string>

#include "engine/base/Dictionary.h"
#include "engine/base/String.h"
#include "model/QKAttribute.h"
#include "model/QKPackedMap.h"

template <class E>
class QKBaseAttributeEnum : public QKAttribute {
 public:
  using EnumType = E;

  QKBaseAttributeEnum(const std::string& name, QKModel* model, std::int32_t flags = 0)
      : QKAttribute(name, model, flags) {}
  QKBaseAttributeEnum(const std::string& name, QKModel* model, const QKBaseAttributeEnum& source)
      : QKAttribute(name, model, source), value_(source.value_) {}

  // The stored number as the enumeration; packs may hold numbers it does not name.
  E value() const { return static_cast<E>(value_); }
  std::int32_t intValue() const { return value_; }

  void registerKeys() const override {
    QKAttribute::registerKeys();
    keyNameSet().insert("enum");
  }
  void pack(QKPackedMap& map) const override {
    QKAttribute::pack(map);
    map.addInt("enum", value_);
  }
  // A map without "enum" resets the value to 0.
  void unpack(const QKPackedMap& map) override {
    QKAttribute::unpack(map);
    std::int32_t value = 0;
    map.read("enum", value);
    value_ = value;
  }

  engine::RefPtr<engine::__Dictionary> dictionary() const override {
    engine::RefPtr<engine::__Dictionary> form = engine::__Dictionary::create();
    form->setObject(engine::__String::createWithFormat("%d", value_), "value");
    return form;
  }
  // A missing or empty "value" leaves the value.
  void initWithDictionary(const engine::__Dictionary& dictionary) override {
    const engine::__String* text = dictionary.valueForKey("value");
    if (text->length() > 0) value_ = text->intValue();
  }

 private:
  std::int32_t value_ = 0;
};
