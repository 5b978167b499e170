// The model base of the kinds that can carry behaviour components as children: assets,
// objects, screens, the 3D scene and the navigation nodes of the model-node family.
#pragma once

#include <string>

#include "model/QKModel.h"
#include "model/QKModelKind.h"

// The generated base of the compounds; it has no identity of its own. It adds nothing yet:
// the typed list of component children, kept by the child notifications, is still to come.
class QKBaseModelCompound : public QKModel {
 public:
  explicit QKBaseModelCompound(const std::string& name) : QKModel(name) {}
  QKBaseModelCompound(const QKBaseModelCompound& source) : QKModel(source) {}
};

// The final class over it and the base of every concrete compound kind. It is only ever made
// by copying (cloning), never from a pack, so it has no registry key and no create.
class QKModelCompound : public QKModelKind<QKModelCompound, QKBaseModelCompound> {
 public:
  static constexpr char kClassName[] = "QKModelCompound";
  using QKModelKind::QKModelKind;
};
