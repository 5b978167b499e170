/*
 * Shows one sprite and drives it from the model's attributes as functions of an animation time and
 * a phase. create builds the sprite, keeps a reference to its frame animation and applies the
 * state at time 0; update then advances the time and writes the node's placement and the
 * children's opacity. The kept animation lets restartAnimation play the frames again after
 * stopAnimation has removed them. Once autohide has begun, the fade owns the opacity, and update
 * and restartAnimation no longer write it.
 */
#include "screens/QKPObjectImage.h"

#include <algorithm>

#include "engine/2d/Action.h"
#include "engine/2d/ActionManager.h"
#include "engine/2d/Sprite.h"
#include "models/QKModelObjectImages.h"
#include "models/QKModelSpriteContainers.h"

namespace {

constexpr float kImageAutohideFade = 2.0f;

engine::Vec2 modelPosition(const QKModelObjectImage& model, float time, int phase) {
  return model.stickToEdge() ? model.positionOnVisibleScreen(time, phase) : model.position(time, phase);
}

}  // namespace

// Gives back the reference taken in create, which is separate from any the running sprite holds.
QKPObjectImage::~QKPObjectImage() {
  if (keptAnimation_ != nullptr) keptAnimation_->release();
}

// A null model yields an empty image rather than null; its update, restartAnimation and
// setSpriteFrame then do nothing. Blending is set after the sprite is added because it works
// through the children.
QKPObjectImage* QKPObjectImage::create(const std::shared_ptr<QKModelObjectImage>& model, float speed, int loop) {
  auto* image = new QKPObjectImage();
  image->autorelease();
  image->model_ = model;
  if (!model) return image;
  if (std::shared_ptr<QKModelSpriteContainer> container = model->displaySprite()) {
    if (engine::Sprite* sprite = container->getSprite(speed, loop != 0)) {
      image->addChild(sprite);
      sprite->release();  // getSprite's own reference; the image holds the sprite now
      image->keptAnimation_ = sprite->getActionByTag(QKBaseModelSpriteContainer::kFrameAnimationTag);
      // Without this reference, stopping the sprite's actions could free the animation and leave
      // restartAnimation a dangling pointer.
      if (image->keptAnimation_ != nullptr) image->keptAnimation_->retain();
    }
  }
  image->setPosition(modelPosition(*model, 0.0f, 0));
  image->setVisible(!model->hidden());
  image->setRotation(model->rotation(0.0f, 0));
  const engine::Vec2 scale = model->scale(0.0f, 0);
  image->setScaleX(scale.x);
  image->setScaleY(scale.y);
  image->setContentSize(model->contentSize(0.0f));
  image->update(0.0f);
  if (model->additiveBlending()) image->setAdditiveBlending(true);
  return image;
}

void QKPObjectImage::update(float dt) {
  if (!model_) return;
  animationTime_ += dt;
  // The time also runs while the image is invisible, so one shown after its autohide time starts
  // to fade at the next update. With an autohide of 3, the fade starts at 3 seconds and takes 2
  // more.
  if (model_->autohide() > 0.0f && isVisible() && !autohidden_ && animationTime_ >= model_->autohide()) {
    for (engine::Node* child : getChildren()) {
      child->runAction(engine::Repeat::create(engine::FadeOut::create(kImageAutohideFade), 1));
    }
    autohidden_ = true;
  }
  setRotation(model_->rotation(animationTime_, animationPhase_));
  const engine::Vec2 scale = model_->scale(animationTime_, animationPhase_);
  setScaleX(scale.x);
  setScaleY(scale.y);
  setPosition(modelPosition(*model_, animationTime_, animationPhase_));
  // Writing the model's opacity during the fade would undo it in each frame.
  if (!autohidden_) {
    // Clamped before the conversion to a byte: 1.0 with a factor of 0.5 gives 127, while a factor
    // of 2 stays at 255 instead of reaching 510, which does not fit.
    const float opacity = std::clamp(model_->opacity(animationTime_, animationPhase_) * opacityFactor_, 0.0f, 1.0f);
    for (engine::Node* child : getChildren()) child->setOpacity(static_cast<std::uint8_t>(opacity * 255.0f));
  }
}

void QKPObjectImage::restartAnimation() {
  if (!model_) return;
  animationTime_ = 0.0f;
  for (engine::Node* child : getChildren()) {
    auto* sprite = dynamic_cast<engine::Sprite*>(child);
    if (sprite == nullptr) continue;
    if (!autohidden_) sprite->setOpacity(255);
    engine::Action* running = sprite->getActionByTag(QKBaseModelSpriteContainer::kFrameAnimationTag);
    // The running action is preferred; after stopAnimation there is none, and the kept one takes
    // its place. A sprite with neither is left alone.
    engine::Action* animation = running != nullptr ? running : keptAnimation_;
    if (animation == nullptr) continue;
    // Held: stopping the sprite's actions releases the running one.
    engine::RefPtr<engine::Action> keep(animation);
    sprite->stopAllActions();
    sprite->runAction(animation);
  }
}

void QKPObjectImage::setOpacityValue(float factor) {
  opacityFactor_ = factor;
  // A step of 0 applies the factor at once without moving the animation on.
  update(0.0f);
}

void QKPObjectImage::setAdditiveBlending(bool additive) {
  for (engine::Node* child : getChildren()) {
    if (auto* sprite = dynamic_cast<engine::Sprite*>(child)) {
      sprite->setBlendFunc(additive ? engine::BlendFunc::ADDITIVE : engine::BlendFunc::ALPHA_PREMULTIPLIED);
    }
  }
}

void QKPObjectImage::setSpriteFrame(int index) {
  if (!model_) return;
  std::shared_ptr<QKModelSpriteContainer> container = model_->displaySprite();
  if (!container) return;
  engine::SpriteFrame* frame = container->getSpriteFrame(static_cast<unsigned>(index));
  if (frame == nullptr) return;
  for (engine::Node* child : getChildren()) {
    if (auto* sprite = dynamic_cast<engine::Sprite*>(child)) sprite->setSpriteFrame(frame);
  }
}

void QKPObjectImage::stopAnimation() {
  for (engine::Node* child : getChildren()) {
    // Stops all actions of such a child, not just the frames; a child without the frame animation
    // keeps its other actions.
    if (child->getActionByTag(QKBaseModelSpriteContainer::kFrameAnimationTag) != nullptr) child->stopAllActions();
  }
}

void QKPObjectImage::pause() {
  for (engine::Node* child : getChildren()) {
    if (dynamic_cast<engine::Sprite*>(child) != nullptr) getActionManager()->pauseTarget(child);
  }
}

void QKPObjectImage::resume() {
  for (engine::Node* child : getChildren()) {
    if (dynamic_cast<engine::Sprite*>(child) != nullptr) getActionManager()->resumeTarget(child);
  }
}

void QKPObjectImage::onEnter() {
  engine::Node::onEnter();
  // The qualified call goes past the override above, which reaches only the sprites, so the node's
  // own actions and callbacks resume. onExit pauses them the same way.
  engine::Node::resume();
}

void QKPObjectImage::onExit() {
  engine::Node::pause();
  engine::Node::onExit();
}

void QKPObjectImage::setGlobalZOrder(float globalZOrder) {
  engine::Node::setGlobalZOrder(globalZOrder);
  for (engine::Node* child : getChildren()) child->setGlobalZOrder(globalZOrder);
}

void QKPObjectImage::setColor(const engine::Color3B& color) {
  for (engine::Node* child : getChildren()) child->setColor(color);
}
