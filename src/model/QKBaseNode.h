// The bases of the two navigation-graph families: QKBaseNode under the nodes of the 2D screen
// flow (QKNode and its kinds) and QKModelNode under the compound nodes that decide where
// navigation goes (the random node).
#pragma once

#include <memory>
#include <string>

#include "model/QKModelCompound.h"
#include "model/QKModelKind.h"

// The generated base of the QKNode family; it has no identity of its own. Its position, its
// "Load" input and the output ports made while connections are read are still to come.
class QKBaseNode : public QKModel {
 public:
  explicit QKBaseNode(const std::string& name) : QKModel(name) {}
  QKBaseNode(const QKBaseNode& source) : QKModel(source) {}
};

// The base of the compound navigation nodes. Abstract: only its kinds are made or copied.
class QKModelNode : public QKModelIdentity<QKModelNode, QKModelCompound> {
 public:
  static constexpr char kClassName[] = "QKModelNode";
  using QKModelIdentity::QKModelIdentity;
  QKModelNode(const QKModelNode& source) : QKModelIdentity(source) {}

  std::shared_ptr<QKModel> clone(bool deep, bool registerClone) override = 0;
};
