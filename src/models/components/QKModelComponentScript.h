// The script component: a behaviour written as a script.
#pragma once

#include <string>

#include "model/QKModelKind.h"
#include "models/components/QKModelComponent.h"

// A script and the attributes it declares.
class QKModelComponentScript : public QKModelKind<QKModelComponentScript, QKModelComponent> {
 public:
  static constexpr char kClassName[] = "QKModelComponentScript";
  static constexpr char kDefaultName[] = "Script";
  using QKModelKind::QKModelKind;
  QKModelComponentScript(const QKModelComponentScript& source) : QKModelKind(source) {}
};
