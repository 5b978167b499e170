// 3D physics and movement components.
#pragma once

#include <string>

#include "model/QKModelComponent.h"
#include "model/QKModelKind.h"
#include "models/components/QKModelAnimationComponents.h"

// A 3D physics body.
class QKModelComponentPhysics3D : public QKModelKind<QKModelComponentPhysics3D, QKModelComponentShape> {
 public:
  static constexpr char kClassName[] = "QKModelComponentPhysics3D";
  static constexpr char kDefaultName[] = "Physics";
  using QKModelKind::QKModelKind;
};

// Moves a 3D physics body.
class QKModelComponentPhysics3DMove : public QKModelKind<QKModelComponentPhysics3DMove, QKModelComponent> {
 public:
  static constexpr char kClassName[] = "QKModelComponentPhysics3DMove";
  static constexpr char kDefaultName[] = "Move";
  using QKModelKind::QKModelKind;
};

// Moves a 3D entity without physics.
class QKModelComponentMove3D : public QKModelKind<QKModelComponentMove3D, QKModelComponent> {
 public:
  static constexpr char kClassName[] = "QKModelComponentMove3D";
  static constexpr char kDefaultName[] = "Move";
  using QKModelKind::QKModelKind;
};
