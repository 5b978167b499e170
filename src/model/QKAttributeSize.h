// A size: width and height in 32-bit floats, 0 × 0 after construction. Dictionary "value"
// "{w,h}" with two decimals.
#pragma once

#include "engine/math/Size.h"
#include "model/QKAttributeValue.h"

class QKAttributeSize : public QKAttributeKind<QKAttributeSize, QKAttributeValue<engine::Size>> {
 public:
  static constexpr char kClassName[] = "QKAttributeSize";
  using QKAttributeKind::QKAttributeKind;

  void initWithDictionary(const engine::__Dictionary& dictionary) override { readValueText(dictionary); }
  engine::RefPtr<engine::__Dictionary> dictionary() const override { return valueTextDictionary(); }
};
