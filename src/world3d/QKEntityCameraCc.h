// The entity node of a camera model: the node, a holder child carrying the model's transform,
// and under it the engine camera (flag 2) through which a 3D scene is drawn. An interface
// screen makes one without a scene and sets its camera orthographic with its own flag.
#pragma once

#include <memory>

#include "world3d/QKEntityCc.h"

namespace engine {
class Camera;
}  // namespace engine

class QKModelCamera;

class QKEntityCameraCc : public QKEntityCc {
 public:
  enum class Projection { kPerspective = 0, kOrthographic = 1, kCustom = 2 };

  // Autoreleased.
  static QKEntityCameraCc* create(const std::shared_ptr<QKModelCamera>& model, QKScreenScene3D* scene);

  engine::Camera* camera() const { return camera_; }
  Projection projection() const { return projection_; }
  // Applies the projection for the window size: perspective with the field of view, or
  // orthographic over the window scaled by the orthographic scale; nothing for a custom one.
  void applyProjection();

  // The model's transform lives on the kind's own nodes; the entity node does not follow it.
  void attributeChanged(QKBaseAttribute* /*attribute*/, QKAttributeChange /*changeKind*/) override {}

 protected:
  QKEntityCameraCc(const std::shared_ptr<QKModelCamera>& model, QKScreenScene3D* scene);
  ~QKEntityCameraCc() override = default;

 private:
  engine::Node* holder_ = nullptr;    // child, held by the node tree
  engine::Camera* camera_ = nullptr;  // child of the holder
  // The camera model's projection settings come with its attributes; until then a camera takes
  // their defaults: orthographic (the projection is not "kPerspective"), a field of view of
  // 60°, scale 1, near 1 and far 4000.
  Projection projection_ = Projection::kOrthographic;
  float fieldOfView_ = 60.0f;
  float orthographicScale_ = 1.0f;
  float nearPlane_ = 1.0f;
  float farPlane_ = 4000.0f;
};
