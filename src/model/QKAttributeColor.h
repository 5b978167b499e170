// The colour attribute: one Color4F, stored unchanged. The models keep their colours on a 0 to
// 255 scale (white is (255, 255, 255, 255)); a new attribute holds opaque black on that
// scale, (0, 0, 0, 255). No limits, no variable part, no curves.
#pragma once

#include <cstdint>
#include <string>

#include "engine/math/Color.h"
#include "model/QKAttributeKind.h"
#include "model/QKAttributeValue.h"

// The dictionary form of a colour, shared by the colour and the gradient stops: "r", "g", "b",
// "a", each "%f"; on reading, a missing component reads 0.
void writeColorComponents(engine::__Dictionary& form, const engine::Color4F& color);
engine::Color4F readColorComponents(const engine::__Dictionary& dictionary);

class QKBaseAttributeColor : public QKAttributeValue<engine::Color4F> {
 public:
  QKBaseAttributeColor(const std::string& name, QKModel* model, std::int32_t flags = 0)
      : QKAttributeValue(name, model, flags) {
    value_ = engine::Color4F(0.0f, 0.0f, 0.0f, 255.0f);
  }
  QKBaseAttributeColor(const std::string& name, QKModel* model, const QKBaseAttributeColor& source)
      : QKAttributeValue(name, model, source) {}

  // "r", "g", "b", "a", each "%f".
  engine::RefPtr<engine::__Dictionary> dictionary() const override;
  // Each component read as a float (a missing one reads 0); the four are stored together when
  // any differs, without notification.
  void initWithDictionary(const engine::__Dictionary& dictionary) override;
};

class QKAttributeColor : public QKAttributeKind<QKAttributeColor, QKBaseAttributeColor> {
 public:
  static constexpr char kClassName[] = "QKAttributeColor";
  using QKAttributeKind::QKAttributeKind;
};
