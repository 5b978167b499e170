// The swipe control: an invisible touch area of 100 × 100 design points times the model's
// "Scale" that turns a quick drag into one swipe action of the input controller: 13 left,
// 14 right, 15 up, 16 down. A drag must cross 30 points within half a second; the horizontal
// test comes first. Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "app/input/QKInputHandler.h"
#include "engine/2d/Node.h"
#include "engine/math/Vec2.h"

class QKModelObjectSwipeControl;

class QKPObjectSwipeControl final : public engine::Node, public QKPObjectTouchHandler {
 public:
  // A steady clock in ticks of 100 nanoseconds.
  using Clock = std::int64_t (*)();
  // Replaces the clock (tests); null restores the steady clock.
  static void setClock(Clock clock);

  // Listening for touches (fixed priority 1); with a model, placed at its position and carrying
  // it as the node's user object. Autoreleased.
  static QKPObjectSwipeControl* create(const std::shared_ptr<QKModelObjectSwipeControl>& model);

  bool onTouchBegan(engine::Touch* touch, engine::Event* event) override;
  void onTouchMoved(engine::Touch* touch, engine::Event* event) override;
  void onTouchEnded(engine::Touch* touch, engine::Event* event) override;

 private:
  explicit QKPObjectSwipeControl(std::shared_ptr<QKModelObjectSwipeControl> model);
  ~QKPObjectSwipeControl() override = default;
  void endSwipe();

  std::shared_ptr<QKModelObjectSwipeControl> model_;
  // Where and when the swipe under way began, in view coordinates (origin top-left); (0, 0)
  // and 0 when none is under way.
  engine::Vec2 swipeStart_;
  std::int64_t swipeStartTime_ = 0;
};
