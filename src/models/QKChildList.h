// A list a model keeps of some of its children, following its child notifications.
#pragma once

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "model/QKModel.h"

// Whether a child joins by its exact class or by the kind test.
enum class QKChildMatch { kExactClass, kKind };

// The children of class Match (exactly, or of that kind), held as T, in the order they became
// children. The owner forwards childAdded and childRemoved, and calls clear from
// childrenRemoved. Match needs to be complete only where the owner forwards the notifications.
template <class T, class Match, QKChildMatch matching>
class QKChildList {
 public:
  void childAdded(const std::shared_ptr<QKModel>& child) {
    if (!child) return;
    const bool joins = matching == QKChildMatch::kExactClass ? child->typeId() == Match::staticTypeId()
                                                             : child->isKindOf(Match::staticTypeId());
    if (joins) models_.push_back(std::static_pointer_cast<T>(child));
  }
  // Erases the first entry of that model, keeping the order of the rest.
  void childRemoved(const std::shared_ptr<QKModel>& child) {
    auto found = std::find(models_.begin(), models_.end(), child);
    if (found != models_.end()) models_.erase(found);
  }
  void clear() { models_.clear(); }
  // Appends the list's models, for the owner's collectHeldModels.
  void appendModelsTo(std::vector<const QKModel*>& held) const {
    for (const std::shared_ptr<T>& model : models_) held.push_back(model.get());
  }
  const std::vector<std::shared_ptr<T>>& models() const { return models_; }

 private:
  std::vector<std::shared_ptr<T>> models_;
};
