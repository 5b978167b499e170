#include "world2d/QKPObjectGroup.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/base/MostlySorted.h"
#include "models/QKModelInterfaceObjects.h"

namespace {

// The live groups by their model, for the objects that are made and go.
std::unordered_map<const QKModel*, std::vector<QKPObjectGroup*>>& groupsByModel() {
  // Never destroyed: objects may still go after the static destructors ran.
  static auto* groups = new std::unordered_map<const QKModel*, std::vector<QKPObjectGroup*>>();
  return *groups;
}

constexpr std::size_t kNoPlace = std::numeric_limits<std::size_t>::max();

// Whether the entry goes before the other: objects on the game field first, by key (NaN keys
// last, so that the order stays strict), then by their place among the field's children, which
// is the order of a stable sort in child order.
struct Before {
  bool ascending;
  template <class Entry>
  bool operator()(const Entry& a, const Entry& b) const {
    if (a.place == kNoPlace || b.place == kNoPlace) return b.place == kNoPlace && a.place != kNoPlace;
    const bool aNan = std::isnan(a.key);
    const bool bNan = std::isnan(b.key);
    if (!aNan && !bNan && a.key != b.key) return ascending ? a.key > b.key : a.key < b.key;
    if (aNan != bNan) return bNan;
    return a.place < b.place;
  }
};

}  // namespace

QKPObjectGroup::QKPObjectGroup(const std::shared_ptr<QKModelObjectGroup>& model) : QKPObject(model), group_(model) {
  setObjectKind(kKindGroup);
  setListHooks(&QKPObjectGroup::objectMade, &QKPObjectGroup::objectGone);
  if (!group_) return;
  try {
    groupsByModel()[group_.get()].push_back(this);
    group_->addConsumer(this);
    for (const std::shared_ptr<QKModel>& child : group_->children()) {
      for (QKPObject* object : objectsOfModel(child.get())) join(object);
    }
  } catch (...) {
    detach();
    throw;
  }
}

QKPObjectGroup::~QKPObjectGroup() { detach(); }

void QKPObjectGroup::detach() noexcept {
  if (!group_) return;
  group_->removeConsumer(this);
  auto& groups = groupsByModel();
  auto found = groups.find(group_.get());
  if (found == groups.end()) return;
  std::erase(found->second, this);
  if (found->second.empty()) groups.erase(found);
}

QKPObjectGroup* QKPObjectGroup::create(const std::shared_ptr<QKModelObjectGroup>& model) {
  auto* group = new QKPObjectGroup(model);
  group->init();
  group->autorelease();
  return group;
}

// --- membership ---

namespace {

// Calls visit(group) for each live group of the object's model's parents.
template <class Visit>
void forEachGroupOf(const QKPObject* object, Visit visit) {
  const auto& groups = groupsByModel();
  if (groups.empty() || object->modelPointer() == nullptr) return;
  object->modelPointer()->forEachParent([&groups, &visit](const QKModel& parent) {
    auto found = groups.find(&parent);
    if (found == groups.end()) return;
    for (QKPObjectGroup* group : found->second) visit(group);
  });
}

}  // namespace

void QKPObjectGroup::objectMade(QKPObject* object) {
  forEachGroupOf(object, [object](QKPObjectGroup* group) { group->join(object); });
}

void QKPObjectGroup::objectGone(QKPObject* object) noexcept {
  forEachGroupOf(object, [object](QKPObjectGroup* group) { group->leave(object); });
}

void QKPObjectGroup::childAdded(const std::shared_ptr<QKModel>& /*model*/, const std::shared_ptr<QKModel>& child) {
  for (QKPObject* object : objectsOfModel(child.get())) join(object);
}

void QKPObjectGroup::childRemoved(const std::shared_ptr<QKModel>& /*model*/, const std::shared_ptr<QKModel>& child) {
  for (QKPObject* object : objectsOfModel(child.get())) leave(object);
}

void QKPObjectGroup::childrenRemoved(const std::shared_ptr<QKModel>& /*model*/,
                                     const std::vector<std::shared_ptr<QKModel>>& /*children*/) {
  members_.clear();
  freeSlots_.clear();
  slotOf_.clear();
  order_.clear();
}

void QKPObjectGroup::join(QKPObject* object) {
  auto [entry, joined] = slotOf_.try_emplace(object, 0);
  if (!joined) return;
  try {
    if (!freeSlots_.empty()) {
      entry->second = freeSlots_.back();
      freeSlots_.pop_back();
      members_[entry->second] = {0.0f, 0, kNoPlace, object};
      return;
    }
    const auto slot = static_cast<std::uint32_t>(members_.size());
    // Room for every slot to be freed, so that leaving never allocates.
    if (freeSlots_.capacity() <= slot) freeSlots_.reserve(2 * static_cast<std::size_t>(slot) + 8);
    members_.push_back({0.0f, 0, kNoPlace, object});
    try {
      order_.push_back(slot);
    } catch (...) {
      members_.pop_back();
      throw;
    }
    entry->second = slot;
  } catch (...) {
    slotOf_.erase(entry);
    throw;
  }
}

void QKPObjectGroup::leave(const QKPObject* object) noexcept {
  auto found = slotOf_.find(object);
  if (found == slotOf_.end()) return;
  members_[found->second].object = nullptr;
  freeSlots_.push_back(found->second);
  slotOf_.erase(found);
}

void QKPObjectGroup::closeFreeSlots() noexcept {
  // Each live entry's new slot, noted in its place field for the renumbering of the order.
  std::uint32_t next = 0;
  for (Member& member : members_) member.place = member.object != nullptr ? next++ : kNoPlace;
  std::size_t kept = 0;
  for (std::uint32_t slot : order_) {
    if (members_[slot].object != nullptr) order_[kept++] = static_cast<std::uint32_t>(members_[slot].place);
  }
  order_.resize(kept);
  std::size_t slot = 0;
  for (const Member& member : members_) {
    if (member.object == nullptr) continue;
    slotOf_.find(member.object)->second = static_cast<std::uint32_t>(slot);
    members_[slot++] = member;
  }
  members_.resize(slot);
  freeSlots_.clear();
}

// --- the sort ---

void QKPObjectGroup::update(float /*dt*/) {
  if (!group_ || !group_->autoDepthSorting() || group_->children().empty() || gameField() == nullptr) return;
  // Freed slots are closed once they are half of the list: each leaver pays for one step.
  if (freeSlots_.size() * 2 > members_.size()) closeFreeSlots();
  const engine::Node* field = gameField();
  const bool byY = group_->sortDirection() == "gAxisX";
  const Before before{group_->sortOrder() == "gSortAsc"};
  int smallest = 10000;
  std::size_t present = 0;
  for (Member& member : members_) {
    const QKPObject* object = member.object;
    if (object == nullptr || object->getParent() != field) {
      member.place = kNoPlace;
      continue;
    }
    member.key = byY ? object->getPositionY() : object->getPositionX();
    member.place = object->getIndexInParent();
    smallest = std::min(smallest, object->getLocalZOrder());
    ++present;
  }
  characters_.clear();
  if (group_->characterCount() > 0) {
    // Characters are made from copies of their models, so they are matched by kind.
    for (QKPObject* object : characterObjects()) {
      if (object->getParent() != field || object->modelPointer() == nullptr ||
          object->modelPointer()->hasParent(group_.get())) {
        continue;
      }
      characters_.push_back(
          {byY ? object->getPositionY() : object->getPositionX(), 0, object->getIndexInParent(), object});
      smallest = std::min(smallest, object->getLocalZOrder());
    }
  }
  if (present == 0 && characters_.empty()) return;
  const auto slotBefore = [this, &before](std::uint32_t a, std::uint32_t b) {
    return before(members_[a], members_[b]);
  };
  // Last frame's order mostly holds: few members move past another between two frames.
  engine::sortMostlySorted(order_.begin(), order_.end(), slotBefore);
  std::sort(characters_.begin(), characters_.end(), before);
  // The members on the field lead the order; the characters are merged in.
  int z = smallest;
  auto character = characters_.begin();
  for (std::size_t i = 0; i < present; ++i) {
    Member& member = members_[order_[i]];
    for (; character != characters_.end() && before(*character, member); ++character) {
      character->object->setLocalZOrder(z++);
    }
    member.z = z++;
  }
  for (; character != characters_.end(); ++character) character->object->setLocalZOrder(z++);
  // Given in the members' own order, which walks memory the way the reading did. The order of
  // the calls does not matter: the members' orders all differ, and each call places its object
  // after the siblings of equal order that were not given one this frame.
  for (const Member& member : members_) {
    if (member.place != kNoPlace) member.object->setLocalZOrder(member.z);
  }
}
