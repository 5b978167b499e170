// The entity node of a sun model: the directional light of a 3D scene and the owner of the
// shadow camera (flag 8, invisible: only the shadow pass draws through it). It sits at the
// origin, whatever the model's "Position" and "Scale"; the model's "Rotation" turns its light
// node. Every frame with shadows the scene fits the shadow camera around what its camera entity
// sees. An interface screen makes one without a scene for the entities it shows.
#pragma once

#include <memory>

#include "world3d/QKEntityCc.h"

namespace engine {
class Camera;
}  // namespace engine

class QKEntityCameraCc;
class QKEntityLightCc;
class QKModelLightSun;

class QKEntityLightSunCc : public QKEntityCc {
 public:
  // Autoreleased.
  static QKEntityLightSunCc* create(const std::shared_ptr<QKModelLightSun>& model, QKScreenScene3D* scene);

  // Which model nodes the light lights.
  void setLightMask(unsigned mask);
  unsigned lightMask() const;
  QKEntityLightCc* light() const { return light_; }
  engine::Camera* shadowCamera() const { return shadowCamera_; }
  // The shadow camera's view-projection followed by the bias that maps clip coordinates to
  // texture coordinates and depth in [0, 1]: what the lit materials look the shadow map up by.
  engine::Mat4 shadowMatrix() const;
  // Fits the shadow camera's orthographic box, seen along the light from the origin, around the
  // camera entity's view volume: a perspective view as far as the sun's "Shadow Distance", any
  // other the window-sized volume between depths 1 and 5000. Nothing without a camera entity.
  void updateShadowCamera(const QKEntityCameraCc* cameraEntity);

  // "Rotation" turns the light, "Light Color" and "Intensity" set it; nothing else is followed.
  void attributeChanged(QKBaseAttribute* attribute, QKAttributeChange changeKind) override;

 protected:
  QKEntityLightSunCc(const std::shared_ptr<QKModelLightSun>& model, QKScreenScene3D* scene);
  ~QKEntityLightSunCc() override = default;

 private:
  std::shared_ptr<QKModelLightSun> sunModel() const;
  void applyLightColor();

  engine::Camera* shadowCamera_ = nullptr;  // child, held by the node tree
  QKEntityLightCc* light_ = nullptr;        // child, held by the node tree
};
