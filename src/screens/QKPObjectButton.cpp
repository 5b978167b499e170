/*
 * Builds a menu button from a button model and then lets the model drive it frame by frame.
 * createFromModel applies the showing interval, picks a button class by the model's type, makes
 * the images and hands the model over through the virtual setModel. From then on update advances
 * one clock, animationTime_, and reads position, rotation, scale, opacity and scripted presses
 * from the model at that time. A scripted press runs the same selected, unselected and activate as
 * a touch, so sounds and handlers behave alike.
 */
#include "screens/QKPObjectButton.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "app/input/QKKeyButtons.h"
#include "app/sound/QKSound.h"
#include "app/util/QKObjectModelHolder.h"
#include "app/util/QKTextureHelpers.h"
#include "engine/2d/Action.h"
#include "engine/2d/Sprite.h"
#include "models/QKModelInterfaceObjects.h"
#include "models/QKModelObjectButtons.h"
#include "models/QKModelObjectStoreButtons.h"
#include "models/QKModelResources.h"
#include "models/QKModelSpriteContainers.h"
#include "screens/QKPObjectButtonPowerup.h"
#include "screens/QKPObjectButtonPurchase.h"
#include "screens/QKPObjectButtonUnlockCharacter.h"
#include "screens/QKPObjectLinkButtons.h"
#include "screens/QKPScreen.h"

namespace {

// The tints of the selected and disabled images made from "Image".
const engine::Color3B kSelectedTint(128, 128, 128);
const engine::Color3B kDisabledTint(60, 60, 60);
// Seconds the autohide fade takes.
constexpr float kButtonAutohideFade = 2.0f;

// getSprite hands its caller a reference of its own; the button's images are then held by the
// button alone.
engine::RefPtr<engine::Node> takeSprite(engine::Sprite* sprite) {
  // The holder takes its reference before the caller's one is released; the other way round, a
  // sprite with a single reference would be freed before it was held.
  engine::RefPtr<engine::Node> held(sprite);
  if (sprite != nullptr) sprite->release();
  return held;
}

// Shared by createFromModel and applyTransform, so that the first placement and every later frame
// follow the same edge rule.
engine::Vec2 modelPosition(const QKModelObjectButton& model, float time, int phase) {
  return model.stickToEdge() ? model.positionOnVisibleScreen(time, phase) : model.position(time, phase);
}

}  // namespace

QKPObjectButton::QKPObjectButton() = default;

// The key registration holds this button by pointer and has to go with it. The fade action is
// still retained here if the button dies before its fade was seen to end.
QKPObjectButton::~QKPObjectButton() {
  QKKeyButtons::remove(this);
  if (fadeAction_ != nullptr) fadeAction_->release();
}

QKPObjectButton* QKPObjectButton::create(engine::Node* normal, engine::Node* selected, engine::Node* disabled) {
  return createKind<QKPObjectButton>(normal, selected, disabled);
}

QKPObjectButton::Images QKPObjectButton::makeImages(const std::shared_ptr<QKModelSpriteContainer>& image,
                                                    const std::shared_ptr<QKModelSpriteContainer>& imageSelected) {
  Images images;
  if (image) images.normal = takeSprite(image->getSprite(1.0f, true));
  if (!images.normal) {
    // A transparent touch area of 100 × 100.
    images.normal = createColorSprite(engine::Size(100.0f, 100.0f), engine::Color4B(0, 0, 0, 0));
    return images;
  }
  if (imageSelected) images.selected = takeSprite(imageSelected->getSprite(0.2f, true));
  if (!images.selected) {
    // A second sprite is requested instead of reusing images.normal, because the tint set below
    // would otherwise colour the normal image as well.
    images.selected = takeSprite(image->getSprite(1.0f, true));
    if (images.selected) images.selected->setColor(kSelectedTint);
  }
  images.disabled = takeSprite(image->getSprite(1.0f, true));
  if (images.disabled) images.disabled->setColor(kDisabledTint);
  return images;
}

namespace {

// The button kinds with a class of their own, by exact model type. The character-unlock and
// lock buttons make their images themselves; the power-up and purchase buttons send their
// clicks to the screen's handler of their kind.
using ButtonMaker = QKPObjectButton* (*)(const QKPObjectButton::Images& images);
using ButtonBinder = void (*)(QKPObjectButton* button, QKPScreen* screen);
// A row with ownImages gets an empty Images and skips makeImages. A null bindToScreen means that
// createFromModel leaves the click callback unset for that kind.
struct ButtonKindRow {
  std::uint32_t typeId;
  ButtonMaker make;
  bool ownImages;
  ButtonBinder bindToScreen;
};

// The callback keeps a plain pointer to the screen, so the screen has to outlive any click on the
// button.
void bindToPowerupHandler(QKPObjectButton* button, QKPScreen* screen) {
  button->menuItemSetTarget([screen](engine::Ref* sender) { screen->onPowerupButton(sender); });
}

void bindToPurchaseHandler(QKPObjectButton* button, QKPScreen* screen) {
  button->menuItemSetTarget([screen](engine::Ref* sender) { screen->onPurchaseButton(sender); });
}

template <class Button>
QKPObjectButton* makeButtonKind(const QKPObjectButton::Images& images) {
  return Button::create(images.normal.get(), images.selected.get(), images.disabled.get());
}

template <class Button>
QKPObjectButton* makeBareButton(const QKPObjectButton::Images& /*images*/) {
  return QKPObjectButton::createBare<Button>();
}

const std::vector<ButtonKindRow>& buttonKindRows() {
  // Built on the first call and not at program start, then shared by all later lookups.
  static const std::vector<ButtonKindRow> rows = {
      {QKModelObjectButtonCharacterUnlock::staticTypeId(), makeBareButton<QKPObjectButtonUnlockCharacter>, true,
       nullptr},
      {QKModelObjectLockButton::staticTypeId(), makeBareButton<QKPObjectButtonLock>, true, nullptr},
      {QKModelObjectButtonPowerup::staticTypeId(), makeButtonKind<QKPObjectButtonPowerup>, false, bindToPowerupHandler},
      {QKModelObjectButtonPurchase::staticTypeId(), makeButtonKind<QKPObjectButtonPurchase>, false,
       bindToPurchaseHandler},
      {QKModelObjectButtonRevokeConsent::staticTypeId(), makeButtonKind<QKPObjectButtonRevokeConsent>, false, nullptr},
      {QKModelObjectButtonUrl::staticTypeId(), makeButtonKind<QKPObjectButtonUrl>, false, nullptr},
      {QKModelObjectButtonFacebook::staticTypeId(), makeButtonKind<QKPObjectButtonFacebook>, false, nullptr},
      {QKModelObjectButtonSwitch::staticTypeId(), makeButtonKind<QKPObjectButtonSwitch>, false, nullptr},
  };
  return rows;
}

}  // namespace

QKPObjectButton* QKPObjectButton::createFromModel(const std::shared_ptr<QKModelObjectButton>& model,
                                                  engine::Ref* target) {
  if (!model) return nullptr;
  // The counter moves on every call, also when the button is then left out. Call this once per
  // showing of the screen: a second call would count as another showing.
  model->decrementIntervalCounter();
  if (!model->intervalAllowsShow()) return nullptr;

  const ButtonKindRow* kind = nullptr;
  for (const ButtonKindRow& row : buttonKindRows()) {
    if (row.typeId == model->typeId()) kind = &row;
  }
  QKPObjectButton* button = nullptr;
  if (kind != nullptr && kind->ownImages) {
    button = kind->make(Images{});
  } else {
    // This local keeps the sprites alive while the button is initialised from the plain pointers.
    const Images images = makeImages(model->displaySprite(), model->imageSelected());
    button = kind != nullptr ? kind->make(images)
                             : create(images.normal.get(), images.selected.get(), images.disabled.get());
  }
  if (button == nullptr) return nullptr;
  // Any other target, or none, leaves the button without a screen handler; the button itself is
  // still made.
  if (auto* screen = dynamic_cast<QKPScreen*>(target);
      screen != nullptr && kind != nullptr && kind->bindToScreen != nullptr) {
    kind->bindToScreen(button, screen);
  }
  // Virtual: a derived button does its own binding here. The placement below is read at time 0 and
  // phase 0, so the button stands correctly before its first update.
  button->setModel(model);
  button->setPosition(modelPosition(*model, 0.0f, 0));
  button->setRotation(model->rotation(0.0f, 0));
  const engine::Vec2 scale = model->scale(0.0f, 0);
  button->setScaleX(scale.x);
  button->setScaleY(scale.y);
  button->setAutohideDelay(model->autohide());
  return button;
}

void QKPObjectButton::setModel(const std::shared_ptr<QKModelObjectButton>& model) {
  model_ = model;
  if (model_) setUserObject(QKObjectModelHolder::create(model_));
  // The model's keyboard key presses the button as a touch would.
  if (model_) {
    QKKeyButtons::add(model_->keyboardKey(), this);
  } else {
    QKKeyButtons::remove(this);
  }
}

void QKPObjectButton::setScriptClickHandler(std::unique_ptr<QKScriptFunctionRef> handler) {
  scriptClick_ = std::move(handler);
}

void QKPObjectButton::setPressHandlers(Handler press, Handler release) {
  pressHandler_ = std::move(press);
  releaseHandler_ = std::move(release);
}

void QKPObjectButton::letGoOfPress() {
  // Only controls with a press handler are held down in this sense; an ordinary click button keeps
  // its state.
  if (!pressHandler_ || !isSelected()) return;
  // The key is let go first, so that its later release finds nothing to do once unselected has run
  // the release handler.
  QKKeyButtons::letGo(this);
  unselected();
}

void QKPObjectButton::playSound(bool clickSound) {
  // Reads model_ unchecked, so callers test it first.
  std::shared_ptr<QKModelSound> sound = clickSound ? model_->clickSound() : model_->releaseSound();
  if (sound) QKSound::playOnce(sound, 0, false, false);
}

void QKPObjectButton::selected() {
  if (!isEnabled()) return;
  releaseMissed_ = false;
  engine::MenuItemSprite::selected();
  if (model_) playSound(true);
  // Runs last, when the item already counts as selected; a handler that calls letGoOfPress
  // therefore finds the press it wants to end.
  if (pressHandler_) pressHandler_(this);
}

void QKPObjectButton::unselected() {
  if (!isEnabled()) {
    // Only a button that was really pressed has a release to miss; without this test, setEnabled
    // would later release one that was never down.
    if (isSelected()) releaseMissed_ = true;
    return;
  }
  releaseMissed_ = false;
  engine::MenuItemSprite::unselected();
  if (releaseHandler_) releaseHandler_(this);
}

void QKPObjectButton::setEnabled(bool enabled) {
  // The release came while the button's world was off: only its look and its state follow it
  // now; its handlers are not run, as the world they would act on may be a new one.
  if (enabled && releaseMissed_) {
    releaseMissed_ = false;
    engine::MenuItemSprite::unselected();
  }
  engine::MenuItemSprite::setEnabled(enabled);
}

// Goes straight to the engine's item, past the overrides above, so that showing a state plays no
// sound and runs no press or release handler.
void QKPObjectButton::showSelected(bool selected) {
  if (selected) {
    engine::MenuItemSprite::selected();
  } else {
    engine::MenuItemSprite::unselected();
  }
}

void QKPObjectButton::setClickAction(std::function<void()> action) {
  // Replaces the callback set before, a screen handler included. The action must not be empty,
  // since it is called without a test.
  setCallback([action = std::move(action)](engine::Ref*) { action(); });
}

void QKPObjectButton::activate() {
  // Held: the handlers may take the button out of its menu.
  engine::RefPtr<QKPObjectButton> keep(this);
  if (model_) {
    // The sound comes before the handlers, which may change the screen or take the button away.
    if (isEnabled()) playSound(false);
    if (model_->interval() != 0.0f) {
      // A button with an interval is used up by one click. setVisible(false) only records the wish
      // here, and the next update hides the node.
      model_->setIntervalDone();
      setVisible(false);
    }
  }
  if (scriptClick_) scriptClick_->call();
  engine::MenuItemSprite::activate();
}

// Each value is compared with the one applied last, and the setter runs only on a change. A
// position set from outside therefore stays until the model's own position moves. model_ must be
// set, which update has checked.
void QKPObjectButton::applyTransform() {
  const engine::Vec2 position = modelPosition(*model_, animationTime_, animationPhase_);
  if (!(position == lastPosition_)) {
    setPosition(position);
    lastPosition_ = position;
  }
  const float rotation = model_->rotation(animationTime_, animationPhase_);
  if (rotation != lastRotation_) {
    setRotation(rotation);
    lastRotation_ = rotation;
  }
  const engine::Vec2 scale = model_->scale(animationTime_, animationPhase_);
  if (!(scale == lastScale_)) {
    setScaleX(scale.x);
    setScaleY(scale.y);
    lastScale_ = scale;
  }
}

void QKPObjectButton::update(float dt) {
  if (!model_) return;
  animationTime_ += dt;

  // With an autohide of 3, the fade starts on the first update at or after 3 seconds and ends 2
  // seconds later. Time spent hidden counts too, as only the start waits for isVisible.
  // fadeStarted_ is never cleared, so a button fades once in its life, even after
  // resetAnimationTime.
  if (autohideDelay_ > 0.0f && isVisible() && !fadeStarted_ && animationTime_ >= autohideDelay_) {
    for (engine::Node* child : getChildren()) {
      engine::Action* fade = child->runAction(engine::FadeOut::create(kButtonAutohideFade));
      // Only the last child's action stays retained. All the fades start together and last equally
      // long, so this one tells when they are all done.
      if (fadeAction_ != nullptr) fadeAction_->release();
      fadeAction_ = fade;
      fadeAction_->retain();
    }
    fadeStarted_ = true;
  }
  // A faded button is still in its menu and could be pressed unseen, so it is disabled. Dropping
  // the action makes this happen once; a button that is already disabled keeps it until it is
  // enabled again.
  if (fadeAction_ != nullptr && fadeAction_->isDone() && isEnabled()) {
    setEnabled(false);
    fadeAction_->release();
    fadeAction_ = nullptr;
  }

  applyTransform();

  // After the fade has started, the model's opacity would overwrite it on every frame.
  if (!fadeStarted_) {
    // The clamp keeps the product within 0 to 255 before the cast: 0.5 gives 127, and 1.2 gives
    // 255 instead of a value that does not fit.
    const float opacity = std::clamp(model_->opacity(animationTime_, animationPhase_), 0.0f, 1.0f);
    for (engine::Node* child : getChildren()) {
      if (dynamic_cast<engine::Sprite*>(child) != nullptr)
        child->setOpacity(static_cast<std::uint8_t>(opacity * 255.0f));
    }
  }

  // Acts only where the scripted state changes: false to true presses, true to false releases and
  // clicks. A change while the button is disabled is recorded below but runs nothing, so it is not
  // made up for later.
  const bool pressed = model_->touchEmulationAt(animationTime_, animationPhase_);
  if (pressed && !emulatedPressed_ && isEnabled()) {
    selected();
  } else if (!pressed && emulatedPressed_ && isEnabled()) {
    // Held: the activation may take the button out of its menu.
    engine::RefPtr<QKPObjectButton> keep(this);
    unselected();
    activate();
    // Has to be written while keep still holds the button. Once this block ends the button may be
    // gone, hence the return instead of going on to the same two lines below.
    emulatedPressed_ = pressed;
    engine::Node::setVisible(visibleRequested_ && !model_->hidden());
    return;
  }
  emulatedPressed_ = pressed;

  engine::Node::setVisible(visibleRequested_ && !model_->hidden());
}
