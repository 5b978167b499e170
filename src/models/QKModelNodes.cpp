#include "models/QKModelNodes.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/base/Random.h"
#include "model/QKAttribute.h"
#include "package/QKModelController.h"

std::string QKNode::nameOrFirstFree(const std::string& name, const char* prefix, std::uint32_t typeId) {
  if (!name.empty()) return name;
  std::vector<std::shared_ptr<QKModel>> sameClass = QKModelController::getInstance()->getModels(typeId);
  // At most sameClass.size() numbers can be taken, so this ends by the number after them.
  for (std::size_t number = 1;; ++number) {
    std::string candidate = prefix + std::to_string(number);
    bool taken = std::any_of(sameClass.begin(), sameClass.end(), [&candidate](const std::shared_ptr<QKModel>& model) {
      return model->name() == candidate;
    });
    if (!taken) return candidate;
  }
}

QKNodeScene::QKNodeScene(const std::string& name) : QKModelKind(nameOrFirstFree(name, "New World ", staticTypeId())) {}

QKNodeUI::QKNodeUI(const std::string& name) : QKModelKind(nameOrFirstFree(name, "New UI ", staticTypeId())) {}

QKNodeUIStart::QKNodeUIStart(const std::string& name) : QKModelKind(name) {
  loadAttribute->setConnectionKind(kConnectionNone, true);
  loadAttribute->setName("---", true);
  auto* output = new QKAttribute("Load", this);  // owned by this model from here on
  output->setConnectionKind(kConnectionOutput, true);
  loadAttribute = output;
}

std::shared_ptr<QKModel> QKModelRandomNode::destination() {
  std::vector<QKBaseAttribute*> connectedOutputs;
  for (QKBaseAttribute* attribute : attributes()) {
    if (attribute->connectionKind() == kConnectionOutput && !attribute->connections().empty() &&
        attribute->connections().front()->model()) {
      connectedOutputs.push_back(attribute);
    }
  }
  if (connectedOutputs.empty()) return {};
  std::size_t chosen = 0;
  if (connectedOutputs.size() > 1)
    chosen = engine::RandomHelper::random_int<std::size_t>(0, connectedOutputs.size() - 1);
  return connectedOutputs[chosen]->connections().front()->model()->sharedFromThis();
}
