// A path of a 2D world: it captures the moving objects that come near it and pulls their
// bodies along its points, optionally turning them to face their motion; at the end of the
// points it lets them go, starts again from the first point or turns back.
#pragma once

#include <memory>
#include <vector>

#include "engine/math/Vec2.h"
#include "world2d/QKPObjectAsset.h"

class QKModelObjectPath;

class QKPObjectAssetPath : public QKPObjectAsset {
 public:
  // Play modes ("Play Mode").
  static constexpr int kPlaySingle = 0;
  static constexpr int kPlayLoop = 1;
  static constexpr int kPlayPingPong = 2;
  // Which objects it takes ("Affected Asset").
  static constexpr int kTargetAll = 0;
  static constexpr int kTargetCharacter = 1;
  static constexpr int kTargetAssets = 2;
  // How near a target counts as reached.
  static constexpr float kReachDistance = 20.0f;

  // One captured object.
  struct Capture {
    QKPObjectAsset* object = nullptr;
    int index = 0;
    engine::Vec2 target;
    int direction = 1;
    bool release = false;
  };

  static QKPObjectAssetPath* create(const std::shared_ptr<QKModelObjectPath>& model);
  ~QKPObjectAssetPath() override;

  // The point of that index in game-field coordinates; the path's own position outside the list.
  engine::Vec2 pathPoint(int index) const;
  // The capture step over the game field's objects, then the movement step.
  void update(float dt) override;
  // Ending (state 4) lets every captured object go.
  void setState(int state) override;
  // Leaving the world lets every captured object go.
  void cleanup() override;
  // The 40 × 40 square about the position joined with a small square at every point.
  engine::Rect activationRect() const override;
  // A path has no body.
  void createBody(b2World* world, bool allowSkip) override;

  const std::vector<Capture>& captured() const { return captured_; }
  int playMode() const { return playMode_; }
  int targetKind() const { return targetKind_; }

 protected:
  explicit QKPObjectAssetPath(const std::shared_ptr<QKModelObjectPath>& model);

 private:
  bool takes(const QKPObjectAsset& object) const;
  void captureNearObjects();
  void moveCaptured();
  // Steers one captured object towards its target and marks it when it is to be let go.
  void steer(Capture& record);
  void release(QKPObjectAsset* object);
  void releaseAll();

  std::shared_ptr<QKModelObjectPath> pathModel_;
  std::vector<Capture> captured_;
  std::vector<QKPObjectAsset*> releasing_;  // reused each update
  int playMode_ = kPlaySingle;
  int targetKind_ = kTargetAll;
  bool releaseWhenFar_ = true;
  int objectAsset_ = 0;
  bool flips_ = false;
};
