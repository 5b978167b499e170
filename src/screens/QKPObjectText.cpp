/*
 * Shows a label model as a bitmap-font child and keeps it current. Each update advances one
 * elapsed time, which drives the autohide fade and the model's curves, then refreshes the text if
 * the model's action asks for a score or the loading progress. The transform goes to the label
 * child, not to the object node. Without a label child those steps are skipped.
 */
#include "screens/QKPObjectText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/settings/QKScoreStores.h"
#include "engine/2d/Action.h"
#include "engine/2d/LabelBMFont.h"
#include "models/QKModelUnlockerLightLabelObjects.h"
#include "package/QKModelController.h"

namespace {

// Seconds an autohidden label takes to fade out.
constexpr float kTextAutohideFade = 2.0f;
// The name of the global score record.
const std::string kGlobalWorld;

// The counter's value that the label's "Amount" names; the current value of every world summed
// for the global record (empty world name).
template <class T>
T scoreAmount(const QKScoreCounter<T>& counter, const std::string& amount, bool global, T (*sum)()) {
  // Any other amount name falls through to the current value.
  if (amount == "kScoreBest") return counter.best;
  if (amount == "kScoreTotal") return counter.total;
  return global ? sum() : counter.current;
}

}  // namespace

void QKPObjectText::formatScore(const QKModelObjectLabel& model, char (&out)[kScoreTextSize]) {
  const std::string& world = model.world();
  // "kCurrentWorld" is the record on screen; the global record (empty world name) shows the
  // current values of every world summed.
  const bool current = world == "kCurrentWorld";
  // Only the current value is summed over the worlds; best and total still come from the global
  // record itself.
  const bool global = !current && (world == "kGlobal" || world.empty());
  const QKScoreRecord& record = current ? currentWorldScores() : scoresForWorld(global ? kGlobalWorld : world);
  const std::string& type = model.scoreType();
  const std::string& amount = model.amount();
  if (type == "kScoreDistance") {
    // Whole numbers, rounded: 12.6 shows 13.
    std::snprintf(out, sizeof out, "%.0f",
                  static_cast<double>(scoreAmount(record.distance, amount, global, &sumCurrentDistance)));
  } else if (type == "kScorePoints") {
    // The %d here and for coins needs these counters to hold int; a wider type would need another
    // format.
    std::snprintf(out, sizeof out, "%d", scoreAmount(record.points, amount, global, &sumCurrentPoints));
  } else {
    // Any type other than distance and points shows coins.
    std::snprintf(out, sizeof out, "%d", scoreAmount(record.coins, amount, global, &sumCurrentCoins));
  }
}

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

void QKPObjectText::setGlobalZOrder(float globalZOrder) {
  engine::Node::setGlobalZOrder(globalZOrder);
  // The letters are nodes of their own, so each is given the order separately.
  if (engine::Node* label = getChildByTag(kLabelTag)) {
    for (engine::Node* letter : label->getChildren()) letter->setGlobalZOrder(globalZOrder);
  }
}

engine::Rect QKPObjectText::getBoundingBox() const {
  bool any = false;
  engine::Rect box;
  for (const engine::Node* child : getChildren()) {
    // The first box is taken as it is, so that the default box does not become part of the union.
    if (!any) {
      box = child->getBoundingBox();
      any = true;
    } else {
      box.merge(child->getBoundingBox());
    }
  }
  return transformedBounds(getNodeToParentTransform(), box);
}

void QKPObjectText::setText(const std::string& text) {
  // On a score label the next update puts the score back; a loading counter keeps this text until
  // the progress changes.
  if (auto* label = dynamic_cast<engine::LabelBMFont*>(getChildByTag(kLabelTag))) label->setString(text);
}

void QKPObjectText::update(float dt) {
  if (!model_) return;
  elapsed_ += dt;
  // An autohide of 0 or less turns hiding off. Time also counts while the object is invisible, so
  // one shown late can start fading at its next update.
  if (model_->autohide() > 0.0f && isVisible() && !hidden_ && elapsed_ >= model_->autohide()) {
    for (engine::Node* child : getChildren()) {
      child->runAction(engine::Repeat::create(engine::FadeTo::create(kTextAutohideFade, 0), 1));
    }
    // Makes the fade start once, and stops the opacity step below from overwriting it.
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
      // A curve value of 0.75 with a factor of 2 gives 1.5, which is clamped to 1 and shown as
      // 255.
      const float opacity = std::clamp(model_->opacity(elapsed_, animationId_) * opacityFactor_, 0.0f, 1.0f);
      label->setOpacity(static_cast<std::uint8_t>(255.0f * opacity));
    }
  }
  const std::string& action = model_->action();
  if (action == "kScoreVector" && label != nullptr) {
    char text[kScoreTextSize];
    formatScore(*model_, text);
    // Set only when it changed: the label lays its letters out anew on every set.
    if (label->getString() != text) label->setString(text);
  } else if (action == "kLoadingCounter" && label != nullptr) {
    const int progress = QKModelController::getInstance()->loadingProgress();
    // Compared as a number, so no string is built while the progress stands still.
    if (progress != shownProgress_) {
      shownProgress_ = progress;
      label->setString(std::to_string(static_cast<unsigned>(progress)));
    }
  }
}
