// The model base of every behaviour component. Compounds tell their component children apart
// by the kind test against QKModelComponent.
#pragma once

#include <string>

#include "model/QKModel.h"
#include "model/QKModelKind.h"

// The class between QKModel and QKModelComponent; it adds nothing and has no identity.
class QKBaseModelComponent : public QKModel {
 public:
  explicit QKBaseModelComponent(const std::string& name) : QKModel(name) {}
};

// Not a compound, and never made from a pack (only its kinds are): it has createCopy for
// its clone, but no create.
class QKModelComponent : public QKModelKind<QKModelComponent, QKBaseModelComponent> {
 public:
  static constexpr char kClassName[] = "QKModelComponent";
  using QKModelKind::QKModelKind;
};
