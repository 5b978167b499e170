// One layer of a world's parallax background: an endless horizontal strip of one image that
// drifts at its own speed and scrolls against the camera at its parallax ratio. The image is
// tiled into a scroll node that wraps the tiles round, so a few tiles cover the screen for ever.
#pragma once

#include <memory>

#include "engine/math/Vec2.h"
#include "world2d/QKPObject.h"

class CCParallaxScrollNode;
class QKModelObjectBackground;

class QKPObjectBackgroundLayer : public QKPObject {
 public:
  // The distance from one end of the world to the other that the screen edges give.
  static constexpr float kFarBehind = -1000.0f;
  static constexpr float kFarAhead = 2136.0f;

  // Autoreleased; a model without an image gives an empty layer.
  static QKPObjectBackgroundLayer* create(const std::shared_ptr<QKModelObjectBackground>& model);

  // Back to the start position.
  void reset() override;
  // The drift: "Speed" design pixels per second to the left.
  void update(float dt) override;
  // Scrolls the tiles against the camera's movement s (its x plus its y) over the time dt.
  void scrollWithCamera(float s, float dt);

  CCParallaxScrollNode* scrollNode() const { return scrollNode_.get(); }
  const engine::Vec2& startPosition() const { return startPosition_; }
  // Whether the tiles were built (the scroll node is a child of the layer).
  bool hasTiles() const;

  // How far from the model's position, towards the back (negative direction) or the front,
  // the horizontal line through it (turned by the model's rotation) leaves the design
  // rectangle; 0 when it does not cross it.
  static float edgeDistance(const QKModelObjectBackground& model, float direction);

 protected:
  explicit QKPObjectBackgroundLayer(const std::shared_ptr<QKModelObjectBackground>& model);

 private:
  void buildTiles(const QKModelObjectBackground& model);

  engine::RefPtr<CCParallaxScrollNode> scrollNode_;
  engine::Vec2 startPosition_;
};
