// Navigation node models. The QKNode family stands for the screens of the 2D screen flow
// (each node holds a screen model as a child); the random node belongs to the compound
// model-node family and navigates on through one of its outputs.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "model/QKBaseNode.h"
#include "model/QKModelKind.h"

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

// A node that stands for a world.
class QKNodeScene : public QKModelKind<QKNodeScene, QKNode> {
 public:
  static constexpr char kClassName[] = "QKNodeScene";
  static constexpr char kDefaultName[] = "";  // the constructor names the node
  // An empty name becomes "New World " and the first free number.
  explicit QKNodeScene(const std::string& name);
  QKNodeScene(const QKNodeScene& source) : QKModelKind(source) {}
};

// A node that stands for an interface screen.
class QKNodeUI : public QKModelKind<QKNodeUI, QKNode> {
 public:
  static constexpr char kClassName[] = "QKNodeUI";
  static constexpr char kDefaultName[] = "";  // the constructor names the node
  // An empty name becomes "New UI " and the first free number among the QKNodeUI models.
  explicit QKNodeUI(const std::string& name);
  QKNodeUI(const QKNodeUI& source) : QKModelKind(source) {}
};

// The start node: an interface node whose outgoing "Load" leads to the first screen.
class QKNodeUIStart : public QKModelKind<QKNodeUIStart, QKNodeUI> {
 public:
  static constexpr char kClassName[] = "QKNodeUIStart";
  static constexpr char kDefaultName[] = "";  // named by the QKNodeUI constructor
  // The interface node, whose input "Load" becomes the port-less "---" in its place, then
  // "Load" as an output: "Name", "Position", "---", "Load".
  explicit QKNodeUIStart(const std::string& name);
  QKNodeUIStart(const QKNodeUIStart& source) : QKModelKind(source) {}
};

// Navigates on to the target of one of its connected outputs, chosen at random.
class QKModelRandomNode : public QKModelKind<QKModelRandomNode, QKModelNode> {
 public:
  static constexpr char kClassName[] = "QKModelRandomNode";
  static constexpr char kDefaultName[] = "Random";
  using QKModelKind::QKModelKind;
  QKModelRandomNode(const QKModelRandomNode& source) : QKModelKind(source) {}

  // The model behind one of the connected outputs, chosen uniformly with the engine's shared
  // generator (no number is drawn for a single one); empty without a connected output.
  std::shared_ptr<QKModel> destination() override;
};
