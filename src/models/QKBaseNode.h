// The bases of the two navigation-graph families: QKBaseNode under the nodes of the 2D screen
// flow (QKNode and its kinds) and QKModelNode under the compound nodes that decide where
// navigation goes (the random node).
#pragma once

#include <memory>
#include <string>

#include "model/QKAttribute.h"
#include "model/QKAttributeLevel.h"
#include "model/QKAttributePoint.h"
#include "model/QKModelCompound.h"
#include "model/QKModelKind.h"

class QKModelScreen;

// "Position" (0, 0), then "Load", an input; a copy finds "Load" whatever its class.
inline constexpr auto kBaseNodeAttributes =
    qkAttributeTable(qkRow<QKAttributePoint>("Position"), qkRow<QKAttribute>("Load").anyClass().input());

// The generated base of the QKNode family; it has no identity of its own. A node has a
// position, an input "Load", and output ports whose names come from the data: the connections
// pass makes them (a node stores its attribute count there, so a reader sees when the node
// holds ports it has not made yet).
class QKBaseNode : public QKAttributeLevel<QKModel, kBaseNodeAttributes> {
 public:
  // A copy's output ports come with the copied attributes.
  using QKAttributeLevel::QKAttributeLevel;

  // The connections pass and its dictionary add "attributesCount"; their readers first make
  // the output ports they name (see the source), then read the connections.
  void registerKeys() const override;
  void packConnections(QKPackedMap& map) const override;
  void unpackConnections(const QKPackedMap& map) override;
  void initConnectionsWithDictionary(const engine::__Dictionary* dictionary) override;
  engine::__Dictionary* connectionsDictionary() const override;

  // True unless the attribute is an output: the fixed attributes of a node, as against the
  // output ports its data makes. Kinds may widen it.
  virtual bool acceptsConnection(const QKBaseAttribute* attribute) const;

  // The first child that is a screen (of any screen kind), or empty: the screen the node
  // stands for.
  std::shared_ptr<QKModelScreen> screenModel() const;

 private:
  // A new output port of the model, not yet connected.
  QKAttribute* addOutputPort(const std::string& name);
};

// "Load", an input, after the compound's attributes; a copy finds it whatever its class.
inline constexpr auto kModelNodeAttributes = qkAttributeTable(qkRow<QKAttribute>("Load").anyClass().input());

// The base of the compound navigation nodes. Abstract: only its kinds are made or copied.
class QKModelNode : public QKModelIdentity<QKModelNode, QKAttributeLevel<QKModelCompound, kModelNodeAttributes>> {
 public:
  static constexpr char kClassName[] = "QKModelNode";
  using QKModelIdentity::QKModelIdentity;

  std::shared_ptr<QKModel> clone(bool deep, bool registerClone) override = 0;
  // Navigation reaching this node: the node chooses where it goes on and navigates there
  // (QKNavigationHost); answers what that navigation answered, empty when it went nowhere.
  virtual std::shared_ptr<QKModel> navigate() = 0;
};
