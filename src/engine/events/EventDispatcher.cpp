/*
 * Keeps one list of registrations per listener type and walks the matching list for each event. An
 * event enters through dispatchEvent, either directly or from the window callbacks at the end,
 * which build it on the stack. The outermost dispatch sorts the list first, then forEachListener
 * offers the event to one registration after another. While dispatchDepth_ is above 0 no list may
 * grow, shrink or be reordered, because a walk holds indices and references into it. Additions
 * therefore wait in pending_ and removals only set a mark, until finishDispatch applies both once
 * the outermost dispatch is over.
 */
#include "engine/events/EventDispatcher.h"

#include <algorithm>
#include <iterator>

#include "base/QKDebugLog.h"
#include "engine/2d/Node.h"
#include "engine/2d/Scene.h"
#include "engine/core/Services.h"
#include "engine/events/EventAcceleration.h"
#include "engine/events/EventKeyboard.h"
#include "engine/events/EventListenerAcceleration.h"
#include "engine/events/EventListenerKeyboard.h"
#include "engine/events/EventListenerMouse.h"
#include "engine/events/EventListenerTouchOneByOne.h"
#include "engine/events/EventMouse.h"

namespace engine {
namespace {

// Where a registration stands: fixed priorities below 0, then nodes, then the rest.
int groupOf(const Node* node, int fixedPriority) {
  // A node decides alone and its fixedPriority is not looked at. Priorities -1, 0 and 5 plus one
  // node give groups 0, 2, 2 and 1, so the order is -1, the node, 0, 5.
  if (node != nullptr) return 1;
  return fixedPriority < 0 ? 0 : 2;
}

// Picks the list an event is walked through. ACCELERATION leaves the switch for the final return,
// so every path yields a value while the switch still names each event type.
EventListener::Type listenerTypeFor(Event::Type type) {
  switch (type) {
    case Event::Type::TOUCH:
      return EventListener::Type::TOUCH_ONE_BY_ONE;
    case Event::Type::MOUSE:
      return EventListener::Type::MOUSE;
    case Event::Type::KEYBOARD:
      return EventListener::Type::KEYBOARD;
    case Event::Type::ACCELERATION:
      break;
  }
  return EventListener::Type::ACCELERATION;
}

}  // namespace

// Both ways of removing a listener come through here. Without it, a listener registered again
// later would still hold its old claims and be offered the rest of touches that began before its
// new registration.
void EventDispatcher::dropTouchClaims(EventListener* listener) {
  if (listener->getType() == EventListener::Type::TOUCH_ONE_BY_ONE) {
    static_cast<EventListenerTouchOneByOne*>(listener)->dropAllClaims();
  }
}

EventDispatcher::~EventDispatcher() { removeAllEventListeners(); }

void EventDispatcher::addEventListenerWithFixedPriority(EventListener* listener, int fixedPriority) {
  Registration registration;
  registration.listener.reset(listener);
  registration.fixedPriority = fixedPriority;
  addRegistration(std::move(registration));
}

void EventDispatcher::addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node) {
  if (node == nullptr) {
    debugLog("EventDispatcher: a listener needs a node for the scene-graph order");
    return;
  }
  Registration registration;
  registration.listener.reset(listener);
  registration.node = node;
  addRegistration(std::move(registration));
}

void EventDispatcher::addRegistration(Registration registration) {
  EventListener* listener = registration.listener.get();
  // The flag on the listener itself allows one registration at a time, whichever list or priority
  // it was added with, and spares a search through the lists.
  if (listener == nullptr || listener->registered_) {
    debugLog("EventDispatcher: the listener is null or registered already");
    return;
  }
  // Set even when the registration is about to wait in pending_, so a second add within the same
  // dispatch is refused too.
  listener->registered_ = true;
  // Numbered at the time of the call, not when the entry reaches its list, so listeners that
  // waited in pending_ keep the order in which they were added.
  registration.sequence = nextSequence_++;
  if (dispatchDepth_ > 0) {
    pending_.push_back(std::move(registration));
    return;
  }
  EventListener::Type type = listener->getType();
  listFor(type).push_back(std::move(registration));
  // The entry is simply appended; the next outermost dispatch of this type sees the mark and sorts
  // it into place.
  listDirty_[static_cast<int>(type)] = true;
}

void EventDispatcher::removeEventListener(EventListener* listener) {
  if (listener == nullptr || !listener->registered_) return;
  // From here on the listener may be registered again, even within the same dispatch. It then has
  // two entries for a while: the marked one in its list and a new one in pending_.
  listener->registered_ = false;
  dropTouchClaims(listener);
  auto isListener = [listener](const Registration& r) { return !r.removed && r.listener.get() == listener; };
  // Released only after the list is whole again: the listener's end may reach this dispatcher.
  RefPtr<EventListener> keep(listener);
  // pending_ is searched first, as a listener added in this dispatch has its live entry there. No
  // walk ever runs over pending_, so erasing from it at once is fine at any depth.
  auto inPending = std::find_if(pending_.begin(), pending_.end(), isListener);
  if (inPending != pending_.end()) {
    pending_.erase(inPending);
    return;
  }
  ListenerList& list = listFor(listener->getType());
  auto found = std::find_if(list.begin(), list.end(), isListener);
  if (found == list.end()) return;
  if (dispatchDepth_ > 0) {
    // The walk in progress holds an index into the list: mark now, erase afterwards. The
    // registration keeps the listener alive until then, as its callback may be running.
    found->removed = true;
    removedDuringDispatch_ = true;
  } else {
    list.erase(found);
  }
}

void EventDispatcher::removeAllEventListeners() {
  for (ListenerList& list : lists_) {
    for (Registration& registration : list) {
      // An entry marked earlier in this dispatch was dealt with at that time, and its listener may
      // since have been registered anew through pending_.
      if (registration.removed) continue;
      registration.listener->registered_ = false;
      dropTouchClaims(registration.listener.get());
      registration.removed = true;
    }
  }
  for (Registration& registration : pending_) registration.listener->registered_ = false;
  // Taken out before they are released: a listener's end may reach this dispatcher.
  std::vector<Registration> released;
  released.swap(pending_);
  // Inside a dispatch the marked entries must stay in their lists for the walk. Only the listeners
  // taken from pending_ are released on this return; finishDispatch releases the others.
  if (dispatchDepth_ > 0) {
    removedDuringDispatch_ = true;
    return;
  }
  for (ListenerList& list : lists_) {
    std::move(list.begin(), list.end(), std::back_inserter(released));
    list.clear();
  }
}

// Sorts when registrations were added since the last sort, or when a fresh node order is wanted
// and the list has nodes. Nodes can move in the scene without this class hearing of it, so a clean
// mark says nothing about their order. A list with fixed priorities only is sorted just after
// additions.
void EventDispatcher::sortList(ListenerList& list, bool refreshSceneGraph) {
  bool hasNodes = std::any_of(list.begin(), list.end(), [](const Registration& r) { return r.node != nullptr; });
  // The list's position in lists_ is its listener type, which also indexes listDirty_; the
  // argument must therefore be an element of lists_, not a copy.
  int index = static_cast<int>(&list - lists_);
  if (!listDirty_[index] && !(hasNodes && refreshSceneGraph)) return;
  if (hasNodes) {
    Scene* scene = services().runningScene;
    for (Registration& registration : list) {
      // Keys are computed once per entry before the sort, so the comparisons read stored values
      // that cannot change while std::sort runs.
      if (registration.node != nullptr) registration.key = SceneGraphOrder::keyOf(registration.node, scene);
    }
  }
  // The sequence is unique, so this total order needs no stable sort (which allocates).
  std::sort(list.begin(), list.end(), [](const Registration& a, const Registration& b) {
    int groupA = groupOf(a.node, a.fixedPriority);
    int groupB = groupOf(b.node, b.fixedPriority);
    if (groupA != groupB) return groupA < groupB;
    if (groupA == 1) {
      // The topmost node first.
      if (a.key != b.key) return a.key > b.key;
      // Equal keys leave the visit order to decide, which is asked only for two different nodes in
      // the scene. Listeners on the same node, or on nodes outside the scene, fall through to the
      // order of registration.
      if (a.key.inScene && a.node != b.node) return SceneGraphOrder::isVisitedAfter(a.node, b.node);
    } else if (a.fixedPriority != b.fixedPriority) {
      return a.fixedPriority < b.fixedPriority;
    }
    return a.sequence < b.sequence;
  });
  listDirty_[index] = false;
}

template <typename Offer>
void EventDispatcher::forEachListener(ListenerList& list, Offer offer) {
  // By index: the list does not change size during a dispatch (additions wait in
  // pending_), and entries stay where they are (removals are only marked).
  for (std::size_t i = 0; i < list.size(); ++i) {
    // This reference stays valid while the callback runs, since the list cannot reallocate during
    // a dispatch. The touch code relies on that when it reads the removed mark after a callback.
    Registration& registration = list[i];
    if (registration.removed) continue;
    // The node pointer is not retained but is followed here, so a registration must be removed
    // before its node is destroyed.
    if (registration.node != nullptr && !registration.node->isRunning()) continue;
    if (offer(registration)) return;
  }
}

void EventDispatcher::dispatchEvent(Event* event) {
  if (event == nullptr) return;
  // Fresh node order for events that start something; moves follow the earlier order.
  bool freshOrder = true;
  if (event->getType() == Event::Type::TOUCH) {
    // ENDED and CANCELLED count as followers like MOVED: a touch keeps the order its BEGAN was
    // given, unless an addition marked the list for sorting in between.
    freshOrder = static_cast<EventTouch*>(event)->getEventCode() == EventTouch::EventCode::BEGAN;
  } else if (event->getType() == Event::Type::MOUSE) {
    freshOrder = static_cast<EventMouse*>(event)->getMouseEventType() != EventMouse::MouseEventType::MOUSE_MOVE;
  }
  // Not while a dispatch walks a list: its indices must hold.
  if (dispatchDepth_ == 0) sortList(listFor(listenerTypeFor(event->getType())), freshOrder);

  ++dispatchDepth_;
  switch (event->getType()) {
    case Event::Type::TOUCH:
      dispatchTouchEvent(static_cast<EventTouch*>(event));
      break;
    case Event::Type::MOUSE: {
      auto* mouse = static_cast<EventMouse*>(event);
      forEachListener(listFor(EventListener::Type::MOUSE), [mouse](Registration& r) {
        auto* listener = static_cast<EventListenerMouse*>(r.listener.get());
        const EventListenerMouse::MouseCallback* callback = nullptr;
        switch (mouse->getMouseEventType()) {
          case EventMouse::MouseEventType::MOUSE_DOWN:
            callback = &listener->onMouseDown;
            break;
          case EventMouse::MouseEventType::MOUSE_UP:
            callback = &listener->onMouseUp;
            break;
          case EventMouse::MouseEventType::MOUSE_MOVE:
            callback = &listener->onMouseMove;
            break;
          case EventMouse::MouseEventType::MOUSE_SCROLL:
            callback = &listener->onMouseScroll;
            break;
        }
        if (*callback) (*callback)(mouse);
        // Returning false keeps the walk going: mouse, keyboard and acceleration events reach
        // every live listener, and only touches can be swallowed.
        return false;
      });
      break;
    }
    case Event::Type::KEYBOARD: {
      auto* key = static_cast<EventKeyboard*>(event);
      forEachListener(listFor(EventListener::Type::KEYBOARD), [key](Registration& r) {
        auto* listener = static_cast<EventListenerKeyboard*>(r.listener.get());
        const EventListenerKeyboard::KeyCallback& callback =
            key->isPressed() ? listener->onKeyPressed : listener->onKeyReleased;
        if (callback) callback(key->getKeyCode(), key);
        return false;
      });
      break;
    }
    case Event::Type::ACCELERATION: {
      auto* accelerationEvent = static_cast<EventAcceleration*>(event);
      forEachListener(listFor(EventListener::Type::ACCELERATION), [accelerationEvent](Registration& r) {
        auto* listener = static_cast<EventListenerAcceleration*>(r.listener.get());
        // Each listener gets its own copy, as the callback takes a pointer it may write through; a
        // change made by one does not reach the next.
        Acceleration acceleration = accelerationEvent->getAcceleration();
        if (listener->onAccelerationEvent) listener->onAccelerationEvent(&acceleration, accelerationEvent);
        return false;
      });
      break;
    }
  }
  --dispatchDepth_;
  // A callback may dispatch another event, which ends at depth 1 or more. The outer walk still
  // needs its list unchanged then, so only the return to 0 applies the waiting changes.
  if (dispatchDepth_ == 0) finishDispatch();
}

// Walks the whole list once per touch, so swallowing one touch does not hide the others in the
// same event. BEGAN is offered to each listener in turn, and a true result claims the touch; later
// codes go to claimants only. If the first of two listeners claims and swallows a touch, the
// second never sees its BEGAN, holds no claim, and so gets no MOVED or ENDED for it either.
void EventDispatcher::dispatchTouchEvent(EventTouch* event) {
  ListenerList& list = listFor(EventListener::Type::TOUCH_ONE_BY_ONE);
  EventTouch::EventCode code = event->getEventCode();
  for (Touch* touch : event->getTouches()) {
    forEachListener(list, [&](Registration& r) {
      auto* listener = static_cast<EventListenerTouchOneByOne*>(r.listener.get());
      if (code == EventTouch::EventCode::BEGAN) {
        if (!listener->onTouchBegan || !listener->onTouchBegan(touch, event)) return false;
        // A listener that removed itself in its callback claims nothing.
        if (r.removed) return false;
        listener->claim(touch);
        return listener->isSwallowTouches();
      }
      if (!listener->hasClaimed(touch)) return false;
      // Read first: the callback may change it or remove the listener.
      bool swallow = listener->isSwallowTouches();
      if (code == EventTouch::EventCode::MOVED) {
        if (listener->onTouchMoved) listener->onTouchMoved(touch, event);
      } else {
        // The claim goes before the callback, so code reached from the callback finds this touch
        // already finished for the listener.
        listener->dropClaim(touch);
        const EventListenerTouchOneByOne::TouchCallback& callback =
            code == EventTouch::EventCode::ENDED ? listener->onTouchEnded : listener->onTouchCancelled;
        if (callback) callback(touch, event);
      }
      return swallow;
    });
  }
}

void EventDispatcher::finishDispatch() {
  // Released at the end, when the lists are whole: a listener's end may reach this dispatcher.
  std::vector<RefPtr<EventListener>> released;
  if (removedDuringDispatch_) {
    removedDuringDispatch_ = false;
    for (ListenerList& list : lists_) {
      for (Registration& registration : list) {
        // Moving the reference out leaves an empty entry, which the erase below takes away without
        // ending a listener while the list is being rearranged.
        if (registration.removed) released.push_back(std::move(registration.listener));
      }
      std::erase_if(list, [](const Registration& r) { return r.removed; });
    }
  }
  for (Registration& registration : pending_) {
    // Read before the move on the next line, which takes the listener out of this registration.
    EventListener::Type type = registration.listener->getType();
    listFor(type).push_back(std::move(registration));
    listDirty_[static_cast<int>(type)] = true;
  }
  pending_.clear();
}

// --- The window's input ---

void EventDispatcher::onKey(KeyCode code, bool pressed) {
  EventKeyboard event(code, pressed);
  dispatchEvent(&event);
}

void EventDispatcher::dispatchMouseTouch(EventTouch::EventCode code) {
  EventTouch event(code, mouseTouches_);
  dispatchEvent(&event);
}

void EventDispatcher::onMouseButton(MouseButton button, bool pressed, const Vec2& locationInView) {
  Vec2 location = services().convertToGL(locationInView);
  if (button == MouseButton::LEFT) {
    // mouseTouchDown_ pairs the touch events: a second press without a release starts no new
    // touch, and a release without a press ends none. The mouse event further down is sent in
    // either case.
    if (pressed && !mouseTouchDown_) {
      mouseTouchDown_ = true;
      mouseTouch_.begin(0, locationInView, location);
      dispatchMouseTouch(EventTouch::EventCode::BEGAN);
    } else if (!pressed && mouseTouchDown_) {
      mouseTouchDown_ = false;
      // The touch is brought to the point of release first, so ENDED reports that location even if
      // no move came before it.
      mouseTouch_.moveTo(locationInView, location);
      dispatchMouseTouch(EventTouch::EventCode::ENDED);
    }
  }
  EventMouse event(pressed ? EventMouse::MouseEventType::MOUSE_DOWN : EventMouse::MouseEventType::MOUSE_UP,
                   locationInView, location);
  event.setMouseButton(button);
  dispatchEvent(&event);
}

void EventDispatcher::onMouseMove(const Vec2& locationInView) {
  Vec2 location = services().convertToGL(locationInView);
  // Moves with the button up produce no touch event. With it down, touch listeners hear the move
  // before mouse listeners do, the same order as for buttons.
  if (mouseTouchDown_) {
    mouseTouch_.moveTo(locationInView, location);
    dispatchMouseTouch(EventTouch::EventCode::MOVED);
  }
  EventMouse event(EventMouse::MouseEventType::MOUSE_MOVE, locationInView, location);
  dispatchEvent(&event);
}

void EventDispatcher::onMouseScroll(float scrollX, float scrollY, const Vec2& locationInView) {
  EventMouse event(EventMouse::MouseEventType::MOUSE_SCROLL, locationInView, services().convertToGL(locationInView));
  event.setScrollData(scrollX, scrollY);
  dispatchEvent(&event);
}

}  // namespace engine
