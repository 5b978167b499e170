#include "screens/QKPObjectText.h"

#include <algorithm>

#include "engine/2d/Action.h"
#include "engine/2d/LabelBMFont.h"
#include "models/QKModelUnlockerLightLabelObjects.h"
#include "package/QKModelController.h"

namespace {
constexpr float kTextAutohideFade = 2.0f;
}  // namespace

QKPObjectText* QKPObjectText::create(const std::shared_ptr<QKModelObjectLabel>& model) {
  if (!model) return nullptr;
  auto* text = new QKPObjectText();
  text->autorelease();
  text->model_ = model;
  if (engine::LabelBMFont* label = model->createLabel()) {
    text->addChild(label, model->zDepth(), kLabelTag);
    label->release();  // createLabel's reference; the object holds the label now
  }
  return text;
}

void QKPObjectText::setText(const std::string& text) {
  if (auto* label = dynamic_cast<engine::LabelBMFont*>(getChildByTag(kLabelTag))) label->setString(text);
}

void QKPObjectText::update(float dt) {
  if (!model_) return;
  elapsed_ += dt;
  if (model_->autohide() > 0.0f && isVisible() && !hidden_ && elapsed_ >= model_->autohide()) {
    for (engine::Node* child : getChildren()) {
      child->runAction(engine::Repeat::create(engine::FadeTo::create(kTextAutohideFade, 0), 1));
    }
    hidden_ = true;
  }
  auto* label = dynamic_cast<engine::LabelBMFont*>(getChildByTag(kLabelTag));
  if (label != nullptr) {
    label->setRotation(model_->rotation(elapsed_, animationId_));
    const engine::Vec2 scale = model_->scale(elapsed_, animationId_);
    label->setScaleX(scale.x);
    label->setScaleY(scale.y);
    label->setPosition(model_->stickToEdge() ? model_->positionOnVisibleScreen(elapsed_, animationId_)
                                             : model_->position(elapsed_, animationId_));
    if (!hidden_) {
      const float opacity = std::clamp(model_->opacity(elapsed_, animationId_) * opacityFactor_, 0.0f, 1.0f);
      label->setOpacity(static_cast<std::uint8_t>(255.0f * opacity));
    }
  }
  // Score labels come with the score store; the loading counter shows the load's progress.
  if (model_->action() == "kLoadingCounter" && label != nullptr) {
    const int progress = QKModelController::getInstance()->loadingProgress();
    if (progress != shownProgress_) {
      shownProgress_ = progress;
      label->setString(std::to_string(static_cast<unsigned>(progress)));
    }
  }
}
