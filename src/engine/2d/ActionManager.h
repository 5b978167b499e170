// Runs the actions of every node, one step per frame.
#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/base/RefPtr.h"

namespace engine {

class Action;
class Node;

// The manager retains running actions, not their targets: a node removes its actions when
// it is cleaned up or destroyed. Adding and removing actions (and whole targets) inside a
// step is safe; an action added during a frame's update takes its first step in the next.
class ActionManager : public Ref {
 public:
  ActionManager();
  ~ActionManager() override;

  // Starts `action` on `target` at once (startWithTarget) and steps it from the next update.
  void addAction(Action* action, Node* target, bool paused);
  void removeAction(Action* action);
  // The first running action of the target with that tag.
  void removeActionByTag(int tag, Node* target);
  void removeAllActionsFromTarget(Node* target);
  void removeAllActions();

  // The first running action of the target with that tag, or null.
  Action* getActionByTag(int tag, const Node* target) const;
  std::size_t getNumberOfRunningActionsInTarget(const Node* target) const;

  void pauseTarget(Node* target);
  void resumeTarget(Node* target);

  // Steps every action of every target that is not paused; finished actions are stopped
  // and dropped.
  void update(float dt);

 private:
  struct Slot {
    // Null for an action removed during an update; the slot goes when the update ends.
    RefPtr<Action> action;
    // The update that was running (or last ran) when the action was added; that update
    // does not step it.
    unsigned long addedInUpdate;
  };
  struct TargetActions {
    Node* target;
    bool paused;
    std::vector<Slot> actions;
    // Out of byTarget_ and without actions; dropped from targets_ in batches, so that
    // tearing down a scene of many nodes stays linear.
    bool retired = false;
  };

  TargetActions* find(const Node* target) const;
  void removeSlot(TargetActions& element, std::size_t index);
  // Outside an update: a target left without actions is retired.
  void retireIfEmpty(TargetActions& element);
  void dropRetiredTargets();
  // After an update that removed actions: drops the emptied slots and targets.
  void purge();

  std::vector<std::unique_ptr<TargetActions>> targets_;
  std::unordered_map<const Node*, TargetActions*> byTarget_;
  std::size_t retiredTargets_ = 0;
  bool updating_ = false;
  unsigned long updateNumber_ = 0;
  // Removed during an update: kept alive until it ends, as one may be the action stepping.
  std::vector<RefPtr<Action>> graveyard_;
};

}  // namespace engine
