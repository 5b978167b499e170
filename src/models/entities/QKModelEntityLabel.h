// The entity label: a 2D label placed in a 3D scene.
#pragma once

#include <memory>
#include <string>

#include "model/QKModelEntity.h"
#include "model/QKModelKind.h"
#include "models/QKModelUnlockerLightLabelObjects.h"

// Shows its first label-object child in the scene; the label's settings are that child's.
class QKModelEntityLabel : public QKModelKind<QKModelEntityLabel, QKModelEntity> {
 public:
  static constexpr char kClassName[] = "QKModelEntityLabel";
  static constexpr char kDefaultName[] = "";
  using QKModelKind::QKModelKind;

  // The first child whose exact class is the label object; empty when none.
  std::shared_ptr<QKModelObjectLabel> label() const { return firstChildCastExact<QKModelObjectLabel>(*this); }
};
