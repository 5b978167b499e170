/*
 * Gathers linkers that hang together through shared objects. The walk goes from a model to the
 * attributes referring to it, from those to the linkers owning them, and on to both ends of each
 * linker; its visited set and result list last for one call.
 */
#include "models/QKModelLinker.h"

#include <algorithm>
#include <unordered_set>

#include "models/QKModelObject.h"

std::shared_ptr<QKModelObject> QKBaseModelLinker::objectA() const { return attr<"Object A">()->referencedModel(); }

std::shared_ptr<QKModelObject> QKBaseModelLinker::objectB() const { return attr<"Object B">()->referencedModel(); }

namespace {

// The depth-first walk over models and the linkers that refer to them.
class LinkedGroupWalk {
 public:
  void visit(const std::shared_ptr<QKModel>& model) {
    // Marked before going deeper, so a ring of linked objects ends here, as does a linker end that
    // is empty.
    if (!model || !visited_.insert(model.get()).second) return;
    for (QKBaseAttribute* attribute : model->referencingAttributes()) {
      QKModel* owner = attribute->model();
      if (!owner || owner->typeId() != QKModelLinker::staticTypeId()) continue;
      auto linker = std::static_pointer_cast<QKModelLinker>(owner->sharedFromThis());
      // A linker between A and B turns up again from B; this keeps it single.
      if (!linker || std::find(linkers_.begin(), linkers_.end(), linker) != linkers_.end()) continue;
      linkers_.push_back(linker);
      visit(linker->objectA());
      visit(linker->objectB());
    }
  }

  std::vector<std::shared_ptr<QKModelLinker>> takeLinkers() { return std::move(linkers_); }

 private:
  std::unordered_set<const QKModel*> visited_;
  std::vector<std::shared_ptr<QKModelLinker>> linkers_;  // in the order found
};

}  // namespace

std::vector<std::shared_ptr<QKModelLinker>> linkersOfObject(const std::shared_ptr<QKModel>& model) {
  LinkedGroupWalk walk;
  walk.visit(model);
  return walk.takeLinkers();
}
