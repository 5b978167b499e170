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
  const bool byY = group_->sortDirection() == "gAxisX";
  const bool ascending = group_->sortOrder() == "gSortAsc";
  int smallest = 10000;
  members_.clear();
  for (engine::Node* child : gameField()->getChildren()) {
    auto* object = dynamic_cast<QKPObject*>(child);
    const QKModelObject* model = object != nullptr ? object->modelPointer() : nullptr;
    if (model == nullptr) continue;
    // Asked of the object's few parent links, not of the group's many children: the sort stays
    // linear in objects plus members.
    const bool member = model->hasParent(group_.get());
    const bool character = !member && countsCharacters && (object->objectKind() & kKindCharacter) != 0;
    if (!member && !character) continue;
    members_.push_back({byY ? object->getPositionY() : object->getPositionX(), object});
    smallest = std::min(smallest, object->getLocalZOrder());
  }
  if (members_.empty()) return;
  const auto before = [ascending](const Member& a, const Member& b) {
    return ascending ? a.key > b.key : a.key < b.key;
  };
  // The draw leaves the children in last frame's order, so the members mostly come sorted.
  if (!std::is_sorted(members_.begin(), members_.end(), before)) {
    std::stable_sort(members_.begin(), members_.end(), before);
  }
  int z = smallest;
  for (const Member& member : members_) member.object->setLocalZOrder(z++);
}
