/*
 * Works out the view onto a game field and moves the field's node to match. The screen model
 * supplies a frame as fractions of the window, which recomputeFrame turns into window units. Each
 * update scrolls the node by the shared gameplay settings, then measures how far the follow target
 * lies outside that frame. The screen model's rule for the crossed edge turns the overshoot into a
 * push on the characters, a kill or a camera move. Set the screen model before the first update,
 * since without one the frame keeps its default.
 */
#include "world2d/QKPGameFieldCamera.h"

#include <algorithm>

#include "app/input/QKPInputController.h"
#include "app/services/QKAdController.h"
#include "engine/director/Director.h"
#include "engine/math/MathHelpers.h"
#include "model/QKAttributeFrameEdgeState.h"
#include "models/QKModelScreenScene.h"
#include "world2d/QKPGameplaySettings.h"
#include "world2d/QKPObjectAsset.h"

namespace {

// Edges in the order they are handled, with the index of their "Object Frame State".
constexpr int kBottomEdge = 2;
constexpr int kRightEdge = 1;
constexpr int kTopEdge = 0;
constexpr int kLeftEdge = 3;

}  // namespace

// The settings are kept as a raw pointer and must outlive the camera, so destroyInstance must not
// run while a camera is alive.
QKPGameFieldCamera::QKPGameFieldCamera() : gameplaySettings_(QKPGameplaySettings::getInstance()) {}

QKPGameFieldCamera* QKPGameFieldCamera::create() {
  auto* camera = new QKPGameFieldCamera();
  if (!camera->init()) {
    camera->release();
    return nullptr;
  }
  camera->autorelease();
  return camera;
}

void QKPGameFieldCamera::setScreenModel(std::shared_ptr<QKModelScreenScene> model) {
  screenModel_ = std::move(model);
  recomputeFrame();
}

void QKPGameFieldCamera::recomputeFrame() {
  // A null model leaves the previous frame, scroll delta and target in place.
  if (!screenModel_) return;
  const engine::Rect& r = screenModel_->objectFrameRect();
  const engine::Size window = engine::Director::getInstance()->getWinSize();
  // The model's rectangle holds fractions of the window: a width of 0.5 in a window 800 wide gives
  // 400.
  frameRect_ = engine::Rect(r.origin.x * window.width, r.origin.y * window.height, r.size.width * window.width,
                            r.size.height * window.height);
  scrollDelta_ = engine::Vec2::ZERO;
  followTarget_ = engine::Vec2::ZERO;
}

void QKPGameFieldCamera::setFollowTarget(const engine::Vec2& target) {
  if (target.x == 0.0f && target.y == 0.0f) return;
  followTarget_ = target;
}

b2AABB QKPGameFieldCamera::visibleWorldBox() const {
  const engine::Vec2& p = getPosition();
  b2AABB box;
  // Subtracting the node's position turns window coordinates into field coordinates. With a frame
  // at x 0, 480 wide, and the camera at x -100, the box runs from 90 to 590 before scaling.
  box.lowerBound.Set((frameRect_.origin.x - p.x - 10.0f) * QKPObjectAsset::kWorldScale,
                     (frameRect_.origin.y - p.y - 10.0f) * QKPObjectAsset::kWorldScale);
  box.upperBound.Set(box.lowerBound.x + (frameRect_.size.width + 20.0f) * QKPObjectAsset::kWorldScale,
                     box.lowerBound.y + (frameRect_.size.height + 20.0f) * QKPObjectAsset::kWorldScale);
  return box;
}

bool QKPGameFieldCamera::containsFixture(const b2Fixture* fixture) const {
  // The enabled test must come before GetAABB, because Box2D keeps no proxies for a disabled body.
  // The box must then lie wholly inside; mere overlap gives false, while touching borders count as
  // inside.
  if (fixture == nullptr || !fixture->GetBody()->IsEnabled()) return false;
  const b2AABB& box = fixture->GetAABB(0);
  const b2AABB visible = visibleWorldBox();
  return box.lowerBound.x >= visible.lowerBound.x && box.lowerBound.y >= visible.lowerBound.y &&
         box.upperBound.x <= visible.upperBound.x && box.upperBound.y <= visible.upperBound.y;
}

engine::Vec2 QKPGameFieldCamera::clampToRect(const engine::Vec2& point, const engine::Rect& rect) {
  // std::clamp needs the minimum not to exceed the maximum, so the rectangle must not have a
  // negative size.
  return engine::Vec2(std::clamp(point.x, rect.getMinX(), rect.getMaxX()),
                      std::clamp(point.y, rect.getMinY(), rect.getMaxY()));
}

void QKPGameFieldCamera::update(float dt) {
  const engine::Vec2 p0 = getPosition();
  const engine::Vec2 direction = gameplaySettings_->directionVector();
  // The factor 60 makes the speed a distance per sixtieth of a second: speed 2 with a dt of 1/60
  // moves the node by 2.
  setPosition(p0 - direction * (gameplaySettings_->currentSpeed() * dt * 60.0f));

  QKAdController* ads = QKAdController::getInstance();
  const float margin = ads != nullptr && ads->isBannerReady() ? 0.0f : kNoBannerMargin;
  engine::Vec2 p = getPosition();
  // The margin moves the lower edge and is taken off the height again, so the upper edge stays
  // where it was.
  const engine::Rect frame(frameRect_.origin.x - p.x, frameRect_.origin.y - p.y + margin, frameRect_.size.width,
                           frameRect_.size.height - margin);
  // This is the signed overshoot, zero on an axis where the target is inside. For a frame from 100
  // to 500 and a target at 530, d.x is 30.
  engine::Vec2 d = followTarget_ - clampToRect(followTarget_, frame);
  engine::Vec2 correction;
  if (screenModel_) {
    struct Edge {
      int index;
      bool vertical;
      float sign;  // the sign of the overshoot past this edge
    };
    // The order decides what a kill cancels. With a target past the bottom and the right, a
    // blocking bottom edge records its push before a killing right edge clears the rest; a top
    // edge would come too late.
    static constexpr Edge kEdges[] = {
        {kBottomEdge, true, -1.0f}, {kRightEdge, false, 1.0f}, {kTopEdge, true, 1.0f}, {kLeftEdge, false, -1.0f}};
    for (const Edge& edge : kEdges) {
      // Tested in turn: an earlier edge may have cleared the overshoot.
      if ((edge.vertical ? d.y : d.x) * edge.sign <= 0.0f) continue;
      const int rule = screenModel_->objectFrameState(edge.index);
      if (rule == kObjectFrameEdgeBlock) {
        float& axis = edge.vertical ? d.y : d.x;
        (edge.vertical ? correction.y : correction.x) -= axis;
        // A blocked axis is cleared so that the camera does not also follow it; any other rule
        // except a kill leaves the overshoot for the follow step below.
        axis = 0.0f;
      } else if (rule == kObjectFrameEdgeKill) {
        if (QKPInputController* input = QKPInputController::currentInstance()) input->killCharacters();
        d = engine::Vec2::ZERO;
      }
    }
  }
  if (correction.length() > 0.0f) {
    if (QKPInputController* input = QKPInputController::currentInstance()) {
      input->shiftControlled(correction.x, correction.y, true);
    }
  }
  p = getPosition();
  if (screenModel_ && screenModel_->alignCameraBorders()) {
    d = d.rotateByAngle(engine::Vec2::ZERO, -gameplaySettings_->gameplayAngleDirection() * engine::kRadiansPerDegree);
  }
  setPosition(engine::Vec2(p.x - followFactor_ * d.x, p.y - followFactor_ * d.y));
  // Measured from the position before the scroll, so it holds both the scroll and the follow move.
  // Going from -100 to -102 gives +2, the way the view moved.
  scrollDelta_ = p0 - getPosition();
}
