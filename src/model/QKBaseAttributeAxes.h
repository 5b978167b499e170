// What the point and the 3D vector attributes share: a value of two or three float axes with,
// per axis, a variable part for random variance, a minimum and a maximum, an empty flag and
// animation curves keyed by animation id. QKBaseAttributePoint and QKBaseAttributeVector3D
// add the order of their readers and their dictionary forms.
//
// As in the fundamental family, setters clamp and notify only on change, while unpacking and
// the dictionary readers notify nothing and unpacking stores values as they come.
#pragma once

#include <array>
#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <msgpack/object_fwd.hpp>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/Array.h"
#include "engine/base/Dictionary.h"
#include "engine/base/Random.h"
#include "engine/base/String.h"
#include "engine/math/Vec2.h"
#include "engine/math/Vec3.h"
#include "model/QKAnimationCurveMap.h"
#include "model/QKAttributeValue.h"
#include "model/QKBaseAttributeFundamental.h"
#include "model/QKPackedMap.h"

// The axes of a value type, in their stored order, and the keys named after them.
template <class V>
struct QKAxes;

template <>
struct QKAxes<engine::Vec2> {
  static constexpr std::array<float engine::Vec2::*, 2> kMembers{&engine::Vec2::x, &engine::Vec2::y};
  static constexpr std::array<const char*, 2> kEmptyKeys{"isXEmpty", "isYEmpty"};
  static constexpr std::array<const char*, 2> kCurveKeys{"animationsX", "animationsY"};
};

template <>
struct QKAxes<engine::Vec3> {
  static constexpr std::array<float engine::Vec3::*, 3> kMembers{&engine::Vec3::x, &engine::Vec3::y, &engine::Vec3::z};
  static constexpr std::array<const char*, 3> kEmptyKeys{"isXEmpty", "isYEmpty", "isZEmpty"};
  static constexpr std::array<const char*, 3> kCurveKeys{"animationsX", "animationsY", "animationsZ"};
};

template <class V>
class QKBaseAttributeAxes : public QKAttributeValue<V> {
 public:
  static constexpr std::size_t kAxisCount = QKAxes<V>::kMembers.size();
  using Flags = std::array<bool, kAxisCount>;

  QKBaseAttributeAxes(const std::string& name, QKModel* model, std::int32_t flags = 0)
      : QKAttributeValue<V>(name, model, flags), minimum_(filled(-FLT_MAX)), maximum_(filled(FLT_MAX)) {}
  // Copies value, variable part, limits and can-be-empty; an axis stays empty only when the
  // source can be empty; every curve is copied under its animation id.
  QKBaseAttributeAxes(const std::string& name, QKModel* model, const QKBaseAttributeAxes& source)
      : QKAttributeValue<V>(name, model, source),
        variable_(source.variable_),
        minimum_(source.minimum_),
        maximum_(source.maximum_),
        canBeEmpty_(source.canBeEmpty_) {
    for (std::size_t axis = 0; axis < kAxisCount; ++axis) {
      empty_[axis] = source.canBeEmpty_ && source.empty_[axis];
      replaceAxisCurves(axis, cloneCurveMap(source.curves_[axis]));
    }
  }

  const V& variableValue() const { return variable_; }
  const V& minimum() const { return minimum_; }
  const V& maximum() const { return maximum_; }
  bool canBeEmpty() const { return canBeEmpty_; }
  // The stored empty flag of one axis (0 is x), as a pack left it.
  bool isAxisEmpty(std::size_t axis) const { return empty_.at(axis); }
  const QKAnimationCurveMap& axisCurves(std::size_t axis) const { return curves_.at(axis); }

  // Per axis, the coordinate raised to the minimum and then lowered to the maximum (a NaN
  // becomes the minimum).
  V clamp(const V& value) const {
    V clamped = value;
    for (auto member : QKAxes<V>::kMembers) {
      clamped.*member = clampToLimits(value.*member, minimum_.*member, maximum_.*member);
    }
    return clamped;
  }
  // Clamped; stores and, unless silent, notifies Value when the result differs.
  void setValue(const V& value, bool silent) { storeClamped(this->value_, value, silent); }
  // The same for the variable part, within the value's limits.
  void setVariableValue(const V& value, bool silent) { storeClamped(variable_, value, silent); }
  // Store the limit and re-clamp value and variable part, without notification.
  void setMinimum(const V& minimum) {
    minimum_ = minimum;
    reclamp();
  }
  void setMaximum(const V& maximum) {
    maximum_ = maximum;
    reclamp();
  }
  // Clearing it first clears each axis's empty flag in turn, each clearing notifying Value
  // when the attribute could be empty and the call is not silent.
  void setCanBeEmpty(bool canBeEmpty, bool silent) {
    if (!canBeEmpty) {
      for (bool& empty : empty_) {
        if (!empty) continue;
        empty = false;
        if (canBeEmpty_ && !silent) this->notifyChanged(kAttributeChangeValue);
      }
    }
    canBeEmpty_ = canBeEmpty;
  }

  // Per axis, a uniform sample in [value - variable part, value + variable part]. One number
  // is drawn per axis, the last axis first.
  V randomValue() const {
    V sample = this->value_;
    for (std::size_t axis = kAxisCount; axis-- > 0;) {
      auto member = QKAxes<V>::kMembers[axis];
      sample.*member = engine::sampleVariance(this->value_.*member, variable_.*member);
    }
    return sample;
  }
  // Per axis, the value at `time` of the axis's curve stored for the animation id, 0 for an
  // axis without one. The value itself is not added.
  V curveOffset(float time, int animationId) const {
    V offset{};
    for (std::size_t axis = 0; axis < kAxisCount; ++axis) {
      // Runs every frame of an animation: an axis without a curve costs one test, and animation
      // 0's curves are read beside the value.
      const QKAnimationCurve* curve = animationId == 0 ? playing_[axis] : curves_[axis].curve(animationId);
      if (curve != nullptr) {
        offset.*QKAxes<V>::kMembers[axis] = curve->valueAt(time);
      }
    }
    return offset;
  }

  // One curve per axis, x first; each axis takes its curve (owned from now on, null removes,
  // the curve replaced is deleted) and notifies Value. A shorter list throws
  // std::out_of_range after the axes it covers.
  void addAnimationCurve(const std::vector<QKAnimationCurve*>& curves, int animationId) override {
    for (std::size_t axis = 0; axis < kAxisCount; ++axis) {
      setCurve(curves_[axis], curves.at(axis), animationId, true);
      playing_[axis] = curves_[axis].curve(0);
      this->noteStored();
      this->notifyChanged(kAttributeChangeValue);
    }
  }

  void registerKeys() const override {
    QKAttributeValue<V>::registerKeys();
    std::set<std::string>& names = keyNameSet();
    names.insert("variableValue");
    names.insert(QKAxes<V>::kEmptyKeys.begin(), QKAxes<V>::kEmptyKeys.end());
    names.insert(QKAxes<V>::kCurveKeys.begin(), QKAxes<V>::kCurveKeys.end());
  }
  // The empty flags are written as they are stored, not combined with can-be-empty.
  void pack(QKPackedMap& map) const override {
    QKAttributeValue<V>::pack(map);
    QKValueAdaptor<V>::write(map, "variableValue", variable_);
    for (std::size_t axis = 0; axis < kAxisCount; ++axis) map.addBool(QKAxes<V>::kEmptyKeys[axis], empty_[axis]);
    for (std::size_t axis = 0; axis < kAxisCount; ++axis) {
      if (!curves_[axis].empty()) map.addArray(QKAxes<V>::kCurveKeys[axis], curveListPack(curves_[axis], map.zone()));
    }
  }

 protected:
  // The keys of the axes: variable part, empty flags, then each axis's curves, which a present
  // list replaces only when it names at least one curve. No clamping, no notification.
  void unpackAxes(const QKPackedMap& map) {
    if (const msgpack::object* entry = map.find("variableValue")) QKValueAdaptor<V>::read(*entry, variable_);
    for (std::size_t axis = 0; axis < kAxisCount; ++axis) map.read(QKAxes<V>::kEmptyKeys[axis], empty_[axis]);
    for (std::size_t axis = 0; axis < kAxisCount; ++axis) {
      std::vector<msgpack::object> records;
      if (map.read(QKAxes<V>::kCurveKeys[axis], records) && !records.empty()) {
        replaceAxisCurves(axis, curveListUnpack(records));
      }
    }
  }

  // The dictionary form of the curves: one array per axis that holds a curve.
  void writeCurveDictionaries(engine::__Dictionary& form) const {
    for (std::size_t axis = 0; axis < kAxisCount; ++axis) {
      if (!curves_[axis].empty()) form.setObject(curveListDictionary(curves_[axis]).get(), QKAxes<V>::kCurveKeys[axis]);
    }
  }
  // A present array replaces the axis's curves (an empty one clears them).
  void readCurveDictionaries(const engine::__Dictionary& dictionary) {
    for (std::size_t axis = 0; axis < kAxisCount; ++axis) {
      if (const auto* records =
              dynamic_cast<const engine::__Array*>(dictionary.objectForKey(QKAxes<V>::kCurveKeys[axis]))) {
        replaceAxisCurves(axis, curveListFromDictionary(*records));
      }
    }
  }
  void writeEmptyFlags(engine::__Dictionary& form) const {
    for (std::size_t axis = 0; axis < kAxisCount; ++axis) {
      form.setObject(engine::__String::createWithFormat("%d", empty_[axis] ? 1 : 0), QKAxes<V>::kEmptyKeys[axis]);
    }
  }
  // The engine's boolean reading of each flag's text; a missing or empty text reads false
  // unless onlyWhenPresent keeps the flag as it was.
  void readEmptyFlags(const engine::__Dictionary& dictionary, bool onlyWhenPresent) {
    for (std::size_t axis = 0; axis < kAxisCount; ++axis) {
      const engine::__String* text = dictionary.valueForKey(QKAxes<V>::kEmptyKeys[axis]);
      if (onlyWhenPresent && text->length() == 0) continue;
      empty_[axis] = text->boolValue();
    }
  }
  // Stores a curve (owned from now on) for one axis, without notification.
  void storeAxisCurve(std::size_t axis, QKAnimationCurve* curve, int animationId) {
    setCurve(curves_.at(axis), curve, animationId, true);
    playing_[axis] = curves_[axis].curve(0);
    this->noteStored();
  }
  // Sets every axis's empty flag; when one changed, notifies Value once if the attribute can
  // be empty and the call is not silent.
  void setAllAxesEmpty(bool empty, bool silent) {
    bool changed = false;
    for (bool& flag : empty_) {
      changed = changed || flag != empty;
      flag = empty;
    }
    if (changed && canBeEmpty_ && !silent) this->notifyChanged(kAttributeChangeValue);
  }

 private:
  static V filled(float component) {
    V value{};
    for (auto member : QKAxes<V>::kMembers) value.*member = component;
    return value;
  }
  void storeClamped(V& field, const V& value, bool silent) {
    V clamped = clamp(value);
    if (clamped == field) return;
    field = clamped;
    this->noteStored();
    if (!silent) this->notifyChanged(kAttributeChangeValue);
  }
  void reclamp() {
    this->value_ = clamp(this->value_);
    variable_ = clamp(variable_);
    this->noteStored();
  }
  void replaceAxisCurves(std::size_t axis, QKAnimationCurveMap curves) {
    curves_[axis] = std::move(curves);
    playing_[axis] = curves_[axis].curve(0);
    this->noteStored();
  }

  // Each axis's curve of animation 0 (owned by curves_, null without one) comes first, next to
  // the value: an animation reads both every frame. Every change of curves_ sets it again.
  std::array<const QKAnimationCurve*, kAxisCount> playing_{};
  std::array<QKAnimationCurveMap, kAxisCount> curves_;
  V variable_{};
  V minimum_;
  V maximum_;
  bool canBeEmpty_ = false;
  Flags empty_{};
};
