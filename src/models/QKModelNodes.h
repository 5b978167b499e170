// Navigation node models. The QKNode family stands for the screens of the 2D screen flow
// (each node holds a screen model as a child); the random node belongs to the compound
// model-node family and navigates on through one of its outputs.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "model/QKModelKind.h"
#include "models/QKBaseNode.h"

// The common base of the three registered node kinds; not made from a pack itself.
class QKNode : public QKModelKind<QKNode, QKBaseNode> {
 public:
  static constexpr char kClassName[] = "QKNode";
  using QKModelKind::QKModelKind;

 protected:
  // `name`, or when it is empty the prefix followed by the smallest number from 1 that no
  // registered model of exactly the given class has as its name ("New World 3").
  static std::string nameOrFirstFree(const std::string& name, const char* prefix, std::uint32_t typeId);
};

// A node that stands for a world; its output "UI" leads to the node of the world's interface
// screen.
class QKNodeScene : public QKModelKind<QKNodeScene, QKNode> {
 public:
  static constexpr char kClassName[] = "QKNodeScene";
  static constexpr char kDefaultName[] = "";  // the constructor names the node
  // An empty name becomes "New World " and the first free number; then "UI", an output.
  explicit QKNodeScene(const std::string& name);

  // "UI" is one of the node's fixed attributes, though an output.
  bool acceptsConnection(const QKBaseAttribute* attribute) const override;
};

// A node that stands for an interface screen.
class QKNodeUI : public QKModelKind<QKNodeUI, QKNode> {
 public:
  static constexpr char kClassName[] = "QKNodeUI";
  static constexpr char kDefaultName[] = "";  // the constructor names the node
  // An empty name becomes "New UI " and the first free number among the QKNodeUI models.
  explicit QKNodeUI(const std::string& name);
};

// The start node: an interface node whose outgoing "Load" leads to the first screen.
class QKNodeUIStart : public QKModelKind<QKNodeUIStart, QKNodeUI> {
 public:
  static constexpr char kClassName[] = "QKNodeUIStart";
  static constexpr char kDefaultName[] = "";  // named by the QKNodeUI constructor
  // The interface node, whose input "Load" becomes the port-less "---" in its place, then
  // "Load" as an output: "Name", "Position", "---", "Load".
  explicit QKNodeUIStart(const std::string& name);
};

// Navigates on to the target of one of its connected outputs, chosen at random. Its outputs are
// "Out 1" to "Out 3" and those its pack names under "outputNames", each with a single connection.
class QKModelRandomNode : public QKModelKind<QKModelRandomNode, QKModelNode> {
 public:
  static constexpr char kClassName[] = "QKModelRandomNode";
  static constexpr char kDefaultName[] = "Random";
  // "Load", then the outputs "Out 1", "Out 2" and "Out 3".
  explicit QKModelRandomNode(const std::string& name);

  // "outputNames" is a key the model reads but never writes: reading makes the outputs it
  // names that the node lacks, before the attributes are read. An entry that is not an array
  // of texts throws msgpack::type_error, keeping the outputs made before the bad element.
  void registerKeys() const override;
  void unpackAttributes(const QKPackedMap& map) override;

  // Navigates to the model behind one of the connected outputs, chosen uniformly with the
  // engine's shared generator (no number is drawn for a single one), and answers what that
  // navigation answered; a random node reached so chooses in turn. Empty without a connected
  // output, and when the navigation comes back to this node while it is still choosing (which
  // is logged): the nodes could otherwise pass navigation round for ever.
  std::shared_ptr<QKModel> navigate() override;

 private:
  // The model behind one connected output, chosen at random; empty without one.
  std::shared_ptr<QKModel> drawTarget();
  QKAttribute* addOutput(const std::string& name);

  bool navigating_ = false;
};
