// A rectangle: origin and size in 32-bit floats, all 0 after construction. Dictionary "value"
// "{{x,y},{w,h}}" with two decimals.
#pragma once

#include "engine/math/Rect.h"
#include "model/QKAttributeValue.h"

class QKAttributeRect : public QKAttributeKind<QKAttributeRect, QKAttributeValue<engine::Rect>> {
 public:
  static constexpr char kClassName[] = "QKAttributeRect";
  using QKAttributeKind::QKAttributeKind;

  void initWithDictionary(const engine::__Dictionary& dictionary) override { readValueText(dictionary); }
  engine::RefPtr<engine::__Dictionary> dictionary() const override { return valueTextDictionary(); }
};
