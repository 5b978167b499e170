// The camera entity of a 3D scene.
#pragma once

#include <string>

#include "model/QKModelEntity.h"
#include "model/QKModelKind.h"

// Projection, following and render distances of the scene's camera.
class QKModelCamera : public QKModelKind<QKModelCamera, QKModelEntity> {
 public:
  static constexpr char kClassName[] = "QKModelCamera";
  static constexpr char kDefaultName[] = "";
  using QKModelKind::QKModelKind;
};
