// The fundamental attributes: signed, unsigned, float, bool, the editor key code and double.
#pragma once

#include <cstdint>

#include "engine/base/Random.h"
#include "model/QKAttributeKind.h"
#include "model/QKBaseAttributeFundamental.h"

class QKAttributeInt : public QKAttributeKind<QKAttributeInt, QKBaseAttributeFundamental<std::int32_t>> {
 public:
  static constexpr char kClassName[] = "QKAttributeInt";
  using QKAttributeKind::QKAttributeKind;
};

class QKAttributeUInt : public QKAttributeKind<QKAttributeUInt, QKBaseAttributeFundamental<std::uint32_t>> {
 public:
  static constexpr char kClassName[] = "QKAttributeUInt";
  using QKAttributeKind::QKAttributeKind;
};

class QKAttributeFloat : public QKAttributeKind<QKAttributeFloat, QKBaseAttributeFundamental<float>> {
 public:
  static constexpr char kClassName[] = "QKAttributeFloat";
  using QKAttributeKind::QKAttributeKind;

  // A uniform sample in [value - variable part, value + variable part]; always draws one
  // number from the generator, also when the variable part is 0.
  float randomizedValue() const { return engine::sampleVariance(value(), variableValue()); }
};

class QKAttributeBool : public QKAttributeKind<QKAttributeBool, QKBaseAttributeFundamental<bool>> {
 public:
  static constexpr char kClassName[] = "QKAttributeBool";
  using QKAttributeKind::QKAttributeKind;
};

// A key code in the editor's numbering; the key components translate it.
class QKAttributeKey : public QKAttributeKind<QKAttributeKey, QKAttributeInt> {
 public:
  static constexpr char kClassName[] = "QKAttributeKey";
  using QKAttributeKind::QKAttributeKind;
};

// The 64-bit member of the family. Models built from data make it through the attribute
// factory; no model constructor declares one.
class QKAttributeDouble : public QKAttributeKind<QKAttributeDouble, QKBaseAttributeFundamental<double>> {
 public:
  static constexpr char kClassName[] = "QKAttributeDouble";
  using QKAttributeKind::QKAttributeKind;
};
