#include "engine/ui/Menu.h"

#include "engine/2d/Camera.h"
#include "engine/core/Services.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListenerTouchOneByOne.h"
#include "engine/events/Touch.h"
#include "engine/ui/MenuItem.h"

namespace engine {
namespace {

// True when the window point (view coordinates) shows a point of the item's content
// box through a camera that draws the item.
bool isOnItem(const MenuItem* item, const Vec2& locationInView) {
  const Rect box(Vec2::ZERO, item->getContentSize());
  if (item->getScene() == nullptr) {
    return box.containsPoint(item->convertToNodeSpace(services().convertToGL(locationInView)));
  }
  for (const Camera* camera : Camera::camerasDrawing(*item)) {
    const std::optional<Vec2> hit = camera->unprojectOntoNode(*item, locationInView);
    if (hit && box.containsPoint(*hit)) return true;
  }
  return false;
}

}  // namespace

Menu* Menu::create(bool swallowTouches) {
  auto* menu = new Menu();
  menu->initWithSwallowTouches(swallowTouches);
  menu->autorelease();
  return menu;
}

bool Menu::initWithSwallowTouches(bool swallowTouches) {
  Layer::init();
  touchListener_.reset(EventListenerTouchOneByOne::create());
  touchListener_->setSwallowTouches(swallowTouches);
  touchListener_->onTouchBegan = [this](Touch* touch, Event* event) { return onTouchBegan(touch, event); };
  touchListener_->onTouchMoved = [this](Touch* touch, Event* event) { onTouchMoved(touch, event); };
  touchListener_->onTouchEnded = [this](Touch* touch, Event* event) { onTouchEnded(touch, event); };
  touchListener_->onTouchCancelled = [this](Touch* touch, Event* event) { onTouchCancelled(touch, event); };
  return true;
}

bool Menu::isSwallowTouches() const { return touchListener_ && touchListener_->isSwallowTouches(); }

// Registered only while running (a running menu is held by its parent), so the
// dispatcher never holds a listener of a menu that is gone.
void Menu::onEnter() {
  Layer::onEnter();
  getEventDispatcher()->addEventListenerWithSceneGraphPriority(touchListener_.get(), this);
}

void Menu::onExit() {
  // A touch being tracked ends here without activating anything.
  if (state_ == State::TRACKING_TOUCH) onTouchCancelled(nullptr, nullptr);
  getEventDispatcher()->removeEventListener(touchListener_.get());
  Layer::onExit();
}

void Menu::removeChild(Node* child, bool cleanup) {
  if (selectedItem_.get() == child) selectedItem_.reset();
  Layer::removeChild(child, cleanup);
}

void Menu::removeAllChildrenWithCleanup(bool cleanup) {
  selectedItem_.reset();
  Layer::removeAllChildrenWithCleanup(cleanup);
}

bool Menu::isShownWithAncestors() const {
  for (const Node* node = this; node != nullptr; node = node->getParent()) {
    if (!node->isVisible()) return false;
  }
  return true;
}

MenuItem* Menu::itemForTouch(const Touch* touch) {
  sortAllChildren();
  // The last child is drawn on top.
  const std::vector<Node*>& children = getChildren();
  for (auto child = children.rbegin(); child != children.rend(); ++child) {
    auto* item = dynamic_cast<MenuItem*>(*child);
    if (item != nullptr && item->isVisible() && item->isEnabled() && isOnItem(item, touch->getLocationInView())) {
      return item;
    }
  }
  return nullptr;
}

bool Menu::onTouchBegan(Touch* touch, Event* /*event*/) {
  if (state_ != State::WAITING || !enabled_ || !isShownWithAncestors()) return false;
  MenuItem* item = itemForTouch(touch);
  if (item == nullptr) return false;
  selectedItem_.reset(item);
  state_ = State::TRACKING_TOUCH;
  // Held: the item's handlers may remove the menu.
  RefPtr<Menu> keep(this);
  item->selected();
  return true;
}

void Menu::onTouchMoved(Touch* touch, Event* /*event*/) {
  if (state_ != State::TRACKING_TOUCH) return;
  MenuItem* item = itemForTouch(touch);
  if (item == selectedItem_.get()) return;
  RefPtr<Menu> keep(this);
  RefPtr<MenuItem> previous = std::move(selectedItem_);
  selectedItem_.reset(item);
  if (previous) previous->unselected();
  if (item != nullptr) item->selected();
}

void Menu::onTouchEnded(Touch* touch, Event* event) {
  if (state_ != State::TRACKING_TOUCH) return;
  RefPtr<Menu> keep(this);
  // The release point decides, should it differ from the last move.
  onTouchMoved(touch, event);
  state_ = State::WAITING;
  RefPtr<MenuItem> item = std::move(selectedItem_);
  if (item) {
    item->unselected();
    item->activate();
  }
}

void Menu::onTouchCancelled(Touch* /*touch*/, Event* /*event*/) {
  if (state_ != State::TRACKING_TOUCH) return;
  state_ = State::WAITING;
  RefPtr<MenuItem> item = std::move(selectedItem_);
  if (item) item->unselected();
}

}  // namespace engine
