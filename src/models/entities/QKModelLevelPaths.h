// The level path and level border entities: where a 3D scene streams its level sections.
#pragma once

#include <string>

#include "model/QKModelEntity.h"
#include "model/QKModelKind.h"

// The look of the scene path and the positions of its children along it.
class QKModelLevelPath : public QKModelKind<QKModelLevelPath, QKModelEntity> {
 public:
  static constexpr char kClassName[] = "QKModelLevelPath";
  static constexpr char kDefaultName[] = "";
  using QKModelKind::QKModelKind;
};

// A border inside a level section.
class QKModelLevelBorder : public QKModelKind<QKModelLevelBorder, QKModelEntity> {
 public:
  static constexpr char kClassName[] = "QKModelLevelBorder";
  static constexpr char kDefaultName[] = "";
  using QKModelKind::QKModelKind;
};
