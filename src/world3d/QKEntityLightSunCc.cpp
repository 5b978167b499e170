#include "world3d/QKEntityLightSunCc.h"

#include "engine/2d/Camera.h"
#include "models/entities/QKModelLights.h"

QKEntityLightSunCc* QKEntityLightSunCc::create(const std::shared_ptr<QKModelLightSun>& model, QKScreenScene3D* scene) {
  auto* entity = new QKEntityLightSunCc(model, scene);
  entity->autorelease();
  return entity;
}

QKEntityLightSunCc::QKEntityLightSunCc(const std::shared_ptr<QKModelLightSun>& model, QKScreenScene3D* scene)
    : QKEntityCc(model, scene) {
  // The entity node stays put: what moves it comes with its own kind.
  setAnimate(false);
  resetTransform();
  shadowCamera_ = engine::Camera::createOrthographic(1.0f, 1.0f, 0.0f, 1.0f);
  shadowCamera_->setCameraFlag(engine::CameraFlag::USER3);
  shadowCamera_->setVisible(false);
  addChild(shadowCamera_);
}

engine::Mat4 QKEntityLightSunCc::shadowMatrix() const {
  // Column-major: a half scale and a half offset on every axis.
  engine::Mat4 bias;
  bias.m[0] = 0.5f;
  bias.m[5] = 0.5f;
  bias.m[10] = 0.5f;
  bias.m[12] = 0.5f;
  bias.m[13] = 0.5f;
  bias.m[14] = 0.5f;
  return bias * shadowCamera_->getViewProjectionMatrix();
}
