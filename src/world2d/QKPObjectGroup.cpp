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
    const bool member = group_->hasChild(object->model().get(), false);
    const bool character = !member && countsCharacters && (object->objectKind() & kKindCharacter) != 0;
    if (!member && !character) continue;
    members_.push_back(object);
    smallest = std::min(smallest, object->getLocalZOrder());
  }
  if (members_.empty()) return;
  const bool byY = group_->sortDirection() == "gAxisX";
  const bool ascending = group_->sortOrder() == "gSortAsc";
  std::stable_sort(members_.begin(), members_.end(), [byY, ascending](const QKPObject* a, const QKPObject* b) {
    const float va = byY ? a->getPositionY() : a->getPositionX();
    const float vb = byY ? b->getPositionY() : b->getPositionX();
    return ascending ? va > vb : va < vb;
  });
  int z = smallest;
  for (QKPObject* object : members_) object->setLocalZOrder(z++);
}
