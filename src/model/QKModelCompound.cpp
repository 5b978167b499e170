/*
 * Keeps a compound's separate list of component children in step with its child list through the
 * add and remove hooks, the base version running first each time.
 */
#include "model/QKModelCompound.h"

#include <algorithm>

#include "model/QKModelComponent.h"

void QKBaseModelCompound::childAdded(const std::shared_ptr<QKModel>& child) {
  QKModel::childAdded(child);
  if (std::shared_ptr<QKModelComponent> component = modelCast<QKModelComponent>(child)) {
    componentList_.push_back(std::move(component));
  }
}

void QKBaseModelCompound::childRemoved(const std::shared_ptr<QKModel>& child) {
  QKModel::childRemoved(child);
  if (!modelCast<QKModelComponent>(child)) return;
  auto found =
      std::find_if(componentList_.begin(), componentList_.end(),
                   [&child](const std::shared_ptr<QKModelComponent>& entry) { return entry.get() == child.get(); });
  if (found != componentList_.end()) componentList_.erase(found);
}

void QKBaseModelCompound::childrenRemoved(const std::vector<std::shared_ptr<QKModel>>& children) {
  QKModel::childrenRemoved(children);
  // Empties the list without reading `children`, so this hook fits only the removal of every child
  // at once.
  componentList_.clear();
}

void QKBaseModelCompound::collectHeldModels(std::vector<const QKModel*>& held) const {
  QKModel::collectHeldModels(held);
  // Second hold on the same model: a component child is reported twice, once by the base for the
  // child list and once here, matching its two shared pointers.
  for (const std::shared_ptr<QKModelComponent>& component : componentList_) held.push_back(component.get());
}
