// The character selector of an interface screen: a horizontal carousel of every character of
// the project, in the order of the model controller's character list. Dragging or tapping
// brings a character to the centre; an unlocked character in the centre becomes the save
// data's selected character. A locked one shows its price and an unlock button, and a pulsing
// suggestion button offers a random locked character the player can already afford. An index
// outside the character list is no selection: nothing is centred, shown or unlocked. Main
// thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/input/QKInputHandler.h"
#include "engine/2d/Node.h"
#include "engine/math/Vec2.h"

namespace engine {
class LabelBMFont;
class MenuItemSprite;
}  // namespace engine

class QKModelAnimation;
class QKModelAssetCharacter;
class QKModelObjectCharacterSelector;
class QKSound;

class QKPObjectCharacterSelector : public engine::Node, public QKPObjectTouchHandler {
 public:
  // The three icon nodes of one character; each may be null.
  struct CharacterNodes {
    engine::Node* regular = nullptr;
    engine::Node* selected = nullptr;
    engine::Node* locked = nullptr;
  };

  // Initialised from the model, autoreleased, placed at the model's randomised position and
  // rotation; null for an empty model.
  static QKPObjectCharacterSelector* create(const std::shared_ptr<QKModelObjectCharacterSelector>& model);

  void update(float dt) override;
  bool onTouchBegan(engine::Touch* touch, engine::Event* event) override;
  void onTouchMoved(engine::Touch* touch, engine::Event* event) override;
  void onTouchEnded(engine::Touch* touch, engine::Event* event) override;

  // Shows the price and name of the character and selects it in the save data when unlocked.
  void showCharacter(int index);
  void setCurrentIndex(int index);
  // Starts the unlock of the character by its payment kind.
  void unlockCharacter(int index);
  // Unlocks and selects the centred character (a rewarded video's reward, a web link's end).
  void completeUnlock();
  // The purchase bridge's answer to an in-app unlock.
  void purchaseDidComplete(const std::string& productId);
  // Shows the right icon of every character.
  void refreshIcons();
  // Picks and pulses the suggestion button.
  void updateSuggestion(float dt);
  // The screen's animation phase; the animation time starts again.
  void setAnimationPhase(int phase);

  // The unlock button's and the suggestion button's clicks.
  void unlockClicked();
  void suggestionClicked();

  int currentIndex() const { return current_; }
  float scroll() const { return scroll_; }
  float target() const { return target_; }
  float velocity() const { return velocity_; }
  // The character offered by the suggestion button; -1 none yet, -2 used.
  int suggested() const { return suggested_; }
  bool isWebUnlockPending() const { return webUnlockPending_; }
  const std::vector<CharacterNodes>& characterNodes() const { return characterNodes_; }
  engine::LabelBMFont* priceLabel() const { return priceLabel_; }
  engine::LabelBMFont* nameLabel() const { return nameLabel_; }
  engine::MenuItemSprite* unlockItem() const { return unlockItem_; }
  engine::Node* unlockAnimation() const { return unlockAnimation_; }
  engine::MenuItemSprite* suggestionItem() const { return suggestionItem_; }

 protected:
  QKPObjectCharacterSelector();
  ~QKPObjectCharacterSelector() override;

 private:
  bool initWithModel(const std::shared_ptr<QKModelObjectCharacterSelector>& model);
  void makeLabels();
  void makeSuggestionButton();
  void makeUnlockButton();
  // A child node of the animation when it has an image entry, else null.
  engine::Node* addAnimationNode(const std::shared_ptr<QKModelAnimation>& animation);
  // The touch area, in node space: 100 × 100 scaled by the model, centred on the origin.
  bool isInTouchArea(const engine::Vec2& location) const;
  bool isUnlocked(int index) const;
  // The character at the index, or null.
  const QKModelAssetCharacter* characterAt(int index) const;
  int characterCount() const { return static_cast<int>(characterNodes_.size()); }
  // Unlocks and selects the centred character, plays the yes sound and saves.
  void unlockCurrent();
  void playSound(const std::unique_ptr<QKSound>& sound);

  std::vector<CharacterNodes> characterNodes_;
  // The characters in list order, taken once; and the suggestion's candidates, kept to be
  // refilled without allocating every frame.
  std::vector<std::shared_ptr<QKModelAssetCharacter>> characters_;
  std::vector<int> candidates_;
  std::shared_ptr<QKModelObjectCharacterSelector> model_;
  float scroll_ = 0.0f;
  float target_ = 0.0f;
  int current_ = 0;
  int lastSelected_ = 0;
  int suggested_ = -1;
  bool touching_ = false;
  bool webUnlockPending_ = false;
  int webUnlockCountdown_ = 0;
  engine::LabelBMFont* priceLabel_ = nullptr;         // a child
  engine::LabelBMFont* nameLabel_ = nullptr;          // a child
  engine::MenuItemSprite* unlockItem_ = nullptr;      // in a child menu
  engine::Node* unlockAnimation_ = nullptr;           // a child
  engine::MenuItemSprite* suggestionItem_ = nullptr;  // in a child menu
  float pulsePhase_ = 0.0f;
  float velocity_ = 0.0f;
  engine::Vec2 suggestionScale_;
  float animationTime_ = 0.0f;
  int animationPhase_ = 0;
  std::unique_ptr<QKSound> yesSound_;
  std::unique_ptr<QKSound> noSound_;
};
