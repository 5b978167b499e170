/*
 * Draws the project's loading progress as a line-drawn outline with a solid fill. A screen calls
 * update to move the node along the model's curves. The renderer calls draw, which queues a
 * command whose function is onDraw, and onDraw asks barRects for the corners around the node's
 * position.
 */
#include "screens/QKPObjectLoadingBar.h"

#include <algorithm>

#include "engine/renderer/DrawPrimitives.h"
#include "engine/renderer/Renderer.h"
#include "models/QKModelInterfaceObjects.h"
#include "package/QKModelController.h"

namespace {
// The bar's grey, outline and fill alike.
constexpr float kLoadingBarGrey = 0.75f;
}  // namespace

QKPObjectLoadingBar* QKPObjectLoadingBar::create(const std::shared_ptr<QKModelObjectLoadingBar>& model) {
  auto* bar = new QKPObjectLoadingBar();
  bar->autorelease();
  bar->model_ = model;
  // The raw pointer suffices because the command is a member of the bar. Without a model the bar
  // stays at the node's defaults and update does nothing.
  bar->drawCommand_.func = [bar] { bar->onDraw(); };
  if (!model) return bar;
  bar->setPosition(model->position(0.0f, 0));
  bar->setRotation(model->rotation(0.0f, 0));
  const engine::Vec2 scale = model->scale(0.0f, 0);
  bar->setScaleX(scale.x);
  bar->setScaleY(scale.y);
  // The node keeps a bare pointer here; model_ is what keeps the model alive.
  bar->setUserData(model.get());
  bar->setContentSize(model->contentSize(0.0f));
  return bar;
}

void QKPObjectLoadingBar::update(float dt) {
  if (!model_) return;
  animationTime_ += dt;
  setRotation(model_->rotation(animationTime_, animationPhase_));
  const engine::Vec2 scale = model_->scale(animationTime_, animationPhase_);
  setScaleX(scale.x);
  setScaleY(scale.y);
  setPosition(model_->position(animationTime_, animationPhase_));
  // Clamped before the cast, since a float outside the byte's range has no defined conversion. An
  // opacity of 0.5 gives 127.
  const float opacity = std::clamp(model_->opacity(animationTime_, animationPhase_), 0.0f, 1.0f);
  for (engine::Node* child : getChildren()) child->setOpacity(static_cast<std::uint8_t>(opacity * 255.0f));
}

QKPObjectLoadingBar::Rects QKPObjectLoadingBar::barRects(const engine::Vec2& centre, int percent) {
  const float progress = static_cast<float>(percent) / 100.0f;
  // For centre (512, 100) and 25 percent, from is (312, 98), the outline ends at (712, 102) and
  // the fill at (412, 102).
  const engine::Vec2 from(centre.x - kHalfWidth, centre.y - kHalfHeight);
  return Rects{from, engine::Vec2(centre.x + kHalfWidth, centre.y + kHalfHeight), from,
               engine::Vec2(from.x + 2.0f * kHalfWidth * progress, centre.y + kHalfHeight)};
}

void QKPObjectLoadingBar::draw(engine::Renderer* renderer, const engine::Mat4& transform, std::uint32_t flags) {
  // The bar stands about the node's position in its parent: the parent's transform, so that the
  // node's own rotation and scale do not apply.
  drawCommand_.init(getGlobalZOrder(), transform * getParentToNodeTransform(), flags);
  renderer->addCommand(&drawCommand_);
}

void QKPObjectLoadingBar::onDraw() {
  // Progress and position are read when the command runs, not when draw queues it.
  const Rects rects = barRects(getPosition(), QKModelController::getInstance()->loadingProgress());
  engine::ccDrawColor4F(kLoadingBarGrey, kLoadingBarGrey, kLoadingBarGrey, kLoadingBarGrey);
  engine::ccDrawRect(rects.outlineFrom, rects.outlineTo);
  engine::ccDrawSolidRect(rects.fillFrom, rects.fillTo,
                          engine::Color4F(kLoadingBarGrey, kLoadingBarGrey, kLoadingBarGrey, kLoadingBarGrey));
}
