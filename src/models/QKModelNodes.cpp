/*
 * Builds navigation nodes and lets the random one pass navigation on. Constructors settle the name
 * first, then create attributes with the node as their owner. When a pack is read, the random node
 * makes its extra outputs before the base reads the map. When navigated to, it draws a target,
 * hands it to the navigation host and returns the host's answer, with a flag raised for the length
 * of that call.
 */
#include "models/QKModelNodes.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "base/QKDebugLog.h"
#include "engine/base/Random.h"
#include "model/QKAttribute.h"
#include "model/QKPackedMap.h"
#include "models/QKModelHostServices.h"
#include "package/QKModelController.h"

std::string QKNode::nameOrFirstFree(const std::string& name, const char* prefix, std::uint32_t typeId) {
  if (!name.empty()) return name;
  std::vector<std::shared_ptr<QKModel>> sameClass = QKModelController::getInstance()->getModels(typeId);
  // At most sameClass.size() numbers can be taken, so this ends by the number after them.
  for (std::size_t number = 1;; ++number) {
    // With "New World 1" and "New World 3" taken, the second pass finds "New World 2" free, so
    // gaps are filled before higher numbers are used.
    std::string candidate = prefix + std::to_string(number);
    bool taken = std::any_of(sameClass.begin(), sameClass.end(), [&candidate](const std::shared_ptr<QKModel>& model) {
      return model->name() == candidate;
    });
    if (!taken) return candidate;
  }
}

QKNodeScene::QKNodeScene(const std::string& name) : QKModelKind(nameOrFirstFree(name, "New World ", staticTypeId())) {
  auto* ui = new QKAttribute("UI", this);  // owned by this model from here on
  ui->setConnectionKind(kConnectionOutput, true);
}

bool QKNodeScene::acceptsConnection(const QKBaseAttribute* attribute) const {
  return attribute->name() == "UI" || QKModelKind::acceptsConnection(attribute);
}

QKNodeUI::QKNodeUI(const std::string& name) : QKModelKind(nameOrFirstFree(name, "New UI ", staticTypeId())) {}

QKNodeUIStart::QKNodeUIStart(const std::string& name) : QKModelKind(name) {
  QKBaseAttribute* input = attr<"Load">();
  input->setConnectionKind(kConnectionNone, true);
  // The input gives up the name before the new output is created under it, so the two never share
  // "Load"; the slot is pointed at the output last.
  input->setName("---", true);
  auto* output = new QKAttribute("Load", this);  // owned by this model from here on
  output->setConnectionKind(kConnectionOutput, true);
  *slotNamed("Load") = output;
}

QKModelRandomNode::QKModelRandomNode(const std::string& name) : QKModelKind(name) {
  for (int number = 1; number <= 3; ++number) addOutput("Out " + std::to_string(number));
}

QKAttribute* QKModelRandomNode::addOutput(const std::string& name) {
  auto* output = new QKAttribute(name, this);  // owned by this model from here on
  output->setConnectionKind(kConnectionOutput, true);
  output->setMultiConnection(false);
  return output;
}

void QKModelRandomNode::registerKeys() const {
  QKModelKind::registerKeys();
  keyNameSet().insert("outputNames");
}

void QKModelRandomNode::unpackAttributes(const QKPackedMap& map) {
  if (const msgpack::object* entry = map.find("outputNames")) {
    if (entry->type != msgpack::type::ARRAY) throw msgpack::type_error();
    for (std::uint32_t i = 0; i < entry->via.array.size; ++i) {
      std::string name = entry->via.array.ptr[i].as<std::string>();
      // The constructor has already made "Out 1" to "Out 3", so a pack naming "Out 2" and "Out 4"
      // adds just "Out 4"; a name listed twice is added once.
      if (!hasAttribute(name)) addOutput(name);
    }
  }
  QKModelKind::unpackAttributes(map);
}

std::shared_ptr<QKModel> QKModelRandomNode::navigate() {
  if (navigating_) {
    debugLog("[QKModelRandomNode] navigation comes back to random node %u: no destination", id());
    return {};
  }
  std::shared_ptr<QKModel> target = drawTarget();
  if (!target) return {};
  // Held: the navigation may drop every other owner of this node.
  std::shared_ptr<QKModel> keep = sharedFromThis();
  // Raised after the draw, so a node without a target returns with the flag still false.
  navigating_ = true;
  std::shared_ptr<QKModel> reached = QKNavigationHost::current().navigate(target);
  navigating_ = false;
  return reached;
}

std::shared_ptr<QKModel> QKModelRandomNode::drawTarget() {
  std::vector<QKBaseAttribute*> connectedOutputs;
  for (QKBaseAttribute* attribute : attributes()) {
    // The emptiness test must precede front(). An output whose connection has no model behind it
    // is left out of the draw.
    if (attribute->connectionKind() == kConnectionOutput && !attribute->connections().empty() &&
        attribute->connections().front()->model()) {
      connectedOutputs.push_back(attribute);
    }
  }
  // Also keeps the size() - 1 below from wrapping round on an empty list.
  if (connectedOutputs.empty()) return {};
  std::size_t chosen = 0;
  if (connectedOutputs.size() > 1)
    chosen = engine::RandomHelper::random_int<std::size_t>(0, connectedOutputs.size() - 1);
  return connectedOutputs[chosen]->connections().front()->model()->sharedFromThis();
}
