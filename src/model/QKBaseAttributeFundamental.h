// The family of single numbers and flags (int, unsigned, float, bool, double): a value with a
// variable part for random variance, a minimum and a maximum that every setter respects, an
// optional empty (unset) state, and animation curves keyed by animation id whose values the
// model accessors add to the value while an animation plays.
//
// Setters clamp and notify only on change; unpacking and the constructors' silent setters
// notify nothing, and unpacking stores values as they come, outside the limits included.
// A final class is declared as
//   class QKAttributeFoo : public QKAttributeKind<QKAttributeFoo, QKBaseAttributeFundamental<T>> {
//    public:
//     static constexpr char kClassName[] = "QKAttributeFoo";
//     using QKAttributeKind::QKAttributeKind;
//   };
// with a QKValueAdaptor<T> giving T's msgpack shape and dictionary text.
#pragma once

#include <cstdint>
#include <limits>
#include <msgpack/object_fwd.hpp>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/base/Array.h"
#include "engine/base/Dictionary.h"
#include "engine/base/String.h"
#include "model/QKAnimationCurveMap.h"
#include "model/QKAttribute.h"
#include "model/QKPackedMap.h"
#include "model/QKValueAdaptor.h"

// v raised to the minimum, then lowered to the maximum. A value that does not compare at
// least equal to the minimum (a NaN) becomes the minimum.
template <class T>
T clampToLimits(T value, T minimum, T maximum) {
  if (!(value >= minimum)) value = minimum;
  if (value > maximum) value = maximum;
  return value;
}

template <class T>
class QKBaseAttributeFundamental : public QKAttribute {
 public:
  using ValueType = T;

  QKBaseAttributeFundamental(const std::string& name, QKModel* model, std::int32_t flags = 0)
      : QKAttribute(name, model, flags) {}
  // Copies value, variable part, limits and can-be-empty; the copy is empty only when the
  // source can be and is; every curve is copied under its animation id.
  QKBaseAttributeFundamental(const std::string& name, QKModel* model, const QKBaseAttributeFundamental& source)
      : QKAttribute(name, model, source),
        value_(source.value_),
        variable_(source.variable_),
        minimum_(source.minimum_),
        maximum_(source.maximum_),
        canBeEmpty_(source.canBeEmpty_),
        empty_(source.isEmpty()),
        curves_(cloneCurveMap(source.curves_)) {}

  T value() const { return value_; }
  T variableValue() const { return variable_; }
  T minimum() const { return minimum_; }
  T maximum() const { return maximum_; }
  bool canBeEmpty() const { return canBeEmpty_; }
  // Empty for readers only when the attribute may be empty; a pack may set the stored flag
  // on an attribute that may not.
  bool isEmpty() const { return canBeEmpty_ && empty_; }

  T clamp(T value) const { return clampToLimits(value, minimum_, maximum_); }
  // Clamped; notifies Value when the stored value changes, unless silent.
  void setValue(T value, bool silent) { storeClamped(value_, value, silent); }
  // The same for the variable part, within the same limits.
  void setVariableValue(T value, bool silent) { storeClamped(variable_, value, silent); }
  // Store the limit and re-clamp value and variable part, without notification.
  void setMinimum(T minimum) {
    minimum_ = minimum;
    reclamp();
  }
  void setMaximum(T maximum) {
    maximum_ = maximum;
    reclamp();
  }
  void setCanBeEmpty(bool canBeEmpty) { canBeEmpty_ = canBeEmpty; }
  void setEmpty(bool empty) { empty_ = empty; }

  // The value at `time` of the curve stored for the animation id, or 0; the value itself is
  // not added (the model accessors add it).
  float curveOffset(float time, int animationId) const requires std::is_floating_point_v<T> {
    return ::curveOffset(curves_, time, animationId);
  }
  const QKAnimationCurveMap& curves() const { return curves_; }
  // Stores `curve` (owned from now on; null removes) for the animation id. The curve replaced
  // is deleted when deleteOld is set. Always notifies Value, even when nothing changed.
  void setAnimationCurve(QKAnimationCurve* curve, int animationId, bool deleteOld) {
    setCurve(curves_, curve, animationId, deleteOld);
    noteStored();
    notifyChanged(kAttributeChangeValue);
  }

  std::vector<QKAnimationCurve*> animationCurves(int animationId) const override {
    if (QKAnimationCurve* curve = findCurve(curves_, animationId)) return {curve};
    return {};
  }
  // Takes the first curve of the list; an empty list changes nothing.
  void addAnimationCurve(const std::vector<QKAnimationCurve*>& curves, int animationId) override {
    if (!curves.empty()) setAnimationCurve(curves.front(), animationId, true);
  }

  void registerKeys() const override {
    QKAttribute::registerKeys();
    keyNameSet().insert({"value", "variableValue", "isEmpty", "animations"});
  }
  void pack(QKPackedMap& map) const override {
    QKAttribute::pack(map);
    QKValueAdaptor<T>::write(map, "value", value_);
    QKValueAdaptor<T>::write(map, "variableValue", variable_);
    map.addBool("isEmpty", isEmpty());
    if (!curves_.empty()) map.addArray("animations", curveListPack(curves_, map.zone()));
  }
  // Stores what the map holds as it is: no clamping, no notification. A present but empty
  // curve list keeps the curves.
  void unpack(const QKPackedMap& map) override {
    if (const msgpack::object* entry = map.find("value")) QKValueAdaptor<T>::read(*entry, value_);
    if (const msgpack::object* entry = map.find("variableValue")) QKValueAdaptor<T>::read(*entry, variable_);
    map.read("isEmpty", empty_);
    std::vector<msgpack::object> records;
    if (map.read("animations", records) && !records.empty()) curves_ = curveListUnpack(records);
    noteStored();
    QKAttribute::unpack(map);
  }

  engine::RefPtr<engine::__Dictionary> dictionary() const override {
    engine::RefPtr<engine::__Dictionary> form = engine::__Dictionary::create();
    form->setObject(engine::__String::create(QKValueAdaptor<T>::toText(value_)), "value");
    form->setObject(engine::__String::create(QKValueAdaptor<T>::toText(variable_)), "variableValue");
    form->setObject(engine::__String::createWithFormat("%d", isEmpty() ? 1 : 0), "isEmpty");
    if (!curves_.empty()) form->setObject(curveListDictionary(curves_).get(), "animations");
    return form;
  }
  // Unlike unpacking, the dictionary reading clamps; it notifies nothing either. A missing or
  // empty text leaves its field, except "isEmpty", which then reads false.
  void initWithDictionary(const engine::__Dictionary& dictionary) override {
    readClamped(dictionary, "value", value_);
    readClamped(dictionary, "variableValue", variable_);
    empty_ = dictionary.valueForKey("isEmpty")->boolValue();
    if (const auto* records = dynamic_cast<const engine::__Array*>(dictionary.objectForKey("animations"))) {
      curves_ = curveListFromDictionary(*records);
    }
    noteStored();
  }

 private:
  void storeClamped(T& field, T value, bool silent) {
    T clamped = clamp(value);
    if (clamped == field) return;
    field = clamped;
    noteStored();
    if (!silent) notifyChanged(kAttributeChangeValue);
  }
  void reclamp() {
    value_ = clamp(value_);
    variable_ = clamp(variable_);
    noteStored();
  }
  void readClamped(const engine::__Dictionary& dictionary, const char* key, T& field) {
    const std::string& text = dictionary.valueForKey(key)->getString();
    if (!text.empty()) field = clamp(QKValueAdaptor<T>::fromText(text.c_str()));
  }

  T value_{};
  T variable_{};
  T minimum_ = std::numeric_limits<T>::lowest();
  T maximum_ = std::numeric_limits<T>::max();
  bool canBeEmpty_ = false;
  bool empty_ = false;
  QKAnimationCurveMap curves_;
};
