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
  setPosition3D(engine::Vec3::ZERO);
  setRotationQuat(engine::Quaternion::identity());
  setScaleX(1.0f);
  setScaleY(1.0f);
  setScaleZ(1.0f);
  shadowCamera_ = engine::Camera::createOrthographic(1.0f, 1.0f, 0.0f, 1.0f);
  shadowCamera_->setCameraFlag(engine::CameraFlag::USER3);
  shadowCamera_->setVisible(false);
  addChild(shadowCamera_);
}
