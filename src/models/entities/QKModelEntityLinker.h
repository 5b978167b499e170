// The entity linker: a physics constraint between two entity assets.
#pragma once

#include <string>

#include "model/QKModelEntity.h"
#include "model/QKModelKind.h"

// Joins two entity assets with a constraint.
class QKModelEntityLinker : public QKModelKind<QKModelEntityLinker, QKModelEntity> {
 public:
  static constexpr char kClassName[] = "QKModelEntityLinker";
  static constexpr char kDefaultName[] = "Linker";
  using QKModelKind::QKModelKind;
  QKModelEntityLinker(const QKModelEntityLinker& source) : QKModelKind(source) {}
};
