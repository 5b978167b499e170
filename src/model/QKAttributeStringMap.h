// A map of texts to texts. It has no dictionary form: the base's empty one.
#pragma once

#include "model/QKAttributeValue.h"

class QKAttributeStringMap : public QKAttributeKind<QKAttributeStringMap, QKAttributeValue<QKStringMap>> {
 public:
  static constexpr char kClassName[] = "QKAttributeStringMap";
  using QKAttributeKind::QKAttributeKind;
};
