/*
 * Puts a label built from the entity's model under the entity node, then on each update runs the
 * base animation, fades the label out once its display time is up, and rewrites score or loading
 * text.
 */
#include "world3d/QKEntityLabelCc.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "engine/2d/Action.h"
#include "engine/2d/LabelBMFont.h"
#include "models/entities/QKModelEntityLabel.h"
#include "package/QKModelController.h"
#include "screens/QKPObjectText.h"

QKEntityLabelCc* QKEntityLabelCc::create(const std::shared_ptr<QKModelEntityLabel>& model, QKScreenScene3D* scene) {
  auto* entity = new QKEntityLabelCc(model, scene);
  entity->autorelease();
  return entity;
}

QKEntityLabelCc::QKEntityLabelCc(const std::shared_ptr<QKModelEntityLabel>& model, QKScreenScene3D* scene)
    : QKEntityCc(model, scene) {
  labelModel_ = model ? model->label() : nullptr;
  if (!labelModel_) return;
  label_ = labelModel_->createLabel();
  if (label_ == nullptr) return;
  const float opacity = std::clamp(labelModel_->opacity(0.0f, 0), 0.0f, 1.0f);
  // The clamp keeps the product within a byte; 0.5 gives 127, as the cast drops the fraction.
  label_->setOpacity(static_cast<std::uint8_t>(opacity * 255.0f));
  addChild(label_);
  label_->release();  // createLabel's reference; the entity holds the label now
}

void QKEntityLabelCc::update(float dt) {
  QKEntityCc::update(dt);
  if (!labelModel_ || label_ == nullptr) return;
  const float autohide = labelModel_->autohide();
  // Time counts only while the entity is visible, and zero or less never hides the label. The fade
  // leaves the entity itself visible, so without faded_ a new fade would start every frame.
  if (autohide > 0.0f && isVisible() && !faded_) {
    shownTime_ += dt;
    if (shownTime_ >= autohide) {
      label_->runAction(engine::Repeat::create(engine::FadeTo::create(kFadeSeconds, 0), 1));
      faded_ = true;
    }
  }
  // Any other action leaves the text as it was.
  const std::string& action = labelModel_->action();
  if (action == "kScoreVector") {
    char text[QKPObjectText::kScoreTextSize];
    QKPObjectText::formatScore(*labelModel_, text);
    // Set only when it changed: the label lays its letters out anew on every set.
    if (label_->getString() != text) label_->setString(text);
  } else if (action == "kLoadingCounter") {
    const std::string text = std::to_string(QKModelController::getInstance()->loadingProgress());
    if (label_->getString() != text) label_->setString(text);
  }
}
