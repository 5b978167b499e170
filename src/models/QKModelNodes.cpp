#include "models/QKModelNodes.h"

#include <algorithm>
#include <memory>
#include <vector>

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
