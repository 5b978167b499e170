// The physics component model of the 3D benchmarks' boxes: a box body of the given half size
// and type ("kStatic", "kDynamic"), awake for good, colliding with everything.
#pragma once

#include <memory>

#include "engine/math/Vec3.h"
#include "model/QKAttributeFundamental.h"
#include "model/QKAttributeString.h"
#include "model/QKAttributeVector3D.h"
#include "models/components/QKModelPhysics3DComponents.h"

inline std::shared_ptr<QKModelComponentPhysics3D> benchmarkBoxBody(const char* type, const engine::Vec3& halfSize) {
  std::shared_ptr<QKModelComponentPhysics3D> model = QKModelComponentPhysics3D::create();
  model->findAttributeOfType<QKAttributeBool>("Physics")->setValue(true, true);
  model->findAttributeOfType<QKAttributeBool>("Always Active")->setValue(true, true);
  model->findAttributeOfType<QKAttributeStringList>("Object Type")->setValue(type, true);
  model->findAttributeOfType<QKAttributeStringList>("Affected Asset")->setValue("0", true);
  model->findAttributeOfType<QKAttributeStringList>("Collision Shape")->setValue("kCubeShape", true);
  model->findAttributeOfType<QKAttributeVector3D>("Scale")->setValue(halfSize, true);
  return model;
}
