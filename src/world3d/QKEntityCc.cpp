#include "world3d/QKEntityCc.h"

#include "app/util/QKMathHelpers.h"
#include "model/QKModelEntity.h"

QKEntityCc::QKEntityCc(std::shared_ptr<QKModelEntity> model, QKScreenScene3D* scene)
    : model_(std::move(model)), scene_(scene) {
  if (model_) applyModelTransform(this, *model_);
}

void QKEntityCc::applyModelTransform(engine::Node* node, const QKModelEntity& model) {
  node->setPosition3D(model.position() * kSceneUnitsPerModelUnit);
  node->setRotationQuat(quaternionFromEulerVec3(model.rotation()));
  const engine::Vec3 scale = model.scale();
  node->setScaleX(scale.x);
  node->setScaleY(scale.y);
  node->setScaleZ(scale.z);
}

void QKEntityCc::resetTransform() {
  setPosition3D(engine::Vec3::ZERO);
  setRotationQuat(engine::Quaternion::identity());
  setScaleX(1.0f);
  setScaleY(1.0f);
  setScaleZ(1.0f);
}
