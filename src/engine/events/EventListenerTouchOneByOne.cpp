/*
 * Builds the listener and keeps its claimed touches, told apart by pointer, not by id.
 */
#include "engine/events/EventListenerTouchOneByOne.h"

#include <algorithm>

namespace engine {

EventListenerTouchOneByOne* EventListenerTouchOneByOne::create() {
  auto* listener = new EventListenerTouchOneByOne();
  listener->autorelease();
  return listener;
}

bool EventListenerTouchOneByOne::hasClaimed(const Touch* touch) const {
  return std::find(claimedTouches_.begin(), claimedTouches_.end(), touch) != claimedTouches_.end();
}

// Removes at most one entry and keeps the order of the rest; an unclaimed touch is ignored.
void EventListenerTouchOneByOne::dropClaim(const Touch* touch) {
  auto found = std::find(claimedTouches_.begin(), claimedTouches_.end(), touch);
  if (found != claimedTouches_.end()) claimedTouches_.erase(found);
}

}  // namespace engine
