// The button of one character ("Character", a character model's id): it shows the character's
// icon for its state (locked, unlocked, selected), unlocks a locked character by its payment
// kind and selects an unlocked one. With "Show When Selected" and an image it only shows while
// a selector on the current screen centres its locked character. Main thread only.
#pragma once

#include <memory>

#include "screens/QKPObjectButton.h"

class QKModelAssetCharacter;

class QKPObjectButtonUnlockCharacter : public QKPObjectButton {
 public:
  // The states of the character as the button shows them.
  enum State : int { kStateNone = 0, kStateUnlocked = 1, kStateLocked = 2, kStateSelected = 3 };

  // Finds the character and makes the button's image and the character's icons.
  void setModel(const std::shared_ptr<QKModelObjectButton>& model) override;
  void update(float dt) override;
  void activate() override;

  void unlockCharacter(int index);
  // Unlocks, selects and saves the character, and shows it selected.
  void completeUnlock();

  int state() const { return state_; }
  int characterIndex() const { return characterIndex_; }
  engine::Node* imageNode() const { return imageNode_; }
  engine::Node* regularNode() const { return regularNode_; }
  engine::Node* lockedNode() const { return lockedNode_; }
  engine::Node* selectedNode() const { return selectedNode_; }

 protected:
  friend class QKPObjectButton;
  QKPObjectButtonUnlockCharacter() = default;

 private:
  // A hidden child node of the animation at the button's centre, or null.
  engine::Node* addIcon(const std::shared_ptr<QKModelAnimation>& animation);
  // Shows the nodes of the state.
  void showState(int state);

  engine::Node* regularNode_ = nullptr;   // a child
  engine::Node* lockedNode_ = nullptr;    // a child
  engine::Node* selectedNode_ = nullptr;  // a child
  engine::Node* imageNode_ = nullptr;     // the normal image
  int state_ = kStateNone;
  int characterIndex_ = 0;
  bool webUnlockPending_ = false;
  int webUnlockCountdown_ = 0;
};
