/*
 * Keeps the enabled and selected state of a button, runs its callback, and shows the image node
 * that matches the state. The base item only stores flags; the sprite item overrides each state
 * change to call the base first and then choose the image again from the flags. Its image pointers
 * are plain, so replaceImage keeps them in step with the child list that owns the nodes.
 */
#include "engine/ui/MenuItem.h"

namespace engine {

// --- MenuItem ---

MenuItem* MenuItem::create(const ccMenuCallback& callback) {
  auto* item = new MenuItem();
  item->initWithCallback(callback);
  item->autorelease();
  return item;
}

bool MenuItem::initWithCallback(const ccMenuCallback& callback) {
  setAnchorPoint(Vec2(0.5f, 0.5f));
  callback_ = callback;
  // A button fades and tints as one: its images follow it.
  setCascadeOpacityEnabled(true);
  setCascadeColorEnabled(true);
  return true;
}

void MenuItem::activate() {
  if (!enabled_ || !callback_) return;
  // Held: the callback may remove the item from its menu.
  RefPtr<MenuItem> keep(this);
  // A copy: the callback may replace itself.
  ccMenuCallback callback = callback_;
  callback(this);
}

void MenuItem::selected() { selected_ = true; }

void MenuItem::unselected() { selected_ = false; }

void MenuItem::setEnabled(bool enabled) { enabled_ = enabled; }

// --- MenuItemSprite ---

MenuItemSprite* MenuItemSprite::create(Node* normalImage, Node* selectedImage, Node* disabledImage) {
  return create(normalImage, selectedImage, disabledImage, nullptr);
}

MenuItemSprite* MenuItemSprite::create(Node* normalImage, Node* selectedImage, Node* disabledImage,
                                       const ccMenuCallback& callback) {
  auto* item = new MenuItemSprite();
  if (!item->initWithNormalSprite(normalImage, selectedImage, disabledImage, callback)) {
    // Drops the reference from new, which destroys the item; autorelease has not been reached.
    item->release();
    return nullptr;
  }
  item->autorelease();
  return item;
}

bool MenuItemSprite::initWithNormalSprite(Node* normalImage, Node* selectedImage, Node* disabledImage,
                                          const ccMenuCallback& callback) {
  setCallback(callback);
  return initWithNormalSprite(normalImage, selectedImage, disabledImage);
}

bool MenuItemSprite::initWithNormalSprite(Node* normalImage, Node* selectedImage, Node* disabledImage) {
  // Tested before anything changes, so a refused second initialisation leaves the present images
  // in place.
  if (normalImage == nullptr) return false;
  setAnchorPoint(Vec2(0.5f, 0.5f));
  setCascadeOpacityEnabled(true);
  setCascadeColorEnabled(true);
  setNormalImage(normalImage);
  setSelectedImage(selectedImage);
  setDisabledImage(disabledImage);
  return true;
}

void MenuItemSprite::replaceImage(Node*& slot, Node* image) {
  // Without this, setting the same image again would remove it from the child list, and perhaps
  // destroy it, before adding it back.
  if (image == slot) return;
  if (slot != nullptr) removeChild(slot, true);
  slot = image;
  if (image != nullptr) {
    addChild(image);
    image->setAnchorPoint(Vec2::ZERO);
    image->setPosition(Vec2::ZERO);
  }
  // A new image brings its own visibility, so two could show at once until the choice is made
  // again.
  updateImagesVisibility();
}

void MenuItemSprite::setNormalImage(Node* image) {
  if (image == nullptr) return;
  replaceImage(normalImage_, image);
  // Also runs when the same image is set again, which picks up a changed size.
  setContentSize(image->getContentSize());
}

void MenuItemSprite::setSelectedImage(Node* image) { replaceImage(selectedImage_, image); }

void MenuItemSprite::setDisabledImage(Node* image) { replaceImage(disabledImage_, image); }

// Disabled outranks selected. A disabled item that is selected but has no disabled image shows the
// normal one, not the selected one.
void MenuItemSprite::updateImagesVisibility() {
  Node* shown = normalImage_;
  if (!isEnabled()) {
    if (disabledImage_ != nullptr) shown = disabledImage_;
  } else if (isSelected() && selectedImage_ != nullptr) {
    shown = selectedImage_;
  }
  for (Node* image : {normalImage_, selectedImage_, disabledImage_}) {
    if (image != nullptr) image->setVisible(image == shown);
  }
}

void MenuItemSprite::selected() {
  MenuItem::selected();
  updateImagesVisibility();
}

void MenuItemSprite::unselected() {
  MenuItem::unselected();
  updateImagesVisibility();
}

// The selected flag is left alone, so an item enabled again while still selected goes back to its
// selected image.
void MenuItemSprite::setEnabled(bool enabled) {
  MenuItem::setEnabled(enabled);
  updateImagesVisibility();
}

}  // namespace engine
