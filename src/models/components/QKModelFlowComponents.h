// Delay, remove and converter components: they pass, drop or convert signals.
#pragma once

#include <string>

#include "model/QKModelComponent.h"
#include "model/QKModelKind.h"

// Passes signals on after a delay.
class QKModelComponentDelay : public QKModelKind<QKModelComponentDelay, QKModelComponent> {
 public:
  static constexpr char kClassName[] = "QKModelComponentDelay";
  static constexpr char kDefaultName[] = "Delay";
  using QKModelKind::QKModelKind;
};

// Removes an entity.
class QKModelComponentRemove : public QKModelKind<QKModelComponentRemove, QKModelComponent> {
 public:
  static constexpr char kClassName[] = "QKModelComponentRemove";
  static constexpr char kDefaultName[] = "Remove";
  using QKModelKind::QKModelKind;
};

// Converts a signal into another kind.
class QKModelComponentConverter : public QKModelKind<QKModelComponentConverter, QKModelComponent> {
 public:
  static constexpr char kClassName[] = "QKModelComponentConverter";
  static constexpr char kDefaultName[] = "Converter";
  using QKModelKind::QKModelKind;
};
