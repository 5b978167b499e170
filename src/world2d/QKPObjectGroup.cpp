#include "world2d/QKPObjectGroup.h"

#include <algorithm>

#include "models/QKModelInterfaceObjects.h"

QKPObjectGroup::QKPObjectGroup(const std::shared_ptr<QKModelObjectGroup>& model) : QKPObject(model), group_(model) {
  setObjectKind(kKindGroup);
}

QKPObjectGroup* QKPObjectGroup::create(const std::shared_ptr<QKModelObjectGroup>& model) {
  auto* group = new QKPObjectGroup(model);
  group->init();
  group->autorelease();
  return group;
}

void QKPObjectGroup::update(float /*dt*/) {
  if (!group_ || !group_->autoDepthSorting() || group_->children().empty() || gameField() == nullptr) return;
  const bool countsCharacters = group_->characterCount() > 0;
  int smallest = 10000;
  members_.clear();
  for (engine::Node* child : gameField()->getChildren()) {
    auto* object = dynamic_cast<QKPObject*>(child);
    if (object == nullptr || !object->model()) continue;
    // Asked of the object's few parent links, not of the group's many children: the sort stays
    // linear in objects plus members.
    const bool member = object->model()->hasParent(group_.get());
    const bool character = !member && countsCharacters && (object->objectKind() & kKindCharacter) != 0;
    if (!member && !character) continue;
    members_.push_back(object);
    smallest = std::min(smallest, object->getLocalZOrder());
  }
  if (members_.empty()) return;
  const bool byY = group_->sortDirection() == "gAxisX";
  const bool ascending = group_->sortOrder() == "gSortAsc";
  const auto before = [byY, ascending](const QKPObject* a, const QKPObject* b) {
    const float va = byY ? a->getPositionY() : a->getPositionX();
    const float vb = byY ? b->getPositionY() : b->getPositionX();
    return ascending ? va > vb : va < vb;
  };
  // The draw leaves the children in last frame's order, so the members mostly come sorted.
  if (!std::is_sorted(members_.begin(), members_.end(), before)) {
    std::stable_sort(members_.begin(), members_.end(), before);
  }
  int z = smallest;
  for (QKPObject* object : members_) object->setLocalZOrder(z++);
}
