// A layer that scrolls its children by a velocity and wraps each child round when it leaves a
// range, so that a few tiles cover an endless strip. Each child's scrolling values are kept in a
// CCParallaxScrollOffset record.
#pragma once

#include <vector>

#include "engine/2d/Layer.h"
#include "engine/base/RefPtr.h"
#include "engine/math/Size.h"
#include "engine/math/Vec2.h"

namespace engine {
class Sprite;
}  // namespace engine

// The scrolling values of one child of a CCParallaxScrollNode.
class CCParallaxScrollOffset : public engine::Ref {
 public:
  // A new autoreleased record set up by setup.
  static CCParallaxScrollOffset* createFor(engine::Node* node, const engine::Vec2& ratio, const engine::Vec2& position,
                                           const engine::Vec2& wrapDistance, const engine::Vec2& ownVelocity);
  // Keeps the values and the node, and places the node at the position, anchored at (0, 0).
  void setup(engine::Node* node, const engine::Vec2& ratio, const engine::Vec2& position,
             const engine::Vec2& wrapDistance, const engine::Vec2& ownVelocity);

  // How far the child jumps when it wraps (the length of its row).
  const engine::Vec2& wrapDistance() const { return wrapDistance_; }
  void setWrapDistance(const engine::Vec2& value) { wrapDistance_ = value; }
  const engine::Vec2& startPosition() const { return startPosition_; }
  void setStartPosition(const engine::Vec2& value) { startPosition_ = value; }
  // A velocity the child has besides the one it is scrolled with.
  const engine::Vec2& ownVelocity() const { return ownVelocity_; }
  void setOwnVelocity(const engine::Vec2& value) { ownVelocity_ = value; }
  // The componentwise factor of the movement.
  const engine::Vec2& ratio() const { return ratio_; }
  void setRatio(const engine::Vec2& value) { ratio_ = value; }
  // A spare vector, never read.
  const engine::Vec2& buffer() const { return buffer_; }
  void setBuffer(const engine::Vec2& value) { buffer_ = value; }
  // The scrolled node (not owned: the scroll node holds it as its child).
  engine::Node* child() const { return child_; }
  void setChild(engine::Node* node) { child_ = node; }

 private:
  engine::Vec2 wrapDistance_;
  engine::Vec2 startPosition_;
  engine::Vec2 ownVelocity_;
  engine::Vec2 ratio_;
  engine::Vec2 buffer_;
  engine::Node* child_ = nullptr;
};

class CCParallaxScrollNode : public engine::Layer {
 public:
  // Scrolled velocities are in design pixels per 1/32 s.
  static constexpr float kVelocityUnit = 32.0f;

  static CCParallaxScrollNode* create();
  // No records, the window size as wrap range, anchor (0, 0), child rotation 0.
  bool init() override;

  // Adds the sprite as a scrolled child, placed by its lower left corner at the position.
  void addScrolledChild(engine::Sprite* sprite, int zOrder, const engine::Vec2& ratio, const engine::Vec2& position,
                        const engine::Vec2& wrapDistance, const engine::Vec2& ownVelocity);
  // Lays the sprites one after the other along the direction, `gap` apart; each wraps by the
  // length of the whole row.
  void addRepeatingRow(const std::vector<engine::Sprite*>& sprites, int zOrder, const engine::Vec2& ratio,
                       const engine::Vec2& position, const engine::Vec2& direction, const engine::Vec2& ownVelocity,
                       const engine::Vec2& gap);
  // Moves every child by the velocity (and its own) for the time, at its ratio, wrapping those
  // that left the range.
  void applyVelocity(const engine::Vec2& velocity, float dt);

  const engine::Size& wrapRange() const { return wrapRange_; }
  void setWrapRange(const engine::Size& range) { wrapRange_ = range; }
  float childRotation() const { return childRotation_; }
  void setChildRotation(float degrees) { childRotation_ = degrees; }
  const std::vector<engine::RefPtr<CCParallaxScrollOffset>>& offsets() const { return offsets_; }

 protected:
  CCParallaxScrollNode() = default;

 private:
  std::vector<engine::RefPtr<CCParallaxScrollOffset>> offsets_;
  engine::Size wrapRange_;
  float childRotation_ = 0.0f;
};
