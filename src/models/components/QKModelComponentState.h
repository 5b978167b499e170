// The state component: named states with their transitions.
#pragma once

#include <string>

#include "model/QKModelKind.h"
#include "models/components/QKModelComponent.h"

// A state machine.
class QKModelComponentState : public QKModelKind<QKModelComponentState, QKModelComponent> {
 public:
  static constexpr char kClassName[] = "QKModelComponentState";
  static constexpr char kDefaultName[] = "State";
  using QKModelKind::QKModelKind;
  QKModelComponentState(const QKModelComponentState& source) : QKModelKind(source) {}
};
