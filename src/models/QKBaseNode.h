// The bases of the two navigation-graph families: QKBaseNode under the nodes of the 2D screen
// flow (QKNode and its kinds) and QKModelNode under the compound nodes that decide where
// navigation goes (the random node).
#pragma once

#include <memory>
#include <string>

#include "model/QKAttribute.h"
#include "model/QKAttributePoint.h"
#include "model/QKModelCompound.h"
#include "model/QKModelKind.h"

class QKModelScreen;

// The generated base of the QKNode family; it has no identity of its own. A node has a
// position, an input "Load", and output ports whose names come from the data: the connections
// pass makes them (a node stores its attribute count there, so a reader sees when the node
// holds ports it has not made yet).
class QKBaseNode : public QKModel {
 public:
  // "Position" (0, 0), then "Load", an input.
  explicit QKBaseNode(const std::string& name);
  // Finds "Position" again as a point and "Load" whatever its class; output ports come with
  // the copied attributes.
  QKBaseNode(const QKBaseNode& source) : QKModel(source) {}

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

 protected:
  QKAttributeSlot<QKAttributePoint> positionAttribute = declareAttribute<QKAttributePoint>("Position");
  QKAttributeSlot<QKBaseAttribute> loadAttribute = declareAttributeOfAnyClass<QKAttribute>("Load");

 private:
  // A new output port of the model, not yet connected.
  QKAttribute* addOutputPort(const std::string& name);
};

// The base of the compound navigation nodes. Abstract: only its kinds are made or copied.
class QKModelNode : public QKModelIdentity<QKModelNode, QKModelCompound> {
 public:
  static constexpr char kClassName[] = "QKModelNode";
  // "Load", an input, after the compound's attributes.
  explicit QKModelNode(const std::string& name);
  // Finds "Load" again whatever its class.
  QKModelNode(const QKModelNode& source) : QKModelIdentity(source) {}

  std::shared_ptr<QKModel> clone(bool deep, bool registerClone) override = 0;
  // Navigation reaching this node: the node chooses where it goes on and navigates there
  // (QKNavigationHost); answers what that navigation answered, empty when it went nowhere.
  virtual std::shared_ptr<QKModel> navigate() = 0;

 protected:
  QKAttributeSlot<QKBaseAttribute> loadAttribute = declareAttributeOfAnyClass<QKAttribute>("Load");
};
