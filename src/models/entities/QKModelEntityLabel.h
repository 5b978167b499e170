// The entity label: a 2D label placed in a 3D scene.
#pragma once

#include <string>

#include "model/QKModelEntity.h"
#include "model/QKModelKind.h"

// Shows its first label-object child in the scene.
class QKModelEntityLabel : public QKModelKind<QKModelEntityLabel, QKModelEntity> {
 public:
  static constexpr char kClassName[] = "QKModelEntityLabel";
  static constexpr char kDefaultName[] = "";
  using QKModelKind::QKModelKind;
};
