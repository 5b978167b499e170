#include "world3d/QKEntityCc.h"

#include "app/util/QKMathHelpers.h"
#include "model/QKModelEntity.h"

QKEntityCc::QKEntityCc(std::shared_ptr<QKModelEntity> model, QKScreenScene3D* scene)
    : model_(std::move(model)), scene_(scene) {
  if (!model_) return;
  setPosition3D(model_->position() * kSceneUnitsPerModelUnit);
  setRotationQuat(quaternionFromEulerVec3(model_->rotation()));
  const engine::Vec3 scale = model_->scale();
  setScaleX(scale.x);
  setScaleY(scale.y);
  setScaleZ(scale.z);
}
