/*
 * Keeps one entry per target with a list of action slots, found through a map by node, and steps
 * the slots once per update. Steps may add or remove actions, so during an update nothing is
 * erased: a removed action moves to the graveyard and leaves an empty slot, and purge tidies up
 * afterwards. Outside an update slots are erased at once, and an entry left without any is retired
 * and dropped later in a batch. An action is told to stop before its slot is given up.
 */
#include "engine/2d/ActionManager.h"

#include <algorithm>

#include "engine/2d/Action.h"

namespace engine {

ActionManager::ActionManager() = default;

ActionManager::~ActionManager() { removeAllActions(); }

// A retired entry is already out of the map, so it is not found here even while it still sits in
// targets_.
ActionManager::TargetActions* ActionManager::find(const Node* target) const {
  auto found = byTarget_.find(target);
  return found == byTarget_.end() ? nullptr : found->second;
}

// The paused argument counts only when it creates the entry; a target that already has one keeps
// its present state.
void ActionManager::addAction(Action* action, Node* target, bool paused) {
  if (action == nullptr || target == nullptr) return;
  TargetActions* element = find(target);
  if (element == nullptr) {
    // Entries are held by pointer, so their addresses in byTarget_ and in a running update stay
    // valid when targets_ grows.
    targets_.push_back(std::make_unique<TargetActions>(TargetActions{target, paused, {}}));
    element = targets_.back().get();
    byTarget_[target] = element;
  }
  // An action added during update 7 is marked 7 and skipped until update 8. One added between the
  // two is also marked 7, and update 8 steps it.
  element->actions.push_back({RefPtr<Action>(action), updateNumber_});
  action->startWithTarget(target);
}

// Erasing during an update would shift the slots behind this one and make the loop miss an action,
// so the slot is only emptied.
void ActionManager::removeSlot(TargetActions& element, std::size_t index) {
  Slot& slot = element.actions[index];
  if (!slot.action) return;
  if (updating_) {
    graveyard_.push_back(std::move(slot.action));
    slot.action = nullptr;
  } else {
    element.actions.erase(element.actions.begin() + static_cast<std::ptrdiff_t>(index));
  }
}

// Looks up by the original target because that one survives the action's own stop.
void ActionManager::removeAction(Action* action) {
  if (action == nullptr) return;
  TargetActions* element = find(action->getOriginalTarget());
  if (element == nullptr) return;
  for (std::size_t i = 0; i < element->actions.size(); ++i) {
    if (element->actions[i].action.get() == action) {
      action->stop();
      removeSlot(*element, i);
      break;
    }
  }
  if (!updating_) retireIfEmpty(*element);
}

void ActionManager::removeActionByTag(int tag, Node* target) {
  TargetActions* element = find(target);
  if (element == nullptr) return;
  for (std::size_t i = 0; i < element->actions.size(); ++i) {
    Action* action = element->actions[i].action.get();
    if (action != nullptr && action->getTag() == tag) {
      action->stop();
      removeSlot(*element, i);
      break;
    }
  }
  if (!updating_) retireIfEmpty(*element);
}

void ActionManager::removeAllActionsFromTarget(Node* target) {
  TargetActions* element = find(target);
  if (element == nullptr) return;
  // From the back, so that erasing (outside an update) keeps the indices valid.
  for (std::size_t i = element->actions.size(); i-- > 0;) {
    if (Action* action = element->actions[i].action.get()) {
      action->stop();
      removeSlot(*element, i);
    }
  }
  if (!updating_) retireIfEmpty(*element);
}

// May destroy the element, so callers must not use it afterwards. Of 10 entries, 5 retired ones
// stay (10 is not above 10) and the sixth triggers the drop.
void ActionManager::retireIfEmpty(TargetActions& element) {
  if (!element.actions.empty() || element.retired) return;
  byTarget_.erase(element.target);
  element.retired = true;
  ++retiredTargets_;
  // Dropped once they are half the list: each drop pays for the retirements before it.
  if (retiredTargets_ * 2 > targets_.size()) dropRetiredTargets();
}

void ActionManager::dropRetiredTargets() {
  std::erase_if(targets_, [](const auto& element) { return element->retired; });
  retiredTargets_ = 0;
}

// The nodes are copied first, since removing their actions can shrink targets_ during the walk.
void ActionManager::removeAllActions() {
  std::vector<Node*> targets;
  for (const auto& element : targets_) {
    if (!element->retired) targets.push_back(element->target);
  }
  for (Node* target : targets) removeAllActionsFromTarget(target);
}

Action* ActionManager::getActionByTag(int tag, const Node* target) const {
  if (TargetActions* element = find(target)) {
    for (const Slot& slot : element->actions) {
      if (slot.action && slot.action->getTag() == tag) return slot.action.get();
    }
  }
  return nullptr;
}

std::size_t ActionManager::getNumberOfRunningActionsInTarget(const Node* target) const {
  TargetActions* element = find(target);
  if (element == nullptr) return 0;
  return static_cast<std::size_t>(
      std::count_if(element->actions.begin(), element->actions.end(), [](const Slot& s) { return bool(s.action); }));
}

// Without an entry this does nothing and is not remembered for actions added later.
void ActionManager::pauseTarget(Node* target) {
  if (TargetActions* element = find(target)) element->paused = true;
}

void ActionManager::resumeTarget(Node* target) {
  if (TargetActions* element = find(target)) element->paused = false;
}

void ActionManager::update(float dt) {
  updating_ = true;
  ++updateNumber_;
  // By index, re-reading the sizes: steps may add and remove actions and targets.
  for (std::size_t t = 0; t < targets_.size(); ++t) {
    TargetActions* element = targets_[t].get();
    // A step that pauses its own target ends this loop, leaving the remaining actions unstepped.
    for (std::size_t i = 0; i < element->actions.size() && !element->paused; ++i) {
      Action* action = element->actions[i].action.get();
      if (action == nullptr || element->actions[i].addedInUpdate == updateNumber_) continue;
      action->step(dt);
      // The step may have removed the action (the slot is then empty) or others.
      if (element->actions[i].action.get() == action && action->isDone()) {
        action->stop();
        removeSlot(*element, i);
      }
    }
  }
  updating_ = false;
  // Every removal during the update left its action in the graveyard: without one there
  // is no empty slot to drop.
  if (graveyard_.empty()) return;
  // The actions are released last, once the slots and the map are consistent again.
  purge();
  graveyard_.clear();
}

// Retires without counting, because the drop at the end sweeps the whole list and resets the
// count.
void ActionManager::purge() {
  for (const auto& element : targets_) {
    std::erase_if(element->actions, [](const Slot& s) { return !s.action; });
    if (element->actions.empty() && !element->retired) {
      byTarget_.erase(element->target);
      element->retired = true;
    }
  }
  dropRetiredTargets();
}

}  // namespace engine
