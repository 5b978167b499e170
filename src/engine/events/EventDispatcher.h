// Hands events to the listeners registered for them, in a fixed order; turns the
// window's input into events.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/base/RefPtr.h"
#include "engine/events/EventListener.h"
#include "engine/events/EventTouch.h"
#include "engine/events/SceneGraphOrder.h"
#include "engine/events/Touch.h"
#include "engine/platform/InputHandler.h"

namespace engine {

class Event;
class Node;

// The director's dispatcher, installed as its view's input handler. Main thread only.
//
// Order: listeners with a negative fixed priority, then listeners registered with a node
// (the node drawn on top first: a later camera, then a higher global z, then later in
// the scene's visit), then listeners with a fixed priority of 0 or more. Among fixed
// priorities the lower comes first, and equal priorities keep the order of registration.
//
// Listeners may be added and removed inside a callback: a listener removed during a
// dispatch gets nothing more, not even later in that dispatch; one added during a
// dispatch first hears the next event.
//
// The window's input: the left mouse button is a single touch (id 0) that moves while the
// button is held; every button, move and wheel turn is also a mouse event; keys are
// keyboard events. Locations arrive in view coordinates and are also given in GL
// coordinates (y up from the bottom of the window area, design points).
class EventDispatcher final : public Ref, public InputHandler {
 public:
  EventDispatcher() = default;

  // Retains the listener. A listener registered already, or null, is refused with a log line.
  void addEventListenerWithFixedPriority(EventListener* listener, int fixedPriority);
  // Retains the listener, not the node. The listener is offered events only while the node
  // is in the running scene; remove it before the node goes (nodes do so in onExit).
  void addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node);
  // Releases the listener; a listener that is not registered is ignored.
  void removeEventListener(EventListener* listener);
  void removeAllEventListeners();

  // Offers the event to the listeners of its kind. A touch event goes to touch listeners
  // as their claims say (see EventListenerTouchOneByOne).
  void dispatchEvent(Event* event);

  // The window's input (InputHandler).
  void onKey(KeyCode code, bool pressed) override;
  void onMouseButton(MouseButton button, bool pressed, const Vec2& locationInView) override;
  void onMouseMove(const Vec2& locationInView) override;
  void onMouseScroll(float scrollX, float scrollY, const Vec2& locationInView) override;

 private:
  static constexpr int kListenerTypeCount = 4;

  struct Registration {
    RefPtr<EventListener> listener;
    Node* node = nullptr;  // set for the scene-graph order, else the fixed priority holds
    int fixedPriority = 0;
    std::uint64_t sequence = 0;
    SceneGraphOrder::Key key = SceneGraphOrder::kBottom;
    bool removed = false;
  };
  using ListenerList = std::vector<Registration>;

  ~EventDispatcher() override;

  // A removed listener forgets the touches it claimed.
  static void dropTouchClaims(EventListener* listener);
  void addRegistration(Registration registration);
  ListenerList& listFor(EventListener::Type type) { return lists_[static_cast<int>(type)]; }
  void sortList(ListenerList& list, bool refreshSceneGraph);
  void dispatchTouchEvent(EventTouch* event);
  // Calls `offer` for each live listener of the list in order, until it returns true.
  template <typename Offer>
  void forEachListener(ListenerList& list, Offer offer);
  void finishDispatch();
  void dispatchMouseTouch(EventTouch::EventCode code);

  ListenerList lists_[kListenerTypeCount];
  bool listDirty_[kListenerTypeCount] = {};
  std::vector<Registration> pending_;  // added during a dispatch
  int dispatchDepth_ = 0;
  bool removedDuringDispatch_ = false;
  std::uint64_t nextSequence_ = 0;

  Touch mouseTouch_;
  Touch* mouseTouches_[1] = {&mouseTouch_};
  bool mouseTouchDown_ = false;
};

}  // namespace engine
