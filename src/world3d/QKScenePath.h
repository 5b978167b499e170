// The scene path of a 3D scene: the node that streams level sections along the path. This is
// the part the scene and its factory call every frame and when they place entities; the
// streaming itself comes with the level sections.
#pragma once

#include "engine/2d/Node.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vec3.h"

class QKEntityCc;

class QKScenePath : public engine::Node {
 public:
  // Autoreleased.
  static QKScenePath* create();

  void start() {}
  void update(float dt) override { (void)dt; }
  // True when the path position follows the first character.
  bool followsCharacter() const { return false; }
  void setPathPosition(float distance) { pathPosition_ = distance; }
  float pathPosition() const { return pathPosition_; }
  float pathDistanceOf(const QKEntityCc* entity, bool clamp) const;
  // The anchor: where the path is at the path position and how it turns there, and its turn at
  // another distance (with its climb left out when asked). A path without sections stands at
  // the origin, unturned.
  engine::Vec3 anchorPosition() const { return engine::Vec3::ZERO; }
  engine::Quaternion anchorRotationQuat() const { return engine::Quaternion::identity(); }
  engine::Quaternion anchorRotationAt(float distance, bool flattenHeight) const {
    (void)distance, (void)flattenHeight;
    return engine::Quaternion::identity();
  }
  // The number of the section at the path position; entities made there are purged with it.
  int currentSectionNumber() const { return 0; }

 protected:
  QKScenePath() = default;
  ~QKScenePath() override = default;

 private:
  float pathPosition_ = 0.0f;
};
