#include "models/QKModelScreens.h"

#include <algorithm>

#include "models/QKModelObject.h"

void QKBaseModelScreen::childAdded(const std::shared_ptr<QKModel>& child) {
  QKModelCompound::childAdded(child);
  if (child->isKindOf(QKModelObject::staticTypeId())) objectModels_.push_back(child);
}

void QKBaseModelScreen::childRemoved(const std::shared_ptr<QKModel>& child) {
  QKModelCompound::childRemoved(child);
  auto found = std::find(objectModels_.begin(), objectModels_.end(), child);
  if (found != objectModels_.end()) objectModels_.erase(found);
}

void QKBaseModelScreen::childrenRemoved(const std::vector<std::shared_ptr<QKModel>>& children) {
  QKModelCompound::childrenRemoved(children);
  objectModels_.clear();
}
