// Menu items: the buttons a Menu turns touches into selection and activation for.
#pragma once

#include <functional>

#include "engine/2d/Node.h"

namespace engine {

// Called with the item that was activated.
using ccMenuCallback = std::function<void(Ref* sender)>;

// An item is selected while a touch that began on it stays on it, and activated when that
// touch ends on it. Its opacity and colour pass on to its children (its images).
class MenuItem : public Node {
 public:
  // An item without images (a touch area of its content size). Autoreleased.
  static MenuItem* create(const ccMenuCallback& callback = nullptr);
  bool initWithCallback(const ccMenuCallback& callback);

  // Runs the callback when the item is enabled.
  virtual void activate();
  // The item shows that a touch is on it.
  virtual void selected();
  virtual void unselected();
  bool isSelected() const { return selected_; }

  virtual void setEnabled(bool enabled);
  bool isEnabled() const { return enabled_; }

  void setCallback(const ccMenuCallback& callback) { callback_ = callback; }
  // Calls target->selector(item) on activation; the target is not retained.
  template <typename T>
  void setTarget(T* target, void (T::*selector)(Ref*)) {
    callback_ = [target, selector](Ref* sender) { (target->*selector)(sender); };
  }

 protected:
  MenuItem() = default;
  ~MenuItem() override = default;

 private:
  ccMenuCallback callback_;
  bool enabled_ = true;
  bool selected_ = false;
};

// An item shown by image nodes: the normal image, and optionally one while selected and
// one while disabled. The images become its children, placed to fill its content box,
// which takes the normal image's size.
class MenuItemSprite : public MenuItem {
 public:
  // Autoreleased; null without a normal image.
  static MenuItemSprite* create(Node* normalImage, Node* selectedImage, Node* disabledImage = nullptr);
  static MenuItemSprite* create(Node* normalImage, Node* selectedImage, Node* disabledImage,
                                const ccMenuCallback& callback);

  // Replaces the images and keeps the callback (an item may be initialised again).
  bool initWithNormalSprite(Node* normalImage, Node* selectedImage, Node* disabledImage);
  bool initWithNormalSprite(Node* normalImage, Node* selectedImage, Node* disabledImage,
                            const ccMenuCallback& callback);

  Node* getNormalImage() const { return normalImage_; }
  Node* getSelectedImage() const { return selectedImage_; }
  Node* getDisabledImage() const { return disabledImage_; }
  // Null removes the selected or disabled image; the normal one cannot be removed.
  void setNormalImage(Node* image);
  void setSelectedImage(Node* image);
  void setDisabledImage(Node* image);

  void selected() override;
  void unselected() override;
  void setEnabled(bool enabled) override;

 protected:
  MenuItemSprite() = default;
  ~MenuItemSprite() override = default;

 private:
  void replaceImage(Node*& slot, Node* image);
  // Shows the one image that fits the item's state.
  void updateImagesVisibility();

  // Children of the item (held by the child list).
  Node* normalImage_ = nullptr;
  Node* selectedImage_ = nullptr;
  Node* disabledImage_ = nullptr;
};

}  // namespace engine
