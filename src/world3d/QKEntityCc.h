// The base of every 3D entity node: an engine node that mirrors one entity model. It takes its
// position (model units × 50), rotation and scale from the model when it is made, and carries
// the scene it belongs to and the removed flag that the scene and the interface screens read.
// The 3D scene work adds the animation, the linked entities and the physics transform.
#pragma once

#include <memory>

#include "engine/2d/Node.h"

class QKModelEntity;
class QKScreenScene3D;

class QKEntityCc : public engine::Node {
 public:
  // Node positions are the model's "Position" times this.
  static constexpr float kSceneUnitsPerModelUnit = 50.0f;

  const std::shared_ptr<QKModelEntity>& model() const { return model_; }
  QKScreenScene3D* scene() const { return scene_; }
  // The scene (or the interface screen) takes the entity out at its next frame.
  void markRemoved() { removed_ = true; }
  bool isMarkedRemoved() const { return removed_; }

 protected:
  QKEntityCc(std::shared_ptr<QKModelEntity> model, QKScreenScene3D* scene);
  ~QKEntityCc() override = default;

  std::shared_ptr<QKModelEntity> model_;
  QKScreenScene3D* scene_;
  bool removed_ = false;
};
