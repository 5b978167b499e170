// The node that holds every object of a game field. Moving it scrolls the world: its position
// is minus the view's origin. Each frame it scrolls along the game direction at the game speed,
// then keeps the characters' tracked position inside the frame rectangle of the screen by
// following it, pushing the characters back or killing them, as the screen model sets each
// edge.
#pragma once

#include <box2d/box2d.h>

#include <memory>

#include "engine/2d/Node.h"
#include "engine/math/Rect.h"
#include "engine/math/Vec2.h"
#include "world2d/QKPObject.h"

class QKModelScreenScene;
class QKPGameplaySettings;

class QKPGameFieldCamera : public engine::Node, public QKPObject::DepthSource {
 public:
  // The frame reaches this far further down while no banner shows.
  static constexpr float kNoBannerMargin = -40.0f;

  static QKPGameFieldCamera* create();

  void setScreenModel(std::shared_ptr<QKModelScreenScene> model);
  void setGameField(engine::Node* gameField) { gameField_ = gameField; }
  engine::Node* gameField() const { return gameField_; }
  // The frame from the screen model's "Object Frame Rect" and the window; clears the scroll
  // delta and the follow target. Nothing without a model.
  void recomputeFrame();
  void setFollowFactor(float factor) { followFactor_ = factor; }
  float followFactor() const { return followFactor_; }
  // Exactly (0, 0) is ignored.
  void setFollowTarget(const engine::Vec2& target);
  const engine::Vec2& followTarget() const { return followTarget_; }
  const engine::Vec2& scrollDelta() const { return scrollDelta_; }
  void setTargetBounds(const engine::Rect& bounds) { targetBounds_ = bounds; }
  const engine::Rect& frameRect() const { return frameRect_; }
  // The frame grown by 10 on every side, moved by the camera, in world units.
  b2AABB visibleWorldBox() const;
  // Whether the box of the fixture's first proxy lies inside visibleWorldBox.
  bool containsFixture(const b2Fixture* fixture) const;
  static engine::Vec2 clampToRect(const engine::Vec2& point, const engine::Rect& rect);

  void update(float dt) override;

  int worldDepthOf(const QKPObject* topObject) const override { return topObject->getLocalZOrder(); }

 protected:
  QKPGameFieldCamera();

 private:
  engine::Vec2 followTarget_;
  engine::Rect frameRect_;
  engine::Vec2 scrollDelta_;
  engine::Node* gameField_ = nullptr;
  std::shared_ptr<QKModelScreenScene> screenModel_;
  QKPGameplaySettings* gameplaySettings_;
  float followFactor_ = 1.0f;
  engine::Rect targetBounds_;
};
