// The event component: game events in, navigation and signals out.
#pragma once

#include <string>

#include "model/QKModelKind.h"
#include "models/components/QKModelComponent.h"

// Turns game events into signals and menu jumps.
class QKModelComponentEvent : public QKModelKind<QKModelComponentEvent, QKModelComponent> {
 public:
  static constexpr char kClassName[] = "QKModelComponentEvent";
  static constexpr char kDefaultName[] = "Event";
  using QKModelKind::QKModelKind;
  QKModelComponentEvent(const QKModelComponentEvent& source) : QKModelKind(source) {}
};
