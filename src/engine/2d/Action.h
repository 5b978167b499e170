// Actions: changes of a node spread over time, stepped once per frame by the action
// manager. Only the kinds the game uses exist: frame animation, fades and repetition.
#pragma once

#include "engine/base/Ref.h"
#include "engine/base/RefPtr.h"

namespace engine {

class Node;

class Action : public Ref {
 public:
  static constexpr int INVALID_TAG = -1;

  // Called by the action manager when the action starts running on `target`.
  virtual void startWithTarget(Node* target);
  // Called when the action finished or was removed; the action no longer touches the target.
  virtual void stop();
  virtual bool isDone() const = 0;
  // Advances by dt seconds.
  virtual void step(float dt) = 0;
  // Shows the state at progress t, 0 (start) to 1 (end).
  virtual void update(float /*t*/) {}

  // The node the action runs on; null before start and after stop.
  Node* getTarget() const { return target_; }
  // The node the action last started on (kept after stop).
  Node* getOriginalTarget() const { return originalTarget_; }
  int getTag() const { return tag_; }
  void setTag(int tag) { tag_ = tag; }

 protected:
  Action() = default;
  ~Action() override = default;

  Node* target_ = nullptr;
  Node* originalTarget_ = nullptr;
  int tag_ = INVALID_TAG;
};

// An action with a length in seconds.
class FiniteTimeAction : public Action {
 public:
  float getDuration() const { return duration_; }

 protected:
  explicit FiniteTimeAction(float duration) : duration_(duration) {}
  float duration_;
};

// An action whose progress is elapsed time / duration. The first step already counts its
// dt, so an action of 2 s run with steps of 1/60 s is done after 120 steps. A duration
// of 0 finishes at the first step; an infinite one stays at progress 0.
class ActionInterval : public FiniteTimeAction {
 public:
  void startWithTarget(Node* target) override;
  bool isDone() const override;
  void step(float dt) override;
  float getElapsed() const { return elapsed_; }

 protected:
  explicit ActionInterval(float duration) : FiniteTimeAction(duration) {}
  float elapsed_ = 0.0f;
};

// Runs an interval action `times` times in a row, then is done, leaving the inner
// action's final state (Repeat of an animation with count 1 stops on its last frame).
class Repeat final : public ActionInterval {
 public:
  // Autoreleased; null for a null inner action.
  static Repeat* create(ActionInterval* action, unsigned times);

  void startWithTarget(Node* target) override;
  void stop() override;
  void update(float t) override;
  ActionInterval* getInnerAction() const { return inner_.get(); }

 private:
  Repeat(ActionInterval* action, unsigned times);
  RefPtr<ActionInterval> inner_;
  unsigned times_;
  unsigned completed_ = 0;
};

// Runs an interval action over and over; never done.
class RepeatForever final : public Action {
 public:
  // Autoreleased; null for a null inner action.
  static RepeatForever* create(ActionInterval* action);

  void startWithTarget(Node* target) override;
  void stop() override;
  bool isDone() const override { return false; }
  void step(float dt) override;
  ActionInterval* getInnerAction() const { return inner_.get(); }

 private:
  explicit RepeatForever(ActionInterval* action) : inner_(action) {}
  RefPtr<ActionInterval> inner_;
};

// Changes the target's opacity linearly from its opacity at start to a given value.
class FadeTo : public ActionInterval {
 public:
  static FadeTo* create(float duration, unsigned char opacity);

  void startWithTarget(Node* target) override;
  void update(float t) override;

 protected:
  FadeTo(float duration, unsigned char opacity) : ActionInterval(duration), toOpacity_(opacity) {}
  unsigned char fromOpacity_ = 0;
  unsigned char toOpacity_;
};

// A fade from the target's opacity at start down to 0.
class FadeOut final : public FadeTo {
 public:
  static FadeOut* create(float duration);

 private:
  explicit FadeOut(float duration) : FadeTo(duration, 0) {}
};

}  // namespace engine
