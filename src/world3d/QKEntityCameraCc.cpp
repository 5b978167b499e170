#include "world3d/QKEntityCameraCc.h"

#include "app/util/QKMathHelpers.h"
#include "engine/2d/Camera.h"
#include "engine/director/Director.h"
#include "models/entities/QKModelCamera.h"

QKEntityCameraCc* QKEntityCameraCc::create(const std::shared_ptr<QKModelCamera>& model, QKScreenScene3D* scene) {
  auto* entity = new QKEntityCameraCc(model, scene);
  entity->autorelease();
  return entity;
}

QKEntityCameraCc::QKEntityCameraCc(const std::shared_ptr<QKModelCamera>& model, QKScreenScene3D* scene)
    : QKEntityCc(model, scene) {
  // The entity node stays put: what moves it comes with its own kind.
  setAnimate(false);
  // The entity itself starts at the origin; the follow logic moves it, the holder carries the
  // model's transform.
  resetTransform();
  holder_ = engine::Node::create();
  if (model) applyModelTransform(holder_, *model);
  addChild(holder_);
  camera_ = engine::Camera::createPerspective(fieldOfView_, 1.0f, nearPlane_, farPlane_);
  applyProjection();
  camera_->setCameraFlag(engine::CameraFlag::USER1);
  camera_->setPosition3D(engine::Vec3::ZERO);
  camera_->setRotation3D(engine::Vec3::ZERO);
  holder_->addChild(camera_);
}

void QKEntityCameraCc::applyProjection() {
  const engine::Size window = engine::Director::getInstance()->getWinSizeInPixels();
  switch (projection_) {
    case Projection::kPerspective:
      camera_->initPerspective(fieldOfView_, window.height > 0.0f ? window.width / window.height : 1.0f, nearPlane_,
                               farPlane_);
      break;
    case Projection::kOrthographic: {
      const float halfWidth = 0.5f * window.width * orthographicScale_;
      const float halfHeight = 0.5f * window.height * orthographicScale_;
      camera_->initOrthographic(-halfWidth, halfWidth, -halfHeight, halfHeight, nearPlane_, farPlane_);
      break;
    }
    case Projection::kCustom:
      break;
  }
}
