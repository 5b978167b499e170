// A menu: the layer that turns touches into the selection and activation of its items.
#pragma once

#include "engine/2d/Layer.h"
#include "engine/base/RefPtr.h"

namespace engine {

class Event;
class EventListenerTouchOneByOne;
class MenuItem;
class Touch;

// The menu claims a touch that begins on one of its items while the menu is enabled and
// it and all its ancestors are visible; the item must be visible and enabled. The item
// is selected; as the touch moves, the item under it is selected instead (the old one
// unselected); when the touch ends, the item under it is unselected and activated.
//
// Where an item lies on screen is found through the cameras of its scene that draw it,
// so items under an interface camera offset from the world are hit where they show.
// Menus are offered touches in drawing order (the topmost first), before the listeners
// with a fixed priority of 0 or more, and only while they are in the running scene.
class Menu : public Layer {
 public:
  // swallowTouches: a touch the menu claims reaches no listener after it (a button
  // blocks the touch from what lies under it). Autoreleased.
  static Menu* create(bool swallowTouches);
  bool initWithSwallowTouches(bool swallowTouches);

  bool isSwallowTouches() const;
  // A disabled menu claims no touch.
  void setEnabled(bool enabled) { enabled_ = enabled; }
  bool isEnabled() const { return enabled_; }

  void onEnter() override;
  void onExit() override;
  void removeChild(Node* child, bool cleanup = true) override;
  void removeAllChildrenWithCleanup(bool cleanup) override;

 protected:
  Menu() = default;
  ~Menu() override = default;

 private:
  enum class State { WAITING, TRACKING_TOUCH };

  bool onTouchBegan(Touch* touch, Event* event);
  void onTouchMoved(Touch* touch, Event* event);
  void onTouchEnded(Touch* touch, Event* event);
  void onTouchCancelled(Touch* touch, Event* event);
  // The topmost visible, enabled item under the touch, or null.
  MenuItem* itemForTouch(const Touch* touch);
  bool isShownWithAncestors() const;

  RefPtr<EventListenerTouchOneByOne> touchListener_;
  RefPtr<MenuItem> selectedItem_;
  State state_ = State::WAITING;
  bool enabled_ = true;
};

}  // namespace engine
