// Components that ride on the scene path: "Move Path" sends a place and a turn offset from the
// path's anchor every frame; "Distance" reports once when the path comes within "Target" of
// the entity. Without a scene path they send nothing. "Follow" draws copies of one of the
// entity's 3D models along the trail the entity leaves behind.
#pragma once

#include <vector>

#include "components/QKTypedComponent.h"
#include "engine/base/RefPtr.h"
#include "engine/math/Vec3.h"
#include "models/components/QKModelEntityBehaviourComponents.h"
#include "models/components/QKModelLogicComponents.h"

class QKComponentAnimation3D;
class QKScenePath;
class QKSprite3D;

// The scene path of the component's entity (or of the scene that holds it); null without one.
QKScenePath* scenePathOf(const QKComponent& component);

class QKComponentLevelPath : public QKTypedComponent<QKModelComponentLevelPath> {
 public:
  void update(float dt) override;
  void onVec3(QKBaseAttribute* input, const engine::Vec3& value) override;

 private:
  engine::Vec3 positionOffset_;
  engine::Vec3 rotationOffset_;  // Euler degrees
};

class QKComponentDistance : public QKTypedComponent<QKModelComponentDistance> {
 public:
  void update(float dt) override;

 private:
  float start_ = 0.0f;  // the entity's path distance at the first update
  bool started_ = false;
  bool reached_ = false;
};

// "Copies" copies of the 3D model component named by "Model To Copy" (whose own node hides)
// sit "Space" apart along the entity's trail, each turned towards the one before it. The trail
// is the entity's positions, newest first, a new point starting whenever the entity has gone
// more than kTrailStep from the previous one; only as much of it is kept as the copies reach,
// so copies added later start at its end until the entity has gone further.
class QKComponentFollow : public QKTypedComponent<QKModelComponentFollow> {
 public:
  static constexpr float kTrailStep = 200.0f;

  ~QKComponentFollow() override;
  void init() override;
  void update(float dt) override;
  // "Copies": adds or removes the whole difference to the number held.
  void onFloat(QKBaseAttribute* input, float value) override;

  const std::vector<engine::RefPtr<QKSprite3D>>& copies() const { return copies_; }
  const std::vector<engine::Vec3>& trail() const { return trail_; }
  bool hasTarget() const { return static_cast<bool>(target_); }

 private:
  void addCopies(int count);
  void removeCopies(int count);
  void dropUnreadTrail(float space);

  engine::RefPtr<QKComponentAnimation3D> target_;
  engine::RefPtr<QKSprite3D> targetNode_;
  std::vector<engine::RefPtr<QKSprite3D>> copies_;
  std::vector<engine::Vec3> trail_;
};
