/*
 * Recognises a swipe while the finger is still moving. onTouchBegan records place and time, and
 * each move is measured against them until one goes far enough, time runs out or the touch ends.
 * The stored start doubles as the mark of a swipe under way: endSwipe zeroes it, and moves are
 * then ignored until another touch begins.
 */
#include "app/controls/QKPObjectSwipeControl.h"

#include <chrono>

#include "app/input/QKPInputController.h"
#include "app/util/QKObjectModelHolder.h"
#include "engine/events/EventListenerTouchOneByOne.h"
#include "engine/events/Touch.h"
#include "engine/math/Rect.h"
#include "models/QKModelMotionObjects.h"

namespace {

// The side of the touch area at scale 1, in design points.
constexpr float kSwipeAreaSide = 100.0f;
// A swipe crosses more than this many points...
constexpr float kSwipeDistance = 30.0f;
// ...before this many ticks (0.5 s) have passed.
constexpr std::int64_t kSwipeTicks = 5000000;

constexpr int kSwipeLeft = 13;
constexpr int kSwipeRight = 14;
constexpr int kSwipeUp = 15;
constexpr int kSwipeDown = 16;

std::int64_t steadyTicks() {
  using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>;
  // The clock's starting point is arbitrary, so only differences between two readings have a
  // meaning.
  return std::chrono::duration_cast<Ticks>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Main thread only.
QKPObjectSwipeControl::Clock gSwipeClock = steadyTicks;

}  // namespace

// All controls share this clock; changing it during a swipe would compare readings of two
// different clocks.
void QKPObjectSwipeControl::setClock(Clock clock) { gSwipeClock = clock != nullptr ? clock : steadyTicks; }

QKPObjectSwipeControl* QKPObjectSwipeControl::create(const std::shared_ptr<QKModelObjectSwipeControl>& model) {
  auto* control = new QKPObjectSwipeControl(model);
  control->autorelease();
  return control;
}

QKPObjectSwipeControl::QKPObjectSwipeControl(std::shared_ptr<QKModelObjectSwipeControl> model)
    : model_(std::move(model)) {
  init();
  if (model_) {
    setPosition(model_->position(0.0f, 0));
    // The holder lets the shared model hang on the node as an engine object.
    setUserObject(QKObjectModelHolder::create(model_));
  }
  enableTouch(1);
}

bool QKPObjectSwipeControl::onTouchBegan(engine::Touch* touch, engine::Event* /*event*/) {
  if (!model_) return false;
  const engine::Vec2 scale = model_->scale(0.0f, 0);
  const engine::Size size(kSwipeAreaSide * scale.x, kSwipeAreaSide * scale.y);
  const engine::Rect area(-size.width / 2.0f, -size.height / 2.0f, size.width, size.height);
  if (!area.containsPoint(touch->getLocationInNode(*this))) return false;
  swipeStart_ = touch->getLocationInView();
  swipeStartTime_ = gSwipeClock();
  return true;
}

void QKPObjectSwipeControl::onTouchMoved(engine::Touch* touch, engine::Event* /*event*/) {
  // After endSwipe the remaining moves of the same touch stop here.
  if (swipeStart_.x == 0.0f || swipeStart_.y == 0.0f) return;
  // Time is tested before distance, so a move arriving at exactly 0.5 s is too late however far it
  // went.
  if (gSwipeClock() - swipeStartTime_ >= kSwipeTicks) {
    endSwipe();
    return;
  }
  const engine::Vec2 drag = touch->getLocationInView() - swipeStart_;
  int action = 0;
  // A drag of (40, -60) counts as right although its vertical part is longer; exactly 30 points is
  // not enough.
  if (drag.x > kSwipeDistance) {
    action = kSwipeRight;
  } else if (drag.x < -kSwipeDistance) {
    action = kSwipeLeft;
  } else if (drag.y > kSwipeDistance) {
    action = kSwipeDown;  // view coordinates: y grows downwards
  } else if (drag.y < -kSwipeDistance) {
    action = kSwipeUp;
  }
  // Not far enough yet: the swipe stays open for the next move.
  if (action == 0) return;
  // Cleared before the dispatch, so whatever the action sets off finds no swipe under way.
  endSwipe();
  // Held: a reaction may take the control off its screen.
  engine::RefPtr<QKPObjectSwipeControl> keep(this);
  QKPInputController::getInstance()->dispatchAction(this, action, 0);
}

void QKPObjectSwipeControl::onTouchEnded(engine::Touch* /*touch*/, engine::Event* /*event*/) { endSwipe(); }

void QKPObjectSwipeControl::endSwipe() {
  swipeStart_ = engine::Vec2::ZERO;
  swipeStartTime_ = 0;
}
