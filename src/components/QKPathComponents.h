// Components that ride on the scene path: "Move Path" sends a place and a turn offset from the
// path's anchor every frame; "Distance" reports once when the path comes within "Target" of
// the entity. Without a scene path they send nothing.
#pragma once

#include "components/QKTypedComponent.h"
#include "engine/math/Vec3.h"
#include "models/components/QKModelEntityBehaviourComponents.h"
#include "models/components/QKModelLogicComponents.h"

class QKScenePath;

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
