// Receives touches one at a time, claiming the ones it wants.
#pragma once

#include <functional>
#include <vector>

#include "engine/events/EventListener.h"

namespace engine {

class Event;
class Touch;

// A touch is offered to onTouchBegan; the listener gets that touch's moves and its end
// (or cancel) only when onTouchBegan returned true (it claimed it). A claiming listener
// that swallows touches hides the touch from the listeners after it.
class EventListenerTouchOneByOne final : public EventListener {
 public:
  using TouchBeganCallback = std::function<bool(Touch*, Event*)>;
  using TouchCallback = std::function<void(Touch*, Event*)>;

  // Autoreleased.
  static EventListenerTouchOneByOne* create();

  void setSwallowTouches(bool swallow) { swallowTouches_ = swallow; }
  bool isSwallowTouches() const { return swallowTouches_; }

  // True while the listener holds a claim on the touch.
  bool hasClaimed(const Touch* touch) const;

  TouchBeganCallback onTouchBegan;
  TouchCallback onTouchMoved;
  TouchCallback onTouchEnded;
  TouchCallback onTouchCancelled;

 private:
  friend class EventDispatcher;

  EventListenerTouchOneByOne() : EventListener(Type::TOUCH_ONE_BY_ONE) {}
  ~EventListenerTouchOneByOne() override = default;

  void claim(Touch* touch) { claimedTouches_.push_back(touch); }
  void dropClaim(const Touch* touch);
  void dropAllClaims() { claimedTouches_.clear(); }

  bool swallowTouches_ = false;
  std::vector<Touch*> claimedTouches_;
};

}  // namespace engine
