// The entity node of a sun model: the directional light of a 3D scene and the owner of the
// shadow camera (flag 8, invisible: only the shadow pass draws through it). It sits at the
// origin; the model's "Rotation" turns the light. An interface screen makes one without a
// scene for the entities it shows.
#pragma once

#include <memory>

#include "world3d/QKEntityCc.h"

namespace engine {
class Camera;
}  // namespace engine

class QKModelLightSun;

class QKEntityLightSunCc : public QKEntityCc {
 public:
  // Autoreleased.
  static QKEntityLightSunCc* create(const std::shared_ptr<QKModelLightSun>& model, QKScreenScene3D* scene);

  // Which model nodes the light lights (the light node itself comes with the 3D lighting).
  void setLightMask(unsigned mask) { lightMask_ = mask; }
  unsigned lightMask() const { return lightMask_; }
  engine::Camera* shadowCamera() const { return shadowCamera_; }
  // The shadow camera's view-projection followed by the bias that maps clip coordinates to
  // texture coordinates and depth in [0, 1]: what the lit materials look the shadow map up by.
  engine::Mat4 shadowMatrix() const;

  // The model's transform lives on the kind's own nodes; the entity node does not follow it.
  void attributeChanged(QKBaseAttribute* /*attribute*/, QKAttributeChange /*changeKind*/) override {}

 protected:
  QKEntityLightSunCc(const std::shared_ptr<QKModelLightSun>& model, QKScreenScene3D* scene);
  ~QKEntityLightSunCc() override = default;

 private:
  engine::Camera* shadowCamera_ = nullptr;  // child, held by the node tree
  unsigned lightMask_ = 0;
};
