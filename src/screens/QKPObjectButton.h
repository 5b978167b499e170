// The runtime object of every button model on an interface screen or over the game field: a
// menu item that its screen puts alone into a menu. Besides the engine's item it plays the
// model's click and release sounds, shows itself only on some showings of its screen
// ("Interval"), runs a script's click handler, drives the model's animated transform, opacity
// and scripted press ("Touch Emulation"), and fades out after "Autohide". Main thread only.
#pragma once

#include <functional>
#include <memory>

#include "app/sound/QKSoundController.h"
#include "engine/base/RefPtr.h"
#include "engine/math/Vec2.h"
#include "engine/ui/MenuItem.h"
#include "screens/QKScreenSeams.h"
#include "script/host/QKScriptLiveTable.h"

namespace engine {
class Action;
}  // namespace engine

class QKModelObjectButton;
class QKModelSpriteContainer;

class QKPObjectButton : public engine::MenuItemSprite, public QKMuteButton {
 public:
  using Handler = std::function<void(QKPObjectButton* button)>;

  // The button of a button model for this showing of its screen, autoreleased; null when the
  // interval rule leaves it out. `target` is the screen that receives the clicks of power-up and
  // purchase buttons.
  static QKPObjectButton* createFromModel(const std::shared_ptr<QKModelObjectButton>& model, engine::Ref* target);
  // A plain button of the three images (selected and disabled may be null), autoreleased.
  static QKPObjectButton* create(engine::Node* normal, engine::Node* selected, engine::Node* disabled);

  // The three images of a button: the normal one of "Image" (a transparent 100 × 100 touch area
  // without it), the selected one of "Image Selected" or else "Image" greyed, and "Image"
  // darkened as the disabled one (none without "Image").
  struct Images {
    engine::RefPtr<engine::Node> normal;
    engine::RefPtr<engine::Node> selected;
    engine::RefPtr<engine::Node> disabled;
  };
  static Images makeImages(const std::shared_ptr<QKModelSpriteContainer>& image,
                           const std::shared_ptr<QKModelSpriteContainer>& imageSelected);

  // A new button of a kind, initialised with the images and autoreleased; null when the images
  // cannot be taken.
  template <class Button>
  static Button* createKind(engine::Node* normal, engine::Node* selected, engine::Node* disabled) {
    auto* button = new Button();
    if (!button->initWithNormalSprite(normal, selected, disabled)) {
      button->release();
      return nullptr;
    }
    button->autorelease();
    return button;
  }
  // A new button of a kind without images yet, autoreleased (it makes them from its model).
  template <class Button>
  static Button* createBare() {
    auto* button = new Button();
    button->autorelease();
    return button;
  }
  // Stores the model and carries it as the node's user object.
  virtual void setModel(const std::shared_ptr<QKModelObjectButton>& model);
  const std::shared_ptr<QKModelObjectButton>& model() const { return model_; }
  virtual void resetAnimationTime() { animationTime_ = 0.0f; }
  virtual void setAutohideDelay(float seconds) { autohideDelay_ = seconds; }
  virtual void setAnimationPhase(int phase) { animationPhase_ = phase; }

  // Only records the wish; update shows the node when it is wished and the model is not hidden.
  void setVisible(bool visible) override { visibleRequested_ = visible; }
  void update(float dt) override;
  void activate() override;
  void selected() override;
  // A disabled button takes no release: it stays pressed and remembers the release it missed.
  void unselected() override;
  // Enabled again after a missed release, the button is drawn and acts as released; one whose
  // key (or touch) still holds it missed no release and stays pressed.
  void setEnabled(bool enabled) override;

  // The script's click handler, run on activation (replaces an earlier one).
  void setScriptClickHandler(std::unique_ptr<QKScriptFunctionRef> handler);
  // Called at the end of selected and unselected.
  void setPressHandlers(Handler press, Handler release);
  // A control held down (by its key or a touch) whose press its world no longer acts on: drawn
  // released, its release handler run, without a click; its key's release does nothing more.
  void letGoOfPress();
  void menuItemSetTarget(const engine::ccMenuCallback& callback) { setCallback(callback); }
  // As a mute button: the image of the state only, and the click's action.
  void showSelected(bool selected) override;
  void setClickAction(std::function<void()> action) override;

  float animationTime() const { return animationTime_; }
  bool isFadeStarted() const { return fadeStarted_; }

 protected:
  QKPObjectButton();
  ~QKPObjectButton() override;

  // The model's click sound (else its release sound) once, as an effect.
  void playSound(bool clickSound);
  int animationPhase() const { return animationPhase_; }

 private:
  void applyTransform();

  Handler pressHandler_;
  Handler releaseHandler_;
  float autohideDelay_ = 0.0f;
  float animationTime_ = 0.0f;
  bool fadeStarted_ = false;
  int animationPhase_ = 0;
  std::shared_ptr<QKModelObjectButton> model_;
  bool emulatedPressed_ = false;
  bool releaseMissed_ = false;
  bool visibleRequested_ = true;
  std::unique_ptr<QKScriptFunctionRef> scriptClick_;
  engine::Vec2 lastPosition_;
  float lastRotation_ = 0.0f;
  engine::Vec2 lastScale_;
  engine::Action* fadeAction_ = nullptr;  // retained
  QKScriptLiveToken liveToken_{this};     // scripts' "Button" handles die with the button
};
