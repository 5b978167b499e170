// The concrete attribute without a value: a plain port (the "Load" of start nodes, the
// navigation ports of screens and buttons) and the base of every typed attribute.
#pragma once

#include "model/QKAttributeKind.h"

class QKAttribute : public QKAttributeKind<QKAttribute, QKBaseAttribute> {
 public:
  static constexpr char kClassName[] = "QKAttribute";

  QKAttribute(const std::string& name, QKModel* model, std::int32_t flags = 0) : QKAttributeKind(name, model, flags) {}
  QKAttribute(const std::string& name, QKModel* model, const QKAttribute& source)
      : QKAttributeKind(name, model, source) {}
};
