// How far the loading thread has read the project: a thin grey bar, 400 by 4 points about the
// node's position, whose filled part grows from the left with the loading progress. It follows
// the model's animated transform and opacity. Main thread only.
#pragma once

#include <memory>

#include "engine/2d/Node.h"
#include "engine/renderer/CustomCommand.h"

class QKModelObjectLoadingBar;

class QKPObjectLoadingBar : public engine::Node {
 public:
  // The bar's half extents.
  static constexpr float kHalfWidth = 200.0f;
  static constexpr float kHalfHeight = 2.0f;

  // Placed by the model at time 0; autoreleased.
  static QKPObjectLoadingBar* create(const std::shared_ptr<QKModelObjectLoadingBar>& model);

  virtual void restartAnimation() { animationTime_ = 0.0f; }
  virtual void setAnimationPhase(int phase) { animationPhase_ = phase; }
  void update(float dt) override;
  void draw(engine::Renderer* renderer, const engine::Mat4& transform, std::uint32_t flags) override;

  // The corners of the outline and of the filled part about the centre, for a progress of 0 to
  // 100 percent.
  struct Rects {
    engine::Vec2 outlineFrom, outlineTo, fillFrom, fillTo;
  };
  static Rects barRects(const engine::Vec2& centre, int percent);

  const std::shared_ptr<QKModelObjectLoadingBar>& model() const { return model_; }

 protected:
  QKPObjectLoadingBar() = default;
  ~QKPObjectLoadingBar() override = default;

 private:
  void onDraw();

  std::shared_ptr<QKModelObjectLoadingBar> model_;
  float animationTime_ = 0.0f;
  int animationPhase_ = 0;
  engine::CustomCommand drawCommand_;
};
