#include "model/QKModelEntity.h"

QKModelEntity::QKModelEntity(const std::string& name) : QKModelKind(name) {
  scaleAttribute->setValue(engine::Vec3(1.0f, 1.0f, 1.0f), true);
  durationAttribute->setValue(100, true);
}

bool QKModelEntity::hasAnimations() const {
  return positionAttribute->hasAnimations() || rotationAttribute->hasAnimations() || scaleAttribute->hasAnimations();
}

QKBaseModelEntityLight::QKBaseModelEntityLight(const std::string& name) : QKModelKind(name) {
  intensityAttribute->setMinimum(0.0f);
  intensityAttribute->setMaximum(1000.0f);
  colorAttribute->setValue(engine::Color4F(255.0f, 255.0f, 255.0f, 255.0f), true);
  intensityAttribute->setValue(1.0f, true);
}
