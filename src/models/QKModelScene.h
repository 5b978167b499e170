// The 3D scene model: the settings of one 3D world.
#pragma once

#include <string>

#include "model/QKModelCompound.h"
#include "model/QKModelKind.h"

// One 3D world: physics, scene path, fog and background; its children are entities and level sections.
class QKBaseModelScene : public QKModelCompound {
 public:
  explicit QKBaseModelScene(const std::string& name) : QKModelCompound(name) {}
  QKBaseModelScene(const QKBaseModelScene& source) : QKModelCompound(source) {}
};

class QKModelScene : public QKModelKind<QKModelScene, QKBaseModelScene> {
 public:
  static constexpr char kClassName[] = "QKModelScene";
  static constexpr char kDefaultName[] = "";
  using QKModelKind::QKModelKind;
};
